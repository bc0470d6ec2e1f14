// C API behaviour: stack, calls both ways, references, error statuses, the
// two host hooks, userdata identity and collection.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "lua40/lua.h"
#include "lua40/lualib.h"
#include "lua40/luadebug.h"

namespace {

// Owns one state with the base library, closed in the destructor, so each fixture starts from a
// fresh state.
struct State {
  lua_State* L;
  State() : L(lua_open(0)) { lua_baselibopen(L); }
  ~State() { lua_close(L); }
};

// Points at the running fixture's vector and is null otherwise, so record_handler drops messages
// that arrive after TearDown.
std::vector<std::string>* g_messages;

// Registered as _ERRORMESSAGE: records argument 1 as text, or "(null)" when it has no string form.
int record_handler(lua_State* L) {
  if (g_messages) g_messages->push_back(lua_tostring(L, 1) ? lua_tostring(L, 1) : "(null)");
  return 0;
}

// Entries get the "log:" prefix so that sink and handler output can share one vector and still be
// told apart.
void record_sink(void* ud, const char* text) {
  static_cast<std::vector<std::string>*>(ud)->push_back(std::string("log:") + text);
}

class Lua40Api : public ::testing::Test {
 protected:
  State s;
  std::vector<std::string> messages;
  void SetUp() override {
    g_messages = &messages;
    lua_register(s.L, "_ERRORMESSAGE", record_handler);
  }
  void TearDown() override { g_messages = nullptr; }
  // Goes through lua_tostring, so numbers come back in string form (6.5 as "6.5") and a nil global
  // as "(nil)"; it pops what it pushed.
  std::string global_string(const char* name) {
    lua_getglobal(s.L, name);
    const char* v = lua_tostring(s.L, -1);
    std::string r = v ? v : "(nil)";
    lua_pop(s.L, 1);
    return r;
  }
};

TEST_F(Lua40Api, StackManipulation) {
  lua_State* L = s.L;
  EXPECT_EQ(lua_gettop(L), 0);
  lua_pushnumber(L, 1);
  lua_pushstring(L, "two");
  lua_pushnil(L);
  lua_pushstring(L, nullptr);  // NULL pushes nil
  EXPECT_EQ(lua_gettop(L), 4);
  EXPECT_EQ(lua_type(L, 1), LUA_TNUMBER);
  EXPECT_EQ(lua_type(L, -3), LUA_TSTRING);
  EXPECT_EQ(lua_type(L, 4), LUA_TNIL);
  // Indices past the top or below the bottom are LUA_TNONE, not nil.
  EXPECT_EQ(lua_type(L, 5), LUA_TNONE);
  EXPECT_EQ(lua_type(L, -5), LUA_TNONE);
  lua_settop(L, 2);
  lua_pushvalue(L, 1);  // 1 two 1
  lua_insert(L, 1);     // 1 1 two
  lua_pushnumber(L, 3);
  lua_insert(L, 2);  // 1 3 1 two
  lua_remove(L, 1);  // 3 1 two
  ASSERT_EQ(lua_gettop(L), 3);
  EXPECT_EQ(lua_tonumber(L, 1), 3);
  EXPECT_EQ(lua_tonumber(L, 2), 1);
  EXPECT_STREQ(lua_tostring(L, 3), "two");
  // Raising the top above the current size fills the new slots with nil.
  lua_settop(L, 5);
  EXPECT_TRUE(lua_isnil(L, 5));
  lua_pop(L, 5);
  EXPECT_EQ(lua_gettop(L), 0);
  EXPECT_GT(lua_stackspace(L), LUA_MINSTACK);
}

TEST_F(Lua40Api, ConversionsFollowLuaRules) {
  lua_State* L = s.L;
  lua_pushstring(L, " 10 ");
  lua_pushnumber(L, 0.1);
  lua_pushnumber(L, 1e15);
  lua_pushstring(L, "x1");
  EXPECT_TRUE(lua_isnumber(L, 1));
  EXPECT_EQ(lua_tonumber(L, 1), 10);
  EXPECT_TRUE(lua_isstring(L, 2));
  EXPECT_STREQ(lua_tostring(L, 2), "0.1");
  EXPECT_EQ(lua_type(L, 2), LUA_TSTRING);  // converted in place, as 4.0 does
  // A large whole number prints with all its digits and no exponent.
  EXPECT_STREQ(lua_tostring(L, 3), "1000000000000000");
  EXPECT_FALSE(lua_isnumber(L, 4));
  // A string with no numeric reading converts to 0.
  EXPECT_EQ(lua_tonumber(L, 4), 0);
  lua_pushlstring(L, "a\0b", 3);
  EXPECT_EQ(lua_strlen(L, -1), 3u);
  EXPECT_STREQ(lua_typename(L, LUA_TUSERDATA), "userdata");
  EXPECT_STREQ(lua_typename(L, LUA_TFUNCTION), "function");
  EXPECT_EQ(lua_tostring(L, 99), nullptr);
}

// For csum(1, 2, 3.5): n is 3 and sum 6.5, pushed in that order, so the first result is the sum.
int c_sum_and_count(lua_State* L) {
  int n = lua_gettop(L);
  double sum = 0;
  for (int i = 1; i <= n; i++) sum += lua_tonumber(L, i);
  lua_pushnumber(L, sum);
  lua_pushnumber(L, n);
  return 2;
}

// For cup(1) the stack is 1, "a", "b", so n is 3; it pushes "b" then "a" and concatenation gives
// "ba".
int c_upvalues(lua_State* L) {
  // Upvalues come after the arguments.
  int n = lua_gettop(L);
  lua_pushvalue(L, n);      // last upvalue
  lua_pushvalue(L, n - 1);  // first upvalue
  lua_concat(L, 2);
  return 1;
}

TEST_F(Lua40Api, CallsBetweenCAndLua) {
  lua_State* L = s.L;
  lua_register(L, "csum", c_sum_and_count);
  lua_pushstring(L, "a");
  lua_pushstring(L, "b");
  lua_pushcclosure(L, c_upvalues, 2);
  lua_setglobal(L, "cup");
  ASSERT_EQ(lua_dostring(L, "s, n = csum(1, 2, 3.5) up = cup(1)"), 0);
  EXPECT_EQ(global_string("s"), "6.5");
  EXPECT_EQ(global_string("n"), "3");
  EXPECT_EQ(global_string("up"), "ba");

  ASSERT_EQ(lua_dostring(L, "function twice(x, y) return x * 2, y .. y, 'extra' end"), 0);
  lua_getglobal(L, "twice");
  lua_pushnumber(L, 21);
  lua_pushstring(L, "ab");
  // Asking for 2 results truncates the three that twice returns.
  ASSERT_EQ(lua_call(L, 2, 2), 0);
  ASSERT_EQ(lua_gettop(L), 2);
  EXPECT_EQ(lua_tonumber(L, 1), 42);
  EXPECT_STREQ(lua_tostring(L, 2), "abab");
  lua_settop(L, 0);
  lua_getglobal(L, "twice");
  lua_pushnumber(L, 1);
  lua_pushstring(L, "q");
  // LUA_MULTRET keeps all three results.
  ASSERT_EQ(lua_call(L, 2, LUA_MULTRET), 0);
  EXPECT_EQ(lua_gettop(L), 3);
  lua_settop(L, 0);

  // dostring leaves the chunk's results on the stack
  ASSERT_EQ(lua_dostring(L, "return 1, 'two'"), 0);
  ASSERT_EQ(lua_gettop(L), 2);
  EXPECT_STREQ(lua_tostring(L, 2), "two");
}

TEST_F(Lua40Api, TablesAndTraversal) {
  lua_State* L = s.L;
  // On the empty stack the new table sits at index 1, which the raw and keyed calls below address.
  lua_newtable(L);
  for (int i = 1; i <= 3; i++) {
    lua_pushnumber(L, i * 10);
    lua_rawseti(L, 1, i);
  }
  lua_pushstring(L, "k");
  lua_pushstring(L, "v");
  lua_settable(L, 1);
  // getn counts only the three integer keys, not "k".
  EXPECT_EQ(lua_getn(L, 1), 3);
  lua_rawgeti(L, 1, 2);
  EXPECT_EQ(lua_tonumber(L, -1), 20);
  lua_pop(L, 1);
  lua_pushstring(L, "k");
  lua_gettable(L, 1);
  EXPECT_STREQ(lua_tostring(L, -1), "v");
  lua_pop(L, 1);
  int pairs = 0;
  lua_pushnil(L);
  // Each pass pops the value and leaves the key on the stack for the next lua_next; the count
  // covers keys 1 to 3 and "k".
  while (lua_next(L, 1)) {
    pairs++;
    lua_pop(L, 1);
  }
  EXPECT_EQ(pairs, 4);
  EXPECT_EQ(lua_gettop(L), 1);
}

TEST_F(Lua40Api, ReferencesKeepValuesAlive) {
  lua_State* L = s.L;
  ASSERT_EQ(lua_dostring(L, "return {value = 'kept'}"), 0);
  // The second argument of lua_ref is the lock flag: 1 keeps the table alive, 0 below makes a weak
  // reference; both pop the value.
  int locked = lua_ref(L, 1);
  ASSERT_EQ(lua_dostring(L, "return {}"), 0);
  int weak = lua_ref(L, 0);
  lua_pushnil(L);
  // Referencing nil gives LUA_REFNIL, and the stack is empty afterwards.
  EXPECT_EQ(lua_ref(L, 1), LUA_REFNIL);
  EXPECT_EQ(lua_gettop(L), 0);
  // Allocates garbage and collects, so an unlocked table has a chance to be reclaimed.
  ASSERT_EQ(lua_dostring(L, "local junk = {} for i = 1, 1000 do junk = {i} end collectgarbage()"), 0);
  ASSERT_TRUE(lua_getref(L, locked));
  lua_pushstring(L, "value");
  lua_gettable(L, -2);
  EXPECT_STREQ(lua_tostring(L, -1), "kept");
  lua_settop(L, 0);
  EXPECT_FALSE(lua_getref(L, weak));  // a weak reference does not keep it
  lua_unref(L, locked);
  // After unref the locked reference no longer resolves.
  EXPECT_FALSE(lua_getref(L, locked));
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(Lua40Api, ErrorStatuses) {
  lua_State* L = s.L;
  struct Case {
    const char* src;
    int status;
    const char* message_part;
  } cases[] = {
      {"x = ", LUA_ERRSYNTAX, "<expression> expected"},
      {"x = nil + 1", LUA_ERRRUN, "attempt to perform arithmetic on a nil value"},
      {"error('boom')", LUA_ERRRUN, "boom"},
      {"local t = nil; t.x = 1", LUA_ERRRUN, "attempt to index local `t' (a nil value)"},
      {"function f() return f() + 1 end f()", LUA_ERRRUN, "stack overflow"},
  };
  // Each case starts with "below" on the stack; the top staying at 1 means the failed chunk leaves
  // nothing, and exactly one handler message arrives per error.
  for (const Case& c : cases) {
    messages.clear();
    lua_settop(L, 0);
    lua_pushstring(L, "below");
    EXPECT_EQ(lua_dostring(L, c.src), c.status) << c.src;
    EXPECT_EQ(lua_gettop(L), 1) << c.src;  // nothing left by the failed chunk
    ASSERT_EQ(messages.size(), 1u) << c.src;
    EXPECT_NE(messages[0].find(c.message_part), std::string::npos) << messages[0];
  }
  // dobuffer without a name calls its chunk "?"
  messages.clear();
  const char buf[] = "x = = 2";
  // sizeof buf - 1 leaves out the terminating NUL.
  EXPECT_EQ(lua_dobuffer(L, buf, sizeof buf - 1, nullptr), LUA_ERRSYNTAX);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("in string \"?\""), std::string::npos) << messages[0];
  // lua_call: on error the function and its arguments are gone
  lua_settop(L, 0);
  ASSERT_EQ(lua_dostring(L, "function bad(a) return a.b end"), 0);
  // The globals table serves as a marker at index 1; after the failing call only it remains.
  lua_getglobals(L);
  lua_getglobal(L, "bad");
  lua_pushnumber(L, 1);
  EXPECT_EQ(lua_call(L, 1, 1), LUA_ERRRUN);
  EXPECT_EQ(lua_gettop(L), 1);
  EXPECT_EQ(lua_type(L, 1), LUA_TTABLE);
}

std::string g_source;
// Level 1 is the Lua function that called where(); "Sl" fills in source and currentline.
int record_source(lua_State* L) {
  lua_Debug ar{};
  if (lua_getstack(L, 1, &ar) && lua_getinfo(L, "Sl", &ar))
    g_source = std::string(ar.source) + ":" + std::to_string(ar.currentline);
  return 0;
}

TEST_F(Lua40Api, DofileNamesItsChunkAndReportsMissingFiles) {
  lua_State* L = s.L;
  char path[] = "/tmp/lua40_apiXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const char text[] = "#!skipped first line\nx = 1\nwhere()\ny = nil .. 'a'\n";
  ASSERT_EQ(write(fd, text, sizeof text - 1), ssize_t(sizeof text - 1));
  close(fd);
  lua_register(L, "where", record_source);
  EXPECT_EQ(lua_dofile(L, path), LUA_ERRRUN);
  EXPECT_EQ(global_string("x"), "1");
  EXPECT_EQ(g_source, std::string("@") + path + ":3");  // lines count from the skipped one
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "attempt to concat a nil value");
  std::remove(path);
  messages.clear();
  // The file was removed just before, so dofile reports LUA_ERRFILE.
  EXPECT_EQ(lua_dofile(L, path), LUA_ERRFILE);
  EXPECT_TRUE(messages.empty());  // a missing file is a status, not an error message
  // text-file rules: CR LF line ends, and a Ctrl-Z byte ends the text
  {
    FILE* f = std::fopen(path, "wb");
    ASSERT_NE(f, nullptr);
    // Lines end in CR LF, and the bytes after the Ctrl-Z byte are never parsed, so the chunk
    // succeeds and b is set.
    const char dos[] = "a = 1\r\nb = 2\r\n\x1a garbage that is not Lua";
    std::fwrite(dos, 1, sizeof dos - 1, f);
    std::fclose(f);
    EXPECT_EQ(lua_dofile(L, path), 0);
    EXPECT_EQ(global_string("b"), "2");
    std::remove(path);
  }
  // dostring's chunk is the text itself; dobuffer without a name is "?"
  ASSERT_EQ(lua_dostring(L, "where()"), 0);
  EXPECT_EQ(g_source, "where():1");
  ASSERT_EQ(lua_dobuffer(L, "where()", 7, nullptr), 0);
  EXPECT_EQ(g_source, "?:1");
}

