#include "engine/audio/adpcm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

class AdpcmTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Adpcm_Init(ADPCM_LIBRARY_VERSION), 0); }

  static std::vector<uint8_t> Encode(const std::vector<int16_t>& pcm, int stereo) {
    const uint32_t bytes = static_cast<uint32_t>(pcm.size() * 2);
    uint32_t size = 0;
    EXPECT_EQ(Adpcm_GetEncodedSize(bytes, &size, stereo), 0);
    std::vector<uint8_t> image(size);
    EXPECT_EQ(Adpcm_Encode(pcm.data(), bytes, image.data(), size, 22050, stereo), 0);
    return image;
  }
  static std::vector<int16_t> Decode(const std::vector<uint8_t>& image) {
    uint32_t pcmSize = 0;
    int frequency = 0, stereo = 0;
    EXPECT_EQ(Adpcm_ReadHeader(image.data(), &pcmSize, &frequency, &stereo), 0);
    std::vector<int16_t> pcm(pcmSize / 2 + 1, 0x5A5A);
    EXPECT_EQ(Adpcm_DecodeAll(image.data(), pcm.data()), 0);
    pcm.resize(pcmSize / 2);
    return pcm;
  }
  static int32_t Word(const std::vector<uint8_t>& image, size_t offset) {
    int32_t v;
    std::memcpy(&v, &image[offset], 4);
    return v;
  }
};

TEST_F(AdpcmTest, RoundTripsStayWithinTheStepBound) {
  std::mt19937 rng(7);
  for (int stereo : {0, 1}) {
    const size_t frames = 5001;
    std::vector<int16_t> pcm(frames * (stereo ? 2 : 1));
    for (size_t i = 0; i < frames; ++i)
      for (int c = 0; c <= stereo; ++c)
        pcm[i * (stereo ? 2 : 1) + static_cast<size_t>(c)] = static_cast<int16_t>(
            std::lrint(12000 * std::sin(2 * M_PI * (440.0 + 100 * c) * static_cast<double>(i) / 22050.0)));
    const auto image = Encode(pcm, stereo);
    const auto decoded = Decode(image);
    ASSERT_EQ(decoded.size(), pcm.size());
    // A smooth tone is tracked closely once the step has adapted.
    double error = 0, signal = 0;
    for (size_t i = 200; i < pcm.size(); ++i) {
      error += std::pow(decoded[i] - pcm[i], 2);
      signal += std::pow(pcm[i], 2);
    }
    EXPECT_GT(10 * std::log10(signal / error), 25.0) << "stereo " << stereo;
    EXPECT_EQ(Word(image, 24), stereo ? pcm[1] : 0);
    EXPECT_EQ(Word(image, 20), pcm[0]);
    EXPECT_EQ(Word(image, 12), static_cast<int32_t>(frames));
    EXPECT_EQ(std::memcmp(image.data(), "ZORL_APC1.20", 12), 0);
  }
}

