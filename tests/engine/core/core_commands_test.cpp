// The core's text commands over the real dialogue controller, music manager,
// script manager and headless display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/music_manager.h"
#include "engine/audio/sound_manager_ex.h"
#include "engine/core/core.h"
#include "engine/render/display.h"
#include "engine/render3d/scene_manager.h"
#include "engine/world/dialog_controller.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win32/window.h"

namespace {

// The music manager is Create's business; tests hand one over directly.
class CCommandCore : public CCore {
 public:
  // Both setters only store a pointer in the core; the fixtures set them back to null in TearDown,
  // before the objects they point to are destroyed.
  void SetMusicManager(CMusicManager* music) { m_musicManager = music; }
  void SetSceneManager(C3DSceneManager* scenes) { m_sceneManager = scenes; }
};

// sounds_ is declared before music_, which is built from its address; core_ is declared last and
// so is destroyed first.
class CoreCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    core_.SetMusicManager(&music_);
    core_.SetDialogController(&dialog_);
  }
  void TearDown() override {
    core_.SetMusicManager(nullptr);
    core_.SetDialogController(nullptr);
  }
  // The answer as a text; "<null>" for none.
  std::string Send(const char* name, const char* arguments = "") {
    // SendCommand answers a C string or null; the tests below get null for unknown names and when
    // no dialogue controller is set.
    const char* answer = core_.SendCommand(name, arguments);
    return answer ? answer : "<null>";
  }

  CSoundManagerEx sounds_;
  CMusicManager music_{&sounds_};
  CDialogController dialog_;
  CCommandCore core_;
};

TEST_F(CoreCommands, DialogueCommandsDriveTheControllerAndAnswerItsTexts) {
  struct Step {
    const char* name;
    const char* arguments;
    const char* answer;
  } steps[] = {
      {"CurrentRetort", "", "-1"},  // nothing runs yet
      {"WhoHasToTalk", "", "NoDial"},
      {"AddSubject", "Forest 7 1", "1"},
      {"addsubject", "Silence", "1"},  // id -1, flag 0
      {"AddSubjectRetort", "Forest Hero 101", "1"},
      {"AddSubjectRetort", "Forest Owl", "1"},  // id -1
      {"SetDialogFlag", "Silence 6 1", "1"},
      {"GetDialogFlag", "Silence 2", "1"},
      {"GetDialogFlag", "Forest 4", "0"},
      {"PlaySubjectId", "7", "1"},
      {"CurrentSubject", "", "Forest"},
      {"WhoHasToTalk", "", "Hero"},
      {"CurrentSpeaker", "", "Hero"},
      {"ContinueRetort", "", "1"},
      {"WhoHasToTalk", "", "Running"},
      {"CurrentRetort", "", "101"},
      {"EndCurrentRetort", "102", "0"},  // not the running retort
      {"EndCurrentRetort", "101", "1"},
      {"LastSpeaker", "", "Hero"},
      {"WhoHasToTalk", "", "Owl"},
      {"ContinueRetort", "", "1"},
      {"EndCurrentRetort", "x", "1"},  // no number: the default id -1, the second retort's
      {"WhoHasToTalk", "", "SubjectEnd"},
      {"CurrentSpeaker", "", "NoDial"},
      {"EndSubject", "", "1"},
      {"CurrentSubject", "", "NoDial"},
      {"PlaySubject", "Silence", "1"},
      {"CurrentSubject", "", "Silence"},
      {"ProposeSubjects", "", "1"},  // clears the current subject
      {"CurrentSubject", "", "NoDial"},
      {"StartDial", "Scp\\Nowhere.scp", "0"},  // no scene to run it in
      {"StopDial", "", "1"},
      {"ResetSubjects", "", "1"},
  };
  // The steps run in order on one controller. Subject 7, Forest, holds Hero's retort 101, then
  // Owl's with id -1. ContinueRetort starts the next retort, EndCurrentRetort succeeds only when
  // it names the running id, and after the last retort WhoHasToTalk answers SubjectEnd.
  for (const Step& s : steps) EXPECT_EQ(Send(s.name, s.arguments), s.answer) << s.name << " " << s.arguments;
  // ResetSubjects empties the subject list.
  EXPECT_TRUE(dialog_.GetSubjects().empty());
}

