/*
 * Detects each enabled simulator build in each of its two stores, and installs or removes the
 * package and its EXE.xml entry for the rows the user ticks. detect() runs first: for each build
 * it checks the data folder, reads UserCfg.opt for its InstalledPackagesPath, checks the
 * repository package, and only then adds a row and an MsfsAddonEntry to m_entries. install() and
 * uninstall() later walk m_entries and act only on checked rows. They copy package files into the
 * Community folder or delete them, then edit EXE.xml. Every step logs a block through ModuleSteps.
 */
#include "installer/MsfsAddonInstaller.h"

#include "common/Logger.h"
#include "installer/ExeXml.h"
#include "installer/ModuleSteps.h"
#include "installer/TreeNode.h"

#include <QRegularExpression>

namespace Installer {

using namespace ModuleSteps;

namespace {

// One row of the Builds table. simulator and store are the keys detectBuild() looks up; the other
// strings are relative names joined onto the installer's folders.
struct Build
{
    int simulator;
    int store;
    const char *simulatorName;
    const char *storeLabel;
    const char *addonName;
    const char *program;
    const char *packageFolder;
    bool localData;             // the data folder is under the local, not the roaming, folder
    // Relative to the local or roaming folder, as localData chooses; userCfg and exeXml are in
    // turn relative to this data folder.
    const char *dataFolder;
    const char *userCfg;
    const char *exeXml;
};

// One row per simulator and store pair, with the same indices as MsfsAddonEntry: simulator 0 or 1,
// store 0 or 1. The store 1 rows keep their files under LocalCache.
const Build Builds[] = {
    {0, 0, "Microsoft Flight Simulator 2020", "Steam", "Velmora Plugin for Microsoft Flight Simulator 2020",
     "VePluginFS2020.exe", "velmora-plugin-fs2020", false, "Microsoft Flight Simulator", "UserCfg.opt", "EXE.xml"},
    {0, 1, "Microsoft Flight Simulator 2020", "Microsoft Store", "Velmora Plugin for Microsoft Flight Simulator 2020",
     "VePluginFS2020.exe", "velmora-plugin-fs2020", true, "Packages/Microsoft.FlightSimulator_8wekyb3d8bbwe",
     "LocalCache/UserCfg.opt", "LocalCache/EXE.xml"},
    {1, 0, "Microsoft Flight Simulator 2024", "Steam", "Velmora Plugin for Microsoft Flight Simulator 2024",
     "VePluginFS2024.exe", "velmora-plugin-fs2024", false, "Microsoft Flight Simulator 2024", "UserCfg.opt",
     "EXE.xml"},
    {1, 1, "Microsoft Flight Simulator 2024", "Microsoft Store", "Velmora Plugin for Microsoft Flight Simulator 2024",
     "VePluginFS2024.exe", "velmora-plugin-fs2024", true, "Packages/Microsoft.Limitless_8wekyb3d8bbwe",
     "LocalCache/UserCfg.opt", "LocalCache/EXE.xml"},
};

// The package files; the first is the module whose digest gives the row's status.
const QStringList PackageFiles = {
    QStringLiteral("modules/VePlugin.wasm"),
    QStringLiteral("layout.json"),
    QStringLiteral("manifest.json"),
    QStringLiteral("ContentInfo/velmora-plugin-standalone/Thumbnail.jpg"),
};

QString text(const char *latin1) { return QString::fromLatin1(latin1); }

} // namespace

// The folders are copied once, here. m_env is kept by reference, so the environment must outlive
// the installer, and its fs is used at every later call.
MsfsAddonInstaller::MsfsAddonInstaller(const InstallerEnvironment &env)
    : m_log(Logger::instance())
    , m_env(env)
    , m_localDataFolder(env.localAppData)
    , m_roamingDataFolder(env.roamingAppData)
    , m_wasmFolder(env.wasmFolder())
    , m_win64Folder(env.win64Folder())
{
}

QString MsfsAddonInstaller::packagesPathOf(const QStringList &lines)
{
    // Greedy, so it captures from the first double quote to the last: InstalledPackagesPath
    // "D:\Sim Packages" gives D:\Sim Packages.
    static const QRegularExpression quoted(QStringLiteral("\"(.*)\""));
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        // Leading blanks are ignored. A matching line with no quoted text is passed over, and the
        // search goes on to later lines.
        if (!trimmed.startsWith(QLatin1String("InstalledPackagesPath")))
            continue;
        const QRegularExpressionMatch match = quoted.match(trimmed);
        if (match.hasMatch())
            return match.captured(1);
    }
    return {};
}

