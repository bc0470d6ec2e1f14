// The dialogue memories: keys qualified by the current dialogue, the history
// of ended retorts, and their saved block read back or refused.
#include "game/core/game_dialog_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "engine/world/screen.h"
#include "lua40/lua.h"
#include "tests/engine/world/world_test_util.h"

using namespace world_test;

namespace {

// A Lua C function gets no context, so LuaCmd reaches the manager through this global. Each case
// sets it and then clears it.
CGameDialogManager* g_dialogs = nullptr;

// The dialogue commands as scripts send them: Cmd(command, argument).
int LuaCmd(lua_State* L) {
  std::optional<std::string> answer;
  // A nil second argument is passed as nullptr, and a missing answer is pushed as an empty string.
  DialogCommand(g_dialogs, lua_tostring(L, 1), lua_isnil(L, 2) ? nullptr : lua_tostring(L, 2), &answer);
  lua_pushstring(L, answer ? answer->c_str() : "");
  return 1;
}

// A dialogue of two speakers whose script, told that a retort ended, runs
// OnEnd.
const char* const kTalkScript =
    "TALK = {}\n"
    "function TALK.Initialize()\n"
    "  Cmd('AddSpeaker', 'Hugo') Cmd('AddSpeaker', 'Owl')\n"
    "  Cmd('AddSubject', 'Talk 1') Cmd('AddSubjectRetort', 'Talk Hugo 101') Cmd('AddSubjectRetort', 'Talk Owl 102')\n"
    "end\n"
    "function TALK.ActionNotify(n, e, d, v) if e == 'EndRetort' then OnEnd() end return 1 end\n";

// The host with a current scene, in which dialogues run.
class SceneHost : public TestHost {
 public:
  CScreen* GetCurScene() override { return scene; }
  CScreen* scene = nullptr;
};

class GameDialogManagerTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    // Defines sDialName before each test, because the told-key qualification reads it.
    Open("sDialName = ''");
  }
  // Plays the retorts of a one-subject dialogue in the order given.
  void EndRetorts(CGameDialogManager& dialogs, const std::vector<int32_t>& lines) {
    for (int32_t line : lines) {
      dialogs.Clear();
      dialogs.AddSpeaker("Hugo", 0xFFFFFFFF);
      dialogs.AddSubject("Talk", 1, false);
      dialogs.AddRetort("Talk", "Hugo", line);
      dialogs.StartSubject("Talk");
      ASSERT_TRUE(dialogs.StartRetort());
      ASSERT_TRUE(dialogs.EndRetort(line));
    }
  }
  std::string File(const char* name) const { return (dir_.path() / name).string(); }
  // Writes the block with Save and reads it into `into`.
  bool RoundTrip(const CGameDialogManager& from, CGameDialogManager& into, const char* name) {
    win32::FILE* out = win32::fopen(File(name).c_str(), "wb");
    EXPECT_TRUE(from.Save(out));
    win32::fclose(out);
    win32::FILE* in = win32::fopen(File(name).c_str(), "rb");
    const bool ok = into.Load(in);
    win32::fclose(in);
    return ok;
  }
};

TEST_F(GameDialogManagerTest, QualifiesQuestionAndRetortKeysByTheCurrentDialogue) {
  CGameDialogManager dialogs;
  Run("sDialName = 'Intro'");
  // With dialogue Intro, Q_3 is stored as Intro_Q_3. The lower-case q_4 and the number 1042 are
  // stored unchanged.
  dialogs.SetRetortTold("Q_3");
  dialogs.SetRetortTold("q_4");
  dialogs.SetRetortTold("1042");
  // The lookup qualifies Q_3 the same way, and the already-qualified form also matches.
  EXPECT_TRUE(dialogs.HasRetortBeenTold("Q_3"));
  EXPECT_TRUE(dialogs.HasRetortBeenTold("Intro_Q_3"));
  EXPECT_TRUE(dialogs.HasRetortBeenTold("q_4"));
  EXPECT_FALSE(dialogs.HasRetortBeenTold("Intro_q_4"));
  EXPECT_TRUE(dialogs.HasRetortBeenTold("1042"));
  EXPECT_FALSE(dialogs.HasRetortBeenTold(""));
  Run("sDialName = ''");
  // With no dialogue name, Q_3 is no longer qualified and so not found. R_1 is likewise stored
  // unchanged.
  EXPECT_FALSE(dialogs.HasRetortBeenTold("Q_3"));
  dialogs.SetRetortTold("R_1");
  EXPECT_EQ(dialogs.GetTold(), (std::set<std::string>{"1042", "Intro_Q_3", "R_1", "q_4"}));
}

