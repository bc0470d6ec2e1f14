/*
 * Exercises CSoundManagerEx, which keeps sounds under unique, case-sensitive names on top of the
 * fixture's library. The tests cover creation and destruction, loop counts and end notifications
 * to the owning and root scripts, fades, category volumes, attenuation, pausing, 3D placement and
 * streams. Game time moves only through Frame, which renders output first and then hands the new
 * time to Update. The first Update only records the time, so fades and listener changes act from
 * the second one. Failures are checked through their exact log lines.
 */
#include <gtest/gtest.h>

#include "engine/audio/sound_manager_ex.h"
#include "tests/engine/audio/sound_fixture.h"

using namespace soundtest;

namespace {

class SoundManagerExTest : public SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    sounds = std::make_unique<CSoundManagerEx>(library);
    // Attenuation memory is static and shared by all managers, so each test clears it; otherwise a
    // restore could bring back another test's volumes.
    CSoundManagerEx::ClearAttenuationMemory();
    // 2205 samples at 22050 Hz last 100 ms; 22050 samples last one second.
    PutFile("short.wav", Wav(Pcm16(Sine(2205, 1)), 22050, 16, 1));  // 100 ms
    PutFile("long.wav", Wav(Pcm16(Sine(22050, 1)), 22050, 16, 1));  // 1 s
  }
  // The manager is destroyed in Cleanup, which the fixture runs before the library goes, because
  // its sounds hold library resources.
  void Cleanup() override { sounds.reset(); }
  // Plays on for the given time and runs the frame update at the game time.
  void Frame(int ms) {
    // Rendering before Update lets sounds that ran out during those milliseconds be seen as ended
    // in the same frame.
    RenderMs(ms);
    now += static_cast<uint32_t>(ms);
    sounds->Update(now);
  }
  float Volume(const char* name) { return sounds->GetNameSnd(name)->GetVolume(); }

  std::unique_ptr<CSoundManagerEx> sounds;
  uint32_t now = 1000;
};

TEST_F(SoundManagerExTest, NamesAreUniqueAndBadArgumentsAreLogged) {
  EXPECT_TRUE(sounds->CreateSound("door", "short.wav", 0, true, true));
  // A duplicate name is refused without a log line, as the empty log below confirms.
  EXPECT_FALSE(sounds->CreateSound("door", "long.wav", 0, true, true));  // silently
  EXPECT_TRUE(sounds->HasSound("door"));
  EXPECT_FALSE(sounds->HasSound("Door"));  // names keep their case
  EXPECT_FALSE(sounds->CreateSound("bad", "absent.wav", 0, true, true));
  EXPECT_FALSE(sounds->HasSound("bad"));
  // With the last argument false the file is not opened yet, so a missing file passes creation,
  // and only the play fails, still without logging.
  EXPECT_TRUE(sounds->CreateSound("later", "absent.apc", 0, true, false));  // not loaded yet
  EXPECT_FALSE(sounds->PlaySound("later", 0, false));
  EXPECT_EQ(LogLines().size(), 0u);

  // Each bad call runs while the table is built; every one must fail and leave its exact line in
  // the log. SetSoundFrequency logs under the name SetSoundPitch.
  struct Case {
    bool result;
    const char* line;
  } cases[] = {
      {sounds->CreateSound(nullptr, "a.wav", 0, true, true), "Erreur( CSoundManagerEx \\ CreateSound ) : Argument invalide !\n"},
      {sounds->CreateStream("s", "", 0, true), "Erreur( CSoundManagerEx \\ CreateStream ) : Argument invalide !\n"},
      {sounds->DestroySound(nullptr), "Erreur( CSoundManagerEx \\ DestroySound ) : Argument invalide( ptr ) !\n"},
      {sounds->DestroySound(""), "Erreur( CSoundManagerEx \\ DestroySound ) : Argument invalide( vide ) !\n"},
      {sounds->PlaySound(nullptr, 0, false), "Erreur( CSoundManagerEx \\ PlaySound ) : Argument invalide !\n"},
      {sounds->StopSound(nullptr), "Erreur( CSoundManagerEx \\ StopSound ) : Argument invalide !\n"},
      {sounds->SetSoundFrequency(nullptr, 100), "Erreur( CSoundManagerEx \\ SetSoundPitch ) : Argument invalide !\n"},
      {sounds->SetVoiceVolume(101.0f), "Erreur( CSoundManagerEx \\ SetVoiceVolume ) : Argument invalide !\n"},
      {sounds->SetSfx3dVolume(-1.0f), "Erreur( CSoundManagerEx \\ SetSfx3dVolume ) : Argument invalide !\n"},
      {sounds->PlaySound("nobody", 0, false), "Erreur( CSoundManagerEx \\ GetNameSnd ) : Son introuvable : <nobody> !\n"},
  };
  for (const auto& k : cases) {
    EXPECT_FALSE(k.result) << k.line;
    EXPECT_TRUE(Logged(k.line)) << k.line;
  }
  // For an unknown name the volume lookup answers -1 and the panning lookup 0.
  EXPECT_EQ(sounds->GetSoundVolume("nobody"), -1);
  EXPECT_EQ(sounds->GetSoundPanning("nobody"), 0);
  EXPECT_FALSE(sounds->DestroySound("nobody"));
  // The voice volume stops at 100; 101 is refused and the value stays as it was.
  EXPECT_EQ(CSoundManagerEx::GetVoiceVolume(), 100.0f);  // unchanged by the refused value
  EXPECT_TRUE(sounds->DestroySound("door"));
  EXPECT_FALSE(sounds->HasSound("door"));
}

