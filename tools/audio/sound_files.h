// Sound files written by code, for the tests and the fuzz seeds: RIFF WAVE
// images, ADPCM ".apc" images through the engine's encoder and Ogg Vorbis
// files (users link vorbisenc, vorbis and ogg).
#pragma once

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/audio/adpcm.h"

namespace tools {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Byte by byte: a range insert into a fresh vector draws a false overflow
// warning from the optimiser.
inline void PutTag(Bytes& b, const char* tag) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(tag[i]));
}

// A RIFF WAVE image; fmtSize above 16 pads the format chunk.
inline Bytes WavFile(const Bytes& pcm, uint32_t rate, uint16_t bits, uint16_t channels, uint32_t fmtSize = 16) {
  Bytes fmt;
  Put16(fmt, 1);
  Put16(fmt, channels);
  Put32(fmt, rate);
  Put32(fmt, rate * channels * bits / 8);
  Put16(fmt, static_cast<uint16_t>(channels * bits / 8));
  Put16(fmt, bits);
  fmt.resize(fmtSize, 0);
  Bytes b;
  PutTag(b, "RIFF");
  Put32(b, static_cast<uint32_t>(4 + 8 + fmt.size() + 8 + pcm.size()));
  PutTag(b, "WAVE");
  PutTag(b, "fmt ");
  Put32(b, static_cast<uint32_t>(fmt.size()));
  b.insert(b.end(), fmt.begin(), fmt.end());
  PutTag(b, "data");
  Put32(b, static_cast<uint32_t>(pcm.size()));
  b.insert(b.end(), pcm.begin(), pcm.end());
  return b;
}

inline Bytes Pcm16(const std::vector<int16_t>& samples) {
  Bytes b;
  for (int16_t s : samples) Put16(b, static_cast<uint16_t>(s));
  return b;
}

inline std::vector<int16_t> Sine(size_t frames, int channels, double amplitude = 8000.0, double period = 50.0) {
  std::vector<int16_t> out;
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      out.push_back(static_cast<int16_t>(amplitude * std::sin(2.0 * M_PI * static_cast<double>(i) / period)));
  return out;
}

// An ".apc" image of the samples; empty when the encoder refuses them.
inline Bytes ApcFile(const std::vector<int16_t>& samples, int rate, bool stereo) {
  const auto bytes = static_cast<uint32_t>(samples.size() * 2);
  uint32_t size = 0;
  if (Adpcm_Init(ADPCM_LIBRARY_VERSION) != 0 || Adpcm_GetEncodedSize(bytes, &size, stereo ? 1 : 0) != 0) return {};
  Bytes image(size);
  if (Adpcm_Encode(samples.data(), bytes, image.data(), size, rate, stereo ? 1 : 0) != 0) return {};
  return image;
}

// Encodes interleaved 16-bit samples as Ogg Vorbis at quality 0.4 and hands
// each page to onPage as it is made: the header pages first, then pages cut
// at pageFill bytes when it is above 0, else where the stream cuts them, up to
// the end of the stream. False when the encoder refuses the rate or the
// channels.
template <typename OnPage>
bool EncodeVorbis(const std::vector<int16_t>& samples, long rate, int channels, int serial, long pageFill,
                  OnPage&& onPage) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, rate, 0.4f) != 0) {
    vorbis_info_clear(&vi);
    return false;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, serial);
  ogg_packet header, comment, code;
  vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comment);
  ogg_stream_packetin(&os, &code);
  ogg_page page;
  while (ogg_stream_flush(&os, &page)) onPage(page);
  const size_t frames = samples.size() / static_cast<size_t>(channels);
  for (size_t done = 0;;) {
    // The last round writes no samples, which ends the stream.
    const size_t n = std::min<size_t>(1024, frames - done);
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c)
          buffer[c][i] = samples[(done + i) * static_cast<size_t>(channels) + static_cast<size_t>(c)] / 32768.0f;
    }
    vorbis_analysis_wrote(&vd, static_cast<int>(n));
    done += n;
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet)) {
        ogg_stream_packetin(&os, &packet);
        while (pageFill > 0 ? ogg_stream_flush_fill(&os, &page, static_cast<int>(pageFill)) != 0
                            : ogg_stream_pageout(&os, &page) != 0)
          onPage(page);
      }
    }
    if (n == 0) break;
  }
  while (ogg_stream_flush(&os, &page)) onPage(page);
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return true;
}

// An Ogg Vorbis file of the samples; empty when the encoder refuses the rate
// or the channels.
inline Bytes OggFile(const std::vector<int16_t>& samples, long rate, int channels) {
  Bytes out;
  const bool encoded = EncodeVorbis(samples, rate, channels, 1234, 0, [&out](const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  });
  return encoded ? out : Bytes();
}

}  // namespace tools
