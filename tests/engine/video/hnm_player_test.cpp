/*
 * Exercises CHnmPlayer on its own: the result codes of Init, Open and Play, the pixel kinds,
 * picture decoding paced by the timer or by a sound stream, damaged files, and the PCM it hands to
 * a fake sound output. Playing runs the usual order: Init, then Open, a pixel buffer,
 * CreateFrameEvent and Play. Each decoded picture raises the frame event and bumps GetDecodeIndex.
 * Without sound, each tick of the manual or real timer decodes one frame, and the first tick after
 * a start or resume decodes nothing. With sound the timer stays off, and each segment the stream
 * takes decodes the next frame, so sound checks compare bytes against a reference decoding of the
 * whole track.
 */
#include "engine/audio/adpcm.h"
#include "engine/video/hnm_player.h"
#include "hnm_fixture.h"
#include "platform/win32/win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

namespace {

using namespace hnm_test;

// Size of most test movies; Jpeg and Playing::At assume it.
constexpr int32_t kW = 32;
constexpr int32_t kH = 16;

// Writes the bytes as they are, for files the writer cannot build: junk, too short or with bytes
// added after the frames.
std::string WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = TempPath(name);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return path;
}

// Frame k of the quadrant pattern as a kW x kH JPEG.
std::vector<uint8_t> Jpeg(int32_t k) {
  const std::vector<uint8_t> px = PatternFrame(k, kW, kH);
  return hnm_tools::EncodeJpeg(px.data(), kW, kH);
}

// A player opened on a file and set to play into a buffer of 24-bit pixels.
struct Playing {
  CHnmPlayer player;
  std::vector<uint8_t> pixels;
  std::shared_ptr<CHnmEvent> event;
  // sound may be null; a movie with sound then makes Play return 6, as the refused-stream test
  // shows.
  explicit Playing(CHnmSoundOutput* sound = nullptr) { player.Init(CHnmPlayer::kInterfaceVersion, 0, sound); }
  int32_t Start(const std::string& path, int32_t w = kW, int32_t h = kH) {
    // Returns Open's code unchanged when it fails, else Play's; the buffer has room for 4 bytes a
    // pixel, enough for every kind, and the event exists before Play starts.
    const int32_t opened = player.Open(path.c_str(), 0);
    if (opened != 0) return opened;
    pixels.assign(static_cast<size_t>(w) * h * 4, 0);
    event = player.CreateFrameEvent();
    return player.Play(pixels.data(), 16);
  }
  // Reads 3 bytes a pixel with rows of kW pixels, the layout kind 0 writes for JPEG pictures, so
  // it is right only for kW-wide movies.
  const uint8_t* At(int32_t x, int32_t y) const { return &pixels[(static_cast<size_t>(y) * kW + x) * 3]; }
};

// ---- Opening -------------------------------------------------------------------

TEST(HnmPlayerOpen, ResultCodes) {
  CHnmPlayer player;
  // An unknown interface version is refused with 5.
  EXPECT_EQ(player.Init(9999, 0, static_cast<CHnmSoundOutput*>(nullptr)), 5);
  ASSERT_EQ(player.Init(CHnmPlayer::kInterfaceVersion, 0, static_cast<CHnmSoundOutput*>(nullptr)), 0);

  // 2 for a file that cannot be opened, 3 for one too short for a header.
  EXPECT_EQ(player.Open(TempPath("missing.hnm").c_str(), 0), 2);
  EXPECT_EQ(player.Open(WriteBytes("ten.hnm", std::vector<uint8_t>(10, 0)).c_str(), 0), 3);
  EXPECT_FALSE(player.IsOpened());
  // Junk read as a header asks for a 30840 x 30840 picture: no frame buffer
  // is made for it; the largest one the decoders take opens.
  EXPECT_EQ(player.Open(WriteBytes("junk.hnm", std::vector<uint8_t>(4096, 'x')).c_str(), 0), 1);
  EXPECT_FALSE(player.IsOpened());
  // A picture kLargestPicture wide and 8 high still opens.
  const std::string largest = WritePatternMovie("largest.hnm", Picture::Jpeg, 1, CHnmPlayer::kLargestPicture, 8);
  ASSERT_EQ(player.Open(largest.c_str(), 0), 0);
  EXPECT_EQ(player.GetWidth(), CHnmPlayer::kLargestPicture);
  player.Close();
  EXPECT_EQ(player.Play(nullptr, 16), 3);  // nothing open

  const std::string good = WritePatternMovie("open.hnm", Picture::Jpeg, 2, kW, kH);
  // Pixel kind 7 is refused with 10 and nothing stays open; a second Open on an open player
  // returns 2, the same code as a missing file.
  EXPECT_EQ(player.Open(good.c_str(), 7), 10);
  EXPECT_FALSE(player.IsOpened());
  ASSERT_EQ(player.Open(good.c_str(), 0), 0);
  EXPECT_EQ(player.Open(good.c_str(), 0), 2);  // already open
  EXPECT_EQ(player.GetWidth(), kW);
  EXPECT_EQ(player.GetHeight(), kH);
  EXPECT_EQ(player.GetFrameCount(), 2);
  EXPECT_FLOAT_EQ(player.GetFrameRate(), 25.0f);
  player.Close();
  EXPECT_FALSE(player.IsOpened());
}