TEST_F(SoundManagerExTest, LoopsReplayAndReportEachEnd) {
  sounds->SetScript(4);
  ASSERT_TRUE(sounds->CreateSound("step", "short.wav", 0, true, true));
  // With a count of 3 and a 100 ms sound, ten 120 ms frames see three ends: two reported as
  // looped, the last as ended. Then the sound, created to be destroyed at its end, is gone.
  ASSERT_TRUE(sounds->PlaySound("step", 3, false));
  for (int i = 0; i < 10; ++i) Frame(120);
  const std::vector<Notice> expected = {
      {4, "step", true, false, 0}, {4, "step", true, false, 0}, {4, "step", false, true, 0}};
  EXPECT_EQ(notices, expected);
  EXPECT_FALSE(sounds->HasSound("step"));  // destroyed at its end

  // -1 without the library loop: a looped notification at every end.
  notices.clear();
  ASSERT_TRUE(sounds->CreateSound("rain", "short.wav", 2, false, true));
  ASSERT_TRUE(sounds->PlaySound("rain", -1, false));
  // Each 120 ms frame outlasts the 100 ms sound, so four frames bring four ends, each carrying
  // category 2.
  for (int i = 0; i < 4; ++i) Frame(120);
  EXPECT_EQ(notices.size(), 4u);
  for (const auto& n : notices) EXPECT_EQ(n, (Notice{4, "rain", true, false, 2}));
  // -1 with the library loop: never ends, never notifies.
  notices.clear();
  ASSERT_TRUE(sounds->PlaySound("rain", -1, true));
  for (int i = 0; i < 4; ++i) Frame(120);
  EXPECT_TRUE(notices.empty());
  EXPECT_TRUE(sounds->IsSndPlaying("rain"));
}

TEST_F(SoundManagerExTest, NotificationsReachTheOwnerAndTheRootInterface) {
  ASSERT_TRUE(sounds->CreateSound("a", "long.wav", 1, false, true));
  int32_t root = 9;
  audioHost.rootScript = [&root] { return root; };
  // Each case sets the owner script and the root script. Both are told when they differ and one
  // notice goes out when they are equal; a -1 on either side skips that side.
  struct Case {
    int32_t script, root;
    std::vector<int32_t> told;
  } cases[] = {{4, 9, {4, 9}}, {9, 9, {9}}, {-1, 9, {9}}, {4, -1, {4}}};
  for (const auto& k : cases) {
    sounds->SetScript(k.script);
    root = k.root;
    notices.clear();
    ASSERT_TRUE(sounds->PlaySound("a", 0, false));
    // Stopping a playing sound reports it as ended and not looped, with its category 1.
    EXPECT_TRUE(sounds->StopSound("a"));
    std::vector<int32_t> told;
    for (const auto& n : notices) {
      told.push_back(n.script);
      EXPECT_EQ(n, (Notice{n.script, "a", false, true, 1}));
    }
    EXPECT_EQ(told, k.told) << k.script << " " << k.root;
  }
}

