#pragma once

// The host stand-in's world as in-process tests see it: this test's thread
// plays X-Plane's and runs the manager passes itself.
#include "emulators/xplane/XplmHost.h"
#include "plugin/xplane/XpCommands.h"
#include "plugin/xplane/XpDataRefs.h"

#include <QStringList>

#include <cmath>

namespace XpWorld {

// The command pass, then the dataref pass, as the flight loop runs them.
inline void pass(int count = 1)
{
    for (int i = 0; i < count; ++i) {
        XpCommands::Manager::instance()->process();
        XpDataRefs::Manager::instance()->process();
    }
}

inline XplmHost::CommandInfo command(const char *name)
{
    XplmHost::CommandInfo info;
    XplmHost::commandInfo(name, &info);
    return info;
}

inline XplmHost::DataRefInfo dataRef(const char *name)
{
    XplmHost::DataRefInfo info;
    XplmHost::dataRefInfo(name, &info);
    return info;
}

// NaN for a dataref X-Plane does not have.
inline double scalar(const char *name)
{
    double value = std::nan("");
    XplmHost::scalar(name, &value);
    return value;
}

// The calls of the log since the last clear, without sequence numbers.
inline QStringList calls()
{
    QStringList result;
    for (const std::string &line : XplmHost::callLog())
        result << QString::fromStdString(line).section(QLatin1Char(' '), 1);
    return result;
}

} // namespace XpWorld
