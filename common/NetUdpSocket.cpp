#include "common/NetUdpSocket.h"

#include "common/Logger.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QUdpSocket>

#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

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

// Plain calls on the descriptor: one recvfrom gives the datagram, its true
// length and its sender; poll waits in slices that watch the stop flag.
qint64 NetUdpSocket::read(char* destination, qint64 maxLength)
{
    if (maxLength < 0 || (!destination && maxLength > 0))
        return -1;
    const int fd = int(m_socket->socketDescriptor());
    if (fd < 0 || m_socket->state() != QAbstractSocket::BoundState)
        return -1;
    QElapsedTimer timer;
    timer.start();
    sockaddr_storage from{};
    socklen_t fromLength = sizeof from;
    ssize_t size;
    for (;;) {
        fromLength = sizeof from;
        size = ::recvfrom(fd, destination, size_t(maxLength), MSG_DONTWAIT | MSG_TRUNC,
                          reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (size >= 0)
            break;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return -1;
        if (stopRequested())
            return -1;
        const qint64 left = m_waitTimeout - timer.elapsed();
        if (left <= 0)
            return -1;
        pollfd watch{fd, POLLIN, 0};
        if (::poll(&watch, 1, int(qMin<qint64>(left, kWaitSlice))) < 0 && errno != EINTR)
            return -1;
    }
    m_lastAddress = QHostAddress(reinterpret_cast<const sockaddr*>(&from));
    m_lastPort = ntohs(from.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6*>(&from)->sin6_port
                                                  : reinterpret_cast<const sockaddr_in*>(&from)->sin_port);
    if (size > maxLength) {
        // Cut to the buffer it would pass as a different, shorter frame: drop it.
        logDropped(size);
        return -2;
    }
    if (m_lastPort != m_peerPort || !m_lastAddress.isEqual(m_peerAddress, QHostAddress::ConvertV4MappedToIPv4))
        return -2;
    return size;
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
