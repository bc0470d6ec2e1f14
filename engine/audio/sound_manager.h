// The sound library: one CSoundManager owns the DirectSound device, the
// primary buffer, the 3D listener and a pool of secondary buffers shared by
// every loaded sound and stream. Operations return 1 for success and 0 (or
// null) for failure, leaving an error code and a detail in the manager.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dsound/dsound.h"
#include "platform/winmm/winmm.h"

class CSoundManager;
struct CSMBuffer;
struct CSMStream;
class CBigFile;

constexpr int32_t SOUND_LIBRARY_HEADER_VERSION = 110008;
extern const char* const SOUND_LIBRARY_VERSION_TEXT;

// Record tags: every record that crosses the interface begins with one.
constexpr int32_t CSM_TAG_DEVICE = 24;
constexpr int32_t CSM_TAG_3DPARAMS = 68;
constexpr int32_t CSM_TAG_STREAM = 84;
constexpr int32_t CSM_TAG_LISTENER = 88;
constexpr int32_t CSM_TAG_SOUND = 96;
constexpr int32_t CSM_TAG_BUFFER = 132;

// Open flags.
constexpr DWORD CSM_OPEN_3D = 0x1;
constexpr DWORD CSM_OPEN_2D = 0x2;
constexpr DWORD CSM_OPEN_KEEP_INSTANCES = 0x10;
constexpr DWORD CSM_OPEN_SOFTWARE_3D = 0x20;
constexpr DWORD CSM_OPEN_POLLED = 0x40;
constexpr DWORD CSM_OPEN_TIMERS = 0x80;
constexpr DWORD CSM_OPEN_SOFTWARE_MIXING = 0x200000;
constexpr DWORD CSM_OPEN_NO_3D_MUTE = 0x400000;

// Buffer flags (the low bits are the play flags ORed in by every play).
constexpr DWORD CSMB_LOOP = 0x1;
constexpr DWORD CSMB_DEFAULTS = 0x2;
constexpr DWORD CSMB_STREAM = 0x10;
constexpr DWORD CSMB_PAUSED = 0x40;
constexpr DWORD CSMB_EXCLUDED = 0x80;
constexpr DWORD CSMB_NOTIFY = 0x100;
constexpr DWORD CSMB_RESERVED = 0x80000;
constexpr DWORD CSMB_SOFTWARE_3D = 0x100000;

// Kind flags given to the pool.
constexpr DWORD CSMK_3D = 0x1;
constexpr DWORD CSMK_2D = 0x2;
constexpr DWORD CSMK_NOTIFY = 0x8;
constexpr DWORD CSMK_SOFTWARE_3D = 0x20;

// Sound flags.
constexpr DWORD CSMS_NOT_KEPT = 0x200;
constexpr DWORD CSMS_OWNS_USER = 0x400;
constexpr DWORD CSMS_FILLED = 0x40000;

// Stream flags.
constexpr DWORD CSMST_LOOP = 0x1;
constexpr DWORD CSMST_DEFAULTS = 0x2;
constexpr DWORD CSMST_LOOPING = 0x8;
constexpr DWORD CSMST_OWN_SEGMENTS = 0x20;
constexpr DWORD CSMST_OWNS_USER = 0x400;

// Reader callbacks; the user value comes last.
using CSMOpenFn = BOOL (*)(const char* name, DWORD* dataSize, DWORD* rate, DWORD* bits, DWORD* channels, void* user);
using CSMReadFn = BOOL (*)(void* destination, DWORD count, void* user);
using CSMSeekFn = LONG (*)(LONG offset, DWORD kind, void* user);  // kind 1 start, 2 current, 4 end
using CSMCloseFn = BOOL (*)(void* user);
using CSMFillFn = void (*)(void* locked, const void* data, DWORD count, void* user);
using CSMUserFreeFn = void (*)(void* user);
using CSMNotifyFn = void (*)(CSoundManager* manager, CSMBuffer* buffer, void* user, DWORD value);
using CSMStreamFn = void (*)(CSoundManager* manager, CSMStream* stream, void* user);

