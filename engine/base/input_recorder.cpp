/*
 * Records keyboard and mouse changes as timed events, saves them as fixed-size little-endian
 * records, and replays them into the global input state. Update drives everything. While
 * recording, it compares the state against a snapshot and appends an event for each change; while
 * playing, it applies the events whose time has come. StartRecordingEx sets both flags at once,
 * and Update then echoes the recording's own mouse events after a delay. The clock and the file
 * loader can be replaced; by default they are timeGetTime and a read from disk.
 */
#include "engine/base/input_recorder.h"

#include "engine/base/byte_order.h"
#include "engine/base/input.h"
#include "platform/win32/msvcrt_stdio.h"
#include "platform/win32/win32.h"

#include <algorithm>

namespace {
CInputRecorder::TimeSource g_timeSource = nullptr;

uint32_t Now() { return g_timeSource ? g_timeSource() : timeGetTime(); }

CInputRecorder::FileLoader g_fileLoader = nullptr;

// Appends the file in 4096-byte chunks. A read error ends the loop like the end of the file, and
// an empty file still counts as loaded.
bool LoadFromPath(const char* name, std::vector<uint8_t>& data) {
  win32::FILE* in = win32::fopen(name, "rb");
  if (!in) return false;
  uint8_t chunk[4096];
  size_t count;
  while ((count = win32::fread(chunk, 1, sizeof chunk, in)) > 0) data.insert(data.end(), chunk, chunk + count);
  win32::fclose(in);
  return true;
}

int32_t PlatformKey(int32_t engineIndex) {
  // engineIndex must lie in 0 to 255, the size of keyMap; a mapped code outside the platform range
  // yields -1.
  const int32_t platform = g_keyboard.keyMap[engineIndex];
  return platform >= 0 && platform < kPlatformKeyCount ? platform : -1;
}

uint8_t KeyDown(int32_t engineIndex) {
  const int32_t platform = PlatformKey(engineIndex);
  return platform < 0 ? 0 : g_keyboard.keyDown[platform];
}

// Widening to 64 bits lets a position plus a delta be computed without overflow before the clamp
// to 0 through limit - 1: a limit of 10 turns 12 into 9 and -3 into 0.
int32_t Clamp(int64_t value, int32_t limit) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, 0, limit - 1));
}
}  // namespace

// Byte 0 holds the kind, byte 1 the key, and bytes 2 and 3 are zero; a, b and time follow as
// little-endian 32-bit values at offsets 4, 8 and 12.
void CInputEvent::Write(uint8_t out[kSize]) const {
  out[0] = kind;
  out[1] = key;
  out[2] = out[3] = 0;
  StoreLe32(out + 4, static_cast<uint32_t>(a));
  StoreLe32(out + 8, static_cast<uint32_t>(b));
  StoreLe32(out + 12, time);
}

CInputEvent CInputEvent::Read(const uint8_t in[kSize]) {
  CInputEvent event;
  event.kind = in[0];
  event.key = in[1];
  event.a = static_cast<int32_t>(LoadLe32(in + 4));
  event.b = static_cast<int32_t>(LoadLe32(in + 8));
  event.time = LoadLe32(in + 12);
  return event;
}

void CInputRecorder::SetTimeSource(TimeSource source) { g_timeSource = source; }
void CInputRecorder::SetFileLoader(FileLoader loader) { g_fileLoader = loader; }

void CInputRecorder::Snapshot() {
  // The baseline lets Update record only the changes made after recording starts.
  for (int32_t i = 0; i < 256; ++i) m_keys[i] = KeyDown(i);
}

void CInputRecorder::StartRecording(bool recordMotion) {
  // A second call while recording keeps the running list and start time.
  if (m_bRecording) return;
  Snapshot();
  m_x = m_savedX = g_mouse.x;
  m_y = m_savedY = g_mouse.y;
  m_bRecordMotion = recordMotion ? 1 : 0;
  m_unused = 0;
  m_lastButtons = g_mouse.buttons;
  // Clearing drops any loaded playback along with earlier recordings.
  m_events.clear();
  m_startTime = m_lastEventTime = Now();
  m_bRecording = 1;
  m_bPlaying = 0;
}

void CInputRecorder::StartRecordingEx(bool recordMotion, uint32_t delay, bool keepPosition) {
  // Only a call with both flags already set is ignored; with recording alone, the list and clock
  // go on and playback is added.
  if (m_bRecording && m_bPlaying) return;
  StartRecording(recordMotion);  // a recording already running goes on
  m_bPlaying = 1;
  m_bKeepPosition = keepPosition ? 1 : 0;
  m_delay = delay;
  m_playIndex = 0;
}

void CInputRecorder::Play(const char* file) {
  if (m_bPlaying) return;
  // Loading stops any recording without saving it.
  m_bRecording = 0;
  m_playIndex = 0;
  m_x = g_mouse.x;
  m_y = g_mouse.y;
  // With a null file, recording has still been stopped but nothing plays.
  if (!file) return;
  std::vector<uint8_t> data;
  // A failed load keeps the previous event list and leaves playback off.
  if (!(g_fileLoader ? g_fileLoader : LoadFromPath)(file, data)) return;
  m_events.clear();
  // Reading stops at the first end event or when less than one record remains: with 16-byte
  // records, 40 bytes give two events plus the appended one.
  for (size_t at = 0;; at += CInputEvent::kSize) {
    if (data.size() - at < CInputEvent::kSize) {
      // A file cut short still replays its whole events, then ends.
      m_events.push_back(CInputEvent());
      break;
    }
    m_events.push_back(CInputEvent::Read(data.data() + at));
    if (m_events.back().kind == CInputEvent::kEnd) break;
  }
  m_startTime = Now();
  m_bPlaying = 1;
}

