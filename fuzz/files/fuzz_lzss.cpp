// The LZSS decoder on arbitrary coded data, read in pieces with seeks.
#include "engine/files/lzss.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/seeds.h"
#include "tools/files/lzss_encoder.h"

namespace {
struct Source {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  std::vector<uint8_t> buffer;
};

// Gives the decoder up to `requested` bytes from the current position, fewer near the end; a
// negative request counts as zero. With 10 bytes left and 64 requested, 10 are supplied and `pos`
// reaches the end. The buffer is kept at least one byte long so the returned pointer is usable
// even when nothing is supplied.
const uint8_t* OnBuffer(int32_t requested, int32_t* supplied, void* user) {
  auto* s = static_cast<Source*>(user);
  size_t n = std::min<size_t>(static_cast<size_t>(std::max(requested, 0)), s->size - s->pos);
  s->buffer.assign(s->data + s->pos, s->data + s->pos + n);
  s->buffer.resize(std::max<size_t>(n, 1));
  s->pos += n;
  *supplied = static_cast<int32_t>(n);
  return s->buffer.data();
}

// Offsets are clamped into [0, size]: -5 seeks to 0, and one past the end leaves nothing for the
// next read.
void OnSeek(int32_t offset, void* user) {
  auto* s = static_cast<Source*>(user);
  s->pos = std::min<size_t>(static_cast<size_t>(std::max(offset, 0)), s->size);
}
}  // namespace

// Contents coded by our encoder: text with repeats, bytes without, and one
// short enough to be stored.
void OrvexFuzzSeeds(FuzzSeeds& seeds) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "the harbour, the lighthouse and the harbour again " + std::to_string(i % 7);
  std::vector<uint8_t> noise(3000);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
  AddSeed(seeds, tools::LzssEncode(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  AddSeed(seeds, tools::LzssEncode(noise));
  AddSeed(seeds, tools::LzssEncode(reinterpret_cast<const uint8_t*>("short"), 5));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Source src{data, size, 0, {}};
  CLzssStream codec;
  // Any setup failure ends the run quietly.
  if (codec.Init(10000) != 0 || codec.SetCallbacks(&OnBuffer, &OnSeek, 64, &src) != 0) return 0;
  const int32_t length = codec.Start(1);
  if (length <= 0) return 0;
  // Whatever length `Start` reports, at most 262144 bytes are decoded.
  const int32_t limit = std::min(length, 1 << 18);
  std::vector<uint8_t> out(4096);
  int32_t at = 0;
  const int32_t pieces[] = {1, 7, 4096};
  // Reads cycle through 1, 7 and 4096 bytes, each cut to what remains below the limit; 4096
  // exactly fills `out`. A failing read stops the loop early.
  for (int i = 0; at < limit; ++i) {
    int32_t n = std::min(pieces[i % 3], limit - at);
    if (codec.ReadData(out.data(), n) != 0) break;
    at += n;
  }
  // Seeks back to half of what was read and reads again. With `at` = 100, the seek goes to 50 and
  // up to 16 bytes are read, fewer if the limit is closer.
  codec.SeekData(at / 2, 0);
  codec.ReadData(out.data(), std::min<int32_t>(16, limit - at / 2));
  return 0;
}