struct CSMDevice {
  int32_t tag = CSM_TAG_DEVICE;
  std::unique_ptr<GUID> guid;  // null for the default device
  std::string description;
  std::string module;
  std::unique_ptr<DSCAPS> caps;
  DWORD speakerConfig = 0;
};

struct CSM3DParams {
  int32_t tag = 0;
  DS3DBUFFER params{};
};

struct CSMListener {
  int32_t tag = CSM_TAG_LISTENER;
  IDirectSound3DListener* listener = nullptr;
  DS3DLISTENER params{};
  DWORD reverbEnvironment = 0;
  float reverbVolume = 0.0f;
  float reverbDecayTime = 0.0f;
  float reverbDamping = 0.0f;
};

struct CSMNotification {
  DWORD flags = 0;  // 0x1 percentage of the owner's data, 0x2 bytes
  DWORD position = 0;
  CSMNotifyFn callback = nullptr;
  void* user = nullptr;
  DWORD value = 0;
};
constexpr DWORD CSMN_PERCENT = 0x1;
constexpr DWORD CSMN_BYTES = 0x2;

struct CSMSound {
  int32_t tag = 0;
  std::string name;
  std::unique_ptr<uint8_t[]> data;
  DSBUFFERDESC desc{};
  std::unique_ptr<WAVEFORMATEX> format;
  DWORD dataSize = 0;
  int32_t activeCount = 0;
  std::vector<int32_t> slots;  // instance numbers; -1 is a free slot
  CSMOpenFn open = nullptr;
  CSMReadFn read = nullptr;
  CSMCloseFn close = nullptr;
  CSMOpenFn fillInfo = nullptr;
  CSMReadFn fillRead = nullptr;
  CSMCloseFn fillClose = nullptr;
  CSMFillFn fill = nullptr;
  void* user = nullptr;
  CSMUserFreeFn userFree = nullptr;  // for CSMS_OWNS_USER
  DWORD flags = 0;
};

struct CSMBuffer {
  int32_t tag = CSM_TAG_BUFFER;
  IDirectSoundBuffer* buffer = nullptr;
  DWORD flags = 0;
  CSMSound* owner = nullptr;
  IDirectSound3DBuffer* buffer3d = nullptr;
  IKsPropertySet* properties = nullptr;
  // Notifications.
  bool notifySet = false;
  int32_t nextIndex = 0;
  std::vector<CSMNotification> entries;
  std::thread worker;
  std::atomic<bool> threadEnded{false};
  std::atomic<bool> stopEvent{false};
  CSoundManager* manager = nullptr;
  UINT timerId = 0;
  UINT drainTimerId = 0;           // the last killed timer, drained before the record is freed
  CSMSound* onceSound = nullptr;   // a play-once sound to free when its check has returned
  CSM3DParams params3d{};
  DWORD lastStart = 0;
  bool duplicate = false;          // shares another buffer's memory: adds no buffer bytes
  bool emptyRecord = false;        // left by a failed play, reusable by the next one
};

struct CSMStreamCallbacks {
  CSMStreamFn end = nullptr;
  CSMStreamFn loop = nullptr;
  CSMStreamFn segment = nullptr;
};

struct CSMStreamDescription {
  DWORD dataStart = 0;
  DWORD dataSize = 0;
  DWORD readSoFar = 0;
  CSMOpenFn open = nullptr;
  CSMReadFn read = nullptr;
  CSMSeekFn seek = nullptr;
  CSMCloseFn close = nullptr;
  void* user = nullptr;
  CSMStreamCallbacks callbacks;
};

struct CSMStream {
  int32_t tag = CSM_TAG_STREAM;
  CSMBuffer* buffer = nullptr;
  DWORD dataStart = 0;
  DWORD dataSize = 0;
  DWORD readSoFar = 0;
  int32_t passesLeft = 0;
  DWORD segmentCount = 0;
  DWORD segmentSize = 0;
  std::vector<uint8_t> segment;
  DWORD flags = 0;
  CSMSound* sound = nullptr;
  CSMOpenFn open = nullptr;
  CSMReadFn read = nullptr;
  CSMSeekFn seek = nullptr;
  CSMCloseFn close = nullptr;
  void* user = nullptr;
  CSMUserFreeFn userFree = nullptr;
  CSMStreamCallbacks callbacks;
  DWORD bufferDuration = 0;
  DWORD lastRefill = 0;
};

