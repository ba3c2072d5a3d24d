#include "plugin/xplane/XpInstructorManager.h"

#include "common/Logger.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

// Guards the records shared with the plug-in's own threads.
QBasicMutex instructorMutex;

} // namespace

XpInstructorManager *XpInstructorManager::instance()
{
    static XpInstructorManager *const manager = new XpInstructorManager;
    return manager;
}

XpInstructorManager::XpInstructorManager()
    : m_logger(Logger::instance())
{
    m_logger->writeTrace("%s, create.", qUtf8Printable(name));
}

void XpInstructorManager::process()
{
    QMutexLocker locker(&instructorMutex);
}
