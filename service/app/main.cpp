/*
 * Starts the service process. It names the application, exits quietly when the single-instance
 * claim fails, then sets up logging and configuration and shows the splash. Next it loads
 * resources, the variable client and the board models, then shows the main window minimised and
 * runs the event loop. Afterwards each unique_ptr is reset in turn, ending with the QApplication.
 */
#include "catalog/VarClient.h"
#include "common/AppPaths.h"
#include "common/AppStartup.h"
#include "common/Logger.h"
#include "platform/NativeEventFilter.h"
#include "platform/SingleInstance.h"
#include "service/boards/BoardModels.h"
#include "service/ui/FrmPrincipal.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QSplashScreen>
#include <QSysInfo>

#include <lua.hpp>

#include <memory>

namespace {

const AppStartup::Program program{"VeService", "Velmora Service", "1.0.0.0"};

const char *const bannerArt[] = {
    " __     __   _                           ",
    " \\ \\   / /__| |_ __ ___   ___  _ __ __ _ ",
    "  \\ \\ / / _ \\ | '_ ` _ \\ / _ \\| '__/ _` |",
    "   \\ V /  __/ | | | | | | (_) | | | (_| |",
    "    \\_/ \\___|_|_| |_| |_|\\___/|_|  \\__,_|",
    "                          S e r v i c e  ",
};

// The lines printed under the banner art: title, version and CPU architecture, the current local
// time, the running Qt version, and the Lua version from its header macros.
QStringList bannerFacts()
{
    return {QStringLiteral("%1 - Release v%2, on architecture %3.")
                .arg(QLatin1String(program.title), QLatin1String(program.version), QSysInfo::currentCpuArchitecture()),
            QStringLiteral("Production on %1.").arg(QDateTime::currentDateTime().toString(Qt::TextDate)),
            QStringLiteral("Build with Qt v%1.").arg(QLatin1String(qVersion())),
            QStringLiteral("Using LUA for scripting language v%1.%2.%3.")
                .arg(QLatin1String(LUA_VERSION_MAJOR), QLatin1String(LUA_VERSION_MINOR),
                     QLatin1String(LUA_VERSION_RELEASE))};
}

} // namespace

int main(int argc, char *argv[])
{
    auto app = std::make_unique<QApplication>(argc, argv);
    AppStartup::nameApplication(program);
    // Relative paths such as splash.png then resolve against the executable's folder, not the
    // launch folder.
    QDir::setCurrent(QCoreApplication::applicationDirPath());

    auto guard = AppStartup::claimSingleInstance(program);
    if (!guard) {
        // The QApplication is destroyed before returning, as it is at the end of main.
        app.reset();
        return 0;
    }

    Logger *log = Logger::instance();
    log->level = Logger::All;
    log->consoleEcho = true;
    log->fileName = AppPaths::logFile(QLatin1String(program.name));
    log->clear();
    log->writeBanner(bannerArt, bannerFacts());
    AppStartup::loadConfig(log, program);

    // A splash.png beside the executable takes precedence over the embedded one. A picture that
    // fails to load is null, and then no splash is shown or finished.
    auto splashPicture = std::make_unique<QPixmap>(QFile::exists(QStringLiteral("splash.png"))
                                                       ? QStringLiteral("splash.png")
                                                       : QStringLiteral(":/Resources/splash.png"));
    auto splash = std::make_unique<QSplashScreen>(*splashPicture);
    if (!splashPicture->isNull()) {
        splash->show();
        // Lets the splash paint before the start-up steps below hold up the event loop.
        QCoreApplication::processEvents();
    }

    AppStartup::loadResources(log, AppStartup::FontLog::Announce);

    // Creates the variable client singleton before the board models register and the window is
    // built.
    VarClient::instance();
    log->writeInfo("- Load VarClient");
    registerBoardModels();

    auto filter = AppStartup::installEventFilter(app.get(), log);
    AppStartup::writeRunning(log);

    auto window = std::make_unique<FrmPrincipal>();
    window->showMinimized();
    if (!splashPicture->isNull())
        splash->finish(window.get());

    const int result = QApplication::exec();

    // The window goes first. The native filter is removed from the application before the filter
    // object is deleted, so the application never holds a deleted filter. The instance guard is
    // released just before the QApplication.
    window.reset();
    app->removeNativeEventFilter(filter.get());
    filter.reset();
    splash.reset();
    splashPicture.reset();
    guard.reset();
    app.reset();
    return result;
}
