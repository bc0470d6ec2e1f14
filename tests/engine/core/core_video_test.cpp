// Movies played through the core's video command on the real device: a
// short movie written by the HNM writer, its frames read back from the back
// buffer as the video stage presents them, its subtitles, its sound, the
// end notification, skipping by a key and damaged files.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "engine/audio/sound_manager.h"
#include "engine/base/input.h"
#include "engine/base/task.h"
#include "engine/core/core.h"
#include "engine/ui/movie_item.h"
#include "engine/ui/text_item.h"
#include "engine/video/hnm_movie.h"
#include "lua40/lua.h"
#include "platform/win32/sdl_window.h"
#include "tests/support/core_fixture.h"
#include "tools/video/hnm_writer.h"

namespace {

constexpr int32_t kMovieW = 64, kMovieH = 48;
constexpr uint32_t kFill = 0x2040A0;  // the border colour the tests ask for
constexpr uint8_t kSpaceKey = 57;

// Frame k of a test movie is one flat colour whose red level names k.
uint8_t RedOf(int32_t k) { return uint8_t(20 + 20 * k); }
int32_t FrameOfRed(uint32_t pixel) { return int32_t(std::lround((double((pixel >> 16) & 0xFF) - 20.0) / 20.0)); }

std::vector<uint8_t> FlatJpeg(int32_t k) {
  std::vector<uint8_t> bgr(size_t(kMovieW) * kMovieH * 3);
  for (size_t i = 0; i < bgr.size(); i += 3) bgr[i] = 100, bgr[i + 1] = 160, bgr[i + 2] = RedOf(k);
  return hnm_tools::EncodeJpeg(bgr.data(), kMovieW, kMovieH);
}

// A movie of `frames` flat pictures, 25 per second unless told; with sound, an ADPCM track of
// a tone; from frame `damagedFrom` on (when >= 0) the file is damaged.
std::string MovieBytes(int32_t frames, bool sound, int32_t damagedFrom = -1, uint16_t duration = 8) {
  hnm_tools::CHnmWriter writer;
  writer.width = kMovieW;
  writer.height = kMovieH;
  writer.frameDuration = duration;  // in 1/200 s: 8 is 25 frames per second
  constexpr int32_t kSamples = 882, kRate = 22050;
  std::vector<std::vector<uint8_t>> track;
  if (sound) {
    writer.soundFlag = 1;
    std::vector<int16_t> pcm(size_t(frames + 31) * kSamples);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(9000 * std::sin(double(i) * 0.12));
    track = hnm_tools::SplitAdpcmTrack(pcm, frames, kSamples, kRate, false);
  }
  for (int32_t k = 0; k < frames; ++k) {
    if (k == damagedFrom) {
      // A frame whose size word is 0: the reader stops there.
      writer.AddRawFrame({}, 0);
      writer.frameCountOverride = frames;
      break;
    }
    std::vector<hnm_tools::Chunk> chunks{hnm_tools::MakeChunk("JP", 0, FlatJpeg(k))};
    if (sound) chunks.push_back(hnm_tools::MakeChunk("AA", 0, track[size_t(k)]));
    writer.AddFrame(chunks);
  }
  const std::vector<uint8_t> bytes = writer.Build();
  return std::string(bytes.begin(), bytes.end());
}

const char kInterfaceScript[] = R"(
INTERFACE = {}
function INTERFACE:Initialize() return 1 end
function INTERFACE.ActionNotify(name, event, data, value) ended = (ended or "") .. name .. "/" .. event .. ";" return 1 end
)";

// What the video stage showed in one presented frame.
struct Shown {
  uint32_t centre = 0;    // the middle of the picture
  uint32_t border = 0;    // outside the picture
  int subtitleLit = 0;    // pixels of the subtitle band that are not the fill colour
  std::string subtitle;   // the "SubTitle" item's text
  float movieTime = 0.0f;
  double clock = 0.0;     // seconds since the first frame of the run
};

// A core that reads back every frame the video stage presents; its skip
// query is the game's: the space key going down.
class CVideoCore : public coretest::CProbeCore {
 public:
  int32_t VideoStage() override {
    inVideoStage = true;
    const int32_t result = CCore::VideoStage();
    inVideoStage = false;
    return result;
  }
  int32_t Present() override {
    if (inVideoStage && GetVideoItem() && GetVideoItem()->GetState() == CMovieItem::kPlaying) {
      std::vector<uint32_t> px;
      const int32_t w = coretest::ReadPixels(GetBackBufferSurface(), px);
      auto at = [&](int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF; };
      Shown s;
      s.centre = at(320, 240);
      s.border = at(20, 20);
      for (int y = 380; y < 480; ++y)
        for (int x = 0; x < 640; ++x) s.subtitleLit += at(x, y) != kFill;
      if (auto* text = dynamic_cast<CTxtItem*>(GetSubtitleItem())) s.subtitle = text->GetText() ? text->GetText() : "";
      s.movieTime = GetVideoItem()->GetMovie()->GetTime();
      const auto now = std::chrono::steady_clock::now();
      if (shown.empty()) start = now;
      s.clock = std::chrono::duration<double>(now - start).count();
      shown.push_back(s);
      if (CHnmPlayer* player = GetVideoItem()->GetMovie()->GetPlayer()) {
        sawStream = sawStream || player->GetStream() != nullptr;
        sawSound = sawSound || player->HasSound();
      }
    }
    return CCore::Present();
  }
  bool IsSkipRequested(const char*, bool) override {
    const bool down = IsKeyDown(kSpaceKey);
    const bool pressed = down && !latch;
    latch = down;
    return pressed;
  }

