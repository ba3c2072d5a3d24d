/*
 * Receives datagrams on one bound UDP socket. Each well-formed 12-byte announcement becomes a
 * fresh session id and a PackInfo, sent with signalSessionAccept; anything else is logged through
 * a per-peer rate limit. The owner answers an accept by building a NetUdpSession and passing it to
 * startSession, which wires the session's signals to this server with direct connections and has
 * the registry track it before its thread starts. Session threads call the slots on their own
 * threads, and open and close reports are re-sent as signals on the server's thread. stop() takes
 * every tracked session, ends them, reports each as killed and waits for their threads.
 */
#include "common/NetUdpServer.h"

#include "common/Logger.h"
#include "common/NetUdpSession.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QUdpSocket>
#include <QtEndian>
#include <cstring>

// The socket is a child of the server, so it is deleted with it, and its readyRead drives the
// receive loop below.
NetUdpServer::NetUdpServer(QObject* parent) : QObject(parent), m_socket(new QUdpSocket(this))
{
    // Owners on other threads take these signals queued.
    qRegisterMetaType<PackInfo>();
    qRegisterMetaType<NetUdpSession*>();
    connect(m_socket, &QUdpSocket::readyRead, this, &NetUdpServer::readyRead);
}

// stop() also logs and emits signalServerStop; with no sessions left, only the thread wait runs.
NetUdpServer::~NetUdpServer()
{
    // A running session thread must never outlive the server that counts it.
    if (m_registry.hasSessions())
        stop();
    else
        m_registry.waitForThreads();
}

quint16 NetUdpServer::serverPort() const
{
    return m_socket->localPort();
}

