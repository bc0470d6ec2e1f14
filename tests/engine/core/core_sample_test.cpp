// The engine started on the bundled sample's data as the run command builds
// it: the install table, the archive, the string table and the scripts are
// all read through the file manager outside developer mode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/core/core.h"
#include "engine/render/display.h"
#include "tests/support/core_fixture.h"

namespace {

TEST(SampleData, TheEngineStartsOnIt) {
  setenv("ORVEX_HOME", ORVEX_SAMPLE_DIR "/Bin/Release", 1);
  setenv("ORVEX_SKIP_CPU_CLOCK", "1", 1);
  auto* core = new coretest::CProbeCore();
  SetCoreInstance(core);
  EXPECT_FALSE(core->IsDevMode());
  coretest::CCoreFixtureParams params;
  CCoreCreateParams create = params.Make(ORVEX_SAMPLE_DIR "/Datas", new CInterface(1024, 768));
  ASSERT_TRUE(core->Create(&create));
  EXPECT_EQ(core->GetScreenWidth(), 1024);
  EXPECT_STREQ(core->GetStringManager().GetString(259), "Orvex - The Clockmaker's Workshop");
  CScriptManager::Value value;
  int kind = 0;
  ASSERT_TRUE(core->GetScriptManager().GetValueWithName("SAMPLE_NAME", &kind, &value));
  EXPECT_STREQ(value.text, "The Clockmaker's Workshop");
  core->RunFrames(2);
  EXPECT_GE(core->presented, 2);
  SetCoreInstance(nullptr);
  CDisplay::Destroy();
  unsetenv("ORVEX_SKIP_CPU_CLOCK");
  unsetenv("ORVEX_HOME");
}

}  // namespace
