#include "engine/video/hnm_player.h"

#include "engine/audio/adpcm.h"
#include "platform/jpeg/jpeg.h"
#include "platform/win32/win32.h"
#include "platform/winmm/winmm.h"

#include <vorbis/vorbisfile.h>
#include <xvid.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>

namespace {

// Extra zero bytes after every frame's data: the MPEG-4 bitstream reader
// fetches whole words and may look past the payload's last byte.
constexpr size_t kFramePadding = 16;

std::atomic<bool> g_manualTimer{false};

void InitXvidOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    xvid_gbl_init_t init;
    std::memset(&init, 0, sizeof init);
    init.version = XVID_VERSION;
    init.cpu_flags = 0;  // the library detects the processor
    xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);
  });
}

uint32_t LittleU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

struct CHnmPlayer::AdpcmState {
  AdpcmDecoderState decoder{};
};

// ---- Sound output over the sound library ----------------------------------

bool CHnmSoundManagerOutput::SetStreamParameters(int32_t pan, int32_t volume, int32_t frequency, int32_t position) {
  return m_manager && m_manager->SetPlayDefaults(pan, volume, static_cast<DWORD>(frequency),
                                                 static_cast<DWORD>(position)) != 0;
}
bool CHnmSoundManagerOutput::SetTimerParams(uint32_t segmentCount, uint32_t segmentSize) {
  return m_manager && m_manager->SetStreamSegments(segmentCount, segmentSize) != 0;
}
bool CHnmSoundManagerOutput::OpenStream(const char* name, DWORD flags, void** stream, CSMOpenFn format,
                                        CSMReadFn fill, CSMSeekFn seek, CSMCloseFn close, void* user) {
  if (!m_manager || !stream) return false;
  CSMStream* opened = nullptr;
  const bool ok = m_manager->OpenStream(name, flags, &opened, format, fill, seek, close, user) != 0;
  *stream = opened;
  return ok && opened;
}
void CHnmSoundManagerOutput::CloseStream(void* stream) {
  if (m_manager && stream) m_manager->CloseStream(static_cast<CSMStream*>(stream));
}
void CHnmSoundManagerOutput::PauseStream(void* stream) {
  if (m_manager && stream) m_manager->PauseStream(static_cast<CSMStream*>(stream));
}
void CHnmSoundManagerOutput::ResumeStream(void* stream) {
  if (m_manager && stream) m_manager->ResumeStream(static_cast<CSMStream*>(stream));
}
bool CHnmSoundManagerOutput::SetStreamVolume(void* stream, int32_t volume) {
  return m_manager && stream && m_manager->SetStreamVolume(static_cast<CSMStream*>(stream), volume) != 0;
}

// ---- Construction ------------------------------------------------------------

CHnmPlayer::CHnmPlayer() : m_adpcmState(new AdpcmState) { ResetFields(); }

CHnmPlayer::~CHnmPlayer() {
  // Also when the movie has ended or never ran: the file and the decoders
  // go with the player.
  Close();
}

void CHnmPlayer::SetManualTimer(bool on) { g_manualTimer.store(on); }

void CHnmPlayer::ResetFields() {
  m_header = hnm::Header();
  m_width = m_height = m_frameCount = 0;
  m_readIndex = 0;
  m_decodeIndex = 0;
  m_frameRate = hnm::kDefaultFrameRate;
  m_bytesPerPixel = 2;
  m_redBits = m_greenBits = m_blueBits = 5;
  m_redMask = 0x7C00, m_greenMask = 0x3E0, m_blueMask = 0x1F;
  m_outputCsp = XVID_CSP_RGB555;
  m_decodeBusy = false;
  m_hasSound = false;
  m_streamOpen = false;
  m_track = 0;
  m_trackCount = 1;
  m_channelOrder = 0;
  m_slotCount = 0;
  m_target = nullptr;
  m_lastError = 0;
  m_readerError = 0;
  m_volume = 100;
  m_stream = nullptr;
  m_totalSoundBytes = 0;
  m_sampleRate = 0;
  m_stereo = false;
  m_soundBytesPerFrame = 0;
  m_adpcm = false;
  *m_adpcmState = AdpcmState();
  m_timerPeriod = 0;
  m_output = OutputImage();
}

int32_t CHnmPlayer::Init(int32_t version, int32_t flags, CSoundManager* sound) {
  if (version != kInterfaceVersion) return hnm::kErrVersion;
  const int32_t code = Init(version, flags, static_cast<CHnmSoundOutput*>(nullptr));
  m_ownedSound = std::make_unique<CHnmSoundManagerOutput>(sound);
  m_sound = m_ownedSound.get();
  return code;
}

