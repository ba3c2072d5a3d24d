#include "common/AppPaths.h"
#include "common/Config.h"
#include "common/Logger.h"
#include "platform/MessageBox.h"
#include "platform/NativeEventFilter.h"
#include "platform/SingleInstance.h"
#include "resources/FontSubstitutes.h"
#include "service/boards/BoardModels.h"
#include "service/core/VarClient.h"
#include "service/ui/FrmPrincipal.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QPixmap>
#include <QResource>
#include <QSplashScreen>
#include <QStyleFactory>
#include <QSysInfo>

#include <lua.hpp>

#include <memory>

namespace {

const char *const programName = "VeService";
const char *const applicationName = "Velmora Service";
const char *const applicationVersion = "1.0.0.0";

const char *const bannerArt[] = {
    " __     __   _                           ",
    " \\ \\   / /__| |_ __ ___   ___  _ __ __ _ ",
    "  \\ \\ / / _ \\ | '_ ` _ \\ / _ \\| '__/ _` |",
    "   \\ V /  __/ | | | | | | (_) | | | (_| |",
    "    \\_/ \\___|_|_| |_| |_|\\___/|_|  \\__,_|",
    "                          S e r v i c e  ",
};

void writeBanner(Logger *log)
{
    const QByteArray dashes(79, '-');
    log->writeInfo("%s", dashes.constData());
    for (const char *line : bannerArt)
        log->writeInfo("%s", line);
    log->writeInfo("%s", "");
    log->writeInfo("%s", dashes.constData());
    log->writeInfo(" %s - Release v%s, on architecture %s.", applicationName, applicationVersion,
                   qUtf8Printable(QSysInfo::currentCpuArchitecture()));
    log->writeInfo(" Production on %s.", qUtf8Printable(QDateTime::currentDateTime().toString(Qt::TextDate)));
    log->writeInfo(" Build with Qt v%s.", qVersion());
    log->writeInfo(" Using LUA for scripting language v%s.%s.%s.", LUA_VERSION_MAJOR, LUA_VERSION_MINOR,
                   LUA_VERSION_RELEASE);
    log->writeInfo("%s", dashes.constData());
}

void registerPack(Logger *log, const QString &path)
{
    if (QResource::registerResource(path))
        log->writeInfo("- Resource %s registered.", qUtf8Printable(path));
    else
        log->writeError("# Resource %s not found.", qUtf8Printable(path));
}

void traceToLog(const char *line)
{
    Logger::instance()->writeTrace("%s", line);
}

} // namespace

int main(int argc, char *argv[])
{
    auto app = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(applicationName));
    QApplication::setApplicationVersion(QString::fromLatin1(applicationVersion));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QDir::setCurrent(QCoreApplication::applicationDirPath());

    auto guard = std::make_unique<SingleInstance>(QStringLiteral("Velmora.VeService"));
    if (!guard->tryAcquire()) {
        MessageBox::warning(nullptr, QStringLiteral("Warning !"),
                            QStringLiteral("An instance of this application is running !"), QMessageBox::Ok);
        guard.reset();
        app.reset();
        return 0;
    }

    Logger *log = Logger::instance();
    log->level = Logger::All;
    log->consoleEcho = true;
    log->fileName = AppPaths::logFile(QLatin1String(programName));
    log->clear();
    writeBanner(log);

    const QString configPath = AppPaths::configFile(QLatin1String(programName));
    log->writeInfo("- Loading configurations: %s", qUtf8Printable(configPath));
    Config *config = Config::instance();
    config->fileName = configPath;
    log->setLevel(config->getString(QStringLiteral("Logger.Level"), QStringLiteral("info")));

    auto splashPicture = std::make_unique<QPixmap>(QFile::exists(QStringLiteral("splash.png"))
                                                       ? QStringLiteral("splash.png")
                                                       : QStringLiteral(":/Resources/splash.png"));
    auto splash = std::make_unique<QSplashScreen>(*splashPicture);
    if (!splashPicture->isNull()) {
        splash->show();
        QCoreApplication::processEvents();
    }

    registerPack(log, AppPaths::resourceFile(QStringLiteral("FeatherIcons.rcc")));
    registerPack(log, AppPaths::resourceFile(QStringLiteral("Fonts.rcc")));

    log->writeInfo("- Load all fonts from resources.");
    QDirIterator fonts(QStringLiteral(":"), {QStringLiteral("*.ttf")}, QDir::Files, QDirIterator::Subdirectories);
    while (fonts.hasNext())
        QFontDatabase::addApplicationFont(fonts.next());
    FontSubstitutes::install();

    VarClient::instance();
    log->writeInfo("- Load VarClient");
    registerBoardModels();

    log->writeInfo("- Load Native event filter.");
    auto filter = std::make_unique<NativeEventFilter>(traceToLog);
    app->installNativeEventFilter(filter.get());

    log->writeInfo("- Load main interface window.");
    log->writeInfo("- All resources is loaded.");
    log->writeInfo("- Application is running.");
    log->writeInfo("%s", "\n");

    auto window = std::make_unique<FrmPrincipal>();
    window->showMinimized();
    if (!splashPicture->isNull())
        splash->finish(window.get());

    const int result = QApplication::exec();

    window.reset();
    app->removeNativeEventFilter(filter.get());
    filter.reset();
    splash.reset();
    splashPicture.reset();
    guard.reset();
    app.reset();
    return result;
}