TEST_F(CoreCommands, SpeakerColoursCountEveryComponentOutsideOneByteAs255) {
  struct Case {
    const char* name;
    const char* arguments;
    uint32_t colour;
  } cases[] = {
      {"Hero", "Hero 300 -5 20", 0xFFFFFF14u},  // -5 compares as a huge unsigned number
      {"Owl", "Owl 1 2 3", 0xFF010203u},
      {"Fox", "Fox 0 128", 0xFF0080FFu},  // blue missing: 255
      {"Ghost", "Ghost", 0xFFFFFFFFu},
      {"Mole", "Mole 256 255 -1", 0xFFFFFFFFu},
      {"Owl", "Owl 9 8 7", 0xFF090807u},  // a known speaker takes the new colour
  };
  // Each component must lie in 0..255, else it counts as 255; a missing one also becomes 255, and
  // alpha is 0xFF in every case. For Hero 300 -5 20, the 300 and the -5 both become 0xFF and 20
  // becomes 0x14, giving 0xFFFFFF14.
  for (const Case& c : cases) {
    EXPECT_EQ(Send("AddSpeaker", c.arguments), "1") << c.arguments;
    const CDialogSpeaker* speaker = dialog_.GetSpeaker(c.name);
    ASSERT_NE(speaker, nullptr) << c.arguments;
    EXPECT_EQ(speaker->colour, c.colour) << c.arguments;
  }
}

TEST_F(CoreCommands, MalformedArgumentsAnswerZeroAndChangeNothing) {
  // A subject that an empty PlaySubjectId would play with its default id -1.
  dialog_.AddSubject("Lone", -1, false);
  dialog_.AddRetort("Lone", "Hero", -1);
  // Each command is sent with empty, whitespace-only and null arguments and must answer "0" each
  // time. The checks after the loop show the subjects, speakers and script handle unchanged, and
  // the music defaults kept: fade in 2000, fade out 5000.
  for (const char* name : {"AddSubject", "AddSpeaker", "AddSubjectRetort", "PlaySubject", "PlaySubjectId",
                           "EndCurrentRetort", "SetDialogFlag", "GetDialogFlag", "StartDial",
                           "PlayAmbientMusic", "PlayOverrideMusic", "SetMusicFadeOut", "SetMusicFadeIn",
                           "ChangeMusicVolume", "SetMusicLoopDelay", "SetGamma"}) {
    EXPECT_EQ(Send(name, ""), "0") << name;
    EXPECT_EQ(Send(name, " \t "), "0") << name;
    EXPECT_STREQ(core_.SendCommand(name, nullptr), "0") << name;
  }
  EXPECT_EQ(dialog_.GetSubjects().size(), 1u);
  EXPECT_EQ(dialog_.GetSubjects()[0].retorts.size(), 1u);
  EXPECT_TRUE(dialog_.GetSpeakers().empty());
  EXPECT_EQ(dialog_.GetCurrentSubject(), nullptr);
  EXPECT_EQ(dialog_.GetScriptHandle(), -1);
  EXPECT_EQ(music_.GetFadeInTime(), 2000);
  EXPECT_EQ(music_.GetFadeOutTime(), 5000);
  EXPECT_EQ(music_.GetFileName(0), "");
  EXPECT_EQ(music_.GetFileName(1), "");
}