TEST_F(Lua40Api, LogSinkSeesErrorsBeforeTheHandler) {
  lua_State* L = s.L;
  // Each error gives three entries: a header and the text to the sink, then the text to the
  // handler; two errors give six.
  lua_setlogsink(L, record_sink, &messages);
  EXPECT_EQ(lua_dostring(L, "error('first')"), LUA_ERRRUN);
  EXPECT_EQ(lua_dostring(L, "x ="), LUA_ERRSYNTAX);
  ASSERT_EQ(messages.size(), 6u);
  EXPECT_EQ(messages[0], "log:\n/** LUA ERROR\n");
  EXPECT_EQ(messages[1], "log:first");
  EXPECT_EQ(messages[2], "first");
  EXPECT_EQ(messages[3], "log:\n/** LUA ERROR\n");
  EXPECT_EQ(messages[4].rfind("log:<expression> expected", 0), 0u) << messages[4];
  // The syntax error's handler text is the sink's text without the four-character "log:" prefix.
  EXPECT_EQ(messages[5], messages[4].substr(4));
  // a handled error inside a protected call is not a crash and logs once
  messages.clear();
  EXPECT_EQ(lua_dostring(L, "call(error, {'inner'}, 'x')"), 0);
  EXPECT_EQ(messages.size(), 3u);
}

