#pragma once

#include "service/scripting/ScriptParameters.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

class LuaEngine;
class Logger;
class TreeNode;

// One user script: its engine, its row and the thread that calls its `process`
// every `delay` milliseconds. `init` runs on the thread that loads the script.
class LuaScriptThread : public QThread
{
    Q_OBJECT

public:
    LuaScriptThread(const QString &parentName, TreeNode *parentNode, QObject *parent = nullptr);
    ~LuaScriptThread() override;

    // Called on the main thread. True when the script was started.
    bool load(const QString &source);
    // Asks the loop to end; it ends after the current call of `process`.
    void stop();
    // stop() and wait; a `process` call still running after one second is
    // interrupted, so a script stuck in a loop cannot hold the service.
    void stopAndWait();

    QString name() const { return m_name; }
    TreeNode *node() const { return m_node; }
    // Only while the thread is not running: a failing `process` drops the engine.
    LuaEngine *engine() const { return m_engine; }
    // From any thread: false when the script has no engine (its last load or
    // `process` failed), else true with the parameters it declared.
    bool scriptParameters(ScriptParameters &parameters) const;
    int turnsTotal() const { return m_turnsTotal; }
    // The last load was of an empty text: no script, which is no error.
    bool isEmptyScript() const { return m_emptyScript; }

    QString uuid;
    bool editorDebug = false;

signals:
    void signalScriptResult(bool valid, const QString &msg);
    void signalScriptDebug(bool valid, const QString &msg);

public slots:
    void slotScriptDebug(bool valid, const QString &msg);

protected:
    void run() override;

private:
    void dropEngine();
    void showError();
    void report();
    bool sleepTurn();

    QString m_name;
    TreeNode *m_node;
    Logger *m_log;
    LuaEngine *m_engine = nullptr;
    mutable QMutex m_engineMutex; // guards m_engine for other threads while run() may drop it
    int m_initRef = 0;
    int m_processRef = 0;
    int m_delay = 0;
    bool m_emptyScript = false;

    QMutex m_stopMutex; // guards m_stop
    QWaitCondition m_stopCondition;
    bool m_stop = false;

    int m_turnsSecond = 0;
    std::atomic<int> m_turnsTotal{0};
    const int m_failCount = 0;
    quint64 m_activeTime = 0;
    QElapsedTimer m_reportTimer;
};
