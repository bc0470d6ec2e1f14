// The harness settings: the frame limit and the scripted input.
#include "platform/win32/harness.h"

#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/frame_clock.h"
#include "platform/win32/key_names.h"
#include "platform/win32/millisecond_source.h"
#include "platform/win32/sdl_events.h"
#include "platform/win32/sdl_window.h"
#include "platform/win32/window.h"

namespace {

constexpr const char* kFramesSetting = "ORVEX_FRAMES";
constexpr const char* kScriptSetting = "ORVEX_INPUT_SCRIPT";
constexpr const char* kFrameLogSetting = "ORVEX_FRAME_LOG";
constexpr const char* kSlowSetting = "ORVEX_SLOW_FRAMES";
// Far beyond any run, and FRAME + 1 (a key's release) stays representable.
constexpr uint64_t kMaxFrame = uint64_t{1} << 62;

enum class Kind { kMove, kButton, kWheel, kKey };

struct ScriptEvent {
  uint64_t frame = 0;
  Kind kind = Kind::kMove;
  bool down = false;
  bool release = false;  // the release that ends a key press
  size_t line = 0;       // the script line it comes from
  int a = 0, b = 0;  // move: x, y; button: SDL button; wheel: notches; key: SDL scancode
};

struct Harness {
  bool loaded = false;
  uint64_t presented = 0;
  uint64_t quitAfter = 0;  // 0: never
  std::vector<ScriptEvent> events;  // in the order they go in
  std::vector<std::pair<uint64_t, std::string>> shots;  // frame, file
  size_t next = 0;
  int x = 0, y = 0;      // the pointer as the script left it
  uint32_t buttons = 0;  // SDL button mask held by the script
  std::FILE* frameLog = nullptr;  // ORVEX_FRAME_LOG, when set
  bool frameClock = false;        // the counter is the frames' clock
  uint32_t slowFrames = 0;        // ORVEX_SLOW_FRAMES, milliseconds
  int64_t lastPresent = 0;        // microseconds, for the scripted runs' pace
};

win32::PointerSource g_pointerSource = nullptr;

// The scripted runs' clock (see harness.h): a function of the presented
// frames alone, the same for every run of a script.
struct FrameClock {
  static constexpr int64_t kSecond = 1000000000;
  // Where it starts, whatever the machine: as if it had been up an hour.
  static constexpr int64_t kStart = 3600 * kSecond;
  // A frame that reads the clock this many times is waiting for it to move
  // (the task loop polls it until its next step is due): from then on each
  // reading moves it by a microsecond, so that the wait ends, after as many
  // readings on any machine.
  static constexpr int64_t kSpinReadings = 100000;
  static constexpr int64_t kSpinStep = 1000;
  std::mutex lock;
  int64_t frames = 0;         // presents since the start
  int64_t waited = 0;         // what such waits added, in all
  int64_t atPresent = kStart;
  int64_t readings = 0;       // since the last present
  int64_t last = kStart;      // the last reading: it never goes back

  void Start() {
    std::lock_guard<std::mutex> hold(lock);
    frames = waited = readings = 0;
    atPresent = last = kStart;
  }
  int64_t Now() {
    std::lock_guard<std::mutex> hold(lock);
    if (++readings > kSpinReadings) last += kSpinStep;
    return last;
  }
  // A frame ended without a present: the task loop's wait that follows ends
  // at its first reading.
  void Step() {
    std::lock_guard<std::mutex> hold(lock);
    last += kSpinStep;
  }
  void Presented() {
    std::lock_guard<std::mutex> hold(lock);
    waited += last - atPresent;
    ++frames;
    // Whole nanoseconds from the start, so that 60 frames are one second.
    atPresent = last = kStart + waited + frames * kSecond / 60;
    readings = 0;
  }
};

FrameClock& Clock() {
  static auto* clock = new FrameClock();
  return *clock;
}

int64_t FrameClockCounter() { return Clock().Now(); }
DWORD FrameClockMilliseconds() { return static_cast<DWORD>(Clock().Now() / 1000000); }

// The frame clock's hooks, by slot.
std::atomic<win32::FrameClockHook> g_frameHooks[size_t(win32::FrameClockSlot::kCount)];

Harness& H() {
  static auto* harness = new Harness();
  return *harness;
}

template <class T>
bool ReadNumber(const std::string& text, T& out) {
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, out);
  return error == std::errc() && stop == end;
}

