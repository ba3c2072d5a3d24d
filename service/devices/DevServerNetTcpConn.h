#pragma once

#include "common/NetTcpSession.h"
#include "service/devices/DevConnection.h"

class TreeNode;

// One board connected over TCP: a session thread in polling mode whose hooks
// identify the board, poll it and close it. One failed step is forgiven per
// connection.
class DevServerNetTcpConn : public NetTcpSession
{
    Q_OBJECT

public:
    DevServerNetTcpConn(const QString &parentName, TreeNode *parentNode, qintptr socketDescriptor, quint32 id,
                        QObject *parent = nullptr);
    ~DevServerNetTcpConn() override;

    // The connection's row (GUI thread and tests).
    TreeNode *node() const { return m_conn.node(); }

protected:
    bool sessionStart() override;
    bool sessionStep() override;
    void sessionEnd() override;

private:
    DevConnection m_conn;
};