TEST_F(CoreCommands, UnknownNamesAndAMissingControllerAnswerNull) {
  EXPECT_EQ(core_.SendCommand(nullptr, "1"), nullptr);
  // Names are matched whole and regardless of case, so cLEARsCREEN and addsubject work, while
  // AddSubjects or a name containing a space is unknown.
  for (const char* name : {"", "GetProfile", "Clear Screen", "AddSubjects", "SetGammaRamp"})
    EXPECT_EQ(Send(name, "1 2 3"), "<null>") << name;

  // Without a controller every command but the clear is a silent no-op,
  // the music and gamma commands included.
  core_.SetDialogController(nullptr);
  for (const char* name : {"AddSubject", "WhoHasToTalk", "CurrentRetort", "SetMusicFadeIn", "IsMusicPlaying",
                           "SetGamma", "CloseSubjects"})
    EXPECT_EQ(Send(name, "1200"), "<null>") << name;
  // The fade time kept its default, so SetMusicFadeIn did nothing without the controller.
  EXPECT_EQ(music_.GetFadeInTime(), 2000);
  EXPECT_EQ(Send("cLEARsCREEN"), "1");  // works with no display too
}

TEST_F(CoreCommands, MusicCommandsReachTheMusicManager) {
  struct Step {
    const char* name;
    const char* arguments;
    const char* answer;
  } steps[] = {
      {"SetMusicFadeIn", "1500", "1"},  {"SetMusicFadeOut", "250", "1"},
      {"SetMusicLoopDelay", "3", "1"},  {"ChangeMusicVolume", "40", "1"},
      {"PlayAmbientMusic", "80 a.wav", "1"},
      {"IsMusicPlaying", "", "0"},      // the file does not exist: nothing plays
      {"PauseMusic", "", "<null>"},     {"ResumeMusic", "", "<null>"},
  };
  // PlayAmbientMusic takes the volume, then the file name; the file is missing so nothing plays,
  // yet the manager records both on its current channel.
  for (const Step& s : steps) EXPECT_EQ(Send(s.name, s.arguments), s.answer) << s.name;
  EXPECT_EQ(music_.GetFadeInTime(), 1500);
  EXPECT_EQ(music_.GetFadeOutTime(), 250);
  EXPECT_EQ(music_.GetLoopDelay(), 3);
  EXPECT_EQ(music_.GetFileName(music_.GetCurrentChannel()), "a.wav");
  EXPECT_EQ(music_.GetVolume(music_.GetCurrentChannel()), 80);
  // StopAmbientMusic answers null and leaves the manager idle.
  EXPECT_EQ(Send("StopAmbientMusic"), "<null>");
  EXPECT_EQ(music_.GetLoopDelay(), -1);  // the ambient music fades out for good
  EXPECT_EQ(music_.GetState(), CMusicManager::STATE_IDLE);

  // The arguments are the volume, a keep-ambient flag and the file; the flag 1 turns IsKeepAmbient
  // on.
  EXPECT_EQ(Send("PlayOverrideMusic", "90 1 over.wav"), "1");
  EXPECT_EQ(music_.GetFileName(CMusicManager::OVERRIDE_CHANNEL), "over.wav");
  EXPECT_EQ(music_.GetVolume(CMusicManager::OVERRIDE_CHANNEL), 90);
  EXPECT_TRUE(music_.IsKeepAmbient());
}

TEST_F(CoreCommands, CloseSubjectsRunsTheScriptsStopDialogThenClosesTheChoice) {
  CScriptManager& scripts = core_.GetScriptManager();
  ASSERT_TRUE(scripts.Create(nullptr));
  // Defines a script function StopDialog that counts its calls, so the test can read how often the
  // command ran it.
  ASSERT_EQ(scripts.DoString("stops = 0 function StopDialog() stops = stops + 1 end"), 0);
  EXPECT_EQ(Send("closesubjects"), "<null>");
  CScriptManager::Value value;
  int kind = 0;
  ASSERT_TRUE(scripts.GetValueWithName("stops", &kind, &value));
  EXPECT_EQ(value.number, 1.0f);
  // Without the script function the choice still closes.
  ASSERT_EQ(scripts.DoString("StopDialog = nil"), 0);
  EXPECT_EQ(Send("CloseSubjects"), "<null>");
  scripts.Destroy();
}