// One line of the script into its events; false when it cannot be read.
bool ReadLine(const std::string& line, size_t number, Harness& h) {
  std::vector<ScriptEvent>& out = h.events;
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  ScriptEvent e;
  e.line = number;
  if (words.size() < 3 || !ReadNumber(words[0], e.frame) || e.frame > kMaxFrame) return false;
  const std::string& verb = words[1];
  if (verb == "shot") {
    // The file is the rest of the line: its name may hold blanks.
    if (e.frame == 0) return false;
    std::string file = line.substr(line.find(verb) + verb.size());
    file.erase(0, file.find_first_not_of(" \t"));
    file.erase(file.find_last_not_of(" \t\r") + 1);
    h.shots.emplace_back(e.frame, file);
    return true;
  }
  if (verb == "move") {
    if (words.size() != 4 || !ReadNumber(words[2], e.a) || !ReadNumber(words[3], e.b)) return false;
    e.kind = Kind::kMove;
  } else if (verb == "down" || verb == "up") {
    if (words.size() != 3) return false;
    if (words[2] == "left") e.a = SDL_BUTTON_LEFT;
    else if (words[2] == "right") e.a = SDL_BUTTON_RIGHT;
    else return false;
    e.kind = Kind::kButton;
    e.down = verb == "down";
  } else if (verb == "wheel") {
    if (words.size() != 3 || !ReadNumber(words[2], e.a)) return false;
    e.kind = Kind::kWheel;
  } else if (verb == "key") {
    if (words.size() != 3) return false;
    const int row = win32::FindKeyName(words[2].c_str());
    if (row < 0) return false;
    e.a = win32::SdlScancodeFromDirectInputKey(win32::kKeyNames[row].scanCode);
    if (e.a == SDL_SCANCODE_UNKNOWN) return false;  // a key no keyboard here has
    e.kind = Kind::kKey;
    e.down = true;
    out.push_back(e);
    ++e.frame;
    e.down = false;
    e.release = true;
  } else {
    return false;
  }
  out.push_back(e);
  return true;
}

void LoadScript(Harness& h, const char* path) {
  std::ifstream file(path);
  if (!file) {
    std::fprintf(stderr, "%s: cannot open \"%s\"\n", kScriptSetting, path);
    return;
  }
  std::string line;
  for (size_t number = 1; std::getline(file, line); ++number) {
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    if (!ReadLine(line, number, h)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::fprintf(stderr, "%s: %s:%zu: cannot read \"%s\"\n", kScriptSetting, path, number,
                   line.c_str());
    }
  }
  // By frame, in script order within a frame, except that the keys pressed
  // before the previous frame are released first, the last pressed first, as
  // fingers leave a chord such as Alt+F4.
  std::stable_sort(h.events.begin(), h.events.end(), [](const ScriptEvent& l, const ScriptEvent& r) {
    if (l.frame != r.frame) return l.frame < r.frame;
    if (l.release != r.release) return l.release;
    return l.release ? l.line > r.line : l.line < r.line;
  });
}

// Whether the settings were read, for the clocks' readings on any thread.
// The reading that loads them may come back in (the load reads a clock).
std::atomic<bool> g_loaded{false};
std::recursive_mutex g_loading;

Harness& Loaded() {
  Harness& h = H();
  if (h.loaded) return h;
  h.loaded = true;
  if (const char* frames = std::getenv(kFramesSetting); frames && *frames) {
    if (!ReadNumber(std::string(frames), h.quitAfter) || h.quitAfter == 0) {
      h.quitAfter = 0;
      std::fprintf(stderr, "%s: \"%s\" is not a number of frames\n", kFramesSetting, frames);
    }
  }
  if (const char* script = std::getenv(kScriptSetting); script && *script) LoadScript(h, script);
  if (!h.events.empty()) {
    Clock().Start();
    win32::SetCounterSource(&FrameClockCounter);
    win32::SetMillisecondSource(&FrameClockMilliseconds);
    h.frameClock = true;
  }
  if (const char* slow = std::getenv(kSlowSetting); slow && *slow) {
    if (!ReadNumber(std::string(slow), h.slowFrames) || h.slowFrames > 1000) {
      h.slowFrames = 0;
      std::fprintf(stderr, "%s: \"%s\" is not a number of milliseconds up to 1000\n", kSlowSetting, slow);
    }
  }
  if (const char* log = std::getenv(kFrameLogSetting); log && *log) {
    h.frameLog = std::fopen(log, "w");
    if (!h.frameLog) std::fprintf(stderr, "%s: \"%s\" cannot be written\n", kFrameLogSetting, log);
  }
  return h;
}

// Before the clocks' first reading: a scripted run's frame clock starts
// with it.
void ChooseClocks() {
  if (g_loaded.load()) return;
  std::lock_guard<std::recursive_mutex> hold(g_loading);
  Loaded();
  g_loaded.store(true);
}
const bool g_chooserSet = (win32::SetClockChooser(&ChooseClocks), true);

