#pragma once

#include "installer/InstallerFs.h"

#include <QString>

namespace Installer {

// The current user's log-on start list. On Windows it is the registry key
// "HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run"; here it is
// the section [Run] of "registry/HKCU_Run.ini" under the root folder. Nothing
// is cached: every call opens the store afresh.
class RunKeyStore
{
public:
    explicit RunKeyStore(const InstallerFs &fs);

    QString fileName() const;
    bool contains(const QString &name) const;
    QString value(const QString &name) const;
    // False when the store could not be written.
    bool setValue(const QString &name, const QString &data) const;
    bool remove(const QString &name) const;

private:
    bool write(const QString &name, const QString *data) const;

    InstallerFs m_fs;
};

} // namespace Installer