TEST_F(GameDialogManagerTest, EndedRetortsAreToldAndKeptOnceInARow) {
  CGameDialogManager dialogs;
  // Two ends of 1042 in a row give one history record.
  EndRetorts(dialogs, {1042, 1042});
  EXPECT_EQ(dialogs.GetHistory(), (std::vector<CDialogHistoryRecord>{{1042, "Hugo"}}));
  // 1043 and then 1042 are both new compared with the previous record, so the history grows to
  // 1042, 1043, 1042.
  EndRetorts(dialogs, {1043, 1042});
  EXPECT_EQ(dialogs.GetHistory().size(), 3u);
  EXPECT_TRUE(dialogs.HasRetortBeenTold("1042"));
  EXPECT_TRUE(dialogs.HasRetortBeenTold("Talk"));  // the subject was started
  // A retort that is not running marks nothing.
  EXPECT_FALSE(dialogs.EndRetort(7));
  EXPECT_FALSE(dialogs.HasRetortBeenTold("7"));
  // Reset empties both the told set and the history.
  dialogs.Reset();
  EXPECT_TRUE(dialogs.GetTold().empty());
  EXPECT_TRUE(dialogs.GetHistory().empty());
}

TEST_F(GameDialogManagerTest, TheHistoryKeepsTheSpeakerOfTheEndedRetortWhateverItsScriptDoesWhenTold) {
  SceneHost host;
  host.scripts = manager_.get();
  host.files = files_.get();
  SetWorldHost(&host);
  PutScript("Scp\\Scene01.scp", "SCENE01 = {}\nfunction SCENE01.ActionNotify(n, e, d, v) return 1 end\n");
  CScreen scene;
  ASSERT_TRUE(scene.BaseCreate("Scene01", "Scp\\Scene01.scp", 100.0f)) << Log();
  host.scene = &scene;
  lua_register(manager_->GetLuaState(), "Cmd", LuaCmd);
  PutScript("Scp\\Talk.scp", kTalkScript);
  // Nothing, the subject ended, the dialogue's subjects dropped.
  for (const char* onEnd : {"", "Cmd('EndSubject', '')", "Cmd('ResetSubjects', '')"}) {
    CGameDialogManager dialogs;
    g_dialogs = &dialogs;
    Run(std::string("function OnEnd() ") + onEnd + " end");
    ASSERT_TRUE(dialogs.StartDial("Scp\\Talk.scp")) << Log();
    ASSERT_TRUE(dialogs.StartSubject("Talk"));
    ASSERT_TRUE(dialogs.StartRetort());
    // Retort 101 belongs to Hugo, as set by AddSubjectRetort 'Talk Hugo 101', and the history must
    // record that speaker.
    ASSERT_TRUE(dialogs.EndRetort(101));
    ASSERT_EQ(dialogs.GetHistory().size(), 1u) << onEnd;
    EXPECT_EQ(dialogs.GetHistory()[0].speaker, "Hugo") << onEnd;
    EXPECT_TRUE(dialogs.HasRetortBeenTold("101")) << onEnd;
    dialogs.StopDial();
    g_dialogs = nullptr;
  }
  scene.Destroy();
  // Restores the fixture's host after the scene is destroyed.
  SetWorldHost(&host_);
}

TEST_F(GameDialogManagerTest, TheSavedBlockReadsBackAndAnEmptyOneIsTwoZeroCounts) {
  CGameDialogManager empty, reader;
  // Load replaces the told set, so the stale key is gone afterwards.
  reader.SetRetortTold("stale");
  ASSERT_TRUE(RoundTrip(empty, reader, "empty.bin"));
  EXPECT_EQ(std::filesystem::file_size(File("empty.bin")), 8u);
  EXPECT_TRUE(reader.GetTold().empty());

  CGameDialogManager dialogs;
  EndRetorts(dialogs, {5, 6});
  dialogs.SetRetortTold("Door");
  CGameDialogManager copy;
  ASSERT_TRUE(RoundTrip(dialogs, copy, "full.bin"));
  EXPECT_EQ(copy.GetTold(), dialogs.GetTold());
  EXPECT_EQ(copy.GetHistory(), dialogs.GetHistory());
}

TEST_F(GameDialogManagerTest, ADamagedBlockIsRefusedAndChangesNothing) {
  CGameDialogManager dialogs;
  EndRetorts(dialogs, {5});
  win32::FILE* out = win32::fopen(File("good.bin").c_str(), "wb");
  dialogs.Save(out);
  win32::fclose(out);
  std::ifstream in(File("good.bin"), std::ios::binary);
  const std::string good{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

  // Cut short, a key longer than its field, a history count past the end.
  std::string oversized = good;
  // These bytes set the key's length field to 256 when read little-endian.
  oversized[4] = '\x00';
  oversized[5] = '\x01';  // key length 256
  std::string counted = good;
  counted[counted.size() - 14] = '\x7F';
  // Each damaged block must fail to load and leave the target's one told key in place.
  for (const std::string& damaged : {good.substr(0, good.size() - 2), oversized, counted}) {
    std::ofstream(File("bad.bin"), std::ios::binary) << damaged;
    CGameDialogManager target;
    target.SetRetortTold("kept");
    win32::FILE* bad = win32::fopen(File("bad.bin").c_str(), "rb");
    EXPECT_FALSE(target.Load(bad));
    win32::fclose(bad);
    EXPECT_EQ(target.GetTold(), std::set<std::string>{"kept"});
  }
}

}  // namespace
