/*
 * Owns the "Services" row of the component tree and the Applications object made under it. start()
 * makes and starts Applications and stop() stops and deletes it; each does nothing when already in
 * that state, so the destructor may call stop() again.
 */
#include "service/core/Services.h"

#include "common/Logger.h"
#include "service/core/Applications.h"
#include "service/core/TreeNode.h"

Services::Services(const QString &parentPath, TreeNode *base, QObject *parent)
    : QObject(parent), m_path(parentPath + QStringLiteral("/Services")), m_logger(Logger::instance())
{
    m_logger->writeTrace("%s, create.", qUtf8Printable(m_path));
    m_node = new TreeNode(base, this);
    m_node->setIcon(QStringLiteral("://FeatherIcons/tag.svg"));
    m_node->setItem(QStringLiteral("Services"));
}

Services::~Services()
{
    // Applications was given m_node, so it is stopped and deleted while that node still exists.
    stop();
    delete m_node;
    m_logger->writeTrace("%s, destroy.", qUtf8Printable(m_path));
}

void Services::start()
{
    if (m_started)
        return;
    m_started = true;
    m_logger->writeInfo("%s, start.", qUtf8Printable(m_path));
    m_applications = new Applications(m_path, m_node);
    m_applications->start();
}

void Services::stop()
{
    if (!m_started)
        return;
    m_started = false;
    m_applications->stop();
    delete m_applications;
    m_applications = nullptr;
    m_logger->writeInfo("%s, stop.", qUtf8Printable(m_path));
}
