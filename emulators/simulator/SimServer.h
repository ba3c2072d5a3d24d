#pragma once

#include "emulators/simulator/SimState.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTcpServer>
#include <QTimer>

class QTcpSocket;

// Serves the stand-in's state over loopback: SimConnect sessions of the
// client libraries, FSUIPC links and control connections of simctl. Emits finished() once
// a requested quit has been seen by every session and every answer is written out (or
// after a grace period).
class SimServer : public QObject
{
    Q_OBJECT
public:
    explicit SimServer(SimState &state, QObject *parent = nullptr);
    ~SimServer() override;

    bool listen(const QString &host, quint16 port);
    quint16 port() const { return m_server.serverPort(); }
    QString errorString() const { return m_server.errorString(); }

signals:
    void finished();

private:
    struct Conn {
        QByteArray buffer;
        quint32 magic = 0;
        int session = 0;
        bool fsuipc = false;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void onDisconnected(QTcpSocket *socket);
    bool nextFrame(QTcpSocket *socket, QByteArray &payload);
    bool openConnection(QTcpSocket *socket, Conn &conn);
    void handleFrame(QTcpSocket *socket, const QByteArray &payload);
    void serveFsuipc(QTcpSocket *socket, const QByteArray &payload);
    // Forgets the connection and closes it: at once, or after what was written has gone.
    void drop(QTcpSocket *socket, bool flushFirst = false);
    void dropFsuipcLinks();
    bool allWritten() const;
    void onTick();
    // Sends every waiting message of the sessions that take them pushed.
    void pushDispatches();
    QByteArray takePushFrames(int session);

    SimState &m_state;
    QTcpServer m_server;
    QHash<QTcpSocket *, Conn> m_conns;
    QTimer m_ticker;
    QElapsedTimer m_quitSince;
};
