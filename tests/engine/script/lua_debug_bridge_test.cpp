// The debugger bridge: its protocol against a scripted fake client driving a
// real script manager in developer mode (stops, steps, variables,
// breakpoints, refused records, a lost link), and the socket link's framing
// against a peer socket of the test.
#include "engine/script/lua_debug_bridge.h"

#include "platform/win32/msgbox.h"
#include "platform/win32/window.h"
#include "tests/engine/script/script_test_util.h"
#include "tests/support/script_test_host.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace {

using luadebug::Message;
using script_test::ScriptFixture;

// A null pointer with n of 0 yields an empty vector; Send relies on that for messages without
// data.
std::vector<uint8_t> Bytes(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  return std::vector<uint8_t>(b, b + n);
}

// memcpy reads and writes at any offset without alignment, such as 260 inside a byte record.
void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }  // the tests run little-endian
uint32_t Get32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The record is zero-filled, so a path shorter than the path field ends in a zero; the line goes
// as a 32-bit word at offset 260.
std::vector<uint8_t> Breakpoint(const std::string& path, int32_t line) {
  std::vector<uint8_t> r(luadebug::kBreakpointSize, 0);
  std::memcpy(r.data(), path.data(), std::min(path.size(), luadebug::kPathSize));
  Put32(r.data() + 260, static_cast<uint32_t>(line));
  return r;
}

// Offsets used here and by the answer checks: type word at 0, name at 4 (up to 268 bytes), length
// word at 272, value at 276 (up to 4096 bytes). The default type is replaced in every answer below
// except a table's.
std::vector<uint8_t> Variable(const std::string& name, const std::string& value = "", uint32_t type = 99) {
  std::vector<uint8_t> r(luadebug::kVariableSize, 0);
  Put32(r.data(), type);
  std::memcpy(r.data() + 4, name.data(), std::min(name.size(), size_t{268}));
  std::memcpy(r.data() + 276, value.data(), std::min(value.size(), size_t{4096}));
  return r;
}

// A client that acknowledges what needs it and reacts to each stop with the
// messages the test queued for it.
class FakeClient : public luadebug::CLuaDebugTransport {
 public:
  // What Open returns; the retry test turns it on from the message box.
  bool available = true;
  // When set, each sent message of kind 2, 3, 4 or 6 gets a kind-1 acknowledgement with no data
  // queued for Receive.
  bool autoAck = true;
  // Once set, an empty queue reports kLost instead of kNothing.
  bool lost = false;
  // Makes the next stop set lost.
  bool loseOnStop = false;
  // A client acknowledges as soon as a message reaches it, ahead of anything
  // it had queued; a flooding client queues its acknowledgements behind.
  bool ackFirst = true;
  int closes = 0;
  std::vector<Message> sent;
  std::deque<Message> incoming;
  // For each stop, in order, the messages the client answers with.
  std::deque<std::vector<Message>> onStop;
  // Taken from each stop's payload: the path as a zero-terminated string at 0 and the line at
  // offset 260.
  std::vector<int32_t> stopLines;
  std::vector<std::string> stopPaths;

  bool Open() override { return available; }
  void Close() override { ++closes; }
  bool Send(uint32_t kind, const void* data, uint32_t size) override {
    // Data is copied only when present, so a null pointer with a size is recorded as empty.
    sent.push_back({kind, Bytes(data, data ? size : 0)});
    if (autoAck && (kind == 2 || kind == 3 || kind == 4 || kind == 6)) {
      // Queued at the front, the acknowledgement is read before any reply already waiting; at the
      // back, the bridge reads pending requests first, which the flood test uses.
      if (ackFirst)
        incoming.push_front({1, {}});
      else
        incoming.push_back({1, {}});
    }
    if (kind == 5) {
      // The or keeps a loss that happened earlier.
      lost = lost || loseOnStop;
      stopPaths.emplace_back(reinterpret_cast<const char*>(sent.back().data.data()));
      stopLines.push_back(static_cast<int32_t>(Get32(sent.back().data.data() + 260)));
      // With no scripted answer left, the client sends kind 10; in these tests 9 steps into, 8
      // steps over and 10 runs on, as the step test's trace shows.
      if (onStop.empty()) {
        incoming.push_back({10, {}});
      } else {
        for (auto& m : onStop.front()) incoming.push_back(m);
        onStop.pop_front();
      }
    }
    return true;
  }
  // The timeout is ignored; queued messages come out even after a loss, and only then does kLost
  // show.
  Poll Receive(Message& out, int) override {
    if (!incoming.empty()) {
      out = incoming.front();
      incoming.pop_front();
      return Poll::kMessage;
    }
    return lost ? Poll::kLost : Poll::kNothing;
  }
  std::vector<Message> SentOfKind(uint32_t kind) const {
    std::vector<Message> out;
    for (const auto& m : sent)
      if (m.kind == kind) out.push_back(m);
    return out;
  }
};

