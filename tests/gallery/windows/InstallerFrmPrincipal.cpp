// The installer's window on a copy of the demo machine, which has a row of
// every kind: not installed, installed, to upgrade (ticked), and the service.
#include "gallery/Gallery.h"

#include "common/Logger.h"
#include "installer/FrmPrincipal.h"
#include "installer/InstallerFixture.h"

#include <QCoreApplication>
#include <QTabWidget>

VE_GALLERY_WINDOW(InstallerFrmPrincipal)
{
    FakeRoot machine;
    if (!machine.loadDemo()) {
        shots.fail(QStringLiteral("Installer_FrmPrincipal: the demo machine could not be copied"));
        return;
    }
    // Its title, version and log tab as the installer program has them.
    const QString name = QCoreApplication::applicationName();
    const QString version = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationName(QStringLiteral("Velmora Installer"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0.0"));
    Logger *log = Logger::instance();
    const QString serviceLog = log->fileName;
    log->fileName = QStringLiteral("../data/log/VeInstaller.log");
    log->clear();
    {
        const Installer::InstallerEnvironment environment(machine.root());
        Installer::FrmPrincipal window(environment);
        shots.shootTabs(&window, window.findChild<QTabWidget *>(QStringLiteral("tabWidget")),
                        QStringLiteral("Installer_FrmPrincipal"));
    }
    log->fileName = serviceLog;
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setApplicationVersion(version);
}
