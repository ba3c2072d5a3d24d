#pragma once

#include "common/NetSessionRegistry.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QQueue>
#include <QString>
#include <QTcpServer>
#include <QTimer>

class Logger;
class NetTcpSession;

// Listens, numbers each accepted connection and hands it to its owner through
// signalSessionAccept; the owner answers with a session of its own subclass and
// gives it to startSession. From then on the server tracks the session until it
// closes or stop() ends it. The bookkeeping slots run on the sessions' threads;
// signalSessionOpen and signalSessionClose are sent from the server's thread,
// and never for a session already reported by signalSessionKilled.
//
// Each accepted connection is announced after a pause of kAcceptPauseMs, and
// at least that long after the one before. The pause is a timer, never a sleep:
// the owner's thread (the GUI thread in the service) goes on while connections
// wait, and a stop ends at once. Connections already in the system's queue are
// taken together and wait in the server's; accepting then pauses until they
// have been announced, so later ones wait in the system's queue.
class NetTcpServer : public QTcpServer
{
    Q_OBJECT

public:
    static constexpr int kAcceptPauseMs = 60;

    explicit NetTcpServer(QObject* parent = nullptr);
    ~NetTcpServer() override;

    bool start();
    void stop();
    void startSession(NetTcpSession* session);

    void setLogger(Logger* logger) { m_logger = logger; }
    void setName(const QString& name) { m_name = name; }
    void setBindAddress(const QHostAddress& address) { m_bindAddress = address; }
    void setBindPort(quint16 port) { m_bindPort = port; }
    Logger* logger() const { return m_logger; }
    QString name() const { return m_name; }
    QHostAddress bindAddress() const { return m_bindAddress; }
    quint16 bindPort() const { return m_bindPort; }

    QList<NetTcpSession*> sessions() const;
    qint64 sessionsStarted() const { return m_registry.started(); }
    qint64 sessionsLive() const { return m_registry.live(); }
    qint64 sessionsClosed() const { return m_registry.closedCount(); }
    qint64 sessionsKilled() const { return m_registry.killedCount(); }
    qint64 bytesSent() const { return m_registry.bytesSent(); }
    qint64 bytesReceived() const { return m_registry.bytesReceived(); }

signals:
    void signalServerStart(bool started);
    void signalServerStop();
    void signalSessionAccept(qintptr socketDescriptor, quint32 sessionId);
    void signalSessionOpen(NetTcpSession* session);
    void signalSessionClose(NetTcpSession* session);
    void signalSessionKilled(NetTcpSession* session);

public slots:
    void slotSessionOpened(NetTcpSession* session);
    void slotSessionClosed(NetTcpSession* session);
    void slotSendBytes(qint64 count);
    void slotRecvBytes(qint64 count);

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    void announceNext();
    void dropWaiting();
    void announceOnOwnThread(NetTcpSession* session, void (NetTcpServer::*signal)(NetTcpSession*));
    void disconnectSession(NetTcpSession* session);

    Logger* m_logger = nullptr;
    QString m_name = QStringLiteral("NetTcpServer");
    QHostAddress m_bindAddress = QHostAddress(QHostAddress::Any);
    quint16 m_bindPort = 8800;

    NetSessionRegistry m_registry;

    // Owner's thread only: accepted connections waiting for their announcement,
    // and the pause before the first of them.
    QQueue<qintptr> m_waiting;
    QTimer m_pause;
    QElapsedTimer m_pauseClock;
};
