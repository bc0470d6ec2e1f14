/*
 * Drives CDialogController through DialogCommand, the text command entry that both the fixture's
 * Cmd and the Lua function Cmd reach. The fixture builds a world whose host answers fake root and
 * active interfaces, which count the requests they get, and a scene whose script logs each
 * dialogue end. The dialogue script registers its speakers, subjects and retorts with Cmd from its
 * Initialize, logs every ActionNotify and keeps the last Update time. LuaCmd finds the controller
 * through g_controller, so SetUp sets it and TearDown clears it.
 */
#include "engine/world/dialog_controller.h"

#include <gtest/gtest.h>

#include "engine/world/interface.h"
#include "lua40/lua.h"
#include "tests/engine/world/world_test_util.h"

namespace dialog_controller_test {

using namespace world_test;

// The root interface as the controller sees it: what it was asked to show.
class DialogInterface : public CInterface {
 public:
  // An 800 by 600 interface that overrides only the three dialogue requests and counts each one.
  DialogInterface() : CInterface(800, 600) {}
  void OnProposeSubjects() override { ++proposals; }
  void OnStartRetort() override { ++retorts; }
  void StopDialog() override { ++stops; }
  int proposals = 0, retorts = 0, stops = 0;
};

// The pointers start null; SetUp fills them in, and one test sets the scene to null to make
// StartDial fail.
class DialogHost : public TestHost {
 public:
  CInterface* GetRootInterface() override { return root; }
  CInterface* GetActiveInterface() override { return active; }
  CScreen* GetCurScene() override { return scene; }
  CInterface* root = nullptr;
  CInterface* active = nullptr;
  CScreen* scene = nullptr;
};

// A Lua C function gets no context from the fixture, so this global is the only way LuaCmd reaches
// the controller.
CDialogController* g_controller = nullptr;

// The core's command entry as scripts reach it: Cmd(command, argument)
// answers the text, or nil.
int LuaCmd(lua_State* L) {
  std::optional<std::string> answer;
  // A nil second argument is passed on as a null argument rather than as text.
  DialogCommand(g_controller, lua_tostring(L, 1), lua_isnil(L, 2) ? nullptr : lua_tostring(L, 2), &answer);
  if (answer)
    lua_pushstring(L, answer->c_str());
  else
    lua_pushnil(L);
  // One result is pushed in both branches: the answer text, or nil when there is none.
  return 1;
}

// A speaker line gives a name and optional red, green and blue values; a subject line gives a
// name, an id and optional flags. ActionNotify logs "event:name:value " and returns 1; Update
// keeps the milliseconds it was given.
const char* const kDialogScript =
    "DIAL01 = { Log = '' }\n"
    "function DIAL01.Initialize()\n"
    "  Cmd('ResetSubjects', '')\n"
    "  Cmd('AddSpeaker', 'Hero 300 0 0')\n"
    "  Cmd('AddSpeaker', 'Owl')\n"
    "  Cmd('AddSubject', 'Forest 5 1')\n"
    "  Cmd('AddSubjectRetort', 'Forest Hero 101')\n"
    "  Cmd('AddSubjectRetort', 'Forest Owl 102')\n"
    "  Cmd('AddSubject', 'Silence 6')\n"
    "end\n"
    "function DIAL01.ActionNotify(n, e, d, v)\n"
    "  DIAL01.Log = DIAL01.Log .. e .. ':' .. n .. ':' .. v .. ' '\n"
    "  return 1\n"
    "end\n"
    "function DIAL01.Update(ms) DIAL01.Ms = ms end\n";

// Logs "event:name " for each notification, which is how the tests see a dialogue's end.
const char* const kSceneScript =
    "SCENE01 = { Log = '' }\n"
    "function SCENE01.ActionNotify(n, e, d, v) SCENE01.Log = SCENE01.Log .. e .. ':' .. n .. ' ' return 1 end\n";

class WorldDialogTest : public WorldFixture {
 protected:
  // Cmd is registered on the manager's Lua state after Open, before either script is put in place,
  // so the scripts can call it.
  void SetUp() override {
    WorldFixture::SetUp();
    host_.scripts = manager_.get();
    host_.files = files_.get();
    SetWorldHost(&host_);
    Open();
    lua_register(manager_->GetLuaState(), "Cmd", LuaCmd);
    PutScript("Scp\\Dial01.scp", kDialogScript);
    PutScript("Scp\\Scene01.scp", kSceneScript);
    ASSERT_TRUE(scene_.BaseCreate("Scene01", "Scp\\Scene01.scp", 100.0f)) << Log();
    host_.root = &root_;
    host_.active = &active_;
    host_.scene = &scene_;
    // Set last, once the host points at the interfaces and the scene that commands rely on.
    g_controller = &dialog_;
  }
  void TearDown() override {
    // StopDial runs while the scene exists, since stopping notifies the scene's script, as the
    // EndOfDial entries below show.
    dialog_.StopDial();
    scene_.Destroy();
    g_controller = nullptr;
    SetWorldHost(nullptr);
    WorldFixture::TearDown();
  }
  // Expects every command given here to be recognised as a dialogue command, and turns a missing
  // answer into "<null>" so it can be compared.
  std::string Cmd(const char* command, const char* argument = "") {
    std::optional<std::string> answer;
    EXPECT_TRUE(DialogCommand(&dialog_, command, argument, &answer)) << command;
    return answer ? *answer : "<null>";
  }
  // Reads DIAL01.Log and empties it in one chunk, so each call returns only what was logged since
  // the last.
  std::string DialLog() {
    Run("r = DIAL01.Log  DIAL01.Log = ''");
    return Text("r");
  }

