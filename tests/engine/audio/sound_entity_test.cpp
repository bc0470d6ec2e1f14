#include <gtest/gtest.h>

#include "engine/audio/ambiance.h"
#include "engine/audio/sound_entity.h"
#include "engine/audio/sound_manager_ex.h"
#include "platform/win32/win32.h"
#include "tests/engine/audio/sound_fixture.h"
#include "tools/audio/sound_records.h"

using namespace soundtest;

namespace {

class SoundEntityTest : public SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    sounds = std::make_unique<CSoundManagerEx>(library);
    PutFile("bird.wav", Wav(Pcm16(Sine(2205, 1)), 22050, 16, 1));  // 100 ms
    PutFile("frog.wav", Wav(Pcm16(Sine(2205, 1)), 22050, 16, 1));
    PutFile("wind.wav", Wav(Pcm16(Sine(2205, 1)), 22050, 16, 1));
    win32::srand(1);
  }
  void Cleanup() override { sounds.reset(); }
  // A frame: the sounds play on, the manager updates, then the entity.
  void Frame(CSoundEntity& e, int ms) {
    RenderMs(ms);
    now += static_cast<uint32_t>(ms);
    sounds->Update(now);
    e.Update(sounds.get(), position, now);
  }
  int PlayingCount(const CSoundEntity& e) {
    int n = 0;
    for (const auto& [name, slot] : e.GetSounds()) n += sounds->IsSndPlaying(name.c_str()) ? 1 : 0;
    return n;
  }
  static Bytes Record(int32_t volume, int32_t pitch, int32_t probability, float minimum, float maximum, int32_t code,
                      int32_t count, const std::vector<std::string>& names) {
    return tools::SoundEntityRecord(volume, pitch, probability, minimum, maximum, code, count, names);
  }
  std::unique_ptr<CSoundEntity> Loaded(const Bytes& record) {
    PutFile("entity.bin", record);
    int32_t h = 0;
    EXPECT_TRUE(files_->Open(&h, "entity.bin", "rb"));
    auto e = std::make_unique<CSoundEntity>(library);
    e->Bind();
    e->Load(h);
    files_->Close(h);
    return e;
  }

  std::unique_ptr<CSoundManagerEx> sounds;
  uint32_t now = 50000;
  float position[3] = {1.0f, 2.0f, 3.0f};
};

TEST_F(SoundEntityTest, RecordsGiveTheFieldsAndThePeriodCode) {
  struct Case {
    int32_t code, period;
    bool oneShot, loop;
  } cases[] = {{-2, 0, false, false}, {-1, 0, true, true}, {7, 7, false, true}};
  for (const auto& k : cases) {
    PutFile("entity.bin", Record(80, -2, 60, 10.0f, 200.0f, k.code, 2, {"Bird.wav", "frog.wav"}));
    int32_t h = 0;
    ASSERT_TRUE(files_->Open(&h, "entity.bin", "rb"));
    CSoundEntity e(library);
    EXPECT_TRUE(e.Load(h));
    files_->Close(h);
    EXPECT_EQ(e.GetVolume(), 80);
    EXPECT_EQ(e.GetPitch(), -2);
    EXPECT_EQ(e.GetProbability(), 60);
    EXPECT_EQ(e.GetMinDistance(), 10.0f);
    EXPECT_EQ(e.GetMaxDistance(), 200.0f);
    EXPECT_EQ(e.GetPeriod(), k.period) << k.code;
    EXPECT_EQ(e.IsOneShot(), k.oneShot) << k.code;
    EXPECT_EQ(e.IsLoop(), k.loop) << k.code;
    ASSERT_EQ(e.GetSounds().size(), 2u);
    EXPECT_EQ(e.GetSounds().begin()->first, "Bird.wav");
  }
  // A count larger than the file holds stops at its end.
  PutFile("entity.bin", Record(100, 0, 100, 1.0f, 2.0f, -1, 1000000, {"a.wav", "b.wav"}));
  int32_t h = 0;
  ASSERT_TRUE(files_->Open(&h, "entity.bin", "rb"));
  CSoundEntity e(library);
  EXPECT_TRUE(e.Load(h));
  files_->Close(h);
  EXPECT_EQ(e.GetSounds().size(), 2u);
}

