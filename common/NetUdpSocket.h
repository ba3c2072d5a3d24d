#pragma once

#include "common/NetUdpDropLog.h"

#include <QHostAddress>
#include <QObject>
#include <atomic>

class Logger;
class QUdpSocket;

// A UDP socket that talks to one peer: read() takes one datagram and accepts
// it only from the peer's address and port; it waits with plain calls on the
// descriptor (poll, recvfrom), no Qt wait function. Results of read(): the length,
// -1 when nothing arrived within the wait time-out (or a stop was requested),
// -2 when the datagram was dropped (another sender, or longer than the
// destination).
class NetUdpSocket : public QObject
{
    Q_OBJECT

public:
    explicit NetUdpSocket(QObject* parent = nullptr);
    ~NetUdpSocket() override;

    bool bind(const QHostAddress& address, quint16 port);
    qint64 read(char* destination, qint64 maxLength);
    qint64 write(const char* source, qint64 length);
    void close();

    void setSessionId(quint32 id) { m_sessionId = id; }
    quint32 sessionId() const { return m_sessionId; }
    void setPeer(const QHostAddress& address, quint16 port);
    void setWaitTimeout(int msecs) { m_waitTimeout = msecs; }
    int waitTimeout() const { return m_waitTimeout; }
    // Blocking waits give up (result -1) once *flag is non-zero.
    void setStopFlag(const std::atomic<quint8>* flag) { m_stopFlag = flag; }
    // Where lines for dropped datagrams go; none = no lines.
    void setLogger(Logger* logger, const QString& name);

    QHostAddress localAddress() const { return m_localAddress; }
    quint16 localPort() const { return m_localPort; }
    QHostAddress peerAddress() const { return m_peerAddress; }
    quint16 peerPort() const { return m_peerPort; }
    QHostAddress lastSenderAddress() const { return m_lastAddress; }
    quint16 lastSenderPort() const { return m_lastPort; }
    QUdpSocket* udpSocket() const { return m_socket; }

private:
    bool stopRequested() const { return m_stopFlag && m_stopFlag->load(std::memory_order_relaxed); }
    void logDropped(qint64 size);

    QUdpSocket* m_socket;
    quint32 m_sessionId = 0;
    int m_waitTimeout = 500;
    const std::atomic<quint8>* m_stopFlag = nullptr;
    Logger* m_logger = nullptr;
    QString m_name;
    QHostAddress m_localAddress = QHostAddress(QHostAddress::LocalHost);
    quint16 m_localPort = 0;
    QHostAddress m_peerAddress = QHostAddress(QHostAddress::LocalHost);
    quint16 m_peerPort = 0;
    QHostAddress m_lastAddress = QHostAddress(QHostAddress::LocalHost);
    quint16 m_lastPort = 0;
    NetUdpDropLog m_dropLog;
};
