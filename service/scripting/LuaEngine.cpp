#include "service/scripting/LuaEngine.h"

#include "common/Logger.h"
#include "common/SafeText.h"
#include "service/scripting/LuaClasses.h"

#include <QByteArray>
#include <QRegularExpression>

#include <lua.hpp>

#include <cstdio>
#include <cstring>
#include <limits>

#ifndef LUA_NUMBER_FMT
#define LUA_NUMBER_FMT "%.14g"
#endif

namespace {

// Lua's own text of a number, without converting the value on the stack in place.
QString numberText(lua_State *L, int idx)
{
    if (lua_isinteger(L, idx))
        return QString::number(qint64(lua_tointeger(L, idx)));
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, LUA_NUMBER_FMT, double(lua_tonumber(L, idx)));
    if (buffer[std::strspn(buffer, "-0123456789")] == '\0')
        std::strcat(buffer, ".0");
    return QString::fromLatin1(buffer);
}

// Runs `function` in protected mode with one light userdata argument, so that a
// metamethod the script installed on its globals or its tables cannot raise
// through code that has no protected call around it.
int protectedRun(lua_State *L, lua_CFunction function, void *argument, int nresults)
{
    lua_pushcfunction(L, function);
    lua_pushlightuserdata(L, argument);
    return lua_pcall(L, 1, nresults, 0);
}

int getTableProtected(lua_State *L)
{
    lua_gettable(L, 1);
    return 1;
}

// Pushes t[key] for the table at tableIdx through a normal (metamethod-aware)
// lookup; a lookup that raises reads as nil.
void pushField(lua_State *L, int tableIdx, const char *key)
{
    tableIdx = lua_absindex(L, tableIdx);
    lua_pushcfunction(L, getTableProtected);
    lua_pushvalue(L, tableIdx);
    lua_pushstring(L, key);
    if (lua_pcall(L, 2, 1, 0) != LUA_OK) {
        lua_pop(L, 1);
        lua_pushnil(L);
    }
}

void readText(lua_State *L, const char *key, char *field, size_t size)
{
    pushField(L, -1, key);
    if (lua_type(L, -1) == LUA_TSTRING)
        strncpySafe(field, size, lua_tostring(L, -1));
    lua_pop(L, 1);
}

// Reads the global table `parameters` into the record. A metamethod the script
// put on its globals or on that table that raises leaves that field cleared (a
// "strict globals" script without parameters still loads).
ScriptParameters readParameterTable(lua_State *L)
{
    ScriptParameters p;
    lua_pushglobaltable(L);
    pushField(L, -1, "parameters");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 2);
        return p;
    }
    p.present = true;
    readText(L, "uuid", p.uuid, sizeof p.uuid);
    readText(L, "aircraft", p.aircraft, sizeof p.aircraft);
    readText(L, "tag", p.tag, sizeof p.tag);

    pushField(L, -1, "enabled");
    if (lua_type(L, -1) == LUA_TBOOLEAN)
        p.enabled = lua_toboolean(L, -1);
    lua_pop(L, 1);

    pushField(L, -1, "delay");
    if (lua_type(L, -1) == LUA_TNUMBER) {
        int isInteger = 0;
        // A fractional, NaN or infinite delay does not convert and gives 0; an
        // integer beyond 32 bits is clamped, never wrapped into a negative delay.
        const lua_Integer v = lua_tointegerx(L, -1, &isInteger);
        if (isInteger) {
            if (v > std::numeric_limits<qint32>::max())
                p.delay = std::numeric_limits<qint32>::max();
            else if (v < std::numeric_limits<qint32>::min())
                p.delay = std::numeric_limits<qint32>::min();
            else
                p.delay = qint32(v);
        }
    }
    lua_pop(L, 3);
    return p;
}

// Looks a global function up and returns a registry reference to it, or 0.
int functionRefProtected(lua_State *L)
{
    const char *name = static_cast<const char *>(lua_touserdata(L, 1));
    if (lua_getglobal(L, name) != LUA_TFUNCTION) {
        lua_pushinteger(L, 0);
        return 1;
    }
    lua_pushinteger(L, luaL_ref(L, LUA_REGISTRYINDEX));
    return 1;
}

// Sets the value on top of the stack as a global, bypassing any metamethod the
// script put on its globals table, and pops it.
void setGlobalRaw(lua_State *L, const char *name)
{
    lua_pushglobaltable(L);
    lua_pushstring(L, name);
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_pop(L, 2);
}

constexpr int reservedArgs = 8;

// Stays set, so that a script catching the error with pcall meets it again at
// its next instruction, until the error leaves the call.
void interruptHook(lua_State *L, lua_Debug *)
{
    luaL_error(L, "script interrupted");
}

} // namespace

