#include "engine/audio/adpcm.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "engine/base/byte_order.h"

namespace {

std::atomic<bool> g_initialised{false};

constexpr int16_t kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int kIndexTable[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
// Replacement codes that keep a reconstruction inside 16 bits.
constexpr uint8_t kUpwardOverflow[16] = {9, 0, 1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14, 15, 15};
constexpr uint8_t kDownwardOverflow[16] = {1, 2, 3, 4, 5, 6, 7, 7, 1, 0, 9, 10, 11, 12, 13, 14};

constexpr char kTag[8] = {'Z', 'O', 'R', 'L', '_', 'A', 'P', 'C'};

const char* const kTexts[17] = {
    "The request completed successfully.",
    "Wrong Adpcm library version.",
    "You must call Adpcm_Init() first.",
    "PcmSize parameter must be even (Pcm samples are 16 bits).",
    "PcmSize parameter must not be 0.",
    "PcmSize parameter must not be NULL.",
    "AdpcmBuf parameter must not be NULL.",
    "Frequency parameter must not be NULL.",
    "AdpcmSize parameter must not be 0.",
    "AdpcmSize parameter must not be NULL.",
    "AdpcmBuf parameter must not be NULL.",
    "fStereo parameter must not be NULL.",
    "StreamDatas parameter must not be NULL.",
    "File is not a valid APC file.",
    "Invalid APC file version.",
    "Unknown ErrorCode parameter",
    "szOutStr parameter must not be NULL.",
};

void Put32(uint8_t* p, int32_t value) { StoreLe32(p, static_cast<uint32_t>(value)); }

int32_t Get32(const uint8_t* p) { return static_cast<int32_t>(LoadLe32(p)); }

void WriteHeader(uint8_t* out, int32_t frames, int32_t frequency, int32_t left, int32_t right, int32_t stereo) {
  std::memcpy(out, kTag, 8);
  char version[8];
  std::snprintf(version, sizeof version, "%1d.%02d", 1, 20);
  std::memcpy(out + 8, version, 4);
  Put32(out + 12, frames);
  Put32(out + 16, frequency);
  Put32(out + 20, left);
  Put32(out + 24, right);
  Put32(out + 28, stereo);
}

// 13 or 14 for a bad tag or version, else 0.
int CheckHeader(const uint8_t* image) {
  if (std::memcmp(image, kTag, 8) != 0) return 13;
  char version[8];
  std::snprintf(version, sizeof version, "%1d.%02d", 1, 20);
  if (std::memcmp(image + 8, version, 4) != 0) return 14;
  return 0;
}

int32_t Delta(int code, int32_t step) {
  int32_t delta = step >> 3;
  if (code & 4) delta += step;
  if (code & 2) delta += step >> 1;
  if (code & 1) delta += step >> 2;
  return (code & 8) ? -delta : delta;
}

int Quantise(int32_t d, int32_t step) {
  int code = 0;
  if (d < 0) {
    code = 8;
    d = -d;
  }
  if (d >= step) {
    code |= 4;
    d -= step;
  }
  if (d >= step >> 1) {
    code |= 2;
    d -= step >> 1;
  }
  if (d >= step >> 2) code |= 1;
  return code;
}

void NextIndex(int code, int32_t* index, int32_t* step) {
  int32_t i = *index + kIndexTable[code & 7];
  if (i < 0) i = 0;
  if (i > 88) i = 88;
  *index = i;
  *step = kStepTable[i];
}

int EncodeSample(int32_t x, int32_t* predictor, int32_t* index, int32_t* step, int32_t* difference) {
  int32_t d = x - *predictor;
  if (d < -32768) d = -32768;
  if (d > 32767) d = 32767;
  *difference = d;
  int code = Quantise(d, *step);
  int32_t r = *predictor + Delta(code, *step);
  while (r > 32767) {
    code = kUpwardOverflow[code];
    r = *predictor + Delta(code, *step);
  }
  while (r < -32768) {
    code = kDownwardOverflow[code];
    r = *predictor + Delta(code, *step);
  }
  *predictor = r;
  NextIndex(code, index, step);
  return code;
}

void Emit(AdpcmEncoderState* s, int code) {
  if (s->nibblePhase == 0) {
    s->pending = static_cast<uint8_t>(code << 4);
    s->nibblePhase = 1;
  } else {
    *s->output++ = static_cast<uint8_t>(s->pending | code);
    s->nibblePhase = 0;
  }
}

// The decoder never clamps: data from the encoder cannot leave 16 bits, and
// any other data wraps in 32 bits as the original arithmetic did.
int16_t DecodeSample(int code, int32_t* predictor, int32_t* index, int32_t* step) {
  *predictor = static_cast<int32_t>(static_cast<uint32_t>(*predictor) + static_cast<uint32_t>(Delta(code, *step)));
  NextIndex(code, index, step);
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(*predictor) & 0xFFFF));
}

