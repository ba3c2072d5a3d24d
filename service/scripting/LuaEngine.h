#pragma once

#include "service/scripting/ScriptParameters.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QString>

struct lua_State;
class Logger;

// One Lua state running one user script. The owner loads the script, looks its
// functions up once and then calls them through registry references with whole
// number arguments, reading typed results by position. Every failure is held as
// a numbered error with a text. The engine belongs to one thread at a time.
class LuaEngine : public QObject
{
    Q_OBJECT

public:
    enum ErrorCode {
        NoError = 0,
        ErrorInit = 1,
        ErrorEmpty = 2,
        ErrorInvalid = 3,
        ErrorParamCount = 4,
        ErrorExec = 5,
        ErrorResultCount = 6,
    };

    explicit LuaEngine(QObject *parent = nullptr);
    ~LuaEngine() override;

    void setScript(const QString &source) { m_script = source; }
    QString getScript() const { return m_script; }

    bool load();
    void close();
    bool isLoaded() const { return m_loaded; }

    ScriptParameters getParameters() const { return m_parameters; }
    QString getError() const { return m_errorText; }
    int getErrorCode() const { return m_errorCode; }

    int getFunctionRef(const char *name);
    void pushFunction(int ref);
    void pushInteger(qint64 value);
    bool callFunction(int nargs, int nresults);
    // As callFunction, but a function that returns another number of values
    // than nresults fails with error 6 instead of having its results adjusted.
    bool callFunctionExact(int nargs, int nresults);
    bool getBoolean();
    double getNumber();
    qint64 getInteger();
    bool endCall();

    // Makes the running (or next) Lua code of this state raise an error. The one
    // operation that may be called from another thread while a call runs.
    void interrupt();

    // Every later run of Lua code (the main chunk at load, each called function)
    // raises an error once it has run longer than msecs; 0 lifts the limit. For
    // code that runs on a thread that must not hang, such as the GUI thread.
    void setTimeLimit(int msecs);

    void registerFunction(const char *name, int (*function)(lua_State *));
    void registerPointer(const char *name, void *pointer);

    QString caption;
    QString displayName;

    // The engine that owns a state, or null for a state no engine made.
    static LuaEngine *fromState(lua_State *L);

    // Used by the script API's engine:print, engine:error and engine:clear.
    void emitScriptDebug(bool valid, const QString &msg) { emit signalScriptDebug(valid, msg); }

signals:
    void signalScriptDebug(bool valid, const QString &msg);

private:
    bool call(int nargs, int nresults, bool exact);
    void setError(int code, const char *text, bool logged = true);
    void closeState();
    bool runMainChunk();
    void updateDisplayName();
    void armTimeLimit();
    void startTimeLimit();
    static void timeLimitHook(lua_State *L, struct lua_Debug *ar);

    lua_State *m_state = nullptr;
    bool m_loaded = false;
    ScriptParameters m_parameters;
    int m_timeLimit = 0;
    QDeadlineTimer m_deadline;
    int m_pushedArgs = 0;
    int m_resultCursor = 0;
    int m_expectedResults = 0;
    QString m_script;
    int m_errorCode = NoError;
    QString m_errorText;
    Logger *m_log;
};