LuaEngine::LuaEngine(QObject *parent)
    : QObject(parent), m_log(Logger::instance())
{
}

LuaEngine::~LuaEngine()
{
    closeState();
}

LuaEngine *LuaEngine::fromState(lua_State *L)
{
    return *static_cast<LuaEngine **>(lua_getextraspace(L));
}

void LuaEngine::setError(int code, const char *text, bool logged)
{
    m_errorCode = code;
    m_errorText = QString::fromUtf8(text);
    if (m_state && lua_gettop(m_state) > 0) {
        const int type = lua_type(m_state, -1);
        if (type == LUA_TSTRING) {
            size_t length = 0;
            const char *s = lua_tolstring(m_state, -1, &length);
            m_errorText += QString::fromUtf8(s, qsizetype(length));
        } else if (type == LUA_TNUMBER) {
            m_errorText += numberText(m_state, -1);
        }
    }
    if (logged)
        m_log->writeError("LuaEngine::setError %s", m_errorText.toUtf8().constData());
}

void LuaEngine::closeState()
{
    if (!m_state)
        return;
    lua_settop(m_state, 0);
    lua_close(m_state);
    m_state = nullptr;
}

void LuaEngine::close()
{
    m_loaded = false;
    closeState();
}

bool LuaEngine::load()
{
    m_loaded = false;
    closeState();
    m_errorCode = NoError;
    m_pushedArgs = 0;
    m_resultCursor = 0;
    m_expectedResults = 0;

    m_state = luaL_newstate();
    if (!m_state) {
        setError(ErrorInit, "Error initializing lua module.\n");
        return false;
    }
    *static_cast<LuaEngine **>(lua_getextraspace(m_state)) = this;
    luaL_openlibs(m_state);
    LuaClasses::registerAll(m_state);
    armTimeLimit();

    lua_settop(m_state, 0);
    LuaClasses::pushEngine(m_state, this);
    lua_setglobal(m_state, "engine");

    m_parameters = ScriptParameters();
    displayName.clear();

    if (m_script.isEmpty()) {
        setError(ErrorEmpty, "Error script is empty.\n", false);
    } else if (!runMainChunk()) {
        setError(ErrorInvalid, "Error script is invalid.\n");
    } else {
        m_parameters = readParameterTable(m_state);
        lua_settop(m_state, 0);
        updateDisplayName();
        m_loaded = true;
        return true;
    }
    m_parameters = ScriptParameters();
    lua_settop(m_state, 0);
    closeState();
    return false;
}

bool LuaEngine::runMainChunk()
{
    const QByteArray source = m_script.toUtf8();
    // A chunk named by its own text, as Lua names a chunk loaded from a string;
    // text only: a precompiled chunk is never taken from a script's source.
    if (luaL_loadbufferx(m_state, source.constData(), size_t(source.size()), source.constData(), "t") != LUA_OK)
        return false;
    startTimeLimit();
    if (lua_pcall(m_state, 0, LUA_MULTRET, 0) != LUA_OK)
        return false;
    // The chunk's results are not used; dropping them leaves room for the reads.
    lua_settop(m_state, 0);
    return true;
}

void LuaEngine::updateDisplayName()
{
    displayName.clear();
    if (m_parameters.aircraft[0] == '\0' || m_parameters.tag[0] == '\0')
        return;
    static const QRegularExpression notAllowed(QStringLiteral("[^a-zA-Z0-9 -]"));
    displayName = QString::fromUtf8(m_parameters.aircraft) + QStringLiteral(" - ") + QString::fromUtf8(m_parameters.tag);
    displayName.remove(notAllowed);
}

int LuaEngine::getFunctionRef(const char *name)
{
    if (!m_state || !name)
        return 0;
    if (!lua_checkstack(m_state, 3))
        return 0;
    const int top = lua_gettop(m_state);
    int ref = 0;
    if (protectedRun(m_state, functionRefProtected, const_cast<char *>(name), 1) == LUA_OK)
        ref = int(lua_tointeger(m_state, -1));
    lua_settop(m_state, top);
    return ref;
}

// Room for the function and a control script's arguments is made once per call;
// only a call with more arguments than that checks again on each push.
void LuaEngine::pushFunction(int ref)
{
    m_pushedArgs = 0;
    if (!m_state || !lua_checkstack(m_state, 1 + reservedArgs))
        return;
    lua_rawgeti(m_state, LUA_REGISTRYINDEX, ref);
}

