// Records changes of the keyboard and mouse state as time-stamped 16-byte
// events, writes them to a file, reads such a file back and replays it into
// the same state, so that a sequence of input can be repeated. A combined
// mode records and replays at once, to echo the mouse motion after a delay.
//
// Recording file: the events in order, then one end event (16 zero bytes);
// no header. Each event, little-endian:
//   0  1  kind: 0 end, 1 key, 2 mouse
//   1  1  key: engine key index; mouse: held-button mask
//   2  2  padding (0)
//   4  4  key: new state (1 pressed, 0 released); mouse: x motion (signed)
//   8  4  key: 0; mouse: y motion (signed)
//  12  4  milliseconds since the start of the recording
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct CInputEvent {
  enum : uint8_t { kEnd = 0, kKey = 1, kMouse = 2 };
  static constexpr size_t kSize = 16;

  uint8_t kind = kEnd;
  uint8_t key = 0;  // or the held-button mask
  int32_t a = 0;    // key state, or x motion
  int32_t b = 0;    // 0, or y motion
  uint32_t time = 0;

  void Write(uint8_t out[kSize]) const;
  static CInputEvent Read(const uint8_t in[kSize]);
};

class CInputRecorder {
 public:
  // Replayed positions are clamped to this area, whatever the display size.
  static constexpr int32_t kReplayWidth = 800;
  static constexpr int32_t kReplayHeight = 600;

  // The millisecond clock (timeGetTime unless a test sets its own; null
  // restores it).
  using TimeSource = uint32_t (*)();
  static void SetTimeSource(TimeSource source);
  // Reads a whole recording by name into data; false when it cannot be
  // opened. The core reads through its file manager; without a loader the
  // name is opened as a file path.
  using FileLoader = bool (*)(const char* name, std::vector<uint8_t>& data);
  static void SetFileLoader(FileLoader loader);

  CInputRecorder() = default;

  // Ignored while recording. Snapshots the keys, starts an empty recording.
  void StartRecording(bool recordMotion);
  // Ignored when recording and playing are both on: records, and replays
  // the mouse events delay milliseconds later.
  void StartRecordingEx(bool recordMotion, uint32_t delay, bool keepPosition);
  // Ignored while playing. Loads a recording through the file loader and
  // replays it from the next Update.
  void Play(const char* file);
  // Ends a recording (with its end event), writing it when a name is given;
  // ends a replay.
  void Save(const char* file);
  // Once per frame: records the changes, replays what is due.
  void Update(double gameTime);

  bool IsPlaying() const { return m_bPlaying != 0; }
  bool IsRecording() const { return m_bRecording != 0; }
  const std::vector<CInputEvent>& GetEvents() const { return m_events; }

 private:
  void Snapshot();
  void ApplyMouse(const CInputEvent& event, bool savePosition);

  uint8_t m_bPlaying = 0;
  uint8_t m_bRecording = 0;
  uint8_t m_bRecordMotion = 0;
  uint8_t m_unused = 0;
  uint8_t m_bKeepPosition = 0;
  uint8_t m_keys[256] = {};
  uint32_t m_lastEventTime = 0;
  uint32_t m_startTime = 0;
  int32_t m_x = 0;
  int32_t m_y = 0;
  int32_t m_savedX = 0;
  int32_t m_savedY = 0;
  uint32_t m_lastButtons = 0;
  uint32_t m_playIndex = 0;
  uint32_t m_delay = 0;
  std::vector<CInputEvent> m_events;
};
