// The fixture of the script API's tests: a core started on a data folder
// written here (the global script with the save-array functions, an
// interface script, a string table and a tone), with helpers that run Lua
// snippets through the core's script manager and read back their values.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/input.h"
#include "engine/base/task.h"
#include "engine/core/core.h"
#include "engine/scriptapi/script_api.h"
#include "engine/world/interface.h"
#include "lua40/lua.h"
#include "tests/support/core_fixture.h"
#include "tools/files/strtable_writer.h"

namespace scriptapi_test {

// A mono 16-bit WAV of a tone, a second long unless told.
inline std::vector<uint8_t> ToneWav(uint32_t seconds = 1) {
  const uint32_t rate = 22050, frames = 22050 * seconds;
  std::vector<uint8_t> b;
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
  };
  auto tag = [&](const char* t) { b.insert(b.end(), t, t + 4); };
  tag("RIFF");
  put(36 + frames * 2, 4);
  tag("WAVE");
  tag("fmt ");
  put(16, 4);
  put(1, 2);
  put(1, 2);
  put(rate, 4);
  put(rate * 2, 4);
  put(2, 2);
  put(16, 2);
  tag("data");
  put(frames * 2, 4);
  for (uint32_t i = 0; i < frames; ++i) put(uint16_t(int16_t(8000 * std::sin(i * 0.1))), 2);
  return b;
}

// The save-array script: a value is written with the primitives, a table as
// its header, its entry count and its keys and values.
const char kGlobalScript[] = R"(
started = (started or 0) + 1
function SaveValue(f, v)
  if type(v) == "number" then WriteNumber(f, v)
  elseif type(v) == "string" then WriteString(f, v)
  else
    WriteTableHeader(f)
    local n = 0
    for k, x in v do n = n + 1 end
    WriteNumber(f, n)
    for k, x in v do SaveValue(f, k) SaveValue(f, x) end
  end
end
function ReadValue(f)
  local t = ReadType(f)
  if t == "n" then return ReadNumber(f) end
  if t == "s" then return ReadString(f) end
  if t ~= "t" then return nil end
  local v, n = {}, ReadValue(f)
  while n > 0 do
    local k = ReadValue(f)
    if k == nil then return v end
    v[k] = ReadValue(f)
    n = n - 1
  end
  return v
end
function SaveGlobalArray(f, name) SaveValue(f, name) SaveValue(f, getglobal(name)) end
function LoadGlobalArray(f) local name = ReadValue(f) setglobal(name, ReadValue(f)) end
)";

const char kInterfaceScript[] = R"(
INTERFACE = {}
function INTERFACE:Initialize() return 1 end
function INTERFACE.ActionNotify(name, event, data, value) action = event .. "/" .. value return 1 end
function INTERFACE.SoundNotify(sound, a, b, c) heard = sound return 1 end
)";

class ScriptApi : public coretest::CoreDataFixture {
 protected:
  ScriptApi() : CoreDataFixture("scriptapi") {}
  void SetUp() override {
    InstallScriptApi();
    CoreDataFixture::SetUp();
    dir_.Put("home/config.ini", "[OPTION]\r\nDEVMODE=1\r\nLOG=1\r\nbUseHardware=1\r\n");
    PutData("Scp/Global.scp", kGlobalScript);
    PutData("Scp/Interface.scp", kInterfaceScript);
    PutData("Scp/Extra.scp", "EXTRA = {}\nfunction EXTRA:Initialize() extras = (extras or 0) + 1 return 1 end\n");
    PutData("Txt/Game.bin", tools::BuildStringTable({{1, "First text", ""}, {2, "Second", "Wav\\Tone.wav"}}));
    PutData("Wav/Tone.wav", ToneWav());

    WriteData();
    core_ = NewCore();
    SetCoreInstance(core_);
    CCoreCreateParams params = Params(NewRootInterface());
    ASSERT_TRUE(core_->Create(&params)) << Captured();
    L_ = core_->GetScriptManager().GetLuaState();
  }
  // More data for a derived fixture, written before the core starts.
  virtual void WriteData() {}
  virtual CInterface* NewRootInterface() { return new CInterface(640, 480); }
  virtual coretest::CProbeCore* NewCore() { return new coretest::CProbeCore(); }
  void TearDown() override {
    g_mouse.buttons = 0;
    CoreDataFixture::TearDown();
  }
  void RunFrames(int count) {
    ShowWindow(core_->GetWindowHandle(), SW_SHOWNORMAL);
    for (int tick = 0; tick < count * 20; ++tick) RunDueTasks();
  }

  // Runs a chunk that must succeed.
  void Run(const std::string& text) { ASSERT_EQ(core_->GetScriptManager().DoString(text.c_str()), 0) << text << Captured(); }
  // The value of an expression, as a number, a text or nil.
  double Number(const std::string& expression) {
    Run("r_ = " + expression);
    lua_getglobal(L_, "r_");
    const double value = lua_isnumber(L_, -1) ? lua_tonumber(L_, -1) : NAN;
    lua_pop(L_, 1);
    return value;
  }
  std::string Text(const std::string& expression) {
    Run("r_ = " + expression);
    lua_getglobal(L_, "r_");
    const std::string value = lua_isnil(L_, -1) ? "<nil>" : lua_tostring(L_, -1);
    lua_pop(L_, 1);
    return value;
  }
  // The Lua error text that a failing chunk logged.
  std::string ErrorOf(const std::string& text) {
    Captured().clear();
    EXPECT_NE(core_->GetScriptManager().DoString(text.c_str()), 0) << text;
    const size_t at = Captured().find("/** LUA ERROR\n");
    return at == std::string::npos ? std::string() : Captured().substr(at);
  }
  std::string SaveFolder() const { return (dir_.path() / "Users" / "Player").string(); }

  coretest::CProbeCore* core_ = nullptr;
  lua_State* L_ = nullptr;
};

}  // namespace scriptapi_test
