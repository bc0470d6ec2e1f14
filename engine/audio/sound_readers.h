// The reader callbacks that the sound objects hand to the sound library for
// buffered loads and streams: RIFF WAVE through mmio and the "FAST" IO
// procedure, Ogg Vorbis through libvorbisfile, and ADPCM ".apc" images
// through the codec. Every byte is read through the core's file manager, so a
// sound may be a loose file or an archive entry.
//
// Contract (the library's): open reports the decoded data size in bytes, the
// rate, the bits per sample and the channels and answers 1 or 0; read answers
// 1 only when the whole count was delivered; seek (streams) takes the kinds 1
// (start), 2 (current) and 4 (end) and answers the new position, -1 for
// another kind; close answers 1 (0 for a null context).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/audio/adpcm.h"
#include "engine/audio/sound_manager.h"

// ---- WAV ------------------------------------------------------------------
struct WavReaderContext {
  HMMIO handle = nullptr;
  MMCKINFO riff{};
  MMCKINFO chunk{};
  DWORD fmtSize = 0;
  DWORD dataSize = 0;
  uint8_t format[32] = {};  // a WAVEFORMATEX at its start, read field by field
  ~WavReaderContext();
};

namespace WavReader {
BOOL Open(const char* path, DWORD* dataSize, DWORD* rate, DWORD* bits, DWORD* channels, void* context);
BOOL Read(void* destination, DWORD count, void* context);
LONG Seek(LONG offset, DWORD kind, void* context);
BOOL Close(void* context);
// "Sons\Porte.wav" -> "Sons\Porte.FAST+wav", the name mmio hands to FastIOProc.
std::string MakeFastName(const char* path);
}  // namespace WavReader

// The mmio procedure registered under "FAST": the first information word holds
// the file manager handle, the second the file manager.
LRESULT FastIOProc(LPSTR info, UINT message, LPARAM param1, LPARAM param2);
// Counted registration: installed when the count goes from 0 to 1, removed
// when it comes back to 0.
void AcquireFastIOProc();
void ReleaseFastIOProc();
int32_t GetFastIOProcUsers();

// ---- Ogg Vorbis -------------------------------------------------------------
struct OggReaderContext {
  int32_t handle = 0;       // first: the decoder's data source points here
  void* decoder = nullptr;  // the OggVorbis_File while open
  LONG openPosition = 0;    // the raw position reported right after open
  ~OggReaderContext();
};

namespace OggReader {
BOOL Open(const char* path, DWORD* dataSize, DWORD* rate, DWORD* bits, DWORD* channels, void* context);
BOOL Read(void* destination, DWORD count, void* context);
LONG Seek(LONG offset, DWORD kind, void* context);
BOOL Close(void* context);
// The I/O callbacks handed to the decoder; the source is the handle's address.
size_t IoRead(void* destination, size_t itemSize, size_t itemCount, void* source);
int IoSeek(void* source, int64_t offset, int whence);
int IoClose(void* source);
long IoTell(void* source);
}  // namespace OggReader

// ---- ADPCM ------------------------------------------------------------------
struct ApcBufferedContext {
  int32_t handle = 0;
  uint32_t fileSize = 0;
  std::unique_ptr<uint8_t[]> image;
  ~ApcBufferedContext();
};

struct ApcStreamContext {
  int32_t handle = 0;
  uint8_t header[ADPCM_HEADER_SIZE] = {};
  DWORD bits = 16;
  DWORD channels = 1;
  AdpcmDecoderState decoder{};
  bool headerPending = true;
  ~ApcStreamContext();
};

namespace ApcReader {
BOOL Open(const char* path, DWORD* dataSize, DWORD* rate, DWORD* bits, DWORD* channels, void* context);
BOOL Read(void* destination, DWORD count, void* context);
BOOL Close(void* context);
BOOL StreamOpen(const char* path, DWORD* dataSize, DWORD* rate, DWORD* bits, DWORD* channels, void* context);
BOOL StreamRead(void* destination, DWORD count, void* context);
LONG StreamSeek(LONG offset, DWORD kind, void* context);
BOOL StreamClose(void* context);
}  // namespace ApcReader