// With no protected call active, lua_error unwinds by throwing, as the test below checks.
int c_raises(lua_State* L) {
  lua_error(L, "raised from C");
  return 0;
}

TEST_F(Lua40Api, UnprotectedErrorsThrowIntZeroAfterTheHandler) {
  lua_State* L = s.L;
  lua_setlogsink(L, record_sink, &messages);
  lua_pushnumber(L, 5);
  lua_pushstring(L, "key");
  bool caught = false;
  try {
    lua_gettable(L, 1);  // a number cannot be indexed: no protected call is active
  } catch (int v) {
    caught = true;
    EXPECT_EQ(v, 0);
  }
  EXPECT_TRUE(caught);
  // The fourth entry is a last sink line naming luaD_breakrun and ending in "Unable to recover !",
  // written before the int 0 is thrown.
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[1], "log:attempt to index a number value");
  EXPECT_EQ(messages[2], "attempt to index a number value");
  EXPECT_NE(messages[3].find("luaD_breakrun"), std::string::npos);
  EXPECT_NE(messages[3].find("Unable to recover !"), std::string::npos);
  // "Unable to recover !" is 19 characters, so this checks the line ends with it.
  EXPECT_EQ(messages[3].substr(messages[3].size() - 19), "Unable to recover !");

  // A registered C function called straight from C++ behaves the same.
  messages.clear();
  lua_settop(L, 0);
  lua_register(L, "raises", c_raises);
  lua_getglobal(L, "raises");
  // Calling the raw pointer bypasses lua_call and any protection it would set up.
  lua_CFunction fn = lua_tocfunction(L, -1);
  ASSERT_NE(fn, nullptr);
  EXPECT_THROW(fn(L), int);
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[2], "raised from C");
  // The state stays usable.
  lua_settop(L, 0);
  EXPECT_EQ(lua_dostring(L, "ok = 1"), 0);
  EXPECT_EQ(global_string("ok"), "1");
}

