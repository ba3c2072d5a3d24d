#include "common/NetTcpServer.h"

#include "common/Logger.h"
#include "common/NetTcpSession.h"

#include <QMutexLocker>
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
}

NetTcpServer::~NetTcpServer()
{
    bool running;
    {
        QMutexLocker lock(&m_mutex);
        running = !m_sessions.isEmpty();
    }
    // A running session thread must never outlive the server that counts it.
    if (running)
        stop();
    else
        waitForSessionThreads();
}

bool NetTcpServer::start()
{
    const QByteArray name = m_name.toUtf8();
    const QByteArray address = m_bindAddress.toString().toUtf8();
    if (m_logger)
        m_logger->writeInfo("%s, [server] start at [%s, %d]", name.constData(), address.constData(), m_bindPort);
    {
        QMutexLocker lock(&m_mutex);
        m_stopped = false;
    }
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
    QThread::msleep(60);
    quint32 id;
    {
        QMutexLocker lock(&m_mutex);
        id = m_nextSessionId;
        if (id != 0)
            m_nextSessionId = id == 0xFFFFFFFFu ? 0 : id + 1;
    }
    if (id == 0) {
        // Ids are never given twice.
        if (m_logger)
            m_logger->writeError("# %s, [server] no session id left, connection refused", qPrintable(m_name));
        closeDescriptor(socketDescriptor);
        return;
    }
    emit signalSessionAccept(socketDescriptor, id);
}

void NetTcpServer::startSession(NetTcpSession* session)
{
    connect(session, &QThread::finished, session, &QObject::deleteLater);
    connect(
        session, &QThread::finished, this,
        [this, session] {
            QMutexLocker lock(&m_mutex);
            m_threads.removeOne(session);
        },
        Qt::DirectConnection);
    connect(session, &NetTcpSession::signalSessionOpened, this, &NetTcpServer::slotSessionOpened,
            Qt::DirectConnection);
    connect(session, &NetTcpSession::signalSessionClosed, this, &NetTcpServer::slotSessionClosed,
            Qt::DirectConnection);
    connect(session, &NetTcpSession::signalSendBytes, this, &NetTcpServer::slotSendBytes, Qt::DirectConnection);
    connect(session, &NetTcpSession::signalRecvBytes, this, &NetTcpServer::slotRecvBytes, Qt::DirectConnection);

    bool refused;
    {
        QMutexLocker lock(&m_mutex);
        refused = m_stopped;
        if (!refused) {
            // Tracked before its thread runs, so a stop from now on always ends it.
            m_sessions.append(session);
            m_threads.append(session);
            m_started += 1;
        }
    }
    if (refused) {
        // A session handed over after stop() is never started.
        disconnectSession(session);
        closeDescriptor(session->socketDescriptor());
        {
            QMutexLocker lock(&m_mutex);
            m_killed += 1;
        }
        if (m_logger)
            m_logger->writeInfo("%s, [session] force kill #%d - [%s, %d]", qPrintable(m_name),
                                int(session->sessionId()), qPrintable(session->peerAddress()), session->peerPort());
        emit signalSessionKilled(session);
        return;
    }
    session->start(QThread::InheritPriority);
}

void NetTcpServer::slotSessionOpened(NetTcpSession* session)
{
    {
        QMutexLocker lock(&m_mutex);
        if (!m_sessions.contains(session))
            return;
        m_opened.insert(session);
        m_live += 1;
    }
    if (m_logger)
        m_logger->writeInfo("%s, [session] running #%d - [%s, %d]", qPrintable(m_name), int(session->sessionId()),
                            qPrintable(session->peerAddress()), session->peerPort());
    announceOnOwnThread(session, &NetTcpServer::signalSessionOpen);
}

void NetTcpServer::slotSessionClosed(NetTcpSession* session)
{
    {
        QMutexLocker lock(&m_mutex);
        // Not tracked any more: stop() has taken it and reports it as killed.
        if (!m_sessions.removeOne(session))
            return;
        if (m_opened.remove(session))
            m_live -= 1;
        m_closed += 1;
    }
    if (m_logger)
        m_logger->writeInfo("%s, [session] closed #%d - [%s, %d]", qPrintable(m_name), int(session->sessionId()),
                            qPrintable(session->peerAddress()), session->peerPort());
    announceOnOwnThread(session, &NetTcpServer::signalSessionClose);
}

void NetTcpServer::announceOnOwnThread(NetTcpSession* session, void (NetTcpServer::*signal)(NetTcpSession*))
{
    // Queued to this server's thread and sent only while the session exists: an
    // owner deletes a session on signalSessionKilled, which may come first.
    QPointer<NetTcpSession> guard(session);
    QMetaObject::invokeMethod(
        this, [this, guard, signal] {
            if (guard)
                emit(this->*signal)(guard.data());
        },
        Qt::QueuedConnection);
}

void NetTcpServer::slotSendBytes(qint64 count)
{
    QMutexLocker lock(&m_mutex);
    m_bytesSent += count;
}

void NetTcpServer::slotRecvBytes(qint64 count)
{
    QMutexLocker lock(&m_mutex);
    m_bytesReceived += count;
}

void NetTcpServer::stop()
{
    close();
    {
        QMutexLocker lock(&m_mutex);
        m_stopped = true;
    }
    for (;;) {
        NetTcpSession* session;
        {
            QMutexLocker lock(&m_mutex);
            if (m_sessions.isEmpty())
                break;
            session = m_sessions.takeFirst();
        }
        killSession(session);
    }
    waitForSessionThreads();
    if (m_logger)
        m_logger->writeInfo("%s, [server] stop at [%s, %d]", qPrintable(m_name),
                            qPrintable(m_bindAddress.toString()), m_bindPort);
    emit signalServerStop();
}

void NetTcpServer::waitForSessionThreads()
{
    // A session that closed by itself is no longer in m_sessions, yet its thread
    // may still be inside slotSessionClosed() on this server.
    for (;;) {
        NetTcpSession* session;
        {
            QMutexLocker lock(&m_mutex);
            if (m_threads.isEmpty())
                break;
            session = m_threads.first();
        }
        session->wait();
        QMutexLocker lock(&m_mutex);
        m_threads.removeOne(session);
    }
}

void NetTcpServer::killSession(NetTcpSession* session)
{
    disconnectSession(session);
    session->stop();
    session->exit(0);
    session->wait();
    {
        QMutexLocker lock(&m_mutex);
        if (m_opened.remove(session))
            m_live -= 1;
        m_killed += 1;
    }
    if (m_logger)
        m_logger->writeInfo("%s, [session] force kill #%d - [%s, %d]", qPrintable(m_name), int(session->sessionId()),
                            qPrintable(session->peerAddress()), session->peerPort());
    emit signalSessionKilled(session);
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
    QMutexLocker lock(&m_mutex);
    return m_sessions;
}

qint64 NetTcpServer::sessionsStarted() const
{
    QMutexLocker lock(&m_mutex);
    return m_started;
}

qint64 NetTcpServer::sessionsLive() const
{
    QMutexLocker lock(&m_mutex);
    return m_live;
}

qint64 NetTcpServer::sessionsClosed() const
{
    QMutexLocker lock(&m_mutex);
    return m_closed;
}

qint64 NetTcpServer::sessionsKilled() const
{
    QMutexLocker lock(&m_mutex);
    return m_killed;
}

qint64 NetTcpServer::bytesSent() const
{
    QMutexLocker lock(&m_mutex);
    return m_bytesSent;
}

qint64 NetTcpServer::bytesReceived() const
{
    QMutexLocker lock(&m_mutex);
    return m_bytesReceived;
}
