// The plug-in as X-Plane sees it: the five entry points, called by name on
// X-Plane's own thread, and the flight-loop callback. The network side runs on
// a thread of the plug-in's own with its own Qt application; the two sides meet
// only in the flight-loop managers and the log.
#include "common/ConfigCheck.h"
#include "common/Logger.h"
#include "common/SafeText.h"
#include "platform/SingleInstance.h"
#include "plugin/core/PluginBanner.h"
#include "plugin/core/RunningLink.h"
#include "plugin/core/Services.h"
#include "plugin/core/VarServer.h"
#include "plugin/core/VarServerUniversal.h"
#include "plugin/xplane/VarServerXpcmd.h"
#include "plugin/xplane/VarServerXpdr.h"
#include "plugin/xplane/XpDataRefs.h"
#include "plugin/xplane/XpServer.h"
#include "plugin/xplane/XpVarBaseMapper.h"
#include "plugin/xplane/XplmApi.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <mutex>

#include <pthread.h>

#define VE_XPLANE_ENTRY extern "C" __attribute__((visibility("default")))

namespace {

const char *const ConfigFile = "Resources/plugins/VePlugin/VePluginXP11.ini";
const char *const LogFile = "Resources/plugins/VePlugin/VePluginXP11.log";
const char *const PluginName = "Velmora Plugin";
const char *const PluginSignature = "Velmora Plugin for X-Plane 11 - x64 - Internal";
const char *const DescriptionFormat = "%s - Version %s";
const char *const Version = "1.0.0.0";
const char *const InstanceKey = "Velmora.VePlugin";
const char *const SimulatorLine = "Laminar Research X-Plane 11 - x64";
constexpr size_t TextSize = 128;  // of each of XPluginStart's buffers that we write
constexpr float FlightLoopInterval = 0.016f;

const char *const bannerTitle[] = {
    R"( __     __   _                               __  ______    _ _ )",
    R"( \ \   / /__| |_ __ ___   ___  _ __ __ _     \ \/ /  _ \  / / |)",
    R"(  \ \ / / _ \ | '_ ` _ \ / _ \| '__/ _` |     \  /| |_) | | | |)",
    R"(   \ V /  __/ | | | | | | (_) | | | (_| |     /  \|  __/  | | |)",
    R"(    \_/ \___|_|_| |_| |_|\___/|_|  \__,_|    /_/\_\_|     |_|_|)",
};

// X-Plane's side, used on X-Plane's thread only.
XpServer *flightLoopServer = nullptr;
pthread_t pluginThread;
bool pluginThreadRunning = false;

// The plug-in thread's side.
Services *coreServices = nullptr;
RunningLink alwaysRunning;  // no simulator link to wait for: every request is answered at once

// The end request for the plug-in thread's event loop. A disable may come
// before the thread has built its application: the request is then kept and
// the loop never starts.
std::mutex loopMutex;
QCoreApplication *loopApplication = nullptr;
bool loopEndRequested = false;

float flightLoopCallback(float, float, int, void *)
{
    if (flightLoopServer)
        flightLoopServer->process();
    return FlightLoopInterval;
}

void writeBanner(Logger *logger)
{
    writePluginBanner(logger, bannerTitle, SimulatorLine, PluginName, Version);
    logger->writeInfo("- Plugin initialization.");
    logger->writeInfo("- Loading configurations: %s", ConfigFile);
}

// The X-Plane providers join the process-wide server once; it keeps them, and
// every id they gave, across disables.
void addXPlaneProviders()
{
    static bool added = false;
    if (added)
        return;
    added = true;
    VarServer *server = VarServer::instance();
    server->setProvider(VarServer::ProviderUniversal,
                        new VarServerUniversal([]() -> CatalogTranslator * { return new XpVarBaseMapper; }));
    server->setProvider(VarServer::ProviderXPlaneCommand, new VarServerXpcmd);
    server->setProvider(VarServer::ProviderXPlaneDataRef, new VarServerXpdr);
}

void *pluginThreadMain(void *)
{
    int argc = 0;
    char *argv[] = {nullptr};
    QCoreApplication application(argc, argv);
    bool endRequested;
    {
        std::lock_guard<std::mutex> lock(loopMutex);
        loopApplication = &application;
        endRequested = loopEndRequested;
    }
    addXPlaneProviders();
    coreServices = new Services(&alwaysRunning);
    coreServices->start();
    if (!endRequested)
        application.exec();
    coreServices->stop();
    delete coreServices;
    coreServices = nullptr;
    {
        std::lock_guard<std::mutex> lock(loopMutex);
        loopApplication = nullptr;
    }
    return nullptr;
}

void endPluginLoop()
{
    std::lock_guard<std::mutex> lock(loopMutex);
    loopEndRequested = true;
    if (loopApplication)
        QMetaObject::invokeMethod(loopApplication, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void destroyFlightLoopServer()
{
    if (!flightLoopServer)
        return;
    flightLoopServer->stop();
    delete flightLoopServer;
    flightLoopServer = nullptr;
}

} // namespace

VE_XPLANE_ENTRY int XPluginStart(char *name, char *signature, char *description)
{
    // Only a test of the key: a SimConnect build started later is not refused.
    SingleInstance guard(QString::fromLatin1(InstanceKey));
    if (!guard.tryAcquire())
        return 0;
    guard.release();
    strncpySafe(name, TextSize, PluginName);
    strncpySafe(signature, TextSize, PluginSignature);
    snprintfSafe(description, TextSize, DescriptionFormat, PluginName, Version);
    return 1;
}

VE_XPLANE_ENTRY int XPluginEnable()
{
    if (flightLoopServer)
        return 1;
    Logger *const logger = Logger::instance();
    logger->level = Logger::All;
    logger->consoleEcho = true;
    logger->fileName = QString::fromLatin1(LogFile);
    logger->clear();
    writeBanner(logger);

    ConfigCheck::useFile(QStringLiteral("VePluginXP11"), QString::fromLatin1(ConfigFile));
    ConfigCheck::loggerLevel(QStringLiteral("VePluginXP11"));

    // The managers are made here, on X-Plane's thread, before the plug-in thread can take them.
    flightLoopServer = new XpServer;
    flightLoopServer->start();
    XPLMRegisterFlightLoopCallback(flightLoopCallback, FlightLoopInterval, nullptr);

    {
        std::lock_guard<std::mutex> lock(loopMutex);
        loopEndRequested = false;
    }
    if (pthread_create(&pluginThread, nullptr, pluginThreadMain, nullptr) != 0) {
        logger->writeError("# Velmora/XpServer, the plug-in thread cannot be started.");
        XPLMUnregisterFlightLoopCallback(flightLoopCallback, nullptr);
        XpDataRefs::Manager::instance()->setPassesRunning(false);
        destroyFlightLoopServer();
        return 0;
    }
    pluginThreadRunning = true;
    return 1;
}

VE_XPLANE_ENTRY void XPluginDisable()
{
    // No pass comes while this blocks X-Plane's thread: a find waiting for one gives up now.
    if (flightLoopServer)
        XpDataRefs::Manager::instance()->setPassesRunning(false);
    endPluginLoop();
    if (pluginThreadRunning) {
        pthread_join(pluginThread, nullptr);
        pluginThreadRunning = false;
    }
    XPLMUnregisterFlightLoopCallback(flightLoopCallback, nullptr);
    destroyFlightLoopServer();

    Logger *const logger = Logger::instance();
    logger->writeInfo("- Unloading and flush logger.");
    logger->writeInfo(".");
    logger->writeInfo("#EOF#");
}

VE_XPLANE_ENTRY void XPluginStop()
{
}

VE_XPLANE_ENTRY void XPluginReceiveMessage(int, int, void *)
{
}
