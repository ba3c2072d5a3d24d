#pragma once

#include "installer/InstallerEnvironment.h"

#include <QList>
#include <QString>
#include <QStringList>

class Logger;

namespace Installer {

class TreeNode;

// One X-Plane installation found in the user's installation list.
struct XPlaneAddonEntry
{
    TreeNode *row = nullptr;
    QString simulatorName;
    QString xplaneFolder;
    QString pluginsFolder;
    QString pluginFolder;
    QString folder64;
    QString buildFile;
    QString installedFile;
    QStringList files;
};

// Finds the X-Plane 11 and 12 installations listed in the user's
// "x-plane_install_NN.txt" and copies the plug-in build with its Qt files into
// each one's "Resources/plugins/VePlugin/64" folder as "win.xpl".
class XPlaneAddonInstaller
{
public:
    explicit XPlaneAddonInstaller(const InstallerEnvironment &env);

    void detect(TreeNode *parent);
    void detectVersion(TreeNode *parent, int index);
    void install();
    void uninstall();

    const QList<XPlaneAddonEntry> &entries() const { return m_entries; }

private:
    void addInstallation(TreeNode *parent, int index, const QString &xplaneFolder);

    Logger *m_log;
    const InstallerEnvironment &m_env;
    QString m_localDataFolder;
    QString m_win64Folder;
    bool m_enabled11 = true;
    bool m_enabled12 = true;
    QList<XPlaneAddonEntry> m_entries;
};

} // namespace Installer
