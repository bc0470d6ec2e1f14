#include <gtest/gtest.h>

#include "engine/audio/music_manager.h"
#include "engine/audio/sound_manager_ex.h"
#include "tests/engine/audio/sound_fixture.h"

using namespace soundtest;

namespace {

constexpr const char* kChannel0 = "AmbientMusicStream1";
constexpr const char* kChannel1 = "AmbientMusicStream2";
constexpr const char* kOverride = "MusicStreamOverride";

class MusicManagerTest : public SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    PutFile("a.wav", Wav(Pcm16(Sine(22050 * 9 / 10, 1)), 22050, 16, 1));  // 0.9 s
    PutFile("b.wav", Wav(Pcm16(Sine(22050 * 9 / 10, 1)), 22050, 16, 1));
    PutFile("over.wav", Wav(Pcm16(Sine(22050 / 2, 1)), 22050, 16, 1));  // 0.5 s
    audioHost.gameTime = [this] { return now; };
    audioHost.doString = [this](const char* text) { scripts.emplace_back(text); };
    sounds = std::make_unique<CSoundManagerEx>(library);
    music = std::make_unique<CMusicManager>(sounds.get());
    sounds->Update(now);
  }
  void Cleanup() override {
    music.reset();
    sounds.reset();
  }
  // One frame of the core: the sound managers, then the music.
  void Frame(int ms, bool render = true) {
    if (render) RenderMs(ms);
    now += static_cast<uint32_t>(ms);
    sounds->Update(now);
    music->Update();
  }
  bool Plays(const char* channel) { return sounds->HasSound(channel) && sounds->IsSndPlaying(channel); }
  int Volume(const char* channel) { return sounds->GetSoundVolume(channel); }
  const CSoundManagerEx::FadeEntry* FadeOf(const char* channel) {
    CSound* s = sounds->GetNameSnd(channel);
    for (const auto& f : sounds->GetFades())
      if (f.sound == s) return &f;
    return nullptr;
  }

  uint32_t now = 100000;
  std::vector<std::string> scripts;
  std::unique_ptr<CSoundManagerEx> sounds;
  std::unique_ptr<CMusicManager> music;
};

TEST_F(MusicManagerTest, AmbientMusicsCrossFadeOnTheTwoChannels) {
  music->SetLoopDelay(0);  // seamless repeats: the musics play on
  music->Playmusic("a.wav", 80);
  EXPECT_EQ(music->GetCurrentChannel(), 0);
  EXPECT_EQ(music->GetState(), CMusicManager::STATE_PLAYING);
  EXPECT_TRUE(Plays(kChannel0));
  EXPECT_EQ(sounds->GetNameSnd(kChannel0)->GetCategory(), SOUND_CATEGORY_AMBIENT);
  EXPECT_FALSE(sounds->GetNameSnd(kChannel0)->IsDestroyAtEnd());
  Frame(1000);
  EXPECT_EQ(Volume(kChannel0), 40);  // 2 s fade-in to 80
  EXPECT_TRUE(Plays(kChannel0));     // replayed at its end

  // The same music again: only its volume changes.
  music->Playmusic("a.wav", 50);
  EXPECT_EQ(music->GetCurrentChannel(), 0);
  EXPECT_EQ(Volume(kChannel0), 50);
  EXPECT_EQ(music->GetVolume(0), 50);
  EXPECT_FALSE(sounds->HasSound(kChannel1));

  // Another music: the first fades out over 5 s, the second fades in.
  Frame(1500);
  music->Playmusic("b.wav", 100);
  EXPECT_EQ(music->GetCurrentChannel(), 1);
  EXPECT_EQ(music->GetFileName(1), "b.wav");
  ASSERT_NE(FadeOf(kChannel0), nullptr);
  EXPECT_LT(FadeOf(kChannel0)->rate, 0.0f);
  ASSERT_NE(FadeOf(kChannel1), nullptr);
  EXPECT_EQ(FadeOf(kChannel1)->target, 100);
  Frame(1000);
  const int fading = Volume(kChannel0);
  EXPECT_GT(fading, 0);

  // Back to the first while it still fades out: it fades in again from where
  // it stands, from the start of its file.
  music->Playmusic("a.wav", 70);
  EXPECT_EQ(music->GetCurrentChannel(), 0);
  ASSERT_NE(FadeOf(kChannel0), nullptr);
  EXPECT_EQ(FadeOf(kChannel0)->start, fading);
  EXPECT_EQ(FadeOf(kChannel0)->target, 70);
  EXPECT_EQ(sounds->GetNameSnd(kChannel0)->GetPlayPositionMs(), 0u);
  EXPECT_LT(FadeOf(kChannel1)->rate, 0.0f);

  // A fade-out that completes stops the channel.
  for (int i = 0; i < 60; ++i) Frame(100);
  EXPECT_FALSE(Plays(kChannel1));
  EXPECT_TRUE(Plays(kChannel0));
  EXPECT_EQ(Volume(kChannel0), 70);
  EXPECT_TRUE(music->IsMusicPlaying());
}

