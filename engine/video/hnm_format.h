// The HNM movie file: a 64-byte header, then the frames in playing order,
// each a 32-bit word (low 24 bits: the frame's size, the word included)
// followed by tagged chunks. A chunk is its size (header included, padding
// excluded), a two-letter tag, an index byte and a padding byte whose low two
// bits count the padding bytes at its end; chunks start on 4-byte boundaries
// of the frame's chunk area. All numbers are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hnm {

constexpr size_t kHeaderSize = 64;
constexpr size_t kChunkHeaderSize = 8;
constexpr uint32_t kFrameSizeMask = 0x00FFFFFF;
constexpr float kDefaultFrameRate = 15.0f;

// The player's result codes.
enum : int32_t {
  kOk = 0,
  kErrOutOfMemory = 1,
  kErrCannotOpen = 2,
  kErrShortRead = 3,
  kErrNoPicture = 4,
  kErrVersion = 5,
  kErrSound = 6,
  kErrEmptyFrame = 9,
  kErrPixelFormat = 10,
  kErrThread = 11,
  kErrSoundDecode = 12,
};

// The fields of the header that mean something; the rest is kept as read.
struct Header {
  uint8_t raw[kHeaderSize] = {};
  uint8_t channelOrder = 0;  // byte 4: 0 = "JP" pictures come as blue, green, red
  uint8_t trackCount = 1;    // byte 5, 0 read as 1
  uint8_t soundFlag = 0;     // byte 6
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t frameCount = 0;
  uint16_t frameDuration = 0;  // in 1/200 s; 0 keeps the default rate

  static Header Decode(const uint8_t bytes[kHeaderSize]);
  // 200 / duration, or the default rate of 15 for a duration of 0.
  float FrameRate() const;
};

// A chunk's payload inside a frame's chunk area.
struct Chunk {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
};

// Tags of the chunks.
constexpr char kTagXvid[] = "XV";
constexpr char kTagJpeg[] = "JP";
constexpr char kTagAdpcm[] = "AA";
constexpr char kTagAdpcmShared[] = "BB";
constexpr char kTagVorbis[] = "OG";
constexpr char kTagAlpha[] = "AL";

// The rounded size of a chunk of the given size and padding byte, and the
// length of its payload (never negative).
uint32_t RoundedChunkSize(uint32_t size);
uint32_t PayloadLength(uint32_t size, uint8_t padding);

// The first chunk of the area whose tag and index match. The walk stops,
// without a result, at the end of the area or at a chunk that would run past
// it or is shorter than its own header.
bool FindChunk(const uint8_t* area, size_t areaSize, const char* tag, uint8_t index, Chunk* out);

// The sound chunk of a frame as the player looks it up: ADPCM is "AA" of the
// track, then "AA" 0, then "BB" 0; Ogg Vorbis only "OG" of the track.
bool FindAdpcmChunk(const uint8_t* area, size_t areaSize, uint8_t track, Chunk* out);

}  // namespace hnm