  bool inVideoStage = false;
  bool latch = false;
  bool sawStream = false;
  bool sawSound = false;
  std::vector<Shown> shown;
  std::chrono::steady_clock::time_point start;
};

class CoreVideo : public coretest::CoreDataFixture {
 protected:
  CoreVideo() : CoreDataFixture("corevideo") {}
  void SetUp() override {
    CoreDataFixture::SetUp();
    PutData("Scp/Interface.scp", std::string(kInterfaceScript));
    // Ten frames per second leave the sanitized build time to present each.
    PutData("Vid/Clip.hnm", MovieBytes(12, false, -1, 20));
    PutData("Vid/Tone.hnm", MovieBytes(12, true));
    PutData("Vid/Broken.hnm", MovieBytes(10, false, 4));
    PutData("Vid/Garbage.hnm", std::string("HNM6 this is not a movie at all, only words"));
    PutData("Vid/Clip.srt", std::string("1\r\n00:00:00,300 --> 00:00:00,800\r\nHELLO THERE\r\n\r\n"));
    core_ = new CVideoCore();
    SetCoreInstance(core_);
    // Two fonts: the subtitle item writes with the second.
    fonts_[0] = fonts_[1] = params_.font;
    CCoreCreateParams params = Params(new CInterface(640, 480));
    params.fontCount = 2;
    params.fontTable = fonts_;
    ASSERT_TRUE(core_->Create(&params)) << Captured();
    core_->keepPixels = false;
    ShowWindow(core_->GetWindowHandle(), SW_SHOWNORMAL);
  }
  void TearDown() override {
    g_keyboard.keyDown[kSpaceKey] = 0;
    CoreDataFixture::TearDown();
  }

  // Runs frames until the queued commands have run.
  void RunCommands() {
    for (int tick = 0; tick < 400 && !core_->GetDeferredCommands().empty(); ++tick) RunDueTasks();
  }
  // Runs frames until the video has stopped (or a bound of ticks passed),
  // then a few more so that the script actions are delivered.
  void RunUntilVideoEnds(int atMostTicks = 4000) {
    int tick = 0;
    while (tick++ < atMostTicks && (core_->IsVideoPlaying() || !core_->GetDeferredCommands().empty())) RunDueTasks();
    core_->RunFrames(3);
  }
  std::string Global(const char* name) {
    lua_State* L = core_->GetScriptManager().GetLuaState();
    lua_getglobal(L, name);
    const std::string value = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<nil>";
    lua_pop(L, 1);
    return value;
  }

  // The subtitle of Clip.srt is on screen between 0.3 s and 0.8 s of the
  // movie only; outside its times the text item keeps its last text but is
  // not drawn.
  static bool ExpectSubtitleAtItsTimes(const Shown& s) {
    const bool inside = s.movieTime > 0.35f && s.movieTime < 0.75f;
    const bool outside = s.movieTime < 0.25f || s.movieTime > 0.85f;
    if (inside) {
      EXPECT_EQ(s.subtitle, "HELLO THERE") << s.movieTime;
      EXPECT_GT(s.subtitleLit, 20) << s.movieTime;
    }
    if (outside) {
      EXPECT_EQ(s.subtitleLit, 0) << s.movieTime;
    }
    return inside;
  }

  CVideoCore* core_ = nullptr;
  CFontTableEntry fonts_[2];
};

// The movie's clock set by hand: each tick decodes the next frame.
struct ManualMovieClock {
  ManualMovieClock() { CHnmPlayer::SetManualTimer(true); }
  ~ManualMovieClock() { CHnmPlayer::SetManualTimer(false); }
};

