#pragma once

#include <memory>

class Logger;
class NativeEventFilter;
class QApplication;
class SingleInstance;

// The start-up steps the service and the installer share.
namespace AppStartup {

struct Program {
    const char *name;      // "VeService": names the single-instance key, the log and the configuration
    const char *title;     // "Velmora Service"
    const char *version;   // "1.0.0.0"
};

// Names the application after the program and gives it the Fusion style.
void nameApplication(const Program &program);

// The guard of this program's one running copy, or null after telling the user
// that a copy is running already.
std::unique_ptr<SingleInstance> claimSingleInstance(const Program &program);

// Points the logger at the configuration file, which sets its level.
void loadConfig(Logger *log, const Program &program);

// Registers the icon and font packs and adds every font they hold; each font
// added is traced (TraceEach), or one line announces them all (Announce).
enum class FontLog { Announce, TraceEach };
void loadResources(Logger *log, FontLog fontLog);

// Installs the native event filter on the application, tracing to the log.
std::unique_ptr<NativeEventFilter> installEventFilter(QApplication *app, Logger *log);

// The lines that end the start-up, just before the main window opens.
void writeRunning(Logger *log);

} // namespace AppStartup