int g_collected;
void* g_last;
int gc_method(lua_State* L) {
  g_collected++;
  g_last = lua_touserdata(L, 1);
  return 0;
}

TEST_F(Lua40Api, UserdataIdentityTagsAndCollection) {
  lua_State* L = s.L;
  // Static so the pointers stay valid for the whole test.
  static int a, b;
  int tag = lua_newtag(L);
  lua_pushcfunction(L, gc_method);
  lua_settagmethod(L, tag, "gc");
  lua_pushusertag(L, &a, tag);
  lua_pushusertag(L, &a, tag);
  lua_pushusertag(L, &a, LUA_TUSERDATA);
  EXPECT_TRUE(lua_equal(L, 1, 2));   // same pointer and tag: one value
  EXPECT_FALSE(lua_equal(L, 1, 3));  // another tag: another value
  EXPECT_EQ(lua_tag(L, 1), tag);
  EXPECT_EQ(lua_touserdata(L, 1), &a);
  lua_pushvalue(L, 1);
  lua_setglobal(L, "ua");
  lua_settop(L, 0);
  g_collected = 0;
  lua_pushusertag(L, &b, tag);
  lua_settop(L, 0);
  // A threshold of 0 forces a collection: b has no reference and its "gc" method runs, while a is
  // kept by the global ua.
  lua_setgcthreshold(L, 0);
  EXPECT_EQ(g_collected, 1);
  EXPECT_EQ(g_last, &b);
  // A second collection must not run b's method again.
  lua_setgcthreshold(L, 0);
  EXPECT_EQ(g_collected, 1);  // exactly once
  // A userdata made by lua_newuserdata is a fresh block.
  auto* block = static_cast<double*>(lua_newuserdata(L, sizeof(double)));
  ASSERT_NE(block, nullptr);
  *block = 2.5;
  EXPECT_EQ(lua_type(L, -1), LUA_TUSERDATA);
  // lua_settag tags the value at the top, the new block.
  lua_settag(L, tag);
  EXPECT_EQ(lua_tag(L, -1), tag);
  lua_settop(L, 0);
  lua_setgcthreshold(L, 0);
  EXPECT_EQ(g_collected, 2);
  EXPECT_EQ(g_last, block);
}

