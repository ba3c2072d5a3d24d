/*
 * Starts the installer's GUI. The program is named, the installer's root is fixed from the
 * environment, and it returns 0 at once when another instance already holds the single-instance
 * guard. It then shows a splash, sets up the shared logger, loads config and resources, and
 * installs the native event filter before opening the main window. After the event loop ends,
 * objects are destroyed in an explicit order rather than left to the unique_ptr declaration order.
 */
#include "common/AppPaths.h"
#include "common/AppStartup.h"
#include "common/Logger.h"
#include "installer/FrmPrincipal.h"
#include "installer/InstallerEnvironment.h"
#include "platform/NativeEventFilter.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QSplashScreen>

#include <memory>

namespace {

const AppStartup::Program program{"VeInstaller", "Velmora Installer", "1.0.0.0"};

const char *const bannerArt[] = {
    " __     __   _                           ",
    " \\ \\   / /__| |_ __ ___   ___  _ __ __ _ ",
    "  \\ \\ / / _ \\ | '_ ` _ \\ / _ \\| '__/ _` |",
    "   \\ V /  __/ | | | | | | (_) | | | (_| |",
    "    \\_/ \\___|_|_| |_| |_|\\___/|_|  \\__,_|",
    "  ___           _        _ _           ",
    " |_ _|_ __  ___| |_ __ _| | | ___ _ __ ",
    "  | || '_ \\/ __| __/ _` | | |/ _ \\ '__|",
    "  | || | | \\__ \\ || (_| | | |  __/ |   ",
    " |___|_| |_|___/\\__\\__,_|_|_|\\___|_|   ",
    "                                       ",
};

} // namespace

int main(int argc, char *argv[])
{
    auto app = std::make_unique<QApplication>(argc, argv);
    AppStartup::nameApplication(program);
    // The root folder may be given relative to where the program was started.
    const Installer::InstallerEnvironment environment(Installer::InstallerEnvironment::rootFromEnvironment());
    // The environment is built before the current folder changes, so its root is read against the
    // starting folder; every relative path after this line resolves against the program's own
    // folder.
    QDir::setCurrent(QCoreApplication::applicationDirPath());

    auto guard = AppStartup::claimSingleInstance(program);
    // A second copy exits with status 0 before any window or log file is touched.
    if (!guard)
        return 0;

    auto splash = std::make_unique<QSplashScreen>(QPixmap(QStringLiteral(":/Resources/splash.png")));
    splash->show();
    // Lets the splash paint before the slower logging, config and resource loading below.
    QCoreApplication::processEvents();

    Logger *log = Logger::instance();
    log->level = Logger::Info;
    log->consoleEcho = true;
    log->timeStamp = true;
    log->fileName = AppPaths::logFile(QLatin1String(program.name));
    log->clear();
    log->writeBanner(bannerArt, {QStringLiteral("%1 - Version: %2").arg(QLatin1String(program.title),
                                                                         QLatin1String(program.version))});
    AppStartup::loadConfig(log, program);
    AppStartup::loadResources(log, AppStartup::FontLog::TraceEach);
    auto filter = AppStartup::installEventFilter(app.get(), log);
    AppStartup::writeRunning(log);

    auto window = std::make_unique<Installer::FrmPrincipal>(environment);
    window->show();
    // QSplashScreen::finish waits until the main window is shown and then closes the splash.
    splash->finish(window.get());

    const int result = QApplication::exec();

    // The window goes first, and the filter is removed from the application before it is freed, so
    // the application never calls a destroyed filter; the guard is released before the application
    // itself.
    window.reset();
    app->removeNativeEventFilter(filter.get());
    filter.reset();
    splash.reset();
    guard.reset();
    app.reset();
    return result;
}
