// Cost of one control-style script call (two whole-number arguments, one
// result) through the engine's reference-call path, beside a bare lua_pcall of
// the same function, and of a VarNode set from Lua.
#include "catalog/FakeVarServer.h"
#include "catalog/VarClient.h"
#include "service/scripting/LuaEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <lua.hpp>

#include <cstdio>

namespace {

// Shared by all four loops, so each result is total nanoseconds divided by two million.
constexpr int calls = 2000000;
// Defines the summed control function, one VarNode made when the script loads, a single-set
// wrapper and a Lua loop of sets.
const char *const script = "function control(a, b) return a + b end\n"
                           "local node = VarNode('var:bench.value')\n"
                           "function set(v) node:setValue(v) end\n"
                           "function setMany(n) for i = 1, n do node:setValue(i) end end\n";

double perCall(qint64 nsecs, int count)
{
    return double(nsecs) / double(count);
}

// Uses its own Lua state holding only control, so it compares against the engine without the
// VarNode script; the registry reference is taken once so each turn costs one lookup, two pushes
// and a pcall.
double bareCall()
{
    lua_State *L = luaL_newstate();
    luaL_openlibs(L);
    luaL_dostring(L, "function control(a, b) return a + b end");
    lua_getglobal(L, "control");
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    qint64 sum = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < calls; ++i) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_pushinteger(L, i);
        lua_pushinteger(L, 1);
        lua_pcall(L, 2, 1, 0);
        // The result sits at stack index 1 because lua_settop empties the stack at the end of
        // every turn.
        sum += lua_tointeger(L, 1);
        lua_settop(L, 0);
    }
    const qint64 elapsed = timer.nsecsElapsed();
    lua_close(L);
    // Using the sum keeps the loop's results live; a zero sum signals the calls did not return.
    if (sum == 0)
        std::printf("unexpected sum\n");
    return perCall(elapsed, calls);
}

// Same steps as bareCall through the engine's reference-call path, with endCall after each call to
// close it.
double engineCall(LuaEngine &engine)
{
    const int ref = engine.getFunctionRef("control");
    qint64 sum = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < calls; ++i) {
        engine.pushFunction(ref);
        engine.pushInteger(i);
        engine.pushInteger(1);
        engine.callFunction(2, 1);
        sum += engine.getInteger();
        engine.endCall();
    }
    const qint64 elapsed = timer.nsecsElapsed();
    if (sum == 0)
        std::printf("unexpected sum\n");
    return perCall(elapsed, calls);
}

// Each turn is a full engine call whose body makes one VarNode set, so the figure is call overhead
// plus the set.
double engineSet(LuaEngine &engine)
{
    const int ref = engine.getFunctionRef("set");
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < calls; ++i) {
        engine.pushFunction(ref);
        engine.pushInteger(i);
        engine.callFunction(1, 0);
        engine.endCall();
    }
    return perCall(timer.nsecsElapsed(), calls);
}

// A single engine call whose loop runs inside Lua, so dividing by calls gives the cost of one set
// almost without call overhead.
double luaLoopSet(LuaEngine &engine)
{
    QElapsedTimer timer;
    timer.start();
    engine.pushFunction(engine.getFunctionRef("setMany"));
    engine.pushInteger(calls);
    engine.callFunction(1, 0);
    engine.endCall();
    return perCall(timer.nsecsElapsed(), calls);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    // A registered double, so that the set goes all the way into the write buffer.
    FakeVarServer server;
    // Defined and then processed by a server turn before the script loads, so the script's VarNode
    // refers to a known variable and its sets reach the write buffer.
    server.define(3, "bench.value", VarType::Double, 8, VarAccess::ReadWrite);
    VarClient::instance()->getVarNode("var:bench.value", false);
    server.turn(*VarClient::instance());

    LuaEngine engine;
    engine.setScript(QString::fromLatin1(script));
    // A script that fails to load prints the engine's error and ends with status 1 before any
    // timing.
    if (!engine.load()) {
        std::printf("load failed: %s\n", engine.getError().toUtf8().constData());
        return 1;
    }

    const double bare = bareCall();
    const double viaEngine = engineCall(engine);
    const double set = engineSet(engine);
    const double setInLoop = luaLoopSet(engine);

    std::printf("cores: %d, calls: %d\n", QThread::idealThreadCount(), calls);
    std::printf("bare lua_pcall, control(a, b):            %8.1f ns/call\n", bare);
    std::printf("LuaEngine reference call, control(a, b):  %8.1f ns/call\n", viaEngine);
    std::printf("ratio engine / bare:                      %8.2f\n", viaEngine / bare);
    std::printf("VarNode:setValue through an engine call:  %8.1f ns/call\n", set);
    std::printf("VarNode:setValue in a Lua loop:           %8.1f ns/set\n", setInLoop);
    return 0;
}
