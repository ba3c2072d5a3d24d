/*
 * Maps Windows drive paths onto the canonical root folder and runs each file operation only once
 * resolve accepts the path. driveSteps splits and vets the path; contains then follows symbolic
 * links from the deepest existing entry and checks that the result is inside the root. Copies go
 * through QSaveFile so a target is replaced in one commit, and reads are capped by readAtMost.
 */
#include "installer/InstallerFs.h"

#include "installer/FileDigest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace Installer {

namespace {

// The reason is optional: callers pass null when they only want a yes or no.
void refuse(QString *reason, const char *why)
{
    if (reason)
        *reason = QString::fromLatin1(why);
}

// The steps of an absolute drive path, with "." steps dropped; empty with a
// reason when the path is not one or climbs with "..".
QStringList driveSteps(const QString &windowsPath, QString *reason)
{
    // A drive letter, a colon and an optional slash part: "C:" alone gives only ["C"], while
    // "C:foo" does not match.
    static const QRegularExpression drive(QStringLiteral("^([A-Za-z]):(/.*)?$"));
    QString path = windowsPath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QRegularExpressionMatch match = drive.match(path);
    if (!match.hasMatch() || path.contains(QChar(0))) {
        refuse(reason, "not an absolute drive path");
        return {};
    }
    // Example: "c:\\A\\.\\B" becomes "c:/A/./B" and then ["C", "A", "B"]; the upper-cased letter
    // makes "c:" and "C:" the same folder.
    QStringList steps{match.captured(1).toUpper()};
    for (const QString &step : match.captured(2).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (step == QLatin1String("..")) {
            refuse(reason, "\"..\" in the path");
            return {};
        }
        if (step != QLatin1String("."))
            steps << step;
    }
    return steps;
}

} // namespace

InstallerFs::InstallerFs(const QString &rootFolder)
    : m_root(QFileInfo(rootFolder).isDir() ? QFileInfo(rootFolder).canonicalFilePath() : QString())
{
}

QString InstallerFs::normalized(const QString &windowsPath)
{
    QString path = windowsPath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const bool absolute = path.startsWith(QLatin1Char('/'));
    // Splitting drops empty parts, so doubled and trailing slashes vanish; a leading slash is put
    // back below.
    QString out = path.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
    if (absolute)
        out.prepend(QLatin1Char('/'));
    if (out.size() >= 2 && out.at(1) == QLatin1Char(':'))
        out[0] = out.at(0).toUpper();
    // A bare drive "c:" becomes "C:/", so it still names the drive's root.
    if (out.size() == 2 && out.at(1) == QLatin1Char(':'))
        out += QLatin1Char('/');
    return out;
}