// The out record of the format queries: the buffer's format, then its caps.
struct CSMBufferFormat {
  WAVEFORMATEX format{};
  DSBCAPS caps{};
};

class CSoundManager {
 public:
  CSoundManager();
  ~CSoundManager();
  CSoundManager(const CSoundManager&) = delete;
  CSoundManager& operator=(const CSoundManager&) = delete;

  // ---- Manager, devices, errors ----
  int Initialize(int32_t headerVersion, int32_t checkDirectSound);
  int GetDeviceCount() const { return static_cast<int>(devices_.size()); }
  CSMDevice* GetDevice(int index);
  int Open(HWND window, CSMDevice* device, DWORD flags);
  int Close();
  int Shutdown();
  int32_t GetErrorCode() const { return error_; }
  DWORD GetErrorDetail() const { return detail_; }
  const char* GetErrorText() const;
  static const char* GetErrorText(int32_t code, DWORD detail);
  const char* GetVersionText();
  int SetTrace(int on);
  int SetNotifyPeriod(DWORD milliseconds);
  int SetReverseStereo(int on);
  using CoordinateFn = void (*)(float* vector);
  int SetCoordinateSystem(DWORD kind, CoordinateFn conversion);
  int GetSpeakerConfig(DWORD* config);
  int SetSpeakerConfig(DWORD config);
  int GetDeviceCaps(CSMDevice* device);
  int SetCooperativeLevel(HWND window, DWORD level);
  int CreatePrimaryBuffer(DWORD mode);
  int SetPrimaryFormat(DWORD rate, DWORD bits, DWORD channels);
  HWND GetWindow() const { return window_; }
  IDirectSound* GetDirectSound() const { return directSound_; }
  IDirectSound3DListener* GetListenerInterface() const { return listener_.listener; }
  bool IsOpen() const { return opened_ != 0; }
  DWORD GetOpenFlags() const { return openFlags_; }
  DWORD GetBufferBytes() const { return bufferBytes_; }
  DWORD GetMemoryBudget() const { return memoryBudget_; }
  void SetMemoryBudget(DWORD bytes) { memoryBudget_ = bytes; }
  bool IsSoftwareMixing() const { return softwareMixing_ != 0; }
  int GetPoolSize() const { return static_cast<int>(pool_.size()); }
  CSMBuffer* GetPoolBuffer(int instance) const;

  // ---- Sounds, buffers, instances ----
  static void MakeBufferDesc(DSBUFFERDESC* desc, WAVEFORMATEX* format, DWORD dataSize, DWORD rate, DWORD bits,
                             DWORD channels);
  int LoadSoundUser(const char* name, CSMSound* sound, CSMOpenFn open, CSMReadFn read, CSMCloseFn close, void* user,
                    DWORD flags);
  int LoadSoundUserFill(const char* name, CSMSound* sound, CSMOpenFn info, CSMReadFn read, CSMCloseFn close,
                        CSMFillFn fill, void* user, DWORD flags);
  int LoadSoundFile(const char* fileName, CSMSound* sound, DWORD flags);
  int FreeSound(CSMSound* sound);
  int PlaySound(CSMSound* sound, DWORD playFlags);
  int PlaySoundInstance(CSMSound* sound, DWORD playFlags, int32_t* instance);
  int PlayBuffer(CSMBuffer* buffer, DWORD playFlags, DWORD keepFlags);
  int PlaySoundOnce(const char* name, CSMOpenFn open, CSMReadFn read, CSMCloseFn close, void* user);
  int PlaySoundOnce(const char* fileName);
  int SetPlayDefaults(int32_t pan, int32_t volume, DWORD frequency, DWORD position);
  CSMBuffer* GetBuffer(CSMSound* sound, DWORD kind);

