/*
 * Owns one Lua engine and the tree row that shows a script's state, and runs the script's process
 * function in a loop on its own thread. load is called from the main thread. It stops any running
 * loop, drops the old engine, and builds and loads a new one under a time limit. It then calls
 * init, looks up process and, when the script's parameters say enabled, starts the thread. run
 * calls process, sleeps the declared delay and reports turn counts to the row about once a second;
 * a failed call ends the loop and drops the engine. m_engineMutex guards the engine pointer for
 * other threads, and m_stopMutex with m_stopCondition lets stop wake a sleeping loop at once.
 */
#include "service/scripting/LuaScriptThread.h"

#include "common/Logger.h"
#include "service/core/TreeNode.h"
#include "service/scripting/LuaEngine.h"

#include <QMutexLocker>

namespace {

const QString errorIcon = QStringLiteral(":/FeatherIcons/thumbs-down.svg");
const QString readyIcon = QStringLiteral(":/FeatherIcons/menu.svg");
const QString errorTag = QStringLiteral("# Script Error #");
constexpr int stateOn = 2;
constexpr int stateOff = 4;
// How long stopAndWait lets the loop end on its own before it interrupts the engine.
constexpr unsigned long interruptGraceMsecs = 1000;
// The main chunk and `init` run on the GUI thread: one that loops is cut off.
constexpr int loadTimeLimitMsecs = 1000;

} // namespace

LuaScriptThread::LuaScriptThread(const QString &parentName, TreeNode *parentNode, QObject *parent)
    : QThread(parent),
      m_name(parentName + QStringLiteral("/LuaScriptThread")),
      m_node(new TreeNode(parentNode)),
      m_log(Logger::instance())
{
    m_log->writeTrace("%s, create.", m_name.toUtf8().constData());
    // A new row shows the error look until a load succeeds.
    m_node->setIcon(errorIcon);
    m_node->setItem(QStringLiteral("Lua Language"));
    m_node->setTag(errorTag);
    m_reportTimer.start();
}

LuaScriptThread::~LuaScriptThread()
{
    // A thread object must never go while its thread runs.
    if (isRunning())
        stopAndWait();
    delete m_node;
    delete m_engine;
    m_log->writeTrace("%s, destroy.", m_name.toUtf8().constData());
}

void LuaScriptThread::slotScriptDebug(bool valid, const QString &msg)
{
    emit signalScriptDebug(valid, msg);
}

void LuaScriptThread::dropEngine()
{
    QMutexLocker locker(&m_engineMutex);
    delete m_engine;
    m_engine = nullptr;
}

bool LuaScriptThread::scriptParameters(ScriptParameters &parameters) const
{
    QMutexLocker locker(&m_engineMutex);
    if (!m_engine)
        return false;
    parameters = m_engine->getParameters();
    return true;
}

void LuaScriptThread::showError()
{
    m_node->setIcon(errorIcon);
    m_node->setTag(errorTag);
    m_node->setState(stateOff);
}

