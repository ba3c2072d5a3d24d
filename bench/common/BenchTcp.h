#pragma once

// Loopback helpers shared by the variable-server benchmarks: frames of the
// variable protocol, a timed request loop, and a plain TCP echo that moves the
// same byte counts, measured beside the servers. Everything here is plain
// blocking socket calls (no Qt socket, no event loop), so the echo is the floor
// of what moving those bytes costs and the client side is the same for both.
#include <QByteArray>
#include <QElapsedTimer>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace BenchTcp {

// A blocking loopback TCP socket; a wait of more than 3 s (unless set) counts as a failure.
class PlainSocket
{
public:
    PlainSocket() = default;
    explicit PlainSocket(int fd) : m_fd(fd) { setNoDelay(); }
    ~PlainSocket() { close(); }
    PlainSocket(const PlainSocket &) = delete;
    PlainSocket &operator=(const PlainSocket &) = delete;

    bool connectTo(quint16 port)
    {
        close();
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = loopback(port);
        if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
            close();
            return false;
        }
        setNoDelay();
        return true;
    }
    // Tries for a while, for a server still starting.
    bool connectRetrying(quint16 port, int attempts = 100)
    {
        for (int i = 0; i < attempts; ++i) {
            if (connectTo(port))
                return true;
            QThread::msleep(50);
        }
        return false;
    }
    bool isOpen() const { return m_fd >= 0; }
    // The longest a send or recv waits before it fails.
    void setTimeout(int seconds)
    {
        const timeval bound{seconds, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    bool sendAll(const char *data, qint64 size)
    {
        while (size > 0) {
            const ssize_t sent = ::send(m_fd, data, size_t(size), MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            data += sent;
            size -= sent;
        }
        return true;
    }
    bool recvAll(char *data, qint64 size)
    {
        while (size > 0) {
            const ssize_t got = ::recv(m_fd, data, size_t(size), 0);
            if (got <= 0)
                return false;
            data += got;
            size -= got;
        }
        return true;
    }

    static sockaddr_in loopback(quint16 port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

private:
    // Blocking calls, bounded by the socket's own time-outs: nothing but the
    // send and the recv themselves.
    void setNoDelay()
    {
        const int on = 1;
        if (m_fd >= 0)
            ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        setTimeout(3);
    }

    int m_fd = -1;
};

// A loopback listening socket on a port the system picks.
class PlainListener
{
public:
    PlainListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = PlainSocket::loopback(0);
        socklen_t length = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_fd, 8) != 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        port = ntohs(address.sin_port);
    }
    ~PlainListener()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A connected descriptor, or -1 after timeoutMs.
    int accept(int timeoutMs)
    {
        pollfd p{m_fd, POLLIN, 0};
        if (m_fd < 0 || ::poll(&p, 1, timeoutMs) != 1)
            return -1;
        return ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    }

    quint16 port = 0;

private:
    int m_fd = -1;
};

// A port free at the time of asking.
inline quint16 freePort()
{
    return PlainListener().port;
}

// A variable-protocol frame: header, opcode, body and the u16 end.
inline QByteArray frame(quint8 opcode, const QByteArray &body)
{
    QByteArray bytes(4, '\0');
    bytes.append(char(opcode));
    bytes.append(body);
    bytes.append(2, '\0');
    const quint32 length = quint32(bytes.size());
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(length >> (8 * i));
    return bytes;
}

inline quint32 lengthOf(const char *header)
{
    return quint32(quint8(header[0])) | quint32(quint8(header[1])) << 8 | quint32(quint8(header[2])) << 16
           | quint32(quint8(header[3])) << 24;
}

// One whole frame into `into` (reused, so the loop allocates nothing), false on a failure.
inline bool readFrame(PlainSocket &socket, QByteArray &into)
{
    char header[4];
    if (!socket.recvAll(header, 4))
        return false;
    const quint32 length = lengthOf(header);
    if (length < 4 || length > 16 * 1024 * 1024)
        return false;
    into.resize(qsizetype(length));
    std::copy(header, header + 4, into.data());
    return socket.recvAll(into.data() + 4, qint64(length) - 4);
}

inline QByteArray readFrame(PlainSocket &socket)
{
    QByteArray bytes;
    return readFrame(socket, bytes) ? bytes : QByteArray();
}

inline bool send(PlainSocket &socket, const QByteArray &bytes)
{
    return socket.sendAll(bytes.constData(), bytes.size());
}

// Answers every frame with a frame of the size its first four body bytes ask
// for, on a thread of its own, until the client closes.
class EchoServer : public QThread
{
    PlainListener m_listener;   // before port, which it gives

public:
    quint16 port = m_listener.port;

    // Its thread shows as "BenchEcho", for a benchmark that pins it.
    EchoServer() { setObjectName(QStringLiteral("BenchEcho")); }

protected:
    void run() override
    {
        const int fd = m_listener.accept(5000);
        if (fd < 0)
            return;
        PlainSocket socket(fd);
        socket.setTimeout(120);   // clients measure other things between their rounds
        QByteArray request, reply;
        while (readFrame(socket, request) && request.size() >= 9) {
            reply.fill('\0', qsizetype(lengthOf(request.constData() + 5)));
            if (reply.size() < 4)
                return;
            for (int i = 0; i < 4; ++i)
                reply[i] = char(quint32(reply.size()) >> (8 * i));
            if (!send(socket, reply))
                return;
        }
    }
};

// A request for the echo server of the same size as `request` (at least the
// 4 bytes that ask for the reply's size), answered with replySize bytes.
inline QByteArray echoRequest(const QByteArray &request, int replySize)
{
    QByteArray body(qMax(4, int(request.size()) - 7), '\0');
    for (int i = 0; i < 4; ++i)
        body[i] = char(quint32(replySize) >> (8 * i));
    return frame(7, body);
}

struct Figures
{
    double requestsPerSecond = 0;
    double roundTripUs = 0;
};

inline Figures measure(PlainSocket &socket, const QByteArray &request, int replySize, int rounds)
{
    QByteArray reply;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i) {
        if (!send(socket, request) || !readFrame(socket, reply) || reply.size() != replySize)
            return {};
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    return {rounds / seconds, seconds * 1e6 / rounds};
}

// The same exchange made once per `pauseMs` (a sleep between them, as a link
// that turns at that cadence makes it): the mean of the exchanges alone, in us.
// A peer that has slept since the last exchange answers slower than one kept
// busy, so a turn is compared with this, not with back-to-back rounds.
inline double pacedRoundTripUs(PlainSocket &socket, const QByteArray &request, int replySize, int rounds,
                               int pauseMs)
{
    QByteArray reply;
    qint64 totalNs = 0;
    for (int i = 0; i < rounds; ++i) {
        QThread::msleep(ulong(pauseMs));
        QElapsedTimer timer;
        timer.start();
        if (!send(socket, request) || !readFrame(socket, reply) || reply.size() != replySize)
            return 0;
        totalNs += timer.nsecsElapsed();
    }
    return double(totalNs) / 1e3 / rounds;
}

} // namespace BenchTcp
