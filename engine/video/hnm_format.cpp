#include "engine/video/hnm_format.h"

#include <cstring>

namespace hnm {
namespace {
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
}  // namespace

Header Header::Decode(const uint8_t bytes[kHeaderSize]) {
  Header h;
  std::memcpy(h.raw, bytes, kHeaderSize);
  h.channelOrder = bytes[4];
  h.trackCount = bytes[5] ? bytes[5] : 1;
  h.soundFlag = bytes[6];
  h.width = U16(bytes + 8);
  h.height = U16(bytes + 10);
  h.frameCount = U16(bytes + 16);
  h.frameDuration = U16(bytes + 24);
  return h;
}

float Header::FrameRate() const {
  return frameDuration ? 200.0f / static_cast<float>(frameDuration) : kDefaultFrameRate;
}

uint32_t RoundedChunkSize(uint32_t size) { return size > 0xFFFFFFFCu ? 0xFFFFFFFCu : (size + 3) & ~3u; }

uint32_t PayloadLength(uint32_t size, uint8_t padding) {
  const uint32_t rounded = RoundedChunkSize(size);
  // A size that is not a multiple of 4 fixes the padding itself; only an
  // aligned size takes it from the padding byte.
  const uint32_t pad = (size & 3) ? rounded - size : (padding & 3u);
  const uint32_t taken = pad + static_cast<uint32_t>(kChunkHeaderSize);
  return rounded > taken ? rounded - taken : 0;
}

bool FindChunk(const uint8_t* area, size_t areaSize, const char* tag, uint8_t index, Chunk* out) {
  if (!area || !tag || !out) return false;
  size_t offset = 0;
  while (offset < areaSize && areaSize - offset >= kChunkHeaderSize) {
    const uint8_t* chunk = area + offset;
    const uint32_t size = U32(chunk);
    const uint32_t rounded = RoundedChunkSize(size);
    // A chunk shorter than its header, or one running past the area, ends
    // the walk: nothing after it can be trusted to be aligned.
    if (size < kChunkHeaderSize || rounded > areaSize - offset) {
      // The last chunk of an area may end on its unrounded size.
      if (size < kChunkHeaderSize || size > areaSize - offset) return false;
    }
    if (chunk[4] == static_cast<uint8_t>(tag[0]) && chunk[5] == static_cast<uint8_t>(tag[1]) && chunk[6] == index) {
      uint32_t length = PayloadLength(size, chunk[7]);
      const size_t room = areaSize - offset - kChunkHeaderSize;
      if (length > room) length = static_cast<uint32_t>(room);
      out->data = chunk + kChunkHeaderSize;
      out->size = length;
      return true;
    }
    offset += rounded;
  }
  return false;
}

bool FindAdpcmChunk(const uint8_t* area, size_t areaSize, uint8_t track, Chunk* out) {
  return FindChunk(area, areaSize, kTagAdpcm, track, out) || FindChunk(area, areaSize, kTagAdpcm, 0, out) ||
         FindChunk(area, areaSize, kTagAdpcmShared, 0, out);
}

}  // namespace hnm
