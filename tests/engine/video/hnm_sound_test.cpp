// The movie's sound through the engine's sound library, mixed by hand: the
// pictures follow the sound that has played.
#include "engine/audio/sound_manager.h"
#include "engine/video/hnm_player.h"
#include "hnm_fixture.h"
#include "tests/engine/audio/audio_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace hnm_test;

class HnmSoundLibrary : public audiotest::AudioFixture {};

TEST_F(HnmSoundLibrary, PicturesFollowThePlayedSound) {
  // 22050 Hz mono at 25 frames per second: 882 samples a frame, the mixer's
  // own rate, so one frame of sound is 882 mixed frames.
  constexpr int32_t kFrames = 40, kSamples = 882, kRate = 22050;
  const std::vector<int16_t> pcm = Sine(kFrames, kSamples, false, 441.0, kRate);
  const auto payloads = hnm_tools::SplitAdpcmTrack(pcm, kFrames, kSamples, kRate, false);
  ASSERT_EQ(payloads.size(), static_cast<size_t>(kFrames));
  hnm_tools::CHnmWriter writer;
  writer.width = 16, writer.height = 8;
  writer.frameDuration = 8;
  writer.soundFlag = 1;
  const std::vector<uint8_t> px = PatternFrame(0, 16, 8);
  const std::vector<uint8_t> jpeg = hnm_tools::EncodeJpeg(px.data(), 16, 8);
  for (int32_t k = 0; k < kFrames; ++k)
    writer.AddFrame({MakeChunk("JP", 0, jpeg), MakeChunk("AA", 0, payloads[static_cast<size_t>(k)])});
  const std::string path = TempPath("library.hnm");
  ASSERT_TRUE(writer.Save(path));

  CSoundManager& m = Open(CSM_OPEN_2D | CSM_OPEN_POLLED);
  CHnmPlayer player;
  ASSERT_EQ(player.Init(CHnmPlayer::kInterfaceVersion, 0, &m), 0);
  ASSERT_EQ(player.Open(path.c_str(), 0), 0);
  std::vector<uint8_t> target(16 * 8 * 4);
  auto event = player.CreateFrameEvent();
  ASSERT_EQ(player.Play(target.data(), 16), 0);
  ASSERT_TRUE(player.HasSound());
  auto* stream = static_cast<CSMStream*>(player.GetStream());
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->segmentSize, static_cast<DWORD>(kSamples * 2));
  EXPECT_EQ(stream->segmentCount, 32u);
  EXPECT_EQ(player.GetDecodeIndex(), 1);  // frame 0 came with the stream's first fill

  double power = 0;
  for (int32_t k = 1; k <= 6; ++k) {
    // One frame's worth of sound, in small steps, with the notifications
    // checked as the library's poll would.
    for (int done = 0; done < kSamples; done += 126) {
      const auto out = Render(126);
      for (size_t i = 0; i < out.size(); i += 2) power += static_cast<double>(out[i]) * out[i];
      for (int n = 0; n < 3; ++n) m.CheckNotifications(stream->buffer);
    }
    EXPECT_EQ(player.GetDecodeIndex(), 1 + k) << "after " << k << " frames of sound";
  }
  EXPECT_GT(power, 1e6);  // the sine was heard
  player.Close();
  EXPECT_FALSE(player.IsOpened());
}

}  // namespace
