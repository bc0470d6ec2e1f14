// The cost of one call from Lua into a simple engine function (GetTime):
// the call, the argument check and the pushed result, measured over a Lua
// loop of calls in the script manager's state. The empty loop is measured
// beside it, so that the loop's own share can be taken off.
#include <benchmark/benchmark.h>

#include "engine/script/script_manager.h"
#include "engine/scriptapi/script_api.h"
#include "lua40/lua.h"

namespace {

constexpr int kCallsPerIteration = 1000;

void RunLoop(benchmark::State& state, const char* body) {
  InstallScriptApi();
  CScriptManager scripts;
  scripts.Create(nullptr);
  const std::string loop = std::string("function Loop(n) for i = 1, n do ") + body + " end end";
  scripts.DoString(loop.c_str());
  lua_State* L = scripts.GetLuaState();
  for (auto _ : state) {
    lua_getglobal(L, "Loop");
    lua_pushnumber(L, kCallsPerIteration);
    lua_call(L, 1, 0);
  }
  // Seconds per call, shown in the counter column.
  state.counters["per_call"] =
      benchmark::Counter(double(state.iterations()) * kCallsPerIteration, benchmark::Counter::kIsRate |
                                                                             benchmark::Counter::kInvert);
}

void BM_GetTimeFromLua(benchmark::State& state) { RunLoop(state, "local t = GetTime()"); }
void BM_EmptyLoop(benchmark::State& state) { RunLoop(state, "local t = i"); }

}  // namespace

BENCHMARK(BM_GetTimeFromLua);
BENCHMARK(BM_EmptyLoop);
