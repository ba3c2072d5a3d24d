/*
 * Provides the steps the modules share: log headings and error lines, checkable rows, status by
 * comparing MD5 digests, copies made only where digests differ, and the tick and status a row gets
 * after install or removal.
 */
#include "installer/ModuleSteps.h"

#include "common/Logger.h"
#include "installer/TreeNode.h"

#include <QCoreApplication>

namespace Installer::ModuleSteps {

const char StatusFailed[] = "Failed";

void writeBlock(Logger *log, const QString &heading)
{
    // A blank line, a rule of 79 dashes, then the heading.
    log->writeInfo("%s", "");
    log->writeInfo("%s", QByteArray(79, '-').constData());
    log->writeInfo("%s", qUtf8Printable(heading));
}

void writeRefused(Logger *log, const InstallerFs &fs, const QString &path)
{
    QString reason;
    // Resolves again only to get the reason text.
    fs.resolve(path, nullptr, &reason);
    log->writeError("   Path refused (%s): %s", qUtf8Printable(reason), qUtf8Printable(path));
}

// Missing counts as success, so callers can start from an absent file; each other failure is
// logged and returns false.
bool checkRead(Logger *log, const InstallerFs &fs, InstallerFs::ReadStatus status, const QString &path)
{
    switch (status) {
    case InstallerFs::ReadStatus::Ok:
    case InstallerFs::ReadStatus::Missing:
        return true;
    case InstallerFs::ReadStatus::Unreadable:
        log->writeError("   File cannot be read: %s", qUtf8Printable(path));
        break;
    case InstallerFs::ReadStatus::TooLarge:
        log->writeError("   File too large (more than %lld bytes): %s", qint64(InstallerFs::MaxTextFile),
                        qUtf8Printable(path));
        break;
    case InstallerFs::ReadStatus::Refused:
        writeRefused(log, fs, path);
        break;
    }
    return false;
}

TreeNode *makeRow(TreeNode *parent, const QString &name, const QString &location)
{
    // Rows live as long as the program: the application ends them, after the window.
    auto *row = new TreeNode(parent, QCoreApplication::instance());
    row->setIcon(QStringLiteral("://FeatherIcons/table.svg"));
    row->setText(name);
    row->checkable = true;
    row->setChecked(false);
    row->setLocation(location);
    return row;
}

// No installed file gives a blank status; equal digests give Installed; different ones give
// Upgrade and tick the row. Two empty digests, neither file readable, compare equal.
void setDigestStatus(TreeNode *row, const InstallerFs &fs, const QString &reference, const QString &installed)
{
    if (!fs.exists(installed)) {
        row->setStatus(QString());
        return;
    }
    if (fs.md5(reference) == fs.md5(installed)) {
        row->setStatus(QStringLiteral("Installed"));
    } else {
        row->setStatus(QStringLiteral("Upgrade"));
        row->setChecked(true);
    }
}

// Returns the number of failed copies; zero means every file is in place.
int copyFiles(Logger *log, const InstallerFs &fs, const QList<FileCopy> &files)
{
    int failures = 0;
    for (const FileCopy &file : files) {
        const QByteArray name = file.name.toUtf8();
        // Creates the destination's folder first; a failure there shows as a failed copy below.
        fs.mkpath(file.dst.left(file.dst.lastIndexOf(QLatin1Char('/'))));
        if (fs.exists(file.dst)) {
            // An identical destination is left untouched and counts as done.
            if (fs.md5(file.src) == fs.md5(file.dst)) {
                log->writeInfo("   Hash equals: %s ", name.constData());
                continue;
            }
            log->writeInfo("   Hash not equals: %s, copy is required.", name.constData());
        }
        if (fs.copyFile(file.src, file.dst)) {
            log->writeInfo("   Copying: %s ", name.constData());
        } else {
            log->writeError("   Failed to copy: %s ", name.constData());
            ++failures;
        }
    }
    return failures;
}

void endInstall(Logger *log, TreeNode *row, bool ok)
{
    if (ok) {
        // Success unticks the row; on failure the tick is left as it was.
        row->setChecked(false);
        row->setStatus(QStringLiteral("Installed"));
        log->writeInfo("   Plugin installed successfully.");
    } else {
        row->setStatus(QString::fromLatin1(StatusFailed));
        log->writeError("   Plugin installation failed.");
    }
}

void endUninstall(Logger *log, TreeNode *row, bool ok)
{
    // The row ends up ticked whether removal worked or not.
    row->setChecked(true);
    if (ok) {
        row->setStatus(QString());
        log->writeInfo("   Plugin successfully removed");
    } else {
        row->setStatus(QString::fromLatin1(StatusFailed));
        log->writeError("   Plugin removal failed.");
    }
}

void writeExeXmlError(Logger *log, const QString &file, const QString &error)
{
    log->writeError("   Failed to update the EXE.xml file (%s): %s", qUtf8Printable(error), qUtf8Printable(file));
}

bool removeFolder(Logger *log, const InstallerFs &fs, const QString &folder)
{
    // A folder that is already gone counts as removed.
    if (!fs.exists(folder))
        return true;
    if (fs.removeRecursively(folder)) {
        log->writeInfo("   Plugin folder and subfolders successfully deleted.");
        return true;
    }
    log->writeError("   Failed to delete the plugin folder. Check permissions or if there are any open files.");
    return false;
}

} // namespace Installer::ModuleSteps
