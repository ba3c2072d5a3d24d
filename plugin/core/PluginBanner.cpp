/*
 * Writes a plug-in's log banner: the title lines, then the simulator name, the release with the
 * CPU architecture, the current local date and time, and the Qt version.
 */
#include "plugin/core/PluginBanner.h"

#include "common/Logger.h"

#include <QDateTime>
#include <QSysInfo>

void writePluginBanner(Logger *logger, std::span<const char *const> title, const char *simulator,
                       const char *name, const char *release)
{
    logger->writeBanner(title, {QString::fromUtf8(simulator),
                                QStringLiteral("%1 - Release v%2, on architecture %3.")
                                    .arg(QString::fromUtf8(name), QString::fromUtf8(release),
                                         QSysInfo::currentCpuArchitecture()),
                                QStringLiteral("Production on %1.").arg(QDateTime::currentDateTime().toString(Qt::TextDate)),
                                QStringLiteral("Build with Qt v%1.").arg(QLatin1String(qVersion()))});
}