// The bridge factory and message box are plain functions without captures, so the fake client and
// the box log reach the tests through these globals; g_client stays valid only while its bridge
// owns it.
FakeClient* g_client = nullptr;
std::vector<std::string>* g_boxes = nullptr;
std::function<int()> g_boxAnswer;

CLuaDebugServer* MakeBridge() {
  auto client = std::make_unique<FakeClient>();
  g_client = client.get();
  auto* bridge = new CLuaDebugBridge(nullptr, std::move(client));
  bridge->SetPump([] { return false; });
  bridge->SetMessageBox([](HWND, const char* text, const char* caption, UINT) {
    if (g_boxes) g_boxes->push_back(std::string(caption) + ": " + text);
    // With no answer set, a box answers IDCANCEL.
    return g_boxAnswer ? g_boxAnswer() : IDCANCEL;
  });
  return bridge;
}

// The line comments give the numbers that breakpoints and stops use. Initialize gives x = 5, y =
// Helper(5) = 10 and g = 11; Long's 5000 characters overflow the 4096-byte value field.
const char* kScript =
    "DBG = {}\n"                      // 1
    "function Helper(a)\n"            // 2
    "  local h = a * 2\n"             // 3
    "  return h\n"                    // 4
    "end\n"                           // 5
    "function DBG.Initialize()\n"     // 6
    "  local x = 5\n"                 // 7
    "  local y = Helper(x)\n"         // 8
    "  g = y + 1\n"                   // 9
    "  return 1\n"                    // 10
    "end\n"                           // 11
    "T = { f = 'hello' }\n"           // 12
    "Long = strrep('a', 5000)\n"      // 13
    "Empty = ''\n";                   // 14

class BridgeTest : public ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    // Developer mode with the debugger option, and the factory set before any test opens the
    // state, so Open creates a bridge through MakeBridge.
    StartCore(true, "DEBUGGER=1\r\n");
    g_boxes = &boxes_;
    g_boxAnswer = nullptr;
    TestScriptHost().debugServer = &MakeBridge;
  }
  void TearDown() override {
    // The manager goes first, while the globals the bridge's box uses are still set.
    if (manager_) manager_->Destroy();
    TestScriptHost().debugServer = nullptr;
    g_boxes = nullptr;
    g_boxAnswer = nullptr;
    g_client = nullptr;
    ScriptFixture::TearDown();
  }

  // The cast holds because every bridge here comes from MakeBridge.
  CLuaDebugBridge* Bridge() { return static_cast<CLuaDebugBridge*>(GetLuaDebugServer()); }
  // In developer mode scripts come from the CMN/CMN folder under the root.
  std::string ScriptPath() { return CLuaDebugBridge::FullPath((Root() + "/CMN/CMN/Scp/Dbg.scp").c_str()); }

  // Opens the state (the bridge connects) and loads the test script.
  int32_t OpenAndLoad() {
    Open();
    EXPECT_NE(Bridge(), nullptr);
    return Load("Scp\\Dbg.scp", kScript);
  }
  // Kind 3 adds a breakpoint and kind 7 removes one, as the count test shows.
  void AddBreakpoint(const std::string& path, int32_t line, uint32_t kind = 3) {
    auto r = Breakpoint(path, line);
    COPYDATASTRUCT block{kind, static_cast<DWORD>(r.size()), r.data()};
    Bridge()->OnCopyData(&block);
  }

  std::vector<std::string> boxes_;
};

