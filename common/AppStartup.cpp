/*
 * Start-up steps each program calls in turn: naming and styling the application, claiming its
 * single running copy, loading its configuration, registering resource packs and fonts, installing
 * the native event filter and logging the final lines. Every step writes its progress to the
 * logger it is given.
 */
#include "common/AppStartup.h"

#include "common/AppPaths.h"
#include "common/ConfigCheck.h"
#include "common/Logger.h"
#include "platform/MessageBox.h"
#include "platform/NativeEventFilter.h"
#include "platform/SingleInstance.h"
#include "resources/FontSubstitutes.h"

#include <QApplication>
#include <QDirIterator>
#include <QFontDatabase>
#include <QResource>
#include <QStyleFactory>

namespace AppStartup {

namespace {

// A missing pack is logged as an error and start-up goes on without it.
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

void nameApplication(const Program &program)
{
    QApplication::setApplicationName(QString::fromLatin1(program.title));
    QApplication::setApplicationVersion(QString::fromLatin1(program.version));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

std::unique_ptr<SingleInstance> claimSingleInstance(const Program &program)
{
    // The single-instance key is a fixed prefix plus the program name, so different programs never
    // block each other.
    auto guard = std::make_unique<SingleInstance>(QStringLiteral("Velmora.") + QLatin1String(program.name));
    if (guard->tryAcquire())
        return guard;
    MessageBox::warning(nullptr, QStringLiteral("Warning !"),
                        QStringLiteral("An instance of this application is running !"), QMessageBox::Ok);
    return nullptr;
}

void loadConfig(Logger *log, const Program &program)
{
    // The file is given to ConfigCheck before loggerLevel is asked, because the level is read from
    // that file.
    const QString configPath = AppPaths::configFile(QLatin1String(program.name));
    log->writeInfo("- Loading configurations: %s", qUtf8Printable(configPath));
    const QString owner = QLatin1String(program.name);
    ConfigCheck::useFile(owner, configPath);
    ConfigCheck::loggerLevel(owner);
}

void loadResources(Logger *log, FontLog fontLog)
{
    registerPack(log, AppPaths::resourceFile(QStringLiteral("FeatherIcons.rcc")));
    registerPack(log, AppPaths::resourceFile(QStringLiteral("Fonts.rcc")));
    if (fontLog == FontLog::Announce)
        log->writeInfo("- Load all fonts from resources.");
    // Fonts are found by walking the resource root, so only packs registered just above
    // contribute. A font that fails to load gets id -1, which only TraceEach shows.
    QDirIterator fonts(QStringLiteral(":"), {QStringLiteral("*.ttf")}, QDir::Files, QDirIterator::Subdirectories);
    while (fonts.hasNext()) {
        const QString font = fonts.next();
        const int id = QFontDatabase::addApplicationFont(font);
        if (fontLog == FontLog::TraceEach)
            log->writeTrace("Load font: %d - %s", id, qUtf8Printable(font));
    }
    // Substitutes are installed after every font is added.
    FontSubstitutes::install();
}

std::unique_ptr<NativeEventFilter> installEventFilter(QApplication *app, Logger *log)
{
    log->writeInfo("- Load Native event filter.");
    // The application keeps only a raw pointer to the filter, so the returned owner must live for
    // as long as the filter stays installed.
    auto filter = std::make_unique<NativeEventFilter>(traceToLog);
    app->installNativeEventFilter(filter.get());
    return filter;
}

void writeRunning(Logger *log)
{
    log->writeInfo("- Load main interface window.");
    log->writeInfo("- All resources is loaded.");
    log->writeInfo("- Application is running.");
    // The newline is passed as an argument to "%s", which adds an empty line after the start-up
    // block.
    log->writeInfo("%s", "\n");
}

} // namespace AppStartup