int32_t CHnmPlayer::Init(int32_t version, int32_t /*flags*/, CHnmSoundOutput* sound) {
  if (version != kInterfaceVersion) return hnm::kErrVersion;
  Close();
  ResetFields();
  m_ownedSound.reset();
  m_sound = sound;
  return hnm::kOk;
}

// ---- Opening -------------------------------------------------------------------

int32_t CHnmPlayer::SetPixelFormat(int32_t kind) {
  if (!m_file) return hnm::kErrCannotOpen;
  switch (kind) {
    case 0:
      m_bytesPerPixel = 0;
      m_redBits = m_greenBits = m_blueBits = 0;
      m_redMask = m_greenMask = m_blueMask = 0;
      break;
    case 1:
      m_bytesPerPixel = 4;
      m_redBits = m_greenBits = m_blueBits = 8;
      m_redMask = 0xFF0000, m_greenMask = 0xFF00, m_blueMask = 0xFF;
      break;
    case 2:
      m_bytesPerPixel = 2;
      m_redBits = m_greenBits = m_blueBits = 5;
      m_redMask = 0x7C00, m_greenMask = 0x3E0, m_blueMask = 0x1F;
      break;
    case 3:
      m_bytesPerPixel = 2;
      m_redBits = 5, m_greenBits = 6, m_blueBits = 5;
      m_redMask = 0xF800, m_greenMask = 0x7E0, m_blueMask = 0x1F;
      break;
    default:
      return hnm::kErrPixelFormat;
  }
  switch (m_greenBits) {
    case 5: m_outputCsp = XVID_CSP_RGB555; break;
    case 6: m_outputCsp = XVID_CSP_RGB565; break;
    case 8: m_outputCsp = XVID_CSP_BGRA; break;
    default: m_outputCsp = XVID_CSP_PLANAR; break;
  }
  return hnm::kOk;
}

int32_t CHnmPlayer::Open(const char* path, int32_t pixelFormat) {
  if (m_run.IsSet() || m_file) return hnm::kErrCannotOpen;
  while (m_close.IsSet()) std::this_thread::yield();
  Close();
  ForgetPicture();
  if (!path) return hnm::kErrCannotOpen;
  m_file = win32::fopen(path, "rb");
  if (!m_file) return hnm::kErrCannotOpen;

  int32_t code = hnm::kOk;
  uint8_t bytes[hnm::kHeaderSize];
  if (win32::fread(bytes, 1, sizeof bytes, m_file) != sizeof bytes) {
    code = hnm::kErrShortRead;
  } else {
    m_header = hnm::Header::Decode(bytes);
    m_width = m_header.width;
    m_height = m_header.height;
    m_frameCount = m_header.frameCount;
    if (m_header.soundFlag) {
      m_hasSound = true;
      if (Adpcm_Init(ADPCM_LIBRARY_VERSION) != 0) {
        m_hasSound = false;
        code = hnm::kErrSoundDecode;
      }
      m_trackCount = m_header.trackCount;
      m_track = static_cast<uint8_t>(m_trackCount - 1);
    }
    m_channelOrder = m_header.channelOrder;
    m_frameRate = m_header.FrameRate();
    // A damaged header would have the caller make a frame buffer of up to
    // 65535 x 65535 pixels for pictures no decoder gives.
    if (code == hnm::kOk && (m_width > kLargestPicture || m_height > kLargestPicture)) code = hnm::kErrOutOfMemory;
    if (code == hnm::kOk) code = SetPixelFormat(pixelFormat);
  }
  m_lastError = code;
  if (code != hnm::kOk) {
    // Nothing of a file that cannot be played is kept.
    Close();
    m_lastError = code;
    return code;
  }

  InitXvidOnce();
  xvid_dec_create_t create;
  std::memset(&create, 0, sizeof create);
  create.version = XVID_VERSION;
  create.width = 0;  // the size comes from the stream
  create.height = 0;
  if (xvid_decore(nullptr, XVID_DEC_CREATE, &create, nullptr) >= 0 && create.handle) {
    m_xvid = create.handle;
    m_xvidDecoder = true;
  }
  m_jpegContext = true;
  return code;
}

// ---- Playing --------------------------------------------------------------------

