#pragma once

#include "common/NetSessionThread.h"

#include <QHostAddress>
#include <atomic>

class Logger;
class NetUdpSocket;

// One announced UDP peer served on a thread of its own, from a socket bound to
// a local endpoint of its own. Hooks as for NetTcpSession; no socket signal
// reaches the session: it learns of its peer only through its own reads.
class NetUdpSession : public NetSessionThread
{
    Q_OBJECT

public:
    NetUdpSession(quint32 sessionId, const QHostAddress& localAddress, quint16 localPort,
                  const QHostAddress& peerAddress, quint16 peerPort, QObject* parent = nullptr);
    ~NetUdpSession() override;

    // Where the socket's lines for dropped datagrams go; set before start.
    // Without one, NetUdpServer::startSession gives the server's own.
    void setLogger(Logger* logger, const QString& name)
    {
        m_logger = logger;
        m_logName = name;
    }
    Logger* logger() const { return m_logger; }

    // Valid while the session runs, on its own thread only.
    NetUdpSocket* socket() const { return m_socket; }
    QHostAddress localAddress() const { return m_localAddress; }
    // The bound port once opened (the one asked for, or the one given for 0).
    quint16 localPort() const { return m_localPort.load(); }
    QHostAddress peerAddress() const { return m_peerAddress; }
    QString peerAddressText() const override { return m_peerAddress.toString(); }
    quint16 peerPort() const override { return m_peerPort; }

signals:
    void signalSessionOpened(NetUdpSession* session);
    void signalSessionClosed(NetUdpSession* session);
    void signalSendBytes(qint64 count);
    void signalRecvBytes(qint64 count);

protected:
    void run() override;

private:
    NetUdpSocket* m_socket = nullptr;
    QHostAddress m_localAddress;
    std::atomic<quint16> m_localPort;
    QHostAddress m_peerAddress;
    quint16 m_peerPort;
    Logger* m_logger = nullptr;
    QString m_logName;
};
