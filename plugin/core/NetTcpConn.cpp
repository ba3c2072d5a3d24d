#include "plugin/core/NetTcpConn.h"

#include "common/FrameBuffer.h"
#include "common/Logger.h"
#include "common/NetTcpSocket.h"
#include "plugin/core/VarServer.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QTcpSocket>

namespace {

constexpr int ExitHeader = -1;
constexpr int ExitFrame = -2;
constexpr int ExitReply = -3;

// Refused frames are logged at most once per peer address in this period, so a
// misbehaving peer cannot flood the log by reconnecting.
constexpr qint64 RefusedLogPeriodMs = 10000;

QMutex refusedLogMutex;

QElapsedTimer &monotonicClock()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return clock;
}

bool refusedLogDue(const QString &peer)
{
    static QHash<QString, qint64> lastLogged;
    QMutexLocker locker(&refusedLogMutex);
    const qint64 now = monotonicClock().elapsed();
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

bool NetTcpConn::sessionStart()
{
    m_server = VarServer::instance();
    m_reply = std::make_unique<FrameBuffer>(BufferSize);
    m_request = std::make_unique<FrameBuffer>(BufferSize);
    return true;
}

// One frame per call: a frame that came together with the one before is still
// there, so the socket's notifier calls again at once.
void NetTcpConn::readyRead()
{
    const int result = serveOneFrame();
    if (result != 0)
        exit(result);
}

int NetTcpConn::serveOneFrame()
{
    NetTcpSocket *const link = socket();
    char *const requestBytes = reinterpret_cast<char *>(m_request->data());
    if (link->peek(requestBytes, 4) != 4)
        return ExitHeader;
    const quint32 length = quint32(quint8(requestBytes[0])) | quint32(quint8(requestBytes[1])) << 8
                           | quint32(quint8(requestBytes[2])) << 16 | quint32(quint8(requestBytes[3])) << 24;
    if (length < MinFrameSize || length > BufferSize) {
        logRefusedFrame(length);
        return ExitFrame;
    }
    if (link->read(requestBytes, length) != qint64(length))
        return ExitFrame;

    QMutexLocker locker(&VarServer::requestMutex());
    m_server->procRequestResponse(m_request.get(), m_reply.get());
    const qint64 replyLength = m_reply->length();
    if (link->write(reinterpret_cast<const char *>(m_reply->data()), replyLength) != replyLength)
        return ExitReply;
    return 0;
}

void NetTcpConn::logRefusedFrame(quint32 length)
{
    if (!refusedLogDue(peerAddress()))
        return;
    Logger::instance()->writeWarning("Velmora/Services/NetTcpConn, frame of %u bytes refused, connection closed #%d - [%s, %d]",
                                     length, int(sessionId()), qUtf8Printable(peerAddress()), peerPort());
}