TEST_F(CoreVideo, FramesInOrderAtTheMovieRateWithSubtitlesAndTheEndNotification) {
  const auto started = std::chrono::steady_clock::now();
  core_->SetSubTitleBaseTime(60.0f);
  core_->QueuePlayVideo("Vid\\Clip.hnm", -1, -1, -1, -1, "Vid\\Clip.srt", 0xFF000000u | kFill);
  RunCommands();
  ASSERT_TRUE(core_->IsVideoPlaying()) << Captured();
  CMovieItem* video = core_->GetVideoItem();
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->GetName(), "VID\\CLIP.HNM");
  // Centred at its own size on the 640 x 480 screen.
  const CRectangle rect = video->GetPictureRect();
  EXPECT_EQ(rect.left, 288);
  EXPECT_EQ(rect.top, 216);
  EXPECT_EQ(rect.right, 351);
  EXPECT_EQ(rect.bottom, 263);
  EXPECT_FLOAT_EQ(video->GetSubtitleBaseTime(), 60.0f);
  RunUntilVideoEnds();
  const double played = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  const std::vector<Shown>& shown = core_->shown;
  std::string shownTimes;
  for (const Shown& s : shown) shownTimes += std::to_string(s.movieTime) + "@" + std::to_string(s.clock) + " ";
  SCOPED_TRACE("movie time @ wall clock: " + shownTimes);
  // A machine busy with other work presents fewer frames than the movie's
  // twelve, some twice and others not at all (the test below, with the
  // movie's clock ticked by hand, sees every one); it shows some.
  ASSERT_FALSE(shown.empty()) << Captured();
  // Every presented picture is a frame of the movie and none goes
  // backwards.
  int last = -1;
  for (const Shown& s : shown) {
    const int k = FrameOfRed(s.centre);
    ASSERT_GE(k, 0) << std::hex << s.centre;
    ASSERT_LT(k, 12) << std::hex << s.centre;
    EXPECT_NEAR(int(s.centre & 0xFF), 100, 6) << std::hex << s.centre;
    EXPECT_NEAR(int((s.centre >> 8) & 0xFF), 160, 6) << std::hex << s.centre;
    EXPECT_GE(k, last);
    last = k;
    EXPECT_EQ(s.border, kFill);
  }
  // At ten frames per second, never faster: the movie's timer drives it, and
  // a busy machine can only make it late. The movie's time is never ahead
  // of the wall clock since the video was asked for (its first tick shows
  // nothing, a tenth of a second of margin), and the whole movie takes its
  // 1.2 seconds at least.
  const double firstShownAt = std::chrono::duration<double>(core_->start - started).count();
  for (const Shown& s : shown)
    EXPECT_LE(s.movieTime, firstShownAt + s.clock + 0.02) << s.movieTime << " at " << firstShownAt + s.clock;
  EXPECT_GE(played, 1.1);
  // Each picture goes with its own time by the movie's clock, however far
  // the decoding thread has run ahead of the presenting one: the subtitles
  // are timed by it.
  for (const Shown& s : shown) EXPECT_FLOAT_EQ(s.movieTime, float(FrameOfRed(s.centre) + 1) * 0.1f) << std::hex << s.centre;
  EXPECT_LT(shown.back().clock, 4.0);

  // The subtitle is on screen between 0.3 s and 0.8 s only (a busy machine
  // may present no frame of that time: the test below shows every frame).
  for (const Shown& s : shown) ExpectSubtitleAtItsTimes(s);
  // Cleared when the movie ended; the item is gone and the script heard it.
  auto* subtitle = dynamic_cast<CTxtItem*>(core_->GetSubtitleItem());
  ASSERT_NE(subtitle, nullptr);
  EXPECT_STREQ(subtitle->GetText(), " ");
  EXPECT_FALSE(core_->IsVideoPlaying());
  EXPECT_EQ(core_->GetVideoItem(), nullptr);
  EXPECT_EQ(Global("ended"), "VID\\CLIP.HNM/End;");
}

// With the movie's clock ticked by hand, every frame is presented whatever
// the machine's load: the subtitle is shown on the frames of its times, on
// each of them, and on no other.
TEST_F(CoreVideo, TheSubtitleIsDrawnOnEveryFrameOfItsTimesAndNoOther) {
  ManualMovieClock manual;
  core_->SetSubTitleBaseTime(60.0f);
  core_->QueuePlayVideo("Vid\\Clip.hnm", -1, -1, -1, -1, "Vid\\Clip.srt", 0xFF000000u | kFill);
  RunCommands();
  ASSERT_TRUE(core_->IsVideoPlaying()) << Captured();
  CHnmPlayer* player = core_->GetVideoItem()->GetMovie()->GetPlayer();
  ASSERT_NE(player, nullptr);
  player->ManualTick();  // the first tick after the start shows nothing
  int withSubtitle = 0;
  for (int k = 0; k < 12; ++k) {
    SCOPED_TRACE(k);
    player->ManualTick();
    // The frame decoded by that tick is the next one presented.
    const size_t before = core_->shown.size();
    for (int tick = 0; tick < 2000 && core_->IsVideoPlaying() && core_->shown.size() == before; ++tick) RunDueTasks();
    if (k == 11 && core_->shown.size() == before) break;  // the last frame may end the movie as it comes
    ASSERT_GT(core_->shown.size(), before) << Captured();
    const Shown& s = core_->shown.back();
    EXPECT_EQ(FrameOfRed(s.centre), k) << std::hex << s.centre;
    EXPECT_FLOAT_EQ(s.movieTime, float(k + 1) * 0.1f);
    withSubtitle += ExpectSubtitleAtItsTimes(s);
  }
  EXPECT_EQ(withSubtitle, 4) << "the frames of 0.4 s to 0.7 s";
  RunUntilVideoEnds();
  EXPECT_FALSE(core_->IsVideoPlaying());
  EXPECT_EQ(Global("ended"), "VID\\CLIP.HNM/End;");
}

