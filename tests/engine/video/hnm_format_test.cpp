#include "engine/video/hnm_format.h"
#include "tools/video/hnm_writer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint8_t> RawChunk(uint32_t size, const char* tag, uint8_t index, uint8_t padding, size_t room) {
  std::vector<uint8_t> c(room, 0xAB);
  for (int i = 0; i < 4; ++i) c[static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (8 * i));
  c[4] = static_cast<uint8_t>(tag[0]);
  c[5] = static_cast<uint8_t>(tag[1]);
  c[6] = index;
  c[7] = padding;
  return c;
}

TEST(HnmHeader, DecodesTheFieldsThatMeanSomething) {
  uint8_t bytes[hnm::kHeaderSize] = {};
  bytes[4] = 1;
  bytes[5] = 0;
  bytes[6] = 1;
  bytes[8] = 0x80, bytes[9] = 0x02;    // 640
  bytes[10] = 0xE0, bytes[11] = 0x01;  // 480
  bytes[16] = 0x2C, bytes[17] = 0x01;  // 300
  const hnm::Header h = hnm::Header::Decode(bytes);
  EXPECT_EQ(h.channelOrder, 1);
  EXPECT_EQ(h.trackCount, 1);  // 0 counts as 1
  EXPECT_EQ(h.soundFlag, 1);
  EXPECT_EQ(h.width, 640);
  EXPECT_EQ(h.height, 480);
  EXPECT_EQ(h.frameCount, 300);
}

TEST(HnmHeader, FrameRateFromTheDuration) {
  struct Case {
    uint16_t duration;
    float rate;
  };
  for (const Case c : {Case{0, 15.0f}, Case{8, 25.0f}, Case{13, 200.0f / 13.0f}, Case{1, 200.0f}}) {
    uint8_t bytes[hnm::kHeaderSize] = {};
    bytes[24] = static_cast<uint8_t>(c.duration);
    EXPECT_FLOAT_EQ(hnm::Header::Decode(bytes).FrameRate(), c.rate) << c.duration;
  }
}

TEST(HnmChunk, PayloadLengthFollowsSizeAndPadding) {
  struct Case {
    uint32_t size;
    uint8_t padding;
    uint32_t rounded;
    uint32_t payload;
  };
  const Case cases[] = {
      {13, 0, 16, 5}, {13, 3, 16, 5}, {13, 0xFF, 16, 5},  // unaligned: the padding byte is ignored
      {16, 3, 16, 5}, {16, 0, 16, 8}, {16, 0xFC, 16, 8},  // aligned: its low two bits count
      {8, 3, 8, 0},                                         // never negative
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hnm::RoundedChunkSize(c.size), c.rounded) << c.size;
    EXPECT_EQ(hnm::PayloadLength(c.size, c.padding), c.payload) << c.size << "/" << int(c.padding);
  }
}

TEST(HnmChunk, FindsTheFirstChunkOfTagAndIndex) {
  using hnm_tools::Chunk;
  auto chunk = [](const char* tag, uint8_t index, std::vector<uint8_t> payload) {
    Chunk c;
    c.tag[0] = tag[0], c.tag[1] = tag[1];
    c.index = index;
    c.payload = std::move(payload);
    return hnm_tools::EncodeChunk(c);
  };
  std::vector<uint8_t> area;
  for (const auto& c : {chunk("AA", 1, {1, 2, 3}), chunk("IX", 0, {9}), chunk("XV", 0, {4, 5, 6, 7, 8}),
                        chunk("AA", 0, {10}), chunk("XV", 0, {11})})
    area.insert(area.end(), c.begin(), c.end());

  hnm::Chunk found;
  ASSERT_TRUE(hnm::FindChunk(area.data(), area.size(), "XV", 0, &found));
  EXPECT_EQ(std::vector<uint8_t>(found.data, found.data + found.size), (std::vector<uint8_t>{4, 5, 6, 7, 8}));
  ASSERT_TRUE(hnm::FindChunk(area.data(), area.size(), "AA", 1, &found));
  EXPECT_EQ(found.size, 3u);
  EXPECT_FALSE(hnm::FindChunk(area.data(), area.size(), "AA", 2, &found));
  EXPECT_FALSE(hnm::FindChunk(area.data(), area.size(), "JP", 0, &found));

  // The sound lookup: the track's own chunk, then track 0, then "BB".
  ASSERT_TRUE(hnm::FindAdpcmChunk(area.data(), area.size(), 1, &found));
  EXPECT_EQ(found.data[0], 1);
  ASSERT_TRUE(hnm::FindAdpcmChunk(area.data(), area.size(), 3, &found));
  EXPECT_EQ(found.data[0], 10);
  const std::vector<uint8_t> shared = chunk("BB", 0, {42});
  ASSERT_TRUE(hnm::FindAdpcmChunk(shared.data(), shared.size(), 1, &found));
  EXPECT_EQ(found.data[0], 42);
}

TEST(HnmChunk, DamagedChunksEndTheWalkInsideTheArea) {
  hnm::Chunk found;
  // A chunk claiming more than the area holds.
  std::vector<uint8_t> area = RawChunk(400, "XV", 0, 0, 32);
  EXPECT_FALSE(hnm::FindChunk(area.data(), area.size(), "XV", 0, &found));
  // A chunk shorter than its own header would loop for ever or step back.
  area = RawChunk(0, "AA", 0, 0, 16);
  EXPECT_FALSE(hnm::FindChunk(area.data(), area.size(), "XV", 0, &found));
  area = RawChunk(3, "XV", 0, 0, 16);
  EXPECT_FALSE(hnm::FindChunk(area.data(), area.size(), "XV", 0, &found));
  // An area too short for a chunk header.
  EXPECT_FALSE(hnm::FindChunk(area.data(), 7, "XV", 0, &found));
  // The last chunk may end on its unrounded size.
  area = RawChunk(13, "JP", 0, 0, 13);
  ASSERT_TRUE(hnm::FindChunk(area.data(), area.size(), "JP", 0, &found));
  EXPECT_EQ(found.size, 5u);
  // An aligned chunk that fills the area exactly.
  area = RawChunk(12, "JP", 0, 0, 12);
  ASSERT_TRUE(hnm::FindChunk(area.data(), area.size(), "JP", 0, &found));
  EXPECT_EQ(found.size, 4u);
}

TEST(HnmWriter, ChunksAreAlignedWithTheirPaddingCount) {
  hnm_tools::Chunk c;
  c.tag[0] = 'J', c.tag[1] = 'P';
  c.payload = {1, 2, 3, 4, 5};
  c.paddingHigh = 0xA8;
  const std::vector<uint8_t> bytes = hnm_tools::EncodeChunk(c);
  ASSERT_EQ(bytes.size(), 16u);
  EXPECT_EQ(bytes[0], 13);
  EXPECT_EQ(bytes[7], 0xA8 | 3);
  hnm::Chunk found;
  ASSERT_TRUE(hnm::FindChunk(bytes.data(), bytes.size(), "JP", 0, &found));
  EXPECT_EQ(found.size, 5u);
}

}  // namespace
