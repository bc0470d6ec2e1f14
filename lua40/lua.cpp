// Stand-alone interpreter: runs its arguments in order.
//   lua40 file ...     run the files
//   lua40 -e "stat"    run the text
//   lua40 -            run standard input
//   lua40 name=value   set a global string
// Errors are reported on standard error; the exit status is 1 then.
#include <cstdio>
#include <cstring>
#include <string>

#include "lua40/lua.h"
#include "lua40/lualib.h"

namespace {

int run(lua_State* L, int argc, char** argv) {
  if (argc < 2) {
    int st = lua_dofile(L, nullptr);
    return st == 0 ? 0 : 1;
  }
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    int st = 0;
    if (std::strcmp(a, "-") == 0) {
      st = lua_dofile(L, nullptr);
    } else if (std::strcmp(a, "-e") == 0) {
      if (++i >= argc) {
        std::fprintf(stderr, "lua40: `-e' needs an argument\n");
        return 1;
      }
      st = lua_dostring(L, argv[i]);
    } else if (std::strcmp(a, "-v") == 0) {
      std::printf("%s (our implementation)\n", LUA_VERSION);
    } else if (a[0] != '-' && std::strchr(a, '=')) {
      std::string s(a);
      size_t eq = s.find('=');
      lua_pushstring(L, s.c_str() + eq + 1);
      lua_setglobal(L, s.substr(0, eq).c_str());
    } else {
      st = lua_dofile(L, a);
      if (st == LUA_ERRFILE) std::fprintf(stderr, "lua40: cannot execute file `%s'\n", a);
    }
    lua_settop(L, 0);
    if (st != 0) return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  lua_State* L = lua_open(0);
  if (!L) {
    std::fprintf(stderr, "lua40: cannot create state\n");
    return 1;
  }
  lua_baselibopen(L);
  lua_iolibopen(L);
  lua_strlibopen(L);
  lua_mathlibopen(L);
  lua_dblibopen(L);
  int rc;
  try {
    rc = run(L, argc, argv);
  } catch (...) {
    rc = 1;
  }
  std::fflush(stdout);
  lua_close(L);
  return rc;
}
