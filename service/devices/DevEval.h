#pragma once

#include "common/JsonStore.h"

#include <QHash>
#include <QObject>
#include <QString>

class LuaEngine;

// What a window shows of one control of a board: for a scripted channel the
// pair the script editor shows (read, write) and a status where the kind has
// one; for a panel's key, knob or lamp its value in `status`.
struct DevViewValue
{
    qint32 status = 0;
    double read = 0;
    double write = 0;
};

// The base of every board model's evaluator: the board's settings file (one
// Lua script per key) and its device-events script. Used on the board's thread;
// other threads reach it through the driver's job queue. Each script's text is
// kept apart from its engine, so a script that failed to load is still saved
// as it was.
class DevEval : public QObject
{
    Q_OBJECT

public:
    static const QString EventScriptKey;   // "device_event"
    static const QString ValidScriptText;  // "OK! Valid Script."

    explicit DevEval(QObject *parent = nullptr);
    ~DevEval() override;

    void setConfigPath(const QString &path) { store.fileName = path; }
    QString configPath() const { return store.fileName; }

    virtual void loadScripts();
    virtual bool exportScripts(const QString &folder, const QString &file, int *count);

    // Reads the settings file; a file that is there but unreadable is logged and
    // kept (the next save moves it aside first).
    bool loadConfig();
    // Writes every kept text into the file.
    bool saveConfig();
    // The stored text of a key: the kept one when there is one, else the file's.
    QString scriptText(const QString &key) const;
    // Keeps a text to be saved; an empty text clears the script.
    void setScriptText(const QString &key, const QString &text);

    // Whether the view values of a kind are events a window must see one by
    // one and in order (a key's press, a knob's steps), rather than states of
    // which the latest is enough. The board handle keeps every event.
    virtual bool isViewEvent(qint32 kind) const
    {
        Q_UNUSED(kind)
        return false;
    }

    void loadEventScript(const QString &script);
    QString getEventScript() const;
    bool hasEventEngine() const { return eventEngine != nullptr; }

    void onDeviceAttach();
    void onDeviceRunning();
    void onDeviceFailure();
    void onDeviceDetach();

    // Exports the scripts of every board settings file in the devices folder
    // into `folder` through the models' evaluators; gives the files written.
    static int exportAllScriptsTo(const QString &folder);
    // The main window's action: asks for the folder, exports, tells the count.
    static void exportAllScripts();

    // The evaluators the export builds, by the model text in the file name.
    using ExportFactory = DevEval *(*)();
    static void registerExport(const QString &modelText, ExportFactory factory);

signals:
    // The view: a control's value and text (a channel's tag, a display's
    // characters) by the model's kind and the control's index, and the pair of
    // the channel open in the script editor. A window receives them through its
    // board handle, which keeps only the latest of each control (every one of
    // the kinds that are events, isViewEvent).
    void signalViewValue(qint32 kind, quint16 index, const DevViewValue &value);
    void signalViewText(qint32 kind, quint16 index, const QString &text);
    void signalDataReadWrite(double read, double write, bool valid);
    void signalScriptResult(bool valid, const QString &text);
    void signalScriptDebug(bool valid, const QString &text);
    void signalNodeTag(const QString &value);

public slots:
    void slotScriptDebug(bool valid, const QString &text);

protected:
    void callEvent(int &ref);
    void deleteEventEngine();

    JsonStore store;
    LuaEngine *eventEngine = nullptr;
    int refAttach = 0;
    int refRunning = 0;
    int refFailure = 0;
    int refDetach = 0;

private:
    QHash<QString, QString> m_kept;
};

Q_DECLARE_METATYPE(DevViewValue)
