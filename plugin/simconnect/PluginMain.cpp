/*
 * Runs the plug-in program: pluginMain records the build, refuses a second instance, installs the
 * Ctrl+C handler and calls PluginInit. PluginInit sets up the log, writes the banner, registers
 * the variable providers and starts the services on a simulator link. The event loop runs until
 * quit; then the services are stopped and deleted, the closing log lines are written, and the
 * instance guard is released last.
 */
#include "plugin/simconnect/PluginMain.h"

#include "common/ConfigCheck.h"
#include "common/Logger.h"
#include "platform/Console.h"
#include "platform/ConsoleControl.h"
#include "platform/SingleInstance.h"
#include "plugin/core/PluginBanner.h"
#include "plugin/core/Services.h"
#include "plugin/core/TestHookLink.h"
#include "plugin/core/VarServer.h"
#include "plugin/core/VarServerUniversal.h"
#include "platform/TestHooks.h"
#include "plugin/simconnect/FsSimConnectManager.h"
#include "plugin/simconnect/FsVarBaseMapper.h"
#include "plugin/simconnect/PluginBuild.h"
#include "plugin/simconnect/VarServerFsFsuipc.h"
#include "plugin/simconnect/VarServerFsSimconnectEvent.h"
#include "plugin/simconnect/VarServerFsSimconnectVar.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>

#include <cstdio>
#include <cstring>

namespace {

const char *const InstanceKey = "Velmora.VePlugin";
const char *const MinimizeArgument = "--minimize";

const char *const bannerTitle[] = {
    " #   #  #####  #      #   #   ###   ####    ###",
    " #   #  #      #      ## ##  #   #  #   #  #   #",
    " #   #  ####   #      # # #  #   #  ####   #####",
    "  # #   #      #      #   #  #   #  #  #   #   #",
    "   #    #####  #####  #   #   ###   #   #  #   #",
    "",
    " ####   #      #   #   ####  #####  #   #",
    " #   #  #      #   #  #        #    ##  #",
    " ####   #      #   #  #  ##    #    # # #",
    " #      #      #   #  #   #    #    #  ##",
    " #      #####   ###    ####  #####  #   #",
};

// Ctrl+C only asks the event loop to quit, so the closing lines get written;
// every other console event is left to the default handling, which ends the process.
bool ConsoleCtrlHandler(quint32 controlType)
{
    if (controlType != ConsoleControl::CtrlC)
        return false;
    // Without an application there is nothing to quit; the call is queued, so quit runs from the
    // event loop rather than inside the handler.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
    return true;
}

// Console echo of the plug-in's log: errors in light red; the levelled writer
// shows fatal, error and warning lines in light magenta, light red and yellow.
void colouredConsoleLine(int level, bool levelled, const QByteArray &line)
{
    // Levelled levels 1 to 3 pick from the table, so level 2 gives 12; level 0 and anything above
    // 3 keep 0, and the line is written without touching the console colour.
    quint16 colour = 0;
    if (levelled) {
        static constexpr quint16 levelColours[4] = {0, 13, 12, 14};
        if (level >= 1 && level <= 3)
            colour = levelColours[level];
    } else if (level == Logger::Error) {
        colour = 12;
    }
    Console *const console = Console::instance();
    if (colour)
        console->setColor(colour, 0);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    // Only a line that changed the colour switches it back to 7.
    if (colour)
        console->setColor(7, 0);
}

void writeBanner(Logger *logger, const PluginBuild &build)
{
    writePluginBanner(logger, bannerTitle, build.bannerText, PluginBuild::ApplicationName, PluginBuild::Release);
    const QByteArray separator(79, '-');
    logger->writeInfo("- Press CTRL+C to finish.");
    logger->writeInfo("%s", separator.constData());
    logger->writeInfo("- Plugin initialization.");
    logger->writeInfo("- Loading configurations: %s", qUtf8Printable(build.configFile()));
}

} // namespace

Services *PluginInit(const PluginBuild &build, ISimulatorLink *link)
{
    Logger *const logger = Logger::instance();
    // The sink and level are set before the banner, so every startup line is echoed through
    // colouredConsoleLine.
    logger->setConsoleSink(colouredConsoleLine);
    logger->level = Logger::All;
    logger->consoleEcho = true;
    logger->fileName = build.logFile();
    logger->clear();

    writeBanner(logger, build);

    ConfigCheck::useFile(QLatin1String(build.target), build.configFile());
    ConfigCheck::loggerLevel(QLatin1String(build.target));

    // Made once the log is set up: the link logs its library load.
    VarServer *server = VarServer::instance();
    server->setProvider(VarServer::ProviderSimConnectEvent, new VarServerFsSimconnectEvent);
    server->setProvider(VarServer::ProviderSimConnectVar, new VarServerFsSimconnectVar);
    server->setProvider(VarServer::ProviderUniversal,
                        new VarServerUniversal([]() -> CatalogTranslator * { return new FsVarBaseMapper; }));
    server->setProvider(VarServer::ProviderFsuipc, new VarServerFsFsuipc);
    if (!link)
        link = FsSimConnect::Manager::instance();

    // The caller owns the returned services; pluginMain stops and deletes them.
    auto *services = new Services(link);
    services->start();
    return services;
}

int pluginMain(int argc, char **argv, const PluginBuild &build)
{
    PluginBuild::setCurrent(build);
    QCoreApplication app(argc, argv);
    // Relative paths then resolve from the program's folder rather than the launch folder.
    QDir::setCurrent(QCoreApplication::applicationDirPath());

    bool minimize = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], MinimizeArgument) == 0)
            minimize = true;

    SingleInstance guard(QString::fromLatin1(InstanceKey));
    // A second copy exits with 0 before any log or service is set up.
    if (!guard.tryAcquire())
        return 0;

    ConsoleControl::setHandler(ConsoleCtrlHandler);

    // VE_TEST_LINK_STATE, when set, gives the server its state in place of the SimConnect link.
    static TestHookLink hookLink;
    // A negative test state means no hook, and PluginInit falls back to the SimConnect manager.
    Services *services = PluginInit(build, TestHooks::linkState() >= 0 ? &hookLink : nullptr);

    if (minimize)
        Console::instance()->minimizeWindow();

    const int result = app.exec();

    Logger *const logger = Logger::instance();
    if (services) {
        // Stopped before deletion, and both happen before the closing lines, so those lines end
        // the log.
        services->stop();
        delete services;
    }
    logger->writeInfo("- Unloading and flush logger.");
    logger->writeInfo(".");
    logger->writeInfo("#EOF#");

    // Released only after the log is closed, so a new instance cannot start while this one is
    // still writing.
    guard.release();
    return result;
}
