// Shared fixture of the script-host tests: a core reading its configuration
// from a scratch folder, a file manager over a scratch data root, the log
// captured from its debugger output, and a script manager to drive.
#pragma once

#include "tests/support/config_fixture.h"
#include "engine/files/file_manager.h"
#include "engine/script/script_host.h"
#include "engine/script/script_manager.h"
#include "lua40/lua.h"
#include "platform/win32/win32.h"
#include "tests/engine/files/test_util.h"
#include "tests/support/script_test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace script_test {

inline std::string& CapturedLog() {
  static std::string log;
  return log;
}
inline void CaptureLog(const char* text) { CapturedLog() += text; }

class ScriptFixture : public ::testing::Test {
 protected:
  void SetUp() override { StartCore(false); }

  void TearDown() override {
    manager_.reset();
    files_.reset();
    TestScriptHost().files = nullptr;
    TestScriptHost().action = nullptr;
    TestScriptHost().opened = nullptr;
    TestScriptHost().closing = nullptr;
    win32::SetDebugOutputSink(nullptr);
    testsupport::ReleaseCoreConfig();
    unsetenv("ORVEX_HOME");
  }

  // A core whose configuration has DEVMODE set or not, logging on; a file
  // manager over the scratch root; a fresh script manager.
  void StartCore(bool devMode, const std::string& more = "") {
    manager_.reset();
    files_.reset();
    dir_.Put("home/config.ini", std::string("[OPTION]\r\nLOG=1\r\nDEVMODE=") + (devMode ? "1" : "0") + "\r\n" + more);
    setenv("ORVEX_HOME", (dir_.path() / "home").c_str(), 1);
    testsupport::ReloadCoreConfig();
    GetCoreConfig()->SetLogFlag(true);
    CapturedLog().clear();
    win32::SetDebugOutputSink(&CaptureLog);
    files_ = std::make_unique<CFileManager>();
    files_->SetDataFolder("datas");
    files_->SetRootFolder(Root().c_str());
    TestScriptHost().files = files_.get();
    manager_ = std::make_unique<CScriptManager>();
  }

  std::string Root() const { return (dir_.path() / "root").string(); }

  // A loose script under the root's CMN\CMN\ folder, entered in the file
  // table so that the file manager finds it outside developer mode too.
  // Its folders take the spelling of a folder already there that differs
  // only by case ("scp" joins "Scp"): the engine finds names whatever their
  // case, and of two such folders on a case-sensitive disk it would see
  // only one.
  void PutScript(const std::string& name, const std::string& text) {
    std::filesystem::path folder = dir_.path() / "root/CMN/CMN";
    std::string rel = "root/CMN/CMN";
    size_t at = 0;
    for (size_t slash = name.find('\\'); slash != std::string::npos; at = slash + 1, slash = name.find('\\', at)) {
      std::string part = name.substr(at, slash - at);
      std::error_code error;
      for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_directory() && FoldCase(entry.path().filename().string()) == FoldCase(part))
          part = entry.path().filename().string();
      folder /= part;
      rel += "/" + part;
    }
    dir_.Put(rel + "/" + name.substr(at), text);
    files_->AddFile(name.c_str(), CFileManager::kLooseLocation, 0);
  }
  static std::string FoldCase(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }

  // Opens the manager with a root script that defines the given text.
  void Open(const std::string& global = "") {
    PutScript("Scp\\Global.scp", global + "\n");
    ASSERT_TRUE(manager_->Create("Scp\\Global.scp")) << Log();
  }

  // Loads a script under a new handle.
  int32_t Load(const std::string& name, const std::string& text, void* owner = nullptr) {
    PutScript(name, text);
    const int32_t handle = NewScriptHandle();
    EXPECT_TRUE(manager_->CreateScript(owner, handle, name.c_str())) << Log();
    return handle;
  }

  // Runs Lua text in the state, which must succeed.
  void Run(const std::string& text) { ASSERT_EQ(manager_->DoString(text.c_str()), 0) << text << "\n" << Log(); }

  // A global of the state read as a number / a text ("<nil>" when nil).
  double Number(const char* name) {
    lua_State* L = manager_->GetLuaState();
    lua_getglobal(L, name);
    const double v = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return v;
  }
  std::string Text(const char* name) {
    lua_State* L = manager_->GetLuaState();
    lua_getglobal(L, name);
    std::string v = lua_isnil(L, -1) ? "<nil>" : (lua_tostring(L, -1) ? lua_tostring(L, -1) : "<non-text>");
    lua_pop(L, 1);
    return v;
  }

  static std::string Log() { return CapturedLog(); }
  static bool Logged(const std::string& text) { return CapturedLog().find(text) != std::string::npos; }
  static size_t CountLogged(const std::string& text) {
    size_t n = 0;
    for (size_t at = CapturedLog().find(text); at != std::string::npos; at = CapturedLog().find(text, at + 1)) ++n;
    return n;
  }
  static void ClearLog() { CapturedLog().clear(); }

  files_test::ScratchDir dir_{"scripthost"};
  std::unique_ptr<CFileManager> files_;
  std::unique_ptr<CScriptManager> manager_;
};

}  // namespace script_test