int32_t CHnmPlayer::Play(void* target, int32_t slotCount) {
  if (m_run.IsSet() || !m_file) return hnm::kErrShortRead;
  while (m_close.IsSet()) std::this_thread::yield();

  int32_t slots = slotCount < m_frameCount ? slotCount : m_frameCount;
  if (slots > kMaxSlots) slots = kMaxSlots;
  if (slots < 1) slots = 1;  // a reader with no free slot would wait for ever
  m_slots.reset(new (std::nothrow) std::atomic<CHnmFrame*>[static_cast<size_t>(slots)]);
  if (!m_slots) return hnm::kErrOutOfMemory;
  for (int32_t i = 0; i < slots; ++i) m_slots[i] = nullptr;
  m_slotCount = slots;
  m_freeSlots = std::make_unique<CHnmSemaphore>(slots, slots);
  m_readIndex = 0;
  m_decodeIndex = 0;
  m_decodeBusy = false;
  m_readerError = 0;
  m_target = static_cast<uint8_t*>(target);

  // Set before the reader starts as well as by it: a reader that ends at
  // once must not leave this thread waiting for a start it already made.
  m_run.Set();
  try {
    m_reader = std::thread([this] { ReaderMain(); });
  } catch (const std::system_error&) {
    char line[96];
    std::snprintf(line, sizeof line, "Erreur Thread no %d,%d,%d\n", errno, 0, 0);
    OutputDebugStringA(line);
    Close();
    return hnm::kErrThread;
  }

  // Wait for frame 0.
  CHnmFrame* first = nullptr;
  while (!(first = FindSlot(0)) && m_run.IsSet()) std::this_thread::yield();
  // A reader that read frame 0 and ended on frame 1 between the two tests
  // above has still given frame 0.
  if (!first) first = FindSlot(0);
  while (first && first->loading.load() && m_run.IsSet()) Sleep(1);

  if (m_hasSound && first && !first->loading.load()) return SetUpSound();
  if (m_hasSound) m_hasSound = false;  // the movie ended before its first frame
  StartTimer(static_cast<uint32_t>(1000.0f / m_frameRate));
  // A reader that could not even read frame 0 makes Play fail; its errors on
  // later frames are seen when the movie ends.
  if (!first && m_readerError.load() != hnm::kOk) return m_readerError.load();
  return m_lastError;
}

int32_t CHnmPlayer::SetUpSound() {
  const CHnmFrame* frame = FindSlot(0);
  hnm::Chunk chunk;
  if (frame && hnm::FindAdpcmChunk(frame->data.get(), static_cast<size_t>(frame->size), m_track, &chunk)) {
    if (chunk.size < ADPCM_HEADER_SIZE || Adpcm_InitDecoder(chunk.data, &m_adpcmState->decoder) != 0) {
      m_hasSound = false;
      StartTimer(static_cast<uint32_t>(1000.0f / m_frameRate));
      m_lastError = hnm::kErrSoundDecode;
      return hnm::kErrSoundDecode;
    }
    uint32_t pcmSize = 0;
    int rate = 0, stereo = 0;
    Adpcm_ReadHeader(chunk.data, &pcmSize, &rate, &stereo);
    m_adpcm = true;
    m_sampleRate = rate;
    m_stereo = stereo != 0;
    m_soundBytesPerFrame = static_cast<int32_t>((chunk.size - ADPCM_HEADER_SIZE) / 32 * 4);
    m_totalSoundBytes = static_cast<uint32_t>(m_frameCount + 32) * static_cast<uint32_t>(m_soundBytesPerFrame);
  } else if (frame && hnm::FindChunk(frame->data.get(), static_cast<size_t>(frame->size), hnm::kTagVorbis, m_track,
                                     &chunk)) {
    m_oggData.assign(chunk.data, chunk.data + chunk.size);
    m_oggRead = 0;
    m_ogg = std::make_unique<OggVorbis_File>();
    const ov_callbacks callbacks = {&CHnmPlayer::OggRead, &CHnmPlayer::OggSeek, &CHnmPlayer::OggClose,
                                    &CHnmPlayer::OggTell};
    vorbis_info* info = nullptr;
    if (ov_open_callbacks(this, m_ogg.get(), nullptr, 0, callbacks) != 0) {
      m_ogg.reset();
    } else {
      m_oggOpen = true;
      info = ov_info(m_ogg.get(), -1);
    }
    if (!info || info->rate <= 0) {
      m_hasSound = false;
      StartTimer(static_cast<uint32_t>(1000.0f / m_frameRate));
      m_lastError = hnm::kErrSoundDecode;
      return hnm::kErrSoundDecode;
    }
    m_sampleRate = static_cast<int32_t>(info->rate);
    m_stereo = info->channels == 2;
    const int32_t samples = static_cast<int32_t>(static_cast<float>(m_sampleRate) / m_frameRate);
    m_soundBytesPerFrame = samples * (m_stereo ? 2 : 1) * 2;
    m_totalSoundBytes = static_cast<uint32_t>(m_frameCount) * static_cast<uint32_t>(m_soundBytesPerFrame);
  } else {
    m_hasSound = false;
    StartTimer(static_cast<uint32_t>(1000.0f / m_frameRate));
    return m_lastError;
  }

  // Without a sound output that takes the stream (no sound card, a refused
  // format) the movie still plays, silent and paced by the timer.
  auto playSilent = [this] {
    m_hasSound = false;
    StartTimer(static_cast<uint32_t>(1000.0f / m_frameRate));
    m_lastError = hnm::kErrSound;
    return hnm::kErrSound;
  };
  if (!m_sound || !m_sound->SetStreamParameters(0, m_volume, 0, 0) ||
      !m_sound->SetTimerParams(32, static_cast<uint32_t>(m_soundBytesPerFrame)))
    return playSilent();
  void* stream = nullptr;
  if (!m_sound->OpenStream("", kStreamFlags, &stream, &CHnmPlayer::StreamFormat, &CHnmPlayer::StreamFill,
                           &CHnmPlayer::StreamSeek, &CHnmPlayer::StreamClose, this))
    return playSilent();
  m_stream = stream;
  m_streamOpen = true;
  return m_lastError;
}

