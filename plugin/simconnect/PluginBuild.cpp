/*
 * Holds the fixed table of builds and a pointer to the one this program runs as. The pointer
 * starts at the first row until setCurrent moves it, and begin/end let callers walk the whole
 * table.
 */
#include "plugin/simconnect/PluginBuild.h"

#include "common/AppPaths.h"

#include <cstring>
#include <iterator>

namespace {

const PluginBuild builds[] = {
    {"VePluginP3D4", 7, "Lockheed Martin Prepar3D v4", "SimConnectP3D4.dll", "Velmora Plugin for Prepar3D v4 - External"},
    {"VePluginP3D5", 8, "Lockheed Martin Prepar3D v5", "SimConnectP3D5.dll", "Velmora Plugin for Prepar3D v5 - External"},
    {"VePluginP3D6", 9, "Lockheed Martin Prepar3D v6", "SimConnectP3D6.dll", "Velmora Plugin for Prepar3D v6 - External"},
    {"VePluginFS2020", 2, "Microsoft Flight Simulator 2020", "SimConnectFS2020.dll",
     "Velmora Plugin for FS2020 - External"},
    {"VePluginFS2024", 3, "Microsoft Flight Simulator 2024", "SimConnectFS2024.dll",
     "Velmora Plugin for FS2024 - External"},
};

// The default until setCurrent is called.
const PluginBuild *currentBuild = &builds[0];

} // namespace

QString PluginBuild::configFile() const
{
    return AppPaths::configFile(QLatin1String(target));
}

QString PluginBuild::logFile() const
{
    return AppPaths::logFile(QLatin1String(target));
}

const PluginBuild *PluginBuild::byTarget(const char *target)
{
    for (const PluginBuild &build : builds)
        if (target && std::strcmp(build.target, target) == 0)
            return &build;
    return nullptr;
}

const PluginBuild &PluginBuild::current()
{
    return *currentBuild;
}

void PluginBuild::setCurrent(const PluginBuild &build)
{
    // Only the address is kept, so the argument must outlive every later current() call; rows from
    // byTarget always do.
    currentBuild = &build;
}

const PluginBuild *PluginBuild::begin()
{
    return std::begin(builds);
}

const PluginBuild *PluginBuild::end()
{
    return std::end(builds);
}