QString InstallerFs::join(const QString &folder, const QString &name)
{
    // Example: join("C:/", "x") gives "C:/x" and join("C:/a", "x") gives "C:/a/x".
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

bool InstallerFs::contains(const QString &realPath, QString *canonicalPath) const
{
    if (m_root.isEmpty())
        return false;
    // Up to the deepest entry that exists; a dangling link is refused, since
    // writing through it would create its target wherever it points.
    QString existing = QDir::cleanPath(realPath);
    QStringList rest;
    // Example: for <root>/C/New/a.txt where only <root>/C exists, the loop ends with existing
    // <root>/C and rest [New, a.txt].
    while (!QFileInfo::exists(existing)) {
        if (QFileInfo(existing).isSymLink())
            return false;
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        // Stops at "/" or at a path with no slash, which cannot lead into the root.
        if (slash <= 0)
            return false;
        rest.prepend(existing.mid(slash + 1));
        existing.truncate(slash);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    // Comparing against the root plus a slash keeps a sibling folder such as <root>2 from passing
    // as inside.
    if (canonical != m_root && !canonical.startsWith(m_root + QLatin1Char('/')))
        return false;
    if (canonicalPath)
        *canonicalPath = rest.isEmpty() ? canonical : canonical + QLatin1Char('/') + rest.join(QLatin1Char('/'));
    return true;
}

bool InstallerFs::resolve(const QString &windowsPath, QString *realPath, QString *reason) const
{
    // An empty root also fails here, but without a reason.
    const QStringList steps = driveSteps(windowsPath, reason);
    if (steps.isEmpty() || m_root.isEmpty())
        return false;
    QString canonical;
    // Example: "C:/Velmora/1.0" is checked as <root>/C/Velmora/1.0, with links in its existing
    // part resolved.
    if (!contains(m_root + QLatin1Char('/') + steps.join(QLatin1Char('/')), &canonical)) {
        refuse(reason, "leads outside the root folder");
        return false;
    }
    if (realPath)
        *realPath = canonical;
    return true;
}

bool InstallerFs::exists(const QString &path) const
{
    QString real;
    return resolve(path, &real) && QFileInfo::exists(real);
}

bool InstallerFs::isFile(const QString &path) const
{
    QString real;
    return resolve(path, &real) && QFileInfo(real).isFile();
}

bool InstallerFs::isDir(const QString &path) const
{
    QString real;
    return resolve(path, &real) && QFileInfo(real).isDir();
}

bool InstallerFs::mkpath(const QString &path) const
{
    QString real;
    return resolve(path, &real) && QDir().mkpath(real);
}

bool InstallerFs::removeRecursively(const QString &path) const
{
    // Qt removes a link to a folder, never what it points to.
    QString real;
    return resolve(path, &real) && QDir(real).removeRecursively();
}

QByteArray InstallerFs::md5(const QString &path) const
{
    // Only plain files: reading a pipe or a device could block for ever.
    QString real;
    return resolve(path, &real) && QFileInfo(real).isFile() ? fileMd5(real) : QByteArray();
}

bool InstallerFs::copyFile(const QString &src, const QString &dst) const
{
    QString from;
    QString to;
    // Nothing is written when either path is refused, src is not a plain file or dst is a folder.
    if (!resolve(src, &from) || !resolve(dst, &to) || !QFileInfo(from).isFile() || QFileInfo(to).isDir())
        return false;
    QFile in(from);
    QSaveFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk;
    // The last read returns empty and writes zero bytes, ending the loop; a read error or short
    // write cancels, leaving dst as it was.
    do {
        chunk = in.read(64 * 1024);
        if (in.error() != QFileDevice::NoError || out.write(chunk) != chunk.size()) {
            out.cancelWriting();
            return false;
        }
    } while (!chunk.isEmpty());
    return out.commit();
}

bool InstallerFs::readAtMost(QFileDevice &file, qint64 maxBytes, QByteArray *bytes)
{
    bytes->clear();
    while (bytes->size() <= maxBytes) {
        // Example: maxBytes 10 and a 25-byte file: the read asks for min(65536, 11) = 11 bytes,
        // the size 11 exceeds 10 and the loop ends.
        const QByteArray chunk = file.read(qMin<qint64>(64 * 1024, maxBytes + 1 - bytes->size()));
        if (file.error() != QFileDevice::NoError)
            return false;
        if (chunk.isEmpty())
            break;
        bytes->append(chunk);
    }
    return true;
}

InstallerFs::ReadStatus InstallerFs::readLines(const QString &path, QStringList *lines, qint64 maxBytes) const
{
    QString real;
    if (!resolve(path, &real))
        return ReadStatus::Refused;
    const QFileInfo info(real);
    if (!info.exists())
        return ReadStatus::Missing;
    QFile file(real);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return ReadStatus::Unreadable;
    QByteArray bytes;
    // The size is checked before reading, and again after, for a file that grew while being read.
    if (info.size() > maxBytes)
        return ReadStatus::TooLarge;
    if (!readAtMost(file, maxBytes, &bytes))
        return ReadStatus::Unreadable;
    if (bytes.size() > maxBytes)
        return ReadStatus::TooLarge;
    QString text = QString::fromUtf8(bytes);
    // A UTF-8 byte-order mark at the start is dropped.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    lines->clear();
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        *lines << line;
    }
    // A final line end leaves an empty last piece: "a\nb\n" gives ["a", "b"], and an empty file
    // gives no lines.
    if (!lines->isEmpty() && lines->last().isEmpty())
        lines->removeLast();
    return ReadStatus::Ok;
}

} // namespace Installer
