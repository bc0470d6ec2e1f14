// The Windows multimedia services the engine calls, with their Windows names:
// multimedia timers, the mmio file functions with installable IO procedures
// and the RIFF chunk walk, and the audio mixer (one virtual mixer whose
// wave-out line is our master output gain).
#pragma once

#include <cstdint>

#include "platform/win32/win32.h"

using MMRESULT = UINT;
using FOURCC = DWORD;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT MIXERR_INVALLINE = 1024;
constexpr MMRESULT MIXERR_INVALCONTROL = 1025;
constexpr MMRESULT TIMERR_NOERROR = 0;

// ---- Multimedia timers ------------------------------------------------
// Every timer runs on one timer thread, serially, in due order.
using LPTIMECALLBACK = void (*)(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR dw1, DWORD_PTR dw2);
constexpr UINT TIME_ONESHOT = 0;
constexpr UINT TIME_PERIODIC = 1;

// Returns a non-zero timer id, or 0 when the arguments are bad.
UINT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags);
// After it returns no callback of that id starts; one already running is not
// waited for (the caller may hold a lock that callback needs). Safe to call
// from inside the callback.
MMRESULT timeKillEvent(UINT id);
MMRESULT timeBeginPeriod(UINT period);
MMRESULT timeEndPeriod(UINT period);

namespace winmm {
// Waits until no callback of a killed timer is running, so the data it uses
// may be freed. Returns at once on the timer thread itself (its own callback
// is the only one running) and for an id that is not running.
void WaitTimerIdle(UINT id);
// At the program's end: drops every timer, lets a callback under way
// finish and joins the timer thread; later timers are refused.
void EndTimers();
}  // namespace winmm

// ---- mmio ---------------------------------------------------------------
using HMMIO = struct HMMIO__*;
using LPMMIOPROC = LRESULT (*)(LPSTR info, UINT message, LPARAM param1, LPARAM param2);

struct MMIOINFO {
  DWORD dwFlags;
  FOURCC fccIOProc;
  LPMMIOPROC pIOProc;
  UINT wErrorRet;
  LONG lDiskOffset;
  DWORD_PTR adwInfo[3];  // pointer-sized, for the procedure's own use
  HMMIO hmmio;
};

struct MMCKINFO {
  FOURCC ckid;
  DWORD cksize;
  FOURCC fccType;
  DWORD dwDataOffset;
  DWORD dwFlags;
};

constexpr DWORD MMIO_READ = 0;
constexpr DWORD MMIO_INSTALLPROC = 0x10000;
constexpr DWORD MMIO_REMOVEPROC = 0x20000;
constexpr UINT MMIO_FINDCHUNK = 0x10;
constexpr UINT MMIO_FINDRIFF = 0x20;
constexpr UINT MMIOM_READ = 0;
constexpr UINT MMIOM_WRITE = 1;
constexpr UINT MMIOM_SEEK = 2;
constexpr UINT MMIOM_OPEN = 3;
constexpr UINT MMIOM_CLOSE = 4;
constexpr UINT MMIOM_WRITEFLUSH = 5;
constexpr UINT MMIOERR_CANNOTOPEN = 259;
constexpr UINT MMIOERR_CANNOTCLOSE = 260;
constexpr UINT MMIOERR_CANNOTREAD = 261;
constexpr UINT MMIOERR_CANNOTSEEK = 263;
constexpr UINT MMIOERR_CHUNKNOTFOUND = 265;

constexpr FOURCC mmioFOURCC(char a, char b, char c, char d) {
  return static_cast<FOURCC>(static_cast<uint8_t>(a)) | (static_cast<FOURCC>(static_cast<uint8_t>(b)) << 8) |
         (static_cast<FOURCC>(static_cast<uint8_t>(c)) << 16) | (static_cast<FOURCC>(static_cast<uint8_t>(d)) << 24);
}

