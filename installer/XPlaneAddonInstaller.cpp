/*
 * Finds the installations of the two simulator versions listed in each version's install list
 * file, and copies the plug-in and its Qt libraries into each installation's plugins folder.
 * detectVersion() checks the repository files first, then reads the list. Each listed folder goes
 * to addInstallation(), which adds a row and an XPlaneAddonEntry only when the folder holds a real
 * installation, so one version may give several rows. install() and uninstall() act on checked
 * rows only.
 */
#include "installer/XPlaneAddonInstaller.h"

#include "common/Logger.h"
#include "installer/ModuleSteps.h"
#include "installer/TreeNode.h"

namespace Installer {

using namespace ModuleSteps;

namespace {

struct Version
{
    const char *installList;    // in the local data folder
    const char *simulatorName;
    const char *buildFile;      // in the win64 repository
};

// Indices 0 and 1 are the only versions, and detectVersion() rejects any other index.
const Version Versions[] = {
    {"x-plane_install_11.txt", "Laminar Research X-Plane 11", "VePluginXP11.dll"},
    {"x-plane_install_12.txt", "Laminar Research X-Plane 12", "VePluginXP12.dll"},
};

// The files installed beside the build, relative to the win64 repository and
// to the 64 folder alike.
const QStringList QtFiles = {
    QStringLiteral("networkinformation/qnetworklistmanager.dll"),
    QStringLiteral("tls/qcertonlybackend.dll"),
    QStringLiteral("tls/qschannelbackend.dll"),
    QStringLiteral("Qt6Core.dll"),
    QStringLiteral("Qt6Network.dll"),
};

// The name every build file takes in the 64 folder, whichever version it comes from.
const QString InstalledFile = QStringLiteral("win.xpl");

} // namespace

XPlaneAddonInstaller::XPlaneAddonInstaller(const InstallerEnvironment &env)
    : m_log(Logger::instance())
    , m_env(env)
    , m_localDataFolder(env.localAppData)
    , m_win64Folder(env.win64Folder())
{
}

void XPlaneAddonInstaller::detect(TreeNode *parent)
{
    // Both folders must exist; otherwise nothing is checked or logged.
    if (!m_env.fs.isDir(m_localDataFolder) || !m_env.fs.isDir(m_win64Folder))
        return;
    if (m_enabled11)
        detectVersion(parent, 0);
    if (m_enabled12)
        detectVersion(parent, 1);
}

void XPlaneAddonInstaller::detectVersion(TreeNode *parent, int index)
{
    if (index < 0 || index >= 2)
        return;
    const Version &version = Versions[index];
    const InstallerFs &fs = m_env.fs;
    const QString buildPath = InstallerFs::join(m_win64Folder, QString::fromLatin1(version.buildFile));
    if (!fs.exists(buildPath)) {
        m_log->writeError("   File of repository not found: %s", qUtf8Printable(buildPath));
        return;
    }
    // The build file comes first, then the Qt files. All of them must be in the win64 repository
    // before the list is read.
    const QStringList files = QStringList{QString::fromLatin1(version.buildFile)} + QtFiles;
    for (const QString &file : files) {
        const QString source = InstallerFs::join(m_win64Folder, file);
        if (!fs.exists(source)) {
            m_log->writeError("   File for install not found: %s", qUtf8Printable(source));
            return;
        }
    }

    writeBlock(m_log, QStringLiteral(":: Checking the installation of %1").arg(QString::fromLatin1(version.simulatorName)));
    const QString listPath = InstallerFs::join(m_localDataFolder, QString::fromLatin1(version.installList));
    QStringList lines;
    const InstallerFs::ReadStatus read = fs.readLines(listPath, &lines);
    // Any status but Ok ends the check. checkRead logs an ERROR only for a list that exists but
    // cannot be used, so a missing list logs nothing beyond the heading.
    if (read != InstallerFs::ReadStatus::Ok) {
        checkRead(m_log, fs, read, listPath);
        return;
    }
    // Each non-empty line is one installation folder. A refused line is logged and skipped, and
    // the remaining lines are still tried.
    for (const QString &line : std::as_const(lines)) {
        const QString folder = line.trimmed();
        if (folder.isEmpty())
            continue;
        if (!fs.resolve(folder, nullptr)) {
            writeRefused(m_log, fs, folder);
            continue;
        }
        addInstallation(parent, index, folder);
    }
}

void XPlaneAddonInstaller::addInstallation(TreeNode *parent, int index, const QString &xplaneFolder)
{
    const InstallerFs &fs = m_env.fs;
    XPlaneAddonEntry entry;
    entry.simulatorName = QString::fromLatin1(Versions[index].simulatorName);
    entry.xplaneFolder = xplaneFolder;
    entry.pluginsFolder = InstallerFs::join(xplaneFolder, QStringLiteral("Resources/plugins"));
    entry.pluginFolder = InstallerFs::join(entry.pluginsFolder, QStringLiteral("VePlugin"));
    entry.folder64 = InstallerFs::join(entry.pluginFolder, QStringLiteral("64"));
    entry.buildFile = QString::fromLatin1(Versions[index].buildFile);
    entry.installedFile = InstalledFile;
    entry.files = QStringList{entry.buildFile} + QtFiles;
    // A folder counts only when X-Plane.exe is inside it and Resources/plugins exists; the plug-in
    // folders below that need not exist yet.
    if (!fs.isDir(xplaneFolder) || !fs.isFile(InstallerFs::join(xplaneFolder, QStringLiteral("X-Plane.exe")))
        || !fs.isDir(entry.pluginsFolder))
        return;

    entry.row = makeRow(parent, entry.simulatorName, InstallerFs::normalized(xplaneFolder));
    // Compares the repository build with the win.xpl already in the 64 folder.
    setDigestStatus(entry.row, fs, InstallerFs::join(m_win64Folder, entry.buildFile),
                    InstallerFs::join(entry.folder64, InstalledFile));
    m_entries << entry;
    m_log->writeInfo("   Found at: %s", qUtf8Printable(xplaneFolder));
}

void XPlaneAddonInstaller::install()
{
    const InstallerFs &fs = m_env.fs;
    for (const XPlaneAddonEntry &entry : std::as_const(m_entries)) {
        if (!entry.row->checked())
            continue;
        writeBlock(m_log, QStringLiteral(":: Install plugin for %1 at: %2").arg(entry.simulatorName, entry.xplaneFolder));
        m_log->writeInfo("   Install directory %s", qUtf8Printable(entry.folder64));
        bool made = true;
        // VePlugin is made before its 64 subfolder. After the first failure, made is false and no
        // further folder is attempted.
        for (const QString &folder : {entry.pluginFolder, entry.folder64}) {
            if (made && !fs.isDir(folder) && !fs.mkpath(folder)) {
                m_log->writeError("   Fail to create directory: %s", qUtf8Printable(folder));
                made = false;
            }
        }
        // A row whose folders could not be made is marked Failed, and the loop goes on to the next
        // row.
        if (!made) {
            entry.row->setStatus(QString::fromLatin1(StatusFailed));
            continue;
        }
        QList<FileCopy> files;
        for (const QString &file : entry.files) {
            // Only the build is renamed: VePluginXP12.dll is copied to 64/win.xpl, while
            // tls/qschannelbackend.dll keeps its relative path under 64.
            const QString installed = file == entry.buildFile ? entry.installedFile : file;
            files.append({file, InstallerFs::join(m_win64Folder, file), InstallerFs::join(entry.folder64, installed)});
        }
        endInstall(m_log, entry.row, copyFiles(m_log, fs, files) == 0);
    }
}

void XPlaneAddonInstaller::uninstall()
{
    for (const XPlaneAddonEntry &entry : std::as_const(m_entries)) {
        if (!entry.row->checked())
            continue;
        writeBlock(m_log, QStringLiteral(":: Uninstall plugin for %1 at: %2").arg(entry.simulatorName, entry.xplaneFolder));
        m_log->writeInfo("   Remove directory %s", qUtf8Printable(entry.pluginFolder));
        // Removes the whole VePlugin folder, taking the 64 folder and its copies with it; a folder
        // that is already gone counts as success.
        endUninstall(m_log, entry.row, removeFolder(m_log, m_env.fs, entry.pluginFolder));
    }
}

} // namespace Installer
