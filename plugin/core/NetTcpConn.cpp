/*
 * Serves one client connection. Each time data arrives it reads what the socket holds into the
 * request buffer and splits it into frames. Each frame starts with a 4-byte little-endian length
 * that counts the prefix itself. Each frame is answered by the shared VarServer under the
 * process-wide request mutex, and the reply is written back. Any failure returns a negative code
 * that readyRead hands to exit(), ending the session's loop. Refused frames are logged at most
 * once per peer address per period, through a table shared by all connections.
 */
#include "plugin/core/NetTcpConn.h"

#include "common/FrameBuffer.h"
#include "common/Logger.h"
#include "common/NetTcpSocket.h"
#include "plugin/core/VarServer.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QTcpSocket>

#include <cstring>

namespace {

// Exit codes: the length prefix could not be read, the frame was refused or arrived short, or the
// reply was not fully written.
constexpr int ExitHeader = -1;
constexpr int ExitFrame = -2;
constexpr int ExitReply = -3;

// Refused frames are logged at most once per peer address in this period, so a
// misbehaving peer cannot flood the log by reconnecting.
constexpr qint64 RefusedLogPeriodMs = 10000;

// Guards the table inside refusedLogDue, which connections on different threads reach.
QMutex refusedLogMutex;

// Started on first use; a function-local static is initialised once even when threads race, so
// every caller measures from the same start.
QElapsedTimer &monotonicClock()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return clock;
}

// True, and the time is stored, when this address was not logged within the period. Example:
// logged at 3000 ms, asked at 12000 gives 9000 < 10000 and false; asked at 13000 gives true.
bool refusedLogDue(const QString &peer)
{
    static QHash<QString, qint64> lastLogged;
    QMutexLocker locker(&refusedLogMutex);
    const qint64 now = monotonicClock().elapsed();
    // Past 1024 entries, the expired ones are dropped to bound the table. Entries still inside the
    // period stay, so it can stay above 1024 while many peers are recent.
    if (lastLogged.size() > 1024) {
        for (auto it = lastLogged.begin(); it != lastLogged.end();)
            it = now - it.value() >= RefusedLogPeriodMs ? lastLogged.erase(it) : std::next(it);
    }
    auto it = lastLogged.find(peer);
    if (it != lastLogged.end() && now - it.value() < RefusedLogPeriodMs)
        return false;
    lastLogged.insert(peer, now);
    return true;
}

} // namespace

NetTcpConn::NetTcpConn(qintptr socketDescriptor, quint32 sessionId, QObject *parent)
    : NetTcpSession(socketDescriptor, sessionId, parent)
{
}

NetTcpConn::~NetTcpConn() = default;

// Both buffers are used without checks by serveArrived and answer, so they must exist before data
// is served.
bool NetTcpConn::sessionStart()
{
    m_server = VarServer::instance();
    m_reply = std::make_unique<FrameBuffer>(BufferSize);
    m_request = std::make_unique<FrameBuffer>(BufferSize);
    return true;
}

void NetTcpConn::readyRead()
{
    const int result = serveArrived();
    if (result != 0)
        exit(result);
}

// Takes what has arrived with one call and serves every frame in it, in order;
// a frame that has only begun to arrive is waited for as a read waits.
int NetTcpConn::serveArrived()
{
    NetTcpSocket *const link = socket();
    char *const bytes = reinterpret_cast<char *>(m_request->data());
    // Takes at most one buffer's worth of what is already waiting. More data raises readyRead
    // again later.
    const qint64 arrived = link->readAvailable(bytes, BufferSize);
    if (arrived < 0)
        return ExitHeader;
    quint32 held = quint32(arrived);
    while (held > 0) {
        // A prefix split across arrivals is completed with a blocking read. Example: 2 bytes held,
        // so 2 more are read.
        if (held < 4 && link->read(bytes + held, 4 - held) != qint64(4 - held))
            return ExitHeader;
        held = qMax<quint32>(held, 4);
        // Little-endian: bytes 0x0C 0x00 0x00 0x00 give a frame of 12 bytes, prefix included.
        const quint32 length = quint32(quint8(bytes[0])) | quint32(quint8(bytes[1])) << 8
                               | quint32(quint8(bytes[2])) << 16 | quint32(quint8(bytes[3])) << 24;
        // The length counts the 4 prefix bytes, so at least one byte must follow them.
        if (length < MinFrameSize || length > BufferSize) {
            logRefusedFrame(length);
            return ExitFrame;
        }
        // The rest of a frame that has only begun to arrive is read in full before answering.
        if (held < length && link->read(bytes + held, length - held) != qint64(length - held))
            return ExitFrame;
        // Several frames may have come in one arrival, so held can already exceed this frame.
        held = qMax(held, length);
        if (!answer())
            return ExitReply;
        // What came after this frame moves to the front.
        held -= length;
        // Example: 30 bytes held and a 12-byte frame leave 18 bytes, which move to offset 0 for
        // the next pass.
        std::memmove(bytes, bytes + length, held);
    }
    return 0;
}

bool NetTcpConn::answer()
{
    // The server and its providers are shared by every connection thread, so each request is
    // handled whole under this lock.
    QMutexLocker locker(&VarServer::requestMutex());
    m_server->procRequestResponse(m_request.get(), m_reply.get());
    const qint64 replyLength = m_reply->length();
    // A short write counts as failure and closes the connection.
    return socket()->write(reinterpret_cast<const char *>(m_reply->data()), replyLength) == replyLength;
}

void NetTcpConn::logRefusedFrame(quint32 length)
{
    // The limit is keyed by address only, so reconnecting from a new port does not reset it.
    if (!refusedLogDue(peerAddress()))
        return;
    Logger::instance()->writeWarning("Velmora/Services/NetTcpConn, frame of %u bytes refused, connection closed #%d - [%s, %d]",
                                     length, int(sessionId()), qUtf8Printable(peerAddress()), peerPort());
}
