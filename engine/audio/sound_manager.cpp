// The sound manager: life cycle, devices, errors and the buffer pool.
#include "engine/audio/sound_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/win32/msgbox.h"

const char* const SOUND_LIBRARY_VERSION_TEXT = "Zorl Sound Library Version 1.10.0 (DX8 SDK compiled)";

namespace audio {
namespace {
std::atomic<MessageBoxFn> g_messageBox{nullptr};
}
void SetMessageBoxHandler(MessageBoxFn handler) { g_messageBox.store(handler); }
int ShowMessageBox(const char* text, const char* caption) {
  if (auto* handler = g_messageBox.load()) return handler(text, caption);
  return MessageBoxA(nullptr, text, caption, MB_OK);
}
}  // namespace audio

namespace {

struct ErrorMessage {
  int32_t code;
  const char* text;
};
constexpr ErrorMessage kMessages[] = {
    {-1010, "%sSound Manager already Opened. Can't open twice."},
    {-1020, "%sSound Manager is not Opened. Can't close."},
    {-1030, "%scannot create direct sound object (%x)."},
    {-1040, "%scannot set priority level for application and device (%x)."},
    {-1050, "%scannot set format for primary buffer (%x)."},
    {-1060, "%sSound manager not opened"},
    {-1070, "%sPrimary buffer not allocated"},
    {-1080, "%sEnumarate device failed (%x)."},
    {-1100, "%scant open given sound file."},
    {-1110, "%serror while reading sound file (%x)."},
    {-1120, "%scannot allocate memory for sound (%x)."},
    {-1130, "%sReally fatal error (%x)."},
    {-1140, "%serror locking secondary buffer (%x)."},
    {-1150, "%serror unlocking secondary buffer (%x)."},
    {-1160, "%sget status failed (%x)."},
    {-1170, "%sbuffer lost (%x)."},
    {-1180, "%scan't allocate buffer (%x)."},
    {-1190, "%scan't play sound (%x)."},
    {-1200, "%sDialog box failed"},
    {-1210, "%sstop sound failed (%x)."},
    {-1220, "%sset volume failed (%x)."},
    {-1230, "%sset pan failed (%x)."},
    {-1240, "%sset frequency failed (%x)."},
    {-1250, "%sset position failed (%x)."},
    {-1260, "%sset position failed (%x)."},
    {-1270, "%sdirectsound object getcaps failed (%x)."},
    {-1280, "%sgetspeaker config failed (%x)."},
    {-1290, "%sget 3d buffer interface failed (%x)."},
    {-1300, "%sget property set interface failed (%x)."},
    {-1310, "%sget property set interface failed (%x)."},
    {-1320, "%sSound manager was not opened in 3D mode"},
    {-1330, "%sget sound notify interface failed (%x)."},
    {-1340, "%sset notify positions failed (%x)."},
    {-1350, "%sDirectSound Not initialized."},
    {-1370, "%sLoadSoundUser user info failed."},
    {-1380, "%sLoadSoundUser user read failed."},
    {-1390, "%sNo listener exist."},
    {-1400, "%sBad system coordinates (%x)."},
    {-1410, "%sUnsupported DirectSound Version (%x)."},
    {-1420, "%sWindow error (%x)."},
    {-1430, "%sNo DirectSound Installed (%x)."},
    {-1440, "%sBad DirectSoundVersion detail (%x)."},
    {-1450, "%scannot use percent notification (%x)."},
    {-1460, "%scannot create critical section object (%x)."},
    {-1470, "%scannot continue the sound (%x)."},
    {-1480, "%scannot pause the sound (%x)."},
    {-1490, "%scannot get sound buffer format (%x)."},
    {-1500, "%scannot get sound buffer caps (%x)."},
    {-1510, "%sGiven instance is now unavailable (%x)."},
};

// Replaces "%s" by the prefix and "%x" by the detail, copying everything
// else as it stands, so a message can never act as a format of its own.
void Expand(char* out, size_t size, const char* message, const char* prefix, DWORD detail) {
  std::string text;
  for (const char* p = message; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      text += prefix;
      ++p;
    } else if (p[0] == '%' && p[1] == 'x') {
      char hex[16];
      std::snprintf(hex, sizeof hex, "%x", detail);
      text += hex;
      ++p;
    } else {
      text += *p;
    }
  }
  std::snprintf(out, size, "%s", text.c_str());
}

BOOL EnumerateDevice(GUID* guid, LPCSTR description, LPCSTR module, LPVOID context);

}  // namespace

// ---------------------------------------------------------------------------
// Life cycle

CSoundManager::CSoundManager() {
  ResetState();
  memoryBudget_ = 0x200000;
  InstallIOProc();
}

CSoundManager::~CSoundManager() {
  if (!shutDown_) Shutdown();
}

void CSoundManager::ResetState() {
  opened_ = 0;
  window_ = nullptr;
  bufferBytes_ = 0;
  directSound_ = nullptr;
  primary_ = nullptr;
  error_ = 0;
  detail_ = 0;
  pool_.clear();
  listener_.listener = nullptr;
  ResetListenerValues();
  reverbDirty_ = 0;
  listenerDirty_ = 0;
  eaxState_ = 7;
  openFlags_ = 2;
  coordinateKind_ = 1;
  conversion_ = nullptr;
  defaultPan_ = 0;
  defaultVolume_ = 100;
  defaultFrequency_ = 0;
  defaultPosition_ = 0;
  streamSegmentCount_ = 32;
  streamSegmentSize_ = 8192;
  reverseStereo_ = 0;
  softwareMixing_ = 0;
  lastInstance_ = -1;
  notifyPeriod_ = 5;
}

int CSoundManager::Fail(int32_t code, DWORD detail) {
  error_ = code;
  detail_ = detail;
  return 0;
}

void CSoundManager::Trace(const char* format, ...) {
  if (!trace_) return;
  char line[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line - 1, format, args);
  va_end(args);
  std::strcat(line, "\n");
  OutputDebugStringA(line);
}

namespace {
BOOL EnumerateDevice(GUID* guid, LPCSTR description, LPCSTR module, LPVOID context) {
  auto* list = static_cast<std::vector<std::unique_ptr<CSMDevice>>*>(context);
  auto device = std::make_unique<CSMDevice>();
  if (guid) device->guid = std::make_unique<GUID>(*guid);
  device->description = description ? description : "";
  device->module = module ? module : "";
  list->push_back(std::move(device));
  return TRUE;
}
}  // namespace