QString MsfsAddonInstaller::readInstalledPackagesPath(const QString &path) const
{
    QStringList lines;
    // Any read status other than Ok, whether missing or unusable, gives the empty path with
    // nothing logged.
    if (m_env.fs.readLines(path, &lines) != InstallerFs::ReadStatus::Ok)
        return {};
    return packagesPathOf(lines);
}

void MsfsAddonInstaller::detect(TreeNode *parent)
{
    const InstallerFs &fs = m_env.fs;
    // All four folders must exist; otherwise no build is checked and nothing at all is logged.
    if (!fs.isDir(m_localDataFolder) || !fs.isDir(m_roamingDataFolder) || !fs.isDir(m_wasmFolder)
        || !fs.isDir(m_win64Folder))
        return;
    if (m_enabled2020) {
        detectBuild(parent, 0, 0);
        detectBuild(parent, 0, 1);
    }
    if (m_enabled2024) {
        detectBuild(parent, 1, 0);
        detectBuild(parent, 1, 1);
    }
}

void MsfsAddonInstaller::detectBuild(TreeNode *parent, int simulator, int store)
{
    const Build *build = nullptr;
    // Each pair occurs once in Builds, so at most one row matches. An unknown pair leaves build
    // null, and the method returns silently.
    for (const Build &row : Builds)
        if (row.simulator == simulator && row.store == store)
            build = &row;
    if (!build)
        return;
    const InstallerFs &fs = m_env.fs;

    MsfsAddonEntry entry;
    entry.simulator = simulator;
    entry.store = store;
    entry.addonName = text(build->addonName);
    entry.programPath = InstallerFs::join(m_win64Folder, text(build->program));
    entry.simulatorName = text(build->simulatorName);
    entry.storeLabel = text(build->storeLabel);
    entry.dataFolder = InstallerFs::join(build->localData ? m_localDataFolder : m_roamingDataFolder,
                                         text(build->dataFolder));
    entry.userCfgPath = InstallerFs::join(entry.dataFolder, text(build->userCfg));
    entry.exeXmlPath = InstallerFs::join(entry.dataFolder, text(build->exeXml));
    entry.packageFiles = PackageFiles;

    writeBlock(m_log, QStringLiteral(":: Checking the installation of %1 (%2)").arg(entry.simulatorName,
                                                                                    entry.storeLabel));
    // A missing data folder is the usual case of a build that is not installed, so it is an INFO
    // line rather than an ERROR.
    if (!fs.isDir(entry.dataFolder)) {
        m_log->writeInfo("   Not found . . .");
        return;
    }
    QStringList lines;
    const InstallerFs::ReadStatus read = fs.readLines(entry.userCfgPath, &lines);
    // Missing is handled here because checkRead leaves it to the caller. checkRead then logs an
    // ERROR and returns false for a file that is present but unusable.
    if (read == InstallerFs::ReadStatus::Missing) {
        m_log->writeError("   File not found: %s", qUtf8Printable(entry.userCfgPath));
        return;
    }
    if (!checkRead(m_log, fs, read, entry.userCfgPath))
        return;

    // Backslashes from the file become forward slashes, so D:\Sim\Packages becomes D:/Sim/Packages
    // before it is resolved and joined.
    entry.packagesFolder = packagesPathOf(lines).replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A path that resolve() refuses is logged by writeRefused and ends the check. An empty path
    // skips this test and is reported by the next one, with an empty name.
    if (!entry.packagesFolder.isEmpty() && !fs.resolve(entry.packagesFolder, nullptr)) {
        writeRefused(m_log, fs, entry.packagesFolder);
        return;
    }
    if (entry.packagesFolder.isEmpty() || !fs.isDir(entry.packagesFolder)) {
        m_log->writeError("   InstalledPackagesPath directory not found: %s", qUtf8Printable(entry.packagesFolder));
        return;
    }

    const QString packageFolder = text(build->packageFolder);
    entry.communityFolder = InstallerFs::join(entry.packagesFolder, QStringLiteral("Community"));
    entry.destinationFolder = InstallerFs::join(entry.communityFolder, packageFolder);
    entry.sourceFolder = InstallerFs::join(m_wasmFolder, packageFolder);
    entry.sourceModule = InstallerFs::join(entry.sourceFolder, PackageFiles.first());
    entry.installedModule = InstallerFs::join(entry.destinationFolder, PackageFiles.first());

    // The first package file stands for the whole repository copy, so its absence is reported
    // against the wasm folder rather than the file.
    if (!fs.exists(entry.sourceModule)) {
        m_log->writeError("   Directory of repository not found: %s", qUtf8Printable(m_wasmFolder));
        return;
    }
    // Every package file must be present in the repository; one missing file leaves the build
    // without a row.
    for (const QString &file : PackageFiles) {
        const QString source = InstallerFs::join(entry.sourceFolder, file);
        if (!fs.exists(source)) {
            m_log->writeError("   File for install not found: %s", qUtf8Printable(source));
            return;
        }
    }

    // The row is made only after every check has passed, so each entry in m_entries has a non-null
    // row.
    entry.row = makeRow(parent, entry.simulatorName, entry.storeLabel);
    // The status comes from comparing the repository module with the one in the Community folder;
    // an Upgrade also ticks the row.
    setDigestStatus(entry.row, fs, entry.sourceModule, entry.installedModule);
    m_entries << entry;

    m_log->writeInfo("   Found at: %s", qUtf8Printable(entry.dataFolder));
    m_log->writeInfo("   OPT File: %s", qUtf8Printable(entry.userCfgPath));
    m_log->writeInfo("   XML File: %s", qUtf8Printable(entry.exeXmlPath));
}

