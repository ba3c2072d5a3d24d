#include "common/NetUdpServer.h"

#include "common/Logger.h"
#include "common/NetUdpSession.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QPointer>
#include <QUdpSocket>
#include <QtEndian>
#include <cstring>

NetUdpServer::NetUdpServer(QObject* parent) : QObject(parent), m_socket(new QUdpSocket(this))
{
    // Owners on other threads take these signals queued.
    qRegisterMetaType<PackInfo>();
    qRegisterMetaType<NetUdpSession*>();
    connect(m_socket, &QUdpSocket::readyRead, this, &NetUdpServer::readyRead);
}

NetUdpServer::~NetUdpServer()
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

quint16 NetUdpServer::serverPort() const
{
    return m_socket->localPort();
}

bool NetUdpServer::start()
{
    const QByteArray name = m_name.toUtf8();
    const QByteArray address = m_bindAddress.toString().toUtf8();
    if (m_logger)
        m_logger->writeInfo("%s, [server] start at [%s, %d]", name.constData(), address.constData(), m_bindPort);
    {
        QMutexLocker lock(&m_mutex);
        m_stopped = false;
    }
    if (m_socket->state() == QAbstractSocket::BoundState)
        m_socket->close();
    // Exclusive, as on Windows: a port in use is a bind failure, never a share.
    if (m_socket->bind(m_bindAddress, m_bindPort, QAbstractSocket::DontShareAddress)) {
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

void NetUdpServer::readyRead()
{
    while (m_socket->hasPendingDatagrams()) {
        const qint64 size = m_socket->pendingDatagramSize();
        QHostAddress sender;
        quint16 senderPort = 0;
        // A longer datagram is cut to the buffer; its real size still decides.
        const qint64 got = m_socket->readDatagram(m_buffer, kBufferSize, &sender, &senderPort);
        if (got < 0)
            break;
        m_length = got;
        if (size == kAnnouncementSize && got == kAnnouncementSize) {
            std::memcpy(m_lastAnnouncement, m_buffer, kAnnouncementSize);
            if (m_buffer[0] == 2 && m_buffer[5] == 6) {
                announce(sender, senderPort);
                continue;
            }
        }
        dropped(qMax(size, got), sender, senderPort);
    }
}

void NetUdpServer::announce(const QHostAddress& sender, quint16 senderPort)
{
    quint32 id;
    {
        QMutexLocker lock(&m_mutex);
        id = m_nextSessionId;
        if (id != 0)
            m_nextSessionId = id == 0xFFFFFFFFu ? 0 : id + 1;
    }
    if (id == 0) {
        // Ids are never given twice.
        dropped(kAnnouncementSize, sender, senderPort);
        return;
    }
    const auto* bytes = reinterpret_cast<const uchar*>(m_buffer);
    PackInfo info;
    info.protocol = qFromLittleEndian<quint16>(bytes + 6);
    info.modelId = qFromLittleEndian<quint16>(bytes + 8);
    info.major = bytes[10];
    info.minor = bytes[11];
    emit signalSessionAccept(id, info, sender, senderPort);
}

void NetUdpServer::dropped(qint64 size, const QHostAddress& sender, quint16 senderPort)
{
    if (!m_logger || !m_dropLog.shouldLog(sender, senderPort, QDeadlineTimer::current().deadline()))
        return;
    m_logger->writeWarning("%s, [server] datagram of %lld bytes dropped from [%s, %d]", qPrintable(m_name),
                           static_cast<long long>(size), qPrintable(sender.toString()), senderPort);
}

void NetUdpServer::startSession(NetUdpSession* session)
{
    if (!session->logger())
        session->setLogger(m_logger, m_name);
    connect(session, &QThread::finished, session, &QObject::deleteLater);
    connect(
        session, &QThread::finished, this,
        [this, session] {
            QMutexLocker lock(&m_mutex);
            m_threads.removeOne(session);
        },
        Qt::DirectConnection);
    connect(session, &NetUdpSession::signalSessionOpened, this, &NetUdpServer::slotSessionOpened,
            Qt::DirectConnection);
    connect(session, &NetUdpSession::signalSessionClosed, this, &NetUdpServer::slotSessionClosed,
            Qt::DirectConnection);
    connect(session, &NetUdpSession::signalSendBytes, this, &NetUdpServer::slotSendBytes, Qt::DirectConnection);
    connect(session, &NetUdpSession::signalRecvBytes, this, &NetUdpServer::slotRecvBytes, Qt::DirectConnection);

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
        {
            QMutexLocker lock(&m_mutex);
            m_killed += 1;
        }
        if (m_logger)
            m_logger->writeInfo("%s, [session] force kill #%d - [%s, %d]", qPrintable(m_name),
                                int(session->sessionId()), qPrintable(session->peerAddress().toString()),
                                session->peerPort());
        emit signalSessionKilled(session);
        return;
    }
    session->start(QThread::InheritPriority);
}

void NetUdpServer::slotSessionOpened(NetUdpSession* session)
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
                            qPrintable(session->peerAddress().toString()), session->peerPort());
    announceOnOwnThread(session, &NetUdpServer::signalSessionOpen);
}