  int StopBuffer(CSMBuffer* b);
  int PauseBuffer(CSMBuffer* b);
  int ResumeBuffer(CSMBuffer* b);
  int SetBufferVolume(CSMBuffer* b, int32_t volume);
  int SetBufferPan(CSMBuffer* b, int32_t pan);
  int SetBufferFrequency(CSMBuffer* b, DWORD frequency);
  int SetBufferPosition(CSMBuffer* b, DWORD position);
  int GetBufferPosition(CSMBuffer* b, DWORD* position);
  int IsBufferPlaying(CSMBuffer* b);
  int GetBufferFormat(CSMBuffer* b, CSMBufferFormat* out);

  int StopSound(CSMSound* s);
  int PauseSound(CSMSound* s);
  int ResumeSound(CSMSound* s);
  int SetSoundVolume(CSMSound* s, int32_t volume);
  int SetSoundPan(CSMSound* s, int32_t pan);
  int SetSoundFrequency(CSMSound* s, DWORD frequency);
  int SetSoundPosition(CSMSound* s, DWORD position);
  int IsSoundPlaying(CSMSound* s);

  int StopInstance(int32_t instance);
  int PauseInstance(int32_t instance);
  int ResumeInstance(int32_t instance);
  int SetInstanceVolume(int32_t instance, int32_t volume);
  int SetInstancePan(int32_t instance, int32_t pan);
  int SetInstanceFrequency(int32_t instance, DWORD frequency);
  int SetInstancePosition(int32_t instance, DWORD position);
  int GetInstancePosition(int32_t instance, DWORD* position);
  int IsInstancePlaying(int32_t instance);
  int GetInstanceFormat(int32_t instance, CSMBufferFormat* out);
  int ReleaseInstance(int32_t instance);
  int FreeAllInstaces(int32_t* instances, int32_t* count, int32_t capacity);
  int32_t GetLastInstance() const { return lastInstance_; }

  CSMBuffer* CreateRawBuffer(DWORD bytes, DWORD rate, DWORD bits, DWORD channels, DWORD kind);
  int WriteBuffer(CSMBuffer* b, DWORD offset, DWORD count, const void* data);
  int ReleaseBuffer(CSMBuffer* b);

  // Volume 0..100 and pan -100..100 in DirectSound's hundredths of a decibel.
  static LONG VolumeToAttenuation(int32_t volume);
  LONG PanToDirectSound(int32_t pan) const;

  // ---- Streams and notifications ----
  int SetNotifications(CSMBuffer* b, int32_t count, CSMNotification* entries);
  int EndNotifications(CSMBuffer* b);
  void CheckNotifications(CSMBuffer* b);
  int PollNotifications();
  int OpenStream(const char* name, DWORD flags, CSMStream** out, CSMOpenFn open, CSMReadFn read, CSMSeekFn seek,
                 CSMCloseFn close, void* user);
  int OpenStream3D(const char* name, CSM3DParams* params, DWORD flags, CSMStream** out, CSMOpenFn open,
                   CSMReadFn read, CSMSeekFn seek, CSMCloseFn close, void* user);
  int OpenStreamEx(const char* name, CSM3DParams* params, DWORD flags, CSMStream** out, CSMOpenFn open,
                   CSMReadFn read, CSMSeekFn seek, CSMCloseFn close, void* user, const CSMStreamCallbacks* callbacks);
  int OpenStreamFile(const char* fileName, DWORD flags, CSMStream** out);
  int OpenStreamFile3D(const char* fileName, CSM3DParams* params, DWORD flags, CSMStream** out);
  int CloseStream(CSMStream* stream);
  int GetStreamDataSize(CSMStream* stream, DWORD* bytes);
  int GetStreamReadPosition(CSMStream* stream, DWORD* bytes);
  int FillStreamRecord(CSMStream* stream, const CSMStreamDescription* description);
  int SetStreamSegments(DWORD count, DWORD size);
  int StopStream(CSMStream* st);
  int PauseStream(CSMStream* st);
  int ResumeStream(CSMStream* st);
  int SetStreamVolume(CSMStream* st, int32_t volume);
  int SetStreamPan(CSMStream* st, int32_t pan);
  int SetStreamFrequency(CSMStream* st, DWORD frequency);
  int IsStreamPlaying(CSMStream* st);
  int GetStreamFormat(CSMStream* st, CSMBufferFormat* out);