void MsfsAddonInstaller::install()
{
    const InstallerFs &fs = m_env.fs;
    for (const MsfsAddonEntry &entry : std::as_const(m_entries)) {
        // Only rows the user ticked, or that setDigestStatus ticked for an Upgrade, are installed.
        if (!entry.row->checked())
            continue;
        writeBlock(m_log, QStringLiteral(":: Install plugin for %1 (%2)").arg(entry.simulatorName, entry.storeLabel));
        m_log->writeInfo("   Install directory %s", qUtf8Printable(entry.destinationFolder));
        // mkpath runs only when the destination folder is missing.
        if (!fs.isDir(entry.destinationFolder) && !fs.mkpath(entry.destinationFolder)) {
            m_log->writeError("   Fail to create directory: %s", qUtf8Printable(entry.destinationFolder));
            entry.row->setStatus(QString::fromLatin1(StatusFailed));
            return;
        }
        QList<FileCopy> files;
        for (const QString &file : entry.packageFiles)
            files.append({file, InstallerFs::join(entry.sourceFolder, file), InstallerFs::join(entry.destinationFolder, file)});
        // copyFiles skips files whose destination already matches and returns the count of failed
        // copies, so zero means every file is in place.
        bool ok = copyFiles(m_log, fs, files) == 0;
        m_log->writeInfo("   Updating the EXE.xml file to trigger the plugin.");
        // The edit comes before && ok so that EXE.xml is updated even when a copy failed; with ok
        // first, short-circuiting would skip the edit.
        ok = editExeXml(m_log, fs, entry, ExeXmlAdd) && ok;
        // endInstall sets the check box, the status (Failed when ok is false) and the closing
        // line.
        endInstall(m_log, entry.row, ok);
    }
}

void MsfsAddonInstaller::uninstall()
{
    const InstallerFs &fs = m_env.fs;
    for (const MsfsAddonEntry &entry : std::as_const(m_entries)) {
        if (!entry.row->checked())
            continue;
        writeBlock(m_log, QStringLiteral(":: Uninstall plugin for %1 (%2)").arg(entry.simulatorName, entry.storeLabel));
        m_log->writeInfo("   Remove directory %s", qUtf8Printable(entry.destinationFolder));
        // A missing folder counts as removed.
        bool ok = removeFolder(m_log, fs, entry.destinationFolder);
        m_log->writeInfo("   Removing the plugin from the EXE.xml file.");
        // The same order as in install(): the removal is evaluated first, so a failed folder
        // deletion still clears the EXE.xml entry.
        ok = editExeXml(m_log, fs, entry, ExeXmlRemove) && ok;
        endUninstall(m_log, entry.row, ok);
    }
}

} // namespace Installer
