/*
 * Links a running Lua state to an external debugger client over a CLuaDebugTransport, and
 * implements the default transport as a framed Unix-domain stream socket. Connect opens the link,
 * asking the user to retry, then sends a hello and waits for an acknowledgement. BeginCall handles
 * messages that arrived in the meantime, installs the call and line hooks through the global
 * g_hooked, and tells the client which file runs. The hooks track step flags across calls;
 * LineHook stops at breakpoints and steps, sends a stop record and pumps until a resume arrives.
 * Messages from the socket (WaitStep, Drain) and from WM_COPYDATA all pass through OnMessage.
 * Every failed send or receive goes through LinkLost, which disconnects, and that disconnection
 * ends every wait loop.
 */
#include "engine/script/lua_debug_bridge.h"

#include "engine/base/log.h"
#include "engine/script/script_binding.h"
#include "engine/script/script_callers.h"
#include "lua40/lua.h"
#include "lua40/luadebug.h"
#include "platform/win32/codepage.h"
#include "platform/win32/millisecond_source.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/window.h"

#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

namespace luadebug {

namespace {

// Writes the least significant byte first whatever the host's byte order: 0x00001108 becomes 08 11
// 00 00.
void PutLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t GetLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

// An 8-byte header (kind, then payload size) followed by the payload. Null data sends a size of 0
// even when a size was given; kind 4 with 10 bytes gives an 18-byte frame.
std::vector<uint8_t> FrameMessage(uint32_t kind, const void* data, uint32_t size) {
  std::vector<uint8_t> frame(8 + (data ? size : 0));
  PutLe32(frame.data(), kind);
  PutLe32(frame.data() + 4, data ? size : 0);
  if (data && size) std::memcpy(frame.data() + 8, data, size);
  return frame;
}

CLuaDebugSocket::CLuaDebugSocket(std::string path) : m_path(std::move(path)) {}

CLuaDebugSocket::~CLuaDebugSocket() { Close(); }

std::string CLuaDebugSocket::DefaultPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::filesystem::path folder;
  // An empty XDG_RUNTIME_DIR counts as unset.
  if (runtime && *runtime) {
    folder = runtime;
  } else {
    std::error_code ec;
    // The error_code form of temp_directory_path reports failure through ec instead of throwing.
    folder = std::filesystem::temp_directory_path(ec) / ("luadebug-" + std::to_string(getuid()));
  }
  return (folder / "luadebug-client.sock").string();
}

bool CLuaDebugSocket::Open() {
  // Closing first drops any earlier descriptor and its buffered bytes, so frames from an old link
  // never prefix new ones.
  Close();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path must hold the path plus its terminating zero, so a path as long as the field is
  // refused.
  if (m_path.empty() || m_path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, m_path.c_str(), m_path.size() + 1);
  // SOCK_CLOEXEC keeps the descriptor out of programs the game starts.
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    close(fd);
    return false;
  }
  // Only a client of the same user may drive the game's scripts.
  ucred peer{};
  socklen_t length = sizeof(peer);
  // SO_PEERCRED gives the credentials of the process at the other end; the link is dropped unless
  // its uid is ours.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != getuid()) {
    close(fd);
    return false;
  }
  // A client that stops reading must not block the game for ever.
  timeval limit{2, 0};
  // With this limit, a blocked send fails after 2 s, and Send reports that as a broken link.
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
  m_fd = fd;
  m_in.clear();
  return true;
}

void CLuaDebugSocket::Close() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  m_in.clear();
}