std::shared_ptr<CHnmEvent> CHnmPlayer::CreateFrameEvent() {
  if (m_run.IsSet()) return nullptr;
  auto event = std::make_shared<CHnmEvent>(false);
  std::lock_guard lock(m_eventLock);
  m_frameEvent = event;
  return event;
}

void CHnmPlayer::SignalFrame() {
  std::shared_ptr<CHnmEvent> event;
  {
    std::lock_guard lock(m_eventLock);
    event = m_frameEvent;
  }
  if (event) event->Set();
}

void CHnmPlayer::Pause() {
  if (!m_run.IsSet()) return;
  if (m_hasSound) {
    if (m_sound && m_stream) m_sound->PauseStream(m_stream);
  } else {
    StopTimer();
  }
}

void CHnmPlayer::Resume() {
  if (!m_file) return;
  if (m_hasSound) {
    if (m_sound && m_stream) m_sound->ResumeStream(m_stream);
  } else {
    StartTimer(static_cast<uint32_t>(1000.0f / m_frameRate));
  }
}

bool CHnmPlayer::SetVolume(int32_t volume) {
  if (volume < 0 || volume >= 100) return false;
  if (m_hasSound && m_run.IsSet() && m_stream) return m_sound && m_sound->SetStreamVolume(m_stream, volume);
  m_volume = volume;
  return true;
}

// ---- Reader thread ----------------------------------------------------------------

CHnmFrame* CHnmPlayer::FindSlot(int32_t number) const {
  if (!m_slots) return nullptr;
  // The decoder frees a frame under the same lock, so a frame is never read
  // here while it is deleted.
  std::lock_guard lock(m_slotLock);
  for (int32_t i = 0; i < m_slotCount; ++i) {
    CHnmFrame* frame = m_slots[i].load();
    if (frame && frame->number == number) return frame;
  }
  return nullptr;
}

void CHnmPlayer::ReaderMain() {
  m_run.Set();
  while (m_decodeIndex.load() < m_frameCount && m_readerError.load() == 0) {
    if (!m_run.IsSet()) break;
    if (m_readIndex.load() < m_frameCount) {
      m_freeSlots->Wait();
      ReadNextFrame();
      std::this_thread::yield();
    } else {
      Sleep(1);
    }
  }
  if (m_run.IsSet()) {
    // The end of the movie: announced by the run event, and the frame event
    // wakes a caller that waits for a picture that will not come.
    m_run.Reset();
    SignalFrame();
  }
}