TEST_F(SoundManagerExTest, FadesRunOnGameTimeFromTheSecondUpdate) {
  ASSERT_TRUE(sounds->CreateSound("music", "long.wav", 2, false, true));
  // A start volume of 50 above the end volume of 10 is refused and logged, and the sound is not
  // started.
  EXPECT_FALSE(sounds->FadeInSound("music", 2000, 50, 10, 0));
  EXPECT_TRUE(Logged(
      "Erreur( CSoundManagerEx \\ FadeInSound ) : Le volume initial doit être inférieur au volume final !\n"));
  EXPECT_FALSE(sounds->IsSndPlaying("music"));
  ASSERT_TRUE(sounds->FadeInSound("music", 2000, 0, 100, -1));
  EXPECT_EQ(Volume("music"), 0.0f);
  sounds->Update(now);  // only records the time
  EXPECT_EQ(sounds->GetLastUpdateTime(), static_cast<int32_t>(now));
  EXPECT_EQ(Volume("music"), 0.0f);
  // After 500 of the 2000 ms the volume is a quarter of the way from 0 to 100.
  Frame(500);
  EXPECT_NEAR(Volume("music"), 25.0f, 0.01f);
  Frame(1000);
  EXPECT_NEAR(Volume("music"), 75.0f, 0.01f);
  // A total of 2100 ms overshoots the duration, so the volume settles at the target and the fade
  // is removed.
  Frame(600);
  EXPECT_EQ(Volume("music"), 100.0f);
  EXPECT_TRUE(sounds->GetFades().empty());
  EXPECT_TRUE(sounds->IsSndPlaying("music"));

  // A fade down that completes stops the sound at its target, without a
  // notification; a later play plays at that volume.
  ASSERT_TRUE(sounds->PlaySound("music", -1, true));  // never ends by itself
  sounds->SetScript(3);
  notices.clear();
  // Fading out from 10 up to 50 is refused: a fade down must start above its end.
  EXPECT_FALSE(sounds->FadeOutSound("music", 1000, 10, 50));
  ASSERT_TRUE(sounds->FadeOutSound("music", 1000, 100, 0));
  Frame(1000);
  EXPECT_FALSE(sounds->IsSndPlaying("music"));
  EXPECT_EQ(sounds->GetSoundVolume("music"), 0);
  EXPECT_TRUE(notices.empty());
  ASSERT_TRUE(sounds->PlaySound("music", 0, false));
  // The new play uses the attenuation of the volume the fade left, 0.
  EXPECT_EQ(BufferVolume(*sounds->GetNameSnd("music")), CSoundManager::VolumeToAttenuation(0));

  // A fade down of a sound destroyed at its end deletes it.
  ASSERT_TRUE(sounds->CreateSound("gone", "long.wav", 0, true, true));
  ASSERT_TRUE(sounds->PlaySound("gone", 0, false));
  ASSERT_TRUE(sounds->FadeOutSound("gone", 0, 80, 0));  // no duration: done at the next step
  // A zero-duration fade finishes at the first step, and since "gone" was created to be destroyed
  // at its end, finishing the fade deletes it.
  Frame(10);
  EXPECT_FALSE(sounds->HasSound("gone"));
}