// Installs (MMIO_INSTALLPROC) or removes (MMIO_REMOVEPROC) the procedure of a
// FOURCC; returns the procedure, or null on failure.
LPMMIOPROC mmioInstallIOProcA(FOURCC fourcc, LPMMIOPROC proc, DWORD flags);
// Opens for reading. "dir\name.ABCD+ext" selects the procedure installed for
// "ABCD", which receives the whole name; other names are plain files.
HMMIO mmioOpenA(LPSTR name, MMIOINFO* info, DWORD flags);
LONG mmioRead(HMMIO handle, char* buffer, LONG count);
LONG mmioSeek(HMMIO handle, LONG offset, int origin);
MMRESULT mmioClose(HMMIO handle, UINT flags);
MMRESULT mmioDescend(HMMIO handle, MMCKINFO* chunk, const MMCKINFO* parent, UINT flags);
MMRESULT mmioAscend(HMMIO handle, MMCKINFO* chunk, UINT flags);

// ---- Mixer --------------------------------------------------------------
using HMIXER = struct HMIXER__*;
using HMIXEROBJ = struct HMIXEROBJ__*;

constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_LINE = 0x1002;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC = 0x1005;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT = 0x1008;
constexpr DWORD MIXERCONTROL_CONTROLTYPE_VOLUME = 0x50030001;
constexpr DWORD MIXER_GETLINEINFOF_COMPONENTTYPE = 3;
constexpr DWORD MIXER_GETLINECONTROLSF_ONEBYTYPE = 2;
constexpr DWORD MIXER_GETCONTROLDETAILSF_VALUE = 0;
constexpr DWORD MIXER_SETCONTROLDETAILSF_VALUE = 0;
constexpr DWORD MIXER_OBJECTF_HMIXER = 0x80000000u;

struct MIXERCAPSA {
  WORD wMid;
  WORD wPid;
  UINT vDriverVersion;
  char szPname[32];
  DWORD fdwSupport;
  DWORD cDestinations;
};

struct MIXERLINEA {
  DWORD cbStruct;
  DWORD dwDestination;
  DWORD dwSource;
  DWORD dwLineID;
  DWORD fdwLine;
  DWORD_PTR dwUser;
  DWORD dwComponentType;
  DWORD cChannels;
  DWORD cConnections;
  DWORD cControls;
  char szShortName[16];
  char szName[64];
};

struct MIXERCONTROLA {
  DWORD cbStruct;
  DWORD dwControlID;
  DWORD dwControlType;
  DWORD fdwControl;
  DWORD cMultipleItems;
  char szShortName[16];
  char szName[64];
  DWORD dwMinimum;
  DWORD dwMaximum;
};

struct MIXERLINECONTROLSA {
  DWORD cbStruct;
  DWORD dwLineID;
  DWORD dwControlType;  // the control id or type, as the flags say
  DWORD cControls;
  DWORD cbmxctrl;
  MIXERCONTROLA* pamxctrl;
};

struct MIXERCONTROLDETAILS_UNSIGNED {
  DWORD dwValue;
};

struct MIXERCONTROLDETAILS {
  DWORD cbStruct;
  DWORD dwControlID;
  DWORD cChannels;
  DWORD cMultipleItems;
  DWORD cbDetails;
  void* paDetails;
};

UINT mixerGetNumDevs();
MMRESULT mixerOpen(HMIXER* mixer, UINT device, DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
MMRESULT mixerClose(HMIXER mixer);
MMRESULT mixerGetDevCapsA(UINT device, MIXERCAPSA* caps, UINT size);
MMRESULT mixerGetLineInfoA(HMIXEROBJ mixer, MIXERLINEA* line, DWORD flags);
MMRESULT mixerGetLineControlsA(HMIXEROBJ mixer, MIXERLINECONTROLSA* controls, DWORD flags);
MMRESULT mixerGetControlDetailsA(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags);
MMRESULT mixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags);

namespace winmm {
// Tests take the mixer away (0) or give it back (1).
void SetMixerDeviceCount(UINT count);
}  // namespace winmm