bool CLuaDebugSocket::Send(uint32_t kind, const void* data, uint32_t size) {
  if (m_fd < 0) return false;
  const std::vector<uint8_t> frame = FrameMessage(kind, data, size);
  size_t sent = 0;
  while (sent < frame.size()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE. The loop resends
    // whatever a partial send left, retries after EINTR, and gives up on 0 or any other error.
    const ssize_t n = send(m_fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

CLuaDebugTransport::Poll CLuaDebugSocket::TakeFrame(Message& out) {
  if (m_in.size() < 8) return Poll::kNothing;
  const uint32_t size = GetLe32(m_in.data() + 4);
  // The size is checked before waiting for the payload, so a header claiming more than kMaxPayload
  // ends the link instead of buffering without limit.
  if (size > kMaxPayload) return Poll::kLost;
  if (m_in.size() < 8 + static_cast<size_t>(size)) return Poll::kNothing;
  out.kind = GetLe32(m_in.data());
  out.data.assign(m_in.begin() + 8, m_in.begin() + 8 + size);
  // Only the consumed frame is removed; bytes of following frames stay for the next call.
  m_in.erase(m_in.begin(), m_in.begin() + 8 + size);
  return Poll::kMessage;
}

CLuaDebugTransport::Poll CLuaDebugSocket::Receive(Message& out, int timeoutMs) {
  if (m_fd < 0) return Poll::kLost;
  // A frame already in the buffer is handed out without touching the socket, so several frames
  // from one recv are returned one per call.
  Poll whole = TakeFrame(out);
  if (whole != Poll::kNothing) return whole;
  pollfd p{m_fd, POLLIN, 0};
  // A negative timeout only looks, instead of poll's endless wait.
  const int ready = poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
  if (ready < 0) return errno == EINTR ? Poll::kNothing : Poll::kLost;
  if (ready == 0) return Poll::kNothing;
  uint8_t buffer[8192];
  // MSG_DONTWAIT means a readiness that turns out empty gives EAGAIN, reported as kNothing, rather
  // than blocking.
  const ssize_t n = recv(m_fd, buffer, sizeof(buffer), MSG_DONTWAIT);
  if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? Poll::kNothing : Poll::kLost;
  if (n == 0) return Poll::kLost;  // the client closed the link
  m_in.insert(m_in.end(), buffer, buffer + n);
  // kNothing while the bytes so far do not complete a frame.
  return TakeFrame(out);
}

}  // namespace luadebug

using luadebug::CLuaDebugTransport;

namespace {

constexpr const char* kCaption = "Lua Debugger Server";
// After 2000 ms without an acknowledgement, SendAndWait stops waiting but keeps the link.
constexpr uint32_t kAckTimeoutMs = 2000;
// Variable requests that arrive while the answer of another waits for its
// acknowledgement are handled up to this depth; deeper ones are refused, so a
// client cannot make the game recurse without end.
constexpr int kMaxRequestNesting = 4;

// The bridge whose hooks are installed in a state.
CLuaDebugBridge* g_hooked = nullptr;

void PutLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Signed, because line numbers travel as int32.
int32_t GetLe32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// A zero-terminated text of a fixed field, read no further than the field
// and than `limit` characters.
std::string FieldText(const uint8_t* field, size_t fieldSize, size_t limit) {
  // With the name field (268 bytes, limit 255), a field with no zero in its first 255 bytes yields
  // 255 characters.
  size_t n = 0;
  while (n < fieldSize && n < limit && field[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(field), n);
}

bool DefaultPump() {
  MSG msg;
  // PM_REMOVE takes one message; an empty queue returns false, so WaitStep turns to the client.
  if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
  return true;
}

}  // namespace

CLuaDebugServer* MakeLuaDebugBridge(HWND ownWindow) {
  // The caller owns the returned bridge.
  return new CLuaDebugBridge(ownWindow,
                             std::make_unique<luadebug::CLuaDebugSocket>(luadebug::CLuaDebugSocket::DefaultPath()));
}

CLuaDebugBridge::CLuaDebugBridge(HWND ownWindow, std::unique_ptr<CLuaDebugTransport> transport)
    : m_ownWindow(ownWindow),
      m_transport(std::move(transport)),
      m_messageBox([](HWND owner, const char* text, const char* caption, UINT type) {
        return MessageBoxA(owner, text, caption, type);
      }),
      m_pump(&DefaultPump) {}

CLuaDebugBridge::~CLuaDebugBridge() {
  Disconnect();
  if (g_hooked == this) g_hooked = nullptr;
}

int CLuaDebugBridge::Box(const char* text, UINT type) {
  // Without a box function this answers IDCANCEL, so Connect gives up at once and no prompt
  // blocks.
  return m_messageBox ? m_messageBox(m_ownWindow, text, kCaption, type | MB_ICONWARNING | MB_SETFOREGROUND) : IDCANCEL;
}

std::string CLuaDebugBridge::FullPath(const char* path) {
  std::string in = path ? path : "";
  if (in.empty()) return in;
  for (char& c : in)
    if (c == '\\') c = '/';
  // Once separators are "/", anything not starting with "/" is relative. For example,
  // "scripts\\..\\ai\\.\\boss.lua" in "/game" folds to "/game/ai/boss.lua", and is then
  // upper-cased.
  if (in[0] != '/') {
    std::error_code ec;
    const std::string cwd = std::filesystem::current_path(ec).string();
    in = (ec ? std::string() : cwd) + "/" + in;
  }
  std::vector<std::string> parts;
  size_t at = 0;
  // Runs until at passes the end, so the last part is taken too; a ".." at the root is dropped.
  while (at <= in.size()) {
    size_t slash = in.find('/', at);
    if (slash == std::string::npos) slash = in.size();
    const std::string part = in.substr(at, slash - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = slash + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  if (out.empty()) out = "/";
  win32::MakeUpperCp(out);
  // At most 259 characters, so the path and its zero fit the 260-byte path field of stop records.
  if (out.size() > luadebug::kPathSize - 1) out.resize(luadebug::kPathSize - 1);
  return out;
}

bool CLuaDebugBridge::Connect(lua_State* L) {
  // Keeps trying for as long as the user answers Retry; any other answer leaves the bridge
  // unconnected.
  while (!m_transport || !m_transport->Open()) {
    if (Box("Lua Debugger client cannot be found.", MB_RETRYCANCEL) != IDRETRY) return false;
  }
  m_L = L;
  m_connected = true;
  m_resume = false;
  m_acknowledged = false;
  uint8_t hello[4];
  // The hello carries the low 32 bits of the window handle.
  PutLe32(hello, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m_ownWindow)));
  // Connect fails only if the link broke during the wait; a missing acknowledgement just times
  // out.
  SendAndWait(2, hello, 4);
  return m_connected;
}

void CLuaDebugBridge::RemoveHooks() {
  if (m_hooked && m_L) {
    lua_setcallhook(m_L, nullptr);
    lua_setlinehook(m_L, nullptr);
  }
  // The flags are reset even when no state was known, so a later EndCall does not touch the state.
  m_hooked = false;
  if (g_hooked == this) g_hooked = nullptr;
}

void CLuaDebugBridge::Disconnect() {
  if (!m_connected) return;
  RemoveHooks();
  if (m_transport) m_transport->Close();
  m_connected = false;
  // Hooks are removed before m_L is cleared, because RemoveHooks needs the state.
  m_L = nullptr;
}

void CLuaDebugBridge::LinkLost() {
  if (!m_connected) return;
  Box("Lua Debugger client connection lost.", MB_OK);
  // Disconnect clears m_connected, so a second loss of the same link shows no second box.
  Disconnect();
}

bool CLuaDebugBridge::Send(int32_t kind, const void* data, int32_t size) {
  if (!m_connected) return false;
  // Checked before the casts to uint32, where -1 would become 4294967295.
  if (size < 0 || (size > 0 && !data)) return false;
  if (!m_transport->Send(static_cast<uint32_t>(kind), data, static_cast<uint32_t>(size))) {
    LinkLost();
    return false;
  }
  return true;
}

void CLuaDebugBridge::WaitStep() {
  // Window messages come first, so the game window keeps responding while it is stopped; the
  // client is polled for about 1 ms only when the queue is empty.
  if (m_pump && m_pump()) return;
  luadebug::Message message;
  switch (m_transport->Receive(message, 1)) {
    case CLuaDebugTransport::Poll::kMessage:
      OnMessage(message.kind, message.data.data(), message.data.size());
      break;
    case CLuaDebugTransport::Poll::kLost:
      LinkLost();
      break;
    case CLuaDebugTransport::Poll::kNothing:
      break;
  }
}

bool CLuaDebugBridge::SendAndWait(int32_t kind, const void* data, int32_t size) {
  if (!m_connected) {
    Box("no Lua Debugger client connection.", MB_OK);
    return false;
  }
  // Cleared before sending, so that an acknowledgement already handled does not end this wait.
  m_acknowledged = false;
  if (!Send(kind, data, size)) return false;
  // The debugger's own time: a scripted run's frame clock stands still here.
  const DWORD start = win32::GetRealMilliseconds();
  while (m_connected && !m_acknowledged && win32::GetRealMilliseconds() - start <= kAckTimeoutMs) WaitStep();
  return m_connected;
}

void CLuaDebugBridge::WaitForResume() {
  // OnMessage sets m_resume for kinds 8, 9 and 10; a lost link also ends the loop.
  m_resume = false;
  while (m_connected && !m_resume) WaitStep();
}

void CLuaDebugBridge::Drain() {
  luadebug::Message message;
  while (m_connected) {
    const CLuaDebugTransport::Poll got = m_transport->Receive(message, 0);
    if (got == CLuaDebugTransport::Poll::kNothing) break;
    if (got == CLuaDebugTransport::Poll::kLost) {
      LinkLost();
      break;
    }
    OnMessage(message.kind, message.data.data(), message.data.size());
  }
}

void CLuaDebugBridge::BeginCall(const char* path) {
  // BeginCall and EndCall nest; only the outermost call resets the call records.
  const bool outermost = m_callNesting++ == 0;
  // Breakpoints the client set while the game ran arrive here.
  Drain();
  // The nesting is counted even when unconnected, so EndCall stays balanced.
  if (!m_connected || !m_L) return;
  // Calls left without a return by a script error leave records behind;
  // none can be pending when no script call is running.
  if (outermost) m_callStack.clear();
  g_hooked = this;
  m_hooked = true;
  lua_setcallhook(m_L, &CallHook);
  lua_setlinehook(m_L, &LineHook);
  const std::string full = FullPath(path);
  // The size includes the terminating zero.
  SendAndWait(4, full.c_str(), static_cast<int32_t>(full.size() + 1));
}

void CLuaDebugBridge::EndCall() {
  if (m_callNesting > 0) --m_callNesting;
  if (!m_connected) return;  // a lost link has removed the hooks already
  RemoveHooks();
}

void CLuaDebugBridge::CallHook(lua_State* L, lua_Debug* ar) {
  CLuaDebugBridge* self = g_hooked;
  if (!self || !self->m_connected || self->m_L != L) return;
  // The event is read before lua_getinfo fills ar; anything other than "call" is treated as a
  // return.
  const bool call = ar->event && strcasecmp(ar->event, "call") == 0;
  lua_getinfo(L, "Sn", ar);
  if (call) {
    // Each call saves the pending step-over flag, so that the flag applies when this call returns.
    self->m_callStack.push_back({std::string(), self->m_breakAfterNextCall});
    // Step into: the called function stops at its first line.
    self->m_breakAtNextLine = self->m_breakInNextCall;
  } else if (!self->m_callStack.empty()) {
    // Trace of a step over (kind 8), which sets breakAtNextLine and breakAfterNextCall. A call
    // pushes true and clears breakAtNextLine, so lines inside run on; the return restores true,
    // and the caller stops at its next line.
    self->m_breakAtNextLine = self->m_callStack.back().breakAfterNextCall;
    self->m_callStack.pop_back();
  }
  // Step flags apply to the first call or return event after they are set.
  self->m_breakInNextCall = false;
  self->m_breakAfterNextCall = false;
}

void CLuaDebugBridge::LineHook(lua_State* L, lua_Debug* ar) {
  CLuaDebugBridge* self = g_hooked;
  if (!self || !self->m_connected || self->m_L != L) return;
  const int32_t line = ar->currentline;
  // The line is read before lua_getinfo. Only chunks loaded from files (source "@path") can stop,
  // so strings run with lua_dostring never do.
  if (!lua_getinfo(L, "S", ar) || !ar->source || ar->source[0] != '@') return;
  const std::string path = FullPath(ar->source + 1);
  auto file = self->m_breakpoints.find(path);
  // Lines stay in the map only while their count is above 0, so being present means a breakpoint
  // is set.
  if (file != self->m_breakpoints.end() && file->second.count(line)) self->m_breakAtNextLine = true;
  if (!self->m_breakAtNextLine) return;
  // Clearing every step flag makes each step command stop once.
  self->m_breakAtNextLine = self->m_breakInNextCall = self->m_breakAfterNextCall = false;
  uint8_t stop[luadebug::kStopSize] = {};
  // The path is at most 259 characters, so the zero-filled array ends it.
  std::memcpy(stop, path.c_str(), path.size());
  PutLe32(stop + luadebug::kPathSize, static_cast<uint32_t>(line));
  // A failed send has already disconnected, so waiting would be pointless.
  if (!self->Send(5, stop, sizeof(stop))) return;
  // Variable requests are answered inside this wait while the script is paused.
  self->WaitForResume();
}

void CLuaDebugBridge::OnCopyData(const COPYDATASTRUCT* block) {
  if (!block) return;
  // dwData is ULONG_PTR; kinds too large for 32 bits are dropped rather than cut.
  if (block->cbData > 0 && !block->lpData) return;
  if (block->dwData > std::numeric_limits<uint32_t>::max()) return;
  OnMessage(static_cast<uint32_t>(block->dwData), static_cast<const uint8_t*>(block->lpData), block->cbData);
}

int32_t CLuaDebugBridge::GetBreakpointCount(const std::string& path, int32_t line) const {
  auto file = m_breakpoints.find(path);
  if (file == m_breakpoints.end()) return 0;
  auto entry = file->second.find(line);
  return entry == file->second.end() ? 0 : entry->second;
}

void CLuaDebugBridge::OnMessage(uint32_t kind, const uint8_t* data, size_t size) {
  switch (kind) {
    // Ends SendAndWait's loop.
    case 1:
      m_acknowledged = true;
      break;
    case 2:
      LinkLost();
      break;
    case 3:
    case 7: {
      if (size < luadebug::kBreakpointSize) return;  // not a breakpoint record
      // A limit of 259 keeps client paths comparable with FullPath's output.
      const std::string path = FieldText(data, luadebug::kPathSize, luadebug::kPathSize - 1);
      const int32_t line = GetLe32(data + luadebug::kPathSize);
      if (kind == 3) {
        // Adding a line twice counts 2, so it takes two removes to clear; the count stops at
        // INT32_MAX.
        int32_t& count = m_breakpoints[path][line];
        if (count < std::numeric_limits<int32_t>::max()) ++count;
        return;
      }
      auto file = m_breakpoints.find(path);
      if (file == m_breakpoints.end()) return;
      auto entry = file->second.find(line);
      if (entry == file->second.end()) return;  // no count: nothing to remove
      // A line whose count reaches 0 is erased; the file's entry itself stays.
      if (--entry->second <= 0) file->second.erase(entry);
      break;
    }
    case 5:
    case 6:
      OnVariable(kind, data, size);
      break;
    case 8:
      // Step over: stop at the next line, or after the next call returns.
      m_breakAtNextLine = true;
      m_breakInNextCall = false;
      m_breakAfterNextCall = true;
      m_resume = true;
      break;
    case 9:
      // Step into: stop at the next line, including the first line inside a call.
      m_breakAtNextLine = m_breakInNextCall = m_breakAfterNextCall = true;
      m_resume = true;
      break;
    case 10:
      // Run: only breakpoints stop.
      m_breakAtNextLine = m_breakInNextCall = m_breakAfterNextCall = false;
      m_resume = true;
      break;
    default:
      break;
  }
}

void CLuaDebugBridge::ReadVariable(uint8_t* answer, const std::string& name) {
  lua_State* L = m_L;
  // Saved so that lua_settop removes every value pushed below.
  const int top = lua_gettop(L);
  bool found = false;
  lua_Debug ar{};
  // Level 0 is the function running at the hook. A matching local stays pushed; others are popped.
  if (lua_getstack(L, 0, &ar)) {
    for (int n = 1;; ++n) {
      const char* local = lua_getlocal(L, &ar, n);
      if (!local) break;
      if (name == local) {
        found = true;
        break;
      }
      lua_pop(L, 1);
    }
  }
  if (!found) {
    // Raw reads: looking at a variable never runs script code.
    const size_t dot = name.find('.');
    lua_getglobals(L);
    lua_pushstring(L, name.substr(0, dot).c_str());
    lua_rawget(L, -2);
    if (dot != std::string::npos) {
      if (lua_istable(L, -1)) {
        lua_pushstring(L, name.substr(dot + 1).c_str());
        lua_rawget(L, -2);
      } else {
        lua_pushnil(L);  // not a table: the field reads as nil
      }
    }
  }
  // The answer starts as a copy of the request, so fields not written keep the request's bytes.
  uint8_t* value = answer + luadebug::kValueOffset;
  switch (lua_type(L, -1)) {
    case LUA_TNUMBER: {
      // Numbers travel as the bit pattern of a 32-bit float.
      const float f = script_binding::ToFloat(lua_tonumber(L, -1));
      PutLe32(answer, 4);
      PutLe32(answer + luadebug::kLengthOffset, 4);
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      PutLe32(value, bits);
      break;
    }
    case LUA_TSTRING: {
      // Strings are cut to 4096 bytes, with no zero added at full length; an empty string writes
      // one zero.
      const size_t length = std::min(lua_strlen(L, -1), luadebug::kValueSize);
      PutLe32(answer, 5);
      PutLe32(answer + luadebug::kLengthOffset, static_cast<uint32_t>(length));
      if (length)
        std::memcpy(value, lua_tostring(L, -1), length);
      else
        value[0] = 0;
      break;
    }
    case LUA_TNIL:
      PutLe32(answer, 6);
      PutLe32(answer + luadebug::kLengthOffset, 0);
      break;
    case LUA_TUSERDATA: {
      PutLe32(answer, 7);
      PutLe32(answer + luadebug::kLengthOffset, 4);
      PutLe32(value, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(lua_touserdata(L, -1))));
      break;
    }
    default:
      break;  // tables and functions keep what the request carried
  }
  lua_settop(L, top);
}

void CLuaDebugBridge::OnVariable(uint32_t kind, const uint8_t* data, size_t size) {
  // Requests shorter than a full variable record are ignored.
  if (!m_connected || !m_L || size < luadebug::kVariableSize) return;
  // A request arriving during an answer's SendAndWait runs here recursively; the depth stops that.
  if (m_requestNesting >= kMaxRequestNesting) return;
  const std::string name = FieldText(data + luadebug::kNameOffset, luadebug::kNameSize, luadebug::kMaxName);
  if (name.empty()) return;
  // A set request runs the Lua statement "name = value", so the value text is Lua source: "10"
  // assigns a number, "\"hi\"" a string.
  if (kind == 6) {
    const std::string value = FieldText(data + luadebug::kValueOffset, luadebug::kValueSize, luadebug::kValueSize);
    char text[256];
    const int n = std::snprintf(text, sizeof(text), "%s = %s", name.c_str(), value.c_str());
    // An assignment that does not fit is refused rather than cut, which
    // would run another statement than the one asked for.
    if (n < 0 || static_cast<size_t>(n) >= sizeof(text)) return;
    const int top = lua_gettop(m_L);
    NoteScriptEntry();
    const int status = lua_dostring(m_L, text);
    lua_settop(m_L, top);
    // A failed assignment, or a link lost while it ran, gets no answer.
    if (status != 0 || !m_connected) return;
  }
  std::vector<uint8_t> answer(data, data + luadebug::kVariableSize);
  // The value is read after the assignment, so the answer reports the new value.
  ReadVariable(answer.data(), name);
  ++m_requestNesting;
  SendAndWait(6, answer.data(), static_cast<int32_t>(answer.size()));
  --m_requestNesting;
  // The same record goes out again as kind 1, the acknowledgement of the request.
  Send(1, answer.data(), static_cast<int32_t>(answer.size()));
}