bool LuaScriptThread::load(const QString &source)
{
    // The engine is never replaced while `process` runs.
    if (isRunning())
        stopAndWait();

    // The row shows the error look until each step below succeeds; the early returns for a missing
    // init or process leave it that way.
    showError();
    // Undoes the connection made at the end of a successful load.
    if (m_engine && editorDebug)
        disconnect(m_engine, &LuaEngine::signalScriptDebug, this, &LuaScriptThread::slotScriptDebug);
    dropEngine();
    m_initRef = 0;
    m_processRef = 0;

    // An empty text is no script: nothing to run, and nothing wrong with it.
    m_emptyScript = source.isEmpty();
    if (m_emptyScript) {
        emit signalScriptResult(true, QStringLiteral("OK! Valid Script."));
        m_node->setIcon(readyIcon);
        m_node->setTag(QString());
        return false;
    }

    auto *engine = new LuaEngine;
    engine->setScript(source);
    engine->setTimeLimit(loadTimeLimitMsecs);
    {
        QMutexLocker locker(&m_engineMutex);
        m_engine = engine;
    }
    // Loading runs the main chunk under the limit set above. On failure the message goes to the
    // editor and the engine is freed.
    if (!m_engine->load()) {
        emit signalScriptResult(false, m_engine->getError());
        dropEngine();
        return false;
    }
    // A zero reference makes load give up here, with the engine kept.
    m_initRef = m_engine->getFunctionRef("init");
    if (!m_initRef)
        return false;
    m_engine->pushFunction(m_initRef);
    if (!m_engine->callFunction(0, 0)) {
        emit signalScriptResult(false, m_engine->getError());
        dropEngine();
        return false;
    }
    m_engine->endCall();
    m_processRef = m_engine->getFunctionRef("process");
    if (!m_processRef)
        return false;

    // The load limit is replaced before the thread starts calling process.
    m_engine->setTimeLimit(0);
    emit signalScriptResult(true, QStringLiteral("OK! Valid Script."));
    if (editorDebug)
        connect(m_engine, &LuaEngine::signalScriptDebug, this, &LuaScriptThread::slotScriptDebug);
    const ScriptParameters parameters = m_engine->getParameters();
    m_node->setIcon(readyIcon);
    m_node->setTag(QString::fromUtf8(parameters.tag));
    // A disabled script is loaded and checked but not started, and load returns false.
    if (!parameters.enabled)
        return false;
    // The delay is read once per load; sleepTurn raises zero or negative values to 1 ms.
    m_delay = parameters.delay;
    m_node->setState(stateOn);
    {
        // Cleared here rather than in run(), so a stop made right after the start is not lost.
        QMutexLocker locker(&m_stopMutex);
        m_stop = false;
    }
    start();
    return true;
}

void LuaScriptThread::stop()
{
    m_log->writeInfo("%s, stop.", m_name.toUtf8().constData());
    QMutexLocker locker(&m_stopMutex);
    m_stop = true;
    m_stopCondition.wakeAll();
}

void LuaScriptThread::stopAndWait()
{
    stop();
    if (wait(interruptGraceMsecs))
        return;
    {
        // The engine is read under the mutex because run() may drop it meanwhile.
        QMutexLocker locker(&m_engineMutex);
        if (m_engine)
            m_engine->interrupt();
    }
    // After the interrupt, this waits with no time limit for run() to return.
    wait();
}

void LuaScriptThread::report()
{
    // Example: at 1200 ms elapsed, the counts are pushed and m_turnsSecond resets, so the row's
    // rate counts the turns since the last report.
    if (m_reportTimer.elapsed() <= 1000)
        return;
    m_node->setRxTx(m_turnsSecond);
    m_node->setIO(m_turnsTotal);
    m_node->setFail(m_failCount);
    // Adds the interval since the last report to the running total.
    m_activeTime += quint64(m_reportTimer.elapsed());
    m_node->setActive(m_activeTime);
    m_turnsSecond = 0;
    m_reportTimer.restart();
}

// Sleeps the script's delay (at least 1 ms) unless a stop comes first; true when stopped.
bool LuaScriptThread::sleepTurn()
{
    QMutexLocker locker(&m_stopMutex);
    const QDeadlineTimer deadline(qMax(m_delay, 1));
    // The loop covers spurious wakeups and a stop set before the wait began. stop() sets m_stop
    // while holding this mutex, so its wake cannot be missed.
    while (!m_stop && !deadline.hasExpired())
        m_stopCondition.wait(&m_stopMutex, deadline);
    return m_stop;
}

void LuaScriptThread::run()
{
    m_log->writeInfo("%s, start.", m_name.toUtf8().constData());
    for (;;) {
        ++m_turnsSecond;
        ++m_turnsTotal;
        report();
        m_engine->pushFunction(m_processRef);
        if (!m_engine->callFunction(0, 0))
            break;
        m_engine->endCall();
        // A stop returns without dropping the engine, which stays for scriptParameters and the
        // next load.
        if (sleepTurn())
            return;
    }
    // This is reached only when process failed: the error goes out as a signal and the engine is
    // freed under the mutex.
    emit signalScriptResult(false, m_engine->getError());
    dropEngine();
}
