#include "engine/files/lzss.h"
#include "tools/files/lzss_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Serves coded data from memory through the codec's callbacks.
struct MemorySource {
  Bytes data;
  size_t pos = 0;
  Bytes buffer;
  int requests = 0;

  static const uint8_t* OnBuffer(int32_t requested, int32_t* supplied, void* user) {
    auto* self = static_cast<MemorySource*>(user);
    ++self->requests;
    size_t n = std::min<size_t>(static_cast<size_t>(std::max(requested, 0)), self->data.size() - self->pos);
    self->buffer.assign(self->data.begin() + static_cast<long>(self->pos),
                        self->data.begin() + static_cast<long>(self->pos + n));
    self->buffer.resize(std::max<size_t>(n, 1));
    self->pos += n;
    *supplied = static_cast<int32_t>(n);
    return self->buffer.data();
  }
  static void OnSeek(int32_t offset, void* user) { static_cast<MemorySource*>(user)->pos = static_cast<size_t>(offset); }
};

class Decoder {
 public:
  explicit Decoder(Bytes coded, int32_t bufferSize = 16384) {
    src_.data = std::move(coded);
    EXPECT_EQ(codec_.Init(10000), 0);
    EXPECT_EQ(codec_.SetCallbacks(&MemorySource::OnBuffer, &MemorySource::OnSeek, bufferSize, &src_), 0);
  }
  CLzssStream& codec() { return codec_; }
  // Reads the whole content in pieces of `piece` bytes.
  Bytes ReadAll(size_t length, int32_t piece) {
    Bytes out(length);
    for (size_t at = 0; at < length;) {
      int32_t n = static_cast<int32_t>(std::min<size_t>(piece, length - at));
      EXPECT_EQ(codec_.ReadData(out.data() + at, n), 0) << "at " << at;
      at += static_cast<size_t>(n);
    }
    return out;
  }

 private:
  MemorySource src_;
  CLzssStream codec_;
};

Bytes TextLike(size_t n, uint32_t seed) {
  static const char* words[] = {"the ", "scene ", "Warp_", "Scp\\Global.scp ", "zone ", "\r\n", "item ", "of ", "42 "};
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < n) {
    const char* w = words[rng() % 9];
    out.insert(out.end(), w, w + std::strlen(w));
  }
  out.resize(n);
  return out;
}

Bytes Random(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

// Builds code words from symbols, for streams the encoder would not write.
struct BitStream {
  Bytes out;
  uint32_t word = 0;
  int bits = 0;
  explicit BitStream(int32_t length) { Put32(static_cast<uint32_t>(length)); }
  void Put32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void Bits(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) {
      word = (word << 1) | ((v >> i) & 1);
      if (++bits == 32) {
        Put32(word);
        word = 0;
        bits = 0;
      }
    }
  }
  void Literal(uint8_t b) { Bits(1, 1), Bits(b, 8); }
  void Match(uint32_t p, uint32_t n) { Bits(0, 1), Bits(p, 10), Bits(n, 4); }
  Bytes End() {
    Bits(0, 11);
    if (bits) Put32(word << (32 - bits));
    return out;
  }
};

TEST(Lzss, RoundTripsThroughTheEncoderInAnyPieces) {
  struct Case {
    const char* name;
    Bytes content;
  } cases[] = {
      {"empty", {}},
      {"one byte", {0x41}},
      {"sixteen bytes, stored", Bytes(16, 7)},
      {"seventeen bytes, coded", Random(17, 1)},
      {"all the same", Bytes(100000, 0xAB)},
      {"incompressible", Random(50000, 2)},
      {"text", TextLike(200000, 3)},
  };
  for (const Case& c : cases) {
    Bytes coded = tools::LzssEncode(c.content);
    int32_t header;
    std::memcpy(&header, coded.data(), 4);
    EXPECT_EQ(header <= 0, c.content.size() < 17) << c.name;
    for (int32_t piece : {1, 7, 4096, 1 << 20}) {
      Decoder d(coded, piece == 7 ? 17 : 16384);  // the smallest input buffer too
      ASSERT_EQ(d.codec().Start(1), static_cast<int32_t>(c.content.size())) << c.name;
      EXPECT_EQ(d.ReadAll(c.content.size(), piece), c.content) << c.name << " in pieces of " << piece;
    }
  }
  EXPECT_LT(tools::LzssEncode(Bytes(100000, 0xAB)).size(), 100000u / 8);
}

