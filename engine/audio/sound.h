// CSound: one named sound of a sound manager. A file of one of three kinds,
// played from a library buffer holding the whole decoded sound (buffered) or
// through a library stream that decodes while it plays (streamed). It keeps
// its own volume, pan, pitch and loop count across plays, scales its volume
// by the class-wide factor of its category, and for voices keeps a table of
// loud and quiet runs from which the game tells whether the voice is silent
// at the current play position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "engine/audio/sound_manager.h"
#include "engine/audio/sound_readers.h"
#include "engine/base/watch.h"

enum SoundKind : int32_t {
  SOUND_KIND_NONE = 0,
  SOUND_KIND_WAV = 1,
  SOUND_KIND_ADPCM = 2,
  SOUND_KIND_OGG = 3,
};

// 0 sound effects, 1 voice, 2 ambient and music, 3 3D effects; other values
// play unscaled.
using SoundCategory = int32_t;
constexpr SoundCategory SOUND_CATEGORY_SFX = 0;
constexpr SoundCategory SOUND_CATEGORY_VOICE = 1;
constexpr SoundCategory SOUND_CATEGORY_AMBIENT = 2;
constexpr SoundCategory SOUND_CATEGORY_SFX3D = 3;

struct SoundSegment {
  int32_t frames = 0;
  bool loud = false;
};
using SegmentTable = std::vector<SoundSegment>;

// Where sounds are allocated. Blocks come from ::operator new and go back to
// ::operator delete; a storage may keep a freed block and hand it to the
// next sound, as the heap may do, so that a test sees what follows when a
// new sound takes a freed sound's address.
class CSoundStorage {
 public:
  virtual ~CSoundStorage() = default;
  virtual void* Allocate(size_t size) = 0;
  virtual void Free(void* block) = 0;
};

// Watchable: a script told of a sound's stop or end may destroy the sound
// and create another of the same name, which may take the freed address.
class CSound : public CWatchTarget {
 public:
  CSound();
  ~CSound();
  CSound(const CSound&) = delete;
  CSound& operator=(const CSound&) = delete;

  // Sounds are allocated through the storage installed, the heap when none.
  static void SetStorage(CSoundStorage* storage);
  static void* operator new(size_t size);
  static void* operator new(size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* block) noexcept;
  static void operator delete(void* block, const std::nothrow_t&) noexcept;

  bool Create(const char* fileName, SoundCategory category, bool destroyAtEnd, bool preload, CSoundManager* manager);
  bool CreateStream(const char* fileName, SoundCategory category, bool destroyAtEnd, CSoundManager* manager);

  // The kind of the file name's extension; 0 (with a log line) for another.
  SoundKind IsADPCM() const;
  static SoundKind KindOf(const char* fileName);

  bool Load();
  bool Play(int32_t loops, bool loop);
  bool Play(CSM3DParams* params, int32_t loops, bool loop);
  bool Stop();
  void Release();
  bool Pause();
  bool Resume();

  bool SetVolume(float volume);
  bool SetPan(int32_t pan);
  bool SetPitch(int32_t step);
  bool SetFrequency(int32_t hertz);
  bool SetPlayPosition(uint32_t milliseconds);
  bool Update3DInfo(CSM3DParams* params);

  bool IsPlaying() const { return m_playing; }
  // Whether the library still plays it (the end-of-play check of the owner).
  bool IsLibraryPlaying();
  float GetDuration();
  uint32_t GetPlayPositionMs();
  bool IsSegmentSilent() const;
  void AdvanceSegment();
  void AnalyseSamples();

  static void SetAnalysisParams(int8_t threshold8, int16_t threshold16, int32_t minimumQuietRun);
  static void SetCategoryFactor(SoundCategory category, float factor);
  static float GetCategoryFactor(SoundCategory category);

  const std::string& GetFileName() const { return m_fileName; }
  bool IsStreamed() const { return m_streamed; }
  bool IsDestroyAtEnd() const { return m_destroyAtEnd; }
  bool IsLoaded() const { return m_loaded; }
  bool IsPaused() const { return m_paused; }
  float GetVolume() const { return m_volume; }
  int32_t GetPan() const { return m_pan; }
  int32_t GetPitch() const { return m_pitchStep; }
  int32_t GetFrequency() const { return m_frequency; }
  int32_t GetRemainingPlays() const { return m_remainingPlays; }
  void SetRemainingPlays(int32_t plays) { m_remainingPlays = plays; }
  SoundCategory GetCategory() const { return m_category; }
  SoundKind GetKind() const { return m_kind; }
  const SegmentTable& GetSegmentTable() const { return m_segments; }
  size_t GetSegmentIndex() const { return m_segmentIndex; }
  CSMStream* GetStream() const { return m_stream; }
  CSMSound* GetSoundRecord() { return &m_record; }
  int32_t GetInstance() const { return m_instance; }

 private:
  bool PlayImpl(CSM3DParams* params, int32_t loops, bool loop);
  void ApplyOggFallback();
  // Bytes per frame and rate of the loaded buffer; false without one.
  bool BufferFormat(uint32_t* frameBytes, uint32_t* rate) const;

  SegmentTable m_segments;
  std::string m_fileName;
  bool m_streamed = false;
  bool m_destroyAtEnd = true;
  bool m_loaded = false;
  bool m_playing = false;
  bool m_paused = false;
  float m_volume = 100.0f;
  int32_t m_pan = 0;
  int32_t m_pitchStep = 0;
  int32_t m_frequency = 0;
  int32_t m_remainingPlays = 0;
  CSMSound m_record;
  int32_t m_instance = -1;
  size_t m_segmentIndex = 0;
  int64_t m_segmentStart = 0;
  CSMStream* m_stream = nullptr;
  WavReaderContext m_wavContext;
  OggReaderContext m_oggContext;
  ApcStreamContext m_apcContext;
  SoundCategory m_category = SOUND_CATEGORY_SFX;
  CSoundManager* m_manager = nullptr;
  SoundKind m_kind = SOUND_KIND_ADPCM;

  static CSoundStorage* s_storage;
  static float s_categoryFactor[4];
  static int8_t s_threshold8;
  static int16_t s_threshold16;
  static int32_t s_minimumQuietRun;
};
