// Scripts that end what is calling them: a widget's event that reloads the
// interface holding the widget, a sound's end that closes the screen owning
// the sound's manager, a sound's stop or end whose script makes the sound
// anew, a sound entity's stop whose script destroys the entity, a music
// channel's stop whose script gives the music another command, a slider's
// grab whose hidden cursor's leave reloads the game. The frame goes on with
// what is left.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/audio/music_manager.h"
#include "engine/audio/sound.h"
#include "engine/audio/sound_manager_ex.h"
#include "engine/base/clock.h"
#include "engine/core/core_host.h"
#include "engine/ui/media_viewer.h"
#include "engine/ui/slider_item.h"
#include "engine/ui/widget.h"
#include "engine/world/decor.h"
#include "engine/world/dialog_controller.h"
#include "engine/world/scene.h"
#include "tests/engine/scriptapi/script_api_fixture.h"
#include "tests/engine/world/level_test_util.h"
#include "tests/support/panorama_level.h"
#include "tests/support/pointer_input.h"
#include "tools/sprite/sprite_writer.h"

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
    // The root interface's script reloads the game once when its label (or
    // the widget `reloadWidget` names) gets the event that the test names in
    // `reloadOn`; told of a sound, it runs `onSound` once.
    PutData("Scp/Interface.scp",
            "INTERFACE = {}\n"
            "function INTERFACE:Initialize() return 1 end\n"
            "function INTERFACE.WidgetNotify(w, e, i, t)\n"
            "  seen = (seen or '') .. w .. ':' .. e .. ';'\n"
            "  if w == (reloadWidget or 'Label0') and e == reloadOn and reloads == 0 then\n"
            "    reloads = (reloads or 0) + 1 ReInitGame()\n"
            "  end\n"
            "end\n"
            "function INTERFACE.SoundNotify(sound, looped, ended, category)\n"
            "  heard = sound\n"
            "  if onSound then local f = onSound onSound = nil f(sound, ended) end\n"
            "  return 1\n"
            "end\n");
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
    PutData("Spr/Thumb.spr", tools::BuildSprite({tools::SpriteFrame{{16, 16, std::vector<uint32_t>(256, 0xFF00FF00u)}}}));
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

// Sounds are allocated where a sound destroyed last lay, as a heap may do.
class RecycledSounds : public CSoundStorage {
 public:
  RecycledSounds() { CSound::SetStorage(this); }
  ~RecycledSounds() override {
    CSound::SetStorage(nullptr);
    ::operator delete(kept_);
  }
  RecycledSounds(const RecycledSounds&) = delete;
  RecycledSounds& operator=(const RecycledSounds&) = delete;
  void* Allocate(size_t size) override {
    if (!kept_) return ::operator new(size);
    ++reused;
    return std::exchange(kept_, nullptr);
  }
  void Free(void* block) override { ::operator delete(std::exchange(kept_, block)); }
  int reused = 0;

 private:
  void* kept_ = nullptr;
};

// Told of a sound's stop or end, the script destroys the sound and makes
// another of the name, destroyed at its end too, which takes the freed
// sound's memory: the sound stopped or ended is destroyed, the new one
// stays.
TEST_F(ScriptReentry, ASoundMadeAgainUnderItsNameByItsNotificationStays) {
  struct Case {
    const char* what;
    const char* end;  // the chunk that stops the sound, else frames until it ends
  } const cases[] = {{"stopped", "StopSnd('Tone')"}, {"ended", nullptr}};
  CSoundManagerEx* sounds = core_->GetSoundManager();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecycledSounds storage;
    Run(R"(made = nil CreateSnd('Tone', 'Wav\\Short.wav', 1, 0) PlaySnd('Tone', 1)
           onSound = function(s, ended)
             if s == 'Tone' and ended == 1 then DestroySnd('Tone') made = CreateSnd('Tone', 'Wav\\Tone.wav', 1, 0) end
           end)");
    if (c.end)
      Run(c.end);
    else
      for (int frame = 0; frame < 400 && Text("made") == "<nil>"; ++frame) core_->RunFrames(1);
    ASSERT_EQ(Text("made"), "0") << Captured();
    EXPECT_EQ(storage.reused, 1);
    ASSERT_TRUE(sounds->HasSound("Tone"));
    EXPECT_EQ(sounds->GetNameSnd("Tone")->GetFileName(), "Wav\\Tone.wav");
    core_->RunFrames(2);
    EXPECT_TRUE(sounds->HasSound("Tone"));
    Run("DestroySnd('Tone')");
  }
}