  DialogHost host_;
  DialogInterface root_, active_;
  CScreen scene_;
  CDialogController dialog_;
};

TEST_F(WorldDialogTest, AWholeConversationDrivenByCommands) {
  ASSERT_EQ(Cmd("StartDial", "Scp\\Dial01.scp"), "1") << Log();
  EXPECT_EQ(dialog_.GetDialogName(), "Scp\\Dial01.scp");
  ASSERT_EQ(dialog_.GetSubjects().size(), 2u);
  // A channel above 255 counts as 255, so red 300, green 0 and blue 0 give opaque red; Owl, with
  // no channels, is white.
  EXPECT_EQ(dialog_.GetSpeaker("Hero")->colour, 0xFFFF0000u);  // 300 counts as 255
  EXPECT_EQ(dialog_.GetSpeaker("Owl")->colour, 0xFFFFFFFFu);
  // Flags are a bit mask: "Forest 5 1" gives Forest id 5 and flags 1, so asking for bit 1 answers
  // "1".
  EXPECT_EQ(Cmd("GetDialogFlag", "Forest 1"), "1");
  EXPECT_EQ(Cmd("GetDialogFlag", "Silence 1"), "0");

  EXPECT_EQ(Cmd("ProposeSubjects"), "1");
  EXPECT_EQ(root_.proposals, 1);
  // Before any subject starts there is no retort (-1) and no one to talk.
  EXPECT_EQ(Cmd("CurrentRetort"), "-1");
  EXPECT_EQ(Cmd("WhoHasToTalk"), "NoDial");
  // Command names are matched regardless of case, and starting a subject notifies the script with
  // value 0.
  EXPECT_EQ(Cmd("PLAYSUBJECT", "Forest"), "1");
  EXPECT_EQ(DialLog(), "StartSubject:Forest:0 ");
  // WhoHasToTalk names the speaker of the next retort once a subject has started.
  EXPECT_EQ(Cmd("WhoHasToTalk"), "Hero");
  EXPECT_EQ(Cmd("CurrentSpeaker"), "Hero");
  EXPECT_EQ(dialog_.GetActiveSpeaker("Owl")->name, "Owl");

  // Two retorts, each started then ended with its line.
  EXPECT_EQ(Cmd("ContinueRetort"), "1");
  EXPECT_EQ(root_.retorts, 1);
  EXPECT_EQ(Cmd("WhoHasToTalk"), "Running");
  EXPECT_EQ(Cmd("CurrentRetort"), "101");
  // Only the number of the running retort ends it: 102 answers "0" and 101 stays running.
  EXPECT_EQ(Cmd("EndCurrentRetort", "102"), "0");  // not the running line
  EXPECT_EQ(Cmd("WhoHasToTalk"), "Running");
  EXPECT_EQ(Cmd("EndCurrentRetort", "101"), "1");
  // Ending 101 makes Hero the last speaker and Owl, speaker of 102, the next.
  EXPECT_EQ(Cmd("LastSpeaker"), "Hero");
  EXPECT_EQ(Cmd("WhoHasToTalk"), "Owl");
  // Subjects added meanwhile keep the current subject and retort.
  EXPECT_EQ(Cmd("AddSubject", "Late"), "1");
  EXPECT_EQ(Cmd("CurrentSubject"), "Forest");
  EXPECT_EQ(Cmd("CurrentRetort"), "102");
  EXPECT_EQ(Cmd("ContinueRetort"), "1");
  EXPECT_EQ(Cmd("EndCurrentRetort", "102"), "1");
  // After the last retort the subject is at its end and no speaker is current.
  EXPECT_EQ(Cmd("WhoHasToTalk"), "SubjectEnd");
  EXPECT_EQ(Cmd("CurrentSpeaker"), "NoDial");
  EXPECT_EQ(DialLog(), "StartRetort:Forest:101 EndRetort:Forest:101 StartRetort:Forest:102 EndRetort:Forest:102 ");

  // Ending the subject asks the root interface to stop and forgets the last speaker and the
  // subject.
  EXPECT_EQ(Cmd("EndSubject"), "1");
  EXPECT_EQ(root_.stops, 1);
  EXPECT_EQ(Cmd("LastSpeaker"), "NoDial");
  EXPECT_EQ(Cmd("CurrentSubject"), "NoDial");

  // Update passes its milliseconds on to the dialogue script's Update.
  dialog_.Update(40);
  Run("ms = DIAL01.Ms");
  EXPECT_DOUBLE_EQ(Number("ms"), 40);

  // Stopping clears the handle and name and tells the scene's script, whose log gets "EndOfDial:"
  // plus the dialogue name.
  EXPECT_EQ(Cmd("StopDial"), "1");
  EXPECT_EQ(dialog_.GetScriptHandle(), -1);
  EXPECT_EQ(dialog_.GetDialogName(), "");
  Run("r = SCENE01.Log");
  EXPECT_EQ(Text("r"), "EndOfDial:Scp\\Dial01.scp ");
}

TEST_F(WorldDialogTest, SubjectsWithoutRetortsByIdentifierAndFlags) {
  ASSERT_EQ(Cmd("StartDial", "Scp\\Dial01.scp"), "1");
  // Empties the log so the next check sees only what starting the subject logged.
  DialLog();
  EXPECT_EQ(Cmd("PlaySubjectId", "6"), "1");
  // Silence has no retorts, so it goes straight to its end, and continuing asks no interface to
  // show anything.
  EXPECT_EQ(Cmd("WhoHasToTalk"), "SubjectEnd");
  EXPECT_EQ(Cmd("ContinueRetort"), "1");
  EXPECT_EQ(root_.retorts, 0);
  EXPECT_EQ(DialLog(), "StartSubject:Silence:0 ");
  // The filter gets the subject found by id; returning false for Forest refuses the start, and a
  // null filter accepts it.
  EXPECT_FALSE(dialog_.StartSubjectById(5, [](const CDialogSubject& s) { return s.name != "Forest"; }));
  EXPECT_TRUE(dialog_.StartSubjectById(5, nullptr));
  // A failed start by name also leaves no current subject, although Forest had just been started.
  EXPECT_FALSE(dialog_.StartSubject("Nowhere"));
  EXPECT_EQ(Cmd("CurrentSubject"), "NoDial");

  // "Silence 6 1" sets bits 2 and 4; "Silence 2" with no value clears bit 2, and bit 4 stays set.
  // An unknown subject answers "0".
  EXPECT_EQ(Cmd("SetDialogFlag", "Silence 6 1"), "1");
  EXPECT_EQ(Cmd("GetDialogFlag", "Silence 2"), "1");
  EXPECT_EQ(Cmd("SetDialogFlag", "Silence 2"), "1");  // on missing: cleared
  EXPECT_EQ(Cmd("GetDialogFlag", "Silence 2"), "0");
  EXPECT_EQ(Cmd("GetDialogFlag", "Silence 4"), "1");
  EXPECT_EQ(Cmd("GetDialogFlag", "Nowhere 4"), "0");
}

TEST_F(WorldDialogTest, CommandEdgesAndRemovals) {
  // Blank arguments where a format is expected answer "0" and do nothing.
  for (const char* command : {"AddSubject", "AddSpeaker", "AddSubjectRetort", "PlaySubject", "PlaySubjectId",
                              "EndCurrentRetort", "SetDialogFlag", "GetDialogFlag", "StartDial"})
    EXPECT_EQ(Cmd(command, "   "), "0") << command;
  EXPECT_TRUE(dialog_.GetSubjects().empty());
  EXPECT_TRUE(dialog_.GetSpeakers().empty());

  // Not a dialogue command; no controller answers null.
  std::optional<std::string> answer = "x";
  // A command outside the dialogue set is not handled, so the call returns false.
  EXPECT_FALSE(DialogCommand(&dialog_, "GetProfile", "", &answer));
  // With no controller the command still counts as handled, but the answer is reset to empty.
  EXPECT_TRUE(DialogCommand(nullptr, "WhoHasToTalk", "", &answer));
  EXPECT_FALSE(answer.has_value());

  // Out-of-range channels count as 255, negative ones too (they compare as unsigned).
  EXPECT_EQ(Cmd("AddSpeaker", "Ghost -5 300 12"), "1");
  EXPECT_EQ(dialog_.GetSpeaker("Ghost")->colour, 0xFFFFFF0Cu);
  // Adding a speaker under an existing name replaces its colour rather than adding a second
  // speaker.
  EXPECT_EQ(Cmd("AddSpeaker", "Ghost 1 2 3"), "1");
  EXPECT_EQ(dialog_.GetSpeakers().size(), 1u);
  EXPECT_EQ(dialog_.GetSpeaker("Ghost")->colour, 0xFF010203u);

  // A subject removed before the current one keeps the current one; removing
  // the current one leaves none.
  Cmd("AddSubject", "A");
  Cmd("AddSubject", "B");
  Cmd("AddSubjectRetort", "B Ghost 7");
  // A retort for a subject that does not exist is not added anywhere.
  Cmd("AddSubjectRetort", "Nowhere Ghost 8");
  Cmd("PlaySubject", "B");
  // Removing a subject before the current one keeps B current, and its retort's speaker is still
  // next.
  dialog_.RemoveSubject("A");
  EXPECT_EQ(Cmd("CurrentSubject"), "B");
  EXPECT_EQ(Cmd("WhoHasToTalk"), "Ghost");
  // Removing the current subject leaves none, so continuing answers "1" but asks no interface for
  // a retort.
  dialog_.RemoveSubject("B");
  EXPECT_EQ(Cmd("CurrentSubject"), "NoDial");
  EXPECT_EQ(Cmd("WhoHasToTalk"), "NoDial");
  EXPECT_EQ(Cmd("ContinueRetort"), "1");
  EXPECT_EQ(root_.retorts, 0);

  // Closing stops the active interface's dialogue and answers null.
  EXPECT_EQ(Cmd("CloseSubjects"), "<null>");
  EXPECT_EQ(active_.stops, 1);
  EXPECT_EQ(root_.proposals, 0);

  // No scene: the dialogue cannot start, but its handle stays until stopped.
  host_.scene = nullptr;
  // Without a scene the dialogue cannot start, yet its script handle is held until StopDial.
  EXPECT_EQ(Cmd("StartDial", "Scp\\Dial01.scp"), "0");
  EXPECT_NE(dialog_.GetScriptHandle(), -1);
  dialog_.StopDial();
  EXPECT_EQ(dialog_.GetScriptHandle(), -1);
  host_.scene = &scene_;
  EXPECT_EQ(Cmd("StartDial", "Scp\\Missing.scp"), "0");

  // Reset clears the speakers and returns the last speaker to "NoDial".
  dialog_.Reset();
  EXPECT_TRUE(dialog_.GetSpeakers().empty());
  EXPECT_EQ(dialog_.GetLastSpeaker(), "NoDial");
}

// The scene's script told of a dialogue's end may stop it again or start the
// next one: the stop that told it leaves what the script did alone.
TEST_F(WorldDialogTest, TheEndOfADialogueMayStopItOrStartTheNext) {
  // The C++ text "\\\\" is the Lua text "\\", which Lua reads as a single backslash, so the script
  // starts "Scp\Dial01.scp".
  const struct {
    const char* onEnd;
    bool running;
  } cases[] = {{"Cmd('StartDial', 'Scp\\\\Dial01.scp')", true}, {"Cmd('StopDial', '')", false}};
  for (const auto& c : cases) {
    ASSERT_EQ(Cmd("StartDial", "Scp\\Dial01.scp"), "1") << Log();
    // ActionNotify is redefined so the case's command runs only on the first notification, counted
    // by ends, and the log starts empty.
    Run(std::string("ends = 0\n"
                    "function SCENE01.ActionNotify(n, e, d, v)\n"
                    "  SCENE01.Log = SCENE01.Log .. e .. ':' .. n .. ' '\n"
                    "  ends = ends + 1\n"
                    "  if ends == 1 then ") +
        c.onEnd + " end\n  return 1\nend\nSCENE01.Log = ''\n");
    EXPECT_EQ(Cmd("StopDial"), "1");
    Run("r = SCENE01.Log");
    // Both cases log the end twice; only the first notification ran the case's command.
    EXPECT_EQ(Text("r"), "EndOfDial:Scp\\Dial01.scp EndOfDial:Scp\\Dial01.scp ") << c.onEnd;
    // After the outer StopDial returns, the state is whatever the nested command left: running
    // again after a restart, stopped after a stop.
    EXPECT_EQ(dialog_.GetScriptHandle() != -1, c.running) << c.onEnd;
    EXPECT_EQ(dialog_.GetDialogName(), c.running ? "Scp\\Dial01.scp" : "") << c.onEnd;
    // The dialogue left running is the one started last, its script alive.
    Run("if DIAL01 then DIAL01.Ms = -1 end");
    dialog_.Update(70);
    Run("ms = DIAL01 and DIAL01.Ms or -1");
    EXPECT_DOUBLE_EQ(Number("ms"), c.running ? 70 : -1) << c.onEnd;
    // Each case ends stopped, so the next case's StartDial starts from no dialogue.
    dialog_.StopDial();
  }
}

}  // namespace dialog_controller_test
