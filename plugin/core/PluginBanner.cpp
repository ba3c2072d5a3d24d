#include "plugin/core/PluginBanner.h"

#include "common/Logger.h"

#include <QByteArray>
#include <QDateTime>
#include <QSysInfo>

void writePluginBanner(Logger *logger, std::span<const char *const> title, const char *simulator,
                       const char *name, const char *release)
{
    const QByteArray separator(79, '-');
    logger->writeInfo("%s", separator.constData());
    for (const char *line : title)
        logger->writeInfo("%s", line);
    logger->writeInfo("%s", "");
    logger->writeInfo("%s", separator.constData());
    logger->writeInfo(" %s", simulator);
    logger->writeInfo(" %s - Release v%s, on architecture %s.", name, release,
                      qUtf8Printable(QSysInfo::currentCpuArchitecture()));
    logger->writeInfo(" Production on %s.", qUtf8Printable(QDateTime::currentDateTime().toString(Qt::TextDate)));
    logger->writeInfo(" Build with Qt v%s.", qVersion());
    logger->writeInfo("%s", separator.constData());
}
