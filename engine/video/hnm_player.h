// CHnmPlayer plays one HNM movie: a reader thread reads frames ahead into a
// small table of slots; each frame is decoded when its time comes, its
// picture into the caller's pixel buffer (or kept in the MPEG-4 decoder) and
// its sound into a stream of the sound library. The sound output paces the
// movie when it has sound; a multimedia timer does otherwise. After every
// frame the player sets the frame event the caller waits on.
//
// Every player has its own picture decoder and its own events, so a second
// player never disturbs the first (the engine plays one movie at a time).
// A frame that cannot be decoded ends the movie on the last good picture.
#pragma once

#include "engine/audio/sound_manager.h"
#include "engine/video/hnm_format.h"
#include "engine/video/hnm_sync.h"
#include "platform/win32/msvcrt_stdio.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct OggVorbis_File;

// What the player needs of the sound library: the stream it writes the
// movie's sound into. The default one is the engine's sound manager; tests
// put one of their own in its place.
class CHnmSoundOutput {
 public:
  virtual ~CHnmSoundOutput() = default;
  // (pan, volume 0..100, frequency, position) for the next stream.
  virtual bool SetStreamParameters(int32_t pan, int32_t volume, int32_t frequency, int32_t position) = 0;
  // Segment count and size in bytes of the next stream's buffer.
  virtual bool SetTimerParams(uint32_t segmentCount, uint32_t segmentSize) = 0;
  virtual bool OpenStream(const char* name, DWORD flags, void** stream, CSMOpenFn format, CSMReadFn fill,
                          CSMSeekFn seek, CSMCloseFn close, void* user) = 0;
  virtual void CloseStream(void* stream) = 0;
  virtual void PauseStream(void* stream) = 0;
  virtual void ResumeStream(void* stream) = 0;
  virtual bool SetStreamVolume(void* stream, int32_t volume) = 0;
};

// The sound output over a sound manager (which may be null: every call fails).
class CHnmSoundManagerOutput final : public CHnmSoundOutput {
 public:
  explicit CHnmSoundManagerOutput(CSoundManager* manager) : m_manager(manager) {}
  bool SetStreamParameters(int32_t pan, int32_t volume, int32_t frequency, int32_t position) override;
  bool SetTimerParams(uint32_t segmentCount, uint32_t segmentSize) override;
  bool OpenStream(const char* name, DWORD flags, void** stream, CSMOpenFn format, CSMReadFn fill, CSMSeekFn seek,
                  CSMCloseFn close, void* user) override;
  void CloseStream(void* stream) override;
  void PauseStream(void* stream) override;
  void ResumeStream(void* stream) override;
  bool SetStreamVolume(void* stream, int32_t volume) override;

 private:
  CSoundManager* m_manager;
};

// One frame read ahead.
struct CHnmFrame {
  std::unique_ptr<uint8_t[]> data;  // the chunk area, followed by a few zero bytes
  int32_t size = 0;
  int32_t number = 0;
  std::atomic<bool> loading{true};
};

class CHnmPlayer {
 public:
  static constexpr int32_t kInterfaceVersion = 10000;
  static constexpr int32_t kMaxSlots = 16;
  // The largest picture side the decoders take: a header asking for more
  // gets no frame buffer (out of memory), whatever the file holds.
  static constexpr int32_t kLargestPicture = 4096;
  // Flags of the movie's sound stream: own segments, goes on past its size.
  static constexpr DWORD kStreamFlags = 0x2A;

  // The last MPEG-4 picture, with pixel-format kind 0: its Y, U and V
  // planes, their strides and the picture's size; no planes after a JPEG.
  // The planes form one YV12 block (Y, V, U, each row as wide as the picture,
  // whose width is even), the layout xvid's converters read.
  struct OutputImage {
    int32_t csp = 0;
    void* plane[4] = {};
    int32_t stride[4] = {};
    int32_t width = 0;
    int32_t height = 0;
  };

