/*
 * Detects each enabled version whose plug-in program and Prepar3D.cfg both exist, and registers or
 * unregisters that program in the version's EXE.xml. detect() creates the rows and the entries in
 * m_entries; install() and uninstall() then act only on checked rows. No files are copied: EXE.xml
 * points at the program where it lies in the win32 or win64 repository.
 */
#include "installer/P3dAddonInstaller.h"

#include "common/Logger.h"
#include "installer/ExeXml.h"
#include "installer/ModuleSteps.h"
#include "installer/TreeNode.h"

namespace Installer {

using namespace ModuleSteps;

namespace {

// One row of Versions; win64 picks the repository folder that holds program.
struct Version
{
    const char *simulatorName;
    const char *addonName;
    const char *program;
    bool win64;
    const char *folder;         // under the roaming data folder
};

// Indices 0 to 2 are the win32 programs and 3 to 5 the win64 ones, the same split detect() uses
// when it checks the two repository folders.
const Version Versions[] = {
    {"Lockheed Martin Prepar3D v1", "Velmora Plugin for Lockheed Martin Prepar3D v1", "VePluginP3D1.exe", false,
     "Lockheed Martin/Prepar3D"},
    {"Lockheed Martin Prepar3D v2", "Velmora Plugin for Lockheed Martin Prepar3D v2", "VePluginP3D2.exe", false,
     "Lockheed Martin/Prepar3D v2"},
    {"Lockheed Martin Prepar3D v3", "Velmora Plugin for Lockheed Martin Prepar3D v3", "VePluginP3D3.exe", false,
     "Lockheed Martin/Prepar3D v3"},
    {"Lockheed Martin Prepar3D v4", "Velmora Plugin for Lockheed Martin Prepar3D v4", "VePluginP3D4.exe", true,
     "Lockheed Martin/Prepar3D v4"},
    {"Lockheed Martin Prepar3D v5", "Velmora Plugin for Lockheed Martin Prepar3D v5", "VePluginP3D5.exe", true,
     "Lockheed Martin/Prepar3D v5"},
    {"Lockheed Martin Prepar3D v6", "Velmora Plugin for Lockheed Martin Prepar3D v6", "VePluginP3D6.exe", true,
     "Lockheed Martin/Prepar3D v6"},
};

} // namespace

P3dAddonInstaller::P3dAddonInstaller(const InstallerEnvironment &env)
    : m_log(Logger::instance())
    , m_env(env)
    , m_roamingDataFolder(env.roamingAppData)
    , m_win32Folder(env.win32Folder())
    , m_win64Folder(env.win64Folder())
{
}

void P3dAddonInstaller::detect(TreeNode *parent)
{
    // Versions 1 to 3 are looked for only when the win32 repository exists, and versions 4 to 6
    // only when win64 does.
    if (m_env.fs.isDir(m_win32Folder))
        for (int index = 0; index < 3; ++index)
            if (m_enabled[index])
                detectVersion(parent, index);
    if (m_env.fs.isDir(m_win64Folder))
        for (int index = 3; index < 6; ++index)
            if (m_enabled[index])
                detectVersion(parent, index);
}

void P3dAddonInstaller::detectVersion(TreeNode *parent, int index)
{
    // Keeps Versions[index] within the table's six rows.
    if (index < 0 || index >= 6)
        return;
    const Version &version = Versions[index];
    P3dAddonEntry entry;
    entry.version = index;
    entry.addonName = QString::fromLatin1(version.addonName);
    entry.programPath = InstallerFs::join(version.win64 ? m_win64Folder : m_win32Folder,
                                          QString::fromLatin1(version.program));
    entry.simulatorName = QString::fromLatin1(version.simulatorName);
    entry.prepar3dFolder = InstallerFs::join(m_roamingDataFolder, QString::fromLatin1(version.folder));
    entry.exeXmlPath = InstallerFs::join(entry.prepar3dFolder, QStringLiteral("EXE.xml"));
    entry.configPath = InstallerFs::join(entry.prepar3dFolder, QStringLiteral("Prepar3D.cfg"));
    // A version is skipped without any log block unless both its plug-in program and its config
    // file exist.
    if (!m_env.fs.exists(entry.programPath) || !m_env.fs.exists(entry.configPath))
        return;

    writeBlock(m_log, QStringLiteral(":: Checking the installation of %1").arg(entry.simulatorName));
    entry.row = makeRow(parent, entry.simulatorName, entry.prepar3dFolder);
    // The appended copy shares the row pointer, so setting the status afterwards through entry.row
    // still reaches the same row.
    m_entries << entry;
    // ExeXmlCheck only tells whether the add-on is already registered: yes gives Installed, no
    // gives the empty status. The row stays unticked either way.
    entry.row->setStatus(updateExeXml(m_env.fs, entry, ExeXmlCheck) ? QStringLiteral("Installed") : QString());
    m_log->writeInfo("   Found at: %s", qUtf8Printable(entry.prepar3dFolder));
}

void P3dAddonInstaller::install()
{
    for (const P3dAddonEntry &entry : std::as_const(m_entries)) {
        if (!entry.row->checked())
            continue;
        writeBlock(m_log, QStringLiteral(":: Install plugin for %1").arg(entry.simulatorName));
        m_log->writeInfo("   Updating the EXE.xml file to trigger the plugin.");
        // editExeXml returns false only for a file that cannot be read, parsed or written, and
        // endInstall turns that into a ticked row marked Failed.
        endInstall(m_log, entry.row, editExeXml(m_log, m_env.fs, entry, ExeXmlAdd));
    }
}

void P3dAddonInstaller::uninstall()
{
    for (const P3dAddonEntry &entry : std::as_const(m_entries)) {
        if (!entry.row->checked())
            continue;
        writeBlock(m_log, QStringLiteral(":: Uninstall plugin for %1").arg(entry.simulatorName));
        m_log->writeInfo("   Removing the plugin from the EXE.xml file.");
        endUninstall(m_log, entry.row, editExeXml(m_log, m_env.fs, entry, ExeXmlRemove));
    }
}

} // namespace Installer
