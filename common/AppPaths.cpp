/*
 * Builds the program's folder and file paths as relative strings, joining with '/' beneath
 * "../data" or "../resources" and touching no disk. Configuration, device and script folders nest
 * under the data folder, so configFile("x") gives "../data/config/x.ini" and devicesDir() gives
 * "../data/services/configurations/devices".
 */
#include "common/AppPaths.h"

namespace {

// The separator is always '/', whatever the platform.
QString below(const QString &folder, const QString &name)
{
    return folder + QLatin1Char('/') + name;
}

} // namespace

QString AppPaths::dataDir()
{
    return QStringLiteral("../data");
}

QString AppPaths::configDir()
{
    return below(dataDir(), QStringLiteral("config"));
}

QString AppPaths::logDir()
{
    return below(dataDir(), QStringLiteral("log"));
}

QString AppPaths::configurationsDir()
{
    return below(dataDir(), QStringLiteral("services/configurations"));
}

QString AppPaths::devicesDir()
{
    return below(configurationsDir(), QStringLiteral("devices"));
}

QString AppPaths::scriptsDir()
{
    return below(configurationsDir(), QStringLiteral("scripts"));
}

QString AppPaths::resourcesDir()
{
    return QStringLiteral("../resources");
}

QString AppPaths::configFile(const QString &program)
{
    return below(configDir(), program + QStringLiteral(".ini"));
}

QString AppPaths::logFile(const QString &program)
{
    return below(logDir(), program + QStringLiteral(".log"));
}

QString AppPaths::resourceFile(const QString &name)
{
    return below(resourcesDir(), name);
}
