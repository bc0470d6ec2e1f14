// The DirectSound interfaces the sound library calls, with their Windows names,
// implemented by our own mixer over SDL2 audio output. Only the members,
// constants and values that the library uses are declared.
#pragma once

#include <cstdint>

#include "platform/win32/com.h"
#include "platform/win32/d3dtypes.h"
#include "platform/win32/win32.h"

constexpr HRESULT DS_OK = S_OK;
constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078u);
constexpr HRESULT DSERR_BUFFERLOST = static_cast<HRESULT>(0x88780096u);
constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780032u);
constexpr HRESULT DSERR_UNSUPPORTED = E_NOTIMPL;

constexpr WORD WAVE_FORMAT_PCM = 1;

struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};

struct DSBUFFERDESC {
  DWORD dwSize;  // 36, the size of the record in the 32-bit layout
  DWORD dwFlags;
  DWORD dwBufferBytes;
  DWORD dwReserved;
  WAVEFORMATEX* lpwfxFormat;
  GUID guid3DAlgorithm;
};

struct DSCAPS {
  DWORD dwSize;  // 96
  DWORD dwFlags;
  DWORD dwMinSecondarySampleRate;
  DWORD dwMaxSecondarySampleRate;
  DWORD dwPrimaryBuffers;
  DWORD dwMaxHwMixingAllBuffers;
  DWORD dwMaxHwMixingStaticBuffers;
  DWORD dwMaxHwMixingStreamingBuffers;
  DWORD dwRest[16];
};

struct DSBCAPS {
  DWORD dwSize;  // 20
  DWORD dwFlags;
  DWORD dwBufferBytes;
  DWORD dwUnlockTransferRate;
  DWORD dwPlayCpuOverhead;
};


struct DS3DBUFFER {
  DWORD dwSize;  // 64
  D3DVECTOR vPosition;
  D3DVECTOR vVelocity;
  DWORD dwInsideConeAngle;
  DWORD dwOutsideConeAngle;
  D3DVECTOR vConeOrientation;
  LONG lConeOutsideVolume;
  float flMinDistance;
  float flMaxDistance;
  DWORD dwMode;
};

struct DS3DLISTENER {
  DWORD dwSize;  // 64
  D3DVECTOR vPosition;
  D3DVECTOR vVelocity;
  D3DVECTOR vOrientFront;
  D3DVECTOR vOrientTop;
  float flDistanceFactor;
  float flRolloffFactor;
  float flDopplerFactor;
};

// Buffer description flags.
constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x1;
constexpr DWORD DSBCAPS_STATIC = 0x2;
constexpr DWORD DSBCAPS_LOCSOFTWARE = 0x8;
constexpr DWORD DSBCAPS_CTRL3D = 0x10;
constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x20;
constexpr DWORD DSBCAPS_CTRLPAN = 0x40;
constexpr DWORD DSBCAPS_CTRLVOLUME = 0x80;
constexpr DWORD DSBCAPS_CTRLPOSITIONNOTIFY = 0x100;
constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x10000;
constexpr DWORD DSBCAPS_MUTE3DATMAXDISTANCE = 0x20000;

constexpr DWORD DSBPLAY_LOOPING = 0x1;
constexpr DWORD DSBSTATUS_PLAYING = 0x1;
constexpr DWORD DSBSTATUS_BUFFERLOST = 0x2;
constexpr DWORD DSBSTATUS_LOOPING = 0x4;
constexpr DWORD DSSCL_EXCLUSIVE = 3;
constexpr DWORD DS3D_IMMEDIATE = 0;
constexpr LONG DSBVOLUME_MIN = -10000;
constexpr LONG DSBVOLUME_MAX = 0;
constexpr LONG DSBPAN_LEFT = -10000;
constexpr LONG DSBPAN_RIGHT = 10000;
constexpr DWORD DSBFREQUENCY_MIN = 100;
constexpr DWORD DSBFREQUENCY_MAX = 100000;
constexpr DWORD DS3DMODE_NORMAL = 0;
constexpr DWORD DS3DMODE_HEADRELATIVE = 1;
constexpr DWORD DS3DMODE_DISABLE = 2;
constexpr ULONG KSPROPERTY_SUPPORT_GET = 1;
constexpr ULONG KSPROPERTY_SUPPORT_SET = 2;