// Shared by collecting_gc and keeping_gc; LUA_NOREF means nothing has been kept yet.
int g_keptref = LUA_NOREF;
// A "gc" method on the nil tag that asks for a collection and keeps what it
// is given: the cases a script could build if "gc" methods were its own.
int collecting_gc(lua_State* L) {
  lua_setgcthreshold(L, 0);
  // Keeps only the first userdata it is given, through a locked reference.
  if (lua_isuserdata(L, 1) && g_keptref == LUA_NOREF) {
    lua_pushvalue(L, 1);
    g_keptref = lua_ref(L, 1);
  }
  return 0;
}

TEST_F(Lua40Api, CollectionAskedForInsideGcMethodKeepsThreshold) {
  lua_State* L = s.L;
  lua_pushcfunction(L, collecting_gc);
  lua_settagmethod(L, LUA_TNIL, "gc");
  lua_setgcthreshold(L, 0);
  // The threshold stays above what is in use, not at 0 (a full collection
  // at every allocation).
  EXPECT_GT(lua_getgcthreshold(L), lua_getgccount(L));
  EXPECT_EQ(lua_dostring(L, "for i = 1, 2000 do local t = {i} end"), 0);
  EXPECT_GT(lua_getgcthreshold(L), lua_getgccount(L));
}

int g_iogcref = LUA_NOREF;
// Runs the io library's own "gc" method (which closes the file), then keeps
// the handle it was given.
int keeping_gc(lua_State* L) {
  // Calls the saved io method through its reference before keeping the handle, so the file is
  // already closed when it is referenced again.
  lua_getref(L, g_iogcref);
  lua_pushvalue(L, 1);
  lua_call(L, 1, 0);
  lua_pushvalue(L, 1);
  g_keptref = lua_ref(L, 1);
  return 0;
}

TEST(Lua40ApiIo, CollectedFileKeptByGcMethodIsClosedOnlyOnce) {
  lua_State* L = lua_open(0);
  lua_baselibopen(L);
  lua_iolibopen(L);
  lua_register(L, "_ERRORMESSAGE", record_handler);
  char name[] = "/tmp/lua40_api_XXXXXX";
  // mkstemp creates the file; only its name is used, so the descriptor is closed at once.
  close(mkstemp(name));
  lua_pushstring(L, name);
  lua_setglobal(L, "name");
  // Setting h to nil drops the only reference, while t keeps the handle's tag.
  ASSERT_EQ(lua_dostring(L, "h = openfile(name, 'w') t = tag(h) h = nil"), 0);
  lua_getglobal(L, "t");
  const int tag = int(lua_tonumber(L, -1));
  lua_gettagmethod(L, tag, "gc");
  // The io "gc" method is stored in a locked reference before keeping_gc replaces it.
  g_iogcref = lua_ref(L, 1);
  lua_pushcfunction(L, keeping_gc);
  lua_settagmethod(L, tag, "gc");
  lua_settop(L, 0);
  g_keptref = LUA_NOREF;
  lua_setgcthreshold(L, 0);
  std::vector<std::string> msgs;
  // Runs only if the method kept the handle; otherwise msgs stays empty and the size assertion
  // below fails.
  if (g_keptref != LUA_NOREF && lua_getref(L, g_keptref)) {
    lua_setglobal(L, "kept");
    g_messages = &msgs;
    EXPECT_NE(lua_dostring(L, "closefile(kept)"), 0);
    EXPECT_NE(lua_dostring(L, "write(kept, 'x')"), 0);
    g_messages = nullptr;
  }
  lua_close(L);
  std::remove(name);
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0], "cannot access a closed file");
  EXPECT_EQ(msgs[1], "cannot access a closed file");
}

