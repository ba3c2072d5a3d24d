/*
 * Owns the root tree node and, while started, one Services object under it. A non-null m_services
 * doubles as the started flag, so repeated start or stop calls do nothing. The destructor stops
 * first, so Services is deleted before the node.
 */
#include "service/app/Velmora.h"

#include "common/Logger.h"
#include "service/app/Services.h"
#include "service/core/TreeNode.h"

Velmora::Velmora(QObject *parent)
    : QObject(parent), m_path(QStringLiteral("Velmora")), m_logger(Logger::instance())
{
    m_logger->writeTrace("%s, create.", qUtf8Printable(m_path));
    m_node = new TreeNode(nullptr, this);
    m_node->setIcon(QStringLiteral("://FeatherIcons/menu.svg"));
    m_node->setItem(QStringLiteral("Velmora"));
}

Velmora::~Velmora()
{
    stop();
    delete m_node;
    m_logger->writeTrace("%s, destroy.", qUtf8Printable(m_path));
}

void Velmora::start()
{
    if (m_services)
        return;
    m_logger->writeInfo("Velmora, start.");
    m_services = new Services(m_path, m_node);
    m_services->start();
}

void Velmora::stop()
{
    if (!m_services)
        return;
    m_services->stop();
    delete m_services;
    m_services = nullptr;
    m_logger->writeInfo("Velmora, stop.");
}
