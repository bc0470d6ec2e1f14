// Writes HNM movie files: the 64-byte header and frames of tagged chunks, with
// encoders for their pictures (MPEG-4 through xvid, JPEG) and their sound
// (ADPCM, Ogg Vorbis) laid out the way the player reads them: frame 0 holds
// the sound of the first 32 frames, every later frame one frame's worth.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace hnm_tools {

struct Chunk {
  char tag[2] = {'X', 'V'};
  uint8_t index = 0;
  std::vector<uint8_t> payload;
  // Bits written above the padding count of byte 7 (its upper six bits).
  uint8_t paddingHigh = 0;
};

// A chunk of a two-letter tag.
inline Chunk MakeChunk(const char* tag, uint8_t index, std::vector<uint8_t> payload) {
  Chunk chunk;
  chunk.tag[0] = tag[0];
  chunk.tag[1] = tag[1];
  chunk.index = index;
  chunk.payload = std::move(payload);
  return chunk;
}

// One chunk as it lies in a frame: header, payload, padding to 4 bytes.
std::vector<uint8_t> EncodeChunk(const Chunk& chunk);

class CHnmWriter {
 public:
  uint8_t channelOrder = 0;
  uint8_t trackCount = 0;
  uint8_t soundFlag = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t frameDuration = 0;  // 1/200 s; 0 for the default 15 frames per second
  // The header's frame count; by default the number of frames added.
  int32_t frameCountOverride = -1;

  void AddFrame(const std::vector<Chunk>& chunks);
  // A frame given as its raw chunk area (for damaged frames).
  void AddRawFrame(const std::vector<uint8_t>& area, uint32_t sizeWord);
  std::vector<uint8_t> Build() const;
  bool Save(const std::string& path) const;
  size_t FrameCount() const { return m_frames.size(); }

 private:
  std::vector<std::vector<uint8_t>> m_frames;  // each with its frame word
};

// MPEG-4 frames of one size, every frame decodable after the ones before it
// (no B-frames); the first carries the sequence header.
class CXvidEncoder {
 public:
  CXvidEncoder(int32_t width, int32_t height, int32_t quant = 2);
  ~CXvidEncoder();
  CXvidEncoder(const CXvidEncoder&) = delete;
  CXvidEncoder& operator=(const CXvidEncoder&) = delete;
  bool IsReady() const { return m_handle != nullptr; }
  // Packed blue, green, red rows, top row first.
  std::vector<uint8_t> Encode(const uint8_t* bgr);

 private:
  void* m_handle = nullptr;
  int32_t m_width;
  int32_t m_height;
  int32_t m_quant;
};

// A JPEG of packed blue, green, red rows.
std::vector<uint8_t> EncodeJpeg(const uint8_t* bgr, int32_t width, int32_t height, int32_t quality = 95);

// The ADPCM payloads of frameCount frames from 16-bit PCM of
// (frameCount + 31) x samplesPerFrame sample frames (interleaved when
// stereo; mono needs an even samplesPerFrame). Empty on bad arguments.
std::vector<std::vector<uint8_t>> SplitAdpcmTrack(const std::vector<int16_t>& pcm, int32_t frameCount,
                                                   int32_t samplesPerFrame, int32_t rate, bool stereo);

// The Ogg Vorbis payloads of frameCount frames: frame 0 holds the stream's
// headers and the sound of its first 33 frames, frame k the pages that end
// within frame k + 32's sound. PCM as for ADPCM.
std::vector<std::vector<uint8_t>> SplitVorbisTrack(const std::vector<int16_t>& pcm, int32_t frameCount,
                                                    int32_t samplesPerFrame, int32_t rate, bool stereo);

}  // namespace hnm_tools
