// IO library. Files are userdata of the library's file tag; a closed file
// is moved to a second tag so later use of the handle is detected. Each
// function carries the two tags as its upvalue.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

#include "lua40/lauxlib.h"
#include "platform/win32/path.h"
#include "lua40/lualib.h"

namespace {

struct IoCtl {
  int iotag;
  int closedtag;
};

// Removes the upvalue (always last) and returns it.
IoCtl* ctl(lua_State* L) {
  auto* c = static_cast<IoCtl*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return c;
}

int pushresult(lua_State* L, bool ok) {
  if (ok) {
    lua_pushnumber(L, 1);
    return 1;
  }
  int e = errno;
  lua_pushnil(L);
  lua_pushstring(L, std::strerror(e));
  lua_pushnumber(L, e);
  return 3;
}

bool is_std(FILE* f) { return f == stdin || f == stdout || f == stderr; }

// The FILE of argument `arg`, or null when it is not an open file handle.
FILE* getfile(lua_State* L, IoCtl* c, int arg) {
  if (lua_isuserdata(L, arg) && lua_tag(L, arg) == c->iotag)
    return static_cast<FILE*>(lua_touserdata(L, arg));
  return nullptr;
}

bool isclosed(lua_State* L, IoCtl* c, int arg) {
  return lua_isuserdata(L, arg) && lua_tag(L, arg) == c->closedtag;
}

FILE* checkfile(lua_State* L, IoCtl* c, int arg) {
  FILE* f = getfile(L, c, arg);
  if (!f) {
    if (isclosed(L, c, arg)) lua_error(L, "cannot access a closed file");
    luaL_argerror(L, arg, "bad file");
  }
  return f;
}

void pushfile(lua_State* L, IoCtl* c, FILE* f) { lua_pushusertag(L, f, c->iotag); }

bool closefile(lua_State* L, IoCtl* c, FILE* f) {
  if (is_std(f)) return true;
  lua_pushusertag(L, f, c->iotag);
  lua_settag(L, c->closedtag);
  lua_pop(L, 1);
  return std::fclose(f) == 0;
}

// Sets _INPUT or _OUTPUT after opening `f` (or reports the failure).
int setfile(lua_State* L, IoCtl* c, FILE* f, const char* global) {
  if (!f) return pushresult(L, false);
  pushfile(L, c, f);
  lua_pushvalue(L, -1);
  lua_setglobal(L, global);
  return 1;
}

int io_readfrom(lua_State* L) {
  IoCtl* c = ctl(L);
  FILE* cur;
  if (lua_isnull(L, 1)) {  // no argument: close the current input
    lua_getglobal(L, "_INPUT");
    cur = getfile(L, c, -1);
    lua_pop(L, 1);
    if (cur) closefile(L, c, cur);
    return setfile(L, c, stdin, "_INPUT");
  }
  if (FILE* f = getfile(L, c, 1)) return setfile(L, c, f, "_INPUT");
  const char* name = luaL_check_string(L, 1);
  return setfile(L, c, std::fopen(win32::ResolvePath(name).c_str(), "r"), "_INPUT");
}

int io_writeto_mode(lua_State* L, const char* mode) {
  IoCtl* c = ctl(L);
  if (lua_isnull(L, 1)) {
    lua_getglobal(L, "_OUTPUT");
    FILE* cur = getfile(L, c, -1);
    lua_pop(L, 1);
    if (cur) closefile(L, c, cur);
    return setfile(L, c, stdout, "_OUTPUT");
  }
  if (FILE* f = getfile(L, c, 1)) return setfile(L, c, f, "_OUTPUT");
  const char* name = luaL_check_string(L, 1);
  return setfile(L, c, std::fopen(win32::ResolvePath(name).c_str(), mode), "_OUTPUT");
}
int io_writeto(lua_State* L) { return io_writeto_mode(L, "w"); }
int io_appendto(lua_State* L) { return io_writeto_mode(L, "a"); }

int io_openfile(lua_State* L) {
  IoCtl* c = ctl(L);
  const char* name = luaL_check_string(L, 1);
  const char* mode = luaL_check_string(L, 2);
  size_t ml = std::strlen(mode);
  bool valid = ml >= 1 && ml <= 3 && std::strchr("rwa", mode[0]) &&
               std::strspn(mode + 1, "+b") == ml - 1;
  // A mode the C runtime does not know fails here, as fopen fails on it.
  errno = EINVAL;
  FILE* f = valid ? std::fopen(win32::ResolvePath(name).c_str(), mode) : nullptr;
  if (!f) return pushresult(L, false);
  pushfile(L, c, f);
  return 1;
}

int io_closefile(lua_State* L) {
  IoCtl* c = ctl(L);
  FILE* f = checkfile(L, c, 1);
  return pushresult(L, closefile(L, c, f));
}

// Uses argument 1 as the file when it is one; else the global.
FILE* getfileorglobal(lua_State* L, IoCtl* c, const char* global, int* first) {
  if (FILE* f = getfile(L, c, 1)) {
    *first = 2;
    return f;
  }
  if (isclosed(L, c, 1)) lua_error(L, "cannot access a closed file");
  *first = 1;
  lua_getglobal(L, global);
  FILE* f = getfile(L, c, -1);
  lua_pop(L, 1);
  if (!f) luaL_verror(L, "global %s is not a valid file handle", global);
  return f;
}

bool read_number(lua_State* L, FILE* f) {
  double d;
  if (std::fscanf(f, "%lf", &d) == 1) {
    lua_pushnumber(L, d);
    return true;
  }
  return false;
}

bool read_line(lua_State* L, FILE* f) {
  std::string s;
  int ch;
  while ((ch = std::fgetc(f)) != EOF && ch != '\n') s += static_cast<char>(ch);
  lua_pushlstring(L, s.data(), s.size());
  return ch == '\n' || !s.empty();
}

void read_all(lua_State* L, FILE* f) {
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  lua_pushlstring(L, s.data(), s.size());
}

bool read_word(lua_State* L, FILE* f) {
  int ch;
  while ((ch = std::fgetc(f)) != EOF && std::strchr(" \t\r\n\f\v", ch)) {
  }
  std::string s;
  while (ch != EOF && !std::strchr(" \t\r\n\f\v", ch)) {
    s += static_cast<char>(ch);
    ch = std::fgetc(f);
  }
  if (ch != EOF) std::ungetc(ch, f);
  lua_pushlstring(L, s.data(), s.size());
  return !s.empty();
}

// Up to n bytes. The buffer grows with what the file really gives, so a
// huge count on a small file costs no more than the file.
bool read_chars(lua_State* L, FILE* f, double n) {
  // As a negative count converts to a huge size, it fails like one.
  if (!(n >= 0)) luaL_verror(L, "not enough memory to read a file");
  const size_t want = n < 9e15 ? size_t(n) : SIZE_MAX;
  std::string s;
  while (s.size() < want) {
    const size_t have = s.size();
    const size_t chunk = std::min(want - have, std::max<size_t>(have, 4096));
    s.resize(have + chunk);
    const size_t got = std::fread(s.data() + have, 1, chunk, f);
    s.resize(have + got);
    if (got < chunk) break;
  }
  lua_pushlstring(L, s.data(), s.size());
  return !s.empty() || want == 0;
}

int io_read(lua_State* L) {
  IoCtl* c = ctl(L);
  int first;
  FILE* f = getfileorglobal(L, c, "_INPUT", &first);
  int last = lua_gettop(L);
  if (first > last) {  // no format: a line
    lua_pushstring(L, "*l");
    last = first;
  }
  luaL_checkstack(L, last - first + 1 + LUA_MINSTACK, "too many arguments");
  bool ok = true;
  for (int n = first; n <= last && ok; n++) {
    int before = lua_gettop(L);
    if (lua_type(L, n) == LUA_TNUMBER) {
      ok = read_chars(L, f, lua_tonumber(L, n));
    } else {
      const char* p = luaL_check_string(L, n);
      if (p[0] != '*') luaL_argerror(L, n, "invalid format");
      switch (p[1]) {
        case 'n': ok = read_number(L, f); break;
        case 'l': ok = read_line(L, f); break;
        case 'a': read_all(L, f); break;
        case 'w': ok = read_word(L, f); break;
        default: luaL_argerror(L, n, "invalid format");
      }
    }
    if (!ok) lua_settop(L, before);  // the failed read gives nothing, and reading stops
  }
  return lua_gettop(L) - last;
}

int io_write(lua_State* L) {
  IoCtl* c = ctl(L);
  int first;
  FILE* f = getfileorglobal(L, c, "_OUTPUT", &first);
  bool ok = true;
  for (int i = first; i <= lua_gettop(L); i++) {
    if (lua_type(L, i) == LUA_TNUMBER) {
      ok = std::fprintf(f, "%.16g", lua_tonumber(L, i)) > 0 && ok;
    } else {
      size_t l;
      const char* s = luaL_check_lstr(L, i, &l);
      ok = std::fwrite(s, 1, l, f) == l && ok;
    }
  }
  return pushresult(L, ok);
}

int io_seek(lua_State* L) {
  IoCtl* c = ctl(L);
  static const int kModes[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  static const char* const kNames[] = {"set", "cur", "end"};
  FILE* f = checkfile(L, c, 1);
  const char* w = luaL_opt_string(L, 2, "cur");
  int op = -1;
  for (int i = 0; i < 3; i++)
    if (std::strcmp(w, kNames[i]) == 0) op = i;
  luaL_arg_check(L, op != -1, 2, "invalid mode");
  long offset = luaL_opt_long(L, 3, 0);
  if (std::fseek(f, offset, kModes[op]) != 0) return pushresult(L, false);
  lua_pushnumber(L, double(std::ftell(f)));
  return 1;
}

int io_flush(lua_State* L) {
  IoCtl* c = ctl(L);
  FILE* f = lua_isnull(L, 1) ? nullptr : checkfile(L, c, 1);
  return pushresult(L, std::fflush(f) == 0);
}

int io_remove(lua_State* L) {
  ctl(L);
  return pushresult(L, std::remove(win32::ResolvePath(luaL_check_string(L, 1)).c_str()) == 0);
}

int io_rename(lua_State* L) {
  ctl(L);
  return pushresult(L, std::rename(win32::ResolvePath(luaL_check_string(L, 1)).c_str(),
                                     win32::ResolvePath(luaL_check_string(L, 2)).c_str()) == 0);
}

int io_tmpname(lua_State* L) {
  ctl(L);
  // The name of a new empty file, created here so no one else can take it.
  char name[] = "/tmp/lua40_XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) return pushresult(L, false);
  close(fd);
  lua_pushstring(L, name);
  return 1;
}

int io_getenv(lua_State* L) {
  ctl(L);
  lua_pushstring(L, std::getenv(luaL_check_string(L, 1)));
  return 1;
}

int io_clock(lua_State* L) {
  ctl(L);
  lua_pushnumber(L, double(std::clock()) / CLOCKS_PER_SEC);
  return 1;
}

int io_date(lua_State* L) {
  ctl(L);
  const char* fmt = luaL_opt_string(L, 1, "%c");
  std::time_t t = std::time(nullptr);
  std::tm tmv{};
  localtime_r(&t, &tmv);
  char buf[512];
  size_t n = std::strftime(buf, sizeof buf, fmt, &tmv);
  if (n == 0 && fmt[0]) luaL_verror(L, "invalid `date' format");
  lua_pushlstring(L, buf, n);
  return 1;
}

int io_exit(lua_State* L) {
  ctl(L);
  std::fflush(nullptr);
  std::exit(luaL_opt_int(L, 1, EXIT_SUCCESS));
}

int io_gc(lua_State* L) {
  IoCtl* c = ctl(L);
  FILE* f = getfile(L, c, 1);
  if (!f) return 0;
  // Whoever still holds the handle afterwards finds it closed, so the
  // file is never closed a second time.
  lua_settop(L, 1);
  lua_settag(L, c->closedtag);
  if (!is_std(f)) std::fclose(f);
  return 0;
}

const luaL_reg kIoLib[] = {
    {"readfrom", io_readfrom}, {"writeto", io_writeto}, {"appendto", io_appendto},
    {"openfile", io_openfile}, {"closefile", io_closefile}, {"read", io_read},
    {"write", io_write},       {"seek", io_seek},       {"flush", io_flush},
    {"remove", io_remove},     {"rename", io_rename},   {"tmpname", io_tmpname},
    {"getenv", io_getenv},     {"clock", io_clock},     {"date", io_date},
    {"exit", io_exit},
};

}  // namespace

void lua_iolibopen(lua_State* L) {
  auto* c = static_cast<IoCtl*>(lua_newuserdata(L, sizeof(IoCtl)));
  c->iotag = lua_newtag(L);
  c->closedtag = lua_newtag(L);
  int ref = lua_ref(L, 1);  // the control block lives as long as the state
  for (const luaL_reg& r : kIoLib) {
    lua_getref(L, ref);
    lua_pushcclosure(L, r.func, 1);
    lua_setglobal(L, r.name);
  }
  struct Std {
    const char* name;
    FILE* f;
  } stds[] = {{"_STDIN", stdin}, {"_STDOUT", stdout}, {"_STDERR", stderr},
              {"_INPUT", stdin}, {"_OUTPUT", stdout}};
  for (const Std& s : stds) {
    lua_pushusertag(L, s.f, c->iotag);
    lua_setglobal(L, s.name);
  }
  lua_getref(L, ref);
  lua_pushcclosure(L, io_gc, 1);
  lua_settagmethod(L, c->iotag, "gc");
}
