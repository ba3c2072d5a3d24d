/*
 * Registers every class into a Lua state, and builds and checks the userdata boxes that carry
 * native pointers. pushBox gives a box the metatable registered under its name, so registerAll
 * must run before any box is pushed.
 */
#include "service/scripting/LuaClasses.h"

#include "service/scripting/LuaEngine.h"

namespace LuaClasses {

namespace {

const ClassDef *const allClasses[] = {
    &engineClass,
    &configClass,
    &loggerClass,
    &mathAxisClass,
    &mathEncoderClass,
    &mathEnvelopeClass,
    &mathExponentialFilterClass,
    &mathFunctionsClass,
    &mathPIDClass,
    &mathProportionalClass,
    &mathSmoothClass,
    &mathWeightedAverageClass,
    &elapsedTimerClass,
    &osToolsClass,
    &soundWavClass,
    &varNodeClass,
};

} // namespace

void registerAll(lua_State *L)
{
    for (const ClassDef *def : allClasses) {
        lua_pushcfunction(L, def->constructor);
        lua_setglobal(L, def->name);
        luaL_newmetatable(L, def->name);
        luaL_setfuncs(L, def->methods, 0);
        // The metatable is its own __index, so obj:method() finds methods stored beside
        // metamethods such as __gc.
        lua_pushvalue(L, -1);
        lua_setfield(L, -2, "__index");
        lua_pop(L, 1);
    }
}

LuaBox *pushBox(lua_State *L, const char *name, void *object)
{
    auto *box = static_cast<LuaBox *>(lua_newuserdatauv(L, sizeof(LuaBox), 0));
    box->tag = name;
    box->object = object;
    luaL_setmetatable(L, name);
    return box;
}

LuaBox *testBox(lua_State *L, int idx, const char *name)
{
    auto *box = static_cast<LuaBox *>(luaL_testudata(L, idx, name));
    // The size check refuses userdata of another size, and the tag is compared by address, not by
    // text.
    if (!box || lua_rawlen(L, idx) != sizeof(LuaBox) || box->tag != name)
        return nullptr;
    return box;
}

void *checkObject(lua_State *L, int idx, const char *name)
{
    LuaBox *box = testBox(L, idx, name);
    // luaL_typeerror raises and does not return, so box is never null below.
    if (!box)
        luaL_typeerror(L, idx, name);
    if (!box->object)
        luaL_argerror(L, idx, "object already collected");
    return box->object;
}

void pushEngine(lua_State *L, LuaEngine *engine)
{
    pushBox(L, Names::Engine, engine);
}

} // namespace LuaClasses
