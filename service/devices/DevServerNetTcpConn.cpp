/*
 * Serves one TCP board on a session thread through a DevConnection. sessionStart hands it the
 * socket, shows the peer in the row and identifies the board by an exchange; each sessionStep
 * polls it, and sessionEnd closes it.
 */
#include "service/devices/DevServerNetTcpConn.h"

#include "common/NetTcpSocket.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevMultiComm.h"

DevServerNetTcpConn::DevServerNetTcpConn(const QString &parentName, TreeNode *parentNode, qintptr socketDescriptor,
                                         quint32 id, QObject *parent)
    : NetTcpSession(socketDescriptor, id, parent),
      m_conn(parentName + QStringLiteral("/DevServerNetTcpConn"), parentNode, id, DevModelTable::Tcp, 1, false)
{
    // The connection's work sees the session's stop request through the shared flag.
    m_conn.setStopFlag(stopFlag());
}

DevServerNetTcpConn::~DevServerNetTcpConn()
{
    // A session that closed by itself may still be leaving run() when its
    // owner goes away.
    wait();
}

bool DevServerNetTcpConn::sessionStart()
{
    m_conn.comm()->setNetTcpSocket(socket());
    const QString address = QStringLiteral("%1:%2").arg(peerAddress()).arg(peerPort());
    m_conn.node()->setAddress(address);
    // A board that fails to identify itself ends the session before it is opened.
    if (!m_conn.identifyByExchange())
        return false;
    m_conn.opened(address);
    return true;
}

bool DevServerNetTcpConn::sessionStep()
{
    return m_conn.step();
}

void DevServerNetTcpConn::sessionEnd()
{
    m_conn.close();
}