TEST_F(SoundManagerExTest, InterruptedFadeDownPutsTheVolumeBack) {
  ASSERT_TRUE(sounds->CreateSound("a", "long.wav", 0, false, true));
  // Records the time once so the loop's first Frame already advances the fade.
  sounds->Update(now);
  for (bool viaStop : {false, true}) {
    ASSERT_TRUE(sounds->PlaySound("a", 0, false));
    ASSERT_TRUE(sounds->FadeOutSound("a", 1000, 80, 0));
    Frame(500);
    // Halfway through a 1000 ms fade from 80 to 0 the volume is 40.
    EXPECT_NEAR(Volume("a"), 40.0f, 0.01f);
    if (viaStop) EXPECT_TRUE(sounds->StopSound("a"));
    else EXPECT_TRUE(sounds->PlaySound("a", 0, false));
    // Stopped or played again, the sound goes back to the fade's start volume and the fade is
    // dropped.
    EXPECT_EQ(Volume("a"), 80.0f);
    EXPECT_TRUE(sounds->GetFades().empty());
  }
  // An interrupted fade up leaves the volume where it was.
  ASSERT_TRUE(sounds->FadeInSound("a", 1000, 20, 60, 0));
  Frame(500);
  ASSERT_TRUE(sounds->PlaySound("a", 0, false));
  // 500 ms of a 1000 ms fade from 20 to 60 reaches 40, and the new play keeps that volume.
  EXPECT_NEAR(Volume("a"), 40.0f, 0.01f);
  // A paused sound's fade waits.
  ASSERT_TRUE(sounds->FadeSound("a", 1000, 0, 100));
  ASSERT_TRUE(sounds->PauseSound("a"));
  Frame(500);
  // The 500 ms spent paused do not count. After resuming, 500 ms of a 1000 ms fade from 0 to 100
  // reach 50.
  EXPECT_EQ(Volume("a"), 0.0f);
  ASSERT_TRUE(sounds->ResumeSound("a"));
  Frame(500);
  EXPECT_NEAR(Volume("a"), 50.0f, 0.01f);
}

TEST_F(SoundManagerExTest, CategoryVolumesReachEverySoundAtOnce) {
  ASSERT_TRUE(sounds->CreateSound("voice", "long.wav", 1, false, true));
  ASSERT_TRUE(sounds->CreateSound("quiet", "long.wav", 1, false, true));
  ASSERT_TRUE(sounds->CreateSound("effect", "long.wav", 0, false, true));
  ASSERT_TRUE(sounds->PlaySound("voice", 0, false));
  ASSERT_TRUE(sounds->PlaySound("effect", 0, false));
  ASSERT_TRUE(sounds->SetVoiceVolume(50.0f));
  EXPECT_EQ(CSoundManagerEx::GetVoiceVolume(), 50.0f);
  // The category-1 voice takes the attenuation of 50 at once; the category-0 sound is expected at
  // the attenuation of 99.
  EXPECT_EQ(BufferVolume(*sounds->GetNameSnd("voice")), CSoundManager::VolumeToAttenuation(50));
  EXPECT_EQ(BufferVolume(*sounds->GetNameSnd("effect")), CSoundManager::VolumeToAttenuation(99));
  ASSERT_TRUE(sounds->PlaySound("quiet", 0, false));  // takes it at its next play
  EXPECT_EQ(BufferVolume(*sounds->GetNameSnd("quiet")), CSoundManager::VolumeToAttenuation(50));
  EXPECT_EQ(sounds->GetSoundVolume("voice"), 100);  // the sound's own volume is kept
}

TEST_F(SoundManagerExTest, WholeManagerPausesResumesAndScalesFrequencies) {
  ASSERT_TRUE(sounds->CreateSound("a", "long.wav", 0, false, true));
  ASSERT_TRUE(sounds->CreateSound("b", "long.wav", 0, false, true));
  ASSERT_TRUE(sounds->PlaySound("a", 0, false));
  ASSERT_TRUE(sounds->PlaySound("b", 0, false));
  ASSERT_TRUE(sounds->SetSoundFrequency("a", 20000));
  ASSERT_TRUE(sounds->SetSoundPitch("b", 0));  // the buffer's own rate
  sounds->PauseAllSounds();
  EXPECT_TRUE(sounds->GetNameSnd("a")->IsPaused());
  EXPECT_TRUE(sounds->GetNameSnd("b")->IsPaused());
  // 1500 ms is longer than the one-second file, so a sound that kept playing would have ended.
  RenderMs(1500);  // paused sounds do not end
  sounds->ResumeAllSounds();
  EXPECT_TRUE(sounds->GetNameSnd("a")->IsLibraryPlaying());
  // Halving scales both the frequency that was set, 20000 to 10000, and the buffer's own rate,
  // 22050 to 11025.
  sounds->ScaleAllFrequencies(0.5f);
  EXPECT_EQ(sounds->GetNameSnd("a")->GetFrequency(), 10000);
  EXPECT_EQ(BufferFrequency(*sounds->GetNameSnd("b")), 11025u);
}

