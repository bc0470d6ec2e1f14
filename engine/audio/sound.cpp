// Sound objects over the sound library.
#include "engine/audio/sound.h"

#include <cmath>
#include <cstring>

#include "engine/audio/audio_seams.h"
#include "engine/files/file_manager.h"

// The storage that operator new and delete use when set; the global heap otherwise.
CSoundStorage* CSound::s_storage = nullptr;
// Volume multipliers for the four categories 0 to 3, applied by SetVolume.
float CSound::s_categoryFactor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
// Thresholds for AnalyseSamples: the sample amplitudes counted as quiet for 8-bit and for 16-bit
// data, and the shortest quiet run in frames that counts as silence.
int8_t CSound::s_threshold8 = 4;
int16_t CSound::s_threshold16 = 1000;
int32_t CSound::s_minimumQuietRun = 800;

namespace {
// Takes the name after the last slash or backslash, or after a drive prefix such as "C:" when
// there is no slash, and splits it at its last dot: "sfx\a.b.wav" gives base "a.b" and extension
// ".wav"; with no dot the extension is empty.
void SplitFileName(const std::string& path, std::string* base, std::string* extension) {
  const size_t slash = path.find_last_of("\\/");
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  if (slash == std::string::npos && path.size() >= 2 && path[1] == ':') start = 2;
  const std::string file = path.substr(start);
  const size_t dot = file.find_last_of('.');
  *base = dot == std::string::npos ? file : file.substr(0, dot);
  *extension = dot == std::string::npos ? std::string() : file.substr(dot);
}

// Only the first string is lowered, so the second must already be lowercase: ".WAV" matches ".wav"
// but not ".WAV".
bool EqualNoCase(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}
}  // namespace

void CSound::SetStorage(CSoundStorage* storage) { s_storage = storage; }

// A block goes back through whatever storage is set at delete time, so the storage must stay the
// same while sounds allocated through it live.
void* CSound::operator new(size_t size) { return s_storage ? s_storage->Allocate(size) : ::operator new(size); }

// Catches the throwing form's bad_alloc; a null from the storage's Allocate is passed on as is.
void* CSound::operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return CSound::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void CSound::operator delete(void* block) noexcept {
  if (s_storage)
    s_storage->Free(block);
  else
    ::operator delete(block);
}

void CSound::operator delete(void* block, const std::nothrow_t&) noexcept { CSound::operator delete(block); }

CSound::CSound() {
  // Every construction puts the analysis values back to their defaults.
  SetAnalysisParams(4, 1000, 800);
  AcquireFastIOProc();
}

CSound::~CSound() {
  Release();
  ReleaseFastIOProc();
}

void CSound::SetAnalysisParams(int8_t threshold8, int16_t threshold16, int32_t minimumQuietRun) {
  s_threshold8 = threshold8;
  s_threshold16 = threshold16;
  s_minimumQuietRun = minimumQuietRun;
}

void CSound::SetCategoryFactor(SoundCategory category, float factor) {
  // Categories outside 0 to 3 are ignored here and read back as 1.0.
  if (category >= 0 && category <= 3) s_categoryFactor[category] = factor;
}

float CSound::GetCategoryFactor(SoundCategory category) {
  return category >= 0 && category <= 3 ? s_categoryFactor[category] : 1.0f;
}

// Only records the file and category; the file is read now when preloading, otherwise on the first
// Play.
bool CSound::Create(const char* fileName, SoundCategory category, bool destroyAtEnd, bool preload,
                    CSoundManager* manager) {
  if (!fileName) return false;
  m_manager = manager;
  m_fileName = fileName;
  m_category = category;
  m_destroyAtEnd = destroyAtEnd;
  m_streamed = false;
  return !preload || Load();
}

// Nothing is opened here: PlayImpl opens the stream on each play.
bool CSound::CreateStream(const char* fileName, SoundCategory category, bool destroyAtEnd, CSoundManager* manager) {
  if (!fileName) return false;
  m_manager = manager;
  m_fileName = fileName;
  m_category = category;
  m_destroyAtEnd = destroyAtEnd;
  m_streamed = true;
  return true;
}