int CSoundManager::Initialize(int32_t headerVersion, int32_t checkDirectSound) {
  Clear();
  if (headerVersion != SOUND_LIBRARY_HEADER_VERSION) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "RIRORER reports to be at version %d\nand LIBRARY indicates version %d.\nCheck out for updated "
                  "library\nat technical direction offices.",
                  SOUND_LIBRARY_HEADER_VERSION, headerVersion);
    audio::ShowMessageBox(text, "WARNING...");
  }
  versionText_ = SOUND_LIBRARY_VERSION_TEXT;
  if (checkDirectSound) {
    // There is no system DirectSound library whose file version could be read.
    return Fail(-1430, 0);
  }
  std::vector<std::unique_ptr<CSMDevice>> found;
  const HRESULT hr = DirectSoundEnumerateA(&EnumerateDevice, &found);
  if (FAILED(hr)) return Fail(-1080, static_cast<DWORD>(hr));
  for (auto& d : found)
    Trace("Found device %s, driver %s, lpguid %x", d->description.c_str(), d->module.c_str(),
          static_cast<unsigned>(reinterpret_cast<uintptr_t>(d->guid.get())));
  for (size_t i = 0; i < found.size();) {
    IDirectSound* ds = nullptr;
    if (FAILED(DirectSoundCreate(found[i]->guid.get(), &ds, nullptr)) || !ds) {
      Trace("Skipping device %d : %s. Can't initializing it...", static_cast<int>(i), found[i]->description.c_str());
      found.erase(found.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    auto caps = std::make_unique<DSCAPS>();
    std::memset(caps.get(), 0, sizeof(DSCAPS));
    caps->dwSize = 96;
    if (SUCCEEDED(ds->GetCaps(caps.get()))) found[i]->caps = std::move(caps);
    DWORD speakers = 0;
    if (SUCCEEDED(ds->GetSpeakerConfig(&speakers))) found[i]->speakerConfig = speakers;
    ds->Release();
    ++i;
  }
  for (auto& d : found) devices_.push_back(std::move(d));
  return 1;
}

CSMDevice* CSoundManager::GetDevice(int index) {
  if (index < 0 || index >= GetDeviceCount()) return nullptr;
  return devices_[static_cast<size_t>(index)].get();
}

int CSoundManager::Open(HWND window, CSMDevice* device, DWORD flags) {
  Clear();
  if (opened_) return Fail(-1010, 0);
  const bool is3d = (flags & CSM_OPEN_3D) != 0, is2d = (flags & CSM_OPEN_2D) != 0;
  if (!device || device->tag != CSM_TAG_DEVICE) return Fail(-1360, 2);
  if (is3d == is2d) return Fail(-1360, 3);
  ResetState();
  Trace("Selected device = %s", device->description.c_str());
  IDirectSound* ds = nullptr;
  HRESULT hr = DirectSoundCreate(device->guid.get(), &ds, nullptr);
  if (FAILED(hr) || !ds) return Fail(-1030, static_cast<DWORD>(hr));
  directSound_ = ds;
  window_ = window;
  opened_ = 1;
  openFlags_ = flags;
  auto undo = [this] {
    if (listener_.listener) listener_.listener->Release();
    listener_.listener = nullptr;
    if (primary_) primary_->Release();
    primary_ = nullptr;
    directSound_->Release();
    directSound_ = nullptr;
    opened_ = 0;
    window_ = nullptr;
  };
  if (!SetCooperativeLevel(window, DSSCL_EXCLUSIVE)) {
    const int32_t code = error_;
    const DWORD detail = detail_;
    undo();
    return Fail(code, detail);
  }
  if (!CreatePrimaryBuffer(is3d ? CSM_OPEN_3D : CSM_OPEN_2D)) {
    const int32_t code = error_;
    const DWORD detail = detail_;
    undo();
    return Fail(code, detail);
  }
  if (is3d) {
    void* out = nullptr;
    hr = primary_->QueryInterface(IID_IDirectSound3DListener, &out);
    if (FAILED(hr) || !out) {
      undo();
      return Fail(-1390, static_cast<DWORD>(hr));
    }
    listener_.listener = static_cast<IDirectSound3DListener*>(out);
    listenerDirty_ = 1;
    Commit3D();
    Clear();
  }
  if (!SetPrimaryFormat(22050, 16, 2)) {
    const DWORD detail = detail_;
    undo();
    return Fail(-1050, detail);
  }
  const DSCAPS* caps = device->caps.get();
  if ((caps && caps->dwMaxHwMixingAllBuffers != 0 && caps->dwMaxHwMixingStreamingBuffers == 0) ||
      (flags & CSM_OPEN_SOFTWARE_MIXING))
    softwareMixing_ = 1;
  return 1;
}

void CSoundManager::DeleteRecord(CSMBuffer* b) {
  if (!b) return;
  // A timer callback that had already started when its timer was killed may
  // still be waiting for the notification lock: let it see the list gone.
  winmm::WaitTimerIdle(b->drainTimerId);
  if (b->worker.joinable()) {
    if (b->worker.get_id() == std::this_thread::get_id()) b->worker.detach();
    else b->worker.join();
  }
  delete b;
}

void CSoundManager::ReleaseAll() {
  for (auto& b : pool_) {
    if (!b) continue;
    ReleaseBuffer(b);
    DeleteRecord(b);
    b = nullptr;
  }
  pool_.clear();
  pool_.shrink_to_fit();
}

int CSoundManager::Close() {
  Clear();
  if (!opened_) return Fail(-1020, 0);
  // Play-once sounds belong to the library: those still playing go with it.
  std::vector<CSMSound*> once;
  {
    std::lock_guard lock(notifyLock_);
    once.swap(onceSounds_);
  }
  for (CSMSound* sound : once) {
    FreeSound(sound);
    delete sound;
  }
  ReleaseAll();
  if (listener_.listener) listener_.listener->Release();
  listener_.listener = nullptr;
  if (primary_) primary_->Release();
  primary_ = nullptr;
  if (directSound_) directSound_->Release();
  directSound_ = nullptr;
  window_ = nullptr;
  opened_ = 0;
  bufferBytes_ = 0;
  return 1;
}

int CSoundManager::Shutdown() {
  int result = 0;
  if (opened_) result = Close();
  RemoveIOProc();
  dsoundVersionText_.clear();
  dsoundVersion_.clear();
  devices_.clear();
  versionText_ = nullptr;
  shutDown_ = true;
  return result;
}

const char* CSoundManager::GetErrorText() const { return GetErrorText(error_, detail_); }

const char* CSoundManager::GetErrorText(int32_t code, DWORD detail) {
  // One buffer per thread: a refill failing on the timer thread cannot
  // overwrite a text the owner thread is reading.
  thread_local char text[256];
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, "SoundManager Error %4d\t", code);
  const char* message = "%sUndefined error.";
  for (const auto& m : kMessages)
    if (m.code == code) message = m.text;
  Expand(text, sizeof text, message, prefix, detail);
  return text;
}

