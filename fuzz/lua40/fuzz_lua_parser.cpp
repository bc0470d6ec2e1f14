// Feeds arbitrary source text to the Lua lexer and compiler. Any outcome
// (a compiled chunk or a syntax error) is fine; a crash, a leak or a
// native stack overflow is not. The chunk is compiled, never run.
#include <cstddef>
#include <cstdint>

#include "lua40/lcore.h"

namespace {

struct Source {
  const uint8_t* data;
  size_t size;
};

int Quiet(lua_State*) { return 0; }

void Compile(lua_State* L, void* ud) {
  const auto* src = static_cast<const Source*>(ud);
  lua40::compile(L, reinterpret_cast<const char*>(src->data), src->size, "=fuzz");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lua_State* L = lua_open(0);
  lua_register(L, LUA_ERRORMESSAGE, Quiet);  // syntax errors would flood the output
  Source src{data, size};
  lua40::protectedrun(L, L->top, Compile, &src);
  lua_close(L);
  return 0;
}
