#pragma once

#include "installer/InstallerFs.h"
#include "installer/RunKeyStore.h"

#include <QString>

namespace Installer {

// What the modules know of the machine: its folders, in Windows form, the file
// system under the root folder, and the log-on start list. Built once at start
// and handed to every module.
struct InstallerEnvironment
{
    explicit InstallerEnvironment(const QString &rootFolder);

    // The root folder: VELMORA_INSTALLER_ROOT (relative to the folder the
    // program was started from), else "../data/installer-root" beside the
    // program, made when missing. Called before the working folder changes.
    static QString rootFromEnvironment();

    InstallerFs fs;
    RunKeyStore runKey;
    QString repositoryFolder = QStringLiteral("C:/Velmora/1.0");
    QString localAppData = QStringLiteral("C:/Users/User/AppData/Local");
    QString roamingAppData = QStringLiteral("C:/Users/User/AppData/Roaming");

    QString win32Folder() const { return repositoryFolder + QStringLiteral("/win32"); }
    QString win64Folder() const { return repositoryFolder + QStringLiteral("/win64"); }
    QString wasmFolder() const { return repositoryFolder + QStringLiteral("/wasm"); }
};

} // namespace Installer