const char* CSoundManager::GetVersionText() {
  Clear();
  Trace("%s", SOUND_LIBRARY_VERSION_TEXT);
  return SOUND_LIBRARY_VERSION_TEXT;
}

int CSoundManager::SetTrace(int on) {
  Clear();
  trace_ = on;
  return 1;
}

int CSoundManager::SetNotifyPeriod(DWORD milliseconds) {
  Clear();
  notifyPeriod_ = milliseconds;
  return 1;
}

int CSoundManager::SetReverseStereo(int on) {
  Clear();
  reverseStereo_ = on;
  return 1;
}

int CSoundManager::SetCoordinateSystem(DWORD kind, CoordinateFn conversion) {
  Clear();
  coordinateKind_ = kind;
  conversion_ = kind == 4 ? conversion : nullptr;
  return 1;
}

void CSoundManager::ConvertVector(float* v) const {
  if (coordinateKind_ == 2) v[1] = -v[1];
  else if (coordinateKind_ == 4 && conversion_) conversion_(v);
}

int CSoundManager::GetSpeakerConfig(DWORD* config) {
  Clear();
  if (!directSound_) return Fail(-1350, 0);
  if (!config) return Fail(-1360, 1);
  const HRESULT hr = directSound_->GetSpeakerConfig(config);
  return FAILED(hr) ? Fail(-1280, static_cast<DWORD>(hr)) : 1;
}

int CSoundManager::SetSpeakerConfig(DWORD config) {
  Clear();
  if (!directSound_) return Fail(-1350, 0);
  const HRESULT hr = directSound_->SetSpeakerConfig(config);
  return FAILED(hr) ? Fail(-1280, static_cast<DWORD>(hr)) : 1;
}

int CSoundManager::GetDeviceCaps(CSMDevice* device) {
  Clear();
  if (!device || device->tag != CSM_TAG_DEVICE) return Fail(-1360, 1);
  if (!directSound_) return Fail(-1350, 0);
  if (!device->caps) device->caps = std::make_unique<DSCAPS>();
  std::memset(device->caps.get(), 0, sizeof(DSCAPS));
  device->caps->dwSize = 96;
  const HRESULT hr = directSound_->GetCaps(device->caps.get());
  if (FAILED(hr)) {
    device->caps.reset();
    return Fail(-1270, static_cast<DWORD>(hr));
  }
  return 1;
}

int CSoundManager::SetCooperativeLevel(HWND window, DWORD level) {
  Clear();
  if (!opened_) return Fail(-1060, 0);
  if (!window) return Fail(-1360, 1);
  if (level < 1 || level > 4) return Fail(-1360, 2);
  if (!directSound_) return Fail(-1350, 0);
  const HRESULT hr = directSound_->SetCooperativeLevel(window, level);
  return FAILED(hr) ? Fail(-1040, static_cast<DWORD>(hr)) : 1;
}

int CSoundManager::CreatePrimaryBuffer(DWORD mode) {
  Clear();
  if (!opened_) return Fail(-1060, 0);
  const bool is3d = (mode & CSM_OPEN_3D) != 0, is2d = (mode & CSM_OPEN_2D) != 0;
  if (is3d == is2d) return Fail(-1360, 1);
  if (!directSound_) return Fail(-1350, 0);
  DSBUFFERDESC desc{};
  desc.dwSize = 36;
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER | (is3d ? DSBCAPS_CTRL3D : 0);
  IDirectSoundBuffer* primary = nullptr;
  const HRESULT hr = directSound_->CreateSoundBuffer(&desc, &primary, nullptr);
  if (FAILED(hr) || !primary) return Fail(-1090, static_cast<DWORD>(hr));
  if (primary_) primary_->Release();
  primary_ = primary;
  primary_->Play(0, 0, DSBPLAY_LOOPING);
  return 1;
}

int CSoundManager::SetPrimaryFormat(DWORD rate, DWORD bits, DWORD channels) {
  Clear();
  if (!opened_) return Fail(-1060, 0);
  if (!primary_) return Fail(-1070, 0);
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = static_cast<WORD>(channels);
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = static_cast<WORD>(bits);
  f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  f.nAvgBytesPerSec = rate * f.nBlockAlign;
  const HRESULT hr = primary_->SetFormat(&f);
  return FAILED(hr) ? Fail(-1050, static_cast<DWORD>(hr)) : 1;
}

CSMBuffer* CSoundManager::GetPoolBuffer(int instance) const {
  if (instance < 0 || instance >= GetPoolSize()) return nullptr;
  return pool_[static_cast<size_t>(instance)];
}

// ---------------------------------------------------------------------------
// Records

bool CSoundManager::BadBuffer(CSMBuffer* b, DWORD detail) {
  if (b && b->tag == CSM_TAG_BUFFER) return false;
  Fail(-1360, detail);
  return true;
}

bool CSoundManager::BadSound(CSMSound* s, DWORD detail) {
  if (s && s->tag == CSM_TAG_SOUND) return false;
  Fail(-1360, detail);
  return true;
}

bool CSoundManager::BadStream(CSMStream* st, DWORD detail) {
  if (st && st->tag == CSM_TAG_STREAM) return false;
  Fail(-1360, detail);
  return true;
}

int32_t CSoundManager::IndexOf(CSMBuffer* b) const {
  for (size_t i = 0; i < pool_.size(); ++i)
    if (pool_[i] == b) return static_cast<int32_t>(i);
  return -1;
}

void CSoundManager::MakeBufferDesc(DSBUFFERDESC* desc, WAVEFORMATEX* format, DWORD dataSize, DWORD rate, DWORD bits,
                                   DWORD channels) {
  std::memset(desc, 0, sizeof *desc);
  desc->dwSize = 36;
  desc->dwFlags = 0x100E2;
  desc->dwBufferBytes = dataSize;
  desc->dwReserved = 0;
  std::memset(format, 0, sizeof *format);
  format->wFormatTag = WAVE_FORMAT_PCM;
  format->nChannels = static_cast<WORD>(channels);
  format->nSamplesPerSec = rate;
  format->nBlockAlign = static_cast<WORD>(channels * (bits / 8));
  format->nAvgBytesPerSec = rate * format->nBlockAlign;
  format->wBitsPerSample = static_cast<WORD>(bits);
  format->cbSize = 18;
  desc->lpwfxFormat = format;
}

// ---------------------------------------------------------------------------
// Loading

