/*
 * Serves one announced UDP board on a session thread through a DevConnection. The identity from
 * the board's announcement is kept and used at start in place of an identifying exchange; each
 * sessionStep then polls the board, and sessionEnd closes it.
 */
#include "service/devices/DevServerNetUdpConn.h"

#include "common/NetUdpSocket.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevMultiComm.h"

DevServerNetUdpConn::DevServerNetUdpConn(const QString &parentName, TreeNode *parentNode, quint32 id,
                                         const QHostAddress &localAddress, quint16 localPort,
                                         const QHostAddress &peerAddress, quint16 peerPort,
                                         const PackInfo &packInfo, QObject *parent)
    : NetUdpSession(id, localAddress, localPort, peerAddress, peerPort, parent), m_announced(packInfo),
      m_conn(parentName + QStringLiteral("/DevServerNetUdpConn"), parentNode, id, DevModelTable::Udp, RetryLimit,
             true)
{
    // The connection's work sees the session's stop request through the shared flag.
    m_conn.setStopFlag(stopFlag());
}

DevServerNetUdpConn::~DevServerNetUdpConn()
{
    // The session thread may still be leaving run(), so it is waited for before m_conn, which its
    // hooks use, is destroyed.
    wait();
}

bool DevServerNetUdpConn::sessionStart()
{
    m_conn.comm()->setNetUdpSocket(socket());
    // An announced identity that is not taken ends the session before it is opened.
    if (!m_conn.identifyFrom(m_announced))
        return false;
    m_conn.opened(QStringLiteral("%1:%2").arg(peerAddress().toString()).arg(peerPort()));
    return true;
}

bool DevServerNetUdpConn::sessionStep()
{
    return m_conn.step();
}

void DevServerNetUdpConn::sessionEnd()
{
    m_conn.close();
}