TEST_F(CoreVideo, TheMoviesSoundPlaysThroughTheSoundLibrary) {
  core_->QueuePlayVideo("Vid\\Tone.hnm", -1, -1, -1, -1, "", 0xFF000000u);
  RunCommands();
  ASSERT_TRUE(core_->IsVideoPlaying()) << Captured();
  RunUntilVideoEnds();
  EXPECT_TRUE(core_->sawSound);
  EXPECT_TRUE(core_->sawStream);
  // The sound stream paces the movie, in bursts as the library asks for
  // sound: some pictures were shown and the movie reached its end.
  EXPECT_GE(core_->shown.size(), 1u);
  EXPECT_EQ(Global("ended"), "VID\\TONE.HNM/End;");
}

TEST_F(CoreVideo, TheSpaceKeySkipsTheMovie) {
  // A long movie: it would play for four seconds.
  PutData("Vid/Long.hnm", MovieBytes(100, false));
  core_->QueuePlayVideo("Vid\\Long.hnm", -1, -1, -1, -1, "", 0xFF000000u);
  RunCommands();
  ASSERT_TRUE(core_->IsVideoPlaying()) << Captured();
  for (int tick = 0; tick < 200 && core_->shown.size() < 3; ++tick) RunDueTasks();
  // The key comes through the system's keyboard events, as the player's
  // would, and reaches the engine's key table through the keyboard device.
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.windowID = SDL_GetWindowID(win32::GetSdlWindow(core_->GetWindowHandle()));
  key.key.keysym.scancode = SDL_SCANCODE_SPACE;
  SDL_PushEvent(&key);
  const auto start = std::chrono::steady_clock::now();
  RunUntilVideoEnds(400);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
  EXPECT_FALSE(core_->IsVideoPlaying());
  EXPECT_LT(core_->shown.size(), 50u);
  EXPECT_EQ(Global("ended"), "VID\\LONG.HNM/End;");
}

TEST_F(CoreVideo, BadMoviesAreLoggedAndTheGameGoesOn) {
  struct Case {
    const char* file;
    const char* log;  // a line the core or the item writes
    bool ends;        // the movie started and its end reached the script
  };
  const Case cases[] = {
      {"Vid\\Missing.hnm", "Erreur( CCore \\ PlayVideo ) : Erreur creation objet video. !", false},
      {"Vid\\Garbage.hnm", "Erreur( CCore \\ PlayVideo ) : CHnmMovie::Open : error opening Hnm file", false},
      {"Vid\\Broken.hnm", "Erreur( CMovieItem \\ OnPaint ) : Erreur lecture video VID\\BROKEN.HNM", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Captured().clear();
    core_->GetScriptManager().DoString("ended = nil");
    core_->QueuePlayVideo(c.file, -1, -1, -1, -1, "", 0xFF000000u);
    RunUntilVideoEnds();
    EXPECT_NE(Captured().find(c.log), std::string::npos) << Captured();
    EXPECT_FALSE(core_->IsVideoPlaying());
    EXPECT_EQ(core_->GetVideoItem(), nullptr);
    EXPECT_EQ(Global("ended") != "<nil>", c.ends);
    // The frames go on.
    const int before = core_->presented;
    core_->RunFrames(2);
    EXPECT_GE(core_->presented, before + 2);
  }
  // A second video while one plays is refused with its own line.
  Captured().clear();
  core_->GetScriptManager().DoString("ended = nil");
  core_->QueuePlayVideo("Vid\\Clip.hnm", -1, -1, -1, -1, "", 0xFF000000u);
  core_->QueuePlayVideo("Vid\\Clip.hnm", -1, -1, -1, -1, "", 0xFF000000u);
  RunCommands();
  EXPECT_NE(Captured().find("Erreur une video est déja en lecture. !"), std::string::npos);
  RunUntilVideoEnds();
  EXPECT_EQ(Global("ended"), "VID\\CLIP.HNM/End;");
}

}  // namespace
