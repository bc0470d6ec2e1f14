// Standard libraries.
#pragma once

#include "lua40/lua.h"

void lua_baselibopen(lua_State* L);
void lua_strlibopen(lua_State* L);
void lua_mathlibopen(lua_State* L);
// Without `execute`: running shell commands is not offered to scripts.
void lua_iolibopen(lua_State* L);
void lua_dblibopen(lua_State* L);

// Case tables of the game's code page for strupper/strlower and the
// pattern classes %a, %l, %u (and %w). Null pointers restore ASCII.
// Process-wide; set it before running scripts.
void lua_setcasetables(const unsigned char upper[256], const unsigned char lower[256]);
