#include "common/NetTcpSession.h"

#include "common/NetTcpSocket.h"

NetTcpSession::NetTcpSession(qintptr socketDescriptor, quint32 sessionId, QObject* parent)
    : QThread(parent), m_sessionId(sessionId), m_socketDescriptor(socketDescriptor)
{
    qRegisterMetaType<NetTcpSession*>();
}

NetTcpSession::~NetTcpSession() = default;

void NetTcpSession::stop()
{
    m_stop = 1;
}

bool NetTcpSession::sessionStart()
{
    return true;
}

bool NetTcpSession::sessionStep()
{
    return false;
}

void NetTcpSession::sessionEnd()
{
}

void NetTcpSession::readyRead()
{
}

void NetTcpSession::disconnected()
{
    m_stop = 1;
    exit(0);
}

void NetTcpSession::run()
{
    m_socket = new NetTcpSocket();
    m_socket->setStopFlag(&m_stop);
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

    if (sessionStart()) {
        if (m_eventMode) {
            exec();
        } else {
            while (!m_stop.load() && sessionStep()) {
            }
        }
        sessionEnd();
    }

    m_socket->disconnectFromHost();
    delete m_socket;
    m_socket = nullptr;
    emit signalSessionClosed(this);
}