  CHnmPlayer();
  ~CHnmPlayer();
  CHnmPlayer(const CHnmPlayer&) = delete;
  CHnmPlayer& operator=(const CHnmPlayer&) = delete;

  int32_t Init(int32_t version, int32_t flags, CSoundManager* sound);
  // The same with a sound output of the caller's (not owned; null: none).
  int32_t Init(int32_t version, int32_t flags, CHnmSoundOutput* sound);
  int32_t Open(const char* path, int32_t pixelFormat);
  int32_t Play(void* target, int32_t slotCount);
  std::shared_ptr<CHnmEvent> CreateFrameEvent();
  bool IsRunning() const { return m_run.IsSet(); }
  void Pause();
  void Resume();
  bool SetVolume(int32_t volume);
  const OutputImage* GetOutputImage() const { return &m_output; }
  // Held while the caller converts the last picture: no decode replaces it
  // meanwhile.
  std::mutex& PictureLock() const { return m_pictureLock; }
  // The number of frames decoded up to the picture the caller would convert
  // now (its frame number + 1; 0 before the first); read under PictureLock.
  // The decoding thread may be frames ahead of the main thread's last
  // look at the decode index: this says which one the picture is.
  int32_t GetPictureCount() const { return m_pictureCount; }
  // Ends the playing and closes the file; the last picture and its count
  // stay until the next Open.
  void Close();

  int32_t SetPixelFormat(int32_t kind);

  int32_t GetWidth() const { return m_width; }
  int32_t GetHeight() const { return m_height; }
  int32_t GetFrameCount() const { return m_frameCount; }
  float GetFrameRate() const { return m_frameRate; }
  int32_t GetDecodeIndex() const { return m_decodeIndex.load(); }
  int32_t GetReadIndex() const { return m_readIndex.load(); }
  // The reader's error when it stopped on one, else the last decode's.
  int32_t GetLastError() const {
    const int32_t reader = m_readerError.load();
    return reader ? reader : m_lastError.load();
  }
  int32_t GetVolume() const { return m_volume; }
  bool HasSound() const { return m_hasSound.load(); }
  // The sound stream opened on the sound output (a CSMStream of the sound
  // manager); null without one.
  void* GetStream() const { return m_stream; }
  bool IsOpened() const { return m_file != nullptr; }
  const hnm::Header& GetHeader() const { return m_header; }
  int32_t GetBytesPerPixel() const { return m_bytesPerPixel; }
  int32_t GetGreenBits() const { return m_greenBits; }
  int32_t GetSoundBytesPerFrame() const { return m_soundBytesPerFrame; }
  uint32_t GetTotalSoundBytes() const { return m_totalSoundBytes; }
  int32_t GetSampleRate() const { return m_sampleRate; }
  bool IsStereo() const { return m_stereo; }
  uint32_t GetTimerPeriod() const { return m_timerPeriod; }
  bool IsTimerRunning() const { return m_timerRunning.load(); }

  // Pacing without a sound: by default a multimedia timer; with the manual
  // timer on (for the tests), starting the timer only arms it and each
  // ManualTick runs one tick on the caller's thread.
  static void SetManualTimer(bool on);
  void ManualTick() { Tick(); }

  // Decodes frame n (its picture, and its sound into the buffer when the
  // movie has sound); what the timer and the sound stream call.
  int32_t DecodeFrame(int32_t n, void* sound, uint32_t soundBytes);

 private:
  void ResetFields();
  void ReaderMain();
  void ReadNextFrame();
  CHnmFrame* FindSlot(int32_t number) const;
  int32_t SetUpSound();
  void DecodePicture(const CHnmFrame& frame);
  void DecodeSound(int32_t n, const CHnmFrame& frame, uint8_t* buffer, uint32_t bytes);
  bool StartTimer(uint32_t period);
  void StopTimer();
  void Tick();
  void ReleaseDecoders();
  void ForgetPicture();
  void AllocatePlanes(int32_t width, int32_t height);
  void SignalFrame();
  void FreeFrames();