// The userdata is still held by the global keep, so its method can run only at lua_close.
TEST(Lua40ApiClose, CloseRunsRemainingGcMethods) {
  static int c;
  lua_State* L = lua_open(0);
  int tag = lua_newtag(L);
  lua_pushcfunction(L, gc_method);
  lua_settagmethod(L, tag, "gc");
  g_collected = 0;
  lua_pushusertag(L, &c, tag);
  lua_setglobal(L, "keep");
  lua_close(L);
  EXPECT_EQ(g_collected, 1);
}

TEST_F(Lua40Api, BadInputGivesErrorsNotCrashes) {
  lua_State* L = s.L;
  std::string deep(5000, '(');
  // 5000 nested parentheses give a syntax error, while 3000 nested table constructors below run
  // fine.
  EXPECT_EQ(lua_dostring(L, ("x = " + deep).c_str()), LUA_ERRSYNTAX);
  std::string longchain = "x = {}";
  for (int i = 0; i < 3000; i++) longchain += " x = {x}";
  EXPECT_EQ(lua_dostring(L, longchain.c_str()), 0);
  // Doubling "x" 20 times gives 2^20 = 1048576 characters.
  EXPECT_EQ(lua_dostring(L, "local s = 'x' for i = 1, 20 do s = s .. s end big = s"), 0);
  lua_getglobal(L, "big");
  EXPECT_EQ(lua_strlen(L, -1), size_t(1) << 20);
  lua_settop(L, 0);
  EXPECT_EQ(lua_dostring(L, "local t = {} for i = 1, 100000 do t[i] = i end n = getn(t)"), 0);
  EXPECT_EQ(global_string("n"), "100000");
  // a call with more arguments than the stack holds
  lua_settop(L, 0);
  // A call asking for 3 arguments on an empty stack fails with a run-time status.
  EXPECT_EQ(lua_call(L, 3, 0), LUA_ERRRUN);
  // binary or garbage input
  const char junk[] = "\x1bLua\x01\x02\xff";
  EXPECT_EQ(lua_dobuffer(L, junk, sizeof junk - 1, "junk"), LUA_ERRSYNTAX);
  // The decimal escape 999 is beyond a byte, which the lexer rejects.
  EXPECT_EQ(lua_dostring(L, "x = \"\\999\""), LUA_ERRSYNTAX);
  // errors inside the error handler are contained
  EXPECT_EQ(lua_dostring(L, "_ERRORMESSAGE = function(m) error('again') end error('x')"), LUA_ERRRUN);
}

}  // namespace

namespace {

// Set only while a hook test runs.
std::vector<std::string>* g_events;

// Fills "Sn" into a copy and records "event name what source", with "?" when no name is found.
void record_call(lua_State* L, lua_Debug* ar) {
  lua_Debug info = *ar;
  lua_getinfo(L, "Sn", &info);
  g_events->push_back(std::string(ar->event) + " " + (info.name ? info.name : "?") + " " +
                      info.what + " " + info.source);
}

// Level 0 is the function whose line is running; each lua_getlocal pushes the value, popped after
// it is read, until it returns null.
void record_line(lua_State* L, lua_Debug* ar) {
  lua_Debug info{};
  ASSERT_TRUE(lua_getstack(L, 0, &info));
  lua_getinfo(L, "Sl", &info);
  std::string e = std::string(ar->event) + " " + std::to_string(ar->currentline);
  if (ar->currentline == 4) {  // a breakpoint: list the locals
    for (int n = 1;; n++) {
      const char* name = lua_getlocal(L, &info, n);
      if (!name) break;
      const char* v = lua_tostring(L, -1);
      e += std::string(" ") + name + "=" + (v ? v : "nil");
      lua_pop(L, 1);
    }
    // API calls are allowed inside a hook, which is not re-entered.
    EXPECT_EQ(lua_dostring(L, "inside = 1"), 0);
  }
  g_events->push_back(e);
}

}  // namespace