TEST_F(BridgeTest, GreetsTheClientAndNamesEveryFileAboutToRun) {
  const int32_t h = OpenAndLoad();
  ASSERT_TRUE(Bridge()->IsConnected());
  // The greeting comes first as kind 2 with a 4-byte payload, then each file about to run as kind
  // 4.
  ASSERT_GE(g_client->sent.size(), 3u);
  EXPECT_EQ(g_client->sent[0].kind, 2u);
  EXPECT_EQ(g_client->sent[0].data.size(), 4u);
  const auto files = g_client->SentOfKind(4);
  ASSERT_EQ(files.size(), 2u);  // the root script, then the test script
  const std::string path(reinterpret_cast<const char*>(files[1].data.data()));
  EXPECT_EQ(path, ScriptPath());
  // The size counts the terminating zero.
  EXPECT_EQ(files[1].data.size(), path.size() + 1);
  EXPECT_EQ(path.find('\\'), std::string::npos);
  EXPECT_EQ(path, [&] {
    std::string up = path;
    for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return up;
  }());
  EXPECT_TRUE(manager_->InitializeScript(h));
  EXPECT_EQ(Number("g"), 11);
  // Helper ran and no breakpoint is set, so nothing stopped.
  EXPECT_TRUE(g_client->SentOfKind(5).empty());  // no breakpoint, no stop

  manager_->Destroy();
  // Destroy also drops the global bridge.
  EXPECT_EQ(GetLuaDebugServer(), nullptr);
}

TEST_F(BridgeTest, StopsAtABreakpointAndStepsIntoAndOver) {
  const int32_t h = OpenAndLoad();
  AddBreakpoint(ScriptPath(), 8);
  g_client->onStop = {{{9, {}}}, {{8, {}}}, {{8, {}}}, {{10, {}}}};
  EXPECT_TRUE(manager_->InitializeScript(h));
  // Breakpoint at the call, into Helper's first line, over to its next,
  // over its return back to the caller's next line.
  EXPECT_EQ(g_client->stopLines, (std::vector<int32_t>{8, 3, 4, 9}));
  for (const auto& p : g_client->stopPaths) EXPECT_EQ(p, ScriptPath());
  EXPECT_EQ(Number("g"), 11);

  // After a run, the breakpoint alone stops again; a step over at the call
  // lands on the next line of the same function.
  g_client->stopLines.clear();
  // Answered with 8 at the call, the next stop lands on 9 without entering Helper.
  g_client->onStop = {{{8, {}}}, {{10, {}}}};
  // Resetting g lets 11 prove that Initialize ran through again.
  Run("g = 0");
  EXPECT_TRUE(manager_->InitializeScript(h));
  EXPECT_EQ(g_client->stopLines, (std::vector<int32_t>{8, 9}));
  EXPECT_EQ(Number("g"), 11);
}

