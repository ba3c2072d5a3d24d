/*
 * Makes a row for the service program when it is in the win64 repository, and adds or removes its
 * start-up value in the Run store for a ticked row. The row shows Startup when the value exists
 * and Installed otherwise, and it is refreshed after every write. detect() must run first: until
 * it finds the program, m_row stays null and install() and uninstall() do nothing.
 */
#include "installer/ServiceAutostart.h"

#include "common/Logger.h"
#include "installer/ModuleSteps.h"
#include "installer/TreeNode.h"

#include <QCoreApplication>

namespace Installer {

const QString ServiceAutostart::ValueName = QStringLiteral("Velmora Service");

ServiceAutostart::ServiceAutostart(const InstallerEnvironment &env)
    : m_log(Logger::instance())
    , m_env(env)
{
}

QString ServiceAutostart::programPath() const
{
    return InstallerFs::join(m_env.win64Folder(), QStringLiteral("VeService.exe"));
}

QString ServiceAutostart::runValueData() const
{
    // Native separators of the machine the value is for, whatever this one uses.
    QString path = programPath();
    // For example, C:/Repo/win64/VeService.exe becomes "C:\Repo\win64\VeService.exe", quotes
    // included.
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return QLatin1Char('"') + path + QLatin1Char('"');
}

bool ServiceAutostart::isRegistered() const
{
    return m_env.runKey.contains(ValueName);
}

void ServiceAutostart::updateStatus()
{
    m_row->setStatus(isRegistered() ? QStringLiteral("Startup") : QStringLiteral("Installed"));
}

void ServiceAutostart::writeRunValue()
{
    if (!m_env.runKey.setValue(ValueName, runValueData()))
        m_log->writeError("   Failed to write the startup value: %s", qUtf8Printable(m_env.runKey.fileName()));
    // The status is refreshed even after a failed write, so it shows what the store holds.
    updateStatus();
}

void ServiceAutostart::detect(TreeNode *group)
{
    ModuleSteps::writeBlock(m_log, QStringLiteral(":: Checking the installation of %1").arg(ValueName));
    if (!m_env.fs.isFile(programPath())) {
        m_log->writeInfo("   Not found . . .");
        return;
    }
    m_log->writeInfo("   Found at: %s", qUtf8Printable(programPath()));
    // Parented to the application object, which deletes it when the application object itself is
    // destroyed.
    m_row = new TreeNode(group, QCoreApplication::instance());
    m_row->setIcon(QStringLiteral("://FeatherIcons/settings.svg"));
    m_row->setText(ValueName);
    updateStatus();
    m_row->checkable = true;
    m_row->setChecked(false);
    m_row->setLocation(QStringLiteral("Start automatically"));
}

void ServiceAutostart::install()
{
    // Nothing is done when the value is already registered; uninstall() mirrors this with the
    // opposite test.
    if (!m_row || !m_row->checked() || isRegistered())
        return;
    ModuleSteps::writeBlock(m_log, QStringLiteral(":: Install %1 to startup.").arg(ValueName));
    writeRunValue();
}

void ServiceAutostart::uninstall()
{
    if (!m_row || !m_row->checked() || !isRegistered())
        return;
    ModuleSteps::writeBlock(m_log, QStringLiteral(":: Remove %1 from startup.").arg(ValueName));
    if (!m_env.runKey.remove(ValueName))
        m_log->writeError("   Failed to remove the startup value: %s", qUtf8Printable(m_env.runKey.fileName()));
    updateStatus();
}

} // namespace Installer