// Interface identifiers of the objects reached through QueryInterface, and the
// reverb property sets. Only identity matters to our layer.
extern const GUID IID_IDirectSound3DBuffer;
extern const GUID IID_IDirectSound3DListener;
extern const GUID IID_IKsPropertySet;
extern const GUID DSPROPSETID_EAX_ReverbProperties;
extern const GUID DSPROPSETID_EAXBUFFER_ReverbProperties;

class IDirectSoundBuffer : public IUnknown {
 public:
  virtual HRESULT GetCaps(DSBCAPS* caps) = 0;
  virtual HRESULT GetCurrentPosition(DWORD* play, DWORD* write) = 0;
  virtual HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) = 0;
  virtual HRESULT GetVolume(LONG* volume) = 0;
  virtual HRESULT GetPan(LONG* pan) = 0;
  virtual HRESULT GetFrequency(DWORD* frequency) = 0;
  virtual HRESULT GetStatus(DWORD* status) = 0;
  virtual HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* p1, DWORD* n1, LPVOID* p2, DWORD* n2,
                       DWORD flags) = 0;
  virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
  virtual HRESULT SetCurrentPosition(DWORD position) = 0;
  virtual HRESULT SetFormat(const WAVEFORMATEX* format) = 0;
  virtual HRESULT SetVolume(LONG volume) = 0;
  virtual HRESULT SetPan(LONG pan) = 0;
  virtual HRESULT SetFrequency(DWORD frequency) = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT Unlock(LPVOID p1, DWORD n1, LPVOID p2, DWORD n2) = 0;
  virtual HRESULT Restore() = 0;
};

class IDirectSound3DBuffer : public IUnknown {
 public:
  virtual HRESULT GetAllParameters(DS3DBUFFER* params) = 0;
  virtual HRESULT SetAllParameters(const DS3DBUFFER* params, DWORD apply) = 0;
};

class IDirectSound3DListener : public IUnknown {
 public:
  virtual HRESULT GetAllParameters(DS3DLISTENER* params) = 0;
  virtual HRESULT SetAllParameters(const DS3DLISTENER* params, DWORD apply) = 0;
};

class IKsPropertySet : public IUnknown {
 public:
  virtual HRESULT Get(REFGUID set, ULONG id, LPVOID instance, ULONG instanceLength, LPVOID data,
                      ULONG dataLength, ULONG* returned) = 0;
  virtual HRESULT Set(REFGUID set, ULONG id, LPVOID instance, ULONG instanceLength, LPVOID data,
                      ULONG dataLength) = 0;
  virtual HRESULT QuerySupport(REFGUID set, ULONG id, ULONG* support) = 0;
};

class IDirectSound : public IUnknown {
 public:
  virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out,
                                    IUnknown* outer) = 0;
  virtual HRESULT GetCaps(DSCAPS* caps) = 0;
  virtual HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original,
                                       IDirectSoundBuffer** duplicate) = 0;
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
  virtual HRESULT GetSpeakerConfig(DWORD* config) = 0;
  virtual HRESULT SetSpeakerConfig(DWORD config) = 0;
};

using LPDSENUMCALLBACKA = BOOL (*)(GUID* guid, LPCSTR description, LPCSTR module, LPVOID context);

HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, LPVOID context);
HRESULT DirectSoundCreate(const GUID* device, IDirectSound** out, IUnknown* outer);

namespace dsound {
// The documented default parameters of a 3D buffer and of the listener.
DS3DBUFFER DefaultBuffer3D();
DS3DLISTENER DefaultListener();

// Tests put a driver of their own in place of ours (null restores ours): it
// answers the enumeration and the creation of device objects.
class Driver {
 public:
  virtual ~Driver() = default;
  virtual HRESULT Enumerate(LPDSENUMCALLBACKA callback, LPVOID context) = 0;
  virtual HRESULT Create(const GUID* device, IDirectSound** out) = 0;
};
void SetDriver(Driver* driver);
// Our own device object, as DirectSoundCreate makes it for the default device
// (a driver of a test may hand it out).
HRESULT CreateMixerDevice(IDirectSound** out);

// Master output gain, linear 0..1 (the wave-out line of the mixer).
void SetMasterGain(float gain);
float GetMasterGain();

// Manual output: devices created while it is on open no audio device; the
// caller pulls the mix with RenderManual, which moves every cursor exactly by
// the frames rendered. Used by tests and benchmarks.
void SetManualOutput(bool manual);
// Renders frames of the most recently created live device in its mix format
// (16-bit interleaved); returns false when there is none.
bool RenderManual(int16_t* out, int frames);
}  // namespace dsound
