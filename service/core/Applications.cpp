/*
 * Owns the tree row for the applications group and at most one variable-client thread under it.
 * start creates the client with this row as its parent and starts it. stop stops it, waits and
 * deletes it. Both return early when there is nothing to do, so repeated calls are harmless.
 */
#include "service/core/Applications.h"

#include "common/Logger.h"
#include "service/core/AppNetTcpVarClient.h"
#include "service/core/TreeNode.h"

Applications::Applications(const QString &parentPath, TreeNode *base, QObject *parent)
    : QObject(parent), m_path(parentPath + QStringLiteral("/Applications")), m_logger(Logger::instance())
{
    m_logger->writeTrace("%s, create.", qUtf8Printable(m_path));
    m_node = new TreeNode(base, this);
    m_node->setIcon(QStringLiteral("://FeatherIcons/grid.svg"));
    m_node->setItem(QStringLiteral("Applications"));
}

Applications::~Applications()
{
    stop();
    delete m_node;
    m_logger->writeTrace("%s, destroy.", qUtf8Printable(m_path));
}

void Applications::start()
{
    if (m_client)
        return;
    m_logger->writeInfo("%s, start.", qUtf8Printable(m_path));
    m_client = new AppNetTcpVarClient(m_path, m_node);
    m_client->start(QThread::InheritPriority);
}

void Applications::stop()
{
    if (!m_client)
        return;
    m_client->stop();
    // Waiting before delete is needed because the thread's run loop still uses its link until it
    // returns.
    m_client->wait();
    delete m_client;
    m_client = nullptr;
    m_logger->writeInfo("%s, stop.", qUtf8Printable(m_path));
}