  static void TimerProc(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR, DWORD_PTR);
  static BOOL StreamFormat(const char* name, DWORD* size, DWORD* rate, DWORD* bits, DWORD* channels, void* user);
  static BOOL StreamFill(void* buffer, DWORD count, void* user);
  static LONG StreamSeek(LONG offset, DWORD kind, void* user);
  static BOOL StreamClose(void* user);
  static size_t OggRead(void* destination, size_t size, size_t count, void* user);
  static int OggSeek(void* user, int64_t offset, int whence);
  static int OggClose(void* user);
  static long OggTell(void* user);

  hnm::Header m_header;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_frameCount = 0;
  std::atomic<int32_t> m_readIndex{0};
  std::atomic<int32_t> m_decodeIndex{0};
  int32_t m_bytesPerPixel = 2;
  float m_frameRate = hnm::kDefaultFrameRate;
  int32_t m_redBits = 5, m_greenBits = 5, m_blueBits = 5;
  int32_t m_redMask = 0x7C00, m_greenMask = 0x3E0, m_blueMask = 0x1F;
  std::atomic<bool> m_decodeBusy{false};
  CHnmEvent m_close{true};
  std::atomic<bool> m_closing{false};
  std::atomic<bool> m_hasSound{false};
  CHnmEvent m_run{true};
  bool m_streamOpen = false;
  bool m_jpegContext = false;
  bool m_xvidDecoder = false;
  uint8_t m_track = 0;
  uint8_t m_trackCount = 1;
  uint8_t m_channelOrder = 0;
  int32_t m_slotCount = 0;
  std::unique_ptr<std::atomic<CHnmFrame*>[]> m_slots;
  // Held while the reader looks a frame up by its number and while the
  // decoder takes a decoded frame out of its slot and deletes it.
  mutable std::mutex m_slotLock;
  uint8_t* m_target = nullptr;
  std::atomic<int32_t> m_lastError{0};
  int32_t m_volume = 100;
  CHnmSoundOutput* m_sound = nullptr;
  std::unique_ptr<CHnmSoundOutput> m_ownedSound;
  void* m_stream = nullptr;
  uint32_t m_totalSoundBytes = 0;
  int32_t m_sampleRate = 0;
  bool m_stereo = false;
  int32_t m_soundBytesPerFrame = 0;
  // ADPCM.
  bool m_adpcm = false;
  struct AdpcmState;
  std::unique_ptr<AdpcmState> m_adpcmState;
  // Ogg Vorbis: the stream's bytes not yet read by the decoder.
  std::vector<uint8_t> m_oggData;
  size_t m_oggRead = 0;
  std::unique_ptr<OggVorbis_File> m_ogg;
  bool m_oggOpen = false;
  std::atomic<int32_t> m_readerError{0};
  // The picture decoder and the lock that keeps a decode off the picture
  // while the caller converts it.
  void* m_xvid = nullptr;
  std::vector<uint8_t> m_planes;
  size_t m_planeOffsetU = 0, m_planeOffsetV = 0;
  int32_t m_planeStride = 0, m_planeWidth = 0, m_planeHeight = 0;
  int32_t m_streamWidth = 0, m_streamHeight = 0;  // from the stream's sequence header
  mutable std::mutex m_pictureLock;
  int32_t m_pictureCount = 0;  // guarded by m_pictureLock
  // Reader thread and its semaphore.
  std::unique_ptr<CHnmSemaphore> m_freeSlots;
  std::thread m_reader;
  std::mutex m_eventLock;
  std::shared_ptr<CHnmEvent> m_frameEvent;
  win32::FILE* m_file = nullptr;
  // Timer.
  std::atomic<bool> m_timerRunning{false};
  std::atomic<bool> m_skipTick{false};
  uint32_t m_timerPeriod = 0;
  UINT m_timerId = 0;
  std::atomic<bool> m_tickBusy{false};
  // The decode record's output.
  OutputImage m_output;
  int32_t m_outputCsp = 0;
};