// The kind comes from the extension alone, compared without case; any other extension is logged
// and gives SOUND_KIND_NONE.
SoundKind CSound::KindOf(const char* fileName) {
  std::string base, extension;
  SplitFileName(fileName ? fileName : "", &base, &extension);
  if (EqualNoCase(extension, ".wav")) return SOUND_KIND_WAV;
  if (EqualNoCase(extension, ".apc")) return SOUND_KIND_ADPCM;
  if (EqualNoCase(extension, ".ogg")) return SOUND_KIND_OGG;
  audio::Log(" Erreur ( CSound \\ IsADPCM ) : extension de son invalide (ni .wav ni .apc ni.ogg)!\n");
  return SOUND_KIND_NONE;
}

SoundKind CSound::IsADPCM() const { return KindOf(m_fileName.c_str()); }

// A .wav that the file manager cannot open, or any .wav when there is no file manager, is replaced
// by a file of the same base under ogg: "sfx\door.wav" becomes "ogg\door.ogg", and the kind
// becomes OGG.
void CSound::ApplyOggFallback() {
  if (m_kind != SOUND_KIND_WAV) return;
  CFileManager* files = audio::GetFileManager();
  int32_t handle = 0;
  const bool found = files && files->Open(&handle, m_fileName.c_str(), "rb");
  if (files && handle > 0) files->Close(handle);
  if (found) return;
  std::string base, extension;
  SplitFileName(m_fileName, &base, &extension);
  m_fileName = "ogg\\" + base + ".ogg";
  m_kind = SOUND_KIND_OGG;
}

bool CSound::Load() {
  if (!m_manager) return false;
  // After a fallback the name ends in .ogg, so a later load keeps the ogg kind.
  m_kind = IsADPCM();
  if (m_kind == SOUND_KIND_NONE) return false;
  ApplyOggFallback();
  if (m_loaded) {
    m_manager->FreeSound(&m_record);
    m_loaded = false;
  }
  int ok = 0;
  const char* name = m_fileName.c_str();
  switch (m_kind) {
    case SOUND_KIND_WAV: {
      AcquireFastIOProc();  // held for the load
      WavReaderContext context;
      ok = m_manager->LoadSoundUser(name, &m_record, &WavReader::Open, &WavReader::Read, &WavReader::Close, &context,
                                    0);
      ReleaseFastIOProc();
      break;
    }
    case SOUND_KIND_OGG: {
      OggReaderContext context;
      ok = m_manager->LoadSoundUser(name, &m_record, &OggReader::Open, &OggReader::Read, &OggReader::Close, &context,
                                    0);
      break;
    }
    default: {
      ApcBufferedContext context;
      ok = m_manager->LoadSoundUser(name, &m_record, &ApcReader::Open, &ApcReader::Read, &ApcReader::Close, &context,
                                    0);
      break;
    }
  }
  // The contexts lived for the call only.
  m_record.user = nullptr;
  if (!ok) return false;
  m_loaded = true;
  // Only voice sounds get their quiet and loud segments computed.
  if (m_category == SOUND_CATEGORY_VOICE) AnalyseSamples();
  return true;
}

bool CSound::Play(int32_t loops, bool loop) { return PlayImpl(nullptr, loops, loop); }

bool CSound::Play(CSM3DParams* params, int32_t loops, bool loop) { return PlayImpl(params, loops, loop); }

