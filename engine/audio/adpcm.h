// The ADPCM codec: 16-bit PCM to 4-bit IMA/DVI codes and back, in ".apc"
// images (a 32-byte header then the codes). Results are 0 for success and an
// error code 1 to 16 otherwise (Adpcm_GetErrorText).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int ADPCM_LIBRARY_VERSION = 182;
constexpr uint32_t ADPCM_HEADER_SIZE = 32;

// The encoder's state, in the order the codec keeps it.
struct AdpcmEncoderState {
  int32_t fStereo;
  uint8_t* output;
  int32_t nibblePhase;
  int32_t frequency;
  uint32_t framesLeft;
  int32_t differenceLeft, differenceRight;
  int32_t predictorLeft, predictorRight;
  int32_t indexLeft, indexRight;
  int32_t stepLeft, stepRight;
  uint8_t codeLeft, codeRight, pending;
};

// The decoder's state. codesEnd is null for an image of unknown size; the
// sized initialiser sets it and limits the frames to the codes present.
struct AdpcmDecoderState {
  int32_t fStereo;
  const uint8_t* codes;
  int32_t nibblePhase;
  int32_t frequency;
  uint32_t totalFrames;
  uint32_t framesLeft;
  int32_t predictorLeft, predictorRight;
  int32_t indexLeft, indexRight;
  int32_t stepLeft, stepRight;
  uint16_t pending;
  const uint8_t* codesEnd;
};

int Adpcm_Init(int version);
int Adpcm_GetEncodedSize(uint32_t PcmSize, uint32_t* AdpcmSize, int fStereo);
int Adpcm_Encode(const int16_t* pcm, uint32_t PcmSize, uint8_t* AdpcmBuf, uint32_t AdpcmSize, int Frequency,
                 int fStereo);
int Adpcm_InitEncoder(AdpcmEncoderState* state, const int16_t* pcm, uint32_t PcmSize, uint8_t* AdpcmBuf,
                      int Frequency, int fStereo);
int Adpcm_EncodeBlock(AdpcmEncoderState* state, const int16_t* pcm);
int Adpcm_ReadHeader(const uint8_t* AdpcmBuf, uint32_t* PcmSize, int* Frequency, int* fStereo);
int Adpcm_InitDecoder(const uint8_t* AdpcmBuf, AdpcmDecoderState* state);
int Adpcm_Decode(int16_t** pcm, AdpcmDecoderState* state, uint32_t frames, uint32_t* notDecoded);
int Adpcm_DecodeAll(const uint8_t* AdpcmBuf, int16_t* pcm);
int Adpcm_GetErrorText(int ErrorCode, char* szOutStr);

// Bounded forms for images read from outside: the image's size in bytes is
// known, a header is refused (13) when the image is shorter than 32 bytes or
// declares a negative frame count, and decoding never reads past the image
// (frames whose codes are missing are not decoded). DecodeAll also stops at
// the output's capacity in bytes.
int Adpcm_ReadHeaderSized(const uint8_t* AdpcmBuf, size_t size, uint32_t* PcmSize, int* Frequency, int* fStereo);
int Adpcm_InitDecoderSized(const uint8_t* AdpcmBuf, size_t size, AdpcmDecoderState* state);
int Adpcm_DecodeAllSized(const uint8_t* AdpcmBuf, size_t size, int16_t* pcm, size_t pcmCapacity);

// The texts are at most this long with the "Adpcm Error : " prefix.
constexpr size_t ADPCM_ERROR_TEXT_SIZE = 96;
