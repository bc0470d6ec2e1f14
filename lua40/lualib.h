// Standard libraries.
#pragma once

#include "lua40/lua.h"

void lua_baselibopen(lua_State* L);