// A script's sound entity whose sound's stop tells the script, which
// destroys the entity: stopped by the script, or replaced by another of the
// name, the entity reads nothing of itself afterwards.
TEST_F(ScriptReentry, ASoundEntityWhoseStopDestroysItEndsThere) {
  struct Case {
    const char* what;
    const char* stop;
    bool kept;  // an entity of the name is left
  } const cases[] = {{"stopped", "StopSndEntity('Hum')", false},
                     {"replaced", R"(CreateSndEntity('Hum', 'Wav\\Tone.wav', 100, 0, 1000, 5000, 100, 0))", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Run(R"(CreateSndEntity('Hum', 'Wav\\Tone.wav', 100, 0, 1000, 5000, 100, 0) PlaySndEntity('Hum', 0, 0, 0))");
    core_->RunFrames(2);
    ASSERT_TRUE(core_->GetSoundManager()->IsSndPlaying("Wav\\Tone.wav")) << Captured();
    Run("heard = nil onSound = function(s, ended) DestroySndEntity('Hum') end");
    Run(c.stop);
    EXPECT_EQ(Text("heard"), "Wav\\Tone.wav");
    EXPECT_EQ(core_->FindSoundEntity("Hum") != nullptr, c.kept);
    core_->RunFrames(2);
    Run("onSound = nil DestroySndEntity('Hum')");
  }
}

// A music command stops a channel's sound (renewed with another music, or
// the whole music reset at its end), which tells the scripts at once; the
// script gives the music a command of its own (its next music). That one
// has the last word: the command under way does nothing more, and the
// sound the script's command made plays on.
TEST_F(ScriptReentry, AMusicCommandGivenWhileAChannelStopsHasTheLastWord) {
  for (const char* name : {"Wav/A.wav", "Wav/B.wav", "Wav/C.wav", "Wav/D.wav"})
    PutData(name, scriptapi_test::ToneWav(4));
  struct Case {
    const char* what;
    const char* before;   // the music until then
    const char* command;  // the command that stops the channel
    const char* heard;    // the channel whose stop the script is told
    const char* next;     // the script's own command
    bool override;        // the script's music is the override
  } const cases[] = {
      // The previous music still fades out on the other channel.
      {"ambient renewed",
       "SendCommand('PlayAmbientMusic', '100 Wav\\\\A.wav') SendCommand('PlayAmbientMusic', '100 Wav\\\\B.wav')",
       "SendCommand('PlayAmbientMusic', '100 Wav\\\\C.wav')", "AmbientMusicStream1",
       "SendCommand('PlayAmbientMusic', '90 Wav\\\\D.wav')", false},
      {"override renewed", "SendCommand('PlayOverrideMusic', '100 1 Wav\\\\A.wav')",
       "SendCommand('PlayOverrideMusic', '100 1 Wav\\\\C.wav')", "MusicStreamOverride",
       "SendCommand('PlayOverrideMusic', '90 1 Wav\\\\D.wav')", true},
      // The music ends without repeat: the scripts are told, then the reset
      // stops the channels.
      {"reset at the end", "SendCommand('PlayAmbientMusic', '100 Wav\\\\Short.wav')", nullptr, "AmbientMusicStream1",
       "SendCommand('PlayAmbientMusic', '90 Wav\\\\D.wav')", false},
  };
  CMusicManager* music = core_->GetMusicManager();
  CSoundManagerEx* sounds = core_->GetSoundManager();
  // The core hands the text commands on once a dialogue controller is there,
  // as the game's is.
  CDialogController dialogs;
  core_->SetDialogController(&dialogs);
  struct Unset {
    CCore* core;
    ~Unset() { core->SetDialogController(nullptr); }
  } unset{core_};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string heard = std::string("onSound = function(s) told = s if s == '") + c.heard + "' then " +
                              c.next + " end end";
    Run("told = nil function CleanMusicManager() end");
    Run(c.before);
    if (c.command) {
      Run(heard);
      Run(c.command);
    } else {
      Run("function CleanMusicManager() " + heard + " end");
      for (int frame = 0; frame < 400 && Text("told") == "<nil>"; ++frame) core_->RunFrames(1);
    }
    EXPECT_EQ(Text("told"), c.heard) << Captured();
    const int32_t channel = c.override ? CMusicManager::OVERRIDE_CHANNEL : music->GetCurrentChannel();
    EXPECT_EQ(music->GetFileName(channel), "Wav\\D.wav");
    const char* name = music->GetChannelName(channel).c_str();
    ASSERT_TRUE(sounds->HasSound(name));
    EXPECT_EQ(sounds->GetNameSnd(name)->GetFileName(), "Wav\\D.wav");
    EXPECT_TRUE(sounds->IsSndPlaying(name));
    core_->RunFrames(2);
    EXPECT_TRUE(music->IsMusicPlaying());
    Run("onSound = nil");
    music->Reset();
  }
}