TEST(HnmPlayerOpen, PixelFormatKinds) {
  struct Case {
    int32_t kind, bytes, green;
  };
  const std::string path = WritePatternMovie("kinds.hnm", Picture::Jpeg, 1, kW, kH);
  // Kind 0 reports 0 bytes a pixel and 0 green bits; kind 1 is 4 bytes with 8 green bits, kinds 2
  // and 3 are 2 bytes with 5 and 6 green bits.
  for (const Case c : {Case{0, 0, 0}, Case{1, 4, 8}, Case{2, 2, 5}, Case{3, 2, 6}}) {
    CHnmPlayer player;
    player.Init(CHnmPlayer::kInterfaceVersion, 0, static_cast<CHnmSoundOutput*>(nullptr));
    ASSERT_EQ(player.Open(path.c_str(), c.kind), 0);
    EXPECT_EQ(player.GetBytesPerPixel(), c.bytes) << c.kind;
    EXPECT_EQ(player.GetGreenBits(), c.green) << c.kind;
  }
  CHnmPlayer closed;
  // SetPixelFormat before any Open returns 2.
  EXPECT_EQ(closed.SetPixelFormat(1), 2);
}

// ---- Silent movies on the timer --------------------------------------------------

TEST(HnmPlayerTimer, JpegFramesDecodeOneTickAtATime) {
  ManualTimer manual;
  const std::string path = WritePatternMovie("jp_frames.hnm", Picture::Jpeg, 5, kW, kH);
  Playing p;
  ASSERT_EQ(p.Start(path), 0);
  EXPECT_TRUE(p.player.IsRunning());
  // 1000 / 25 = 40 ms a frame.
  EXPECT_EQ(p.player.GetTimerPeriod(), 40u);  // 25 frames per second
  EXPECT_TRUE(p.player.IsTimerRunning());

  p.player.ManualTick();  // the first tick after a start shows nothing
  EXPECT_EQ(p.player.GetDecodeIndex(), 0);
  // Wait(0) only polls: the skipped tick did not raise the event.
  EXPECT_FALSE(p.event->Wait(0));
  for (int32_t k = 0; k < 5; ++k) {
    p.player.ManualTick();
    // Each tick decodes exactly one picture into the buffer and raises the event; the index counts
    // pictures decoded, so it reads 1 after the first.
    ASSERT_TRUE(p.event->Wait(1000)) << k;
    EXPECT_EQ(p.player.GetDecodeIndex(), k + 1);
    for (int32_t q = 0; q < 4; ++q) {
      const int32_t x = (q & 1) ? kW * 3 / 4 : kW / 4, y = (q & 2) ? kH * 3 / 4 : kH / 4;
      const Bgr want = QuadrantColour(k, q);
      const uint8_t* got = p.At(x, y);
      EXPECT_NEAR(got[0], want.b, 4) << k << "/" << q;
      EXPECT_NEAR(got[1], want.g, 4) << k << "/" << q;
      EXPECT_NEAR(got[2], want.r, 4) << k << "/" << q;
    }
  }
  // The reader announces the end. (Its wake-up may fall together with the
  // last frame's, which the loop above took: an event holds one signal.)
  for (int i = 0; i < 2000 && p.player.IsRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(p.player.IsRunning());
}

TEST(HnmPlayerTimer, ChannelOrderOfJpegPictures) {
  ManualTimer manual;
  // With these extra arguments the decoded picture comes out red first: byte 0 holds red and byte
  // 2 blue, the reverse of the other tests.
  const std::string path = WritePatternMovie("jp_rgb.hnm", Picture::Jpeg, 1, kW, kH, 8, 1);
  Playing p;
  ASSERT_EQ(p.Start(path), 0);
  p.player.ManualTick();
  p.player.ManualTick();
  ASSERT_EQ(p.player.GetDecodeIndex(), 1);
  const Bgr want = QuadrantColour(0, 0);
  EXPECT_NEAR(p.At(2, 2)[0], want.r, 4);  // red first
  EXPECT_NEAR(p.At(2, 2)[2], want.b, 4);
}

TEST(HnmPlayerTimer, XvidFramesStayInTheDecoder) {
  ManualTimer manual;
  const std::string path = WritePatternMovie("xv_frames.hnm", Picture::Xvid, 3, 64, 48);
  Playing p;
  ASSERT_EQ(p.Start(path, 64, 48), 0);
  p.player.ManualTick();
  for (int32_t k = 0; k < 3; ++k) {
    p.player.ManualTick();
    ASSERT_EQ(p.player.GetDecodeIndex(), k + 1);
    // Kind 0 leaves Xvid pictures in the player's output image, reached through plane pointers and
    // strides; the stride of plane 0 is at least the 64-pixel width.
    const CHnmPlayer::OutputImage* image = p.player.GetOutputImage();
    ASSERT_NE(image->plane[0], nullptr) << k;
    ASSERT_NE(image->plane[1], nullptr);
    EXPECT_GE(image->stride[0], 64);
  }
  // Nothing is written to the caller's buffer.
  EXPECT_EQ(std::count(p.pixels.begin(), p.pixels.end(), 0), static_cast<ptrdiff_t>(p.pixels.size()));
  // The last picture outlives the close, and the next open forgets it.
  p.player.Close();
  EXPECT_NE(p.player.GetOutputImage()->plane[0], nullptr);
  EXPECT_EQ(p.player.GetPictureCount(), 3);
  ASSERT_EQ(p.player.Open(path.c_str(), 0), 0);
  EXPECT_EQ(p.player.GetOutputImage()->plane[0], nullptr);
  EXPECT_EQ(p.player.GetPictureCount(), 0);
}

TEST(HnmPlayerTimer, XvidIntoTheCallersBufferOnlyWhenItFits) {
  ManualTimer manual;
  constexpr int32_t w = 64, h = 48;
  hnm_tools::CXvidEncoder encoder(w, h);
  // honest is false when the header claims 32 x 16 for a 64 x 48 stream; the target is sized from
  // the header as GetWidth x GetHeight x 4.
  for (const bool honest : {true, false}) {
    SCOPED_TRACE(honest ? "header size" : "header smaller than the stream");
    hnm_tools::CHnmWriter writer;
    writer.width = honest ? w : 32;
    writer.height = honest ? h : 16;
    const std::vector<uint8_t> px = PatternFrame(0, w, h);
    writer.AddFrame({MakeChunk("XV", 0, encoder.Encode(px.data()))});
    const std::string path = TempPath("xv_rgb.hnm");
    ASSERT_TRUE(writer.Save(path));
    CHnmPlayer player;
    player.Init(CHnmPlayer::kInterfaceVersion, 0, static_cast<CHnmSoundOutput*>(nullptr));
    ASSERT_EQ(player.Open(path.c_str(), 1), 0);  // 32-bit pixels
    std::vector<uint8_t> target(static_cast<size_t>(player.GetWidth()) * player.GetHeight() * 4, 0);
    player.CreateFrameEvent();
    ASSERT_EQ(player.Play(target.data(), 16), 0);
    player.ManualTick();
    player.ManualTick();
    EXPECT_EQ(player.GetDecodeIndex(), 1);
    // Only when the header matches the stream does the 32-bit picture reach the buffer: the pixel
    // at (48, 36) starts at byte (36 * 64 + 48) * 4 = 9408. Otherwise the buffer stays all zero.
    if (honest) {
      const uint8_t* p = &target[(static_cast<size_t>(h) * 3 / 4 * w + w * 3 / 4) * 4];
      const Bgr want = QuadrantColour(0, 3);
      EXPECT_NEAR(p[0], want.b, 12);
      EXPECT_NEAR(p[1], want.g, 12);
      EXPECT_NEAR(p[2], want.r, 12);
    } else {
      EXPECT_EQ(std::count(target.begin(), target.end(), 0), static_cast<ptrdiff_t>(target.size()));
    }
  }
}

TEST(HnmPlayerTimer, PauseStopsTheTimerAndResumeSkipsItsFirstTick) {
  ManualTimer manual;
  // The trailing 0 gives 15 frames per second: 1000 / 15 in whole milliseconds is 66.
  const std::string path = WritePatternMovie("pause.hnm", Picture::Jpeg, 4, kW, kH, 0);
  Playing p;
  ASSERT_EQ(p.Start(path), 0);
  EXPECT_EQ(p.player.GetTimerPeriod(), 66u);  // 15 frames per second
  p.player.ManualTick();
  p.player.ManualTick();
  EXPECT_EQ(p.player.GetDecodeIndex(), 1);
  // Pause stops only the timer; the player stays running.
  p.player.Pause();
  EXPECT_FALSE(p.player.IsTimerRunning());
  EXPECT_TRUE(p.player.IsRunning());
  p.player.Resume();
  EXPECT_TRUE(p.player.IsTimerRunning());
  // As after Start, the first tick after Resume decodes nothing, and the next one gives frame 2.
  p.player.ManualTick();
  EXPECT_EQ(p.player.GetDecodeIndex(), 1);
  p.player.ManualTick();
  EXPECT_EQ(p.player.GetDecodeIndex(), 2);
}

TEST(HnmPlayerTimer, RealTimerPlaysToTheEnd) {
  // 200 frames per second: a 5 ms timer.
  const std::string path = WritePatternMovie("timer.hnm", Picture::Jpeg, 6, kW, kH, 1);
  Playing p;
  ASSERT_EQ(p.Start(path), 0);
  EXPECT_EQ(p.player.GetTimerPeriod(), 5u);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (p.player.IsRunning() && std::chrono::steady_clock::now() < until) p.event->Wait(100);
  // The loop waits on the event in 100 ms steps with a 10 s deadline; by the end all six pictures
  // are decoded, and Close then stops the timer.
  EXPECT_FALSE(p.player.IsRunning());
  EXPECT_EQ(p.player.GetDecodeIndex(), 6);
  p.player.Close();
  EXPECT_FALSE(p.player.IsTimerRunning());
}

TEST(HnmPlayerTimer, CloseDuringPlaybackEndsEverything) {
  const std::string path = WritePatternMovie("close.hnm", Picture::Jpeg, 40, kW, kH, 1);
  Playing p;
  ASSERT_EQ(p.Start(path), 0);
  p.event->Wait(1000);
  // Start calls Open again, which returns 2 while a movie is open; Play on a running player
  // returns 3, as on a closed one.
  EXPECT_EQ(p.Start(path), 2);  // still open and running
  EXPECT_EQ(p.player.Play(p.pixels.data(), 16), 3);
  p.player.Close();
  EXPECT_FALSE(p.player.IsRunning());
  EXPECT_FALSE(p.player.IsTimerRunning());
  EXPECT_FALSE(p.player.IsOpened());
  p.player.Close();  // twice is harmless
}

TEST(HnmPlayerTimer, VolumeRange) {
  CHnmPlayer player;
  // Volume starts at 100; 100 and -1 are refused and leave it unchanged, while 99 and 0 are kept.
  EXPECT_FALSE(player.SetVolume(100));
  EXPECT_EQ(player.GetVolume(), 100);
  EXPECT_TRUE(player.SetVolume(99));
  EXPECT_EQ(player.GetVolume(), 99);
  EXPECT_FALSE(player.SetVolume(-1));
  EXPECT_TRUE(player.SetVolume(0));
}

// ---- Damaged files -----------------------------------------------------------

TEST(HnmPlayerDamage, FrameWithoutPictureEndsOnError4) {
  ManualTimer manual;
  hnm_tools::CHnmWriter writer;
  writer.width = kW, writer.height = kH;
  // Frame 1 carries only sound chunks, AA and AL, with no picture.
  writer.AddFrame({MakeChunk("JP", 0, Jpeg(0))});
  writer.AddFrame({MakeChunk("AA", 0, {1, 2, 3, 4}), MakeChunk("AL", 0, {5})});
  writer.AddFrame({MakeChunk("JP", 0, Jpeg(2))});
  const std::string path = TempPath("nopicture.hnm");
  ASSERT_TRUE(writer.Save(path));
  Playing p;
  ASSERT_EQ(p.Start(path), 0);
  p.player.ManualTick();
  p.player.ManualTick();
  EXPECT_EQ(p.player.GetDecodeIndex(), 1);
  // Reaching that frame ends the player with error 4 and leaves the index at 1; the event is still
  // raised, so a waiting caller wakes.
  p.player.ManualTick();
  EXPECT_EQ(p.player.GetLastError(), 4);
  EXPECT_EQ(p.player.GetDecodeIndex(), 1);  // not advanced past
  EXPECT_FALSE(p.player.IsRunning());
  EXPECT_TRUE(p.event->Wait(1000));
}

TEST(HnmPlayerDamage, ReaderErrorsEndTheMovie) {
  ManualTimer manual;
  struct Case {
    const char* name;
    int32_t error;
  };
  // cut_body drops the last 10 bytes and cut_word appends two bytes after the last frame, while
  // zero_word and small_word add a raw frame with 0 or 2 as its second argument. Each ends with
  // error 3 except zero_word, which ends with 9.
  for (const Case c : {Case{"cut_body", 3}, Case{"cut_word", 3}, Case{"zero_word", 9}, Case{"small_word", 3}}) {
    SCOPED_TRACE(c.name);
    hnm_tools::CHnmWriter writer;
    writer.width = kW, writer.height = kH;
    writer.AddFrame({MakeChunk("JP", 0, Jpeg(0))});
    std::vector<uint8_t> bytes;
    const std::string what = c.name;
    if (what == "zero_word") {
      writer.AddRawFrame({}, 0);
    } else if (what == "small_word") {
      writer.AddRawFrame({}, 2);
    } else {
      writer.AddFrame({MakeChunk("JP", 0, Jpeg(1))});
    }
    // The header promises three frames, one more than the two written.
    writer.frameCountOverride = 3;
    bytes = writer.Build();
    if (what == "cut_body") bytes.resize(bytes.size() - 10);
    if (what == "cut_word") bytes.push_back(0x10), bytes.push_back(0);
    const std::string path = WriteBytes(std::string(c.name) + ".hnm", bytes);
    Playing p;
    ASSERT_EQ(p.Start(path), 0);
    // The reader reads ahead and stops at the damage on its own: a caller
    // that waits for a picture is woken although no tick came.
    EXPECT_TRUE(p.event->Wait(5000));
    p.player.ManualTick();
    for (int i = 0; i < 3; ++i) p.player.ManualTick();
    for (int i = 0; i < 2000 && p.player.IsRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(p.player.IsRunning());
    EXPECT_EQ(p.player.GetLastError(), c.error);
    // At most the two written frames are decoded before the error.
    EXPECT_LE(p.player.GetDecodeIndex(), 2);
  }
}

TEST(HnmPlayerDamage, OversizedJpegIsNotWrittenPastTheTarget) {
  ManualTimer manual;
  hnm_tools::CHnmWriter writer;
  writer.width = 8, writer.height = 8;  // the header says 8 x 8, the picture is larger
  writer.AddFrame({MakeChunk("JP", 0, Jpeg(0))});
  const std::string path = TempPath("oversized.hnm");
  ASSERT_TRUE(writer.Save(path));
  CHnmPlayer player;
  player.Init(CHnmPlayer::kInterfaceVersion, 0, static_cast<CHnmSoundOutput*>(nullptr));
  ASSERT_EQ(player.Open(path.c_str(), 0), 0);
  // Afterwards every byte is still 0x5A, so the 32 x 16 picture is not written at all, not even
  // clipped to the buffer.
  std::vector<uint8_t> exact(8 * 8 * 3, 0x5A);  // exactly what the header promises
  player.CreateFrameEvent();
  ASSERT_EQ(player.Play(exact.data(), 16), 0);
  player.ManualTick();
  player.ManualTick();
  EXPECT_EQ(std::count(exact.begin(), exact.end(), 0x5A), static_cast<ptrdiff_t>(exact.size()));
}

// ---- Sound -----------------------------------------------------------------------

struct AdpcmMovie {
  std::string path;
  std::vector<int16_t> reference;  // the whole track, decoded
  // Bytes of 16-bit PCM for one frame's sound: 200 samples x 2 bytes = 400 mono, 800 stereo.
  int32_t bytesPerFrame = 0;
};

AdpcmMovie WriteAdpcmMovie(const std::string& name, int32_t frames, bool stereo, uint8_t tracks = 1) {
  // 200 samples at 5000 Hz make 5000 / 200 = 25 frames per second; frameDuration 8 is the value
  // used with that rate in these tests.
  constexpr int32_t kSamples = 200, kRate = 5000;  // 25 frames per second
  AdpcmMovie movie;
  const std::vector<int16_t> pcm = Sine(frames, kSamples, stereo, 440.0, kRate);
  const auto payloads = hnm_tools::SplitAdpcmTrack(pcm, frames, kSamples, kRate, stereo);
  EXPECT_EQ(payloads.size(), static_cast<size_t>(frames));
  hnm_tools::CHnmWriter writer;
  writer.width = kW, writer.height = kH;
  writer.frameDuration = 8;
  writer.soundFlag = 1;
  writer.trackCount = tracks;
  for (int32_t k = 0; k < frames; ++k) {
    std::vector<hnm_tools::Chunk> chunks = {MakeChunk("JP", 0, Jpeg(k))};
    // Track 1 carries the sound of even frames, "AA" 0 of the odd ones but
    // the last, "BB" of the last; the track 0 sound of even frames is noise.
    if (tracks == 2 && k % 2 == 0) {
      // Track 0 gets 0x77 bytes of the same length in even frames, so if they were heard the byte
      // comparison would fail.
      chunks.push_back(MakeChunk("AA", 0, std::vector<uint8_t>(payloads[static_cast<size_t>(k)].size(), 0x77)));
      chunks.push_back(MakeChunk("AA", 1, payloads[static_cast<size_t>(k)]));
    } else if (tracks == 2 && k == frames - 1) {
      chunks.push_back(MakeChunk("BB", 0, payloads[static_cast<size_t>(k)]));
    } else {
      chunks.push_back(MakeChunk("AA", 0, payloads[static_cast<size_t>(k)]));
    }
    writer.AddFrame(chunks);
  }
  movie.path = TempPath(name);
  EXPECT_TRUE(writer.Save(movie.path));
  // The reference: the codec's own decoding of the joined track.
  std::vector<uint8_t> image = payloads[0];
  for (int32_t k = 1; k < frames; ++k)
    image.insert(image.end(), payloads[static_cast<size_t>(k)].begin(), payloads[static_cast<size_t>(k)].end());
  movie.reference.assign(pcm.size(), 0);
  // Adpcm_DecodeAll must return 0; the reference is sized to the sine's sample count.
  EXPECT_EQ(Adpcm_DecodeAll(image.data(), movie.reference.data()), 0);
  // Drops a 32-byte lead from payload 0, divides by 32 and scales by 4; the tests expect 400 for
  // mono and 800 for stereo, with payload 0 carrying the first 32 frames of sound.
  movie.bytesPerFrame = static_cast<int32_t>((payloads[0].size() - 32) / 32 * 4);
  return movie;
}

void ExpectSoundOfFrames(const std::vector<uint8_t>& got, const AdpcmMovie& movie, int32_t firstFrame) {
  const auto* ref = reinterpret_cast<const uint8_t*>(movie.reference.data());
  // The reference is int16 read as bytes, hence the bound of size() * 2; frame 32 of a mono track
  // starts at byte 32 * 400 = 12800.
  const size_t offset = static_cast<size_t>(firstFrame) * static_cast<size_t>(movie.bytesPerFrame);
  ASSERT_LE(offset + got.size(), movie.reference.size() * 2);
  EXPECT_EQ(0, std::memcmp(got.data(), ref + offset, got.size())) << "from frame " << firstFrame;
}

TEST(HnmPlayerSound, AdpcmStreamPacesThePictures) {
  for (const bool stereo : {false, true}) {
    SCOPED_TRACE(stereo ? "stereo" : "mono");
    const AdpcmMovie movie = WriteAdpcmMovie(stereo ? "adpcm_stereo.hnm" : "adpcm_mono.hnm", 6, stereo);
    FakeSound sound;
    Playing p(&sound);
    p.player.SetVolume(42);
    ASSERT_EQ(p.Start(movie.path), 0);
    EXPECT_TRUE(p.player.HasSound());
    // With sound the stream, not the timer, paces the pictures. The stream holds 32 segments of
    // one frame each, and its size counts 6 + 32 frames: (6 + 32) * 400 = 15200 bytes mono.
    EXPECT_FALSE(p.player.IsTimerRunning());
    EXPECT_EQ(sound.volume, 42);
    EXPECT_EQ(sound.flags, 0x2Au);
    EXPECT_EQ(sound.segmentCount, 32u);
    EXPECT_EQ(sound.segmentSize, static_cast<uint32_t>(movie.bytesPerFrame));
    EXPECT_EQ(movie.bytesPerFrame, 200 * 2 * (stereo ? 2 : 1));
    EXPECT_EQ(sound.rate, 5000u);
    EXPECT_EQ(sound.bits, 16u);
    EXPECT_EQ(sound.channels, stereo ? 2u : 1u);
    EXPECT_EQ(sound.size, static_cast<DWORD>((6 + 32) * movie.bytesPerFrame));

    // Opening the stream decoded frame 0 with the first 32 frames of sound.
    EXPECT_EQ(p.player.GetDecodeIndex(), 1);
    EXPECT_TRUE(p.event->Wait(0));
    ExpectSoundOfFrames(sound.first, movie, 0);
    std::vector<uint8_t> segment;
    // Each segment the stream takes decodes one more picture. The buffer opened with frames 0-31,
    // so the segment taken at picture k holds sound from frame 31 + k, e.g. frame 32 for k = 1.
    for (int32_t k = 1; k < 6; ++k) {
      ASSERT_TRUE(sound.Segment(segment));
      EXPECT_EQ(p.player.GetDecodeIndex(), k + 1);
      ExpectSoundOfFrames(segment, movie, 31 + k);
    }
    for (int i = 0; i < 2000 && p.player.IsRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(p.player.IsRunning());
    p.player.Close();
    // Close closes the stream exactly once.
    EXPECT_EQ(sound.closes, 1);
  }
}

TEST(HnmPlayerSound, LastTrackWithFallbacks) {
  // The sound heard must equal the reference, so the player reads track 1 where it is present and
  // track 0 elsewhere, and never the 0x77 noise.
  const AdpcmMovie movie = WriteAdpcmMovie("tracks.hnm", 5, false, 2);
  FakeSound sound;
  Playing p(&sound);
  ASSERT_EQ(p.Start(movie.path), 0);
  ExpectSoundOfFrames(sound.first, movie, 0);
  std::vector<uint8_t> segment;
  for (int32_t k = 1; k < 5; ++k) {
    ASSERT_TRUE(sound.Segment(segment));
    ExpectSoundOfFrames(segment, movie, 31 + k);
  }
}

TEST(HnmPlayerSound, TrackShorterThanItsChunksEndsInSilence) {
  // The ADPCM header of frame 0 counts 33.5 frames of sound; the chunks
  // hold 32 + 3.
  const std::vector<int16_t> pcm = Sine(4, 200, false, 440.0, 5000);
  auto payloads = hnm_tools::SplitAdpcmTrack(pcm, 4, 200, 5000, false);
  ASSERT_EQ(payloads.size(), 4u);
  // 6700 samples is 33.5 frames of 200, written little-endian into bytes 12-15 of payload 0, where
  // the test places the track's sample count.
  const uint32_t counted = 33 * 200 + 100;
  for (int i = 0; i < 4; ++i) payloads[0][12 + static_cast<size_t>(i)] = static_cast<uint8_t>(counted >> (8 * i));
  hnm_tools::CHnmWriter writer;
  writer.width = kW, writer.height = kH;
  writer.soundFlag = 1;
  for (int32_t k = 0; k < 4; ++k)
    writer.AddFrame({MakeChunk("JP", 0, Jpeg(k)), MakeChunk("AA", 0, payloads[static_cast<size_t>(k)])});
  const std::string path = TempPath("short_track.hnm");
  ASSERT_TRUE(writer.Save(path));
  FakeSound sound;
  Playing p(&sound);
  ASSERT_EQ(p.Start(path), 0);
  std::vector<uint8_t> segment;
  // True when every byte from index from onwards is zero.
  auto silent = [](const std::vector<uint8_t>& bytes, size_t from) {
    return std::all_of(bytes.begin() + static_cast<ptrdiff_t>(from), bytes.end(), [](uint8_t b) { return b == 0; });
  };
  // The opening buffer took frames 0-31, so frame 1's segment is samples 6400-6599 and all sound.
  // Frame 2's segment has 100 samples, 200 bytes, then zeros. Frame 3 lies past 6700 and is
  // silent.
  ASSERT_TRUE(sound.Segment(segment));  // frame 1: all of it
  EXPECT_FALSE(silent(segment, 200));
  ASSERT_TRUE(sound.Segment(segment));  // frame 2: half of it, then silence
  EXPECT_FALSE(silent(segment, 0));
  EXPECT_TRUE(silent(segment, 200));
  ASSERT_TRUE(sound.Segment(segment));  // frame 3: nothing left
  EXPECT_TRUE(silent(segment, 0));
  EXPECT_EQ(p.player.GetDecodeIndex(), 4);
}

TEST(HnmPlayerSound, PauseResumeAndVolumeGoToTheStream) {
  const AdpcmMovie movie = WriteAdpcmMovie("stream_ops.hnm", 4, false);
  FakeSound sound;
  Playing p(&sound);
  ASSERT_EQ(p.Start(movie.path), 0);
  // With a stream open, Pause and Resume go to the stream rather than to a timer.
  p.player.Pause();
  EXPECT_TRUE(sound.paused);
  p.player.Resume();
  EXPECT_FALSE(sound.paused);
  EXPECT_TRUE(p.player.SetVolume(30));
  EXPECT_EQ(sound.streamVolume, 30);
  EXPECT_EQ(p.player.GetVolume(), 100);  // sent, not stored
}

TEST(HnmPlayerSound, RefusedStreamPlaysSilentOnTheTimer) {
  ManualTimer manual;
  for (const bool refuseParameters : {true, false}) {
    const AdpcmMovie movie = WriteAdpcmMovie("refused.hnm", 3, false);
    FakeSound sound;
    sound.refuseParameters = refuseParameters;
    sound.refuseStream = !refuseParameters;
    Playing p(&sound);
    // Either refusal, of the parameters or of the stream itself, makes Start return 6; the movie
    // still runs silent on the manual timer, with its first tick skipped.
    EXPECT_EQ(p.Start(movie.path), 6);
    EXPECT_TRUE(p.player.IsRunning());
    EXPECT_FALSE(p.player.HasSound());
    EXPECT_TRUE(p.player.IsTimerRunning());
    p.player.ManualTick();
    p.player.ManualTick();
    EXPECT_EQ(p.player.GetDecodeIndex(), 1);
  }
  // No sound output at all.
  const AdpcmMovie movie = WriteAdpcmMovie("no_output.hnm", 2, false);
  Playing p(nullptr);
  // A null output gives 6 too, and the timer takes over.
  EXPECT_EQ(p.Start(movie.path), 6);
  EXPECT_TRUE(p.player.IsTimerRunning());
}

TEST(HnmPlayerSound, BadAdpcmHeaderPlaysSilentOnTheTimer) {
  ManualTimer manual;
  hnm_tools::CHnmWriter writer;
  writer.width = kW, writer.height = kH;
  writer.soundFlag = 1;
  // 64 zero bytes are not a usable ADPCM header: Start returns 12, the sound output is never
  // opened and the timer paces the movie.
  writer.AddFrame({MakeChunk("JP", 0, Jpeg(0)), MakeChunk("AA", 0, std::vector<uint8_t>(64, 0))});
  writer.AddFrame({MakeChunk("JP", 0, Jpeg(1))});
  const std::string path = TempPath("bad_adpcm.hnm");
  ASSERT_TRUE(writer.Save(path));
  FakeSound sound;
  Playing p(&sound);
  EXPECT_EQ(p.Start(path), 12);
  EXPECT_FALSE(p.player.HasSound());
  EXPECT_TRUE(p.player.IsTimerRunning());
  EXPECT_FALSE(sound.open);
  p.player.ManualTick();
  p.player.ManualTick();
  EXPECT_EQ(p.player.GetDecodeIndex(), 1);
}

TEST(HnmPlayerSound, SoundFlagWithoutSoundChunksPlaysSilent) {
  ManualTimer manual;
  hnm_tools::CHnmWriter writer;
  writer.width = kW, writer.height = kH;
  writer.soundFlag = 1;
  writer.AddFrame({MakeChunk("JP", 0, Jpeg(0))});
  const std::string path = TempPath("flag_no_sound.hnm");
  ASSERT_TRUE(writer.Save(path));
  FakeSound sound;
  Playing p(&sound);
  // A sound flag with no sound chunks is no error: Start returns 0 and the timer runs.
  EXPECT_EQ(p.Start(path), 0);
  EXPECT_FALSE(p.player.HasSound());
  EXPECT_TRUE(p.player.IsTimerRunning());
}

TEST(HnmPlayerSound, OggVorbisStream) {
  // 441 samples at 11025 Hz are 25 frames per second.
  constexpr int32_t kFrames = 40, kSamples = 441, kRate = 11025;  // 25 frames per second
  for (const bool stereo : {false, true}) {
    SCOPED_TRACE(stereo ? "stereo" : "mono");
    const std::vector<int16_t> pcm = Sine(kFrames, kSamples, stereo, 300.0, kRate);
    const auto payloads = hnm_tools::SplitVorbisTrack(pcm, kFrames, kSamples, kRate, stereo);
    ASSERT_EQ(payloads.size(), static_cast<size_t>(kFrames));
    hnm_tools::CHnmWriter writer;
    writer.width = kW, writer.height = kH;
    writer.frameDuration = 8;
    writer.soundFlag = 1;
    const std::vector<uint8_t> picture = Jpeg(0);
    for (int32_t k = 0; k < kFrames; ++k)
      writer.AddFrame({MakeChunk("JP", 0, picture), MakeChunk("OG", 0, payloads[static_cast<size_t>(k)])});
    const std::string path = TempPath(stereo ? "ogg_stereo.hnm" : "ogg_mono.hnm");
    ASSERT_TRUE(writer.Save(path));

    FakeSound sound;
    Playing p(&sound);
    ASSERT_EQ(p.Start(path), 0);
    // The stream carries 16-bit PCM: 441 x 2 = 882 bytes a frame mono, 1764 stereo. Unlike ADPCM,
    // the stream size counts just the 40 frames.
    const int32_t bytesPerFrame = kSamples * (stereo ? 4 : 2);
    EXPECT_EQ(sound.segmentSize, static_cast<uint32_t>(bytesPerFrame));
    EXPECT_EQ(sound.size, static_cast<DWORD>(kFrames * bytesPerFrame));
    EXPECT_EQ(sound.rate, static_cast<DWORD>(kRate));
    EXPECT_EQ(sound.channels, stereo ? 2u : 1u);

    // The decoded sound follows the source within the codec's tolerance.
    std::vector<int16_t> heard(sound.first.size() / 2);
    std::memcpy(heard.data(), sound.first.data(), sound.first.size());
    std::vector<uint8_t> segment;
    for (int32_t k = 1; k < kFrames; ++k) {
      ASSERT_TRUE(sound.Segment(segment)) << k;
      const size_t at = heard.size();
      heard.resize(at + segment.size() / 2);
      std::memcpy(heard.data() + at, segment.data(), segment.size());
    }
    // The first buffer plus 39 one-frame segments hold 40 + 31 frames of samples, so the first
    // buffer held 32 frames, as with ADPCM.
    ASSERT_EQ(heard.size(), static_cast<size_t>(kFrames + 31) * kSamples * (stereo ? 2 : 1));
    double error = 0, power = 0;
    for (size_t i = 0; i < heard.size(); ++i) {
      const double d = static_cast<double>(heard[i]) - pcm[i];
      error += d * d;
      power += static_cast<double>(pcm[i]) * pcm[i];
    }
    // The summed squared difference over the summed squared source must stay under 5%, since
    // Vorbis is lossy.
    EXPECT_LT(error / power, 0.05);
  }
}

}  // namespace
