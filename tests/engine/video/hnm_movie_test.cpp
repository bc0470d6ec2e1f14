/*
 * Exercises CHnmMovie, the engine movie object that drives a CHnmPlayer, on small movies the
 * fixture writes with a known colour in each quadrant. The usual order is Open, Start, player
 * ticks, WaitFrame, then Upload into a Target surface. With the manual timer the first tick after
 * Start decodes nothing, so tests tick once more than the frames they want. Upload copies the
 * newest picture into a rectangle of the surface and clears HasNewFrame. Pixel checks then compare
 * quadrant centres with QuadrantColour within a codec tolerance, and the fixture resets the static
 * screen size after each test.
 */
#include "engine/render/pixel_format.h"
#include "engine/video/hnm_movie.h"
#include "hnm_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace hnm_test;

// A 32-bit (or 16-bit) surface over pixels of its own.
struct Target {
  Target(int32_t w, int32_t h, int32_t format) {
    surface.Create(w, h, CPixelFormat(format));
  }
  // Joins the four bytes little-endian, so byte 0 lands in bits 0-7, where ExpectColour reads
  // blue, then green and red; bytes 30 20 10 FF give 0xFF102030, the fill used in the border test.
  uint32_t Pixel32(int32_t x, int32_t y) const {
    const uint8_t* p = surface.PixelAddress(x, y);
    return static_cast<uint32_t>(p[0]) | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
  }
  // Two bytes little-endian for the 16-bit layouts; the layout test unpacks the channels itself.
  uint16_t Pixel16(int32_t x, int32_t y) const {
    const uint8_t* p = surface.PixelAddress(x, y);
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
  }
  CBufferSurface surface;
};

// Alpha, bits 24-31, is never compared; the tolerance absorbs codec error, and where names the
// frame and quadrant in failure output.
void ExpectColour(uint32_t pixel, Bgr want, int tolerance, const std::string& where) {
  EXPECT_NEAR(static_cast<int>(pixel & 0xFF), want.b, tolerance) << where;
  EXPECT_NEAR(static_cast<int>((pixel >> 8) & 0xFF), want.g, tolerance) << where;
  EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xFF), want.r, tolerance) << where;
}

// Checks the centre of each quadrant of a w x h picture drawn at (left, top).
void ExpectPattern(const Target& t, int32_t k, int32_t left, int32_t top, int32_t w, int32_t h, int tolerance) {
  for (int32_t q = 0; q < 4; ++q) {
    // Bit 0 of q picks the right half and bit 1 the bottom half; for a 64 x 48 picture q = 3
    // samples (48, 36).
    const int32_t x = (q & 1) ? w * 3 / 4 : w / 4, y = (q & 2) ? h * 3 / 4 : h / 4;
    ExpectColour(t.Pixel32(left + x, top + y), QuadrantColour(k, q), tolerance,
                 "frame " + std::to_string(k) + " quadrant " + std::to_string(q));
  }
}

struct HnmMovie : ::testing::Test {
  ManualTimer manual;
  // The screen size is static to CHnmMovie, so without this reset the 1024 x 768 set by the border
  // test would carry into later tests.
  void TearDown() override { CHnmMovie::SetScreenSize(0, 0); }
};

// A missing file throws CHnmMovieException with a fixed message and leaves the movie closed; a
// null path throws too, and the exception is also caught as CMovieException and as CException.
TEST_F(HnmMovie, OpenFailuresThrow) {
  CHnmMovie movie;
  try {
    movie.Open(TempPath("nothing.hnm").c_str());
    FAIL() << "no exception";
  } catch (const Halvane::CHnmMovieException& e) {
    EXPECT_STREQ(e.what(), "CHnmMovie::Open : error opening Hnm file");
  }
  EXPECT_FALSE(movie.IsOpen());
  // The exception is a movie exception and an engine exception.
  EXPECT_THROW(movie.Open(nullptr), Halvane::CMovieException);
  EXPECT_THROW(movie.Open(nullptr), Halvane::CException);
  try {
    // SoundTrack throws but keeps the track it was given, so GetSoundTrack reads 1; of the bits
    // 0x7 added, GetFlags reports only 4.
    movie.AddFlags(0x7);
    movie.SoundTrack(1);
    FAIL() << "no exception";
  } catch (const Halvane::CHnmMovieException& e) {
    EXPECT_STREQ(e.what(), "CHnmMovie::SoundTrack : not supported");
  }
  EXPECT_EQ(movie.GetSoundTrack(), 1);
  EXPECT_EQ(movie.GetFlags(), 4);
}

