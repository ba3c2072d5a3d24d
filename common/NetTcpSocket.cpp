#include "common/NetTcpSocket.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Longest single wait, so a stop request is seen within this many milliseconds.
constexpr int kWaitSlice = 50;

QString addressText(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

bool wouldBlock()
{
    return errno == EAGAIN || errno == EWOULDBLOCK;
}
} // namespace

NetTcpSocket::NetTcpSocket(QObject* parent) : QObject(parent) {}

NetTcpSocket::~NetTcpSocket()
{
    closeDescriptor();
}

bool NetTcpSocket::connectToHost(const QString& address, quint16 port)
{
    // Numeric addresses only: a host name never connects (no look-up).
    const QHostAddress host(address);
    if (host.isNull())
        return false;
    closeDescriptor();
    sockaddr_storage to{};
    socklen_t toLength = 0;
    if (host.protocol() == QAbstractSocket::IPv4Protocol) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&to);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        v4->sin_addr.s_addr = htonl(host.toIPv4Address());
        toLength = sizeof(sockaddr_in);
    } else {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&to);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = host.toIPv6Address();
        static_assert(sizeof bytes == sizeof v6->sin6_addr);
        memcpy(&v6->sin6_addr, &bytes, sizeof bytes);
        v6->sin6_scope_id = host.scopeId().toUInt();
        toLength = sizeof(sockaddr_in6);
    }
    const int fd = ::socket(to.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    m_fd = fd;
    m_closed = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), toLength) != 0) {
        int error = errno;
        if (error == EINPROGRESS) {
            error = ETIMEDOUT;
            if (waitFor(POLLOUT, m_connectTimeout) == Wait::Ready) {
                socklen_t length = sizeof error;
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                    error = errno;
            }
        }
        if (error != 0) {
            closeDescriptor();
            return false;
        }
    }
    return adopt(fd);
}

bool NetTcpSocket::setSocketDescriptor(qintptr descriptor)
{
    closeDescriptor();
    const int fd = int(descriptor);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_closed = false;
    return adopt(fd);
}

// Options, peer and the read notifier of a connected descriptor.
bool NetTcpSocket::adopt(int fd)
{
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
        closeDescriptor();
        return false;
    }
    const QHostAddress address(reinterpret_cast<const sockaddr*>(&peer));
    m_peerAddress = addressText(address);
    m_peerPort = ntohs(peer.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&peer)->sin6_port
                                                   : reinterpret_cast<sockaddr_in*>(&peer)->sin_port);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &NetTcpSocket::notified);
    return true;
}

void NetTcpSocket::closeDescriptor()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void NetTcpSocket::lost()
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_notifier)
        m_notifier->setEnabled(false);
    emit disconnected();
}

// Only a thread with an event loop gets here. The slots' own read finds a closed
// peer, and the notifier stays on while they take data: a look of its own, or
// switching it off and on (a wake-up and a turn of the event loop), would cost
// every request. When the slots take nothing, a closed peer is said at once and
// data left untouched mutes the notifier until the next read or peek, so it never
// spins; what they leave after taking some makes it fire again.
void NetTcpSocket::notified()
{
    const quint64 takesBefore = m_takes;
    emit readyRead();
    if (!m_notifier || m_closed || m_takes != takesBefore)
        return;
    char probe;
    const ssize_t got = ::recv(m_fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (got == 0 || (got < 0 && !wouldBlock() && errno != EINTR))
        lost();
    else if (got > 0)
        m_notifier->setEnabled(false);
}

void NetTcpSocket::listenAgain()
{
    ++m_takes;
    if (m_notifier && !m_closed && !m_notifier->isEnabled())
        m_notifier->setEnabled(true);
}

qint64 NetTcpSocket::bytesAvailable() const
{
    int count = 0;
    if (!isConnected() || ::ioctl(m_fd, FIONREAD, &count) != 0)
        return 0;
    return count;
}

NetTcpSocket::Wait NetTcpSocket::waitFor(short events, int timeoutMs, short* seen)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (stopRequested() || m_fd < 0)
            return Wait::Error;
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0)
            return Wait::TimedOut;
        pollfd watch{m_fd, events, 0};
        const int ready = ::poll(&watch, 1, int(qMin<qint64>(left, kWaitSlice)));
        if (ready > 0) {
            if (seen)
                *seen = watch.revents;
            return Wait::Ready;
        }   // readiness, a hang-up or an error: the next call tells which
        if (ready < 0 && errno != EINTR)
            return Wait::Error;
    }
}