// A slider in the root interface: grabbing its thumb hides the cursor,
// which tells the hovered widget (the slider's) that the pointer left it,
// at once; the script reloads the game, and the slider with the interface.
class SliderReentry : public ScriptReentry {
 protected:
  class SliderInterface : public coretest::CLabelInterface {
   public:
    bool Create(const char* script) override {
      if (!CLabelInterface::Create(script)) return false;
      auto* slider = new CVerticalSliderItem();
      if (!slider->Create("Volume", "Spr\\Thumb.spr", 0.92f, 0.4f, 0.05f, 0.5f)) {
        delete slider;
        return false;
      }
      CWidgetBase* widget = NewInterfaceWidget("Volume", 0.9f, 0.35f, 0.1f, 0.65f, false);
      widget->SetItem(slider);
      GetRoot()->AddChild(widget);
      return true;
    }
  };
  CInterface* NewRootInterface() override { return new SliderInterface(); }
  CVerticalSliderItem* Slider() {
    auto* root = dynamic_cast<CWidgetContainer*>(core_->GetRootInterface()->GetRoot());
    CWidgetBase* widget = root ? root->FindByName("Volume") : nullptr;
    return widget ? dynamic_cast<CVerticalSliderItem*>(widget->GetItem()) : nullptr;
  }
};

TEST_F(SliderReentry, AGrabWhoseLeaveReloadsTheGameEndsTheSlidersUpdate) {
  Run("reloads = 0 seen = '' reloadWidget = 'Volume' reloadOn = 'Leave'");
  // The thumb lies at the bottom of the track (the slider's value is 100).
  CVerticalSliderItem* slider = Slider();
  ASSERT_NE(slider, nullptr);
  core_->RunFrames(1);
  CItem* thumb = slider->GetThumb();
  const int x = int((thumb->GetX() + thumb->GetW() / 2) * 640), y = int((thumb->GetY() + thumb->GetH() / 2) * 480);
  coretest::PointerAt(*core_, x, y, 640, 480, 0, false);
  core_->RunFrames(2);
  ASSERT_EQ(Slider(), slider);
  coretest::PointerAt(*core_, x, y, 640, 480, 1, true);
  core_->RunFrames(3);
  EXPECT_EQ(Number("reloads"), 1) << Text("seen") << Captured();
  EXPECT_NE(Text("seen").find("Volume:Leave;"), std::string::npos) << Text("seen");
  // The interface is the reloaded one, with a slider of its own.
  ASSERT_NE(Slider(), nullptr);
  EXPECT_EQ(Number("started"), 2);
  coretest::PointerAt(*core_, x, y, 640, 480, 1, false);
  core_->RunFrames(2);
}