TEST_F(SoundEntityTest, BindResetsTheThreeDRecord) {
  CSoundEntity e(library);
  e.Bind();
  const DS3DBUFFER& p = e.GetParams().params;
  EXPECT_EQ(e.GetParams().tag, CSM_TAG_3DPARAMS);
  EXPECT_EQ(p.vConeOrientation.z, -5000.0f);
  EXPECT_EQ(p.flMaxDistance, 5000.0f);
  EXPECT_EQ(p.flMinDistance, 1000.0f);
  EXPECT_EQ(p.dwInsideConeAngle, 0u);
  EXPECT_EQ(p.vPosition.x, 0.0f);
}

TEST_F(SoundEntityTest, CreateSoundsMakesThreeDEffectsOnceAndNamesThemToTheScene) {
  std::vector<std::string> recorded;
  audioHost.sceneSoundName = [&recorded](const char* n) { recorded.emplace_back(n); };
  ASSERT_TRUE(sounds->CreateSound("frog.wav", "frog.wav", 0, true, true));
  auto e_ = Loaded(Record(100, 0, 100, 1.0f, 10.0f, -1, 2, {"bird.wav", "frog.wav"}));
  CSoundEntity& e = *e_;
  EXPECT_TRUE(e.CreateSounds(sounds.get()));
  EXPECT_EQ(recorded, (std::vector<std::string>{"bird.wav", "frog.wav"}));
  EXPECT_EQ(sounds->GetNameSnd("bird.wav")->GetCategory(), SOUND_CATEGORY_SFX3D);
  EXPECT_FALSE(sounds->GetNameSnd("bird.wav")->IsDestroyAtEnd());
  EXPECT_EQ(sounds->GetNameSnd("frog.wav")->GetCategory(), 0);  // already there: kept
  EXPECT_TRUE(e.DestroySounds(sounds.get()));
  EXPECT_TRUE(sounds->HasSound("bird.wav"));  // the slots are never filled
}

TEST_F(SoundEntityTest, PermanentEntityLoopsOneSoundAndFollowsItsPosition) {
  auto e_ = Loaded(Record(70, 0, 100, 1.0f, 10.0f, 0, 2, {"bird.wav", "frog.wav"}));
  CSoundEntity& e = *e_;
  e.CreateSounds(sounds.get());
  for (int i = 0; i < 5; ++i) Frame(e, 100);
  EXPECT_EQ(PlayingCount(e), 1);
  EXPECT_TRUE(notices.empty());  // the library loops it: it never ends
  position[0] = 9.0f;
  Frame(e, 10);
  EXPECT_EQ(e.GetPosition()[0], 9.0f);
  EXPECT_EQ(e.GetParams().params.vPosition.x, 9.0f);
  for (const auto& [name, slot] : e.GetSounds())
    if (sounds->IsSndPlaying(name.c_str())) {
      EXPECT_EQ(sounds->GetSoundVolume(name.c_str()), 70);
    }
  EXPECT_TRUE(e.Stop(sounds.get()));
  EXPECT_EQ(PlayingCount(e), 0);
  EXPECT_EQ(e.GetLastTime(), -2);
}

TEST_F(SoundEntityTest, OneShotPlaysOnceUntilItsTimerIsReset) {
  auto e_ = Loaded(Record(100, 0, 100, 1.0f, 10.0f, -1, 1, {"bird.wav"}));
  CSoundEntity& e = *e_;
  e.CreateSounds(sounds.get());
  sounds->SetScript(1);
  int plays = 0;
  for (int i = 0; i < 20; ++i) {
    Frame(e, 50);
    plays += PlayingCount(e) > 0 && e.GetLastTime() == -1 ? 1 : 0;
  }
  EXPECT_EQ(notices.size(), 1u);  // one play, one end
  e.ResetTimer();
  for (int i = 0; i < 10; ++i) Frame(e, 50);
  EXPECT_EQ(notices.size(), 2u);
  EXPECT_GE(plays, 1);
}

