// The notebook's host in play: the pages' remarks land in the root
// interface's dialogue area and their sound events, voice lines and
// bonuses reach the interface script; without the game's root interface
// the host falls back on the log.
#include "game/interface/notebook_root_host.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/script/script_manager.h"
#include "engine/scriptapi/script_api.h"
#include "engine/ui/text_item.h"
#include "game/core/game_core.h"
#include "game/core/game_dialog_manager.h"
#include "game/interface/game_interface.h"
#include "game/notebook/pages/page_kit.h"
#include "tests/support/core_fixture.h"
#include "tools/files/strtable_writer.h"

namespace {

// Two font entries for the core's font table; Start sets fontCount to 2 to match, so the array and
// that count must change together.
const CFontTableEntry kHostFonts[2] = {{"DejaVu Sans", -32, 700, 0, 0, 0}, {"DejaVu Sans", -24, 700, 0, 0, 0}};

class NotebookRootHostTest : public coretest::CoreDataFixture {
 protected:
  NotebookRootHostTest() : CoreDataFixture("notebookhost") {}
  void SetUp() override {
    CoreDataFixture::SetUp();
    coretest::WriteCoreData(dir_.path() / "home", "bScreenResolution=2\r\n");
    InstallScriptApi();
    // One string, number 3504, which the first test's remark looks up and expects to find in the
    // dialogue area.
    PutData("Txt/Game.bin", tools::BuildStringTable({{3504, "A room", ""}}));
    // ActionNotify appends "name:event:value;" to the global seen for each call, so a test reads
    // back every notification the host sent, in order.
    PutData("Scp/Interface.scp",
            "INTERFACE = {}\nseen = \"\"\nfunction INTERFACE:Initialize() return 1 end\n"
            "function INTERFACE.ActionNotify(name, event, data, value)\n"
            "  seen = seen .. name .. \":\" .. event .. \":\" .. value .. \";\"\n  return 1\nend\n"
            "function INTERFACE.WidgetNotify(widget, event, item, text) end\n");
    InstallRootNotebookHost();
  }
  // The host is cleared before the fixture's own teardown, so none outlives a test.
  void TearDown() override {
    SetNotebookHost(nullptr);
    CoreDataFixture::TearDown();
  }
  // The probe core is made the core instance before Create, and the root interface comes in
  // through Params; the dialogue manager is set only after Create succeeds.
  void Start(CInterface* root) {
    auto* core = new coretest::CProbeCoreOf<CGameCore>();
    SetCoreInstance(core);
    CCoreCreateParams params = Params(root);
    params.fontCount = 2;
    params.fontTable = kHostFonts;
    // An ASSERT here returns from Start only, and the calling test goes on.
    ASSERT_TRUE(core->Create(&params)) << Captured();
    core->SetDialogManager(new CGameDialogManager());
    core->RunFrames(1);
  }
};

TEST_F(NotebookRootHostTest, ThePagesSpeakThroughTheRootInterface) {
  auto* root = new CGameInterface(1024, 768);
  Start(root);
  notebook::RemarkId(3504);
  auto* text = root->GetCurrentDialogArea() ? dynamic_cast<CTxtItem*>(root->GetCurrentDialogArea()->GetItem())
                                            : nullptr;
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text->GetText(), "A room");
  EXPECT_EQ(uint32_t(text->colour), 0xFFFFFFFFu);
  EXPECT_EQ(text->verticalAlignment, 2);
  notebook::SheetLaidSound();
  NotebookHost().StartVoixOffCharacter(3524, "Player");
  NotebookHost().Bonus("RunesDecodees");
  std::string seen;
  GetScriptVarString("seen", &seen);
  // The sheet sound arrives with value 0, the voice line with its speaker as name and 3524 as
  // value, and the bonus with value 0.
  EXPECT_EQ(seen, "N_Int_GlisserPapierCarnet:SoundEvent:0;Player:StartVoixOffCharacter:3524;RunesDecodees:Bonus:0;");
}

TEST_F(NotebookRootHostTest, WithoutTheGamesRootInterfaceEachIsLoggedOnce) {
  // A plain CInterface rather than a CGameInterface, so the host has nowhere to send and logs
  // instead.
  Start(new CInterface(1024, 768));
  Captured().clear();
  NotebookHost().SoundEvent("N_EcrirePlume", 0);
  NotebookHost().StartVoixOffCharacter(2077, "Player");
  EXPECT_NE(Captured().find("Notebook: sound event N_EcrirePlume 0 without a game interface"), std::string::npos);
  EXPECT_NE(Captured().find("Notebook: voice line 2077 of Player without a game interface"), std::string::npos);
  std::string seen;
  GetScriptVarString("seen", &seen);
  // Nothing reached the script, so seen keeps its starting value.
  EXPECT_EQ(seen, "");
}

}  // namespace