bool CSound::PlayImpl(CSM3DParams* params, int32_t loops, bool loop) {
  if (m_playing) Stop();
  // loops counts plays: 3 leaves 2 more plays, while 0 and -1 are kept as they are.
  m_remainingPlays = loops > 0 ? loops - 1 : loops;
  // The library loops the sound itself only for -1 loops with loop set.
  const bool libraryLoop = loops == -1 && loop;
  if (!m_manager) return false;
  if (!m_manager->SetPlayDefaults(m_pan, static_cast<int32_t>(m_volume), static_cast<DWORD>(m_frequency), 0))
    return false;
  const DWORD flags = CSMB_DEFAULTS | (libraryLoop ? CSMB_LOOP : 0);
  // Streams read the file while they play, so their reader contexts are members rather than locals
  // as in Load.
  if (m_streamed) {
    m_kind = IsADPCM();
    if (m_kind == SOUND_KIND_NONE) return false;
    ApplyOggFallback();
    CSMOpenFn open;
    CSMReadFn read;
    CSMSeekFn seek;
    CSMCloseFn close;
    void* context;
    switch (m_kind) {
      case SOUND_KIND_WAV:
        open = &WavReader::Open, read = &WavReader::Read, seek = &WavReader::Seek, close = &WavReader::Close;
        context = &m_wavContext;
        break;
      case SOUND_KIND_OGG:
        open = &OggReader::Open, read = &OggReader::Read, seek = &OggReader::Seek, close = &OggReader::Close;
        context = &m_oggContext;
        break;
      default:
        open = &ApcReader::StreamOpen, read = &ApcReader::StreamRead, seek = &ApcReader::StreamSeek;
        close = &ApcReader::StreamClose;
        context = &m_apcContext;
        break;
    }
    CSMStream* stream = nullptr;
    const int ok = params ? m_manager->OpenStream3D(m_fileName.c_str(), params, flags, &stream, open, read, seek,
                                                    close, context)
                          : m_manager->OpenStream(m_fileName.c_str(), flags, &stream, open, read, seek, close,
                                                  context);
    if (!ok) return false;
    m_stream = stream;
  } else {
    // A sound created without preload is loaded on its first play.
    if (!m_loaded) Load();
    int32_t instance = -1;
    const int ok = params ? m_manager->PlaySound3DInstance(&m_record, params, flags, &instance)
                          : m_manager->PlaySoundInstance(&m_record, flags, &instance);
    if (!ok) return false;
    m_instance = instance;
    // A voice starts its segment tracking again from the first segment.
    if (m_category == SOUND_CATEGORY_VOICE) {
      m_segmentIndex = 0;
      m_segmentStart = 0;
    }
  }
  m_playing = true;
  // The volume is applied once the play has started, since SetVolume only reaches the library
  // while playing.
  SetVolume(m_volume);
  return true;
}

// Stopping a sound that does not play succeeds; when the library refuses to stop, the sound stays
// marked as playing.
bool CSound::Stop() {
  if (!m_playing) return true;
  if (!m_manager) return false;
  if (m_streamed) {
    if (!m_stream) return false;
    if (!m_manager->StopStream(m_stream)) return false;
    m_manager->CloseStream(m_stream);
    m_stream = nullptr;
  } else {
    if (!m_manager->StopSound(&m_record)) return false;
    m_manager->ReleaseInstance(m_instance);
  }
  m_playing = false;
  m_paused = false;
  return true;
}

// Sets the sound back to its defaults and drops the manager, so later library calls fail until
// Create or CreateStream is called again.
void CSound::Release() {
  Stop();
  if (m_manager) {
    if (m_stream) m_manager->CloseStream(m_stream);
    if (m_loaded && !m_streamed) m_manager->FreeSound(&m_record);
  }
  m_stream = nullptr;
  m_destroyAtEnd = true;
  m_loaded = m_playing = m_paused = m_streamed = false;
  m_pan = 0;
  m_volume = 100.0f;
  m_remainingPlays = 0;
  m_manager = nullptr;
}

bool CSound::Pause() {
  if (m_paused || !m_playing || !m_manager) return false;
  const int ok = m_streamed ? (m_stream && m_manager->PauseStream(m_stream)) : m_manager->PauseSound(&m_record);
  if (!ok) return false;
  m_paused = true;
  return true;
}

bool CSound::Resume() {
  if (!m_paused || !m_manager) return false;
  const int ok = m_streamed ? (m_stream && m_manager->ResumeStream(m_stream)) : m_manager->ResumeSound(&m_record);
  if (!ok) return false;
  m_paused = false;
  return true;
}

// The volume is stored within 0 to 100; while playing it is scaled by the category factor and cut
// to 0..99, so 80 with a factor of 0.5 gives 40 and 100 with 1.0 gives 99.
bool CSound::SetVolume(float volume) {
  if (!(volume >= 0.0f && volume <= 100.0f)) return false;
  m_volume = volume;
  if (!m_playing) return true;
  float x = volume * GetCategoryFactor(m_category);
  if (x < 0.0f) x = 0.0f;
  if (x > 99.0f) x = 99.0f;
  const auto v = static_cast<int32_t>(x);
  if (!m_manager) return false;
  if (m_streamed) return m_stream && m_manager->SetStreamVolume(m_stream, v);
  return m_manager->SetSoundVolume(&m_record, v) != 0;
}

bool CSound::SetPan(int32_t pan) {
  if (pan < -100 || pan > 100) return false;
  m_pan = pan;
  if (!m_playing) return true;
  if (!m_manager) return false;
  if (m_streamed) return m_stream && m_manager->SetStreamPan(m_stream, pan);
  return m_manager->SetSoundPan(&m_record, pan) != 0;
}