void CInputRecorder::Save(const char* file) {
  // Outside recording nothing is written, and the call only stops playback.
  if (m_bRecording) {
    m_events.push_back(CInputEvent());
    if (file) {
      win32::FILE* out = win32::fopen(file, "wb");
      // If the file cannot be opened, recording stays on and the appended event stays in the list.
      if (!out) return;
      uint8_t record[CInputEvent::kSize];
      for (const CInputEvent& event : m_events) {
        event.Write(record);
        win32::fwrite(record, 1, sizeof record, out);
        // Writing stops at the first end event, so nothing after it is saved.
        if (event.kind == CInputEvent::kEnd) break;
      }
      win32::fclose(out);
    }
    m_bRecording = 0;
  }
  // Save(nullptr) therefore ends recording without writing.
  m_bPlaying = 0;
}

void CInputRecorder::ApplyMouse(const CInputEvent& event, bool savePosition) {
  g_mouse.buttons = event.key;
  // The position accumulates the recorded deltas from m_x and m_y, clamped to the replay area.
  m_x = Clamp(int64_t(m_x) + event.a, kReplayWidth);
  m_y = Clamp(int64_t(m_y) + event.b, kReplayHeight);
  g_mouse.x = m_x;
  g_mouse.y = m_y;
  // In the combined mode the saved position follows the echo, so the reset in each later Update
  // restores it.
  if (savePosition) {
    m_savedX = m_x;
    m_savedY = m_y;
  }
  g_mouse.deltaX = event.a;
  g_mouse.deltaY = event.b;
}

void CInputRecorder::Update(double) {
  const uint32_t now = Now();
  // Unsigned subtraction keeps elapsed right when the clock wraps past zero between start and now.
  const uint32_t elapsed = now - m_startTime;
  if (m_bRecording) {
    // Appends one kKey event for each engine code whose down state differs from the last recorded
    // one, with a = 1 for down and 0 for up.
    for (int32_t i = 0; i < 256; ++i) {
      const uint8_t down = KeyDown(i);
      if (down == m_keys[i]) continue;
      m_keys[i] = down;
      CInputEvent event;
      event.kind = CInputEvent::kKey;
      event.key = static_cast<uint8_t>(i);
      event.a = down;
      event.time = elapsed;
      m_events.push_back(event);
      m_lastEventTime = elapsed;
    }
    const bool moved = g_mouse.deltaX != 0 || g_mouse.deltaY != 0;
    // A button change is always logged; motion is logged only when recordMotion was asked for.
    const bool due = (m_bRecordMotion && moved) || g_mouse.buttons != m_lastButtons;
    // In the combined mode the accumulators hold the echoed position; they
    // follow only the delayed motion there.
    if (!m_bPlaying) {
      m_x = g_mouse.deltaX;
      m_y = g_mouse.deltaY;
    }
    m_lastButtons = g_mouse.buttons;
    if (due) {
      CInputEvent event;
      event.kind = CInputEvent::kMouse;
      event.key = g_mouse.buttons;
      event.a = g_mouse.deltaX;
      event.b = g_mouse.deltaY;
      event.time = elapsed;
      m_events.push_back(event);
      m_lastEventTime = elapsed;
    }
  }
  if (!m_bPlaying) return;
  if (!m_bRecording) {
    // Every event already due is applied in this call; the first event still in the future stops
    // the loop until a later Update.
    while (m_playIndex < m_events.size()) {
      const CInputEvent& event = m_events[m_playIndex];
      if (elapsed < event.time) return;
      if (event.kind == CInputEvent::kEnd) {
        m_bPlaying = 0;
        return;
      }
      if (event.kind == CInputEvent::kKey) {
        const int32_t platform = PlatformKey(event.key);
        if (platform >= 0) {
          // A release flips the toggle, matching RecordInputMessage's key-up handling.
          if (event.a == 0) g_keyboard.toggle[platform] ^= 1;
          g_keyboard.keyDown[platform] = event.a != 0 ? 1 : 0;
        }
      } else if (event.kind == CInputEvent::kMouse) {
        ApplyMouse(event, false);
      }
      ++m_playIndex;
    }
    m_bPlaying = 0;  // ran out of events without an end event
    return;
  }
  // Unless keepPosition is set, the mouse returns to the last echoed position with zero deltas
  // each frame, after this frame's recording.
  if (!m_bKeepPosition) {
    m_x = m_savedX;
    m_y = m_savedY;
    g_mouse.x = m_savedX;
    g_mouse.y = m_savedY;
    g_mouse.deltaX = g_mouse.deltaY = 0;
  }
  size_t consumed = 0;
  while (consumed < m_events.size()) {
    const CInputEvent& event = m_events[consumed];
    // The sum is taken in 64 bits so that a large delay plus an event time cannot wrap.
    if (uint64_t(elapsed) < uint64_t(m_delay) + event.time) break;
    // Key events are consumed without being applied; only mouse events are echoed.
    if (event.kind == CInputEvent::kMouse) ApplyMouse(event, true);
    ++consumed;
  }
  // Consumed events leave the list, so a later Save writes only the events not yet echoed.
  m_events.erase(m_events.begin(), m_events.begin() + static_cast<ptrdiff_t>(consumed));
}