TEST_F(SoundManagerExTest, AmbientSoundsAreAttenuatedAndRestored) {
  ASSERT_TRUE(sounds->CreateSound("wind", "long.wav", 2, false, true));
  ASSERT_TRUE(sounds->CreateSound("door", "long.wav", 0, false, true));
  sounds->SetSoundVolume("wind", 80);
  sounds->SetSoundVolume("door", 70);
  // Only the category-2 sound is scaled, 80 * 0.25 = 20, while the category-0 door keeps 70;
  // restoring brings back the remembered 80.
  sounds->AttenuateCategorySounds(0.25f);
  EXPECT_EQ(sounds->GetSoundVolume("wind"), 20);
  EXPECT_EQ(sounds->GetSoundVolume("door"), 70);
  sounds->RestoreCategorySounds();
  EXPECT_EQ(sounds->GetSoundVolume("wind"), 80);
}

TEST_F(SoundManagerExTest, ScriptsMayDestroySoundsFromTheirNotifications) {
  sounds->SetScript(1);
  ASSERT_TRUE(sounds->CreateSound("a", "short.wav", 0, true, true));
  ASSERT_TRUE(sounds->CreateSound("b", "short.wav", 0, true, true));
  ASSERT_TRUE(sounds->CreateSound("c", "long.wav", 0, true, true));
  // Told of a's end, the script destroys b and c and creates d.
  onNotice = [this](const std::string& name) {
    if (name != "a") return;
    sounds->DestroySound("b");
    sounds->DestroySound("c");
    sounds->CreateSound("d", "short.wav", 0, true, true);
  };
  ASSERT_TRUE(sounds->PlaySound("a", 0, false));
  ASSERT_TRUE(sounds->PlaySound("b", 0, false));
  ASSERT_TRUE(sounds->FadeOutSound("c", 1000, 100, 0));
  // Both short sounds end within 200 ms. a's notice removes b and c, and c's fade goes with c.
  Frame(200);
  EXPECT_FALSE(sounds->HasSound("a"));
  EXPECT_FALSE(sounds->HasSound("b"));
  EXPECT_TRUE(sounds->HasSound("d"));
  EXPECT_TRUE(sounds->GetFades().empty());

  // A stop whose notification destroys the sound.
  onNotice = [this](const std::string& name) { sounds->DestroySound(name.c_str()); };
  ASSERT_TRUE(sounds->PlaySound("d", 0, false));
  EXPECT_TRUE(sounds->StopSound("d"));
  EXPECT_FALSE(sounds->HasSound("d"));

  // StopAllSounds survives the destructions it causes.
  onNotice = nullptr;
  for (const char* n : {"e", "f", "g"}) ASSERT_TRUE(sounds->CreateSound(n, "long.wav", 0, std::string(n) != "f", true));
  for (const char* n : {"e", "f", "g"}) ASSERT_TRUE(sounds->PlaySound(n, 0, false));
  notices.clear();
  // e and g, created to be destroyed at their end, go during the stop, and f is the only sound
  // left; all three are reported.
  sounds->StopAllSounds();
  EXPECT_EQ(notices.size(), 3u);
  EXPECT_EQ(sounds->GetSoundCount(), 1u);
  EXPECT_TRUE(sounds->HasSound("f"));
}