void Push(Harness& h, const ScriptEvent& s, uint32_t windowId) {
  SDL_Event e{};
  const Uint32 now = SDL_GetTicks();
  switch (s.kind) {
    case Kind::kMove:
      e.type = SDL_MOUSEMOTION;
      e.motion.timestamp = now;
      e.motion.windowID = windowId;
      e.motion.state = h.buttons;
      e.motion.x = s.a;
      e.motion.y = s.b;
      // The step wraps in 32 bits: the program may have put its pointer
      // anywhere (a script's SetMousePos).
      e.motion.xrel = int32_t(uint32_t(s.a) - uint32_t(h.x));
      e.motion.yrel = int32_t(uint32_t(s.b) - uint32_t(h.y));
      h.x = s.a;
      h.y = s.b;
      break;
    case Kind::kButton:
      e.type = s.down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
      e.button.timestamp = now;
      e.button.windowID = windowId;
      e.button.button = static_cast<Uint8>(s.a);
      e.button.state = s.down ? SDL_PRESSED : SDL_RELEASED;
      e.button.clicks = 1;
      e.button.x = h.x;
      e.button.y = h.y;
      if (s.down) h.buttons |= SDL_BUTTON(s.a);
      else h.buttons &= ~SDL_BUTTON(s.a);
      break;
    case Kind::kWheel:
      e.type = SDL_MOUSEWHEEL;
      e.wheel.timestamp = now;
      e.wheel.windowID = windowId;
      e.wheel.y = s.a;
      e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
#if SDL_VERSION_ATLEAST(2, 0, 18)
      e.wheel.preciseY = static_cast<float>(s.a);
#endif
      break;
    case Kind::kKey:
      e.type = s.down ? SDL_KEYDOWN : SDL_KEYUP;
      e.key.timestamp = now;
      e.key.windowID = windowId;
      e.key.state = s.down ? SDL_PRESSED : SDL_RELEASED;
      e.key.keysym.scancode = static_cast<SDL_Scancode>(s.a);
      e.key.keysym.sym = SDL_GetKeyFromScancode(e.key.keysym.scancode);
      break;
  }
  if (SDL_PushEvent(&e) < 0)
    std::fprintf(stderr, "%s: an event was lost: %s\n", kScriptSetting, SDL_GetError());
}

}  // namespace

// The clock of the frame log, in microseconds.
static int64_t Microseconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void win32::OnFramePresented() {
  Harness& h = Loaded();
  // A scripted run is paced as a 60 Hz display would pace it (the engine
  // presents on the vertical retrace, which an offscreen window does not
  // have): the script's frames then keep their time on any machine that is
  // fast enough.
  if (h.slowFrames) {
    // A slow machine's frame: a different wait each time, up to the limit.
    const uint64_t share = (h.presented * 2654435761u) % 1000;
    const int64_t wait = int64_t(h.slowFrames) * 1000 * int64_t(share) / 999;
    timespec ts{time_t(wait / 1000000), long(wait % 1000000 * 1000)};
    nanosleep(&ts, nullptr);
  }
  if (!h.events.empty()) {
    constexpr int64_t kRetrace = 16667;
    const int64_t now = Microseconds(CLOCK_MONOTONIC);
    if (h.lastPresent && now - h.lastPresent < kRetrace) {
      const int64_t wait = kRetrace - (now - h.lastPresent);
      timespec ts{0, long(wait * 1000)};
      nanosleep(&ts, nullptr);
    }
    h.lastPresent = Microseconds(CLOCK_MONOTONIC);
  }
  if (h.frameClock) {
    Clock().Presented();
    for (auto& hook : g_frameHooks)
      if (win32::FrameClockHook run = hook.load()) run();
  }
  ++h.presented;
  if (h.frameLog) {
    std::fprintf(h.frameLog, "%llu %lld %lld\n", static_cast<unsigned long long>(h.presented),
                 static_cast<long long>(Microseconds(CLOCK_MONOTONIC)),
                 static_cast<long long>(Microseconds(CLOCK_THREAD_CPUTIME_ID)));
    std::fflush(h.frameLog);
  }
  if (h.quitAfter && h.presented == h.quitAfter) PostQuitMessage(0);
}

void win32::OnSceneEndedUnpresented() {
  if (Loaded().frameClock) Clock().Step();
}

uint64_t win32::GetPresentedFrameCount() { return H().presented; }

uint64_t win32::GetFrameLimit() { return Loaded().quitAfter; }

const char* win32::GetScriptShot(uint64_t frame) {
  for (const auto& [at, file] : Loaded().shots)
    if (at == frame) return file.c_str();
  return nullptr;
}

void win32::InjectScriptedInput() {
  Harness& h = Loaded();
  if (h.next >= h.events.size() || h.events[h.next].frame > h.presented) return;
  // Events without a window would be dropped: they wait for one.
  SDL_Window* window = GetSdlWindow(GetInputWindow());
  if (!window) return;
  const uint32_t id = SDL_GetWindowID(window);
  // The moves of this batch start from where the program's pointer is now;
  // within the batch each starts from the one before.
  if (g_pointerSource) g_pointerSource(h.x, h.y);
  while (h.next < h.events.size() && h.events[h.next].frame <= h.presented)
    Push(h, h.events[h.next++], id);
}

void win32::ResetHarness() {
  if (H().frameLog) std::fclose(H().frameLog);
  if (H().frameClock) {
    win32::SetCounterSource(nullptr);
    win32::SetMillisecondSource(nullptr);
  }
  H() = Harness();
  g_loaded.store(false);
}

void win32::SetScriptPointerSource(PointerSource source) { g_pointerSource = source; }

bool win32::FrameClockRuns() { return Loaded().frameClock; }

void win32::SetFrameClockHook(FrameClockSlot slot, FrameClockHook hook) {
  if (slot < FrameClockSlot::kCount) g_frameHooks[size_t(slot)].store(hook);
}
