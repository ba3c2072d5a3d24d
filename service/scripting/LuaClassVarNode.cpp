#include "service/scripting/LuaClasses.h"

#include "catalog/VarClient.h"
#include "catalog/VarNode.h"

#include <QByteArray>
#include <QString>

namespace LuaClasses {

namespace {

// Objects stand for handles of the variable client, which live as long as the
// process. A VarNode() that finds no handle returns nil and gives nil the VarNode
// metatable, so scripts may go on calling the methods on a nil handle: getters
// read 0 (or nil) and setters do nothing.
int varNodeNew(lua_State *L)
{
    const int type = lua_type(L, 1);
    IVarNode *node = nullptr;
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        const bool subscribe = lua_isinteger(L, 2) && (lua_tointeger(L, 2) & 0xFF) != 0;
        node = VarClient::instance()->getVarNode(lua_tostring(L, 1), subscribe);
    }
    if (!node) {
        lua_pushnil(L);
        luaL_setmetatable(L, Names::VarNode);
        return 1;
    }
    pushBox(L, Names::VarNode, node);
    return 1;
}

IVarNode *self(lua_State *L)
{
    return lua_isnoneornil(L, 1) ? nullptr : check<IVarNode, Names::VarNode>(L, 1);
}

int varNodeGetValue(lua_State *L)
{
    IVarNode *node = self(L);
    lua_pushnumber(L, node ? lua_Number(node->getValue()) : 0);
    return 1;
}

int varNodeGetString(lua_State *L)
{
    IVarNode *node = self(L);
    if (!node) {
        lua_pushnil(L);
        return 1;
    }
    const QByteArray text = node->getString().toUtf8();
    lua_pushlstring(L, text.constData(), size_t(text.size()));
    return 1;
}

// The setters look at self only when their value is usable.
int varNodeSetValue(lua_State *L)
{
    if (lua_isnoneornil(L, 1) || !lua_isnumber(L, 2))
        return 0;
    self(L)->setValue(double(lua_tonumber(L, 2)));
    return 0;
}

int varNodeAppendValue(lua_State *L)
{
    if (lua_isnoneornil(L, 1) || !lua_isnumber(L, 2))
        return 0;
    self(L)->appendValue(double(lua_tonumber(L, 2)));
    return 0;
}

int varNodeSetString(lua_State *L)
{
    if (lua_isnoneornil(L, 1) || !lua_isstring(L, 2))
        return 0;
    IVarNode *node = self(L);
    size_t length = 0;
    const char *s = lua_tolstring(L, 2, &length);
    node->setString(QString::fromUtf8(s, qsizetype(length)));
    return 0;
}

const luaL_Reg varNodeMethods[] = {
    {"getValue", varNodeGetValue},   {"setValue", varNodeSetValue},   {"appendValue", varNodeAppendValue},
    {"getString", varNodeGetString}, {"setString", varNodeSetString}, {nullptr, nullptr},
};

} // namespace

const ClassDef varNodeClass = {Names::VarNode, varNodeNew, varNodeMethods};

} // namespace LuaClasses
