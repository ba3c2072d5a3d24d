/* A native Lua module that is not linked to liblua: it binds to the Lua API
   exported by the program that loads it. */
#include <lauxlib.h>
#include <lua.h>

static int add(lua_State *L)
{
    lua_pushinteger(L, luaL_checkinteger(L, 1) + luaL_checkinteger(L, 2));
    return 1;
}

static const luaL_Reg functions[] = {
    {"add", add},
    {NULL, NULL},
};

int luaopen_vetestmod(lua_State *L)
{
    luaL_newlib(L, functions); /* checks that the program's Lua is the one this module was built for */
    return 1;
}
