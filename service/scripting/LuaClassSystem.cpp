/*
 * Exposes native objects to Lua as classes. Config and Logger objects wrap the process-wide
 * instances and are never deleted from here, while each OsTools and SoundWav object owns a new
 * native object that its __gc deletes. Each method takes its object as argument 1, checks every
 * argument first and only then reaches the native object, so a Lua argument error never leaves a
 * call half done. The four ClassDef values at the end pair a class name with its constructor and
 * method table for registration.
 */
#include "service/scripting/LuaClasses.h"

#include "common/Config.h"
#include "common/Logger.h"
#include "common/OsTools.h"
#include "common/SoundWav.h"

#include <QCoreApplication>
#include <QString>
#include <QThread>

namespace LuaClasses {

namespace {

// Takes the length Lua reports, so text with embedded zero bytes is kept whole; a number argument
// is accepted and converted to a string in place on the stack.
QString checkText(lua_State *L, int idx)
{
    size_t length = 0;
    const char *s = luaL_checklstring(L, idx, &length);
    return QString::fromUtf8(s, qsizetype(length));
}

// ---- Config: objects stand for the process's Config.

int configNew(lua_State *L)
{
    pushBox(L, Names::Config, Config::instance());
    return 1;
}

int configGetInt(lua_State *L)
{
    auto *config = check<::Config, Names::Config>(L, 1);
    // The key is checked before the default, so a bad key is reported first; once checked, the
    // later checkText call cannot raise.
    luaL_checkstring(L, 2);
    // The default is cut to 32 bits, so 4294967297 reads as 1.
    const int defaultValue = toInt32(luaL_checkinteger(L, 3));
    lua_pushinteger(L, config->getInt(checkText(L, 2), defaultValue));
    return 1;
}

int configGetDouble(lua_State *L)
{
    auto *config = check<::Config, Names::Config>(L, 1);
    luaL_checkstring(L, 2);
    const double defaultValue = luaL_checknumber(L, 3);
    lua_pushnumber(L, config->getDouble(checkText(L, 2), defaultValue));
    return 1;
}

int configGetString(lua_State *L)
{
    auto *config = check<::Config, Names::Config>(L, 1);
    luaL_checkstring(L, 2);
    luaL_checkstring(L, 3);
    const QByteArray value = config->getString(checkText(L, 2), checkText(L, 3)).toUtf8();
    lua_pushlstring(L, value.constData(), size_t(value.size()));
    return 1;
}

int configSetInt(lua_State *L)
{
    auto *config = check<::Config, Names::Config>(L, 1);
    luaL_checkstring(L, 2);
    const int value = toInt32(luaL_checkinteger(L, 3));
    config->setInt(checkText(L, 2), value);
    return 0;
}

int configSetDouble(lua_State *L)
{
    auto *config = check<::Config, Names::Config>(L, 1);
    luaL_checkstring(L, 2);
    const double value = luaL_checknumber(L, 3);
    config->setDouble(checkText(L, 2), value);
    return 0;
}

int configSetString(lua_State *L)
{
    auto *config = check<::Config, Names::Config>(L, 1);
    luaL_checkstring(L, 2);
    luaL_checkstring(L, 3);
    config->setString(checkText(L, 2), checkText(L, 3));
    return 0;
}

const luaL_Reg configMethods[] = {
    {"getInt", configGetInt}, {"getDouble", configGetDouble}, {"getString", configGetString},
    {"setInt", configSetInt}, {"setDouble", configSetDouble}, {"setString", configSetString},
    {nullptr, nullptr},
};

// ---- Logger: objects stand for the process's Logger. Every method writes at the
// fatal level, so a script's line is kept at any level but off.

int loggerNew(lua_State *L)
{
    pushBox(L, Names::Logger, Logger::instance());
    return 1;
}

int loggerAppend(lua_State *L)
{
    auto *log = check<::Logger, Names::Logger>(L, 1);
    const char *text = luaL_checkstring(L, 2);
    // The script text goes in as an argument, not as the format, so a % in it is printed as is.
    log->writeFatal("%s", text);
    return 0;
}

const luaL_Reg loggerMethods[] = {
    {"appendFatal", loggerAppend}, {"appendError", loggerAppend}, {"appendWarning", loggerAppend},
    {"appendInfo", loggerAppend},  {"appendDebug", loggerAppend}, {"appendTrace", loggerAppend},
    {"appendAll", loggerAppend},   {nullptr, nullptr},
};

// ---- OsTools. Scripts run on threads without an event loop, so each object
// lives on the main thread, where its timer runs; collecting the object deletes
// it there, which cancels an action still waiting.

int osToolsNew(lua_State *L)
{
    auto *tools = pushNew<::OsTools, Names::OsTools>(L);
    if (QCoreApplication *app = QCoreApplication::instance())
        tools->moveToThread(app->thread());
    return 1;
}

int osToolsCollect(lua_State *L)
{
    // luaL_checkudata raises for a value without this metatable; testBox also refuses a box this
    // code did not build, and a null object means it was already collected.
    auto *box = static_cast<LuaBox *>(luaL_checkudata(L, 1, Names::OsTools));
    if (!testBox(L, 1, Names::OsTools) || !box->object)
        return 0;
    auto *tools = static_cast<::OsTools *>(box->object);
    // Emptied before deleting, so a second __gc call, such as an explicit obj:__gc(), returns at
    // the null check.
    box->object = nullptr;
    // Deleted at once on its own thread; otherwise deleteLater hands it to the main thread's event
    // loop.
    if (tools->thread() == QThread::currentThread())
        delete tools;
    else
        tools->deleteLater();
    return 0;
}

template<void (::OsTools::*Action)(int)>
int osToolsAction(lua_State *L)
{
    auto *tools = check<::OsTools, Names::OsTools>(L, 1);
    const int delay = toInt32(luaL_checkinteger(L, 2));
    // Queued to the object's thread, so the Lua call returns at once and the action runs later in
    // that thread's event loop.
    QMetaObject::invokeMethod(tools, [tools, delay] { (tools->*Action)(delay); }, Qt::QueuedConnection);
    return 0;
}

const luaL_Reg osToolsMethods[] = {
    {"system_poweroff", osToolsAction<&::OsTools::systemPowerOff>},
    {"system_reboot", osToolsAction<&::OsTools::systemReboot>},
    {"system_shutdown", osToolsAction<&::OsTools::systemShutdown>},
    {"__gc", osToolsCollect},
    {nullptr, nullptr},
};

// ---- SoundWav: deleting the player ends its playback.

int soundNew(lua_State *L)
{
    // Argument 2 is checked before argument 1, and any non-zero integer, such as 2 or -1, turns on
    // looping as 1.
    const int loop = luaL_checkinteger(L, 2) != 0 ? 1 : 0;
    const char *path = luaL_checkstring(L, 1);
    pushNew<::SoundWav, Names::SoundWav>(L, path, loop);
    return 1;
}

int soundPlay(lua_State *L)
{
    check<::SoundWav, Names::SoundWav>(L, 1)->play();
    return 0;
}

int soundStop(lua_State *L)
{
    check<::SoundWav, Names::SoundWav>(L, 1)->stop();
    return 0;
}

const luaL_Reg soundMethods[] = {
    {"play", soundPlay}, {"stop", soundStop}, {"__gc", collect<::SoundWav, Names::SoundWav>}, {nullptr, nullptr},
};

} // namespace

const ClassDef configClass = {Names::Config, configNew, configMethods};
const ClassDef loggerClass = {Names::Logger, loggerNew, loggerMethods};
const ClassDef osToolsClass = {Names::OsTools, osToolsNew, osToolsMethods};
const ClassDef soundWavClass = {Names::SoundWav, soundNew, soundMethods};

} // namespace LuaClasses
