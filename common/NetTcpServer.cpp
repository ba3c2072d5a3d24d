/*
 * Accepts TCP connections and hands each one to its owner at a paced rate. A one-shot timer and a
 * clock space the announcements at least kAcceptPauseMs apart, while accepting is paused. Sessions
 * the owner returns are tracked in a NetSessionRegistry. Their signals reach the bookkeeping slots
 * directly on the sessions' threads, and open or close reports are re-queued to this server's
 * thread. stop() takes every tracked session, ends it, reports it killed and joins all remaining
 * threads.
 */
#include "common/NetTcpServer.h"

#include "common/Logger.h"
#include "common/NetTcpSession.h"

#include <QPointer>
#include <QTcpSocket>
#include <QThread>

namespace {
// Closes a descriptor that no session will adopt.
void closeDescriptor(qintptr descriptor)
{
    QTcpSocket socket;
    if (socket.setSocketDescriptor(descriptor))
        socket.abort();
}
} // namespace

NetTcpServer::NetTcpServer(QObject* parent) : QTcpServer(parent)
{
    // Owners on other threads take the session signals queued.
    qRegisterMetaType<NetTcpSession*>();
    // One-shot, so each announcement re-arms it explicitly and the spacing is set only by
    // announceNext.
    m_pause.setSingleShot(true);
    m_pause.setTimerType(Qt::PreciseTimer);
    connect(&m_pause, &QTimer::timeout, this, &NetTcpServer::announceNext);
}

NetTcpServer::~NetTcpServer()
{
    // Descriptors still queued belong to no session and would otherwise stay open.
    dropWaiting();
    // A running session thread must never outlive the server that counts it.
    if (m_registry.hasSessions())
        stop();
    else
        m_registry.waitForThreads();
}

bool NetTcpServer::start()
{
    const QByteArray name = m_name.toUtf8();
    const QByteArray address = m_bindAddress.toString().toUtf8();
    if (m_logger)
        m_logger->writeInfo("%s, [server] start at [%s, %d]", name.constData(), address.constData(), m_bindPort);
    // Opened before listen, so after an earlier stop() new sessions are tracked again; it stays
    // open even if the bind fails.
    m_registry.open();
    if (listen(m_bindAddress, m_bindPort)) {
        if (m_logger)
            m_logger->writeInfo("%s, [server] is listening at [%s, %d]", name.constData(), address.constData(),
                                serverPort());
        emit signalServerStart(true);
        return true;
    }
    if (m_logger)
        m_logger->writeError("# %s, [server] bind failure in address [%s, %d]", name.constData(),
                             address.constData(), m_bindPort);
    emit signalServerStart(false);
    return false;
}

void NetTcpServer::incomingConnection(qintptr socketDescriptor)
{
    m_waiting.enqueue(socketDescriptor);
    // Connections that come after this turn wait in the system's queue until these are announced.
    pauseAccepting();
    // A connection arriving while a pause runs does not restart it, so the first one waiting is
    // not delayed further.
    if (!m_pause.isActive()) {
        m_pauseClock.start();
        m_pause.start(kAcceptPauseMs);
    }
}

void NetTcpServer::announceNext()
{
    // If the timeout comes before the clock shows the full pause, only the rest is waited: at 55
    // ms elapsed, the timer is armed for 5 ms more.
    const qint64 left = kAcceptPauseMs - m_pauseClock.elapsed();
    if (left > 0) {
        m_pause.start(int(left));
        return;
    }
    if (m_waiting.isEmpty())
        return;
    const qintptr descriptor = m_waiting.dequeue();
    if (m_waiting.isEmpty()) {
        // Not resumed after stop(), which has closed the listener.
        if (isListening())
            resumeAccepting();
    } else {
        // More are waiting: the next is announced a full pause after this one.
        m_pauseClock.start();
        m_pause.start(kAcceptPauseMs);
    }

    const quint32 id = m_registry.takeId();
    if (id == 0) {
        // Ids are never given twice.
        if (m_logger)
            m_logger->writeError("# %s, [server] no session id left, connection refused", qPrintable(m_name));
        closeDescriptor(descriptor);
        return;
    }
    // The owner is expected to build a session from this descriptor and id and pass it to
    // startSession.
    emit signalSessionAccept(descriptor, id);
}

void NetTcpServer::dropWaiting()
{
    m_pause.stop();
    while (!m_waiting.isEmpty())
        closeDescriptor(m_waiting.dequeue());
}

