// The sound library's built-in RIFF WAVE reader, in the reader-callback form
// of loads and streams, and the mmio procedure for archive entries.
#pragma once

#include "engine/audio/sound_manager.h"

class CBigFile;

// The reader's state, owned by the sound or stream that uses it.
struct WaveReader {
  HMMIO handle = nullptr;
  MMCKINFO riff{};
  MMCKINFO chunk{};
  DWORD fmtSize = 0;
  DWORD dataSize = 0;
  WAVEFORMATEX format{};
  CSoundManager* manager = nullptr;
  CBigFile* archive = nullptr;  // attached when the file was first opened
  bool firstOpen = true;
  ~WaveReader();
};

BOOL WaveOpen(const char* name, DWORD* dataSize, DWORD* rate, DWORD* bits, DWORD* channels, void* user);
BOOL WaveRead(void* destination, DWORD count, void* user);
LONG WaveSeek(LONG offset, DWORD kind, void* user);
BOOL WaveClose(void* user);

// The procedure registered under "XBFM".
LRESULT XbfmIOProc(LPSTR info, UINT message, LPARAM param1, LPARAM param2);
CBigFile* GetAttachedBigFile();
