#include "common/AppPaths.h"
#include "common/Config.h"
#include "common/Logger.h"
#include "installer/FrmPrincipal.h"
#include "installer/InstallerEnvironment.h"
#include "platform/MessageBox.h"
#include "platform/NativeEventFilter.h"
#include "platform/SingleInstance.h"
#include "resources/FontSubstitutes.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFontDatabase>
#include <QPixmap>
#include <QResource>
#include <QSplashScreen>
#include <QStyleFactory>

#include <memory>

namespace {

const char *const programName = "VeInstaller";
const char *const applicationName = "Velmora Installer";
const char *const applicationVersion = "1.0.0.0";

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

void writeBanner(Logger *log)
{
    const QByteArray dashes(79, '-');
    log->writeInfo("%s", dashes.constData());
    for (const char *line : bannerArt)
        log->writeInfo("%s", line);
    log->writeInfo("%s", "");
    log->writeInfo("%s", dashes.constData());
    log->writeInfo(" %s - Version: %s", applicationName, applicationVersion);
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
    // The root folder may be given relative to where the program was started.
    const Installer::InstallerEnvironment environment(Installer::InstallerEnvironment::rootFromEnvironment());
    QDir::setCurrent(QCoreApplication::applicationDirPath());

    auto guard = std::make_unique<SingleInstance>(QStringLiteral("Velmora.VeInstaller"));
    if (!guard->tryAcquire()) {
        MessageBox::warning(nullptr, QStringLiteral("Warning !"),
                            QStringLiteral("An instance of this application is running !"), QMessageBox::Ok);
        return 0;
    }

    auto splash = std::make_unique<QSplashScreen>(QPixmap(QStringLiteral(":/Resources/splash.png")));
    splash->show();
    QCoreApplication::processEvents();

    Logger *log = Logger::instance();
    log->level = Logger::Info;
    log->consoleEcho = true;
    log->timeStamp = true;
    log->fileName = AppPaths::logFile(QLatin1String(programName));
    log->clear();
    writeBanner(log);

    const QString configPath = AppPaths::configFile(QLatin1String(programName));
    log->writeInfo("- Loading configurations: %s", qUtf8Printable(configPath));
    Config *config = Config::instance();
    config->fileName = configPath;
    log->setLevel(config->getString(QStringLiteral("Logger.Level"), QStringLiteral("info")));

    registerPack(log, AppPaths::resourceFile(QStringLiteral("FeatherIcons.rcc")));
    registerPack(log, AppPaths::resourceFile(QStringLiteral("Fonts.rcc")));
    QDirIterator fonts(QStringLiteral(":"), {QStringLiteral("*.ttf")}, QDir::Files, QDirIterator::Subdirectories);
    while (fonts.hasNext()) {
        const QString font = fonts.next();
        log->writeTrace("Load font: %d - %s", QFontDatabase::addApplicationFont(font), qUtf8Printable(font));
    }
    FontSubstitutes::install();

    log->writeInfo("- Load Native event filter.");
    auto filter = std::make_unique<NativeEventFilter>(traceToLog);
    app->installNativeEventFilter(filter.get());

    log->writeInfo("- Load main interface window.");
    log->writeInfo("- All resources is loaded.");
    log->writeInfo("- Application is running.");
    log->writeInfo("%s", "\n");

    auto window = std::make_unique<Installer::FrmPrincipal>(environment);
    window->show();
    splash->finish(window.get());

    const int result = QApplication::exec();

    window.reset();
    app->removeNativeEventFilter(filter.get());
    filter.reset();
    splash.reset();
    guard.reset();
    app.reset();
    return result;
}