  // ---- 3D sound and reverb ----
  int Set3DDefaults(CSM3DParams* p);
  int Set3DDirectionalDefaults(CSM3DParams* p);
  int Set3DPosition(CSM3DParams* p, float x, float y, float z);
  int Set3DPosition(CSM3DParams* p, const D3DVECTOR& v) { return Set3DPosition(p, v.x, v.y, v.z); }
  int Set3DVelocity(CSM3DParams* p, float x, float y, float z);
  int Set3DConeOrientation(CSM3DParams* p, float x, float y, float z);
  int Set3DConeAngles(CSM3DParams* p, DWORD inside, DWORD outside);
  int Set3DConeOutsideVolume(CSM3DParams* p, LONG millibels);
  int Set3DConeOutsideVolumePercent(CSM3DParams* p, int32_t volume);
  int Set3DMinDistance(CSM3DParams* p, float distance);
  int Set3DMaxDistance(CSM3DParams* p, float distance);
  int Set3DMode(CSM3DParams* p, DWORD mode);
  int ApplyBuffer3D(CSMBuffer* b, CSM3DParams* p);
  int ApplySound3D(CSMSound* s, CSM3DParams* p);
  int ApplyInstance3D(int32_t instance, CSM3DParams* p);
  int ApplyStream3D(CSMStream* st, CSM3DParams* p);
  int PlaySound3D(CSMSound* s, CSM3DParams* p, DWORD playFlags);
  int PlaySound3DInstance(CSMSound* s, CSM3DParams* p, DWORD playFlags, int32_t* instance);
  int SetListenerPosition(float x, float y, float z);
  int SetListenerVelocity(float x, float y, float z);
  int SetListenerOrientation(float fx, float fy, float fz, float tx, float ty, float tz);
  int SetListenerDistanceFactor(float f);
  int SetListenerRolloffFactor(float f);
  int SetListenerDopplerFactor(float f);
  int ResetListener();
  int Commit3D();
  int SetReverb(DWORD environment, float volume, float decay, float damping);
  int SetReverbEnvironment(DWORD environment);
  int SetReverbVolume(float volume);
  int SetReverbDecayTime(float decay);
  int SetReverbDamping(float damping);
  int SetBufferReverbMix(CSMBuffer* b, float mix);
  int SetSoundReverbMix(CSMSound* s, float mix);
  int SetInstanceReverbMix(int32_t instance, float mix);
  int GetEAXLevel() const;
  const CSMListener& GetListener() const { return listener_; }
  void Emulate3D(CSMBuffer* b);

  // ---- Files inside archives ----
  int InstallIOProc();
  int RemoveIOProc();
  int SetBigFile(CBigFile* archive);
  int MakeMmioName(const char* name, char* out);  // out holds 260 characters
  std::recursive_mutex& FileLock() { return fileLock_; }

 private:
  friend struct SoundManagerAccess;
  int Fail(int32_t code, DWORD detail);
  void Clear() { error_ = 0, detail_ = 0; }
  void Trace(const char* format, ...);
  void ResetState();
  void ResetListenerValues();
  void ReleaseAll();
  bool Ready() { return opened_ ? true : (Fail(-1060, 0), false); }
  bool BadBuffer(CSMBuffer* b, DWORD detail);
  bool BadSound(CSMSound* s, DWORD detail);
  bool BadStream(CSMStream* st, DWORD detail);
  bool IsFree(CSMBuffer* b);
  bool BufferMatches(CSMBuffer* b, DWORD kind);
  int SlotFor(CSMBuffer* b);
  int32_t TakePoolSlot(CSMBuffer** record);
  int32_t IndexOf(CSMBuffer* b) const;
  int CreateBuffer(CSMBuffer* b, CSMSound* sound, const DSBUFFERDESC& desc, DWORD kind);
  int FillBuffer(CSMBuffer* b, CSMSound* sound);
  int AddToSlots(CSMSound* sound, int32_t instance);
  void ProbeEAX(CSMBuffer* b);
  void RemoveNotifications(CSMBuffer* b);
  void DeleteRecord(CSMBuffer* b);
  void ConvertVector(float* v) const;
  int DefaultsTo(CSMBuffer* b, DWORD playFlags, DWORD keepFlags);
  template <typename F>
  int ForSound(CSMSound* s, F f);
  template <typename F>
  int ForInstance(int32_t instance, F f);
  int OpenStreamImpl(const char* name, CSM3DParams* params, DWORD flags, CSMStream** out, CSMOpenFn open,
                     CSMReadFn read, CSMSeekFn seek, CSMCloseFn close, void* user);
  static void TimerProc(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR, DWORD_PTR);
  static void WorkerMain(CSMBuffer* b);
  static void StreamRefill(CSoundManager* m, CSMBuffer* b, void* user, DWORD value);
  static void StreamEnd(CSoundManager* m, CSMBuffer* b, void* user, DWORD value);
  static void OnceEnd(CSoundManager* m, CSMBuffer* b, void* user, DWORD value);
  void FreeOnceSound(CSMBuffer* b);
  int PlaySoundOnceImpl(const char* name, CSMOpenFn open, CSMReadFn read, CSMCloseFn close, void* user, DWORD flags,
                        CSMUserFreeFn userFree);

