// The engine's side of an external Lua debugger ("LuaDebug Client").
//
// CLuaDebugBridge tells the client which script file is about to run, stops
// the game at breakpoints and after step commands, reports where it stopped,
// and answers requests to read and change variables. The two sides exchange
// numbered messages with fixed records:
//
//   server -> client: 2 hello (4 bytes: own window), 3 farewell (empty),
//     4 file about to run (upper-case full path and its zero), 5 stop record
//     (264 bytes), 6 variable answer (4376 bytes), 1 the same answer again as
//     the acknowledgement of the client's request;
//   client -> server: 1 acknowledgement, 2 client gone, 3/7 add/remove a
//     breakpoint (264 bytes), 5 read a variable, 6 set a variable (4376
//     bytes), 8 step over, 9 step into, 10 run.
//
// Records (little-endian):
//   breakpoint / stop: 0 path[260] (zero-terminated), 260 int32 line.
//   variable: 0 int32 type (4 number, 5 string, 6 nil, 7 userdata),
//     4 name[268] (zero-terminated, at most 255 characters; "t.f" is the field
//     f of the global table t), 272 int32 value length, 276 value[4096],
//     4372 unused.
//
// Everything that arrives is outside input: every record is checked for its
// full size, texts are read only up to their field's end, a remove of a line
// without a count changes nothing, variable requests nested inside the
// answer of another are refused past a small depth, and a broken link ends
// every wait instead of hanging the game.
//
// The link itself is a CLuaDebugTransport. The one the engine uses is a
// Unix-domain stream socket that the client listens on (in the user's private
// runtime folder); the game only connects out to it, and talks only to a peer
// running as the same user. Messages on it are framed as a 32-bit kind, a
// 32-bit payload size and the payload.
#pragma once

#include "engine/script/lua_debug_server.h"
#include "platform/win32/win32.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct COPYDATASTRUCT;
struct lua_Debug;

namespace luadebug {

constexpr size_t kPathSize = 260;
constexpr size_t kBreakpointSize = 264;
constexpr size_t kStopSize = 264;
constexpr size_t kVariableSize = 4376;
constexpr size_t kNameOffset = 4;
constexpr size_t kNameSize = 268;
constexpr size_t kMaxName = 255;
constexpr size_t kLengthOffset = 272;
constexpr size_t kValueOffset = 276;
constexpr size_t kValueSize = 4096;
// The largest payload either side sends; longer frames break the link.
constexpr size_t kMaxPayload = kVariableSize;

struct Message {
  uint32_t kind = 0;
  std::vector<uint8_t> data;
};

// The frame of one message on a stream link.
std::vector<uint8_t> FrameMessage(uint32_t kind, const void* data, uint32_t size);

class CLuaDebugTransport {
 public:
  enum class Poll { kNothing, kMessage, kLost };
  virtual ~CLuaDebugTransport() = default;
  // Looks for the client; false when there is none.
  virtual bool Open() = 0;
  virtual void Close() = 0;
  // One message to the client; false when the link is gone.
  virtual bool Send(uint32_t kind, const void* data, uint32_t size) = 0;
  // Waits at most timeoutMs (0: only looks) for one whole message.
  virtual Poll Receive(Message& out, int timeoutMs) = 0;
};

// The socket link. Open connects to the path, and keeps the link only when
// the listening peer runs as the same user.
class CLuaDebugSocket : public CLuaDebugTransport {
 public:
  explicit CLuaDebugSocket(std::string path);
  ~CLuaDebugSocket() override;
  bool Open() override;
  void Close() override;
  bool Send(uint32_t kind, const void* data, uint32_t size) override;
  Poll Receive(Message& out, int timeoutMs) override;
  bool IsOpen() const { return m_fd >= 0; }
  // "luadebug-client.sock" in $XDG_RUNTIME_DIR, else in a folder of the
  // system's temporary folder named after the user ("luadebug-<uid>").
  static std::string DefaultPath();

 private:
  // A whole frame from the buffer; kLost for a frame no client would send.
  Poll TakeFrame(Message& out);

  std::string m_path;
  int m_fd = -1;
  std::vector<uint8_t> m_in;
};

}  // namespace luadebug

class CLuaDebugBridge : public CLuaDebugServer {
 public:
  using MessageBoxFn = std::function<int(HWND owner, const char* text, const char* caption, UINT type)>;
  // Takes and pumps the game's window messages; true when one was handled.
  using PumpFn = std::function<bool()>;

  CLuaDebugBridge(HWND ownWindow, std::unique_ptr<luadebug::CLuaDebugTransport> transport);
  ~CLuaDebugBridge() override;

  bool Connect(lua_State* L) override;
  void Disconnect() override;
  bool SendAndWait(int32_t kind, const void* data, int32_t size) override;
  void BeginCall(const char* path) override;
  void EndCall() override;

  // One message without waiting; false when not connected or the link broke.
  bool Send(int32_t kind, const void* data, int32_t size);
  // A message from the client, as the game window's WM_COPYDATA hands it.
  void OnCopyData(const COPYDATASTRUCT* block);
  // Handles every message that has arrived, without waiting.
  void Drain();

  // Seams for tests and headless runs.
  void SetMessageBox(MessageBoxFn box) { m_messageBox = std::move(box); }
  void SetPump(PumpFn pump) { m_pump = std::move(pump); }

  bool IsConnected() const { return m_connected; }
  int32_t GetBreakpointCount(const std::string& path, int32_t line) const;
  size_t GetCallDepth() const { return m_callStack.size(); }

  // The upper-case full path that the client is told and sets breakpoints
  // with: separators made "/", relative paths resolved against the current
  // folder, "." and ".." folded, cut to 259 characters.
  static std::string FullPath(const char* path);

 private:
  struct CallRecord {
    std::string text;
    bool breakAfterNextCall = false;
  };

  void OnMessage(uint32_t kind, const uint8_t* data, size_t size);
  void OnVariable(uint32_t kind, const uint8_t* data, size_t size);
  void ReadVariable(uint8_t* answer, const std::string& name);
  // Takes one window message or waits about 1 ms for one from the client.
  void WaitStep();
  void LinkLost();
  void WaitForResume();
  void RemoveHooks();
  int Box(const char* text, UINT type);

  static void CallHook(lua_State* L, lua_Debug* ar);
  static void LineHook(lua_State* L, lua_Debug* ar);

  std::map<std::string, std::map<int32_t, int32_t>> m_breakpoints;
  bool m_connected = false;
  HWND m_ownWindow;
  std::unique_ptr<luadebug::CLuaDebugTransport> m_transport;
  bool m_resume = false;
  bool m_acknowledged = false;
  lua_State* m_L = nullptr;
  bool m_hooked = false;
  bool m_breakAtNextLine = false;
  bool m_breakInNextCall = false;
  bool m_breakAfterNextCall = false;
  std::deque<CallRecord> m_callStack;
  int m_callNesting = 0;
  int m_requestNesting = 0;
  MessageBoxFn m_messageBox;
  PumpFn m_pump;
};

// A bridge over the user's debugger socket that reports to the window: what
// the core's script host makes when the debugger option is on.
CLuaDebugServer* MakeLuaDebugBridge(HWND ownWindow);
