/*
 * isRunning walks the numeric entries of /proc, filters them by parent when the test hook names
 * one, names each process through executableName and compares case-insensitively, stopping at the
 * first match.
 */
#include "platform/ProcessWatch.h"

#include "platform/TestHooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The last element of a path written with either separator (a simulator may
// have been started through a Windows path).
QString lastElement(const QString &path)
{
    // lastIndexOf gives -1 for a missing separator, so the later of the two wins and cut + 1 is 0
    // for a bare name: "C:\Games\sim.exe" gives "sim.exe".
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
        // cmdline holds the arguments separated by NUL bytes; the text up to the first one is
        // argv[0].
        const int end = bytes.indexOf('\0');
        const QString name = lastElement(QString::fromLocal8Bit(end < 0 ? bytes : bytes.left(end)));
        // An empty name (an empty cmdline, as kernel threads have) falls back to the exe link.
        if (!name.isEmpty())
            return name;
    }
    QString target = QFileInfo(base + QStringLiteral("exe")).symLinkTarget();
    // The kernel appends " (deleted)", 10 characters, when the executable was removed; an
    // unreadable link gives an empty name.
    if (target.endsWith(QLatin1String(" (deleted)")))
        target.chop(10);
    return lastElement(target);
}

qint64 ProcessWatch::parentId(qint64 pid)
{
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = stat.read(4096);
    // Cutting after the last ')' skips the name, so fields[0] is the state and fields[1] the
    // parent: "42 (a b) S 1 ..." gives "1".
    const QList<QByteArray> fields = bytes.mid(bytes.lastIndexOf(')') + 1).simplified().split(' ');
    bool ok = false;
    const qint64 parent = fields.size() > 1 ? fields[1].toLongLong(&ok) : -1;
    return ok ? parent : -1;
}

bool ProcessWatch::isRunning(const QStringList &names)
{
    // Zero or less means no parent filter.
    const qint64 parent = TestHooks::processWatchParent();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        // A process that vanished gives -1 here, which never equals a positive parent, so it is
        // skipped.
        if (!numeric || (parent > 0 && parentId(pid) != parent))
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
