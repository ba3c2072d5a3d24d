/*
 * Queues a power action on this object's event loop after a delay and counts requests still
 * waiting. When the delay ends, the action goes to PowerActions, which only records it.
 */
#include "common/OsTools.h"

#include "common/Logger.h"
#include "platform/PowerActions.h"

#include <QTimer>

void OsTools::systemPowerOff(int delayMsecs) { schedule(PowerActions::PowerOff, delayMsecs); }
void OsTools::systemReboot(int delayMsecs) { schedule(PowerActions::Reboot, delayMsecs); }
void OsTools::systemShutdown(int delayMsecs) { schedule(PowerActions::Shutdown, delayMsecs); }

void OsTools::schedule(quint16 kind, int delayMsecs)
{
    // The count rises here and falls when the timer fires, so isPending holds while any request
    // waits. A negative delay runs on the next pass of the event loop.
    ++m_pending;
    QTimer::singleShot(qMax(delayMsecs, 0), this, [this, kind] {
        --m_pending;
        exitWindows(kind);
    });
}

int OsTools::exitWindows(quint16 kind)
{
    // An unknown kind returns 0 with a warning; a recorded one returns 1.
    if (!PowerActions::request(kind)) {
        Logger::instance()->writeWarning("OsTools::exitWindows, unknown kind %u.", unsigned(kind));
        return 0;
    }
    Logger::instance()->writeInfo("OsTools::exitWindows, %s requested (recorded only, the machine keeps running).",
                                  PowerActions::kindName(kind));
    return 1;
}