void CHnmPlayer::ReadNextFrame() {
  // Kept apart from the decoder's code, which every decode clears.
  auto fail = [this](int32_t code) { m_readerError = code; };
  if (!m_run.IsSet()) return;
  const int32_t number = m_readIndex.load();
  if (FindSlot(number)) return;
  int32_t slot = -1;
  for (int32_t i = 0; i < m_slotCount; ++i) {
    if (!m_slots[i].load()) {
      slot = i;
      break;
    }
  }
  if (slot < 0) return;
  uint8_t word[4];
  if (win32::fread(word, 1, sizeof word, m_file) != sizeof word) return fail(hnm::kErrShortRead);
  const uint32_t size = LittleU32(word) & hnm::kFrameSizeMask;
  // A frame smaller than its own word holds nothing that can be read.
  if (size == 0) return fail(hnm::kErrEmptyFrame);
  if (size < 4) return fail(hnm::kErrShortRead);
  auto frame = std::make_unique<CHnmFrame>();
  frame->number = number;
  frame->size = static_cast<int32_t>(size - 4);
  frame->data.reset(new (std::nothrow) uint8_t[size - 4 + kFramePadding]);
  if (!frame->data) return fail(hnm::kErrOutOfMemory);
  std::memset(frame->data.get() + (size - 4), 0, kFramePadding);
  if (win32::fread(frame->data.get(), 1, size - 4, m_file) != size - 4) return fail(hnm::kErrShortRead);
  CHnmFrame* stored = frame.release();
  m_slots[slot].store(stored);
  stored->loading.store(false);
  m_readIndex.store(number + 1);
}

// ---- Decoding ---------------------------------------------------------------------

int32_t CHnmPlayer::DecodeFrame(int32_t n, void* sound, uint32_t soundBytes) {
  // Busy from the first moment: Close waits for a decode that has started
  // before it frees the frames, and one that starts after it sees the run
  // event reset.
  if (m_decodeBusy.exchange(true)) return 0;
  struct Release {
    std::atomic<bool>& flag;
    ~Release() { flag.store(false); }
  } release{m_decodeBusy};
  m_lastError = 0;
  if (!m_run.IsSet()) return 0;

  CHnmFrame* frame = nullptr;
  while (!(frame = FindSlot(n))) {
    if (m_close.IsSet() || !m_run.IsSet()) return 0;
    Sleep(1);
  }
  while (frame->loading.load()) {
    if (!m_run.IsSet()) {
      m_lastError = hnm::kErrShortRead;
      return 0;
    }
    std::this_thread::yield();
  }

  auto* buffer = static_cast<uint8_t*>(sound);
  const uint8_t* area = frame->data.get();
  const size_t areaSize = static_cast<size_t>(frame->size);
  hnm::Chunk chunk;
  if (!hnm::FindChunk(area, areaSize, hnm::kTagXvid, 0, &chunk) &&
      !hnm::FindChunk(area, areaSize, hnm::kTagJpeg, 0, &chunk)) {
    m_lastError = hnm::kErrNoPicture;
  } else {
    DecodePicture(*frame);
    if (m_hasSound && buffer) DecodeSound(n, *frame, buffer, soundBytes);
  }
  if (m_lastError != hnm::kOk) {
    // A frame that cannot be decoded ends the movie on the last good
    // picture rather than holding it for ever.
    if (buffer && soundBytes) std::memset(buffer, 0, soundBytes);
    m_run.Reset();
    return 0;
  }

  {
    std::lock_guard lock(m_slotLock);
    for (int32_t i = 0; i < m_slotCount; ++i) {
      if (m_slots[i].load() == frame) {
        m_slots[i].store(nullptr);
        break;
      }
    }
    delete frame;
  }
  m_decodeIndex.fetch_add(1);
  m_freeSlots->Release();
  return 0;
}