TEST(Lzss, HandMadeStreams) {
  // The end symbol alone: nothing to decode.
  Decoder empty(BitStream(0).End());
  EXPECT_EQ(empty.codec().Start(1), 0);
  EXPECT_EQ(empty.codec().ReadData(nullptr, 0), 0);

  // A negative length stores its bytes as they are.
  Bytes stored = {0xFB, 0xFF, 0xFF, 0xFF, 'h', 'e', 'l', 'l', 'o'};
  Decoder s(stored);
  EXPECT_EQ(s.codec().Start(1), 5);
  EXPECT_EQ(s.ReadAll(5, 2), (Bytes{'h', 'e', 'l', 'l', 'o'}));

  // A match at the write position minus one repeats the last byte 17 times.
  BitStream rep(18);
  rep.Literal('A');
  rep.Match(1, 15);
  Decoder r(rep.End());
  EXPECT_EQ(r.codec().Start(1), 18);
  EXPECT_EQ(r.ReadAll(18, 5), Bytes(18, 'A'));

  // Literals ending exactly on a word and spanning two words.
  BitStream span(7);
  for (char c : std::string("abcdefg")) span.Literal(static_cast<uint8_t>(c));  // 27 bits, then 9 across
  Decoder sp(span.End());
  EXPECT_EQ(sp.codec().Start(1), 7);
  EXPECT_EQ(sp.ReadAll(7, 1), (Bytes{'a', 'b', 'c', 'd', 'e', 'f', 'g'}));
}

TEST(Lzss, SeeksFromEachOriginAndBack) {
  const Bytes content = TextLike(30000, 9);
  Decoder d(tools::LzssEncode(content), 64);
  ASSERT_EQ(d.codec().Start(1), 30000);
  Bytes piece(500);
  struct Step {
    int32_t offset, origin, expect;
  } steps[] = {{12345, 0, 12345}, {100, 1, 12445}, {1000, 2, 29000}, {0, 0, 0}, {29999, 0, 29999}, {7, 9, 29999}};
  for (const Step& s : steps) {
    ASSERT_EQ(d.codec().SeekData(s.offset, s.origin), s.expect) << s.offset << "/" << s.origin;
    size_t n = std::min<size_t>(piece.size(), content.size() - static_cast<size_t>(s.expect));
    if (s.origin == 1) continue;
    ASSERT_EQ(d.codec().ReadData(piece.data(), static_cast<int32_t>(n)), 0);
    EXPECT_TRUE(std::equal(piece.begin(), piece.begin() + static_cast<long>(n), content.begin() + s.expect));
    d.codec().SeekData(s.expect, 0);
  }
}

TEST(Lzss, FailuresAreCodesNeverHangsOrOverruns) {
  CLzssStream c;
  EXPECT_EQ(c.Init(9999), CLzssStream::kBadInitValue);
  EXPECT_EQ(c.Init(10000), 0);
  EXPECT_EQ(c.SetCallbacks(&MemorySource::OnBuffer, nullptr, 16, nullptr), CLzssStream::kBufferTooSmall);
  uint8_t b[4];
  EXPECT_EQ(c.ReadData(b, 1), CLzssStream::kNotStarted);
  EXPECT_EQ(c.Start(1), CLzssStream::kNoCallback);
  EXPECT_EQ(c.Start(0), CLzssStream::kNotCompressing);

  const Bytes content = TextLike(5000, 4);
  Bytes coded = tools::LzssEncode(content);
  struct Case {
    const char* name;
    Bytes data;
  } cases[] = {
      {"cut in half", Bytes(coded.begin(), coded.begin() + static_cast<long>(coded.size() / 2))},
      {"cut inside a word", Bytes(coded.begin(), coded.end() - 6)},
      {"length beyond the symbols", [] {
         BitStream s(100);
         s.Literal('x');
         return s.End();
       }()},
      {"stored bytes missing", {0x9C, 0xFF, 0xFF, 0xFF, 1, 2, 3}},  // -100, then 3 bytes
  };
  for (const Case& k : cases) {
    Decoder d(k.data);
    int32_t length = d.codec().Start(1);
    ASSERT_GT(length, 0) << k.name;
    Bytes out(static_cast<size_t>(length));
    EXPECT_LT(d.codec().ReadData(out.data(), length), 0) << k.name;
  }
  // The most negative length describes no content.
  Decoder smallest({0x00, 0x00, 0x00, 0x80, 0, 0, 0, 0});
  EXPECT_LT(smallest.codec().Start(1), 0);
  // More than the content holds: the content is produced, the rest is missing.
  Decoder over(tools::LzssEncode(Bytes(40, 'q')));
  ASSERT_EQ(over.codec().Start(1), 40);
  Bytes out(50);
  EXPECT_EQ(over.codec().ReadData(out.data(), 50), 10);
}

}  // namespace