// The frame size is channels times bytes per sample, 4 for 16-bit stereo; only a loaded buffer
// with a format answers.
bool CSound::BufferFormat(uint32_t* frameBytes, uint32_t* rate) const {
  if (!m_loaded || !m_record.format) return false;
  *frameBytes = static_cast<uint32_t>(m_record.format->nChannels) * (m_record.format->wBitsPerSample / 8u);
  *rate = m_record.format->nSamplesPerSec;
  return *frameBytes != 0 && *rate != 0;
}

// Steps are semitones from the buffer's own rate, not from the last frequency, so steps do not add
// up: 22050 Hz at +2 gives 22050 × 2^(2/12), about 24750 Hz.
bool CSound::SetPitch(int32_t step) {
  if (step < -5 || step > 5) return false;
  m_pitchStep = step;
  uint32_t frameBytes = 0, rate = 0;
  if (!BufferFormat(&frameBytes, &rate)) {
    // A streamed or unloaded sound has no buffer to take the rate from: a
    // playing stream gives its own, otherwise the step waits for a buffer.
    CSMBufferFormat format{};
    if (!(m_streamed && m_playing && m_stream && m_manager && m_manager->GetStreamFormat(m_stream, &format)))
      return true;
    rate = format.format.nSamplesPerSec;
  }
  const double semitone = std::pow(2.0, 1.0 / 12.0);
  double frequency = static_cast<double>(rate);
  for (int32_t i = 0; i < (step < 0 ? -step : step); ++i) frequency = step < 0 ? frequency / semitone : frequency * semitone;
  m_frequency = static_cast<int32_t>(frequency);
  // A stream's frequency is only stored here; it is handed over with the play defaults at the next
  // play.
  if (m_playing && !m_streamed && m_manager)
    return m_manager->SetSoundFrequency(&m_record, static_cast<DWORD>(m_frequency)) != 0;
  return true;
}

bool CSound::SetFrequency(int32_t hertz) {
  if (hertz < 1 || hertz > 44100) return false;
  m_frequency = hertz;
  if (m_playing && !m_streamed && m_manager)
    return m_manager->SetSoundFrequency(&m_record, static_cast<DWORD>(hertz)) != 0;
  return true;
}

bool CSound::SetPlayPosition(uint32_t milliseconds) {
  if (m_streamed) return true;
  uint32_t frameBytes = 0, rate = 0;
  if (!m_manager || !BufferFormat(&frameBytes, &rate)) return false;
  // Milliseconds to bytes: 4-byte frames at 22050 Hz and 500 ms give 44100 bytes.
  const auto bytes = static_cast<DWORD>(static_cast<double>(frameBytes) * rate * milliseconds * 0.001);
  return m_manager->SetSoundPosition(&m_record, bytes) != 0;
}

bool CSound::Update3DInfo(CSM3DParams* params) {
  if (!m_playing) return true;
  if (!m_manager) return false;
  if (m_streamed) return m_stream && m_manager->ApplyStream3D(m_stream, params);
  return m_manager->ApplySound3D(&m_record, params) != 0;
}

// Asks the library itself, unlike m_playing, so a sound that ended on its own reads false here.
bool CSound::IsLibraryPlaying() {
  if (!m_manager) return false;
  if (m_streamed) return m_stream && m_manager->IsStreamPlaying(m_stream);
  return m_manager->IsSoundPlaying(&m_record) != 0;
}

// Seconds of audio: 88200 bytes in 4-byte frames at 22050 Hz give 1.0; 0 when the sound does not
// play or the format is unknown.
float CSound::GetDuration() {
  if (!m_playing || !m_manager) return 0.0f;
  CSMBufferFormat format{};
  DWORD bytes = 0;
  if (m_streamed) {
    if (!m_stream || !m_manager->GetStreamDataSize(m_stream, &bytes) || !m_manager->GetStreamFormat(m_stream, &format))
      return 0.0f;
  } else {
    if (!m_manager->GetInstanceFormat(m_instance, &format)) return 0.0f;
    bytes = format.caps.dwBufferBytes;
  }
  const uint32_t frameBytes = static_cast<uint32_t>(format.format.nChannels) * (format.format.wBitsPerSample / 8u);
  if (frameBytes == 0 || format.format.nSamplesPerSec == 0) return 0.0f;
  return static_cast<float>(bytes / frameBytes) / static_cast<float>(format.format.nSamplesPerSec);
}

