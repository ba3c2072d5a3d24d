#pragma once

#include <lua.hpp>

class LuaEngine;

// The classes a script sees: each a global constructor of the class's name and
// a metatable registered under that name holding the methods, its own __index.
// Every object is a full userdata holding a LuaBox.
namespace LuaClasses {

struct ClassDef
{
    const char *name;
    lua_CFunction constructor;
    const luaL_Reg *methods; // ends with {nullptr, nullptr}
};

// The tag is the class's name constant itself (its address, not its text), so a
// userdata that a script gave one of our metatables through debug.setmetatable
// is still refused: only boxes that this code built carry the tag.
struct LuaBox
{
    const char *tag;
    void *object;
};

namespace Names {
inline constexpr char Engine[] = "LuaEngine";
inline constexpr char Config[] = "Config";
inline constexpr char Logger[] = "Logger";
inline constexpr char MathAxis[] = "MathAxis";
inline constexpr char MathEncoder[] = "MathEncoder";
inline constexpr char MathEnvelope[] = "MathEnvelope";
inline constexpr char MathExponentialFilter[] = "MathExponentialFilter";
inline constexpr char MathFunctions[] = "MathFunctions";
inline constexpr char MathPID[] = "MathPID";
inline constexpr char MathProportional[] = "MathProportional";
inline constexpr char MathSmooth[] = "MathSmooth";
inline constexpr char MathWeightedAverage[] = "MathWeightedAverage";
inline constexpr char ElapsedTimer[] = "ElapsedTimer";
inline constexpr char OsTools[] = "OsTools";
inline constexpr char SoundWav[] = "SoundWav";
inline constexpr char VarNode[] = "VarNode";
} // namespace Names

extern const ClassDef engineClass;
extern const ClassDef configClass;
extern const ClassDef loggerClass;
extern const ClassDef mathAxisClass;
extern const ClassDef mathEncoderClass;
extern const ClassDef mathEnvelopeClass;
extern const ClassDef mathExponentialFilterClass;
extern const ClassDef mathFunctionsClass;
extern const ClassDef mathPIDClass;
extern const ClassDef mathProportionalClass;
extern const ClassDef mathSmoothClass;
extern const ClassDef mathWeightedAverageClass;
extern const ClassDef elapsedTimerClass;
extern const ClassDef osToolsClass;
extern const ClassDef soundWavClass;
extern const ClassDef varNodeClass;

// Registers every class, in the order scripts have always seen them.
void registerAll(lua_State *L);

// Pushes the userdata that stands for `engine` in its own state.
void pushEngine(lua_State *L, LuaEngine *engine);

// Pushes a new object of class `name` holding `object` (which may be null until set).
LuaBox *pushBox(lua_State *L, const char *name, void *object);

// The box at idx when it is an object of class `name`, else null. Never raises.
LuaBox *testBox(lua_State *L, int idx, const char *name);

// The native object at idx; raises a Lua error when idx is no live object of the class.
void *checkObject(lua_State *L, int idx, const char *name);

template<typename T, const char *Name>
T *check(lua_State *L, int idx)
{
    return static_cast<T *>(checkObject(L, idx, Name));
}

// Constructs a T owned by a new object of class Name. Call only after every
// argument check: a Lua error from here on would skip the destructor.
template<typename T, const char *Name, typename... Args>
T *pushNew(lua_State *L, Args &&...args)
{
    LuaBox *box = pushBox(L, Name, nullptr);
    T *object = new T(static_cast<Args &&>(args)...);
    box->object = object;
    return object;
}

// __gc of an owning class. Scripts can reach it as a method too (obj:__gc()), so
// it checks its argument and leaves an emptied box behind.
template<typename T, const char *Name>
int collect(lua_State *L)
{
    LuaBox *box = static_cast<LuaBox *>(luaL_checkudata(L, 1, Name));
    if (testBox(L, 1, Name) && box->object) {
        delete static_cast<T *>(box->object);
        box->object = nullptr;
    }
    return 0;
}

// A Lua whole number cut to 32 bits, two's complement.
inline int toInt32(lua_Integer v)
{
    return int(static_cast<unsigned int>(static_cast<unsigned long long>(v)));
}

} // namespace LuaClasses
