/*
 * Builds the file system view and the log-on start list on one root folder, and finds that root
 * from an environment variable or a default folder next to the program.
 */
#include "installer/InstallerEnvironment.h"

#include "common/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace Installer {

InstallerEnvironment::InstallerEnvironment(const QString &rootFolder)
    : fs(rootFolder)
    , runKey(fs)
{
}

QString InstallerEnvironment::rootFromEnvironment()
{
    const QString given = qEnvironmentVariable("VELMORA_INSTALLER_ROOT");
    if (!given.isEmpty())
        return QFileInfo(given).absoluteFilePath();
    const QString fallback =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') + AppPaths::dataDir() +
                        QStringLiteral("/installer-root"));
    // If this folder cannot be made, the path handed to InstallerFs is no folder and its root
    // stays empty.
    QDir().mkpath(fallback);
    return fallback;
}

} // namespace Installer
