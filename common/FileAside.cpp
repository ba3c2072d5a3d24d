/*
 * Picks the first unused ".bad" name beside a file and renames or copies the file there; an empty
 * result means the rename or copy failed.
 */
#include "common/FileAside.h"

#include <QFile>
#include <QFileInfo>

namespace {

QString freeAsideName(const QString &fileName)
{
    QString target = fileName + QStringLiteral(".bad");
    // The symlink test is needed because exists() follows links and says false for a dangling one.
    // With "config.ini.bad" taken, "config.ini (2).bad" is tried next.
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = QStringLiteral("%1 (%2).bad").arg(fileName).arg(n);
    return target;
}

} // namespace

QString moveFileAside(const QString &fileName)
{
    const QString target = freeAsideName(fileName);
    return QFile::rename(fileName, target) ? target : QString();
}

QString copyFileAside(const QString &fileName)
{
    // QFile::copy never replaces a file that took the name meanwhile.
    const QString target = freeAsideName(fileName);
    return QFile::copy(fileName, target) ? target : QString();
}
