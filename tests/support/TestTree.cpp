/*
 * Gives a test its own copy of the built tree. The constructor mirrors bin/ and resources/ with
 * hard links where possible and data/ as plain copies, then empties the copy's log and config
 * folders. copyTree walks a source folder, hidden entries included, and rebuilds it under the
 * target, and linkOrCopy handles one file. If the temporary folder is invalid or VE_BUILD_DIR is
 * empty, nothing is copied and isValid() stays false. Because the copies are chained with &&, the
 * first failure skips the later copies.
 */
#include "support/TestTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {

bool linkOrCopy(const QString &from, const QString &to, bool preferLink)
{
    // A hard link shares the file with the build, so writing through it also changes the build's
    // file. When link fails, for instance across file systems, a copy is tried instead.
    if (preferLink && ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    if (!QFile::copy(from, to))
        return false;
    QFile::setPermissions(to, QFileInfo(from).permissions());
    return true;
}

bool copyTree(const QString &from, const QString &to, bool preferLink)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        // The target swaps the from prefix for to: from /b/bin with source /b/bin/x/y gives to +
        // "/x/y".
        const QString target = to + source.mid(from.size());
        const bool ok = it.fileInfo().isDir() ? QDir().mkpath(target)
                                              : linkOrCopy(source, target, preferLink);
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

QString TestTree::buildDir()
{
    return qEnvironmentVariable("VE_BUILD_DIR");
}

TestTree::TestTree()
{
    const QString build = buildDir();
    if (!m_dir.isValid() || build.isEmpty())
        return;
    m_valid = copyTree(build + QStringLiteral("/bin"), binDir(), true)
              && copyTree(build + QStringLiteral("/data"), dataDir(), false)
              && copyTree(build + QStringLiteral("/resources"), path(QStringLiteral("resources")), true);
    // A fresh tree starts without the build's own logs and settings.
    QDir(dataDir() + QStringLiteral("/log")).removeRecursively();
    QDir(dataDir() + QStringLiteral("/config")).removeRecursively();
    QDir().mkpath(dataDir() + QStringLiteral("/log"));
    QDir().mkpath(dataDir() + QStringLiteral("/config"));
}
