/*
 * Holds the service subsystems under one tree node hung from the given base, and starts and stops
 * them as a group. start creates each subsystem under that node and starts it; stop stops and
 * deletes them in another order. m_started makes a repeated start or stop do nothing. The
 * destructor stops first, so the subsystems go before the node they hang from.
 */
#include "service/app/Services.h"

#include "common/Logger.h"
#include "service/core/Applications.h"
#include "service/core/TreeNode.h"
#include "service/devices/Devices.h"
#include "service/scripting/Scripts.h"
#include "service/ui/ScreenPos.h"

namespace {

// Takes the pointer by reference so it can be nulled after deletion. A null component is skipped,
// so a second call does nothing.
template <typename Component> void stopAndDelete(Component *&component)
{
    if (!component)
        return;
    component->stop();
    delete component;
    component = nullptr;
}

} // namespace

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
    m_devices = new Devices(m_path, m_node);
    m_devices->start();
    m_scripts = new Scripts(m_path, m_node);
    m_scripts->start();
    m_screenPos = new ScreenPos(m_path, m_node);
    m_screenPos->start();
}

void Services::stop()
{
    if (!m_started)
        return;
    m_started = false;
    stopAndDelete(m_devices);
    stopAndDelete(m_screenPos);
    stopAndDelete(m_scripts);
    stopAndDelete(m_applications);
    m_logger->writeInfo("%s, stop.", qUtf8Printable(m_path));
}