int CSoundManager::LoadSoundUser(const char* name, CSMSound* sound, CSMOpenFn open, CSMReadFn read, CSMCloseFn close,
                                 void* user, DWORD flags) {
  Clear();
  if (!name) return Fail(-1360, 1);
  if (!sound) return Fail(-1360, 2);
  if (!open) return Fail(-1360, 3);
  if (!read) return Fail(-1360, 4);
  if (!close) return Fail(-1360, 5);
  sound->tag = CSM_TAG_SOUND;
  sound->name = name;
  sound->open = open;
  sound->read = read;
  sound->close = close;
  sound->user = user;
  sound->flags = flags;
  sound->data.reset();
  sound->slots.clear();
  sound->activeCount = 0;
  DWORD size = 0, rate = 0, bits = 0, channels = 0;
  if (!open(name, &size, &rate, &bits, &channels, user)) {
    sound->tag = 0;
    sound->name.clear();
    return Fail(-1370, 0);
  }
  auto undo = [sound] {
    sound->tag = 0;
    sound->format.reset();
    sound->desc.lpwfxFormat = nullptr;
    sound->name.clear();
  };
  sound->format.reset(new (std::nothrow) WAVEFORMATEX{});
  if (!sound->format) {
    close(user);
    undo();
    return Fail(-1120, 1);
  }
  MakeBufferDesc(&sound->desc, sound->format.get(), size, rate, bits, channels);
  sound->dataSize = size;
  if (flags & CSMS_NOT_KEPT) {
    close(user);
    return 1;
  }
  sound->data.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size) + 16]);
  if (!sound->data) {
    close(user);
    undo();
    return Fail(-1120, 1);
  }
  if (!read(sound->data.get(), size, user)) {
    sound->data.reset();
    close(user);
    undo();
    return Fail(-1380, 2);
  }
  close(user);
  return 1;
}

int CSoundManager::LoadSoundUserFill(const char* name, CSMSound* sound, CSMOpenFn info, CSMReadFn read,
                                     CSMCloseFn close, CSMFillFn fill, void* user, DWORD flags) {
  Clear();
  if (!name) return Fail(-1360, 1);
  if (!sound) return Fail(-1360, 2);
  if (!info) return Fail(-1360, 3);
  if (!read) return Fail(-1360, 4);
  if (!close) return Fail(-1360, 5);
  if (!fill) return Fail(-1360, 6);
  if (!LoadSoundUser(name, sound, info, read, close, user, flags | CSMS_FILLED)) return 0;
  sound->fillInfo = info;
  sound->fillRead = read;
  sound->fillClose = close;
  sound->fill = fill;
  Trace("\tSound (%s) just loaded...", name);
  return 1;
}

int CSoundManager::FreeSound(CSMSound* sound) {
  Clear();
  if (BadSound(sound, 1)) return 0;
  for (int32_t instance : sound->slots) {
    if (instance < 0 || instance >= GetPoolSize()) continue;
    CSMBuffer* b = pool_[static_cast<size_t>(instance)];
    if (!b || b->owner != sound) continue;
    ReleaseBuffer(b);
    {
      // A play-once sound is freed on the timer thread: pool changes are
      // made under the notification lock.
      std::lock_guard lock(notifyLock_);
      pool_[static_cast<size_t>(instance)] = nullptr;
    }
    DeleteRecord(b);
  }
  sound->slots.clear();
  sound->activeCount = 0;
  if ((sound->flags & CSMS_OWNS_USER) && sound->user && sound->userFree) sound->userFree(sound->user);
  sound->user = nullptr;
  sound->data.reset();
  sound->format.reset();
  sound->desc.lpwfxFormat = nullptr;
  sound->name.clear();
  sound->tag = 0;
  Clear();
  return 1;
}

// ---------------------------------------------------------------------------
// The pool

bool CSoundManager::IsFree(CSMBuffer* b) {
  DWORD status = 0;
  if (!b->buffer || FAILED(b->buffer->GetStatus(&status))) return false;
  return (status & (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING)) == 0;
}

bool CSoundManager::BufferMatches(CSMBuffer* b, DWORD kind) {
  if (!b || !b->buffer) return false;
  if (b->flags & (CSMB_PAUSED | CSMB_EXCLUDED)) return false;
  if (((b->flags & CSMB_NOTIFY) != 0) != ((kind & CSMK_NOTIFY) != 0)) return false;
  if (b->buffer3d) return (kind & CSMK_3D) != 0;
  if (!(kind & CSMK_2D)) return false;
  if (kind & CSMK_SOFTWARE_3D) return (b->flags & CSMB_SOFTWARE_3D) != 0;
  return true;
}

int32_t CSoundManager::TakePoolSlot(CSMBuffer** record) {
  std::lock_guard lock(notifyLock_);
  for (size_t i = 0; i < pool_.size(); ++i) {
    if (!pool_[i]) {
      CSMBuffer* b = new (std::nothrow) CSMBuffer;
      if (!b) return -1;
      pool_[i] = b;
      *record = b;
      return static_cast<int32_t>(i);
    }
    if (pool_[i]->emptyRecord) {
      pool_[i]->emptyRecord = false;
      *record = pool_[i];
      return static_cast<int32_t>(i);
    }
  }
  CSMBuffer* b = new (std::nothrow) CSMBuffer;
  if (!b) return -1;
  try {
    pool_.push_back(b);
  } catch (const std::bad_alloc&) {
    delete b;
    return -1;
  }
  *record = b;
  return static_cast<int32_t>(pool_.size() - 1);
}

int CSoundManager::AddToSlots(CSMSound* sound, int32_t instance) {
  for (auto& slot : sound->slots) {
    if (slot < 0) {
      slot = instance;
      ++sound->activeCount;
      return 1;
    }
  }
  try {
    sound->slots.push_back(instance);
  } catch (const std::bad_alloc&) {
    return Fail(-1130, 2);
  }
  ++sound->activeCount;
  return 1;
}

void CSoundManager::ProbeEAX(CSMBuffer* b) {
  if (!(eaxState_ & 1)) return;
  eaxState_ &= ~1u;
  if (!b->properties) {
    eaxState_ &= ~6u;
    return;
  }
  ULONG support = 0;
  const ULONG both = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;
  if (FAILED(b->properties->QuerySupport(DSPROPSETID_EAX_ReverbProperties, 0, &support)) || (support & both) != both)
    eaxState_ &= ~2u;
  support = 0;
  if (FAILED(b->properties->QuerySupport(DSPROPSETID_EAXBUFFER_ReverbProperties, 0, &support)) ||
      (support & both) != both)
    eaxState_ &= ~4u;
}

