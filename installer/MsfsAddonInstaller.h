#pragma once

#include "installer/InstallerEnvironment.h"

#include <QList>
#include <QString>
#include <QStringList>

class Logger;

namespace Installer {

class TreeNode;

// One Microsoft Flight Simulator installation found (a build in one store).
struct MsfsAddonEntry
{
    TreeNode *row = nullptr;
    int simulator = 0;          // 0 = 2020, 1 = 2024
    int store = 0;              // 0 = Steam, 1 = Microsoft Store
    QString addonName;
    QString programPath;
    QString simulatorName;
    QString storeLabel;
    QString dataFolder;
    QString packagesFolder;
    QString communityFolder;
    QString destinationFolder;
    QString sourceFolder;
    QString sourceModule;
    QString installedModule;
    QString userCfgPath;
    QString exeXmlPath;
    QStringList packageFiles;
};

// Finds the Microsoft Flight Simulator 2020 and 2024 installations of the user,
// in their Steam and Microsoft Store editions; installs the simulator-side
// package into the Community folder and the plug-in program into EXE.xml.
class MsfsAddonInstaller
{
public:
    explicit MsfsAddonInstaller(const InstallerEnvironment &env);

    void detect(TreeNode *parent);
    void detectBuild(TreeNode *parent, int simulator, int store);
    // The folder of the first "InstalledPackagesPath" line that names one in
    // double quotes; empty when there is none or the file cannot be read.
    QString readInstalledPackagesPath(const QString &path) const;
    void install();
    void uninstall();

    const QList<MsfsAddonEntry> &entries() const { return m_entries; }

private:
    static QString packagesPathOf(const QStringList &lines);

    Logger *m_log;
    const InstallerEnvironment &m_env;
    QString m_localDataFolder;
    QString m_roamingDataFolder;
    QString m_wasmFolder;
    QString m_win64Folder;
    bool m_enabled2020 = true;
    bool m_enabled2024 = true;
    QList<MsfsAddonEntry> m_entries;
};

} // namespace Installer