TEST_F(BridgeTest, AnswersVariableRequestsWhileStopped) {
  const int32_t h = OpenAndLoad();
  AddBreakpoint(ScriptPath(), 9);
  // Eight reads and two assignments; the second assignment does not parse.
  g_client->onStop = {{{5, Variable("x")},
                       {5, Variable("y")},
                       {5, Variable("T.f")},
                       {5, Variable("Long")},
                       {5, Variable("Empty")},
                       {5, Variable("nothing")},
                       {5, Variable("T", "", 77)},
                       {5, Variable("x.f")},
                       {6, Variable("g2", "40 + 2")},
                       {6, Variable("g3", "= =")},
                       {10, {}}}};
  EXPECT_TRUE(manager_->InitializeScript(h));
  const auto answers = g_client->SentOfKind(6);
  const auto acks = g_client->SentOfKind(1);
  // Ten requests, nine answers, and each kind-6 answer is matched by a kind-1 message carrying the
  // same record.
  ASSERT_EQ(answers.size(), 9u);  // the failed assignment is not answered
  ASSERT_EQ(acks.size(), 9u);
  for (size_t i = 0; i < answers.size(); ++i) {
    ASSERT_EQ(answers[i].data.size(), luadebug::kVariableSize);
    EXPECT_EQ(acks[i].data, answers[i].data);
  }
  auto type = [&](size_t i) { return Get32(answers[i].data.data()); };
  // The value's length word sits at 272, and a number's value is a 4-byte float at 276.
  auto length = [&](size_t i) { return Get32(answers[i].data.data() + 272); };
  auto number = [&](size_t i) {
    float f;
    std::memcpy(&f, answers[i].data.data() + 276, 4);
    return f;
  };
  auto text = [&](size_t i) {
    return std::string(reinterpret_cast<const char*>(answers[i].data.data() + 276), length(i));
  };
  // Types as these cases show them: 4 for numbers, 5 for strings, 6 for nil.
  EXPECT_EQ(type(0), 4u);  // the local x
  EXPECT_EQ(length(0), 4u);
  EXPECT_EQ(number(0), 5.0f);
  EXPECT_EQ(number(1), 10.0f);  // the local y
  EXPECT_EQ(type(2), 5u);
  EXPECT_EQ(text(2), "hello");
  EXPECT_EQ(length(3), 4096u);  // cut to the field
  EXPECT_EQ(text(3), std::string(4096, 'a'));
  EXPECT_EQ(type(4), 5u);
  EXPECT_EQ(length(4), 0u);
  // An empty string still leaves a zero at the start of the value field.
  EXPECT_EQ(answers[4].data[276], 0);
  EXPECT_EQ(type(5), 6u);
  EXPECT_EQ(length(5), 0u);
  EXPECT_EQ(type(6), 77u);  // a table keeps what the request carried
  EXPECT_EQ(type(7), 6u);   // a field of something that is no table is nil
  EXPECT_EQ(type(8), 4u);   // the assignment, read back
  EXPECT_EQ(number(8), 42.0f);
  // The assignment "g2 = 40 + 2" also took effect in the script state.
  EXPECT_EQ(Number("g2"), 42);
}

TEST_F(BridgeTest, AFloodOfNestedRequestsIsCutAtASmallDepth) {
  const int32_t h = OpenAndLoad();
  AddBreakpoint(ScriptPath(), 9);
  // Each answer's acknowledgement now waits behind the rest of the flood, so every answer meets
  // the next request before its own acknowledgement.
  g_client->ackFirst = false;  // every request arrives while an answer waits
  std::vector<Message> flood(50, Message{5, Variable("x")});
  flood.push_back({10, {}});
  g_client->onStop = {flood};
  EXPECT_TRUE(manager_->InitializeScript(h));
  // Of 50 requests only 4 are answered, yet the stop ends on the kind-10 message, the script
  // finishes and the link stays up.
  EXPECT_EQ(g_client->SentOfKind(6).size(), 4u);
  EXPECT_EQ(Number("g"), 11);
  EXPECT_TRUE(Bridge()->IsConnected());
}

TEST_F(BridgeTest, BreakpointsCountAddsAndRemoves) {
  OpenAndLoad();
  const std::string f = ScriptPath();
  AddBreakpoint(f, 8);
  AddBreakpoint(f, 8);
  AddBreakpoint(f, 9);
  // Two adds at 8 and one at 9, then a remove at 8, leave 1.
  AddBreakpoint(f, 8, 7);
  EXPECT_EQ(Bridge()->GetBreakpointCount(f, 8), 1);
  AddBreakpoint(f, 8, 7);
  EXPECT_EQ(Bridge()->GetBreakpointCount(f, 8), 0);
  // Removing at a count of zero, or in an unknown file, changes nothing.
  AddBreakpoint(f, 8, 7);  // no count: nothing, and no negative count left
  AddBreakpoint("/NO/SUCH.SCP", 8, 7);
  EXPECT_EQ(Bridge()->GetBreakpointCount(f, 8), 0);
  EXPECT_EQ(Bridge()->GetBreakpointCount(f, 9), 1);

  // A path without its zero is read up to the field's end, less one.
  AddBreakpoint(std::string(300, 'P'), 1);
  // 300 bytes fill the field with no zero, and the bridge reads 259 of them.
  EXPECT_EQ(Bridge()->GetBreakpointCount(std::string(259, 'P'), 1), 1);
}