void CHnmPlayer::DecodePicture(const CHnmFrame& frame) {
  const uint8_t* area = frame.data.get();
  const size_t areaSize = static_cast<size_t>(frame.size);
  hnm::Chunk chunk;
  std::lock_guard lock(m_pictureLock);
  m_pictureCount = frame.number + 1;
  if (hnm::FindChunk(area, areaSize, hnm::kTagXvid, 0, &chunk)) {
    if (!m_xvid) return;
    xvid_dec_frame_t decode;
    std::memset(&decode, 0, sizeof decode);
    decode.version = XVID_VERSION;
    // Low delay: each picture comes out of the call that decodes it, not one
    // frame late (a stream with B-frames still switches the decoder over).
    decode.general = XVID_LOWDELAY;
    const bool planar = m_outputCsp == XVID_CSP_PLANAR;
    if (!planar && !m_target) return;
    const uint8_t* bits = chunk.data;
    int32_t left = static_cast<int32_t>(chunk.size);
    // A stream's first payload starts with its sequence header, which the
    // decoder takes in a call of its own: go on with the rest so that the
    // first picture is decoded too.
    for (int pass = 0; pass < 4 && left > 0; ++pass) {
      std::memset(&decode.output, 0, sizeof decode.output);
      if (!planar) {
        // Straight into the caller's buffer, which holds the header's size:
        // only a stream known to be no larger goes there.
        const bool fits = m_streamWidth > 0 && m_streamWidth <= m_width && m_streamHeight <= m_height;
        decode.output.csp = fits ? m_outputCsp : XVID_CSP_NULL;
        decode.output.plane[0] = m_target;
        decode.output.stride[0] = m_width * m_bytesPerPixel;
      } else if (m_planeWidth > 0) {
        // Our own planes, sized by the stream's sequence header: the
        // decoder writes the whole YV12 block from the first plane's address.
        decode.output.csp = XVID_CSP_YV12;
        decode.output.plane[0] = m_planes.data();
        decode.output.stride[0] = m_planeStride;
      } else {
        decode.output.csp = XVID_CSP_NULL;  // no size known yet: nothing to write into
      }
      xvid_dec_stats_t stats;
      std::memset(&stats, 0, sizeof stats);
      stats.version = XVID_VERSION;
      decode.bitstream = const_cast<uint8_t*>(bits);
      decode.length = left;
      const int used = xvid_decore(m_xvid, XVID_DEC_DECODE, &decode, &stats);
      if (used > 0 && stats.type == XVID_TYPE_VOL) {
        m_streamWidth = stats.data.vol.width;
        m_streamHeight = stats.data.vol.height;
        if (planar) AllocatePlanes(m_streamWidth, m_streamHeight);
        bits += used;
        left -= used;
        continue;
      }
      if (used >= 0 && stats.type > 0 && planar && m_planeWidth > 0) {
        m_output.csp = XVID_CSP_YV12;
        m_output.plane[0] = m_planes.data();
        m_output.plane[1] = m_planes.data() + m_planeOffsetU;
        m_output.plane[2] = m_planes.data() + m_planeOffsetV;
        m_output.stride[0] = m_planeStride;
        m_output.stride[1] = m_output.stride[2] = m_planeStride / 2;
        m_output.width = m_planeStride;
        m_output.height = m_planeHeight;
      }
      break;
    }
    return;
  }
  if (!hnm::FindChunk(area, areaSize, hnm::kTagJpeg, 0, &chunk)) return;
  // The picture is a JPEG: the decoder's planes no longer show it.
  m_output = OutputImage();
  if (!m_target || m_width <= 0 || m_height <= 0) return;
  JpegLibProperties jpeg;
  JpegLib_Init(&jpeg);
  jpeg.jpgBytes = chunk.data;
  jpeg.jpgSizeBytes = chunk.size;
  if (JpegLib_Read(&jpeg, JPEGLIB_READ_PARAMS_BUFFER) == JPEGLIB_OK) {
    // The target holds the movie's picture size: a larger JPEG is refused
    // rather than written past it.
    jpeg.dibWidth = m_width;
    jpeg.dibHeight = m_height;
    jpeg.dibChannels = 3;
    jpeg.dibColor = m_channelOrder == 0 ? JPEGLIB_COLOR_BGR : JPEGLIB_COLOR_RGB;
    jpeg.dibPadBytes = 0;
    jpeg.dibBytes = m_target;
    JpegLib_Read(&jpeg, JPEGLIB_READ_IMAGE_BUFFER);
  }
  JpegLib_Free(&jpeg);
}