void NetUdpServer::slotSessionClosed(NetUdpSession* session)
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
                            qPrintable(session->peerAddress().toString()), session->peerPort());
    announceOnOwnThread(session, &NetUdpServer::signalSessionClose);
}

void NetUdpServer::announceOnOwnThread(NetUdpSession* session, void (NetUdpServer::*signal)(NetUdpSession*))
{
    // Queued to this server's thread and sent only while the session exists: an
    // owner deletes a session on signalSessionKilled, which may come first.
    QPointer<NetUdpSession> guard(session);
    QMetaObject::invokeMethod(
        this, [this, guard, signal] {
            if (guard)
                emit(this->*signal)(guard.data());
        },
        Qt::QueuedConnection);
}

void NetUdpServer::slotSendBytes(qint64 count)
{
    QMutexLocker lock(&m_mutex);
    m_bytesSent += count;
}

void NetUdpServer::slotRecvBytes(qint64 count)
{
    QMutexLocker lock(&m_mutex);
    m_bytesReceived += count;
}

void NetUdpServer::stop()
{
    {
        QMutexLocker lock(&m_mutex);
        m_stopped = true;
    }
    for (;;) {
        NetUdpSession* session;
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

void NetUdpServer::waitForSessionThreads()
{
    // A session that closed by itself is no longer in m_sessions, yet its thread
    // may still be inside slotSessionClosed() on this server.
    for (;;) {
        NetUdpSession* session;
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

void NetUdpServer::killSession(NetUdpSession* session)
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
                            qPrintable(session->peerAddress().toString()), session->peerPort());
    emit signalSessionKilled(session);
}

void NetUdpServer::disconnectSession(NetUdpSession* session)
{
    disconnect(session, &NetUdpSession::signalSessionOpened, this, &NetUdpServer::slotSessionOpened);
    disconnect(session, &NetUdpSession::signalSessionClosed, this, &NetUdpServer::slotSessionClosed);
    disconnect(session, &NetUdpSession::signalSendBytes, this, &NetUdpServer::slotSendBytes);
    disconnect(session, &NetUdpSession::signalRecvBytes, this, &NetUdpServer::slotRecvBytes);
}

QList<NetUdpSession*> NetUdpServer::sessions() const
{
    QMutexLocker lock(&m_mutex);
    return m_sessions;
}

qint64 NetUdpServer::sessionsStarted() const
{
    QMutexLocker lock(&m_mutex);
    return m_started;
}

qint64 NetUdpServer::sessionsLive() const
{
    QMutexLocker lock(&m_mutex);
    return m_live;
}

qint64 NetUdpServer::sessionsClosed() const
{
    QMutexLocker lock(&m_mutex);
    return m_closed;
}

qint64 NetUdpServer::sessionsKilled() const
{
    QMutexLocker lock(&m_mutex);
    return m_killed;
}

qint64 NetUdpServer::bytesSent() const
{
    QMutexLocker lock(&m_mutex);
    return m_bytesSent;
}

qint64 NetUdpServer::bytesReceived() const
{
    QMutexLocker lock(&m_mutex);
    return m_bytesReceived;
}