void FillDecoder(const uint8_t* image, AdpcmDecoderState* s) {
  s->fStereo = Get32(image + 28) & 1;
  s->codes = image + ADPCM_HEADER_SIZE;
  s->nibblePhase = 0;
  s->frequency = Get32(image + 16);
  const int32_t frames = Get32(image + 12);
  s->totalFrames = frames < 0 ? 0 : static_cast<uint32_t>(frames);
  s->framesLeft = s->totalFrames;
  s->predictorLeft = Get32(image + 20);
  s->predictorRight = Get32(image + 24);
  s->indexLeft = s->indexRight = 0;
  s->stepLeft = s->stepRight = 7;
  s->pending = 0;
  s->codesEnd = nullptr;
}

}  // namespace

int Adpcm_Init(int version) {
  if (version != ADPCM_LIBRARY_VERSION) {
    g_initialised.store(false);
    return 1;
  }
  g_initialised.store(true);
  return 0;
}

int Adpcm_GetEncodedSize(uint32_t PcmSize, uint32_t* AdpcmSize, int fStereo) {
  if (!g_initialised.load()) return 2;
  if (PcmSize == 0) return 4;
  if (fStereo && PcmSize % 4 != 0) return 3;
  if (!AdpcmSize) return 9;
  *AdpcmSize = PcmSize / 4 + 33;
  return 0;
}

int Adpcm_InitEncoder(AdpcmEncoderState* s, const int16_t* pcm, uint32_t PcmSize, uint8_t* AdpcmBuf, int Frequency,
                      int fStereo) {
  if (!g_initialised.load()) return 2;
  if (!s) return 12;
  if (!pcm) return 6;
  if (PcmSize == 0) return 4;
  if (!AdpcmBuf) return 10;
  if (fStereo && PcmSize % 4 != 0) return 3;
  std::memset(s, 0, sizeof *s);
  s->fStereo = fStereo ? 1 : 0;
  s->frequency = Frequency;
  s->framesLeft = PcmSize / (s->fStereo ? 4 : 2);
  s->predictorLeft = pcm[0];
  s->predictorRight = s->fStereo ? pcm[1] : 0;
  s->indexLeft = s->indexRight = 0;
  s->stepLeft = s->stepRight = 7;
  s->nibblePhase = 0;
  s->output = AdpcmBuf + ADPCM_HEADER_SIZE;
  WriteHeader(AdpcmBuf, static_cast<int32_t>(s->framesLeft), Frequency, s->predictorLeft, s->predictorRight,
              s->fStereo);
  return 0;
}

int Adpcm_EncodeBlock(AdpcmEncoderState* s, const int16_t* pcm) {
  if (!g_initialised.load()) return 2;
  if (!s) return 12;
  if (!pcm) return 6;
  while (s->framesLeft > 0) {
    if (s->fStereo) {
      const int left = EncodeSample(*pcm++, &s->predictorLeft, &s->indexLeft, &s->stepLeft, &s->differenceLeft);
      const int right = EncodeSample(*pcm++, &s->predictorRight, &s->indexRight, &s->stepRight, &s->differenceRight);
      s->codeLeft = static_cast<uint8_t>(left);
      s->codeRight = static_cast<uint8_t>(right);
      Emit(s, left);
      Emit(s, right);
    } else {
      const int code = EncodeSample(*pcm++, &s->predictorLeft, &s->indexLeft, &s->stepLeft, &s->differenceLeft);
      s->codeLeft = static_cast<uint8_t>(code);
      Emit(s, code);
    }
    --s->framesLeft;
  }
  if (s->nibblePhase != 0) {
    *s->output++ = s->pending;  // the low nibble stays 0
    s->nibblePhase = 0;
  }
  return 0;
}

int Adpcm_Encode(const int16_t* pcm, uint32_t PcmSize, uint8_t* AdpcmBuf, uint32_t AdpcmSize, int Frequency,
                 int fStereo) {
  if (!g_initialised.load()) return 2;
  if (!pcm) return 6;
  if (PcmSize == 0) return 4;
  if (!AdpcmBuf) return 10;
  if (AdpcmSize == 0 || AdpcmSize != PcmSize / 4 + 33) return 8;
  if (fStereo && PcmSize % 4 != 0) return 3;
  AdpcmEncoderState s;
  const int r = Adpcm_InitEncoder(&s, pcm, PcmSize, AdpcmBuf, Frequency, fStereo);
  if (r != 0) return r;
  return Adpcm_EncodeBlock(&s, pcm);
}

int Adpcm_ReadHeader(const uint8_t* AdpcmBuf, uint32_t* PcmSize, int* Frequency, int* fStereo) {
  if (!g_initialised.load()) return 2;
  if (!AdpcmBuf) return 10;
  if (!PcmSize) return 5;
  if (!Frequency) return 7;
  if (!fStereo) return 11;
  if (const int r = CheckHeader(AdpcmBuf)) return r;
  *fStereo = Get32(AdpcmBuf + 28) & 1;
  const uint32_t frames = static_cast<uint32_t>(Get32(AdpcmBuf + 12));
  *PcmSize = frames * (*fStereo ? 4u : 2u);
  *Frequency = Get32(AdpcmBuf + 16);
  return 0;
}