// The clear and the gamma ramp on the real headless display.
class CoreCommandsDisplay : public CoreCommands {
 protected:
  void SetUp() override {
    CoreCommands::SetUp();
    win32::SetWindowsUseOpenGL(true);  // another test of this program may have turned it off
    // A 64 x 48 display with a depth-stencil format, so ClearScreen has both colour and depth to
    // clear.
    CDisplay::Create(CDisplaySettings(64, 48, CPixelFormat::X8R8G8B8, CPixelFormat("d24s8").GetId(), 0));
    ASSERT_NE(CDisplay::GetD3DDevice(), nullptr);
    core_.SetSceneManager(&scenes_);
  }
  void TearDown() override {
    core_.SetSceneManager(nullptr);
    CDisplay::Destroy();
    MSG msg;
    // Empties the thread's message queue after the display is destroyed, so no leftover message
    // reaches the next test.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    CoreCommands::TearDown();
  }
  uint32_t PresentedCentre() {
    CDisplay::Present();
    std::vector<uint32_t> pixels(64 * 48);
    UINT w = 0, h = 0;
    EXPECT_TRUE(d3d9::ReadPresentedFrame(CDisplay::GetD3DDevice(), &w, &h, pixels.data(), pixels.size()));
    // Takes the centre pixel, row 24 and column 32 for 64 x 48, and masks off the alpha byte.
    return pixels[size_t(h / 2) * w + w / 2] & 0xFFFFFF;
  }
  // The gamma ramp is the scene manager's.
  C3DSceneManager scenes_{C3DSceneHost()};
  D3DGAMMARAMP Ramp() {
    D3DGAMMARAMP ramp{};
    CDisplay::GetD3DDevice()->GetGammaRamp(0, &ramp);
    return ramp;
  }
};

TEST_F(CoreCommandsDisplay, ClearScreenClearsColourAndDepthEvenWithoutAController) {
  core_.SetDialogController(nullptr);
  // Paints red and checks that it reached the screen first, so black after ClearScreen shows that
  // the clear ran.
  CDisplay::ClearViewport(3, CColor32(0xFFFF0000u), 0.5f, 0);
  ASSERT_EQ(PresentedCentre(), 0xFF0000u);
  EXPECT_EQ(Send("clearscreen"), "1");
  EXPECT_EQ(PresentedCentre(), 0u);
}

TEST_F(CoreCommandsDisplay, SetGammaAppliesTheRampOfPercentTimesOneHundredth) {
  struct Case {
    const char* arguments;
    int index;
    WORD entry;
  } cases[] = {
      {"100", 1, 255},     {"100", 255, 65025},  {"200", 128, 65280}, {"200", 129, 65535},
      {"0", 255, 0},       {"50", 2, 255},       {"-40", 200, 0},     {"100 junk", 255, 65025},
  };
  // Entry i is expected to be i * 255 * percent / 100, held within 0..65535. At 100% entry 255
  // gives 65025 and at 200% entry 128 gives 65280, while entry 129 would reach 65790 and so stays
  // at 65535. At 50% entry 2 gives 255, a negative percent gives 0, and text after the number is
  // ignored.
  for (const Case& c : cases) {
    EXPECT_EQ(Send("SetGamma", c.arguments), "1") << c.arguments;
    const D3DGAMMARAMP ramp = Ramp();
    EXPECT_EQ(ramp.red[c.index], c.entry) << c.arguments << " @" << c.index;
    EXPECT_EQ(ramp.green[c.index], c.entry) << c.arguments;
    EXPECT_EQ(ramp.blue[c.index], c.entry) << c.arguments;
  }
  // A malformed argument leaves the ramp as it was.
  EXPECT_EQ(Send("SetGamma", "100"), "1");
  EXPECT_EQ(Send("SetGamma", "  "), "0");
  // The last accepted ramp, 100%, is still in place after the blank argument was refused.
  EXPECT_EQ(Ramp().red[255], 65025);
}

}  // namespace
