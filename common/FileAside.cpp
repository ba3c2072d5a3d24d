#include "common/FileAside.h"

#include <QFile>
#include <QFileInfo>

QString moveFileAside(const QString &fileName)
{
    QString target = fileName + QStringLiteral(".bad");
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = QStringLiteral("%1 (%2).bad").arg(fileName).arg(n);
    return QFile::rename(fileName, target) ? target : QString();
}