TEST_F(AdpcmTest, FullScaleSquareWaveNeverLeavesSixteenBits) {
  std::vector<int16_t> pcm(4000);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = (i / 3) % 2 ? 32767 : -32768;
  const auto image = Encode(pcm, 0);
  // Decoding without clamping equals the encoder's reconstructions: decoding
  // in two halves from a saved state gives the same samples as all at once.
  const auto all = Decode(image);
  AdpcmDecoderState state;
  ASSERT_EQ(Adpcm_InitDecoder(image.data(), &state), 0);
  std::vector<int16_t> parts(pcm.size());
  int16_t* out = parts.data();
  uint32_t missing = 0;
  ASSERT_EQ(Adpcm_Decode(&out, &state, 1999, &missing), 0);
  ASSERT_EQ(Adpcm_Decode(&out, &state, 3000, &missing), 0);
  EXPECT_EQ(missing, 999u);
  EXPECT_EQ(parts, all);
  // Replaying the codes with a wide predictor: every reconstruction stays
  // inside 16 bits, and the decoder's samples are exactly those.
  static const int steps[89] = {
      7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
      31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
      130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
      544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
      2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
      9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
  static const int indexStep[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
  int64_t predictor = Word(image, 20);
  int index = 0;
  for (size_t i = 0; i < pcm.size(); ++i) {
    const uint8_t byte = image[32 + i / 2];
    const int code = i % 2 ? byte & 0xF : byte >> 4;
    const int step = steps[index];
    int delta = step >> 3;
    if (code & 4) delta += step;
    if (code & 2) delta += step >> 1;
    if (code & 1) delta += step >> 2;
    predictor += (code & 8) ? -delta : delta;
    ASSERT_GE(predictor, -32768) << i;
    ASSERT_LE(predictor, 32767) << i;
    ASSERT_EQ(all[i], predictor) << i;
    index = std::clamp(index + indexStep[code & 7], 0, 88);
  }
}

TEST_F(AdpcmTest, SizesPackingAndArgumentErrors) {
  uint32_t size = 0;
  EXPECT_EQ(Adpcm_GetEncodedSize(4000, &size, 0), 0);
  EXPECT_EQ(size, 1033u);
  std::vector<int16_t> pcm(2000, 100);
  std::vector<uint8_t> image(1033);
  EXPECT_EQ(Adpcm_Encode(pcm.data(), 4000, image.data(), 1032, 22050, 0), 8);

  // Three mono samples: the header and two code bytes, the last half empty.
  const int16_t three[3] = {1000, 1100, 900};
  ASSERT_EQ(Adpcm_GetEncodedSize(6, &size, 0), 0);
  std::vector<uint8_t> small(size + 4, 0xEE);
  ASSERT_EQ(Adpcm_Encode(three, 6, small.data(), size, 8000, 0), 0);
  EXPECT_EQ(small[33] & 0x0F, 0);
  EXPECT_EQ(small[34], 0xEE);

  struct Case {
    int result, expected;
  } cases[] = {
      {Adpcm_GetEncodedSize(0, &size, 0), 4},
      {Adpcm_GetEncodedSize(6, &size, 1), 3},
      {Adpcm_GetEncodedSize(8, nullptr, 1), 9},
      {Adpcm_Encode(nullptr, 4, image.data(), 34, 1, 0), 6},
      {Adpcm_Encode(pcm.data(), 4, nullptr, 34, 1, 0), 10},
      {Adpcm_ReadHeader(image.data(), nullptr, nullptr, nullptr), 5},
      {Adpcm_InitDecoder(nullptr, nullptr), 10},
      {Adpcm_EncodeBlock(nullptr, pcm.data()), 12},
      {Adpcm_GetErrorText(17, nullptr), 15},
      {Adpcm_GetErrorText(3, nullptr), 16},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].result, cases[i].expected) << "case " << i;
  char text[ADPCM_ERROR_TEXT_SIZE];
  ASSERT_EQ(Adpcm_GetErrorText(13, text), 0);
  EXPECT_STREQ(text, "Adpcm Error : File is not a valid APC file.");
}

TEST_F(AdpcmTest, HeadersAndPartialDecodes) {
  std::vector<int16_t> pcm(80, 500);
  auto image = Encode(pcm, 1);  // 40 stereo frames
  AdpcmDecoderState state;
  ASSERT_EQ(Adpcm_InitDecoder(image.data(), &state), 0);
  std::vector<int16_t> out(400);
  int16_t* p = out.data();
  uint32_t missing = 0;
  ASSERT_EQ(Adpcm_Decode(&p, &state, 100, &missing), 0);
  EXPECT_EQ(missing, 60u);
  EXPECT_EQ(p - out.data(), 80);
  ASSERT_EQ(Adpcm_Decode(&p, &state, 100, &missing), 0);
  EXPECT_EQ(missing, 100u);

  uint32_t pcmSize = 0;
  int frequency = 0, stereo = 0;
  image[28] = 3;  // only bit 0 counts
  ASSERT_EQ(Adpcm_ReadHeader(image.data(), &pcmSize, &frequency, &stereo), 0);
  EXPECT_EQ(stereo, 1);
  EXPECT_EQ(pcmSize, 160u);
  EXPECT_EQ(frequency, 22050);
  std::memcpy(&image[8], "1.21", 4);
  EXPECT_EQ(Adpcm_ReadHeader(image.data(), &pcmSize, &frequency, &stereo), 14);
  image[0] = 'X';
  EXPECT_EQ(Adpcm_InitDecoder(image.data(), &state), 13);
}

TEST_F(AdpcmTest, SizedReadersStayInsideTheImage) {
  std::vector<int16_t> pcm(1000, -300);
  auto image = Encode(pcm, 0);
  uint32_t pcmSize = 0;
  int frequency = 0, stereo = 0;
  EXPECT_EQ(Adpcm_ReadHeaderSized(image.data(), 31, &pcmSize, &frequency, &stereo), 13);
  // A truncated image decodes only the frames whose codes are present.
  AdpcmDecoderState state;
  ASSERT_EQ(Adpcm_InitDecoderSized(image.data(), 32 + 10, &state), 0);
  EXPECT_EQ(state.totalFrames, 20u);
  std::vector<int16_t> out(20);
  ASSERT_EQ(Adpcm_DecodeAllSized(image.data(), 32 + 10, out.data(), out.size() * 2), 0);
  // A negative frame count is refused.
  const int32_t negative = -5;
  std::memcpy(&image[12], &negative, 4);
  EXPECT_EQ(Adpcm_ReadHeaderSized(image.data(), image.size(), &pcmSize, &frequency, &stereo), 13);
}

TEST(AdpcmInit, EverythingWaitsForTheRightVersion) {
  // Runs in its own process under CTest, so the codec starts uninitialised.
  uint32_t size = 0;
  char text[ADPCM_ERROR_TEXT_SIZE];
  EXPECT_EQ(Adpcm_Init(181), 1);
  EXPECT_EQ(Adpcm_GetEncodedSize(4000, &size, 0), 2);
  EXPECT_EQ(Adpcm_GetErrorText(0, text), 2);
  EXPECT_EQ(Adpcm_Init(182), 0);
  EXPECT_EQ(Adpcm_GetEncodedSize(4000, &size, 0), 0);
}

}  // namespace