void LuaEngine::pushInteger(qint64 value)
{
    // An argument that finds no room is not counted, so the call fails with code 4.
    if (!m_state || (m_pushedArgs >= reservedArgs && !lua_checkstack(m_state, 1)))
        return;
    lua_pushinteger(m_state, lua_Integer(value));
    ++m_pushedArgs;
}

bool LuaEngine::callFunction(int nargs, int nresults)
{
    return call(nargs, nresults, false);
}

bool LuaEngine::callFunctionExact(int nargs, int nresults)
{
    return call(nargs, nresults, true);
}

bool LuaEngine::call(int nargs, int nresults, bool exact)
{
    m_errorCode = NoError;
    if (!m_state) {
        setError(ErrorExec, "Error function exec.\n");
        return false;
    }
    if (nargs != m_pushedArgs || nargs < 0) {
        setError(ErrorParamCount, "Error function parameters count not match.\n");
        return false;
    }
    if (nresults < 0) {
        setError(ErrorResultCount, "Error function results count not match.\n");
        return false;
    }
    startTimeLimit();
    const int base = lua_gettop(m_state) - nargs - 1;
    if (lua_pcall(m_state, nargs, exact ? LUA_MULTRET : nresults, 0) != LUA_OK) {
        setError(ErrorExec, "Error function exec.\n");
        return false;
    }
    if (exact && lua_gettop(m_state) - base != nresults) {
        // The results say nothing about the mistake: the text stands alone.
        lua_settop(m_state, 0);
        setError(ErrorResultCount, "Error function results count not match.\n");
        return false;
    }
    if (lua_gettop(m_state) != nresults) {
        setError(ErrorResultCount, "Error function results count not match.\n");
        return false;
    }
    m_resultCursor = 0;
    m_expectedResults = nresults;
    return true;
}

bool LuaEngine::getBoolean()
{
    const int idx = ++m_resultCursor;
    if (!m_state || idx > lua_gettop(m_state))
        return false;
    return lua_toboolean(m_state, idx);
}

double LuaEngine::getNumber()
{
    const int idx = ++m_resultCursor;
    if (!m_state || idx > lua_gettop(m_state))
        return 0.0;
    return double(lua_tonumberx(m_state, idx, nullptr));
}

qint64 LuaEngine::getInteger()
{
    const int idx = ++m_resultCursor;
    if (!m_state || idx > lua_gettop(m_state))
        return 0;
    return qint64(lua_tointegerx(m_state, idx, nullptr));
}

bool LuaEngine::endCall()
{
    m_errorCode = NoError;
    if (m_state)
        lua_settop(m_state, 0);
    if (m_resultCursor != m_expectedResults) {
        setError(ErrorResultCount, "Error function results count not match.\n");
        return false;
    }
    return true;
}

void LuaEngine::interrupt()
{
    if (m_state)
        lua_sethook(m_state, interruptHook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKLINE | LUA_MASKCOUNT, 1);
}

void LuaEngine::setTimeLimit(int msecs)
{
    m_timeLimit = qMax(msecs, 0);
    armTimeLimit();
}

void LuaEngine::armTimeLimit()
{
    if (!m_state)
        return;
    constexpr int instructionsPerCheck = 1000;
    if (m_timeLimit > 0)
        lua_sethook(m_state, timeLimitHook, LUA_MASKCOUNT, instructionsPerCheck);
    else
        lua_sethook(m_state, nullptr, 0, 0);
}

void LuaEngine::startTimeLimit()
{
    if (m_timeLimit <= 0)
        return;
    m_deadline.setRemainingTime(m_timeLimit);
    armTimeLimit();
}

// Past the deadline the hook fires on every instruction, so a script that
// catches the error with pcall meets it again at once, also outside the pcall.
void LuaEngine::timeLimitHook(lua_State *L, lua_Debug *)
{
    const LuaEngine *engine = fromState(L);
    if (!engine || engine->m_timeLimit <= 0 || !engine->m_deadline.hasExpired())
        return;
    lua_sethook(L, timeLimitHook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKLINE | LUA_MASKCOUNT, 1);
    luaL_error(L, "script interrupted: it ran longer than %d ms", engine->m_timeLimit);
}

void LuaEngine::registerFunction(const char *name, lua_CFunction function)
{
    if (!m_state || !name || !function || !lua_checkstack(m_state, 4))
        return;
    lua_pushcfunction(m_state, function);
    setGlobalRaw(m_state, name);
}

void LuaEngine::registerPointer(const char *name, void *pointer)
{
    if (!m_state || !name || !lua_checkstack(m_state, 4))
        return;
    lua_pushlightuserdata(m_state, pointer);
    setGlobalRaw(m_state, name);
}
