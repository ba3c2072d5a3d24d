#pragma once

#include "installer/InstallerEnvironment.h"

#include <QList>
#include <QString>

class Logger;

namespace Installer {

class TreeNode;

// One Prepar3D version found.
struct P3dAddonEntry
{
    TreeNode *row = nullptr;
    int version = 0;            // 0 to 5 for versions 1 to 6
    QString addonName;
    QString programPath;
    QString simulatorName;
    QString prepar3dFolder;
    QString exeXmlPath;
    QString configPath;
};

// Finds Lockheed Martin Prepar3D v1 to v6 and registers the plug-in program of
// each version, where it lies in the repository, in the version's EXE.xml.
class P3dAddonInstaller
{
public:
    explicit P3dAddonInstaller(const InstallerEnvironment &env);

    void detect(TreeNode *parent);
    void detectVersion(TreeNode *parent, int index);
    void install();
    void uninstall();

    const QList<P3dAddonEntry> &entries() const { return m_entries; }

private:
    Logger *m_log;
    const InstallerEnvironment &m_env;
    QString m_roamingDataFolder;
    QString m_win32Folder;
    QString m_win64Folder;
    bool m_enabled[6] = {true, true, true, true, true, true};
    QList<P3dAddonEntry> m_entries;
};

} // namespace Installer