int CSoundManager::CreateBuffer(CSMBuffer* b, CSMSound* sound, const DSBUFFERDESC& source, DWORD kind) {
  DSBUFFERDESC desc = source;
  if (kind & CSMK_3D) {
    desc.dwFlags |= DSBCAPS_CTRL3D;
    if (!(openFlags_ & CSM_OPEN_NO_3D_MUTE)) desc.dwFlags |= DSBCAPS_MUTE3DATMAXDISTANCE;
  }
  if (softwareMixing_ && (desc.dwFlags & DSBCAPS_STATIC))
    desc.dwFlags = (desc.dwFlags & ~DSBCAPS_STATIC) | DSBCAPS_LOCSOFTWARE;
  if (kind & CSMK_NOTIFY) desc.dwFlags |= DSBCAPS_CTRLPOSITIONNOTIFY;
  IDirectSoundBuffer* dsb = nullptr;
  HRESULT hr = directSound_->CreateSoundBuffer(&desc, &dsb, nullptr);
  if (FAILED(hr) || !dsb) return Fail(-1180, static_cast<DWORD>(hr));
  b->buffer = dsb;
  b->owner = sound;
  b->duplicate = false;
  if (kind & CSMK_3D) {
    void* out = nullptr;
    hr = dsb->QueryInterface(IID_IDirectSound3DBuffer, &out);
    if (FAILED(hr) || !out) {
      dsb->Release();
      b->buffer = nullptr;
      b->owner = nullptr;
      return Fail(-1290, static_cast<DWORD>(hr));
    }
    b->buffer3d = static_cast<IDirectSound3DBuffer*>(out);
    out = nullptr;
    if (SUCCEEDED(dsb->QueryInterface(IID_IKsPropertySet, &out)) && out)
      b->properties = static_cast<IKsPropertySet*>(out);
    ProbeEAX(b);
  }
  if (kind & CSMK_NOTIFY) b->flags |= CSMB_NOTIFY;
  if (kind & CSMK_SOFTWARE_3D) b->flags |= CSMB_SOFTWARE_3D;
  bufferBytes_ += source.dwBufferBytes;
  Trace("DS Sound buffer of specified type created at %x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(b)));
  return 1;
}

int CSoundManager::WriteBuffer(CSMBuffer* b, DWORD offset, DWORD count, const void* data) {
  Clear();
  if (BadBuffer(b, 1)) return 0;
  if (!data) return Fail(-1360, 4);
  if (!b->buffer) return Fail(-1350, 0);
  void *p1 = nullptr, *p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  HRESULT hr = b->buffer->Lock(offset, count, &p1, &n1, &p2, &n2, 0);
  if (hr == DSERR_BUFFERLOST) {
    if (FAILED(b->buffer->Restore())) return Fail(-1170, static_cast<DWORD>(hr));
    hr = b->buffer->Lock(offset, count, &p1, &n1, &p2, &n2, 0);
    if (hr == DSERR_BUFFERLOST) return Fail(-1170, static_cast<DWORD>(hr));
  }
  if (FAILED(hr)) return Fail(-1140, static_cast<DWORD>(hr));
  const auto* bytes = static_cast<const uint8_t*>(data);
  const DWORD first = std::min(n1, count);
  std::memcpy(p1, bytes, first);
  if (p2 && n2 && count > first) std::memcpy(p2, bytes + first, std::min(n2, count - first));
  hr = b->buffer->Unlock(p1, n1, p2, n2);
  return FAILED(hr) ? Fail(-1150, static_cast<DWORD>(hr)) : 1;
}

int CSoundManager::FillBuffer(CSMBuffer* b, CSMSound* sound) {
  const DWORD size = sound->dataSize;
  if (sound->flags & CSMS_FILLED) {
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    HRESULT hr = b->buffer->Lock(0, size, &p1, &n1, &p2, &n2, 0);
    if (FAILED(hr)) return Fail(-1140, static_cast<DWORD>(hr));
    if (p2 && n2) Trace("Problem : should not have two buffers portions");
    sound->fill(p1, sound->data.get(), n1, sound->user);
    hr = b->buffer->Unlock(p1, n1, p2, n2);
    return FAILED(hr) ? Fail(-1150, static_cast<DWORD>(hr)) : 1;
  }
  if (sound->flags & CSMS_NOT_KEPT) {
    DWORD s = 0, r = 0, bits = 0, ch = 0;
    if (!sound->open(sound->name.c_str(), &s, &r, &bits, &ch, sound->user)) return Fail(-1370, 0);
    // The reader must describe the same data again; a changed size would
    // overrun the buffer.
    if (s != size) {
      sound->close(sound->user);
      return Fail(-1380, 2);
    }
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[static_cast<size_t>(size) + 16]);
    if (!data) {
      sound->close(sound->user);
      return Fail(-1120, 1);
    }
    if (!sound->read(data.get(), size, sound->user)) {
      sound->close(sound->user);
      return Fail(-1380, 2);
    }
    sound->close(sound->user);
    return WriteBuffer(b, 0, size, data.get());
  }
  return WriteBuffer(b, 0, size, sound->data.get());
}

