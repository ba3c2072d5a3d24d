/*
 * Keeps a board's Lua script texts per key, with texts set in memory taking precedence over the
 * JSON settings file until saveConfig writes them in. It also runs the device-events script in an
 * engine it owns. loadEventScript records the text, builds the engine and resolves four handler
 * refs, which the onDevice methods call through callEvent. A failed load or call deletes the
 * engine and reports on signalScriptResult. registerExport fills a process-wide table of model
 * texts and evaluator factories, which exportAllScriptsTo uses for each settings file in the
 * devices folder.
 */
#include "service/devices/DevEval.h"

#include "common/AppPaths.h"
#include "common/LogText.h"
#include "common/Logger.h"
#include "platform/MessageBox.h"
#include "service/scripting/LuaEngine.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QList>
#include <QMutex>

#include <memory>

const QString DevEval::EventScriptKey = QStringLiteral("device_event");
const QString DevEval::ValidScriptText = QStringLiteral("OK! Valid Script.");

namespace {

struct ExportEntry
{
    QString modelText;
    DevEval::ExportFactory factory;
};

QMutex exportMutex; // guards exportTable
// The models' evaluators, in the order they registered; the first whose text
// the file's path holds exports it.
QList<ExportEntry> exportTable;

QString devicesFolder()
{
    return AppPaths::devicesDir() + QLatin1Char('/');
}

// An entry that does not check reads as empty, so it never runs. The
// device-events text read at load is kept for the next save, which writes it
// over the entry; a control's entry stays until a script is saved for it.
const char *fateOfBadEntry(const QString &key)
{
    return key == DevEval::EventScriptKey ? "not run and replaced by an empty script at the next save"
                                          : "not run and kept until a script is saved under its key";
}

} // namespace

// Registering the metatype lets DevViewValue travel through queued signal connections across
// threads.
DevEval::DevEval(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<DevViewValue>("DevViewValue");
}

DevEval::~DevEval()
{
    deleteEventEngine();
}

void DevEval::loadScripts()
{
}

// The base default writes nothing, leaves the count as it is and reports false.
bool DevEval::exportScripts(const QString &, const QString &, int *)
{
    return false;
}

// Gives true once the file loads, even with a bad entry, which is only logged. A missing file or
// an empty path gives false with no warning; an existing file that fails to load gives false with
// a warning.
bool DevEval::loadConfig()
{
    if (store.load()) {
        const QString bad = store.firstBadKey();
        if (!bad.isEmpty())
            Logger::instance()->writeWarning("%s, settings file entry not valid (a wrong type or signature), %s: "
                                             "\"%s\"",
                                             qUtf8Printable(store.fileName), fateOfBadEntry(bad),
                                             qUtf8Printable(LogText::quoted(bad)));
        return true;
    }
    if (!store.fileName.isEmpty() && QFileInfo::exists(store.fileName))
        Logger::instance()->writeWarning("%s, settings file not readable, kept as it is: %s",
                                         qUtf8Printable(store.fileName), qUtf8Printable(store.errorString()));
    return false;
}

bool DevEval::saveConfig()
{
    // Kept texts are written into the store on every save and are never cleared, so each save
    // writes them again over what the file held.
    for (auto it = m_kept.constBegin(); it != m_kept.constEnd(); ++it)
        store.setValue(it.key(), it.value());
    const bool saved = store.save();
    if (!store.movedAside().isEmpty())
        Logger::instance()->writeWarning("%s, unreadable settings file moved aside to %s",
                                         qUtf8Printable(store.fileName), qUtf8Printable(store.movedAside()));
    if (!saved)
        Logger::instance()->writeError("%s, settings file not saved: %s", qUtf8Printable(store.fileName),
                                       qUtf8Printable(store.errorString()));
    return saved;
}

QString DevEval::scriptText(const QString &key) const
{
    const auto kept = m_kept.constFind(key);
    // A kept text wins even when it is empty, so an empty script hides the file's text for that
    // key.
    return kept != m_kept.constEnd() ? kept.value() : store.getValue(key);
}

void DevEval::setScriptText(const QString &key, const QString &text)
{
    m_kept.insert(key, text);
}