void CHnmPlayer::DecodeSound(int32_t n, const CHnmFrame& frame, uint8_t* buffer, uint32_t bytes) {
  const uint8_t* area = frame.data.get();
  const size_t areaSize = static_cast<size_t>(frame.size);
  hnm::Chunk chunk;
  if (!m_adpcm) {
    if (!m_ogg || !hnm::FindChunk(area, areaSize, hnm::kTagVorbis, m_track, &chunk) || bytes == 0) {
      std::memset(buffer, 0, bytes);
      return;
    }
    if (n != 0) {
      // Frame 0's payload opened the stream; later ones continue it.
      if (m_oggRead > 0) {
        m_oggData.erase(m_oggData.begin(), m_oggData.begin() + static_cast<ptrdiff_t>(m_oggRead));
        m_oggRead = 0;
      }
      m_oggData.insert(m_oggData.end(), chunk.data, chunk.data + chunk.size);
    }
    uint32_t done = 0;
    while (done < bytes) {
      int section = 0;
      const long got = ov_read(m_ogg.get(), reinterpret_cast<char*>(buffer + done), static_cast<int>(bytes - done),
                               0, 2, 1, &section);
      if (got < 0) {
        m_lastError = hnm::kErrSoundDecode;
        return;
      }
      if (got == 0) break;  // the stream has nothing more for now
      done += static_cast<uint32_t>(got);
    }
    if (done < bytes) std::memset(buffer + done, 0, bytes - done);
    return;
  }

  if (!hnm::FindAdpcmChunk(area, areaSize, m_track, &chunk)) {
    std::memset(buffer, 0, bytes);
    return;
  }
  const uint8_t* codes = chunk.data;
  size_t codeBytes = chunk.size;
  if (n == 0) {
    codes += ADPCM_HEADER_SIZE;
    codeBytes = codeBytes > ADPCM_HEADER_SIZE ? codeBytes - ADPCM_HEADER_SIZE : 0;
  }
  AdpcmDecoderState& state = m_adpcmState->decoder;
  const uint32_t channels = m_stereo ? 2 : 1;
  uint64_t frames = bytes / (2 * channels);
  // What the track no longer holds is silence, and so is what this chunk
  // lacks: the decoder never reads past the chunk's codes.
  if (state.framesLeft < frames) frames = state.framesLeft;
  const uint64_t present = m_stereo ? codeBytes : codeBytes * 2 + (state.nibblePhase ? 1 : 0);
  if (frames > present) frames = present;
  const size_t decodedBytes = static_cast<size_t>(frames) * 2 * channels;
  if (decodedBytes < bytes) std::memset(buffer + decodedBytes, 0, bytes - decodedBytes);
  if (frames == 0) return;
  state.codes = codes;
  int16_t* out = reinterpret_cast<int16_t*>(buffer);
  uint32_t missing = 0;
  if (Adpcm_Decode(&out, &state, static_cast<uint32_t>(frames), &missing) != 0) m_lastError = hnm::kErrSoundDecode;
}

// ---- Stream callbacks -----------------------------------------------------------------

BOOL CHnmPlayer::StreamFormat(const char*, DWORD* size, DWORD* rate, DWORD* bits, DWORD* channels, void* user) {
  auto* self = static_cast<CHnmPlayer*>(user);
  if (size) *size = self->m_totalSoundBytes;
  if (rate) *rate = static_cast<DWORD>(self->m_sampleRate);
  if (bits) *bits = 16;
  if (channels) *channels = self->m_stereo ? 2 : 1;
  return 1;
}

BOOL CHnmPlayer::StreamFill(void* buffer, DWORD count, void* user) {
  auto* self = static_cast<CHnmPlayer*>(user);
  self->DecodeFrame(self->m_decodeIndex.load(), buffer, count);
  self->SignalFrame();
  return self->m_lastError.load() == hnm::kOk ? 1 : 0;
}

LONG CHnmPlayer::StreamSeek(LONG, DWORD, void*) { return 1; }
BOOL CHnmPlayer::StreamClose(void*) { return 1; }

// ---- Ogg Vorbis callbacks: the stream's bytes appended frame by frame ------------

size_t CHnmPlayer::OggRead(void* destination, size_t size, size_t count, void* user) {
  auto* self = static_cast<CHnmPlayer*>(user);
  if (size == 0 || count == 0) return 0;
  const size_t available = self->m_oggData.size() - self->m_oggRead;
  size_t items = count;
  if (items > available / size) items = available / size;
  std::memcpy(destination, self->m_oggData.data() + self->m_oggRead, items * size);
  self->m_oggRead += items * size;
  return items;
}
int CHnmPlayer::OggSeek(void*, int64_t, int) { return -1; }  // the stream cannot seek
int CHnmPlayer::OggClose(void* user) {
  static_cast<CHnmPlayer*>(user)->m_oggRead = 0;
  return 1;
}
long CHnmPlayer::OggTell(void* user) { return static_cast<long>(static_cast<CHnmPlayer*>(user)->m_oggRead); }

// ---- Timer -----------------------------------------------------------------------------

