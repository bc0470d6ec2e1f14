// The debugger link's socket frames: whatever the client sends is cut into
// messages, or the link is dropped, without reading past what arrived.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/script/lua_debug_bridge.h"
#include "fuzz/seeds.h"

namespace {

// A Unix-domain stream socket bound at a path in the temp folder that carries the process id, so
// fuzz processes running side by side never share a socket file; it listens with a backlog of one,
// enough for the single link each input opens.
struct Listener {
  std::string path;
  int fd = -1;
  Listener() {
    path = (std::filesystem::temp_directory_path() / ("orvex_fuzz_debug_" + std::to_string(getpid()) + ".sock"))
               .string();
    // Removes a socket file left by an earlier process with the same id, since bind fails on a
    // path that already exists.
    unlink(path.c_str());
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy takes the terminating zero as well, so sun_path holds a complete C string.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    listen(fd, 1);
  }
  // The instance is static, so this runs at process exit and takes the socket file away with it.
  ~Listener() {
    close(fd);
    unlink(path.c_str());
  }
};

}  // namespace

// Frames as the client sends them: every message kind with the payload sizes
// the game expects.
void OrvexFuzzSeeds(FuzzSeeds& seeds) {
  using namespace luadebug;
  // Payload sizes are picked by kind % 6, so kinds 0 to 11 cover each size twice; kind 7, for
  // instance, gets sizes[1], four bytes.
  const size_t sizes[] = {0, 4, kPathSize, kBreakpointSize, kStopSize, kVariableSize};
  std::vector<uint8_t> stream;
  for (uint32_t kind = 0; kind < 12; ++kind) {
    // Each payload is filled with 'a' plus its kind, so frames of the same size differ.
    std::vector<uint8_t> payload(sizes[kind % 6], static_cast<uint8_t>('a' + kind));
    const std::vector<uint8_t> frame = FrameMessage(kind, payload.data(), static_cast<uint32_t>(payload.size()));
    AddSeed(seeds, frame);
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  // All twelve frames back to back as one more seed, so several messages arrive in one read.
  AddSeed(seeds, stream);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Bound once per process and reused by every input.
  static Listener listener;
  luadebug::CLuaDebugSocket link(listener.path);
  if (!link.Open()) return 0;
  // The fuzzer's end of the link's connection: it plays the client and writes the input.
  const int peer = accept(listener.fd, nullptr, nullptr);
  if (peer < 0) return 0;
  for (size_t sent = 0; sent < size;) {
    // MSG_DONTWAIT ends sending when the socket buffer is full, because nothing reads until the
    // loop below; MSG_NOSIGNAL keeps a closed link from raising SIGPIPE.
    const ssize_t n = send(peer, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  // Closing the write side lets the link see end of stream after the data, so it can report kLost
  // instead of waiting for more.
  shutdown(peer, SHUT_WR);
  luadebug::Message message;
  // Up to 1000 polls with a zero timeout; the loop ends early once the link is lost.
  for (int i = 0; i < 1000; ++i) {
    const auto poll = link.Receive(message, 0);
    if (poll == luadebug::CLuaDebugTransport::Poll::kLost) break;
  }
  close(peer);
  return 0;
}