void DevEval::deleteEventEngine()
{
    delete eventEngine;
    eventEngine = nullptr;
    // Zeroing the refs along with the engine makes callEvent return at once until a new script
    // loads.
    refAttach = refRunning = refFailure = refDetach = 0;
}

void DevEval::loadEventScript(const QString &script)
{
    deleteEventEngine();
    // The text is kept before the engine is tried, so a script that fails to load is still saved
    // as it was written.
    setScriptText(EventScriptKey, script);
    // An empty text is no script: nothing to run, nothing wrong.
    if (script.isEmpty()) {
        emit signalScriptResult(true, ValidScriptText);
        return;
    }
    eventEngine = new LuaEngine();
    eventEngine->setScript(script);
    // Handler refs are looked up only after a successful load; callEvent skips any ref left at 0.
    if (eventEngine->load()) {
        refAttach = eventEngine->getFunctionRef("on_device_attach");
        refRunning = eventEngine->getFunctionRef("on_device_running");
        refFailure = eventEngine->getFunctionRef("on_device_failure");
        refDetach = eventEngine->getFunctionRef("on_device_detach");
        emit signalScriptResult(true, ValidScriptText);
    } else {
        const QString error = eventEngine->getError();
        deleteEventEngine();
        emit signalScriptResult(false, error);
    }
}

QString DevEval::getEventScript() const
{
    return scriptText(EventScriptKey);
}

// A failing handler deletes the engine and zeroes every ref, so one error stops all four events
// until loadEventScript runs again.
void DevEval::callEvent(int &ref)
{
    if (!eventEngine || ref == 0)
        return;
    eventEngine->pushFunction(ref);
    if (eventEngine->callFunction(0, 0)) {
        eventEngine->endCall();
        return;
    }
    const QString error = eventEngine->getError();
    deleteEventEngine();
    emit signalScriptResult(false, error);
}

void DevEval::onDeviceAttach()
{
    callEvent(refAttach);
}

void DevEval::onDeviceRunning()
{
    callEvent(refRunning);
}

void DevEval::onDeviceFailure()
{
    callEvent(refFailure);
}

void DevEval::onDeviceDetach()
{
    callEvent(refDetach);
}

void DevEval::slotScriptDebug(bool valid, const QString &text)
{
    emit signalScriptDebug(valid, text);
}

void DevEval::registerExport(const QString &modelText, ExportFactory factory)
{
    QMutexLocker lock(&exportMutex);
    for (ExportEntry &entry : exportTable) {
        if (entry.modelText == modelText) {
            entry.factory = factory;
            return;
        }
    }
    exportTable.append({modelText, factory});
}

int DevEval::exportAllScriptsTo(const QString &folder)
{
    // The table is copied under the lock, so factories and exports run without holding it.
    QList<ExportEntry> table;
    {
        QMutexLocker lock(&exportMutex);
        table = exportTable;
    }
    int count = 0;
    const QDir dir(devicesFolder());
    const QStringList files = dir.entryList({QStringLiteral("*.json")}, QDir::Files);
    for (const QString &name : files) {
        const QString path = dir.filePath(name);
        for (const ExportEntry &entry : table) {
            // Matching is by substring of the full path, in registration order. With "Tor"
            // registered before "Torvane", a file named Torvane_1.json goes to the "Tor" entry.
            if (!path.contains(entry.modelText))
                continue;
            if (entry.factory) {
                std::unique_ptr<DevEval> eval(entry.factory());
                if (eval)
                    eval->exportScripts(folder, path, &count);
            }
            // Only the first matching entry is used, even when its factory is null or builds
            // nothing.
            break;
        }
    }
    return count;
}

void DevEval::exportAllScripts()
{
    const QString folder = QFileDialog::getExistingDirectory(nullptr, QStringLiteral("Select output folder"),
                                                             QDir::currentPath(), QFileDialog::ShowDirsOnly);
    // A cancelled dialog gives an empty folder, and nothing is exported.
    if (folder.isEmpty())
        return;
    const int count = exportAllScriptsTo(folder);
    MessageBox::information(nullptr, QStringLiteral("Information !"),
                            QString::asprintf("Total %d files exported.\nIn directory: %s", count,
                                              qUtf8Printable(folder)));
}