CSMBuffer* CSoundManager::GetBuffer(CSMSound* sound, DWORD kind) {
  // 1. A ready buffer of the sound.
  for (int32_t instance : sound->slots) {
    CSMBuffer* b = GetPoolBuffer(instance);
    if (b && b->owner == sound && BufferMatches(b, kind) && IsFree(b)) return b;
  }
  Trace("Can't find ready CSM buffer of specified type with that sound");
  // 2. A duplicate of a similar buffer, with software mixing only.
  if (softwareMixing_) {
    for (int32_t instance : sound->slots) {
      CSMBuffer* similar = GetPoolBuffer(instance);
      if (!similar || similar->owner != sound || !BufferMatches(similar, kind)) continue;
      IDirectSoundBuffer* dup = nullptr;
      if (FAILED(directSound_->DuplicateSoundBuffer(similar->buffer, &dup)) || !dup) break;
      IDirectSound3DBuffer* dup3d = nullptr;
      IKsPropertySet* props = nullptr;
      if (kind & CSMK_3D) {
        void* out = nullptr;
        if (FAILED(dup->QueryInterface(IID_IDirectSound3DBuffer, &out)) || !out) {
          dup->Release();
          break;
        }
        dup3d = static_cast<IDirectSound3DBuffer*>(out);
        out = nullptr;
        if (SUCCEEDED(dup->QueryInterface(IID_IKsPropertySet, &out)) && out) props = static_cast<IKsPropertySet*>(out);
      }
      CSMBuffer* record = nullptr;
      const int32_t index = TakePoolSlot(&record);
      if (index < 0 || !AddToSlots(sound, index)) {
        if (props) props->Release();
        if (dup3d) dup3d->Release();
        dup->Release();
        if (index >= 0) record->emptyRecord = true;
        Clear();
        break;
      }
      record->buffer = dup;
      record->buffer3d = dup3d;
      record->properties = props;
      record->duplicate = true;
      record->owner = sound;
      if (kind & CSMK_NOTIFY) record->flags |= CSMB_NOTIFY;
      if (kind & CSMK_SOFTWARE_3D) record->flags |= CSMB_SOFTWARE_3D;
      if (dup3d) ProbeEAX(record);
      Trace("Duplicating similar buffer.");
      return record;
    }
  }
  // 3. Recycling the oldest free buffer once the budget is reached.
  CSMBuffer* record = nullptr;
  int32_t index = -1;
  if (static_cast<uint64_t>(bufferBytes_) + sound->dataSize >= memoryBudget_) {
    const DWORD now = timeGetTime();
    DWORD bestAge = 0;
    for (size_t i = 0; i < pool_.size(); ++i) {
      CSMBuffer* b = pool_[i];
      if (!b || !b->buffer || (b->flags & (CSMB_PAUSED | CSMB_EXCLUDED)) || !IsFree(b)) continue;
      const DWORD age = now - b->lastStart;
      if (!record || age > bestAge) {
        record = b;
        bestAge = age;
        index = static_cast<int32_t>(i);
      }
    }
    if (record) {
      Trace("Founded other CSM 2D/3D buffer no more used %x",
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(record)));
      if (CSMSound* previous = record->owner) {
        for (auto& slot : previous->slots) {
          if (slot == index) {
            slot = -1;
            --previous->activeCount;
          }
        }
        Trace("Suppressing buffer %d for sound %s (current=%d,max=%d)", index, previous->name.c_str(),
              previous->activeCount, static_cast<int>(previous->slots.size()));
      }
      ReleaseBuffer(record);
      Clear();
    }
  }
  // 4. A new pool entry.
  if (!record) {
    Trace("cannot find another CSM 2D/3D buffer");
    index = TakePoolSlot(&record);
    if (index < 0) {
      Fail(-1130, 0);
      return nullptr;
    }
    Trace("Creating new CSM buffer of specified type at %x (%d)",
          static_cast<unsigned>(reinterpret_cast<uintptr_t>(record)), GetPoolSize());
  }
  // 5. and 6. The DirectSound buffer, filled.
  if (!CreateBuffer(record, sound, sound->desc, kind)) {
    record->emptyRecord = true;
    return nullptr;
  }
  if (!FillBuffer(record, sound) || !AddToSlots(sound, index)) {
    const int32_t code = error_;
    const DWORD detail = detail_;
    ReleaseBuffer(record);
    record->emptyRecord = true;
    Fail(code, detail);
    return nullptr;
  }
  Trace("Adding buffer %d for sound %s (current=%d,max=%d)", index, sound->name.c_str(), sound->activeCount,
        static_cast<int>(sound->slots.size()));
  return record;
}

int CSoundManager::ReleaseBuffer(CSMBuffer* b) {
  Clear();
  if (BadBuffer(b, 1)) return 0;
  if (b->buffer && !b->duplicate) {
    DSBCAPS caps{};
    caps.dwSize = 20;
    if (SUCCEEDED(b->buffer->GetCaps(&caps))) bufferBytes_ -= std::min(bufferBytes_, caps.dwBufferBytes);
  }
  if (b->properties) b->properties->Release();
  b->properties = nullptr;
  if (b->buffer3d) b->buffer3d->Release();
  b->buffer3d = nullptr;
  if (b->notifySet) EndNotifications(b);
  b->flags = 0;
  if (b->buffer) b->buffer->Release();
  b->buffer = nullptr;
  b->duplicate = false;
  return 1;
}

CSMBuffer* CSoundManager::CreateRawBuffer(DWORD bytes, DWORD rate, DWORD bits, DWORD channels, DWORD kind) {
  Clear();
  if (!opened_) {
    Fail(-1060, 0);
    return nullptr;
  }
  if (bytes == 0 || bytes > 0x7FFFFFFF) {
    Fail(-1360, 1);
    return nullptr;
  }
  const bool is3d = (kind & CSMK_3D) != 0, is2d = (kind & CSMK_2D) != 0;
  if (is3d == is2d) {
    Fail(-1360, 5);
    return nullptr;
  }
  DSBUFFERDESC desc{};
  WAVEFORMATEX format{};
  MakeBufferDesc(&desc, &format, bytes, rate, bits, channels);
  CSMBuffer* record = nullptr;
  const int32_t index = TakePoolSlot(&record);
  if (index < 0) {
    Fail(-1130, 0);
    return nullptr;
  }
  if (!CreateBuffer(record, nullptr, desc, kind)) {
    record->emptyRecord = true;
    return nullptr;
  }
  return record;
}

// ---------------------------------------------------------------------------
// Playing

LONG CSoundManager::VolumeToAttenuation(int32_t volume) {
  if (volume <= 0) return -10000;
  if (volume >= 100) return 0;
  return static_cast<LONG>(2000.0 * std::log10(volume / 100.0));
}

LONG CSoundManager::PanToDirectSound(int32_t pan) const {
  if (reverseStereo_) pan = -pan;
  if (pan == 0) return 0;
  if (pan < 0) return VolumeToAttenuation(100 + pan);
  return -VolumeToAttenuation(100 - pan);
}

int CSoundManager::SetPlayDefaults(int32_t pan, int32_t volume, DWORD frequency, DWORD position) {
  Clear();
  defaultPan_ = pan;
  defaultVolume_ = volume;
  defaultFrequency_ = frequency;
  defaultPosition_ = position;
  return 1;
}

int CSoundManager::DefaultsTo(CSMBuffer* b, DWORD playFlags, DWORD keepFlags) {
  if (playFlags & CSMB_DEFAULTS) {
    if (!SetBufferPan(b, defaultPan_) || !SetBufferVolume(b, defaultVolume_) ||
        !SetBufferFrequency(b, defaultFrequency_) || !SetBufferPosition(b, defaultPosition_))
      return 0;
    return 1;
  }
  if (!(keepFlags & 0x1) && !SetBufferPan(b, 0)) return 0;
  if (!(keepFlags & 0x2) && !SetBufferVolume(b, 100)) return 0;
  return SetBufferFrequency(b, 0) && SetBufferPosition(b, 0);
}

int CSoundManager::PlayBuffer(CSMBuffer* b, DWORD playFlags, DWORD keepFlags) {
  Clear();
  if (BadBuffer(b, 1)) return 0;
  if (!Ready()) return 0;
  if (!b->buffer) return Fail(-1350, 0);
  b->flags |= playFlags;
  if (!DefaultsTo(b, playFlags, keepFlags)) return 0;
  const HRESULT hr = b->buffer->Play(0, 0, (playFlags & CSMB_LOOP) ? DSBPLAY_LOOPING : 0);
  if (FAILED(hr)) return Fail(-1190, static_cast<DWORD>(hr));
  b->lastStart = timeGetTime();
  return 1;
}

