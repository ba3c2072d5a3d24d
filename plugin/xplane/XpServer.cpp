/*
 * Runs the command, dataref and instructor passes on X-Plane's thread, in that order on each
 * flight-loop callback, once start has fetched the three manager singletons.
 */
#include "plugin/xplane/XpServer.h"

#include "common/Logger.h"
#include "plugin/xplane/XpCommands.h"
#include "plugin/xplane/XpDataRefs.h"
#include "plugin/xplane/XpInstructorManager.h"

XpServer::XpServer()
    : m_logger(Logger::instance())
{
    m_logger->writeTrace("%s, create.", qUtf8Printable(name));
}

void XpServer::start()
{
    m_commands = XpCommands::Manager::instance();
    m_dataRefs = XpDataRefs::Manager::instance();
    m_instructor = XpInstructorManager::instance();
    // Marks dataref passes as running; disable clears this again before it blocks X-Plane's
    // thread.
    m_dataRefs->setPassesRunning(true);
    m_logger->writeInfo("%s, is running.", qUtf8Printable(name));
}

void XpServer::process()
{
    if (m_commands)
        m_commands->process();
    if (m_dataRefs)
        m_dataRefs->process();
    if (m_instructor)
        m_instructor->process();
}

void XpServer::stop()
{
    m_logger->writeTrace("%s, destroy.", qUtf8Printable(name));
}
