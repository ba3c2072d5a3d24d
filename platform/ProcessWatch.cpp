#include "platform/ProcessWatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The last element of a path written with either separator (a simulator may
// have been started through a Windows path).
QString lastElement(const QString &path)
{
    const int cut = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

} // namespace

QString ProcessWatch::executableName(qint64 pid)
{
    const QString base = QStringLiteral("/proc/%1/").arg(pid);
    QFile cmdline(base + QStringLiteral("cmdline"));
    if (cmdline.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = cmdline.read(4096);
        const int end = bytes.indexOf('\0');
        const QString name = lastElement(QString::fromLocal8Bit(end < 0 ? bytes : bytes.left(end)));
        if (!name.isEmpty())
            return name;
    }
    QString target = QFileInfo(base + QStringLiteral("exe")).symLinkTarget();
    if (target.endsWith(QLatin1String(" (deleted)")))
        target.chop(10);
    return lastElement(target);
}

bool ProcessWatch::isRunning(const QStringList &names)
{
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QString name = executableName(pid);
        if (name.isEmpty())
            continue;
        for (const QString &wanted : names)
            if (name.compare(wanted, Qt::CaseInsensitive) == 0)
                return true;
    }
    return false;
}