TEST_F(HnmMovie, XvidMovieFrameByFrame) {
  constexpr int32_t w = 64, h = 48, frames = 6;
  const std::string path = WritePatternMovie("movie_xv.hnm", Picture::Xvid, frames, w, h);
  CHnmMovie movie;
  movie.Open(path.c_str());
  EXPECT_TRUE(movie.IsOpen());
  EXPECT_EQ(movie.GetWidth(), w);
  EXPECT_EQ(movie.GetHeight(), h);
  EXPECT_EQ(movie.GetFrameCount(), frames);
  EXPECT_FLOAT_EQ(movie.GetFrameRate(), 25.0f);
  // Six frames at 25 per second last 6 / 25 = 0.24 s.
  EXPECT_FLOAT_EQ(movie.GetDuration(), 0.24f);
  ASSERT_NE(movie.GetFrameSurface(), nullptr);
  EXPECT_EQ(movie.GetFrameSurface()->format.GetId(), CPixelFormat::A8R8G8B8);

  Target screen(w + 8, h + 4, CPixelFormat::A8R8G8B8);
  // CRectangle takes top, bottom, right, left: here top 4, bottom 51, right 69, left 6, a w x h
  // box at (6, 4) on the 72 x 52 screen. Before Start nothing is decoded, so Upload returns 0.
  EXPECT_EQ(movie.Upload(&screen.surface, CRectangle(4, 4 + h - 1, 6 + w - 1, 6), false), 0);  // nothing yet
  ASSERT_EQ(movie.Start(), 0);
  EXPECT_EQ(movie.GetState(), CMovie::kPlaying);
  float rect[4];
  movie.GetTextureRect(rect);
  EXPECT_FLOAT_EQ(rect[2], 1.0f);
  // The coordinates match a texture whose sides are rounded up to powers of two: 64 / 64 = 1
  // across, 48 / 64 = 0.75 down.
  EXPECT_FLOAT_EQ(rect[3], 48.0f / 64.0f);

  CHnmPlayer* player = movie.GetPlayer();
  player->ManualTick();  // skipped
  for (int32_t k = 0; k < frames; ++k) {
    player->ManualTick();
    movie.WaitFrame();
    EXPECT_EQ(movie.GetCurrentFrame(), k + 1);
    EXPECT_TRUE(movie.HasNewFrame());
    // Upload returns 1 when it draws a new picture and consumes it, so HasNewFrame stays false
    // until the next tick; Xvid is lossy, hence tolerance 12.
    EXPECT_EQ(movie.Upload(&screen.surface, CRectangle(4, 4 + h - 1, 6 + w - 1, 6), false), 1);
    EXPECT_FALSE(movie.HasNewFrame());
    ExpectPattern(screen, k, 6, 4, w, h, 12);
  }
  EXPECT_FLOAT_EQ(movie.GetTime(), 0.24f);
  // The player reports the end; the next wait stops the movie.
  for (int i = 0; i < 2000 && player->IsRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  movie.WaitFrame();
  EXPECT_EQ(movie.GetState(), CMovie::kStopped);
  // Stop on a movie that is already stopped returns 1; Close then clears the frame surface and the
  // frame count but leaves GetVolume at 1.0.
  EXPECT_EQ(movie.Stop(), 1);
  movie.Close();
  EXPECT_FALSE(movie.IsOpen());
  EXPECT_EQ(movie.GetFrameSurface(), nullptr);
  EXPECT_EQ(movie.GetFrameCount(), 0);
  EXPECT_FLOAT_EQ(movie.GetVolume(), 1.0f);
}

TEST_F(HnmMovie, JpegMovieInEveryTargetLayout) {
  constexpr int32_t w = 32, h = 16;
  const std::string path = WritePatternMovie("movie_jp.hnm", Picture::Jpeg, 3, w, h);
  struct Case {
    int32_t format;
    int bits;
  };
  // bits is the green width of each layout: 8 for A8R8G8B8, 6 for R5G6B5, 5 for X1R5G5B5.
  for (const Case c : {Case{CPixelFormat::A8R8G8B8, 8}, Case{CPixelFormat::R5G6B5, 6},
                       Case{CPixelFormat::X1R5G5B5, 5}}) {
    SCOPED_TRACE(c.format);
    CHnmMovie movie;
    movie.Open(path.c_str());
    ASSERT_EQ(movie.Start(), 0);
    movie.GetPlayer()->ManualTick();
    movie.GetPlayer()->ManualTick();
    movie.WaitFrame();
    Target screen(w, h, c.format);
    ASSERT_EQ(movie.Upload(&screen.surface, CRectangle(0, h - 1, w - 1, 0), false), 1);
    // Upload must leave the target surface unlocked after writing into it.
    EXPECT_FALSE(screen.surface.IsLocked());
    const Bgr want = QuadrantColour(0, 3);
    if (c.bits == 8) {
      ExpectColour(screen.Pixel32(w * 3 / 4, h * 3 / 4), want, 4, "32-bit");
    } else {
      const uint16_t px = screen.Pixel16(w * 3 / 4, h * 3 / 4);
      // Each channel is shifted back to an 8-bit scale: in R5G6B5 red is the top five bits and
      // green six bits from bit 5, in X1R5G5B5 red sits at bits 10-14 and green has five bits. A
      // 5-bit 31 becomes 248, so the lost low bits plus JPEG error fit within 12.
      const int r = c.bits == 6 ? (px >> 11) << 3 : ((px >> 10) & 0x1F) << 3;
      const int g = c.bits == 6 ? ((px >> 5) & 0x3F) << 2 : ((px >> 5) & 0x1F) << 3;
      const int b = (px & 0x1F) << 3;
      EXPECT_NEAR(r, want.r, 12);
      EXPECT_NEAR(g, want.g, 12);
      EXPECT_NEAR(b, want.b, 12);
    }
  }
}

// The reader ends the player as soon as the last frame is decoded: a caller
// that only waits for the picture after that still gets it.
TEST_F(HnmMovie, TheLastPictureIsShownWhenThePlayerHasAlreadyEnded) {
  // Ending closes the player: the picture, JPEG or one kept in the video
  // decoder's planes, and its frame count outlive that.
  constexpr int32_t w = 32, h = 16;
  // With one-frame movies, two ticks decode the only picture and the player ends. The wait that
  // comes afterwards still reports the new frame and stops the movie, and Upload still draws the
  // picture.
  for (const Picture kind : {Picture::Jpeg, Picture::Xvid}) {
    SCOPED_TRACE(kind == Picture::Jpeg ? "jpeg" : "xvid");
    const std::string path = WritePatternMovie("movie_last.hnm", kind, 1, w, h);
    CHnmMovie movie;
    movie.Open(path.c_str());
    ASSERT_EQ(movie.Start(), 0);
    movie.GetPlayer()->ManualTick();
    movie.GetPlayer()->ManualTick();
    for (int i = 0; i < 2000 && movie.GetPlayer()->IsRunning(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(movie.GetPlayer()->IsRunning());
    movie.WaitFrame();
    EXPECT_TRUE(movie.HasNewFrame());
    EXPECT_EQ(movie.GetState(), CMovie::kStopped);
    Target screen(w, h, CPixelFormat::A8R8G8B8);
    ASSERT_EQ(movie.Upload(&screen.surface, CRectangle(0, h - 1, w - 1, 0), false), 1);
    ExpectPattern(screen, 0, 0, 0, w, h, kind == Picture::Jpeg ? 4 : 12);
    EXPECT_EQ(movie.GetCurrentFrame(), 1);
  }
}

TEST_F(HnmMovie, TextureRectangleAndBordersOfAScreen) {
  const std::string path = WritePatternMovie("movie_640.hnm", Picture::Jpeg, 1, 640, 480);
  CHnmMovie movie;
  movie.Open(path.c_str());
  movie.SetFillColor(0xFF102030);
  ASSERT_EQ(movie.Start(), 0);
  float rect[4];
  movie.GetTextureRect(rect);
  EXPECT_FLOAT_EQ(rect[0], 0.0f);
  EXPECT_FLOAT_EQ(rect[1], 0.0f);
  // 640 / 1024 = 0.625 and 480 / 512 = 0.9375, the same power-of-two rounding as the 64 x 48 case.
  EXPECT_FLOAT_EQ(rect[2], 0.625f);
  EXPECT_FLOAT_EQ(rect[3], 0.9375f);

  movie.GetPlayer()->ManualTick();
  movie.GetPlayer()->ManualTick();
  movie.WaitFrame();
  CHnmMovie::SetScreenSize(1024, 768);
  Target screen(1024, 768, CPixelFormat::A8R8G8B8);
  // Centred on the 1024 x 768 screen: (1024 - 640) / 2 = 192 and (768 - 480) / 2 = 144, so right =
  // 192 + 639 = 831 and bottom = 144 + 479 = 623.
  const CRectangle place(144, 623, 831, 192);  // top, bottom, right, left
  // Passing true fills everything outside the rectangle with the fill colour.
  ASSERT_EQ(movie.Upload(&screen.surface, place, true), 1);
  const uint32_t fill = 0x102030;
  struct Point {
    int32_t x, y;
  };
  // One point in each band, including the row or column just outside the picture: (1023, 143)
  // above, (500, 624) below, (191, 623) left and (832, 144) right; alpha is masked off.
  for (const Point p : {Point{0, 0}, Point{1023, 143}, Point{500, 624}, Point{1023, 767}, Point{0, 300},
                        Point{191, 623}, Point{832, 144}, Point{1023, 400}})
    EXPECT_EQ(screen.Pixel32(p.x, p.y) & 0xFFFFFF, fill) << p.x << "," << p.y;
  ExpectPattern(screen, 0, 192, 144, 640, 480, 4);
  // The picture covers the bands' inner rows and columns.
  EXPECT_NE(screen.Pixel32(192, 144) & 0xFFFFFF, fill);
  EXPECT_NE(screen.Pixel32(831, 623) & 0xFFFFFF, fill);
}

TEST_F(HnmMovie, PictureThatDoesNotFitIsNotDrawn) {
  const std::string path = WritePatternMovie("movie_fit.hnm", Picture::Jpeg, 3, 32, 16);
  CHnmMovie movie;
  movie.Open(path.c_str());
  ASSERT_EQ(movie.Start(), 0);
  // This first tick after Start decodes nothing; each loop tick then brings one of the three
  // frames.
  movie.GetPlayer()->ManualTick();
  Target screen(40, 20, CPixelFormat::A8R8G8B8);
  // Too low, above the top, too far right: each with a new picture.
  for (const CRectangle r : {CRectangle(8, 23, 39, 8), CRectangle(-1, 14, 31, 0), CRectangle(0, 15, 40, 9)}) {
    // In order the rectangles have bottom 23 below the 20-row screen, top -1 above it, and right
    // 40 past column 39; each gets a fresh picture, so Upload has something to draw.
    movie.GetPlayer()->ManualTick();
    movie.WaitFrame();
    ASSERT_TRUE(movie.HasNewFrame());
    movie.Upload(&screen.surface, r, false);
  }
  // None of the three drew a single pixel: the screen is still all zero.
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(screen.Pixel32(x, y), 0u) << x << "," << y;
}

TEST_F(HnmMovie, StreamSizesOtherThanTheHeaders) {
  // A 64 x 40 stream (not whole macroblocks high) in a movie whose header
  // says 64 x 40, one that says 80 x 48, and one that says only 32 x 16.
  struct Case {
    uint16_t w, h;
    bool drawn;
  };
  // The one encoded 64 x 40 frame goes into every case; only the header size changes.
  hnm_tools::CXvidEncoder encoder(64, 40);
  const std::vector<uint8_t> px = PatternFrame(0, 64, 40);
  const std::vector<uint8_t> frame = encoder.Encode(px.data());
  for (const Case c : {Case{64, 40, true}, Case{80, 48, true}, Case{32, 16, false}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    hnm_tools::CHnmWriter writer;
    writer.width = c.w, writer.height = c.h;
    writer.AddFrame({MakeChunk("XV", 0, frame)});
    const std::string path = TempPath("movie_stream_size.hnm");
    ASSERT_TRUE(writer.Save(path));
    CHnmMovie movie;
    movie.Open(path.c_str());
    ASSERT_EQ(movie.Start(), 0);
    movie.GetPlayer()->ManualTick();
    movie.GetPlayer()->ManualTick();
    movie.WaitFrame();
    Target screen(82, 50, CPixelFormat::A8R8G8B8);
    // The rectangle is the header's size placed at (1, 1). Upload returns 1 in all three cases,
    // but with a 32 x 16 header the larger stream is not drawn.
    ASSERT_EQ(movie.Upload(&screen.surface, CRectangle(1, c.h, c.w, 1), false), 1);
    if (c.drawn) {
      ExpectPattern(screen, 0, 1, 1, 64, 40, 12);
      EXPECT_EQ(screen.Pixel32(66, 20), 0u);  // nothing right of the picture
      EXPECT_EQ(screen.Pixel32(20, 42), 0u);  // nor under it
    } else {
      EXPECT_EQ(screen.Pixel32(10, 8), 0u);
    }
  }
}

TEST_F(HnmMovie, PauseStopAndVolume) {
  const std::string path = WritePatternMovie("movie_pause.hnm", Picture::Jpeg, 3, 32, 16);
  CHnmMovie movie;
  movie.Open(path.c_str());
  EXPECT_TRUE(movie.SetVolume(0.5f));
  EXPECT_EQ(movie.GetPlayer()->GetVolume(), 50);
  // The movie's 0.5 reaches the player as 50. 1.0 would be 100, which CHnmPlayer::SetVolume
  // refuses, yet GetVolume here reports 1.0 while the player keeps 50.
  EXPECT_FALSE(movie.SetVolume(1.0f));  // 100 is refused by the player
  EXPECT_FLOAT_EQ(movie.GetVolume(), 1.0f);
  EXPECT_EQ(movie.GetPlayer()->GetVolume(), 50);
  ASSERT_EQ(movie.Start(), 0);
  movie.Pause(true);
  EXPECT_EQ(movie.GetState(), CMovie::kPaused);
  EXPECT_FALSE(movie.GetPlayer()->IsTimerRunning());
  movie.WaitFrame();  // paused: returns at once
  movie.Pause(false);
  EXPECT_EQ(movie.GetState(), CMovie::kPlaying);
  EXPECT_TRUE(movie.GetPlayer()->IsTimerRunning());
  EXPECT_EQ(movie.Stop(), 0);
  EXPECT_EQ(movie.GetState(), CMovie::kStopped);
  // Stop closes the player, and a second Stop returns 1 as on any stopped movie.
  EXPECT_FALSE(movie.GetPlayer()->IsOpened());
  EXPECT_EQ(movie.Stop(), 1);
}

TEST_F(HnmMovie, RealTimerMovieEndsWhileTheCallerWaits) {
  CHnmPlayer::SetManualTimer(false);
  // The last argument gives 200 frames per second, a 5 ms timer, as in the player tests.
  const std::string path = WritePatternMovie("movie_real.hnm", Picture::Jpeg, 8, 32, 16, 1);
  CHnmMovie movie;
  movie.Open(path.c_str());
  ASSERT_EQ(movie.Start(), 0);
  int waits = 0;
  // Waits until the movie stops, capped at 1000 waits. At least two are needed, so WaitFrame
  // returns for each frame rather than blocking to the end, and all 8 frames are reached.
  while (movie.GetState() == CMovie::kPlaying && waits < 1000) {
    movie.WaitFrame();
    ++waits;
  }
  EXPECT_EQ(movie.GetState(), CMovie::kStopped);
  EXPECT_EQ(movie.GetCurrentFrame(), 8);
  EXPECT_GE(waits, 2);
}

TEST_F(HnmMovie, WaitFrameIsBoundedAndSoundWithoutACardPlaysSilent) {
  // A movie with sound, and the engine's sound manager never opened.
  constexpr int32_t kFrames = 3, kSamples = 200;
  const auto payloads =
      hnm_tools::SplitAdpcmTrack(Sine(kFrames, kSamples, false, 440.0, 5000), kFrames, kSamples, 5000, false);
  ASSERT_EQ(payloads.size(), 3u);
  hnm_tools::CHnmWriter writer;
  writer.width = 32, writer.height = 16;
  writer.soundFlag = 1;
  for (int32_t k = 0; k < kFrames; ++k) {
    const std::vector<uint8_t> px = PatternFrame(k, 32, 16);
    writer.AddFrame({MakeChunk("JP", 0, hnm_tools::EncodeJpeg(px.data(), 32, 16)),
                     MakeChunk("AA", 0, payloads[static_cast<size_t>(k)])});
  }
  const std::string path = TempPath("movie_sound.hnm");
  ASSERT_TRUE(writer.Save(path));
  CHnmMovie movie;
  movie.Open(path.c_str());
  EXPECT_EQ(movie.Start(), 6);  // the stream was refused...
  EXPECT_EQ(movie.GetState(), CMovie::kPlaying);
  ASSERT_TRUE(movie.GetPlayer()->IsRunning());  // ...but the pictures go on
  const auto before = std::chrono::steady_clock::now();
  movie.WaitFrame();  // no tick: the wait gives up
  // The give-up takes at least 900 ms and leaves the movie playing with no new frame.
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(900));
  EXPECT_FALSE(movie.HasNewFrame());
  EXPECT_EQ(movie.GetState(), CMovie::kPlaying);
  movie.GetPlayer()->ManualTick();
  movie.GetPlayer()->ManualTick();
  movie.WaitFrame();
  EXPECT_EQ(movie.GetCurrentFrame(), 1);
}

}  // namespace