// The instance's byte position over bytes per second, in milliseconds: 44100 bytes at 88200 bytes
// per second give 500; streams always give 0.
uint32_t CSound::GetPlayPositionMs() {
  if (!m_manager || m_streamed) return 0;
  DWORD position = 0;
  CSMBufferFormat format{};
  if (!m_manager->GetInstancePosition(m_instance, &position) || !m_manager->GetInstanceFormat(m_instance, &format))
    return 0;
  const uint64_t perSecond = static_cast<uint64_t>(format.format.nChannels) * (format.format.wBitsPerSample / 8u) *
                             format.format.nSamplesPerSec;
  return perSecond ? static_cast<uint32_t>(static_cast<uint64_t>(position) * 1000 / perSecond) : 0;
}

// Splits the buffer into segments alternating quiet and loud: a frame is quiet when every
// channel's sample is within plus or minus the threshold, 8-bit samples being centred on 128 and
// 16-bit ones little-endian signed.
void CSound::AnalyseSamples() {
  // The list starts with one empty quiet segment, which the first loud frame may turn loud.
  m_segments.assign(1, SoundSegment{0, false});
  m_segmentIndex = 0;
  m_segmentStart = 0;
  if (!m_record.format || !m_record.data) return;
  const uint32_t channels = m_record.format->nChannels;
  const uint32_t bytesPerSample = m_record.format->wBitsPerSample / 8u;
  if (channels == 0 || (bytesPerSample != 1 && bytesPerSample != 2)) return;
  const uint32_t frames = m_record.dataSize / (channels * bytesPerSample);
  const uint8_t* p = m_record.data.get();
  bool quietRun = true;
  for (uint32_t f = 0; f < frames; ++f) {
    bool quiet = true;
    for (uint32_t c = 0; c < channels; ++c) {
      const uint8_t* s = p + (static_cast<size_t>(f) * channels + c) * bytesPerSample;
      int value;
      int threshold;
      if (bytesPerSample == 1) {
        value = static_cast<int>(s[0]) - 128;
        threshold = s_threshold8;
      } else {
        value = static_cast<int16_t>(static_cast<uint16_t>(s[0] | s[1] << 8));
        threshold = s_threshold16;
      }
      if (value < -threshold || value > threshold) quiet = false;
    }
    if (quiet) {
      // Quiet after loud opens a new quiet segment of one frame.
      if (quietRun) ++m_segments.back().frames;
      else m_segments.push_back({1, false});
      quietRun = true;
    } else if (!quietRun) {
      ++m_segments.back().frames;
    } else {
      // A quiet run shorter than s_minimumQuietRun is folded, with this frame, into the loud
      // segment before it: with a minimum of 800, 100 quiet frames then a loud one make the first
      // segment loud with 101 frames, and 50 quiet frames later followed by a loud one add 51 to
      // it.
      SoundSegment& q = m_segments.back();
      if (q.frames >= s_minimumQuietRun) {
        m_segments.push_back({1, true});
      } else if (m_segments.size() >= 2) {
        const int32_t absorbed = q.frames + 1;
        m_segments.pop_back();
        m_segments.back().frames += absorbed;
      } else {
        q.frames += 1;
        q.loud = true;
      }
      quietRun = false;
    }
  }
}

// Moves at most one segment per call, once the play position has passed the current segment's end:
// a 300-frame first segment and a position of 1204 bytes in 4-byte frames (frame 301) move to
// segment 1, starting at frame 300.
void CSound::AdvanceSegment() {
  if (m_category != SOUND_CATEGORY_VOICE || m_streamed || !m_manager || m_segments.empty()) return;
  uint32_t frameBytes = 0, rate = 0;
  if (!BufferFormat(&frameBytes, &rate)) return;
  DWORD position = 0;
  if (!m_manager->GetInstancePosition(m_instance, &position)) return;
  const int64_t frame = position / frameBytes;
  if (m_segmentIndex + 1 < m_segments.size() && m_segmentStart + m_segments[m_segmentIndex].frames < frame) {
    m_segmentStart += m_segments[m_segmentIndex].frames;
    ++m_segmentIndex;
  }
}

// Anything that is not a voice, or is past the last segment, counts as silent.
bool CSound::IsSegmentSilent() const {
  if (m_category != SOUND_CATEGORY_VOICE) return true;
  if (m_segmentIndex >= m_segments.size()) return true;
  return !m_segments[m_segmentIndex].loud;
}