// A decor of two panorama scenes; the hall holds a sprite world. Entering
// the hall reads its panorama's faces and its sprite's file, and a script's
// CacheScene reads the sprite's file: loads that keep the decor's sounds
// running. The scenes' scripts trace their entry, leave and the sounds they
// are told of, and run `onSceneSound` once; the root interface's traces the
// sounds it is told of.
class LoadReentry : public scriptapi_test::ScriptApi {
 protected:
  static std::string SceneScript(const std::string& table) {
    return table + " = {}\n" + "function " + table + ":Initialize() trace = (trace or '') .. '" + table +
           "+;' return 1 end\n" + "function " + table + ":UnInitialize() trace = (trace or '') .. '" + table +
           "-;' return 1 end\n" + "function " + table + ".SoundNotify(sound, looped, ended, category)\n" +
           "  trace = (trace or '') .. '" + table + ":' .. sound .. ';'\n" +
           "  if onSceneSound then local f = onSceneSound onSceneSound = nil f() end\n" + "  return 1\n" + "end\n";
  }
  void WriteData() override {
    PutData("Scp/Interface.scp",
            "INTERFACE = {}\nfunction INTERFACE:Initialize() return 1 end\n"
            "function INTERFACE.SoundNotify(sound, looped, ended, category)\n"
            "  trace = (trace or '') .. 'ROOT:' .. sound .. ';' return 1\nend\n");
    for (const auto& [name, tga] : panorama_level::TgaCube("Warp/Room")) PutData(name, tga);
    PutData("Scp/Room.scp", SceneScript("ROOM"));
    PutData("Scp/Hall.scp", SceneScript("HALL"));
    PutData("Wav/Short.wav", ShortWav());
    std::vector<tools::WorldFrame> frames;
    for (int i = 0; i < 4; ++i)
      frames.push_back({{tools::WorldPart{0, 100 + 4 * i, 100, {8, 8, std::vector<uint32_t>(64, 0xFF10F010)}}}});
    PutData("Spr/Bird.spw", tools::BuildWorld(frames, 512));
    const std::string pano = "Warp\\Roomft_000.tga";
    PutData("lvl/town.lvl",
            level_tool::Write(level_test::OneDecor(
                {level_test::Scene("Warp_1", 0, {panorama_level::Panorama("pano", pano)}, "Scp\\Room.scp"),
                 level_test::Scene("Hall", 0,
                                   {panorama_level::Panorama("pano", pano),
                                    panorama_level::Sprite("Bird", "Spr\\Bird.spw", "Fly", 0, 3)},
                                   "Scp\\Hall.scp")})));
  }
  void SetUp() override {
    scriptapi_test::ScriptApi::SetUp();
    if (HasFatalFailure()) return;
    core_->QueueLoadLevel("lvl\\town.lvl");
    core_->QueueSetCurLevel("Town", "Harbour", "Warp_1", "");
    core_->RunFrames(3);
    ASSERT_NE(core_->GetCurScenePtr(), nullptr) << Captured();
  }
  // One frame of the core, as its frame task runs it.
  void OneFrame() {
    CTimeRecord rate{GetClockTime(), 0.0, 0.0};
    core_->RunFrame(rate);
  }
  size_t Held() { return core_->GetHost()->GetAudioHost().GetHeldNoticeCount(); }
  // A sound of the current decor's manager played to its end by the mixer;
  // the manager learns of the end at its next update.
  void PlayOut(const char* name) {
    CSoundManagerEx* sounds = core_->GetCurDecorPtr()->GetSoundManager();
    ASSERT_NE(sounds, nullptr);
    ASSERT_TRUE(sounds->CreateSound(name, "Wav\\Short.wav", 0, true, true)) << Captured();
    ASSERT_TRUE(sounds->PlaySound(name, 1, false));
    CSound* sound = sounds->GetNameSnd(name);
    for (int wait = 0; wait < 10000 && sound->IsLibraryPlaying(); ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(sound->IsLibraryPlaying());
    ASSERT_TRUE(sounds->IsSndPlaying(name));
  }
};

// A sound of the decor ends while a load keeps the decor's sounds running,
// and the scene's script, told of it, ends the scene or flushes the scene
// being cached. No script runs inside the load: the notice waits for the
// next frame, which tells it first, once the load is over.
TEST_F(LoadReentry, ASoundEndedDuringALoadIsToldAtTheNextFrame) {
  struct Case {
    const char* what;
    const char* onSound;            // what the script told of the end does
    std::function<void()> load;     // starts the load
    const char* during;             // the trace once the load is over
    const char* after;              // the trace after the next frame
  } const cases[] = {
      {"the hall entered, and left by its script", "function() RestaureWarpStateSceneUnactivate() end",
       [this] {
         core_->QueueSetCurLevel("Town", "Harbour", "Hall", "");
         OneFrame();
       },
       "ROOM-;HALL+;", "ROOM-;HALL+;HALL:Tone;HALL-;ROOT:Tone;"},
      {"the hall cached, and flushed by the script", "function() FlushScene('Hall') end",
       [this] { Run("CacheScene('Hall')"); }, "", "ROOM:Tone;ROOT:Tone;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Run("SaveWarpState() trace = '' onSceneSound = " + std::string(c.onSound));
    PlayOut("Tone");
    c.load();
    // Held: the scene's notice and the root interface's.
    EXPECT_EQ(Text("trace"), c.during) << Captured();
    EXPECT_EQ(Held(), 2u);
    OneFrame();
    EXPECT_EQ(Text("trace"), c.after) << Captured();
    EXPECT_EQ(Held(), 0u);
    EXPECT_EQ(Text("onSceneSound"), "<nil>");
    // Back in the first scene, nothing cached.
    core_->RunFrames(3);
    EXPECT_EQ(std::string(core_->GetCurSceneName()), "Warp_1") << Captured();
    EXPECT_FALSE(core_->GetCurDecorPtr()->FindScene("Hall")->IsCached());
  }
}

// A sound stopped after a load is told at once, inside its stop, after
// what the load held: the scripts hear the sounds in the order they ended
// or stopped.
TEST_F(LoadReentry, ASoundToldAtOnceAfterALoadComesAfterTheNoticesItHeld) {
  Run("trace = '' CreateSnd('Beep', 'Wav\\\\Tone.wav', 1, 0) PlaySnd('Beep', 1)");
  PlayOut("Tone");
  Run("CacheScene('Hall')");
  EXPECT_EQ(Text("trace"), "");
  Run("StopSnd('Beep')");
  EXPECT_EQ(Text("trace"), "ROOM:Tone;ROOT:Tone;ROOT:Beep;") << Captured();
  EXPECT_EQ(Held(), 0u);
  OneFrame();
  EXPECT_EQ(Text("trace"), "ROOM:Tone;ROOT:Tone;ROOT:Beep;");
}

}  // namespace