int Adpcm_ReadHeaderSized(const uint8_t* AdpcmBuf, size_t size, uint32_t* PcmSize, int* Frequency, int* fStereo) {
  if (!g_initialised.load()) return 2;
  if (!AdpcmBuf) return 10;
  if (size < ADPCM_HEADER_SIZE) return 13;
  const int r = Adpcm_ReadHeader(AdpcmBuf, PcmSize, Frequency, fStereo);
  if (r != 0) return r;
  const int32_t frames = Get32(AdpcmBuf + 12);
  if (frames < 0 || static_cast<uint64_t>(frames) * (*fStereo ? 4u : 2u) > 0xFFFFFFFFu) return 13;
  return 0;
}

int Adpcm_InitDecoder(const uint8_t* AdpcmBuf, AdpcmDecoderState* s) {
  if (!g_initialised.load()) return 2;
  if (!AdpcmBuf) return 10;
  if (!s) return 12;
  if (const int r = CheckHeader(AdpcmBuf)) return r;
  FillDecoder(AdpcmBuf, s);
  return 0;
}

int Adpcm_InitDecoderSized(const uint8_t* AdpcmBuf, size_t size, AdpcmDecoderState* s) {
  if (!g_initialised.load()) return 2;
  if (!AdpcmBuf) return 10;
  if (!s) return 12;
  if (size < ADPCM_HEADER_SIZE) return 13;
  const int r = Adpcm_InitDecoder(AdpcmBuf, s);
  if (r != 0) return r;
  s->codesEnd = AdpcmBuf + size;
  const uint64_t codeBytes = size - ADPCM_HEADER_SIZE;
  const uint64_t covered = s->fStereo ? codeBytes : codeBytes * 2;
  if (s->totalFrames > covered) s->totalFrames = s->framesLeft = static_cast<uint32_t>(covered);
  return 0;
}

int Adpcm_Decode(int16_t** pcm, AdpcmDecoderState* s, uint32_t frames, uint32_t* notDecoded) {
  if (!g_initialised.load()) return 2;
  if (!pcm || !*pcm) return 4;
  if (!s) return 10;
  const uint32_t n = frames < s->framesLeft ? frames : s->framesLeft;
  int16_t* out = *pcm;
  for (uint32_t i = 0; i < n; ++i) {
    if (s->fStereo) {
      const uint8_t byte = *s->codes++;
      *out++ = DecodeSample(byte >> 4, &s->predictorLeft, &s->indexLeft, &s->stepLeft);
      *out++ = DecodeSample(byte & 0xF, &s->predictorRight, &s->indexRight, &s->stepRight);
    } else if (s->nibblePhase == 0) {
      s->pending = *s->codes++;
      s->nibblePhase = 1;
      *out++ = DecodeSample(s->pending >> 4, &s->predictorLeft, &s->indexLeft, &s->stepLeft);
    } else {
      s->nibblePhase = 0;
      *out++ = DecodeSample(s->pending & 0xF, &s->predictorLeft, &s->indexLeft, &s->stepLeft);
    }
  }
  s->framesLeft -= n;
  *pcm = out;
  if (notDecoded) *notDecoded = frames - n;
  return 0;
}

int Adpcm_DecodeAll(const uint8_t* AdpcmBuf, int16_t* pcm) {
  if (!g_initialised.load()) return 2;
  if (!AdpcmBuf) return 4;
  if (!pcm) return 10;
  AdpcmDecoderState s;
  FillDecoder(AdpcmBuf, &s);
  uint32_t rest = 0;
  return Adpcm_Decode(&pcm, &s, s.totalFrames, &rest);
}

int Adpcm_DecodeAllSized(const uint8_t* AdpcmBuf, size_t size, int16_t* pcm, size_t pcmCapacity) {
  if (!g_initialised.load()) return 2;
  if (!AdpcmBuf) return 4;
  if (!pcm) return 10;
  if (size < ADPCM_HEADER_SIZE) return 13;
  AdpcmDecoderState s;
  FillDecoder(AdpcmBuf, &s);
  s.codesEnd = AdpcmBuf + size;
  const uint64_t codeBytes = size - ADPCM_HEADER_SIZE;
  uint64_t frames = s.fStereo ? codeBytes : codeBytes * 2;
  if (frames > s.totalFrames) frames = s.totalFrames;
  const uint64_t fit = pcmCapacity / (s.fStereo ? 4u : 2u);
  if (frames > fit) frames = fit;
  s.framesLeft = static_cast<uint32_t>(frames);
  uint32_t rest = 0;
  return Adpcm_Decode(&pcm, &s, s.framesLeft, &rest);
}

int Adpcm_GetErrorText(int ErrorCode, char* szOutStr) {
  if (!g_initialised.load()) return 2;
  if (ErrorCode < 0 || ErrorCode > 16) return 15;
  if (!szOutStr) return 16;
  std::snprintf(szOutStr, ADPCM_ERROR_TEXT_SIZE, "Adpcm Error : %s", kTexts[ErrorCode]);
  return 0;
}
