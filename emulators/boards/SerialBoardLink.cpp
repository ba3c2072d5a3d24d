/*
 * Presents a board on a pseudo-terminal opened raw at 115200 baud; a fixed symbolic link to it can
 * be kept, and its master end is watched for bytes. The incoming bytes pile up in m_buffer, and
 * takeBytes splits them into headers and, for writes, payloads. It hands each request to the
 * engine and writes the replies back. A write's header is acknowledged first, and its payload is
 * only waited for when the acknowledgement is 0x06, and m_header keeps that state between reads.
 * After a hang-up the retry timer opens a new terminal unless the link is stopped or reconnectMs
 * is negative. m_nameLock guards the published port name for other threads.
 */
#include "emulators/boards/SerialBoardLink.h"

#include "emulators/boards/BoardEngine.h"
#include "emulators/boards/BoardProtocol.h"

#include <QFile>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using namespace BoardProtocol;

SerialBoardLink::SerialBoardLink(BoardEngine *engine, const QString &linkPath, int reconnectMs, QObject *parent)
    : BoardLink(engine, parent), m_linkPath(linkPath), m_reconnectMs(reconnectMs)
{
}

// Removes the link so it does not point at a terminal that no longer exists.
SerialBoardLink::~SerialBoardLink()
{
    closeLine();
    if (!m_linkPath.isEmpty())
        QFile::remove(m_linkPath);
}

QString SerialBoardLink::portPath() const
{
    QMutexLocker lock(&m_nameLock);
    return m_portPath;
}

// The retry timer only exists after start, which is why drop checks m_retry. Its lambda checks
// m_stopped and m_master again, so a timeout that fires after stop or after a reopen does nothing.
void SerialBoardLink::start()
{
    m_stopped = false;
    m_retry = new QTimer(this);
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, [this] {
        if (!m_stopped && m_master < 0)
            openLine();
    });
    openLine();
}

bool SerialBoardLink::openLine()
{
    termios raw {};
    // Raw mode turns off echo and line handling, so the protocol bytes pass through unchanged.
    cfmakeraw(&raw);
    cfsetspeed(&raw, B115200);
    char name[256] = {};
    // A failure here schedules no retry, so the link stays down until it is started again.
    if (::openpty(&m_master, &m_slave, name, &raw, nullptr) != 0) {
        emit message(QStringLiteral("serial: openpty failed: %1").arg(QString::fromLocal8Bit(strerror(errno))));
        m_master = m_slave = -1;
        return false;
    }
    // The board keeps its own handle on the line's far end, so that the service
    // closing its port is no hang-up for the board.
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    QString path = QString::fromLocal8Bit(name);
    // The old link is removed first because QFile::link does not replace an existing file. If
    // linking fails, the terminal's own name is published instead.
    if (!m_linkPath.isEmpty()) {
        QFile::remove(m_linkPath);
        if (!QFile::link(path, m_linkPath))
            emit message(QStringLiteral("serial: cannot link %1 to %2").arg(m_linkPath, path));
        else
            path = m_linkPath;
    }
    {
        QMutexLocker lock(&m_nameLock);
        m_portPath = path;
    }
    // Drops partial data left over from a previous line.
    m_buffer.clear();
    m_header.clear();
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SerialBoardLink::onReadable);
    emit message(QStringLiteral("serial line on %1 (%2)").arg(path, QString::fromLocal8Bit(name)));
    setUp(true);
    return true;
}

void SerialBoardLink::closeLine()
{
    if (m_notifier) {
        m_notifier->setEnabled(false);
        delete m_notifier;
        m_notifier = nullptr;
    }
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    m_master = m_slave = -1;
    m_buffer.clear();
    m_header.clear();
}

// Reads until EAGAIN and then parses. End of file, or any other error, is treated as a hang-up.
void SerialBoardLink::onReadable()
{
    char chunk[512];
    for (;;) {
        const ssize_t n = ::read(m_master, chunk, sizeof chunk);
        if (n > 0) {
            m_buffer.append(chunk, int(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            break;
        // The line is gone: stop watching it rather than spin on it.
        drop();
        return;
    }
    takeBytes();
}

// Example: a write header whose length byte is 5 is acknowledged, and then nothing more happens
// until 5 more bytes are buffered. The loop stops when the line closes while a request is being
// handled.
void SerialBoardLink::takeBytes()
{
    while (m_master >= 0) {
        if (m_header.isEmpty()) {
            if (m_buffer.size() < HeaderSize)
                return;
            const QByteArray header = m_buffer.left(HeaderSize);
            m_buffer.remove(0, HeaderSize);
            // A read request has no payload, so it is handled at once. Each reply is sent copies
            // times, back to back.
            if (!m_engine->isWriteRequest(header)) {
                if (!deliver(m_engine->handle(header, {}), [this](const BoardReply &r) { send(r.bytes.repeated(r.copies)); }))
                    return;
                continue;
            }
            // A negative value means nothing is sent. Any acknowledgement other than 0x06 discards
            // the header, so the next bytes are parsed as a new header.
            const int ack = m_engine->serialAck(header);
            if (ack >= 0)
                send(QByteArray(1, char(ack)));
            if (ack == 0x06)
                m_header = header;
            continue;
        }
        const int need = quint8(m_header[HdrLength]);
        if (m_buffer.size() < need)
            return;
        const QByteArray payload = m_buffer.left(need);
        m_buffer.remove(0, need);
        // Cleared before handling, so the next bytes start a new request even if delivery ends the
        // loop.
        const QByteArray header = m_header;
        m_header.clear();
        if (!deliver(m_engine->handle(header, payload), [this](const BoardReply &r) { send(r.bytes.repeated(r.copies)); }))
            return;
    }
}

// Waits up to 500 ms for room each time the write would block. A poll timeout, any other error or
// a closed line leaves the rest of the bytes unsent, with no error reported.
void SerialBoardLink::send(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (m_master >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            pollfd p {m_master, POLLOUT, 0};
            if (::poll(&p, 1, 500) > 0)
                continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return;
    }
}

// Does nothing when the line is already closed, so repeated hang-ups give one message and at most
// one retry.
void SerialBoardLink::drop()
{
    if (m_master < 0)
        return;
    emit message(QStringLiteral("serial line hung up"));
    closeLine();
    setUp(false);
    if (!m_stopped && m_reconnectMs >= 0 && m_retry && !m_retry->isActive())
        m_retry->start(m_reconnectMs);
}

// m_stopped is set before closing so that neither the timer nor a later drop reopens the line.
void SerialBoardLink::stop()
{
    m_stopped = true;
    if (m_retry)
        m_retry->stop();
    closeLine();
    setUp(false);
}