int CSoundManager::PlaySound(CSMSound* sound, DWORD playFlags) {
  Clear();
  if (!Ready()) return 0;
  if (BadSound(sound, 1)) return 0;
  Trace("Playing 2D sound %s", sound->name.c_str());
  CSMBuffer* b = GetBuffer(sound, CSMK_2D);
  if (!b) return 0;
  if (!PlayBuffer(b, playFlags, 0)) return 0;
  lastInstance_ = IndexOf(b);
  Trace("Playing DS 2D sound buffer at %x. Sound instance=%d", static_cast<unsigned>(reinterpret_cast<uintptr_t>(b)),
        lastInstance_);
  return 1;
}

int CSoundManager::PlaySoundInstance(CSMSound* sound, DWORD playFlags, int32_t* instance) {
  Clear();
  if (!instance) return Fail(-1360, 3);
  *instance = 0;
  if (!PlaySound(sound, playFlags | CSMB_EXCLUDED | CSMB_RESERVED)) return 0;
  *instance = lastInstance_;
  return 1;
}

void CSoundManager::OnceEnd(CSoundManager*, CSMBuffer* b, void* user, DWORD) {
  // Freed once the check that called us has returned.
  b->onceSound = static_cast<CSMSound*>(user);
}

void CSoundManager::FreeOnceSound(CSMBuffer* b) {
  CSMSound* sound = b->onceSound;
  b->onceSound = nullptr;
  if (!sound) return;
  {
    // Close may have taken it already; then it is Close's to free.
    std::lock_guard lock(notifyLock_);
    auto it = std::find(onceSounds_.begin(), onceSounds_.end(), sound);
    if (it == onceSounds_.end()) return;
    onceSounds_.erase(it);
  }
  FreeSound(sound);  // releases and frees b: nothing may touch it afterwards
  delete sound;
}

int CSoundManager::PlaySoundOnce(const char* name, CSMOpenFn open, CSMReadFn read, CSMCloseFn close, void* user) {
  return PlaySoundOnceImpl(name, open, read, close, user, 0, nullptr);
}