qint64 NetTcpSocket::read(char* destination, qint64 length)
{
    qint64 total = 0;
    for (;;) {
        const qint64 got = readAvailable(destination + total, length - total);
        if (got < 0)
            return -1;
        total += got;
        if (total == length)
            return length;
        if (got > 0)
            continue;
        const Wait wait = waitFor(POLLIN, m_readTimeout);
        if (wait == Wait::TimedOut)
            return -2;
        if (wait == Wait::Error)
            return -1;
    }
}

qint64 NetTcpSocket::readAvailable(char* destination, qint64 length)
{
    if (length == 0)
        return 0;
    if (length < 0 || !destination || !isConnected())
        return -1;
    listenAgain();
    for (;;) {
        const ssize_t got = ::recv(m_fd, destination, size_t(length), MSG_DONTWAIT);
        if (got > 0)
            return got;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && wouldBlock())
            return 0;
        lost();
        return -1;
    }
}

qint64 NetTcpSocket::peek(char* destination, qint64 length)
{
    if (length == 0)
        return 0;
    if (length < 0 || !destination || !isConnected())
        return -1;
    listenAgain();
    QElapsedTimer timer;
    timer.start();
    bool lowered = false;
    bool hungUp = false;
    qint64 result = -2;
    for (;;) {
        const ssize_t got = ::recv(m_fd, destination, size_t(length), MSG_PEEK | MSG_DONTWAIT);
        if (got == length) {
            result = length;
            break;
        }
        if (got == 0 || (got < 0 && !wouldBlock() && errno != EINTR)) {
            lost();
            result = -1;
            break;
        }
        if (got > 0 && !lowered) {
            // Part of it is there: poll wakes only once the whole of it is.
            const int want = int(length);
            lowered = ::setsockopt(m_fd, SOL_SOCKET, SO_RCVLOWAT, &want, sizeof want) == 0;
        }
        if (hungUp) {
            // The peer has closed: the rest of it never comes.
            lost();
            result = -1;
            break;
        }
        const qint64 left = m_readTimeout - timer.elapsed();
        short seen = 0;
        const Wait wait = left > 0 ? waitFor(POLLIN | POLLRDHUP, int(left), &seen) : Wait::TimedOut;
        if (wait != Wait::Ready) {
            result = wait == Wait::TimedOut ? -2 : -1;
            break;
        }
        hungUp = seen & (POLLRDHUP | POLLHUP | POLLERR);
    }
    if (lowered) {
        const int one = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVLOWAT, &one, sizeof one);
    }
    return result;
}

qint64 NetTcpSocket::write(const char* source, qint64 length)
{
    if (length == 0)
        return 0;
    if (length < 0 || !source || !isConnected())
        return -1;
    qint64 total = 0;
    while (total < length) {
        const ssize_t put = ::send(m_fd, source + total, size_t(length - total), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (put > 0) {
            total += put;
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        if (put == 0 || !wouldBlock()) {
            lost();
            return -1;
        }
        const Wait wait = waitFor(POLLOUT, m_writeTimeout);
        if (wait == Wait::TimedOut)
            return -2;
        if (wait == Wait::Error)
            return -1;
    }
    return total;
}

void NetTcpSocket::disconnectFromHost()
{
    // What was written is in the system's buffer already: it still goes out after the close.
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_WR);
    closeDescriptor();
    m_closed = true;
}
