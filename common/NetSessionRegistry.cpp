/*
 * Keeps the tracked sessions, the threads still running and a server's counters, all under one
 * mutex. track() adds a session and opened() counts it live. It leaves the tracked list either by
 * closed() or by close(), which takes every tracked session at once; killed() then settles each
 * one taken. Its thread stays listed until finished(), so waitForThreads() also covers sessions
 * already gone from the tracked list.
 */
#include "common/NetSessionRegistry.h"

#include "common/Logger.h"
#include "common/NetSessionThread.h"

#include <QMutexLocker>

#include <utility>

quint32 NetSessionRegistry::takeId()
{
    QMutexLocker lock(&m_mutex);
    const quint32 id = m_nextId;
    // The id is advanced only while it is non-zero, so 0 is sticky: after 0xFFFFFFFF is given,
    // m_nextId becomes 0, and every later call returns 0.
    if (id != 0)
        m_nextId = id == 0xFFFFFFFFu ? 0 : id + 1;
    return id;
}

void NetSessionRegistry::open()
{
    QMutexLocker lock(&m_mutex);
    m_stopped = false;
}

QList<NetSessionThread*> NetSessionRegistry::close()
{
    QMutexLocker lock(&m_mutex);
    m_stopped = true;
    // The tracked list is emptied but m_opened and m_threads are kept, so killed() can still lower
    // the live count and waitForThreads() can still join them.
    return std::exchange(m_sessions, {});
}

bool NetSessionRegistry::track(NetSessionThread* session)
{
    QMutexLocker lock(&m_mutex);
    if (m_stopped) {
        m_killed += 1;
        return false;
    }
    m_sessions.append(session);
    m_threads.append(session);
    m_started += 1;
    return true;
}

bool NetSessionRegistry::opened(NetSessionThread* session)
{
    QMutexLocker lock(&m_mutex);
    // A session taken by close() is no longer in the list, so it is never counted live.
    if (!m_sessions.contains(session))
        return false;
    m_opened.insert(session);
    m_live += 1;
    return true;
}

bool NetSessionRegistry::closed(NetSessionThread* session)
{
    QMutexLocker lock(&m_mutex);
    // False means close() already took it; then the caller neither logs nor announces a close.
    if (!m_sessions.removeOne(session))
        return false;
    if (m_opened.remove(session))
        m_live -= 1;
    m_closed += 1;
    return true;
}

void NetSessionRegistry::killed(NetSessionThread* session)
{
    QMutexLocker lock(&m_mutex);
    // Sessions taken by close() are still in m_opened, so those that had been counted live come
    // off the live count here.
    if (m_opened.remove(session))
        m_live -= 1;
    m_killed += 1;
}

void NetSessionRegistry::finished(NetSessionThread* session)
{
    QMutexLocker lock(&m_mutex);
    m_threads.removeOne(session);
}

void NetSessionRegistry::end(const QList<NetSessionThread*>& sessions)
{
    // All asked first, so a stop lasts as long as the slowest session, not their sum.
    for (NetSessionThread* session : sessions) {
        // The flag ends a polling loop and exit(0) ends an event loop, so either mode returns.
        session->stop();
        session->exit(0);
    }
    for (NetSessionThread* session : sessions)
        session->wait();
}

void NetSessionRegistry::waitForThreads()
{
    for (;;) {
        NetSessionThread* session;
        {
            QMutexLocker lock(&m_mutex);
            if (m_threads.isEmpty())
                return;
            session = m_threads.first();
        }
        // Waited on outside the lock, since the thread's finished handler calls finished(), which
        // takes the same lock.
        session->wait();
        // removeOne on an absent entry does nothing, so this is harmless when the thread's own
        // handler has already removed it.
        finished(session);
    }
}

bool NetSessionRegistry::hasSessions() const
{
    QMutexLocker lock(&m_mutex);
    return !m_sessions.isEmpty();
}

QList<NetSessionThread*> NetSessionRegistry::sessions() const
{
    QMutexLocker lock(&m_mutex);
    return m_sessions;
}

void NetSessionRegistry::addBytesSent(qint64 count)
{
    QMutexLocker lock(&m_mutex);
    m_bytesSent += count;
}

void NetSessionRegistry::addBytesReceived(qint64 count)
{
    QMutexLocker lock(&m_mutex);
    m_bytesReceived += count;
}

qint64 NetSessionRegistry::started() const
{
    QMutexLocker lock(&m_mutex);
    return m_started;
}

qint64 NetSessionRegistry::live() const
{
    QMutexLocker lock(&m_mutex);
    return m_live;
}

qint64 NetSessionRegistry::closedCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_closed;
}

qint64 NetSessionRegistry::killedCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_killed;
}

qint64 NetSessionRegistry::bytesSent() const
{
    QMutexLocker lock(&m_mutex);
    return m_bytesSent;
}

qint64 NetSessionRegistry::bytesReceived() const
{
    QMutexLocker lock(&m_mutex);
    return m_bytesReceived;
}

void NetSessionRegistry::log(Logger* logger, const QString& server, const char* event,
                             const NetSessionThread* session)
{
    // Logging is optional; a null logger makes this a no-op.
    if (!logger)
        return;
    logger->writeInfo("%s, [session] %s #%d - [%s, %d]", qPrintable(server), event, int(session->sessionId()),
                      qPrintable(session->peerAddressText()), session->peerPort());
}
