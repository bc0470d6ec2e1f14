/*
 * Serialises HNM movies and encodes their payloads. EncodeChunk lays out one chunk, AddFrame joins
 * chunks behind a frame size word, and Build puts the 64-byte header before the stored frames, so
 * the header fields may be set at any time before Build or Save. CXvidEncoder wraps one xvid
 * encoder instance, and EncodeJpeg delegates to the JPEG library. The split functions encode a
 * whole PCM track at once and cut the result into per-frame payloads, with the lead-in going to
 * frame 0.
 */
#include "tools/video/hnm_writer.h"

#include "engine/audio/adpcm.h"
#include "platform/jpeg/jpeg.h"
#include "tools/audio/sound_files.h"

#include <vorbis/vorbisenc.h>
#include <xvid.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace hnm_tools {
namespace {
void PutU16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
}  // namespace

std::vector<uint8_t> EncodeChunk(const Chunk& chunk) {
  const uint32_t size = static_cast<uint32_t>(8 + chunk.payload.size());
  // The size word excludes padding, and the low two bits of byte 7 hold the pad count. For
  // example, a 5-byte payload gives size 13, rounded to 16, with pad 3.
  const uint32_t rounded = (size + 3) & ~3u;
  std::vector<uint8_t> out(rounded, 0);
  PutU32(out.data(), size);
  out[4] = static_cast<uint8_t>(chunk.tag[0]);
  out[5] = static_cast<uint8_t>(chunk.tag[1]);
  out[6] = chunk.index;
  out[7] = static_cast<uint8_t>((chunk.paddingHigh & 0xFC) | ((rounded - size) & 3));
  if (!chunk.payload.empty()) std::memcpy(out.data() + 8, chunk.payload.data(), chunk.payload.size());
  return out;
}

void CHnmWriter::AddFrame(const std::vector<Chunk>& chunks) {
  std::vector<uint8_t> frame(4, 0);
  for (const Chunk& c : chunks) {
    const std::vector<uint8_t> bytes = EncodeChunk(c);
    frame.insert(frame.end(), bytes.begin(), bytes.end());
  }
  // The frame word is the whole frame's length, including these 4 bytes.
  PutU32(frame.data(), static_cast<uint32_t>(frame.size()));
  m_frames.push_back(std::move(frame));
}

void CHnmWriter::AddRawFrame(const std::vector<uint8_t>& area, uint32_t sizeWord) {
  std::vector<uint8_t> frame(4, 0);
  // The size word is written as given and is not checked against the area's length.
  PutU32(frame.data(), sizeWord);
  frame.insert(frame.end(), area.begin(), area.end());
  m_frames.push_back(std::move(frame));
}

std::vector<uint8_t> CHnmWriter::Build() const {
  std::vector<uint8_t> out(64, 0);
  out[4] = channelOrder;
  out[5] = trackCount;
  out[6] = soundFlag;
  PutU16(out.data() + 8, width);
  PutU16(out.data() + 10, height);
  // The frame count is stored in 16 bits.
  PutU16(out.data() + 16,
         static_cast<uint32_t>(frameCountOverride >= 0 ? frameCountOverride : static_cast<int32_t>(m_frames.size())));
  PutU16(out.data() + 24, frameDuration);
  for (const auto& f : m_frames) out.insert(out.end(), f.begin(), f.end());
  return out;
}

bool CHnmWriter::Save(const std::string& path) const {
  const std::vector<uint8_t> bytes = Build();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Fails if either the write was short or the close failed.
  return std::fclose(f) == 0 && ok;
}

// ---- MPEG-4 -------------------------------------------------------------------

CXvidEncoder::CXvidEncoder(int32_t width, int32_t height, int32_t quant)
    : m_width(width), m_height(height), m_quant(quant) {
  static std::once_flag once;
  // xvid's global init runs once per process, even when encoders are created from several threads.
  std::call_once(once, [] {
    xvid_gbl_init_t init;
    std::memset(&init, 0, sizeof init);
    init.version = XVID_VERSION;
    xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);
  });
  xvid_enc_create_t create;
  std::memset(&create, 0, sizeof create);
  create.version = XVID_VERSION;
  create.width = width;
  create.height = height;
  create.fincr = 1;
  // A time base of 1/25 s. No B-frames are allowed, so each frame decodes from those before it,
  // and a keyframe comes at least every 250 frames.
  create.fbase = 25;
  create.max_key_interval = 250;
  create.max_bframes = 0;
  create.num_threads = 0;
  // On failure m_handle stays null, and Encode returns empty vectors.
  if (xvid_encore(nullptr, XVID_ENC_CREATE, &create, nullptr) >= 0) m_handle = create.handle;
}

CXvidEncoder::~CXvidEncoder() {
  if (m_handle) xvid_encore(m_handle, XVID_ENC_DESTROY, nullptr, nullptr);
}

