/*
 * Opens a stream through SimEndpoint with the wire's magic and waits for a one-byte acceptance.
 * read() and write() append record heads, plus the bytes of each write, to m_request. They also
 * track how much of the exchange area is used and how many bytes the reads will return. process()
 * sends one length-prefixed frame and accepts only an answer whose length is 1 plus those read
 * bytes, then copies the bytes into each read's destination in queue order. A failed exchange
 * closes the link, which also empties the queue.
 */
#include "platform/FsuipcClient.h"

#include "platform/FsuipcWire.h"
#include "platform/SimEndpoint.h"

#include <QDeadlineTimer>
#include <QtEndian>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool sendAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        // MSG_NOSIGNAL makes a closed peer show up as an error return instead of a SIGPIPE that
        // would end the process.
        const ssize_t sent = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        size -= sent;
    }
    return true;
}

// Reads exactly `size` bytes before the deadline; a slow peer cannot stretch it.
bool receiveAll(int fd, char *data, qsizetype size, const QDeadlineTimer &deadline)
{
    while (size > 0) {
        pollfd p{fd, POLLIN, 0};
        // The wait shrinks on every pass because the deadline is shared; once it has passed, the
        // clamp to 0 makes poll return at once with 0, and the call fails.
        const int ready = ::poll(&p, 1, int(qMax<qint64>(0, deadline.remainingTime())));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        // MSG_DONTWAIT keeps recv from blocking even if poll's readiness no longer holds; EAGAIN
        // just loops back to poll.
        const ssize_t got = ::recv(fd, data, size_t(size), MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            return false;
        data += got;
        size -= got;
    }
    return true;
}

} // namespace

FsuipcClient::~FsuipcClient()
{
    close();
}

bool FsuipcClient::open()
{
    if (isOpen())
        return true;
    const int fd = SimEndpoint::connectStream(FsuipcWire::kMagic, kTimeoutMs);
    if (fd < 0)
        return false;
    char answer = 0;
    // While FSUIPC is off the store closes the connection, so this receive fails and the
    // descriptor is closed.
    if (!receiveAll(fd, &answer, 1, QDeadlineTimer(kTimeoutMs)) || quint8(answer) != FsuipcWire::kAvailable) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void FsuipcClient::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    clearQueue();
}

void FsuipcClient::clearQueue()
{
    m_request.clear();
    m_reads.clear();
    m_areaUsed = 0;
    m_readBytes = 0;
}

bool FsuipcClient::queue(quint8 kind, quint32 offset, quint32 size)
{
    if (!isOpen() || !FsuipcWire::insideStore(offset, size)
        || FsuipcWire::areaCost(size) > FsuipcWire::kAreaSize - m_areaUsed)
        return false;
    char head[FsuipcWire::kRecordHead] = {char(kind), 0};
    // The cast to 16 bits loses nothing, because insideStore has already required offset <
    // 0x10000; byte 1 stays 0 from the initialiser.
    qToLittleEndian<quint16>(quint16(offset), head + 2);
    qToLittleEndian<quint32>(size, head + 4);
    m_request.append(head, sizeof head);
    m_areaUsed += FsuipcWire::areaCost(size);
    return true;
}

bool FsuipcClient::read(quint32 offset, quint32 size, void *destination)
{
    if (!destination || !queue(FsuipcWire::kRead, offset, size))
        return false;
    // Only the pointer is kept, so the destination must stay valid until process() or close()
    // runs.
    m_reads.push_back({destination, size});
    m_readBytes += size;
    return true;
}

bool FsuipcClient::write(quint32 offset, quint32 size, const void *source)
{
    if (!source || !queue(FsuipcWire::kWrite, offset, size))
        return false;
    m_request.append(static_cast<const char *>(source), qsizetype(size));
    return true;
}

bool FsuipcClient::process()
{
    if (!isOpen()) {
        clearQueue();
        return false;
    }
    // With nothing queued no frame is sent, and the link state is left as it was.
    if (m_request.isEmpty())
        return true;
    QByteArray answer;
    if (!exchange(answer)) {
        close();
        return false;
    }
    // Skips the status byte; exchange() guaranteed the answer holds exactly the bytes of all
    // reads, so every copy stays in bounds.
    const char *next = answer.constData() + 1;
    for (const Read &each : m_reads) {
        std::memcpy(each.destination, next, each.size);
        next += each.size;
    }
    clearQueue();
    return true;
}

// One frame each way. The answer must be exactly the status byte and the
// bytes of every queued read: anything else is not taken apart.
bool FsuipcClient::exchange(QByteArray &answer)
{
    const QDeadlineTimer deadline(kTimeoutMs);
    char length[4];
    qToLittleEndian<quint32>(quint32(m_request.size()), length);
    // Write data already sits inside m_request after its record head, so the whole request goes
    // out as one payload.
    if (!sendAll(m_fd, length, 4) || !sendAll(m_fd, m_request.constData(), m_request.size()))
        return false;
    if (!receiveAll(m_fd, length, 4, deadline))
        return false;
    // Example: queued reads of 4 and 2 bytes expect a payload of 1 + 6 = 7 bytes.
    const quint32 expected = 1 + m_readBytes;
    if (qFromLittleEndian<quint32>(length) != expected)
        return false;
    answer.resize(qsizetype(expected));
    return receiveAll(m_fd, answer.data(), answer.size(), deadline) && quint8(answer.at(0)) == FsuipcWire::kDone;
}