bool NetUdpServer::start()
{
    // Converted once and kept as byte arrays so their constData pointers stay valid through each
    // log call.
    const QByteArray name = m_name.toUtf8();
    const QByteArray address = m_bindAddress.toString().toUtf8();
    if (m_logger)
        m_logger->writeInfo("%s, [server] start at [%s, %d]", name.constData(), address.constData(), m_bindPort);
    // The registry is opened again, and a socket still bound from an earlier start is closed, so
    // the current address and port take effect.
    m_registry.open();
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
    // Handles every pending datagram in arrival order until the queue is empty.
    while (m_socket->hasPendingDatagrams()) {
        const qint64 size = m_socket->pendingDatagramSize();
        QHostAddress sender;
        quint16 senderPort = 0;
        // A longer datagram is cut to the buffer; its real size still decides.
        const qint64 got = m_socket->readDatagram(m_buffer, kBufferSize, &sender, &senderPort);
        // A read error ends this pass over the queue.
        if (got < 0)
            break;
        m_length = got;
        // Only a datagram exactly 12 bytes long counts. A 70-byte one reads as got 64 and size 70,
        // so it is dropped and logged as 70 bytes through qMax.
        if (size == kAnnouncementSize && got == kAnnouncementSize) {
            // Every 12-byte datagram is kept for lastAnnouncement(), even one whose marker bytes
            // then fail.
            std::memcpy(m_lastAnnouncement, m_buffer, kAnnouncementSize);
            // Accepted only when byte 0 is 2 and byte 5 is 6; anything else of this size falls
            // through to dropped().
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
    // A zero id is never handed out, so the announcement is treated as dropped.
    const quint32 id = m_registry.takeId();
    if (id == 0) {
        // Ids are never given twice.
        dropped(kAnnouncementSize, sender, senderPort);
        return;
    }
    const auto* bytes = reinterpret_cast<const uchar*>(m_buffer);
    PackInfo info;
    // Bytes 6 to 11 of m_buffer, which still holds this datagram, are decoded field by field in
    // little-endian. For example, bytes 6 and 7 of 0x34 0x12 give protocol 0x1234.
    info.protocol = qFromLittleEndian<quint16>(bytes + 6);
    info.modelId = qFromLittleEndian<quint16>(bytes + 8);
    info.major = bytes[10];
    info.minor = bytes[11];
    emit signalSessionAccept(id, info, sender, senderPort);
}

void NetUdpServer::dropped(qint64 size, const QHostAddress& sender, quint16 senderPort)
{
    // Nothing is logged without a logger. Otherwise the drop log allows one line per sender
    // address and port per 10 s, on the millisecond monotonic clock.
    if (!m_logger || !m_dropLog.shouldLog(sender, senderPort, QDeadlineTimer::current().deadline()))
        return;
    m_logger->writeWarning("%s, [server] datagram of %lld bytes dropped from [%s, %d]", qPrintable(m_name),
                           static_cast<long long>(size), qPrintable(sender.toString()), senderPort);
}

void NetUdpServer::startSession(NetUdpSession* session)
{
    // A session that already has a logger keeps it; otherwise it logs under the server's logger
    // and name.
    if (!session->logger())
        session->setLogger(m_logger, m_name);
    // finished is emitted on the session's thread, so the registry's finished runs there.
    // deleteLater frees the session once its thread has ended.
    connect(session, &QThread::finished, session, &QObject::deleteLater);
    connect(
        session, &QThread::finished, this, [this, session] { m_registry.finished(session); },
        Qt::DirectConnection);
    // These slots run on the session's thread, so they touch only the registry and reach this
    // thread through announceOnOwnThread.
    connect(session, &NetUdpSession::signalSessionOpened, this, &NetUdpServer::slotSessionOpened,
            Qt::DirectConnection);
    connect(session, &NetUdpSession::signalSessionClosed, this, &NetUdpServer::slotSessionClosed,
            Qt::DirectConnection);
    connect(session, &NetUdpSession::signalSendBytes, this, &NetUdpServer::slotSendBytes, Qt::DirectConnection);
    connect(session, &NetUdpSession::signalRecvBytes, this, &NetUdpServer::slotRecvBytes, Qt::DirectConnection);

    // Tracked before its thread runs, so a stop from now on always ends it.
    if (m_registry.track(session)) {
        session->start(QThread::InheritPriority);
        return;
    }
    // A session handed over after stop() is never started.
    disconnectSession(session);
    // The session is disconnected, logged and returned to the owner through signalSessionKilled
    // without ever running.
    NetSessionRegistry::log(m_logger, m_name, "force kill", session);
    emit signalSessionKilled(session);
}

void NetUdpServer::slotSessionOpened(NetUdpSession* session)
{
    // If the registry refuses the session, no open is reported.
    if (!m_registry.opened(session))
        return;
    NetSessionRegistry::log(m_logger, m_name, "running", session);
    announceOnOwnThread(session, &NetUdpServer::signalSessionOpen);
}

void NetUdpServer::slotSessionClosed(NetUdpSession* session)
{
    // Not tracked any more: stop() has taken it and reports it as killed.
    if (!m_registry.closed(session))
        return;
    NetSessionRegistry::log(m_logger, m_name, "closed", session);
    announceOnOwnThread(session, &NetUdpServer::signalSessionClose);
}

void NetUdpServer::announceOnOwnThread(NetUdpSession* session, void (NetUdpServer::*signal)(NetUdpSession*))
{
    // Queued to this server's thread and sent only while the session exists: an
    // owner deletes a session on signalSessionKilled, which may come first.
    QPointer<NetUdpSession> guard(session);
    QMetaObject::invokeMethod(
        this, [this, guard, signal] {
            // The member-function pointer picks the signal, so one helper serves both open and
            // close.
            if (guard)
                emit(this->*signal)(guard.data());
        },
        Qt::QueuedConnection);
}

void NetUdpServer::slotSendBytes(qint64 count)
{
    // Called directly on each session's thread.
    m_registry.addBytesSent(count);
}

void NetUdpServer::slotRecvBytes(qint64 count)
{
    m_registry.addBytesReceived(count);
}

void NetUdpServer::stop()
{
    // Closing the registry hands back every tracked session, and from then on startSession refuses
    // new ones.
    const QList<NetSessionThread*> sessions = m_registry.close();
    // Signals are cut first, so ending sessions report no open, close or byte counts.
    for (NetSessionThread* session : sessions)
        disconnectSession(static_cast<NetUdpSession*>(session));
    // All sessions are passed to end before any is reported killed, so an owner that deletes a
    // session on signalSessionKilled does so only afterwards.
    NetSessionRegistry::end(sessions);
    for (NetSessionThread* session : sessions) {
        m_registry.killed(session);
        NetSessionRegistry::log(m_logger, m_name, "force kill", session);
        emit signalSessionKilled(static_cast<NetUdpSession*>(session));
    }
    m_registry.waitForThreads();
    if (m_logger)
        m_logger->writeInfo("%s, [server] stop at [%s, %d]", qPrintable(m_name),
                            qPrintable(m_bindAddress.toString()), m_bindPort);
    emit signalServerStop();
}

// Only the four session signals are cut. The finished connections stay, so deleteLater and the
// registry's finished still run when the thread ends.
void NetUdpServer::disconnectSession(NetUdpSession* session)
{
    disconnect(session, &NetUdpSession::signalSessionOpened, this, &NetUdpServer::slotSessionOpened);
    disconnect(session, &NetUdpSession::signalSessionClosed, this, &NetUdpServer::slotSessionClosed);
    disconnect(session, &NetUdpSession::signalSendBytes, this, &NetUdpServer::slotSendBytes);
    disconnect(session, &NetUdpSession::signalRecvBytes, this, &NetUdpServer::slotRecvBytes);
}

QList<NetUdpSession*> NetUdpServer::sessions() const
{
    return m_registry.sessionsAs<NetUdpSession>();
}
