/*
 * Defines the Lua class for the engine object. print and error send a line describing their
 * arguments to the engine's debug signal, and clear sends a clear marker. Four bit helpers work on
 * 64-bit integers. Every method takes the engine box as its first argument, and engineClass joins
 * the constructor and the method table under Names::Engine.
 */
#include "service/scripting/LuaClasses.h"
#include "service/scripting/LuaEngine.h"

#include <QString>

namespace LuaClasses {

namespace {

LuaEngine *checkEngine(lua_State *L)
{
    return check<LuaEngine, Names::Engine>(L, 1);
}

// Only the object standing for the state's own engine is wrapped again; any
// other value, a file handle included, gives nil.
int engineNew(lua_State *L)
{
    LuaBox *box = testBox(L, 1, Names::Engine);
    if (!box || !box->object || box->object != LuaEngine::fromState(L)) {
        lua_pushnil(L);
        return 1;
    }
    // The new box points at the same engine; no engine is created.
    pushBox(L, Names::Engine, box->object);
    return 1;
}

const char *typeText(int type)
{
    switch (type) {
    case LUA_TNIL: return "nil";
    case LUA_TBOOLEAN: return "bool";
    // Every Lua number, integer or float, is listed as double.
    case LUA_TNUMBER: return "double";
    case LUA_TSTRING: return "string";
    case LUA_TTABLE: return "table";
    case LUA_TFUNCTION: return "function";
    case LUA_TTHREAD: return "thread";
    case LUA_TLIGHTUSERDATA:
    case LUA_TUSERDATA: return "pointer";
    default: return "?";
    }
}

QString valueText(lua_State *L, int idx)
{
    switch (lua_type(L, idx)) {
    case LUA_TNIL:
        return QStringLiteral("nil");
    case LUA_TBOOLEAN:
        // Booleans show as 1 or 0.
        return lua_toboolean(L, idx) ? QStringLiteral("1") : QStringLiteral("0");
    case LUA_TNUMBER:
        // Numbers print with six decimals, so 2 shows as 2.000000.
        return QString::number(double(lua_tonumber(L, idx)), 'f', 6);
    case LUA_TSTRING: {
        size_t length = 0;
        const char *s = lua_tolstring(L, idx, &length);
        // The length from lua_tolstring keeps any embedded zero bytes in the text.
        return QString::fromUtf8(s, qsizetype(length));
    }
    case LUA_TLIGHTUSERDATA:
    case LUA_TUSERDATA:
        // Both kinds of userdata show their address as lowercase hex after 0x.
        return QStringLiteral("0x") + QString::number(quintptr(lua_touserdata(L, idx)), 16);
    default:
        return QStringLiteral("?");
    }
}

// "engine:print(string, double) (abc, 2.000000)": the arguments after the engine.
int debugOut(lua_State *L, bool valid, const char *prefix)
{
    LuaEngine *engine = checkEngine(L);
    const int top = lua_gettop(L);
    QString types;
    QString values;
    // Argument 1 is the engine, so listing starts at 2. With no further arguments both lists stay
    // empty and print sends engine:print() ().
    for (int i = 2; i <= top; ++i) {
        if (i > 2) {
            types += QStringLiteral(", ");
            values += QStringLiteral(", ");
        }
        types += QLatin1String(typeText(lua_type(L, i)));
        values += valueText(L, i);
    }
    // The stack is emptied once the text is built; the function returns nothing to Lua.
    lua_settop(L, 0);
    engine->emitScriptDebug(valid, QLatin1String(prefix) + types + QStringLiteral(") (") + values + QLatin1Char(')'));
    return 0;
}

int enginePrint(lua_State *L)
{
    return debugOut(L, true, "engine:print(");
}

int engineError(lua_State *L)
{
    return debugOut(L, false, "engine:error(");
}

int engineClear(lua_State *L)
{
    LuaEngine *engine = checkEngine(L);
    engine->emitScriptDebug(true, QStringLiteral("<CLEAR>"));
    return 0;
}

// The bit operations never raise: a value that is not a Lua integer counts as 0,
// and only the low six bits of the bit number count.
quint64 bitArgument(lua_State *L, int idx)
{
    // Only values of integer subtype count. 5 gives 5, while 3.0, 3.5 or a string give 0. The bits
    // are kept as unsigned, so -1 gives all 64 bits set.
    return lua_isinteger(L, idx) ? quint64(lua_tointeger(L, idx)) : 0;
}

quint64 bitMask(lua_State *L)
{
    // Bit number 65 gives 65 & 63 = 1, so the mask is 2. A non-integer bit number counts as bit 0,
    // so the mask is 1.
    return quint64(1) << (bitArgument(L, 3) & 63);
}

int pushBits(lua_State *L, quint64 v)
{
    // The unsigned result goes back as a signed Lua integer, so setting bit 63 of 0 gives the most
    // negative integer.
    lua_pushinteger(L, lua_Integer(v));
    return 1;
}

int engineSetBit(lua_State *L)
{
    return pushBits(L, bitArgument(L, 2) | bitMask(L));
}

int engineClearBit(lua_State *L)
{
    return pushBits(L, bitArgument(L, 2) & ~bitMask(L));
}

int engineToggleBit(lua_State *L)
{
    return pushBits(L, bitArgument(L, 2) ^ bitMask(L));
}

int engineIsBit(lua_State *L)
{
    // isbit gives the integer 1 or 0, not a Lua boolean.
    return pushBits(L, (bitArgument(L, 2) & bitMask(L)) ? 1 : 0);
}

// The table ends with a null pair, as luaL_Reg arrays must.
const luaL_Reg engineMethods[] = {
    {"clear", engineClear},
    {"print", enginePrint},
    {"error", engineError},
    {"setbit", engineSetBit},
    {"clearbit", engineClearBit},
    {"togglebit", engineToggleBit},
    {"isbit", engineIsBit},
    {nullptr, nullptr},
};

} // namespace

const ClassDef engineClass = {Names::Engine, engineNew, engineMethods};

} // namespace LuaClasses