std::vector<uint8_t> CXvidEncoder::Encode(const uint8_t* bgr) {
  if (!m_handle || !bgr) return {};
  // Room for 6 bytes per pixel plus 4096; for example, 320x240 gives 464896 bytes.
  std::vector<uint8_t> out(static_cast<size_t>(m_width) * m_height * 6 + 4096);
  xvid_enc_frame_t frame;
  std::memset(&frame, 0, sizeof frame);
  frame.version = XVID_VERSION;
  frame.input.csp = XVID_CSP_BGR;
  frame.input.plane[0] = const_cast<uint8_t*>(bgr);
  frame.input.stride[0] = m_width * 3;
  frame.vop_flags = XVID_VOP_HALFPEL;
  frame.type = XVID_TYPE_AUTO;
  frame.quant = m_quant;
  frame.bitstream = out.data();
  frame.length = static_cast<int>(out.size());
  const int bytes = xvid_encore(m_handle, XVID_ENC_ENCODE, &frame, nullptr);
  // A zero or negative result from xvid becomes an empty payload.
  if (bytes <= 0) return {};
  out.resize(static_cast<size_t>(bytes));
  return out;
}

std::vector<uint8_t> EncodeJpeg(const uint8_t* bgr, int32_t width, int32_t height, int32_t quality) {
  std::vector<uint8_t> out;
  if (!JpegLib_Encode(bgr, width, height, 3, quality, out)) out.clear();
  return out;
}

// ---- Sound ----------------------------------------------------------------------

std::vector<std::vector<uint8_t>> SplitAdpcmTrack(const std::vector<int16_t>& pcm, int32_t frameCount,
                                                   int32_t samplesPerFrame, int32_t rate, bool stereo) {
  const int32_t channels = stereo ? 2 : 1;
  // Mono ADPCM packs two samples per code byte, so samplesPerFrame must be even for whole bytes
  // per frame.
  if (frameCount <= 0 || samplesPerFrame <= 0 || (!stereo && samplesPerFrame % 2) ||
      pcm.size() != static_cast<size_t>(frameCount + 31) * samplesPerFrame * channels)
    return {};
  if (Adpcm_Init(ADPCM_LIBRARY_VERSION) != 0) return {};
  const uint32_t pcmBytes = static_cast<uint32_t>(pcm.size() * 2);
  uint32_t encodedSize = 0;
  if (Adpcm_GetEncodedSize(pcmBytes, &encodedSize, stereo) != 0) return {};
  std::vector<uint8_t> image(encodedSize, 0);
  if (Adpcm_Encode(pcm.data(), pcmBytes, image.data(), encodedSize, rate, stereo) != 0) return {};
  const size_t c = static_cast<size_t>(stereo ? samplesPerFrame : samplesPerFrame / 2);  // code bytes per frame
  std::vector<std::vector<uint8_t>> frames(static_cast<size_t>(frameCount));
  const uint8_t* codes = image.data() + ADPCM_HEADER_SIZE;
  // Frame 0 takes the ADPCM header plus the codes of the first 32 frames' sound.
  frames[0].assign(static_cast<const uint8_t*>(image.data()), codes + 32 * c);
  for (int32_t k = 1; k < frameCount; ++k) {
    // Frame k carries the codes of sound frame k + 31. For example, mono with 882 samples per
    // frame gives c = 441, and frame 1 starts 14112 code bytes in.
    const uint8_t* start = codes + (31 + static_cast<size_t>(k)) * c;
    frames[static_cast<size_t>(k)].assign(start, start + c);
  }
  return frames;
}

std::vector<std::vector<uint8_t>> SplitVorbisTrack(const std::vector<int16_t>& pcm, int32_t frameCount,
                                                    int32_t samplesPerFrame, int32_t rate, bool stereo) {
  const int32_t channels = stereo ? 2 : 1;
  const size_t total = static_cast<size_t>(frameCount + 31) * samplesPerFrame;
  if (frameCount <= 0 || samplesPerFrame <= 0 || pcm.size() != total * channels) return {};
  std::vector<std::vector<uint8_t>> frames(static_cast<size_t>(frameCount));
  // A page goes to the frame that must hold it for its last sample to be
  // there when that sample's frame is decoded: the headers and the first 33
  // frames' sound to frame 0, later sound 32 frames ahead. Small pages keep
  // the sound close to the frames that need it.
  const bool encoded = tools::EncodeVorbis(pcm, rate, channels, 1, 1024, [&](const ogg_page& page) {
    const int64_t granule = ogg_page_granulepos(&page);
    int64_t k = 0;
    // The granule position is a page's last sample. For example, with 882 samples per frame,
    // granule 35280 ends in sound frame 40 and goes to frame 7. Pages with a granule that is not
    // positive go to frame 0.
    if (granule > 0) k = granule / samplesPerFrame - 33;
    if (k < 0) k = 0;
    // Late pages are clamped into the last frame.
    if (k >= frameCount) k = frameCount - 1;
    auto& f = frames[static_cast<size_t>(k)];
    f.insert(f.end(), page.header, page.header + page.header_len);
    f.insert(f.end(), page.body, page.body + page.body_len);
  });
  if (!encoded) return {};
  return frames;
}

}  // namespace hnm_tools
