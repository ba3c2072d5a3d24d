/*
 * Serves one accepted connection on its own thread. run() wraps the descriptor in a NetTcpSocket,
 * reports the session opened, lets serve() drive the hooks, then shuts the socket down and reports
 * it closed. A peer hang-up sets the stop flag and exits the event loop, which ends either mode.
 */
#include "common/NetTcpSession.h"

#include "common/NetTcpSocket.h"

NetTcpSession::NetTcpSession(qintptr socketDescriptor, quint32 sessionId, QObject* parent)
    : NetSessionThread(sessionId, parent), m_socketDescriptor(socketDescriptor)
{
    qRegisterMetaType<NetTcpSession*>();
}

NetTcpSession::~NetTcpSession() = default;

void NetTcpSession::readyRead()
{
}

void NetTcpSession::disconnected()
{
    stop();
    exit(0);
}

void NetTcpSession::run()
{
    m_socket = new NetTcpSocket();
    m_socket->setStopFlag(stopFlag());
    // If adopting the descriptor fails, only a close is reported and no open, and the hooks never
    // run.
    if (!m_socket->setSocketDescriptor(m_socketDescriptor)) {
        delete m_socket;
        m_socket = nullptr;
        emit signalSessionClosed(this);
        return;
    }
    m_peerAddress = m_socket->peerAddress();
    m_peerPort = m_socket->peerPort();
    emit signalSessionOpened(this);

    connect(m_socket, &NetTcpSocket::readyRead, this, &NetTcpSession::readyRead, Qt::DirectConnection);
    connect(m_socket, &NetTcpSocket::disconnected, this, &NetTcpSession::disconnected, Qt::DirectConnection);

    serve();

    m_socket->disconnectFromHost();
    delete m_socket;
    m_socket = nullptr;
    emit signalSessionClosed(this);
}
