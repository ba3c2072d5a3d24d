#pragma once

#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QTcpServer>

class Logger;
class NetTcpSession;

// Listens, numbers each accepted connection and hands it to its owner through
// signalSessionAccept; the owner answers with a session of its own subclass and
// gives it to startSession. From then on the server tracks the session until it
// closes or stop() ends it. The bookkeeping slots run on the sessions' threads;
// signalSessionOpen and signalSessionClose are sent from the server's thread,
// and never for a session already reported by signalSessionKilled.
class NetTcpServer : public QTcpServer
{
    Q_OBJECT

public:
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
    qint64 sessionsStarted() const;
    qint64 sessionsLive() const;
    qint64 sessionsClosed() const;
    qint64 sessionsKilled() const;
    qint64 bytesSent() const;
    qint64 bytesReceived() const;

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
    void announceOnOwnThread(NetTcpSession* session, void (NetTcpServer::*signal)(NetTcpSession*));
    void disconnectSession(NetTcpSession* session);
    void killSession(NetTcpSession* session);
    void waitForSessionThreads();

    Logger* m_logger = nullptr;
    QString m_name = QStringLiteral("NetTcpServer");
    QHostAddress m_bindAddress = QHostAddress(QHostAddress::Any);
    quint16 m_bindPort = 8800;

    // Guards everything below; changed on the owner's and the sessions' threads.
    mutable QMutex m_mutex;
    QList<NetTcpSession*> m_sessions; // started and neither closed nor killed
    QSet<NetTcpSession*> m_opened;    // those of m_sessions counted as live
    QList<NetTcpSession*> m_threads;  // started, until their thread has finished
    quint32 m_nextSessionId = 1;      // 0 once every id has been given
    bool m_stopped = false;
    qint64 m_started = 0;
    qint64 m_live = 0;
    qint64 m_closed = 0;
    qint64 m_killed = 0;
    qint64 m_bytesSent = 0;
    qint64 m_bytesReceived = 0;
};