TEST_F(Lua40Api, HooksSeeCallsLinesAndLocals) {
  lua_State* L = s.L;
  const char* script =
      "function add(a, b)\n"
      "  local sum = a + b\n"
      "  local twice = sum * 2\n"
      "  return twice\n"
      "end\n"
      "result = add(1, 2)\n";
  // Loaded before the hooks are set, so defining add records no events.
  ASSERT_EQ(lua_dobuffer(L, script, std::strlen(script), "@known.lua"), 0);
  std::vector<std::string> events;
  g_events = &events;
  // Each setter returns the hook it replaces: null at first, then the recorders when they are
  // cleared below.
  EXPECT_EQ(lua_setcallhook(L, record_call), nullptr);
  EXPECT_EQ(lua_setlinehook(L, record_line), nullptr);
  ASSERT_EQ(lua_dostring(L, "result = add(3, 4)"), 0);
  EXPECT_EQ(lua_setcallhook(L, nullptr), record_call);
  EXPECT_EQ(lua_setlinehook(L, nullptr), record_line);
  g_events = nullptr;
  std::vector<std::string> want = {
      "call ? main result = add(3, 4)",
      "line 1",
      "call add Lua @known.lua",
      "line 2",
      "line 3",
      "line 4 a=3 b=4 sum=7 twice=14",
      "return add Lua @known.lua",
      "return ? main result = add(3, 4)",
  };
  EXPECT_EQ(events, want);
  EXPECT_EQ(global_string("result"), "14");
  EXPECT_EQ(global_string("inside"), "1");
  lua_Debug ar{};
  // Once everything has returned, level 0 has no activation.
  EXPECT_EQ(lua_getstack(L, 0, &ar), 0);  // nothing running
}

// A host "gc" method that runs Lua code, as a binding's destructor may.
int lua_calling_gc(lua_State* L) {
  lua_getglobal(L, "cleanup");
  lua_call(L, 0, 0);
  return 0;
}

// The collector's calls of "gc" methods (a userdata's, the one for nil that
// ends every collection, those lua_close runs) and the Lua code they call
// are not the program's: the hooks report none of them, and report the
// program again afterwards.
TEST(Lua40ApiHooks, CollectorsGcMethodsAreNotReported) {
  static int object, kept;
  lua_State* L = lua_open(0);
  lua_baselibopen(L);
  const char* lib = "cleaned = 0\n\n\n\n\nfunction cleanup()\n  cleaned = cleaned + 1\nend\n";
  ASSERT_EQ(lua_dobuffer(L, lib, std::strlen(lib), "@lib.lua"), 0);
  const int tag = lua_newtag(L);
  // The same method serves the new tag and the nil tag.
  for (int t : {tag, int(LUA_TNIL)}) {
    lua_pushcfunction(L, lua_calling_gc);
    lua_settagmethod(L, t, "gc");
  }
  lua_pushusertag(L, &object, tag);
  lua_setglobal(L, "object");
  lua_pushusertag(L, &kept, tag);
  lua_setglobal(L, "kept");
  std::vector<std::string> events;
  g_events = &events;
  lua_setcallhook(L, record_call);
  lua_setlinehook(L, record_line);
  const char* run = "object = nil\ncollectgarbage()\nx = cleaned\n";
  ASSERT_EQ(lua_dobuffer(L, run, std::strlen(run), "@run.lua"), 0);
  lua_getglobal(L, "x");
  // At least two cleanup calls: object's method and the nil method.
  EXPECT_GE(lua_tonumber(L, -1), 2);  // the object's method and nil's ran
  lua_settop(L, 0);
  lua_close(L);  // hooks still set: kept's method runs here
  g_events = nullptr;
  // Only run.lua's three lines and the collectgarbage call appear; no cleanup call or line from
  // either collection or from lua_close.
  const std::vector<std::string> want = {
      "call ? main @run.lua",
      "line 1",
      "line 2",
      "call collectgarbage C =C",
      "return collectgarbage C =C",
      "line 3",
      "return ? main @run.lua",
  };
  EXPECT_EQ(events, want);
}