TEST_F(BridgeTest, RefusesShortRecordsAndUnknownMessages) {
  const int32_t h = OpenAndLoad();
  const std::string f = ScriptPath();
  auto bp = Breakpoint(f, 8);
  auto var = Variable("x");
  const size_t sentBefore = g_client->sent.size();
  struct Case {
    ULONG_PTR kind;
    DWORD size;
    void* data;
  } cases[] = {
      {3, static_cast<DWORD>(bp.size() - 1), bp.data()},   // a breakpoint record one byte short
      {3, 100, nullptr},                                    // a size without data
      {5, static_cast<DWORD>(var.size() - 1), var.data()},  // a variable record one byte short
      {6, 4, var.data()},
      {42, static_cast<DWORD>(bp.size()), bp.data()},                         // no such kind
      {(ULONG_PTR{1} << 40) | 3, static_cast<DWORD>(bp.size()), bp.data()},  // a kind beyond 32 bits
  };
  // None of these is applied: records short by one byte, a size with no data, a kind that matches
  // 3 only in its low 32 bits, and the null block all leave no breakpoint and send nothing.
  for (const Case& c : cases) {
    COPYDATASTRUCT block{c.kind, c.size, c.data};
    Bridge()->OnCopyData(&block);
  }
  Bridge()->OnCopyData(nullptr);
  EXPECT_EQ(Bridge()->GetBreakpointCount(f, 8), 0);
  EXPECT_EQ(g_client->sent.size(), sentBefore);
  // With no breakpoint taken, running Initialize makes no stop.
  EXPECT_TRUE(manager_->InitializeScript(h));
  EXPECT_TRUE(g_client->SentOfKind(5).empty());
  EXPECT_TRUE(Bridge()->IsConnected());
}

TEST_F(BridgeTest, ALostLinkEndsAStopAndTheGameGoesOn) {
  const int32_t h = OpenAndLoad();
  AddBreakpoint(ScriptPath(), 8);
  // The stop at 8 finds no answer, and the next Receive reports kLost.
  g_client->onStop = {{}};       // the client answers nothing ...
  g_client->loseOnStop = true;  // ... and its link breaks
  EXPECT_TRUE(manager_->InitializeScript(h));
  EXPECT_EQ(g_client->stopLines, (std::vector<int32_t>{8}));
  EXPECT_EQ(Number("g"), 11);
  EXPECT_FALSE(Bridge()->IsConnected());
  // The loss is reported once in a message box, and the script still completes.
  EXPECT_EQ(boxes_, (std::vector<std::string>{"Lua Debugger Server: Lua Debugger client connection lost."}));
  // Disconnected, the bridge no longer hooks or sends anything.
  const size_t sent = g_client->sent.size();
  // With the link gone, running Initialize again sends nothing.
  EXPECT_TRUE(manager_->InitializeScript(h));
  EXPECT_EQ(g_client->sent.size(), sent);
}

TEST_F(BridgeTest, TheClientSaysGoodbyeWhileStopped) {
  const int32_t h = OpenAndLoad();
  AddBreakpoint(ScriptPath(), 8);
  // Kind 2 from the client while stopped ends the session like a loss, with one box.
  g_client->onStop = {{{2, {}}}};
  EXPECT_TRUE(manager_->InitializeScript(h));
  EXPECT_EQ(Number("g"), 11);
  EXPECT_FALSE(Bridge()->IsConnected());
  ASSERT_EQ(boxes_.size(), 1u);
}

