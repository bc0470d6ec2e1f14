// Scripts that end what is calling them: a widget's event that reloads the
// interface holding the widget, a sound's end that closes the screen owning
// the sound's manager. The frame goes on with what is left.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/sound_manager_ex.h"
#include "engine/ui/media_viewer.h"
#include "engine/ui/widget.h"
#include "tests/engine/scriptapi/script_api_fixture.h"
#include "tests/support/pointer_input.h"

namespace {

// A mono 16-bit WAV of 20 ms: it ends after a frame or two.
std::vector<uint8_t> ShortWav() {
  std::vector<uint8_t> wav = scriptapi_test::ToneWav();
  const uint32_t bytes = 441 * 2;
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) wav[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  put(4, 36 + bytes);
  put(40, bytes);
  wav.resize(44 + bytes);
  return wav;
}

class ScriptReentry : public scriptapi_test::ScriptApi {
 protected:
  void WriteData() override {
    // The root interface's script reloads the game once when its label gets
    // the event that the test names in `reloadOn`.
    PutData("Scp/Interface.scp",
            "INTERFACE = {}\n"
            "function INTERFACE:Initialize() return 1 end\n"
            "function INTERFACE.WidgetNotify(w, e, i, t)\n"
            "  seen = (seen or '') .. w .. ':' .. e .. ';'\n"
            "  if w == 'Label0' and e == reloadOn and reloads == 0 then reloads = (reloads or 0) + 1 ReInitGame() end\n"
            "end\n"
            "function INTERFACE.SoundNotify(sound, looped, ended, category) heard = sound return 1 end\n");
    PutData("Scp/MV.scp", "MV = {}\nfunction MV:Initialize() return 1 end\n");
    PutData("Scp/MVInterface.scp",
            "MVINTERFACE = {}\n"
            "function MVINTERFACE:Initialize() return 1 end\n"
            "function MVINTERFACE:UnInitialize() return 1 end\n"
            "function MVINTERFACE.SoundNotify(sound, looped, ended, category)\n"
            "  if ended == 1 then closedBy = sound StopPuzzleIm() end\n"
            "  return 1\n"
            "end\n");
    PutData("Wav/Short.wav", ShortWav());
  }
  CInterface* NewRootInterface() override { return new coretest::CLabelInterface(1); }

  CWidgetBase* Label() {
    auto* root = dynamic_cast<CWidgetContainer*>(core_->GetRootInterface()->GetRoot());
    return root ? root->FindByName("Label0") : nullptr;
  }
};

TEST_F(ScriptReentry, AWidgetEventThatReloadsTheInterfaceEndsTheUpdateSafely) {
  // The label lies at 0.1-0.9 across and 0.1-0.3 down.
  struct Case {
    const char* event;
    int button;
  } const cases[] = {{"Enter", 0}, {"Clic", 1}, {"Clic", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event + std::to_string(c.button));
    Run(std::string("reloads = 0 seen = '' reloadOn = '") + c.event + "'");
    coretest::PointerAt(*core_, 10, 10, 640, 480, 0, false);
    core_->RunFrames(2);
    const CWidgetBase* before = Label();
    ASSERT_NE(before, nullptr);
    coretest::PointerAt(*core_, 320, 96, 640, 480, c.button, true);
    core_->RunFrames(3);
    EXPECT_EQ(Number("reloads"), 1) << Text("seen") << Captured();
    // The tree is the reloaded one, and it answers the mouse again.
    ASSERT_NE(Label(), nullptr);
    EXPECT_EQ(Number("started"), 2 + (&c - cases));
    coretest::PointerAt(*core_, 320, 96, 640, 480, c.button, false);
    core_->RunFrames(2);
    Run("seen = ''");
    coretest::PointerAt(*core_, 10, 10, 640, 480, 0, false);
    core_->RunFrames(2);
    EXPECT_EQ(Text("seen"), "Label0:Leave;Root:Enter;");
  }
}

TEST_F(ScriptReentry, ASoundWhoseEndClosesTheScreenOwningItsManager) {
  core_->QueueSetInterface(new CMediaViewer("Scp\\MV.scp", "Scp\\MVInterface.scp"));
  core_->RunFrames(2);
  CInterface* viewer = core_->GetActiveInterface();
  ASSERT_NE(viewer, core_->GetRootInterface());
  ASSERT_NE(core_->GetTopScreen(), nullptr);
  CSoundManagerEx* sounds = viewer->GetSoundManager();
  ASSERT_NE(sounds, nullptr);
  const size_t managers = core_->GetSoundManagers().size();
  // Two sounds: the scan of the manager goes on past the first one's end
  // only while its owner is still there.
  for (const char* name : {"Beep", "Boop"}) {
    ASSERT_TRUE(sounds->CreateSound(name, "Wav\\Short.wav", 0, true, true)) << Captured();
    ASSERT_TRUE(sounds->PlaySound(name, 1, false));
  }
  // The sound's end reaches the screen's script, which closes the screen
  // at once; the frame that did it ends normally.
  for (int frame = 0; frame < 400 && core_->GetTopScreen(); ++frame) core_->RunFrames(1);
  EXPECT_EQ(core_->GetTopScreen(), nullptr) << Captured();
  EXPECT_NE(Text("closedBy"), "<nil>");
  EXPECT_EQ(core_->GetActiveInterface(), core_->GetRootInterface());
  EXPECT_EQ(core_->GetSoundManagers().size(), managers - 1);
  core_->RunFrames(2);
  EXPECT_TRUE(core_->IsCreated());
}

TEST_F(ScriptReentry, AStoppedSoundWhoseNotificationClosesTheScreen) {
  core_->QueueSetInterface(new CMediaViewer("Scp\\MV.scp", "Scp\\MVInterface.scp"));
  core_->RunFrames(2);
  CSoundManagerEx* sounds = core_->GetActiveInterface()->GetSoundManager();
  ASSERT_NE(sounds, nullptr);
  for (const char* name : {"Beep", "Boop"}) {
    ASSERT_TRUE(sounds->CreateSound(name, "Wav\\Tone.wav", 0, true, true)) << Captured();
    ASSERT_TRUE(sounds->PlaySound(name, 1, false));
  }
  // The core stops every manager's sounds (as the menu does): the first
  // stop closes the screen, the walk skips its manager from then on.
  core_->StopAllSounds();
  EXPECT_EQ(core_->GetTopScreen(), nullptr);
  EXPECT_EQ(Text("closedBy"), "Beep");
  core_->RunFrames(2);
  EXPECT_EQ(core_->GetActiveInterface(), core_->GetRootInterface());
}

}  // namespace
