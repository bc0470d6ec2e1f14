#include "engine/core/core.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

class CoreConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::temp_directory_path() / ("core_" + std::to_string(getpid()));
    std::filesystem::create_directories(home_);
    setenv("ORVEX_HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    SetCoreInstance(nullptr);
    unsetenv("ORVEX_HOME");
    std::filesystem::remove_all(home_);
  }
  std::filesystem::path home_;
};

TEST_F(CoreConfig, MissingConfigReadsAsDefaults) {
  CCore* core = GetCore();
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(GetCore(), core);
  EXPECT_EQ(core->GetConfigPath(), (home_ / "config.ini").string());
  EXPECT_FALSE(core->IsDevMode());
  EXPECT_FALSE(core->GetLogFlag());
  std::string v = "stale";
  EXPECT_FALSE(core->GetOption("LOG", v));
  EXPECT_EQ(v, "");
}

TEST_F(CoreConfig, ReadsFlagsAndWritesOptions) {
  std::ofstream(home_ / "config.ini") << "[option]\ndevmode=1\nDEBUGGER=2\nbFullScreen=0\n[INSTALL]\nPATH=X\n";
  CCore* core = GetCore();
  EXPECT_TRUE(core->IsDevMode());
  EXPECT_TRUE(core->IsDebugger());
  EXPECT_FALSE(core->IsFullScreen());
  EXPECT_EQ(core->GetInstallPath(), home_.string() + "/");  // developer mode: the executable's folder
  EXPECT_TRUE(core->SetOption("nVolume1", "80"));
  std::string v;
  EXPECT_TRUE(core->GetOption("NVOLUME1", v));
  EXPECT_EQ(v, "80");
  EXPECT_TRUE(core->SetOption("nVolume1", ""));
  EXPECT_FALSE(core->GetOption("nVolume1", v));  // an empty value reads as absent
}

// The game installs its own core in place of the plain one; the constructor
// clears the instance pointer first, yet the replaced core must still be
// deleted (the leak checker of the sanitizer build watches this test).
TEST_F(CoreConfig, InstallingACoreDeletesTheOneItReplaces) {
  static int alive = 0;
  struct CCountedCore : CCore {
    CCountedCore() { ++alive; }
    ~CCountedCore() override { --alive; }
  };
  SetCoreInstance(new CCountedCore());
  EXPECT_EQ(alive, 1);
  CCore* second = new CCountedCore();
  SetCoreInstance(second);
  EXPECT_EQ(alive, 1);
  EXPECT_EQ(GetCore(), second);
  SetCoreInstance(second);  // installing the same core again keeps it
  EXPECT_EQ(alive, 1);
  SetCoreInstance(nullptr);
  EXPECT_EQ(alive, 0);
}

}  // namespace
