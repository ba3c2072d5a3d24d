#pragma once

#include "installer/ExeXml.h"
#include "installer/InstallerFs.h"

#include <QList>
#include <QString>

class Logger;

namespace Installer {

class TreeNode;

// Steps and log lines the installer modules share. Every check or action of a
// module on one row is a block: an empty line, the separator, a heading that
// starts with ":: ", then detail lines indented by three blanks.
namespace ModuleSteps {

// The status of a row whose install or removal did not complete.
extern const char StatusFailed[];

void writeBlock(Logger *log, const QString &heading);

// ERROR "   Path refused (reason): path", for a path that is not an absolute
// drive path, climbs with "..", or leads outside the root folder.
void writeRefused(Logger *log, const InstallerFs &fs, const QString &path);
// An ERROR line for a text file that is present but cannot be used; false then.
// Missing files are left to the caller, whose lines differ.
bool checkRead(Logger *log, const InstallerFs &fs, InstallerFs::ReadStatus status, const QString &path);

// A simulator's row under parent: its icon and name, a check box left
// unticked, and its location.
TreeNode *makeRow(TreeNode *parent, const QString &name, const QString &location);

// The digest rule: no installed copy gives the empty status; a copy equal to the
// reference gives "Installed"; a different one gives "Upgrade" and ticks the row.
void setDigestStatus(TreeNode *row, const InstallerFs &fs, const QString &reference, const QString &installed);

struct FileCopy
{
    QString name;   // as logged
    QString src;
    QString dst;
};
// Copies every file whose destination is missing or differs, logging each;
// returns the number of files that could not be copied.
int copyFiles(Logger *log, const InstallerFs &fs, const QList<FileCopy> &files);

// The end of an install or removal block: the row's check box and status, and
// its closing line. A step that failed leaves the row ticked with "Failed".
void endInstall(Logger *log, TreeNode *row, bool ok);
void endUninstall(Logger *log, TreeNode *row, bool ok);

// Deletes a plug-in folder with all it holds (nothing when it is missing);
// false when it could not be deleted.
bool removeFolder(Logger *log, const InstallerFs &fs, const QString &folder);

void writeExeXmlError(Logger *log, const QString &file, const QString &error);

// Adds (ExeXmlAdd) or removes (ExeXmlRemove) the entry's add-on. A file that
// cannot be read, parsed or written is an ERROR line and false; an entry that
// is already there, or already gone, is not a failure.
template <typename Entry>
bool editExeXml(Logger *log, const InstallerFs &fs, const Entry &entry, int mode)
{
    QString error;
    updateExeXml(fs, entry, mode, &error);
    if (error.isEmpty())
        return true;
    writeExeXmlError(log, entry.exeXmlPath, error);
    return false;
}

} // namespace ModuleSteps
} // namespace Installer
