#include "common/NetUdpSocket.h"

#include "common/Logger.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QUdpSocket>

namespace {
constexpr int kWaitSlice = 50;
}

NetUdpSocket::NetUdpSocket(QObject* parent) : QObject(parent), m_socket(new QUdpSocket(this))
{
}

NetUdpSocket::~NetUdpSocket() = default;

void NetUdpSocket::setPeer(const QHostAddress& address, quint16 port)
{
    m_peerAddress = address;
    m_peerPort = port;
}

void NetUdpSocket::setLogger(Logger* logger, const QString& name)
{
    m_logger = logger;
    m_name = name;
}

bool NetUdpSocket::bind(const QHostAddress& address, quint16 port)
{
    m_localAddress = address;
    m_localPort = port;
    // Exclusive, as on Windows: a port already in use is a bind failure rather
    // than a second socket silently sharing the peer's datagrams.
    if (!m_socket->bind(address, port, QAbstractSocket::DontShareAddress))
        return false;
    m_localPort = m_socket->localPort();
    return true;
}

qint64 NetUdpSocket::read(char* destination, qint64 maxLength)
{
    if (maxLength < 0 || (!destination && maxLength > 0))
        return -1;
    QElapsedTimer timer;
    timer.start();
    while (!m_socket->hasPendingDatagrams()) {
        if (stopRequested() || m_socket->state() != QAbstractSocket::BoundState)
            return -1;
        const qint64 left = m_waitTimeout - timer.elapsed();
        if (left <= 0)
            return -1;
        m_socket->waitForReadyRead(int(qMin<qint64>(left, kWaitSlice)));
    }
    const qint64 size = m_socket->pendingDatagramSize();
    QHostAddress sender;
    quint16 senderPort = 0;
    if (size > maxLength) {
        // Cut to the buffer it would pass as a different, shorter frame: drop it.
        m_socket->readDatagram(nullptr, 0, &sender, &senderPort);
        m_lastAddress = sender;
        m_lastPort = senderPort;
        logDropped(size);
        return -2;
    }
    const qint64 got = m_socket->readDatagram(destination, maxLength, &sender, &senderPort);
    if (got < 0)
        return -1;
    m_lastAddress = sender;
    m_lastPort = senderPort;
    if (senderPort != m_peerPort || !sender.isEqual(m_peerAddress, QHostAddress::ConvertV4MappedToIPv4))
        return -2;
    return got;
}

qint64 NetUdpSocket::write(const char* source, qint64 length)
{
    return m_socket->writeDatagram(source, length, m_peerAddress, m_peerPort);
}

void NetUdpSocket::close()
{
    m_socket->close();
}

void NetUdpSocket::logDropped(qint64 size)
{
    if (!m_logger || !m_dropLog.shouldLog(m_lastAddress, m_lastPort, QDeadlineTimer::current().deadline()))
        return;
    m_logger->writeWarning("%s, [session] datagram of %lld bytes dropped from [%s, %d]", qPrintable(m_name),
                           static_cast<long long>(size), qPrintable(m_lastAddress.toString()), m_lastPort);
}