TEST_F(SoundEntityTest, RandomEntitiesWaitTheirPeriodAfterEachEnd) {
  // Code -2: no period; as soon as a play ends the next update starts another.
  auto quick_ = Loaded(Record(100, 0, 100, 1.0f, 10.0f, -2, 1, {"bird.wav"}));
  CSoundEntity& quick = *quick_;
  quick.CreateSounds(sounds.get());
  sounds->SetScript(1);
  Frame(quick, 10);
  EXPECT_EQ(PlayingCount(quick), 1);
  for (int i = 0; i < 12; ++i) Frame(quick, 50);
  EXPECT_GE(notices.size(), 4u);  // about one end per 100 ms
  EXPECT_EQ(PlayingCount(quick), 1);
  quick.Stop(sounds.get());

  // Period 2 s: the first update counts the period as elapsed, then 2 s pass
  // after each end.
  notices.clear();
  auto slow_ = Loaded(Record(100, 0, 100, 1.0f, 10.0f, 2, 1, {"frog.wav"}));
  CSoundEntity& slow = *slow_;
  slow.CreateSounds(sounds.get());
  Frame(slow, 10);
  EXPECT_EQ(PlayingCount(slow), 1);
  for (int i = 0; i < 4; ++i) Frame(slow, 50);  // ended, timer started
  ASSERT_EQ(notices.size(), 1u);
  for (int i = 0; i < 18; ++i) Frame(slow, 100);
  EXPECT_EQ(PlayingCount(slow), 0);
  EXPECT_EQ(notices.size(), 1u);
  for (int i = 0; i < 3; ++i) Frame(slow, 100);  // played 2 s after the end, and ended again
  EXPECT_EQ(notices.size(), 2u);

  // An empty set keeps its timer and plays nothing.
  CSoundEntity empty(library);
  empty.SetPeriodCode(-2);
  EXPECT_TRUE(empty.Update(sounds.get(), position, now));
  EXPECT_EQ(empty.GetLastTime(), -1);
}

class SoundAmbianceTest : public SoundEntityTest {
 protected:
  static Bytes AmbianceRecord(const std::vector<std::tuple<std::string, int, int, int, int, int>>& entries,
                              int32_t count = -1) {
    std::vector<tools::AmbianceEntry> written;
    for (const auto& [name, volume, pan, pitch, probability, period] : entries)
      written.push_back({name, volume, pan, pitch, probability, period});
    return tools::AmbianceRecord(written, count);
  }
  void ReadInto(CAmbiance& a, const Bytes& record) {
    PutFile("ambiance.bin", record);
    int32_t h = 0;
    ASSERT_TRUE(files_->Open(&h, "ambiance.bin", "rb"));
    EXPECT_TRUE(a.Read(h));
    files_->Close(h);
  }
  void Step(std::initializer_list<CAmbiance*> ambiances, int ms) {
    RenderMs(ms);
    now += static_cast<uint32_t>(ms);
    sounds->Update(now);
    for (CAmbiance* a : ambiances) a->Update(sounds.get(), now);
  }
};

TEST_F(SoundAmbianceTest, RecordsAreReadInLowerCase) {
  CAmbiance a;
  ReadInto(a, AmbianceRecord({{"Vent.WAV", 50, -20, 1, 30, 4}, {"", 100, 0, 0, 100, 0}}));
  ASSERT_EQ(a.GetSounds().size(), 2u);
  const AmbientSound& s = a.GetSounds().at(0);
  EXPECT_EQ(s.name, "vent.wav");
  EXPECT_EQ(s.volume, 50);
  EXPECT_EQ(s.pan, -20);
  EXPECT_EQ(s.pitch, 1);
  EXPECT_EQ(s.probability, 30);
  EXPECT_EQ(s.period, 4);
  EXPECT_EQ(a.GetSounds().at(1).name, "");
  ReadInto(a, AmbianceRecord({}));
  EXPECT_TRUE(a.GetSounds().empty());
  ReadInto(a, AmbianceRecord({{"a.wav", 1, 2, 3, 4, 5}}, 100000));  // a damaged count
  EXPECT_EQ(a.GetSounds().size(), 1u);
  a.Start(sounds.get());  // null and empty managers do nothing harmful
  a.Start(nullptr);
  a.Update(nullptr, now);
  a.Stop(nullptr);
  a.Stop(sounds.get());
}

