#pragma once

#include "common/NetUdpSession.h"
#include "common/PackInfo.h"
#include "service/devices/DevConnection.h"

class TreeNode;

// One board that announced itself over UDP: a session thread in polling mode,
// on a socket and port of its own, that takes replies only from the announcing
// address and port. Three failed steps in a row are forgiven, 100 ms apart.
class DevServerNetUdpConn : public NetUdpSession
{
    Q_OBJECT

public:
    static constexpr quint8 RetryLimit = 3;

    DevServerNetUdpConn(const QString &parentName, TreeNode *parentNode, quint32 id, const QHostAddress &localAddress,
                        quint16 localPort, const QHostAddress &peerAddress, quint16 peerPort,
                        const PackInfo &packInfo, QObject *parent = nullptr);
    ~DevServerNetUdpConn() override;

    TreeNode *node() const { return m_conn.node(); }

protected:
    bool sessionStart() override;
    bool sessionStep() override;
    void sessionEnd() override;

private:
    PackInfo m_announced;
    DevConnection m_conn;
};