TEST_F(SoundManagerExTest, VoiceSoundsAreDestroyedAndReported) {
  ASSERT_TRUE(sounds->CreateSound("line", "long.wav", 1, false, true));
  ASSERT_TRUE(sounds->CreateSound("music", "long.wav", 2, false, true));
  ASSERT_TRUE(sounds->PlaySound("line", 0, false));
  sounds->SetScript(6);
  // Only category-1 sounds are destroyed, and the playing one is reported to script 6 as ended.
  sounds->DestroyVoiceSounds();
  EXPECT_FALSE(sounds->HasSound("line"));
  EXPECT_TRUE(sounds->HasSound("music"));
  EXPECT_EQ(notices, (std::vector<Notice>{{6, "line", false, true, 1}}));
  sounds->DestroyAllSounds();
  EXPECT_EQ(sounds->GetSoundCount(), 0u);
  // Destroying every sound also resets the owner script to -1.
  EXPECT_EQ(sounds->GetScript(), -1);
}

TEST_F(SoundManagerExTest, ListenerFollowsTheSceneAndSoundsPlayAtSpritePoints) {
  audioHost.listener = [](float p[3], float f[3]) {
    p[0] = 1.0f, p[1] = 2.0f, p[2] = 3.0f;
    f[0] = 0.0f, f[1] = 0.0f, f[2] = -1.0f;
    return true;
  };
  sounds->Update(now);  // the first update only records the time
  EXPECT_EQ(library->GetListener().params.vPosition.x, 0.0f);
  Frame(10);
  const DS3DLISTENER& l = library->GetListener().params;
  EXPECT_EQ(l.vPosition.x, 1.0f);
  EXPECT_EQ(l.vPosition.z, 3.0f);
  EXPECT_EQ(l.vOrientFront.z, -1.0f);
  // The top vector is expected to point up along y, though the callback supplies only position and
  // front.
  EXPECT_EQ(l.vOrientTop.y, 1.0f);

  ASSERT_TRUE(sounds->CreateSound("bird", "long.wav", 3, false, true));
  // With no sprite-point callback set, the item has no point to play at.
  EXPECT_FALSE(sounds->PlaySoundAtItem("bird", 0, "Tree", "Sing"));  // no scene
  CSM3DParams params;
  ASSERT_EQ(library->Set3DDefaults(&params), 1);
  ASSERT_EQ(library->Set3DPosition(&params, 5.0f, 0.0f, 0.0f), 1);
  audioHost.spritePoint = [&params](const char* item, const char* state) {
    return std::string(item) == "Tree" && std::string(state) == "Sing" ? &params : nullptr;
  };
  EXPECT_TRUE(sounds->PlaySoundAtItem("bird", 0, "Tree", "Sing"));
  EXPECT_TRUE(sounds->IsSndPlaying("bird"));
  // A state the callback does not know yields no point, so the play is refused.
  EXPECT_FALSE(sounds->PlaySoundAtItem("bird", 0, "Tree", "Sleep"));
  params.params.vPosition.x = 7.0f;
  EXPECT_TRUE(sounds->Update3DInfo("bird", &params));
}

TEST_F(SoundManagerExTest, LongStreamsPlayToTheirEnd) {
  // Three seconds: longer than the one-second stream buffer.
  PutFile("theme.apc", Apc(Sine(3 * 22050, 1), 22050, false));
  sounds->SetScript(2);
  ASSERT_TRUE(sounds->CreateStream("theme", "theme.apc", 2, false));
  ASSERT_TRUE(sounds->PlaySound("theme", 0, false));
  ASSERT_NE(sounds->GetNameSnd("theme")->GetStream()->buffer, nullptr);  // a real stream
  // Each 50 ms step renders ten 5 ms slices and checks the stream's notifications after each one,
  // so the one-second buffer is refilled in time. The loop stops at the first notice or after 80
  // steps.
  for (int i = 0; i < 80 && notices.empty(); ++i) {
    for (int k = 0; k < 10; ++k) {
      RenderMs(5);
      library->CheckNotifications(sounds->GetNameSnd("theme")->GetStream()->buffer);
    }
    now += 50;
    sounds->Update(now);
  }
  EXPECT_EQ(notices, (std::vector<Notice>{{2, "theme", false, true, 2}}));
  // The end came at least 2.9 s after the start, so all three seconds played, not just the first
  // buffer.
  EXPECT_GE(now, 1000u + 2900u);
  EXPECT_FALSE(sounds->IsSndPlaying("theme"));
  EXPECT_TRUE(sounds->HasSound("theme"));  // kept: not destroyed at its end
}

}  // namespace