void NetTcpServer::startSession(NetTcpSession* session)
{
    // The session object is deleted once its thread has finished.
    connect(session, &QThread::finished, session, &QObject::deleteLater);
    // Direct, so the thread list is updated on the session's thread before waitForThreads() checks
    // it again.
    connect(
        session, &QThread::finished, this, [this, session] { m_registry.finished(session); },
        Qt::DirectConnection);
    // These slots run on the session's thread; they touch only the registry, whose lock orders
    // them against this thread.
    connect(session, &NetTcpSession::signalSessionOpened, this, &NetTcpServer::slotSessionOpened,
            Qt::DirectConnection);
    connect(session, &NetTcpSession::signalSessionClosed, this, &NetTcpServer::slotSessionClosed,
            Qt::DirectConnection);
    connect(session, &NetTcpSession::signalSendBytes, this, &NetTcpServer::slotSendBytes, Qt::DirectConnection);
    connect(session, &NetTcpSession::signalRecvBytes, this, &NetTcpServer::slotRecvBytes, Qt::DirectConnection);

    // Tracked before its thread runs, so a stop from now on always ends it.
    if (m_registry.track(session)) {
        session->start(QThread::InheritPriority);
        return;
    }
    // A session handed over after stop() is never started.
    disconnectSession(session);
    // The session never ran, so nothing adopted the descriptor; it is closed here.
    closeDescriptor(session->socketDescriptor());
    NetSessionRegistry::log(m_logger, m_name, "force kill", session);
    emit signalSessionKilled(session);
}

void NetTcpServer::slotSessionOpened(NetTcpSession* session)
{
    // A session already taken by stop() gets no open report, since it is reported as killed.
    if (!m_registry.opened(session))
        return;
    NetSessionRegistry::log(m_logger, m_name, "running", session);
    announceOnOwnThread(session, &NetTcpServer::signalSessionOpen);
}

void NetTcpServer::slotSessionClosed(NetTcpSession* session)
{
    // Not tracked any more: stop() has taken it and reports it as killed.
    if (!m_registry.closed(session))
        return;
    NetSessionRegistry::log(m_logger, m_name, "closed", session);
    announceOnOwnThread(session, &NetTcpServer::signalSessionClose);
}

void NetTcpServer::announceOnOwnThread(NetTcpSession* session, void (NetTcpServer::*signal)(NetTcpSession*))
{
    // Queued to this server's thread and sent only while the session exists: an
    // owner deletes a session on signalSessionKilled, which may come first.
    QPointer<NetTcpSession> guard(session);
    QMetaObject::invokeMethod(
        this, [this, guard, signal] {
            // The session may have been deleted before this queued call runs; then nothing is
            // sent.
            if (guard)
                emit(this->*signal)(guard.data());
        },
        Qt::QueuedConnection);
}

void NetTcpServer::slotSendBytes(qint64 count)
{
    m_registry.addBytesSent(count);
}

void NetTcpServer::slotRecvBytes(qint64 count)
{
    m_registry.addBytesReceived(count);
}

void NetTcpServer::stop()
{
    // Stops listening first, so no new connection reaches incomingConnection during the stop.
    close();
    dropWaiting();
    const QList<NetSessionThread*> sessions = m_registry.close();
    // Disconnected before ending them, so no byte counts or open or close reports come from
    // sessions that are reported as killed.
    for (NetSessionThread* session : sessions)
        disconnectSession(static_cast<NetTcpSession*>(session));
    NetSessionRegistry::end(sessions);
    for (NetSessionThread* session : sessions) {
        // Settled only after end() has joined the thread, so the live count drops once the session
        // is really gone.
        m_registry.killed(session);
        NetSessionRegistry::log(m_logger, m_name, "force kill", session);
        emit signalSessionKilled(static_cast<NetTcpSession*>(session));
    }
    // Also joins sessions that closed by themselves before the stop and whose threads may still be
    // running.
    m_registry.waitForThreads();
    if (m_logger)
        m_logger->writeInfo("%s, [server] stop at [%s, %d]", qPrintable(m_name),
                            qPrintable(m_bindAddress.toString()), m_bindPort);
    emit signalServerStop();
}

void NetTcpServer::disconnectSession(NetTcpSession* session)
{
    disconnect(session, &NetTcpSession::signalSessionOpened, this, &NetTcpServer::slotSessionOpened);
    disconnect(session, &NetTcpSession::signalSessionClosed, this, &NetTcpServer::slotSessionClosed);
    disconnect(session, &NetTcpSession::signalSendBytes, this, &NetTcpServer::slotSendBytes);
    disconnect(session, &NetTcpSession::signalRecvBytes, this, &NetTcpServer::slotRecvBytes);
}

QList<NetTcpSession*> NetTcpServer::sessions() const
{
    return m_registry.sessionsAs<NetTcpSession>();
}