TEST_F(Lua40Api, FormatMatchesPrintf) {
  lua_State* L = s.L;
  lua_strlibopen(L);
  struct Case {
    const char* fmt;
    double value;
  } numbers[] = {
      {"%d", 42},       {"%5d", -7},       {"%-6d|", 3},    {"%+d", 5},      {"%05d", 12},
      {"%i", 99},       {"%x", 255},       {"%X", 48879},   {"%#x", 255},    {"%o", 64},
      {"%u", 17},       {"%c", 65},        {"%e", 1234.5},  {"%.2e", 0.001}, {"%E", 1e-10},
      {"%f", 3.14159},  {"%.0f", 2.5},     {"%10.3f", -1.5}, {"%g", 1e20},   {"%g", 0.0001},
      {"%G", 1e-20},    {"%.3g", 3.14159}, {"% d", 4},      {"%+.1f", 0.05},
  };
  // The conversion letter at the end of fmt picks the C argument type: double for e, E, f, g, G,
  // unsigned for x, X, o, u, and int otherwise; "%-6d|" ends in '|' and so takes the int branch as
  // intended.
  for (const Case& c : numbers) {
    lua_settop(L, 0);
    lua_getglobal(L, "format");
    lua_pushstring(L, c.fmt);
    lua_pushnumber(L, c.value);
    ASSERT_EQ(lua_call(L, 2, 1), 0) << c.fmt;
    char want[128];
    char last = c.fmt[std::strlen(c.fmt) - 1];
    if (std::strchr("eEfgG", last))
      std::snprintf(want, sizeof want, c.fmt, c.value);
    else if (last == 'c')
      std::snprintf(want, sizeof want, c.fmt, int(c.value));
    else if (std::strchr("xXou", last))
      std::snprintf(want, sizeof want, c.fmt, unsigned(c.value));
    else
      std::snprintf(want, sizeof want, c.fmt, int(c.value));
    EXPECT_STREQ(lua_tostring(L, -1), want) << c.fmt;
  }
  struct StrCase {
    const char* fmt;
    const char* value;
  } strings[] = {{"%s", "plain"}, {"%10s", "right"}, {"%-10s|", "left"}, {"%.3s", "truncate"},
                 {"[%5.2s]", "abc"}};
  // Every string case passes the same const char* to both sides, including the width and precision
  // forms.
  for (const StrCase& c : strings) {
    lua_settop(L, 0);
    lua_getglobal(L, "format");
    lua_pushstring(L, c.fmt);
    lua_pushstring(L, c.value);
    ASSERT_EQ(lua_call(L, 2, 1), 0) << c.fmt;
    char want[128];
    std::snprintf(want, sizeof want, c.fmt, c.value);
    EXPECT_STREQ(lua_tostring(L, -1), want) << c.fmt;
  }
}

TEST_F(Lua40Api, CaseAndClassesFollowTheCodePageTables) {
  lua_State* L = s.L;
  lua_strlibopen(L);
  unsigned char up[256], lo[256];
  for (int c = 0; c < 256; c++) {
    up[c] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    lo[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  up[0xE9] = 0xC9;  // e acute <-> E acute, as in code page 1252
  lo[0xC9] = 0xE9;
  // The tables are plain ASCII except for the pair 0xE9 and 0xC9.
  lua_setcasetables(up, lo);
  // Lua decimal escapes: \233 is 0xE9, \201 is 0xC9 and \215 is 0xD7.
  ASSERT_EQ(lua_dostring(L,
                         "u = strupper('\\233t\\233') l = strlower('\\201T\\201')\n"
                         "a = gsub('\\233\\201\\2151', '%a', 'x') w = gsub('\\233', '%u', 'U')\n"
                         "lower = gsub('\\233\\201', '%l', 'L')"),
            0);
  EXPECT_EQ(global_string("u"), "\xC9T\xC9");
  EXPECT_EQ(global_string("l"), "\xE9t\xE9");
  EXPECT_EQ(global_string("a"), "xx\xD7" "1");  // 0xD7 has no case: not a letter
  // 0xE9 is lower case under these tables, so %u leaves it unchanged.
  EXPECT_EQ(global_string("w"), "\xE9");
  // %l matches only the lower-case 0xE9; 0xC9 stays.
  EXPECT_EQ(global_string("lower"), "L\xC9");
  lua_setcasetables(nullptr, nullptr);  // back to ASCII
  ASSERT_EQ(lua_dostring(L, "u = strupper('\\233a')"), 0);
  // Back on ASCII, 0xE9 has no upper case and stays, while 'a' becomes 'A'.
  EXPECT_EQ(global_string("u"), "\xE9" "A");
}

namespace {

// Syntax errors spell reserved words and several-character symbols the same
// whether the parser names what it expected or the lexer the last token.
TEST_F(Lua40Api, SyntaxErrorsSpellTokens) {
  const struct {
    const char* source;
    const char* expected;
  } cases[] = {
      {"if x then", "`end' expected;\n  last token read: `<eof>'"},
      {"if x y", "`then' expected;\n  last token read: `y'"},
      {"repeat\nx = 1", "`until' expected (to close `repeat' at line 1)"},
      {"for i = 1, 2 x", "`do' expected;\n  last token read: `x'"},
      {"while 1 == end", "<expression> expected;\n  last token read: `end'"},
      {"local a = ~= 1", "last token read: `~='"},
      {"x = 1 >= <= 2", "last token read: `<='"},
      {"x = a.. == 2", "last token read: `=='"},
      {"f(a, ...)", "last token read: `...'"},
  };
  // Matched as substrings, so the chunk name and line prefix of each message do not matter; each
  // source must produce exactly one handler message.
  for (const auto& c : cases) {
    messages.clear();
    EXPECT_EQ(lua_dostring(s.L, c.source), LUA_ERRSYNTAX) << c.source;
    ASSERT_EQ(messages.size(), 1u) << c.source;
    EXPECT_NE(messages[0].find(c.expected), std::string::npos) << c.source << "\n" << messages[0];
  }
}

}  // namespace
