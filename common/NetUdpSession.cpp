/*
 * Runs one session's thread. It builds a NetUdpSocket there and binds it to the session's local
 * endpoint, reports the session opened, serves it through serve(), then closes and deletes the
 * socket and reports it closed.
 */
#include "common/NetUdpSession.h"

#include "common/NetUdpSocket.h"

NetUdpSession::NetUdpSession(quint32 sessionId, const QHostAddress& localAddress, quint16 localPort,
                             const QHostAddress& peerAddress, quint16 peerPort, QObject* parent)
    : NetSessionThread(sessionId, parent), m_localAddress(localAddress), m_localPort(localPort),
      m_peerAddress(peerAddress), m_peerPort(peerPort)
{
    qRegisterMetaType<NetUdpSession*>();
}

NetUdpSession::~NetUdpSession() = default;

void NetUdpSession::run()
{
    // Created inside run, so the socket belongs to the session's thread.
    m_socket = new NetUdpSocket();
    m_socket->setSessionId(sessionId());
    m_socket->setPeer(m_peerAddress, m_peerPort);
    m_socket->setStopFlag(stopFlag());
    m_socket->setLogger(m_logger, m_logName);
    // A failed bind reports closed without ever reporting opened.
    if (!m_socket->bind(m_localAddress, m_localPort)) {
        delete m_socket;
        m_socket = nullptr;
        emit signalSessionClosed(this);
        return;
    }
    // The real port replaces a requested 0 before the open is reported.
    m_localPort = m_socket->localPort();
    emit signalSessionOpened(this);

    serve();

    m_socket->close();
    delete m_socket;
    m_socket = nullptr;
    emit signalSessionClosed(this);
}