  const char* versionText_ = nullptr;
  std::string dsoundVersionText_;
  std::vector<DWORD> dsoundVersion_;
  std::recursive_mutex fileLock_;
  std::recursive_mutex notifyLock_;
  HWND window_ = nullptr;
  int32_t opened_ = 0;
  int32_t trace_ = 0;
  int32_t error_ = 0;
  DWORD detail_ = 0;
  DWORD bufferBytes_ = 0;
  DWORD coordinateKind_ = 1;
  CoordinateFn conversion_ = nullptr;
  DWORD eaxState_ = 7;
  DWORD openFlags_ = 2;
  int32_t reverbDirty_ = 0;
  int32_t listenerDirty_ = 0;
  int32_t reverseStereo_ = 0;
  DWORD notifyPeriod_ = 5;
  IDirectSound* directSound_ = nullptr;
  IDirectSoundBuffer* primary_ = nullptr;
  std::vector<std::unique_ptr<CSMDevice>> devices_;
  std::vector<CSMBuffer*> pool_;
  int32_t lastInstance_ = -1;
  int32_t defaultPan_ = 0;
  int32_t defaultVolume_ = 100;
  DWORD defaultFrequency_ = 0;
  DWORD defaultPosition_ = 0;
  DWORD streamSegmentSize_ = 8192;
  DWORD streamSegmentCount_ = 32;
  DWORD memoryBudget_ = 0x200000;
  int32_t softwareMixing_ = 0;
  CSMListener listener_;
  std::vector<CSMSound*> onceSounds_;  // play-once sounds not yet freed
  bool ioProcInstalled_ = false;
  bool shutDown_ = false;
};

// Applies f to every buffer of a sound, stopping at the first failure.
template <typename F>
inline int CSoundManager::ForSound(CSMSound* s, F f) {
  Clear();
  if (BadSound(s, 1)) return 0;
  for (int32_t instance : s->slots) {
    CSMBuffer* b = GetPoolBuffer(instance);
    if (!b || b->owner != s) continue;
    if (!f(b)) return 0;
  }
  return 1;
}

// Applies f by instance number: a stopped instance is only kept when the
// manager keeps instances.
template <typename F>
inline int CSoundManager::ForInstance(int32_t instance, F f) {
  Clear();
  if (instance < 0 || instance >= GetPoolSize()) return Fail(-1360, 1);
  CSMBuffer* b = pool_[static_cast<size_t>(instance)];
  if (!b) return 0;
  if ((openFlags_ & CSM_OPEN_KEEP_INSTANCES) || (b->flags & CSMB_PAUSED) || IsBufferPlaying(b)) return f(b);
  b->flags &= ~(CSMB_EXCLUDED | CSMB_RESERVED);
  return Fail(-1510, 0);
}

// The seam through which the sound library reaches the message box of the
// version warning, so that tests can watch it; by default MessageBoxA.
namespace audio {
using MessageBoxFn = int (*)(const char* text, const char* caption);
void SetMessageBoxHandler(MessageBoxFn handler);
int ShowMessageBox(const char* text, const char* caption);
}  // namespace audio