TEST_F(MusicManagerTest, LoopDelayRepeatsTheMusicOnGameTime) {
  music->SetLoopDelay(10);
  music->SetFadeInTime(0);
  music->Playmusic("a.wav", 100);
  for (int i = 0; i < 12 && music->GetState() != CMusicManager::STATE_WAITING; ++i) Frame(100);
  ASSERT_EQ(music->GetState(), CMusicManager::STATE_WAITING);
  EXPECT_FALSE(Plays(kChannel0));
  // The wait counts whole seconds of game time.
  const uint32_t waitStart = now / 1000;
  Frame(static_cast<int>((waitStart + 10) * 1000 - 1 - now), false);
  EXPECT_EQ(music->GetState(), CMusicManager::STATE_WAITING);
  Frame(1, false);
  EXPECT_EQ(music->GetState(), CMusicManager::STATE_PLAYING);
  EXPECT_TRUE(Plays(kChannel0));
  EXPECT_TRUE(scripts.empty());
}

TEST_F(MusicManagerTest, MusicWithoutRepeatTellsTheScriptsOnceAndResets) {
  music->Playmusic("a.wav", 100);
  for (int i = 0; i < 15; ++i) Frame(100);
  EXPECT_EQ(scripts, std::vector<std::string>{"CleanMusicManager()"});
  EXPECT_EQ(music->GetState(), CMusicManager::STATE_IDLE);
  EXPECT_EQ(music->GetCurrentChannel(), 1);
  EXPECT_TRUE(music->GetFileName(0).empty());
  EXPECT_FALSE(sounds->HasSound(kChannel0));
  EXPECT_FALSE(music->IsMusicPlaying());
}

TEST_F(MusicManagerTest, StopAmbientMusicFadesOutAndEndsTheRepeats) {
  music->SetLoopDelay(0);
  music->Playmusic("a.wav", 100);
  Frame(100);
  music->Playmusic("", 0);
  EXPECT_EQ(music->GetLoopDelay(), -1);
  EXPECT_EQ(music->GetState(), CMusicManager::STATE_IDLE);
  ASSERT_NE(FadeOf(kChannel0), nullptr);
  EXPECT_LT(FadeOf(kChannel0)->rate, 0.0f);
}

TEST_F(MusicManagerTest, OverrideWithoutKeepPausesTheAmbientMusicUntilItEnds) {
  music->SetLoopDelay(0);
  music->Playmusic("a.wav", 60);
  Frame(100);
  music->PlayOverride("over.wav", 90, false);
  EXPECT_TRUE(music->IsOverrideActive());
  EXPECT_EQ(music->GetState(), CMusicManager::STATE_PAUSED);
  EXPECT_TRUE(Plays(kOverride));
  EXPECT_TRUE(sounds->GetNameSnd(kOverride)->IsDestroyAtEnd());
  EXPECT_EQ(FadeOf(kOverride)->target, 90);
  EXPECT_LT(FadeOf(kChannel0)->rate, 0.0f);
  // The override plays once; then the ambient music comes back from its start.
  for (int i = 0; i < 8; ++i) Frame(100);
  EXPECT_FALSE(music->IsOverrideActive());
  EXPECT_FALSE(sounds->HasSound(kOverride));
  EXPECT_EQ(music->GetState(), CMusicManager::STATE_PLAYING);
  ASSERT_NE(FadeOf(kChannel0), nullptr);
  EXPECT_EQ(FadeOf(kChannel0)->start, 0);
  EXPECT_EQ(FadeOf(kChannel0)->target, 60);
  EXPECT_TRUE(Plays(kChannel0));
}