TEST_F(BridgeTest, RetryFindsALateClientAndCancelRunsWithout) {
  // Retry after the client has started.
  g_boxAnswer = [] {
    // The box answer brings the client up before asking for a retry, so the retried connection
    // succeeds.
    g_client->available = true;
    return IDRETRY;
  };
  // This factory replaces the fixture's and stays for the rest of the test, so both Opens start
  // with an unavailable client.
  TestScriptHost().debugServer = []() -> CLuaDebugServer* {
    CLuaDebugServer* b = MakeBridge();
    g_client->available = false;
    return b;
  };
  Open();
  EXPECT_TRUE(Bridge()->IsConnected());
  EXPECT_EQ(boxes_, (std::vector<std::string>{"Lua Debugger Server: Lua Debugger client cannot be found."}));
  manager_->Destroy();
  // Destroying a connected bridge shows no box.
  EXPECT_EQ(boxes_.size(), 1u);

  // Cancel: no hooks, and the farewell finds no connection, once.
  boxes_.clear();
  g_boxAnswer = [] { return IDCANCEL; };
  Open();
  ASSERT_NE(Bridge(), nullptr);
  EXPECT_FALSE(Bridge()->IsConnected());
  // The breakpoint is delivered, yet the unconnected bridge sends nothing.
  const int32_t h = Load("Scp\\Dbg.scp", kScript);
  AddBreakpoint(ScriptPath(), 8);
  EXPECT_TRUE(manager_->InitializeScript(h));
  EXPECT_TRUE(g_client->sent.empty());
  manager_->Destroy();
  // The farewell at Destroy finds no connection and says so once.
  EXPECT_EQ(boxes_, (std::vector<std::string>{"Lua Debugger Server: Lua Debugger client cannot be found.",
                                              "Lua Debugger Server: no Lua Debugger client connection."}));
}

TEST_F(BridgeTest, AnUnansweredMessageIsGivenUpAfterTwoSeconds) {
  auto client = std::make_unique<FakeClient>();
  // Without acknowledgements the greeting is never answered.
  client->autoAck = false;
  FakeClient* c = client.get();
  CLuaDebugBridge bridge(nullptr, std::move(client));
  bridge.SetPump([] { return false; });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(bridge.Connect(nullptr));
  const auto waited = std::chrono::steady_clock::now() - start;
  // Connect gives up on the greeting after about two seconds, with room above for a slow machine,
  // and still counts as connected; nothing more is sent.
  EXPECT_GE(waited, std::chrono::milliseconds(1990));
  EXPECT_LT(waited, std::chrono::milliseconds(4000));
  EXPECT_TRUE(bridge.IsConnected());
  EXPECT_EQ(c->sent.size(), 1u);
}

TEST(LuaDebugPath, FullPathsAreAbsoluteFoldedAndUpperCase) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  std::string up = cwd;
  for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // With a working directory of "/", the prefix is cleared so the expected path does not begin
  // with two slashes.
  if (up == "/") up.clear();
  struct Case {
    std::string in, out;
  } cases[] = {
      {"/data/Scp/./a//b/../Global.scp", "/DATA/SCP/A/GLOBAL.SCP"},
      {"C\\Scp\\x.scp", up + "/C/SCP/X.SCP"},
      {"/..", "/"},
      {"", ""},
      {"/" + std::string(400, 'q'), "/" + std::string(258, 'Q')},
  };
  // Relative paths join the working directory, backslashes become slashes, ".", ".." and repeated
  // slashes fold, ".." at the root stays there, and the result is cut to 259 characters.
  for (const Case& c : cases) EXPECT_EQ(CLuaDebugBridge::FullPath(c.in.c_str()), c.out) << c.in;
}