int CSoundManager::PlaySoundOnceImpl(const char* name, CSMOpenFn open, CSMReadFn read, CSMCloseFn close, void* user,
                                     DWORD flags, CSMUserFreeFn userFree) {
  Clear();
  if (!name) return Fail(-1360, 1);
  if (!open) return Fail(-1360, 2);
  if (!read) return Fail(-1360, 3);
  if (!close) return Fail(-1360, 4);
  if (!Ready()) return 0;
  auto* sound = new (std::nothrow) CSMSound;
  if (!sound) return Fail(-1120, 0);
  if (!LoadSoundUser(name, sound, open, read, close, user, flags)) {
    if ((flags & CSMS_OWNS_USER) && userFree) userFree(user);
    delete sound;
    return 0;
  }
  sound->userFree = userFree;
  CSMBuffer* b = GetBuffer(sound, CSMK_2D | CSMK_NOTIFY);
  CSMNotification end{};
  end.flags = CSMN_PERCENT;
  end.position = 100;
  end.callback = &CSoundManager::OnceEnd;
  end.user = sound;
  if (!b || !SetNotifications(b, 1, &end) || !PlayBuffer(b, 0, 0)) {
    const int32_t code = error_;
    const DWORD detail = detail_;
    FreeSound(sound);
    delete sound;
    return Fail(code, detail);
  }
  lastInstance_ = IndexOf(b);
  {
    std::lock_guard lock(notifyLock_);
    onceSounds_.push_back(sound);
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Control

int CSoundManager::StopBuffer(CSMBuffer* b) {
  Clear();
  if (BadBuffer(b, 1)) return 0;
  if (!b->buffer) return Fail(-1350, 0);
  const HRESULT hr = b->buffer->Stop();
  if (FAILED(hr)) return Fail(-1210, static_cast<DWORD>(hr));
  b->flags &= ~CSMB_PAUSED;
  if (b->notifySet) EndNotifications(b);
  return 1;
}

int CSoundManager::PauseBuffer(CSMBuffer* b) {
  Clear();
  if (BadBuffer(b, 1)) return 0;
  if (!b->buffer) return Fail(-1350, 0);
  const HRESULT hr = b->buffer->Stop();
  if (FAILED(hr)) return Fail(-1480, static_cast<DWORD>(hr));
  b->flags |= CSMB_PAUSED;
  return 1;
}

int CSoundManager::ResumeBuffer(CSMBuffer* b) {
  Clear();
  if (BadBuffer(b, 1)) return 0;
  if (!b->buffer) return Fail(-1350, 0);
  if (!(b->flags & CSMB_PAUSED)) return Fail(-1470, 0);
  const HRESULT hr = b->buffer->Play(0, 0, (b->flags & (CSMB_LOOP | CSMB_STREAM)) ? DSBPLAY_LOOPING : 0);
  if (FAILED(hr)) return Fail(-1470, static_cast<DWORD>(hr));
  b->flags &= ~CSMB_PAUSED;
  return 1;
}

int CSoundManager::SetBufferVolume(CSMBuffer* b, int32_t volume) {
  Clear();
  if (BadBuffer(b, 1)) return 0;
  if (volume < 0 || volume > 100) return Fail(-1360, 2);
  if (!b->buffer) return Fail(-1350, 0);
  const HRESULT hr = b->buffer->SetVolume(VolumeToAttenuation(volume));
  return FAILED(hr) ? Fail(-1220, static_cast<DWORD>(hr)) : 1;
}

int CSoundManager::SetBufferPan(CSMBuffer* b, int32_t pan) {
  Clear();
  if (BadBuffer(b, 1)) return 0;
  if (pan < -100 || pan > 100) return Fail(-1360, 2);
  if (!b->buffer) return Fail(-1350, 0);
  const HRESULT hr = b->buffer->SetPan(PanToDirectSound(pan));
  return FAILED(hr) ? Fail(-1230, static_cast<DWORD>(hr)) : 1;
}

int CSoundManager::SetBufferFrequency(CSMBuffer* b, DWORD frequency) {
  Clear();
  if (BadBuffer(b, 1)) return 0;
  if (!b->buffer) return Fail(-1350, 0);
  if (frequency != 0) frequency = std::clamp<DWORD>(frequency, 100, 100000);
  const HRESULT hr = b->buffer->SetFrequency(frequency);
  return FAILED(hr) ? Fail(-1240, static_cast<DWORD>(hr)) : 1;
}

int CSoundManager::SetBufferPosition(CSMBuffer* b, DWORD position) {
  Clear();
  if (BadBuffer(b, 1)) return 0;
  if (!b->buffer) return Fail(-1350, 0);
  if (b->owner && b->owner->dataSize && position > b->owner->dataSize) position = b->owner->dataSize - 1;
  const HRESULT hr = b->buffer->SetCurrentPosition(position);
  return FAILED(hr) ? Fail(-1250, static_cast<DWORD>(hr)) : 1;
}

int CSoundManager::GetBufferPosition(CSMBuffer* b, DWORD* position) {
  Clear();
  if (BadBuffer(b, 1)) return 0;
  if (!position) return Fail(-1360, 2);
  if (!b->buffer) return Fail(-1350, 0);
  const HRESULT hr = b->buffer->GetCurrentPosition(position, nullptr);
  return FAILED(hr) ? Fail(-1260, static_cast<DWORD>(hr)) : 1;
}

int CSoundManager::IsBufferPlaying(CSMBuffer* b) {
  Clear();
  if (BadBuffer(b, 1)) return 0;
  if (!b->buffer) return 0;
  DWORD status = 0;
  const HRESULT hr = b->buffer->GetStatus(&status);
  if (FAILED(hr)) {
    Fail(-1160, static_cast<DWORD>(hr));
    return 1;
  }
  return (status & (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING)) ? 1 : 0;
}

int CSoundManager::GetBufferFormat(CSMBuffer* b, CSMBufferFormat* out) {
  Clear();
  if (BadBuffer(b, 1)) return 0;
  if (!out) return Fail(-1360, 2);
  if (!b->buffer) return Fail(-1350, 0);
  HRESULT hr = b->buffer->GetFormat(&out->format, 18, nullptr);
  if (FAILED(hr)) return Fail(-1490, static_cast<DWORD>(hr));
  out->caps.dwSize = 20;
  hr = b->buffer->GetCaps(&out->caps);
  return FAILED(hr) ? Fail(-1500, static_cast<DWORD>(hr)) : 1;
}

int CSoundManager::StopSound(CSMSound* s) { return ForSound(s, [this](CSMBuffer* b) { return StopBuffer(b); }); }
int CSoundManager::PauseSound(CSMSound* s) { return ForSound(s, [this](CSMBuffer* b) { return PauseBuffer(b); }); }
int CSoundManager::ResumeSound(CSMSound* s) { return ForSound(s, [this](CSMBuffer* b) { return ResumeBuffer(b); }); }
int CSoundManager::SetSoundVolume(CSMSound* s, int32_t v) {
  if (s && s->tag == CSM_TAG_SOUND && (v < 0 || v > 100)) return Fail(-1360, 2);
  return ForSound(s, [this, v](CSMBuffer* b) { return SetBufferVolume(b, v); });
}
int CSoundManager::SetSoundPan(CSMSound* s, int32_t p) {
  if (s && s->tag == CSM_TAG_SOUND && (p < -100 || p > 100)) return Fail(-1360, 2);
  return ForSound(s, [this, p](CSMBuffer* b) { return SetBufferPan(b, p); });
}
int CSoundManager::SetSoundFrequency(CSMSound* s, DWORD f) {
  return ForSound(s, [this, f](CSMBuffer* b) { return SetBufferFrequency(b, f); });
}
int CSoundManager::SetSoundPosition(CSMSound* s, DWORD p) {
  return ForSound(s, [this, p](CSMBuffer* b) { return SetBufferPosition(b, p); });
}
int CSoundManager::IsSoundPlaying(CSMSound* s) {
  Clear();
  if (BadSound(s, 1)) return 0;
  for (int32_t instance : s->slots) {
    CSMBuffer* b = GetPoolBuffer(instance);
    if (b && b->owner == s && IsBufferPlaying(b)) return 1;
  }
  return 0;
}

int CSoundManager::StopInstance(int32_t instance) {
  Clear();
  if (instance < 0 || instance >= GetPoolSize()) return Fail(-1360, 1);
  CSMBuffer* b = pool_[static_cast<size_t>(instance)];
  if (!b) return 0;
  const int result = StopBuffer(b);
  if (!(openFlags_ & CSM_OPEN_KEEP_INSTANCES)) b->flags &= ~(CSMB_EXCLUDED | CSMB_RESERVED);
  return result;
}
int CSoundManager::PauseInstance(int32_t i) { return ForInstance(i, [this](CSMBuffer* b) { return PauseBuffer(b); }); }
int CSoundManager::ResumeInstance(int32_t i) {
  return ForInstance(i, [this](CSMBuffer* b) { return ResumeBuffer(b); });
}
int CSoundManager::SetInstanceVolume(int32_t i, int32_t v) {
  return ForInstance(i, [this, v](CSMBuffer* b) { return SetBufferVolume(b, v); });
}
int CSoundManager::SetInstancePan(int32_t i, int32_t p) {
  return ForInstance(i, [this, p](CSMBuffer* b) { return SetBufferPan(b, p); });
}
int CSoundManager::SetInstanceFrequency(int32_t i, DWORD f) {
  return ForInstance(i, [this, f](CSMBuffer* b) { return SetBufferFrequency(b, f); });
}
int CSoundManager::SetInstancePosition(int32_t i, DWORD p) {
  return ForInstance(i, [this, p](CSMBuffer* b) { return SetBufferPosition(b, p); });
}
int CSoundManager::GetInstancePosition(int32_t i, DWORD* p) {
  return ForInstance(i, [this, p](CSMBuffer* b) { return GetBufferPosition(b, p); });
}
int CSoundManager::IsInstancePlaying(int32_t i) { return ForInstance(i, [](CSMBuffer*) { return 1; }); }
int CSoundManager::GetInstanceFormat(int32_t i, CSMBufferFormat* out) {
  return ForInstance(i, [this, out](CSMBuffer* b) { return GetBufferFormat(b, out); });
}

int CSoundManager::ReleaseInstance(int32_t instance) {
  Clear();
  if (instance < 0 || instance >= GetPoolSize()) return Fail(-1360, 1);
  CSMBuffer* b = pool_[static_cast<size_t>(instance)];
  if (b) b->flags &= ~(CSMB_EXCLUDED | CSMB_RESERVED);
  return 1;
}

int CSoundManager::FreeAllInstaces(int32_t* instances, int32_t* count, int32_t capacity) {
  Clear();
  if (!(openFlags_ & CSM_OPEN_KEEP_INSTANCES)) return 0;
  if (!count) return Fail(-1360, 2);
  *count = 0;
  for (size_t i = 0; i < pool_.size(); ++i) {
    CSMBuffer* b = pool_[i];
    if (!b || !(b->flags & CSMB_RESERVED) || (b->flags & CSMB_PAUSED) || IsBufferPlaying(b)) continue;
    b->flags &= ~(CSMB_EXCLUDED | CSMB_RESERVED);
    if (instances && *count < capacity) instances[(*count)++] = static_cast<int32_t>(i);
    else Trace("FreeAllInstaces : No enough memory to store freed instances");
  }
  return 1;
}