TEST_F(MusicManagerTest, OverrideWithKeepMixesOverTheAmbientMusic) {
  music->SetLoopDelay(0);
  music->Playmusic("a.wav", 60);
  music->PlayOverride("over.wav", 90, true);
  EXPECT_EQ(music->GetState(), CMusicManager::STATE_PLAYING);
  EXPECT_EQ(FadeOf(kChannel0)->target, 60);  // still fading in
  music->PlayOverride("", 10, false);          // nothing at all
  EXPECT_TRUE(music->IsKeepAmbient());
  // A new ambient music meanwhile replaces the channel's silently, and with
  // keep it stays silent when the override ends.
  music->Playmusic("b.wav", 40);
  EXPECT_EQ(music->GetFileName(0), "b.wav");
  EXPECT_FALSE(Plays(kChannel0));
  for (int i = 0; i < 8; ++i) Frame(100);
  EXPECT_FALSE(music->IsOverrideActive());
  EXPECT_FALSE(Plays(kChannel0));
  music->Playmusic("b.wav", 40);  // the next ambient command starts it
  EXPECT_TRUE(Plays(kChannel0));
}

TEST_F(MusicManagerTest, NewAmbientMusicDuringAnOverrideStartsWhenItEnds) {
  music->SetLoopDelay(0);
  music->Playmusic("a.wav", 60);
  music->PlayOverride("over.wav", 90, false);
  music->Playmusic("b.wav", 30);
  EXPECT_FALSE(Plays(kChannel0));
  for (int i = 0; i < 8; ++i) Frame(100);
  EXPECT_TRUE(Plays(kChannel0));
  EXPECT_EQ(sounds->GetNameSnd(kChannel0)->GetFileName(), "b.wav");
  EXPECT_EQ(FadeOf(kChannel0)->target, 30);
}

TEST_F(MusicManagerTest, VolumeChangesFadeOverOneSecond) {
  music->SetLoopDelay(0);
  music->SetFadeInTime(0);
  music->Playmusic("a.wav", 100);
  Frame(10);
  EXPECT_EQ(Volume(kChannel0), 100);
  music->ChangeMusicVolume(40);
  Frame(500);
  EXPECT_EQ(Volume(kChannel0), 70);
  EXPECT_EQ(music->GetVolume(0), 100);  // the stored volume stays
  music->PauseMusic();
  EXPECT_EQ(music->GetState(), CMusicManager::STATE_PAUSED);
  music->ResumeMusic();
  EXPECT_EQ(music->GetState(), CMusicManager::STATE_PLAYING);
  EXPECT_EQ(FadeOf(kChannel0)->target, 100);
  music.reset();  // the destructor resets: the channels go
  EXPECT_FALSE(sounds->HasSound(kChannel0));
}

TEST_F(MusicManagerTest, CommandsAreParsedAsTheDispatcherGivesThem) {
  struct Case {
    const char* command;
    const char* argument;
    const char* answer;
  } cases[] = {
      {"setmusicloopdelay", "0", "1"},     {"SetMusicFadeIn", "1500", "1"}, {"SetMusicFadeOut", "abc", "1"},
      {"PlayAmbientMusic", "75 a.wav", "1"}, {"IsMusicPlaying", nullptr, "1"}, {"SetMusicFadeIn", "", "0"},
      {"ChangeMusicVolume", "  ", "0"},     {"PauseMusic", nullptr, nullptr}, {"ResumeMusic", "", nullptr},
      {"StopAmbientMusic", nullptr, nullptr}, {"PlayOverrideMusic", "90 1 over.wav", "1"},
  };
  for (const auto& k : cases) {
    bool handled = false;
    const char* answer = MusicCommand(music.get(), k.command, k.argument, &handled);
    EXPECT_TRUE(handled) << k.command;
    if (k.answer) EXPECT_STREQ(answer, k.answer) << k.command << " " << (k.argument ? k.argument : "");
    else EXPECT_EQ(answer, nullptr) << k.command;
  }
  EXPECT_EQ(music->GetFadeInTime(), 1500);
  EXPECT_EQ(music->GetFadeOutTime(), 0);  // a number that cannot be read is 0
  EXPECT_EQ(music->GetFileName(0), "a.wav");
  EXPECT_EQ(music->GetFileName(2), "over.wav");
  EXPECT_TRUE(music->IsKeepAmbient());
  EXPECT_EQ(music->GetLoopDelay(), -1);  // StopAmbientMusic
  bool handled = true;
  EXPECT_EQ(MusicCommand(music.get(), "SetGamma", "1", &handled), nullptr);
  EXPECT_FALSE(handled);
}

}  // namespace
