#pragma once

#include "installer/InstallerFs.h"

#include <QString>

namespace Installer {

// The simulators' add-on launch list "EXE.xml": one Launch.Addon element per
// add-on program the simulator starts with itself.
enum ExeXmlMode { ExeXmlCheck = 0, ExeXmlAdd = 1, ExeXmlRemove = 2 };

// The file a missing list starts from (seven lines; CR LF on disk).
extern const char ExeXmlTemplate[];
// Larger lists are refused rather than parsed.
constexpr qint64 MaxExeXmlSize = 8 * 1024 * 1024;

// Check: true when a Name element holds the add-on name. Add: true when the
// entry was there (the file is left as it is) or has been added. Remove: true
// when at least one Launch.Addon of that name was removed. The file is only
// ever replaced whole, in one step, and never when it does not parse. `error`
// tells a failure (a file that cannot be read, parsed or written) from a plain
// answer: it stays empty when the result is false because the name is not there.
bool updateExeXml(const QString &file, const QString &addonName, const QString &programPath, int mode,
                  QString *error = nullptr);

// The same for an entry of a simulator module, whose EXE.xml path is a Windows path.
template <typename Entry>
bool updateExeXml(const InstallerFs &fs, const Entry &entry, int mode, QString *error = nullptr)
{
    QString file;
    QString reason;
    if (!fs.resolve(entry.exeXmlPath, &file, &reason)) {
        if (error)
            *error = reason;
        return false;
    }
    return updateExeXml(file, entry.addonName, entry.programPath, mode, error);
}

} // namespace Installer