// The socket link, against a listening socket of the test in the client's
// place.
class SocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A Unix stream socket in a scratch folder takes the client's listening end; the zeroed
    // address keeps sun_path terminated, since strncpy copies at most one byte less than the field
    // holds.
    path_ = (dir_.path() / "client.sock").string();
    listener_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path_.c_str(), sizeof(a.sun_path) - 1);
    ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    // The backlog lets the link's connect succeed before Accept runs.
    ASSERT_EQ(listen(listener_, 1), 0);
  }
  void TearDown() override {
    // peer_ is -1 when never accepted or already closed by the test.
    if (peer_ >= 0) close(peer_);
    close(listener_);
  }
  void Accept() { peer_ = accept(listener_, nullptr, nullptr); }
  void Write(const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(write(peer_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  files_test::ScratchDir dir_{"luadebug"};
  std::string path_;
  int listener_ = -1;
  int peer_ = -1;
};

TEST_F(SocketTest, FramesGoBothWays) {
  luadebug::CLuaDebugSocket link(path_);
  ASSERT_TRUE(link.Open());
  Accept();
  // The size 3 takes "AB" with its zero, so the frame is 8 header bytes plus 3.
  ASSERT_TRUE(link.Send(4, "AB", 3));
  uint8_t got[11];
  ASSERT_EQ(read(peer_, got, sizeof(got)), 11);
  // Header: a kind word, then a payload size word.
  EXPECT_EQ(Get32(got), 4u);
  EXPECT_EQ(Get32(got + 4), 3u);
  EXPECT_STREQ(reinterpret_cast<char*>(got + 8), "AB");

  // A frame split across writes is whole only at its end; two in one read
  // come out one by one.
  const auto one = luadebug::FrameMessage(3, Breakpoint("/A.SCP", 5).data(), 264);
  Message m;
  Write(std::vector<uint8_t>(one.begin(), one.begin() + 6));
  // Six bytes do not even finish the 8-byte header, so nothing is whole yet.
  EXPECT_EQ(link.Receive(m, 5), luadebug::CLuaDebugTransport::Poll::kNothing);
  std::vector<uint8_t> rest(one.begin() + 6, one.end());
  const auto two = luadebug::FrameMessage(10, nullptr, 0);
  rest.insert(rest.end(), two.begin(), two.end());
  // The rest of the first frame and a whole empty second frame arrive in one write.
  Write(rest);
  ASSERT_EQ(link.Receive(m, 100), luadebug::CLuaDebugTransport::Poll::kMessage);
  EXPECT_EQ(m.kind, 3u);
  EXPECT_EQ(m.data.size(), 264u);
  ASSERT_EQ(link.Receive(m, 0), luadebug::CLuaDebugTransport::Poll::kMessage);
  EXPECT_EQ(m.kind, 10u);
  EXPECT_TRUE(m.data.empty());
  // Both frames came out one at a time, and none remains.
  EXPECT_EQ(link.Receive(m, 0), luadebug::CLuaDebugTransport::Poll::kNothing);
}

TEST_F(SocketTest, OversizedFramesAndClosedPeersBreakTheLink) {
  luadebug::CLuaDebugSocket link(path_);
  ASSERT_TRUE(link.Open());
  Accept();
  uint8_t header[8];
  Put32(header, 5);
  // A size one above kMaxPayload breaks the link as soon as the header is read, before any payload
  // arrives.
  Put32(header + 4, static_cast<uint32_t>(luadebug::kMaxPayload + 1));
  Write(Bytes(header, 8));
  Message m;
  EXPECT_EQ(link.Receive(m, 100), luadebug::CLuaDebugTransport::Poll::kLost);

  // The same link object connects again after a loss.
  ASSERT_TRUE(link.Open());
  close(peer_);
  Accept();
  close(peer_);
  peer_ = -1;
  EXPECT_EQ(link.Receive(m, 100), luadebug::CLuaDebugTransport::Poll::kLost);
  // The first send after the peer closed may still be accepted locally, so the test only requires
  // that two in a row do not both succeed.
  EXPECT_FALSE(link.Send(1, nullptr, 0) && link.Send(1, nullptr, 0));

  luadebug::CLuaDebugSocket missing((dir_.path() / "none.sock").string());
  // With no socket file at the path, Open fails.
  EXPECT_FALSE(missing.Open());
  // A path longer than sun_path can hold is refused.
  luadebug::CLuaDebugSocket tooLong("/" + std::string(200, 'x'));
  EXPECT_FALSE(tooLong.Open());
  EXPECT_NE(luadebug::CLuaDebugSocket::DefaultPath().find("luadebug-client.sock"), std::string::npos);
}

}  // namespace
