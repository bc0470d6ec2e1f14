#include <gtest/gtest.h>

#include "engine/audio/sound.h"
#include "tests/engine/audio/sound_fixture.h"

using namespace soundtest;

namespace {

class SoundObjectTest : public SoundFixture {
 protected:
  // A 16-bit mono WAV of the samples under the name.
  void PutWav(const std::string& name, const std::vector<int16_t>& samples, uint32_t rate = 22050) {
    PutFile(name, Wav(Pcm16(samples), rate, 16, 1));
  }
  // Samples: loud runs of the sine, quiet runs of zeros.
  static std::vector<int16_t> Runs(std::initializer_list<std::pair<int, bool>> runs) {
    std::vector<int16_t> out;
    for (auto [count, loud] : runs)
      for (int i = 0; i < count; ++i) out.push_back(loud ? 5000 : 0);
    return out;
  }
};

TEST_F(SoundObjectTest, KindFollowsTheExtensionWithoutCase) {
  struct Case {
    const char* name;
    SoundKind kind;
  } cases[] = {{"a.wav", SOUND_KIND_WAV},     {"Sons\\B.WAV", SOUND_KIND_WAV}, {"c.Apc", SOUND_KIND_ADPCM},
               {"x.y\\d.ogg", SOUND_KIND_OGG}, {"e.mp3", SOUND_KIND_NONE},     {"wav", SOUND_KIND_NONE}};
  for (const auto& k : cases) EXPECT_EQ(CSound::KindOf(k.name), k.kind) << k.name;
  EXPECT_TRUE(Logged(" Erreur ( CSound \\ IsADPCM ) : extension de son invalide (ni .wav ni .apc ni.ogg)!\n"));
  CSound s;
  ASSERT_TRUE(s.Create("music.mp3", SOUND_CATEGORY_SFX, true, false, library));
  EXPECT_FALSE(s.Load());
  EXPECT_FALSE(s.Play(0, false));
  EXPECT_FALSE(s.Create(nullptr, 0, true, false, library));
}

TEST_F(SoundObjectTest, EveryKindLoadsBufferedAndStreamed) {
  const auto samples = Sine(4000, 1);
  PutWav("a.wav", samples);
  PutFile("b.apc", Apc(samples, 22050, false));
  PutFile("c.ogg", Ogg(samples, 22050, 1));
  for (const char* name : {"a.wav", "b.apc", "c.ogg"}) {
    SCOPED_TRACE(name);
    CSound buffered;
    ASSERT_TRUE(buffered.Create(name, SOUND_CATEGORY_SFX, true, true, library));
    EXPECT_TRUE(buffered.IsLoaded());
    EXPECT_EQ(buffered.GetSoundRecord()->dataSize, 8000u);
    ASSERT_TRUE(buffered.Play(0, false));
    EXPECT_TRUE(buffered.IsLibraryPlaying());
    EXPECT_NEAR(buffered.GetDuration(), 4000.0f / 22050.0f, 1e-4);
    EXPECT_TRUE(buffered.Stop());
    EXPECT_TRUE(buffered.IsLoaded());  // stays loaded and can play again
    EXPECT_TRUE(buffered.Play(0, false));

    CSound streamed;
    ASSERT_TRUE(streamed.CreateStream(name, SOUND_CATEGORY_AMBIENT, false, library));
    EXPECT_FALSE(streamed.IsLoaded());
    ASSERT_TRUE(streamed.Play(0, false));
    EXPECT_NE(streamed.GetStream(), nullptr);
    EXPECT_TRUE(streamed.IsLibraryPlaying());
    EXPECT_NEAR(streamed.GetDuration(), 4000.0f / 22050.0f, 1e-4);
    EXPECT_TRUE(streamed.Stop());
    EXPECT_EQ(streamed.GetStream(), nullptr);
  }
  CSound missing;
  EXPECT_FALSE(missing.Create("absent.apc", SOUND_CATEGORY_SFX, true, true, library));
  CSound noLibrary;
  ASSERT_TRUE(noLibrary.Create("a.wav", SOUND_CATEGORY_SFX, true, false, nullptr));
  EXPECT_FALSE(noLibrary.Load());
}

TEST_F(SoundObjectTest, MissingWavPlaysTheOggOfTheSameNameFromTheOggFolder) {
  PutFile("ogg\\Porte.ogg", Ogg(Sine(4000, 1), 22050, 1));
  CSound s;
  ASSERT_TRUE(s.Create("Sons\\Porte.wav", SOUND_CATEGORY_SFX, true, true, library));
  EXPECT_EQ(s.GetFileName(), "ogg\\Porte.ogg");
  EXPECT_EQ(s.GetKind(), SOUND_KIND_OGG);
  EXPECT_TRUE(s.Play(0, false));
  // A WAV that exists keeps its name.
  PutWav("Sons\\Here.wav", Sine(100, 1));
  CSound here;
  ASSERT_TRUE(here.Create("Sons\\Here.wav", SOUND_CATEGORY_SFX, true, true, library));
  EXPECT_EQ(here.GetFileName(), "Sons\\Here.wav");
}

TEST_F(SoundObjectTest, LoopCountsAndTheLibraryLoopFlag) {
  PutWav("a.wav", Sine(2000, 1));
  CSound s;
  ASSERT_TRUE(s.Create("a.wav", SOUND_CATEGORY_SFX, true, false, library));
  struct Case {
    int32_t loops;
    bool flag;
    int32_t remaining;
    bool libraryLoops;
  } cases[] = {{0, false, 0, false}, {1, false, 0, false}, {2, true, 1, false},
               {-1, false, -1, false}, {-1, true, -1, true}};
  for (const auto& k : cases) {
    ASSERT_TRUE(s.Play(k.loops, k.flag));
    EXPECT_EQ(s.GetRemainingPlays(), k.remaining) << k.loops;
    RenderMs(200);  // longer than the sound
    EXPECT_EQ(s.IsLibraryPlaying(), k.libraryLoops) << k.loops << " " << k.flag;
    EXPECT_TRUE(s.IsPlaying());  // until its owner stops it
  }
}

TEST_F(SoundObjectTest, VolumeIsScaledByItsCategoryAndCappedAt99) {
  PutWav("a.wav", Sine(20000, 1));
  CSound s;
  ASSERT_TRUE(s.Create("a.wav", SOUND_CATEGORY_VOICE, true, false, library));
  EXPECT_FALSE(s.SetVolume(100.5f));
  EXPECT_FALSE(s.SetVolume(-1.0f));
  EXPECT_TRUE(s.SetVolume(100.0f));  // stored while stopped
  ASSERT_TRUE(s.Play(0, false));
  EXPECT_EQ(BufferVolume(s), CSoundManager::VolumeToAttenuation(99));
  CSound::SetCategoryFactor(SOUND_CATEGORY_VOICE, 0.5f);
  EXPECT_TRUE(s.SetVolume(100.0f));
  EXPECT_EQ(BufferVolume(s), CSoundManager::VolumeToAttenuation(50));
  EXPECT_EQ(s.GetVolume(), 100.0f);
  CSound::SetCategoryFactor(SOUND_CATEGORY_SFX, 0.1f);  // not its category
  EXPECT_TRUE(s.SetVolume(40.0f));
  EXPECT_EQ(BufferVolume(s), CSoundManager::VolumeToAttenuation(20));

  // Categories outside 0..3 play unscaled.
  CSound other;
  ASSERT_TRUE(other.Create("a.wav", 7, true, false, library));
  ASSERT_TRUE(other.Play(0, false));
  EXPECT_EQ(BufferVolume(other), CSoundManager::VolumeToAttenuation(99));
}

TEST_F(SoundObjectTest, PitchPanFrequencyAndPositionAreCheckedAndApplied) {
  PutWav("a.wav", Sine(22050, 1));
  CSound s;
  ASSERT_TRUE(s.Create("a.wav", SOUND_CATEGORY_SFX, true, true, library));
  EXPECT_FALSE(s.SetPitch(-12));
  EXPECT_FALSE(s.SetPitch(6));
  EXPECT_TRUE(s.SetPitch(0));
  EXPECT_EQ(s.GetFrequency(), 22050);
  EXPECT_TRUE(s.SetPitch(5));
  EXPECT_EQ(s.GetFrequency(), static_cast<int32_t>(22050 * std::pow(2.0, 5.0 / 12.0)));
  EXPECT_TRUE(s.SetPitch(-3));
  EXPECT_EQ(s.GetFrequency(), static_cast<int32_t>(22050 / std::pow(2.0, 3.0 / 12.0)));
  ASSERT_TRUE(s.Play(0, false));
  EXPECT_EQ(BufferFrequency(s), static_cast<DWORD>(s.GetFrequency()));  // a play applies the stored value
  EXPECT_TRUE(s.SetFrequency(11025));
  EXPECT_EQ(BufferFrequency(s), 11025u);
  EXPECT_FALSE(s.SetFrequency(0));
  EXPECT_FALSE(s.SetFrequency(44101));
  EXPECT_FALSE(s.SetPan(101));
  EXPECT_TRUE(s.SetPan(-100));
  EXPECT_EQ(s.GetPan(), -100);
  EXPECT_TRUE(s.SetPlayPosition(500));
  DWORD position = 0;
  ASSERT_EQ(library->GetInstancePosition(s.GetInstance(), &position), 1);
  EXPECT_EQ(position, 22050u);  // 2 bytes x 22050 Hz x 0.5 s
  EXPECT_EQ(s.GetPlayPositionMs(), 500u);

  CSound streamed;
  ASSERT_TRUE(streamed.CreateStream("a.wav", SOUND_CATEGORY_SFX, true, library));
  EXPECT_TRUE(streamed.SetPlayPosition(100));  // ignored
}

TEST_F(SoundObjectTest, PauseResumeStopAndReleaseFollowTheState) {
  PutWav("a.wav", Sine(22050, 1));
  CSound s;
  ASSERT_TRUE(s.Create("a.wav", SOUND_CATEGORY_SFX, false, false, library));
  EXPECT_TRUE(s.Stop());  // not playing
  EXPECT_FALSE(s.Pause());
  EXPECT_FALSE(s.Resume());
  s.SetVolume(30.0f);
  s.SetPan(20);
  ASSERT_TRUE(s.Play(3, false));
  EXPECT_TRUE(s.Pause());
  EXPECT_FALSE(s.Pause());
  EXPECT_TRUE(s.IsPaused());
  RenderMs(50);
  EXPECT_TRUE(s.Resume());
  EXPECT_FALSE(s.Resume());
  EXPECT_TRUE(s.Stop());
  EXPECT_FALSE(s.IsPlaying());
  EXPECT_FALSE(s.IsLibraryPlaying());
  s.Release();
  EXPECT_FALSE(s.IsLoaded());
  EXPECT_TRUE(s.IsDestroyAtEnd());
  EXPECT_EQ(s.GetVolume(), 100.0f);
  EXPECT_EQ(s.GetPan(), 0);
  EXPECT_EQ(s.GetRemainingPlays(), 0);
  EXPECT_FALSE(s.Play(0, false));  // the library manager is forgotten
}

TEST_F(SoundObjectTest, VoiceAnalysisSplitsLoudAndQuietRuns) {
  using Table = std::vector<std::pair<int, bool>>;
  struct Case {
    const char* name;
    std::vector<int16_t> samples;
    Table expected;
  } cases[] = {
      {"silent", Runs({{3000, false}}), {{3000, false}}},
      {"loud", Runs({{3000, true}}), {{3000, true}}},
      {"short gap", Runs({{100, true}, {799, false}, {100, true}}), {{999, true}}},
      {"long gap", Runs({{100, true}, {800, false}, {100, true}}), {{100, true}, {800, false}, {100, true}}},
      {"lead and tail", Runs({{900, false}, {10, true}, {5, false}}), {{900, false}, {10, true}, {5, false}}},
      {"short lead", Runs({{300, false}, {10, true}, {900, false}}), {{311 - 1, true}, {900, false}}},
      {"threshold", std::vector<int16_t>(1000, 1000), {{1000, false}}},
      {"above", std::vector<int16_t>(1000, -1001), {{1000, true}}},
  };
  for (const auto& k : cases) {
    PutWav(std::string(k.name) + ".wav", k.samples);
    CSound::SetAnalysisParams(4, 8000, 800);
    CSound s;  // construction puts the defaults (4, 1000, 800) back
    ASSERT_TRUE(s.Create((std::string(k.name) + ".wav").c_str(), SOUND_CATEGORY_VOICE, true, true, library));
    Table got;
    for (const auto& seg : s.GetSegmentTable()) got.emplace_back(seg.frames, seg.loud);
    EXPECT_EQ(got, k.expected) << k.name;
  }
  // 8-bit stereo: silence is 128, a frame is loud when either channel is.
  Bytes pcm8;
  for (int i = 0; i < 1000; ++i) {
    pcm8.push_back(static_cast<uint8_t>(i < 500 ? 132 : 124));
    pcm8.push_back(static_cast<uint8_t>(i >= 900 ? 133 : 128));
  }
  PutFile("eight.wav", Wav(pcm8, 22050, 8, 2));
  CSound eight;
  ASSERT_TRUE(eight.Create("eight.wav", SOUND_CATEGORY_VOICE, true, true, library));
  ASSERT_EQ(eight.GetSegmentTable().size(), 2u);
  EXPECT_EQ(eight.GetSegmentTable()[0].frames, 900);
  EXPECT_EQ(eight.GetSegmentTable()[1].frames, 100);
  EXPECT_TRUE(eight.GetSegmentTable()[1].loud);
  // Sounds other than voices are not analysed and always count as silent.
  CSound effect;
  ASSERT_TRUE(effect.Create("loud.wav", SOUND_CATEGORY_SFX, true, true, library));
  EXPECT_TRUE(effect.GetSegmentTable().empty());
  EXPECT_TRUE(effect.IsSegmentSilent());
}

TEST_F(SoundObjectTest, VoiceCursorFollowsThePlayPosition) {
  PutWav("voice.wav", Runs({{2205, false}, {2205, true}, {2205, false}}));
  CSound s;
  ASSERT_TRUE(s.Create("voice.wav", SOUND_CATEGORY_VOICE, true, false, library));
  ASSERT_TRUE(s.Play(0, false));
  ASSERT_EQ(s.GetSegmentTable().size(), 3u);
  s.AdvanceSegment();
  EXPECT_EQ(s.GetSegmentIndex(), 0u);
  EXPECT_TRUE(s.IsSegmentSilent());
  RenderMs(150);  // inside the loud run
  s.AdvanceSegment();
  EXPECT_EQ(s.GetSegmentIndex(), 1u);
  EXPECT_FALSE(s.IsSegmentSilent());
  RenderMs(120);  // inside the trailing quiet run
  s.AdvanceSegment();
  EXPECT_TRUE(s.IsSegmentSilent());
  s.AdvanceSegment();
  EXPECT_EQ(s.GetSegmentIndex(), 2u);  // never past the last run
}

}  // namespace