TEST_F(SoundAmbianceTest, StartCreatesStopDestroysOnlyWhatItCreated) {
  ASSERT_TRUE(sounds->CreateSound("frog.wav", "frog.wav", 1, false, true));
  CAmbiance a;
  ReadInto(a, AmbianceRecord({{"Wind.wav", 40, 10, 2, 100, 0}, {"frog.wav", 60, 0, 0, 100, 30}}));
  a.Start(sounds.get());
  EXPECT_EQ(sounds->GetNameSnd("wind.wav")->GetCategory(), SOUND_CATEGORY_SFX);
  EXPECT_EQ(sounds->GetSoundVolume("wind.wav"), 40);
  EXPECT_EQ(sounds->GetSoundPanning("wind.wav"), 10);
  EXPECT_EQ(sounds->GetSoundPitch("wind.wav"), 2);
  EXPECT_EQ(sounds->GetSoundVolume("frog.wav"), 60);
  // Probability 100, period 0: starts at the first update and loops.
  Step({&a}, 10);
  EXPECT_TRUE(sounds->IsSndPlaying("wind.wav"));
  EXPECT_FALSE(sounds->IsSndPlaying("frog.wav"));  // waits its 30 s first
  Step({&a}, 29000);
  EXPECT_FALSE(sounds->IsSndPlaying("frog.wav"));
  Step({&a}, 1000);
  EXPECT_TRUE(sounds->IsSndPlaying("frog.wav"));
  EXPECT_TRUE(sounds->IsSndPlaying("wind.wav"));
  a.Stop(sounds.get());
  EXPECT_FALSE(sounds->HasSound("wind.wav"));
  EXPECT_TRUE(sounds->HasSound("frog.wav"));
  EXPECT_TRUE(AmbientSoundOwners().empty());
}

TEST_F(SoundAmbianceTest, TheAmbianceStartedLastDrivesASharedSound) {
  CAmbiance decor, scene;
  ReadInto(decor, AmbianceRecord({{"wind.wav", 30, 0, 0, 100, 0}}));
  ReadInto(scene, AmbianceRecord({{"wind.wav", 80, 0, 0, 100, 0}}));
  decor.Start(sounds.get());
  scene.Start(sounds.get());
  EXPECT_EQ(sounds->GetSoundVolume("wind.wav"), 80);  // the scene's values last
  decor.Update(sounds.get(), now);
  EXPECT_FALSE(sounds->IsSndPlaying("wind.wav"));
  scene.Update(sounds.get(), now);
  EXPECT_TRUE(sounds->IsSndPlaying("wind.wav"));
  sounds->StopSound("wind.wav");
  scene.Stop(sounds.get());  // the decor created it: it stays
  EXPECT_TRUE(sounds->HasSound("wind.wav"));
  decor.Update(sounds.get(), now);
  EXPECT_TRUE(sounds->IsSndPlaying("wind.wav"));
  decor.Stop(sounds.get());
  EXPECT_FALSE(sounds->HasSound("wind.wav"));
}

TEST_F(SoundAmbianceTest, ProbabilityZeroPlaysWhenTheDrawGivesZero) {
  unsigned seed = 0;
  for (;; ++seed) {
    win32::srand(seed);
    if (win32::rand() % 101 == 0) break;
  }
  CAmbiance a;
  ReadInto(a, AmbianceRecord({{"wind.wav", 100, 0, 0, 0, 0}}));
  a.Start(sounds.get());
  win32::srand(seed + 1 == 0 ? 1 : seed + 1);
  if (win32::rand() % 101 != 0) {
    win32::srand(seed + 1);
    a.Update(sounds.get(), now);
    EXPECT_FALSE(sounds->IsSndPlaying("wind.wav"));
  }
  win32::srand(seed);
  a.Update(sounds.get(), now);
  EXPECT_TRUE(sounds->IsSndPlaying("wind.wav"));
  a.Stop(sounds.get());
}

TEST_F(SoundAmbianceTest, DeletedAmbiancesLeaveNoOwnerBehind) {
  {
    CAmbiance a;
    ReadInto(a, AmbianceRecord({{"wind.wav", 100, 0, 0, 100, 0}}));
    a.Start(sounds.get());
    EXPECT_EQ(AmbientSoundOwners().size(), 1u);
  }
  EXPECT_TRUE(AmbientSoundOwners().empty());
}

}  // namespace
