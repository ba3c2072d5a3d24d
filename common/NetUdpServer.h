#pragma once

#include "common/NetSessionRegistry.h"
#include "common/NetUdpDropLog.h"
#include "common/PackInfo.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

class Logger;
class NetUdpSession;
class QUdpSocket;

// Listens for the 12-byte announcements of network boards and numbers each one;
// the owner answers with a session of its own subclass on a port of its own and
// gives it to startSession. Session bookkeeping as in NetTcpServer.
class NetUdpServer : public QObject
{
    Q_OBJECT

public:
    static constexpr int kBufferSize = 64;
    static constexpr int kAnnouncementSize = 12;

    explicit NetUdpServer(QObject* parent = nullptr);
    ~NetUdpServer() override;

    bool start();
    void stop();
    void startSession(NetUdpSession* session);

    void setLogger(Logger* logger) { m_logger = logger; }
    void setName(const QString& name) { m_name = name; }
    void setBindAddress(const QHostAddress& address) { m_bindAddress = address; }
    void setBindPort(quint16 port) { m_bindPort = port; }
    Logger* logger() const { return m_logger; }
    QString name() const { return m_name; }
    QHostAddress bindAddress() const { return m_bindAddress; }
    quint16 bindPort() const { return m_bindPort; }
    // The port actually bound (differs from bindPort() when that is 0).
    quint16 serverPort() const;

    QList<NetUdpSession*> sessions() const;
    qint64 sessionsStarted() const { return m_registry.started(); }
    qint64 sessionsLive() const { return m_registry.live(); }
    qint64 sessionsClosed() const { return m_registry.closedCount(); }
    qint64 sessionsKilled() const { return m_registry.killedCount(); }
    qint64 bytesSent() const { return m_registry.bytesSent(); }
    qint64 bytesReceived() const { return m_registry.bytesReceived(); }
    // A copy of the last 12-byte datagram received, whatever its content.
    QByteArray lastAnnouncement() const { return QByteArray(m_lastAnnouncement, kAnnouncementSize); }

signals:
    void signalServerStart(bool started);
    void signalServerStop();
    void signalSessionAccept(quint32 sessionId, PackInfo packInfo, QHostAddress peerAddress, quint16 peerPort);
    void signalSessionOpen(NetUdpSession* session);
    void signalSessionClose(NetUdpSession* session);
    void signalSessionKilled(NetUdpSession* session);

public slots:
    void readyRead();
    void slotSessionOpened(NetUdpSession* session);
    void slotSessionClosed(NetUdpSession* session);
    void slotSendBytes(qint64 count);
    void slotRecvBytes(qint64 count);

private:
    void announce(const QHostAddress& sender, quint16 senderPort);
    void dropped(qint64 size, const QHostAddress& sender, quint16 senderPort);
    void announceOnOwnThread(NetUdpSession* session, void (NetUdpServer::*signal)(NetUdpSession*));
    void disconnectSession(NetUdpSession* session);

    QUdpSocket* m_socket;
    Logger* m_logger = nullptr;
    QString m_name = QStringLiteral("NetUdpServer");
    QHostAddress m_bindAddress = QHostAddress(QHostAddress::Any);
    quint16 m_bindPort = 7600;
    char m_buffer[kBufferSize] = {};
    qint64 m_length = 0;
    char m_lastAnnouncement[kAnnouncementSize] = {};
    NetUdpDropLog m_dropLog;

    NetSessionRegistry m_registry;
};