bool CHnmPlayer::StartTimer(uint32_t period) {
  StopTimer();
  m_skipTick = true;
  m_timerPeriod = period;
  if (g_manualTimer.load()) {
    m_timerRunning = true;
    return true;
  }
  timeBeginPeriod(period);
  m_timerId = timeSetEvent(period, 0, &CHnmPlayer::TimerProc, reinterpret_cast<DWORD_PTR>(this), TIME_PERIODIC);
  if (!m_timerId) {
    timeEndPeriod(period);
    return false;
  }
  m_timerRunning = true;
  return true;
}

void CHnmPlayer::StopTimer() {
  if (!m_timerRunning.load()) return;
  if (m_timerId) {
    timeKillEvent(m_timerId);
    // A tick under way still uses the player.
    winmm::WaitTimerIdle(m_timerId);
    timeEndPeriod(m_timerPeriod);
    m_timerId = 0;
  }
  m_timerRunning = false;
}

void CHnmPlayer::TimerProc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  reinterpret_cast<CHnmPlayer*>(user)->Tick();
}

void CHnmPlayer::Tick() {
  if (m_tickBusy.exchange(true)) return;
  if (m_run.IsSet()) {
    if (m_skipTick.exchange(false)) {
      // The first tick after every start shows nothing.
    } else {
      DecodeFrame(m_decodeIndex.load(), nullptr, 0);
      SignalFrame();
    }
  }
  m_tickBusy = false;
}

// ---- Closing -------------------------------------------------------------------------------

void CHnmPlayer::FreeFrames() {
  if (m_slots) {
    for (int32_t i = 0; i < m_slotCount; ++i) delete m_slots[i].exchange(nullptr);
  }
  m_slots.reset();
  m_slotCount = 0;
}

void CHnmPlayer::AllocatePlanes(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0 || width > kLargestPicture || height > kLargestPicture) {
    m_planes.clear();
    m_planeWidth = m_planeHeight = 0;
    m_output = OutputImage();
    return;
  }
  if (width == m_planeWidth && height == m_planeHeight) return;
  // One YV12 block as the decoder writes it and the converter reads it: the
  // Y plane, then V, then U, rows of the (even) width back to back.
  const int32_t stride = (width + 1) & ~1;
  const size_t luma = static_cast<size_t>(stride) * height;
  const size_t chroma = static_cast<size_t>(stride / 2) * ((height + 1) / 2);
  m_planes.assign(luma + 2 * chroma, 0);
  m_planeStride = stride;
  m_planeOffsetV = luma;
  m_planeOffsetU = luma + chroma;
  m_planeWidth = width;
  m_planeHeight = height;
  m_output = OutputImage();
}

void CHnmPlayer::ReleaseDecoders() {
  if (m_xvid) xvid_decore(m_xvid, XVID_DEC_DESTROY, nullptr, nullptr);
  m_xvid = nullptr;
  m_xvidDecoder = false;
  m_jpegContext = false;
  if (m_oggOpen) ov_clear(m_ogg.get());
  m_oggOpen = false;
  m_ogg.reset();
  m_oggData.clear();
  m_oggData.shrink_to_fit();
  m_oggRead = 0;
  m_adpcm = false;
  // The last picture stays: a caller that saw the movie end still shows it.
  std::lock_guard lock(m_pictureLock);
  m_streamWidth = m_streamHeight = 0;
}

void CHnmPlayer::ForgetPicture() {
  std::lock_guard lock(m_pictureLock);
  m_pictureCount = 0;
  m_output = OutputImage();
  m_planes.clear();
  m_planes.shrink_to_fit();
  m_planeWidth = m_planeHeight = 0;
}

void CHnmPlayer::Close() {
  if (m_run.IsSet()) m_run.Reset();
  if (m_closing.exchange(true)) return;  // a Close is already under way
  m_close.Set();
  while (m_decodeBusy.load()) std::this_thread::yield();

  if (m_hasSound) {
    if (m_streamOpen && m_sound) m_sound->CloseStream(m_stream);
    m_stream = nullptr;
    m_streamOpen = false;
    m_hasSound = false;
  }
  while (m_tickBusy.load() && !g_manualTimer.load()) std::this_thread::yield();
  StopTimer();

  if (m_reader.joinable()) {
    if (std::this_thread::get_id() != m_reader.get_id()) {
      if (m_freeSlots) m_freeSlots->Release();  // a reader waiting for a slot wakes
      m_reader.join();
    } else {
      m_reader.detach();
    }
  }
  m_freeSlots.reset();
  FreeFrames();
  if (m_file) win32::fclose(m_file);
  m_file = nullptr;
  ReleaseDecoders();
  m_close.Reset();
  m_closing = false;
}
