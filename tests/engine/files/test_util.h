// Shared helpers of the file-layer tests: a scratch folder and byte makers.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace files_test {

using Bytes = std::vector<uint8_t>;

inline Bytes Random(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

inline Bytes TextLike(size_t n, uint32_t seed) {
  static const char* words[] = {"function ", "Scene ", "Warp_", "end\r\n", "zone ", "local ", "item ", "= ", "42 "};
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < n) {
    const char* w = words[rng() % 9];
    out.insert(out.end(), w, w + std::strlen(w));
  }
  out.resize(n);
  return out;
}

inline Bytes AsBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A folder of the system's temporary folder, removed with the object. A
// death test's child that made one (the threadsafe style runs the fixture
// again in a process of its own) and ends by exit removes it as it ends;
// a forked child leaves its parent's alone.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& tag)
      : path_(std::filesystem::temp_directory_path() / (tag + "_" + std::to_string(getpid()))) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
    Made().emplace_back(getpid(), path_);
    static const bool atExit = [] {
      std::atexit([] {
        std::error_code ignored;
        for (const auto& [maker, path] : Made())
          if (maker == getpid()) std::filesystem::remove_all(path, ignored);
      });
      return true;
    }();
    (void)atExit;
  }
  ~ScratchDir() {
    std::filesystem::remove_all(path_);
    auto& made = Made();
    for (auto it = made.begin(); it != made.end(); ++it)
      if (it->second == path_) {
        made.erase(it);
        break;
      }
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Writes a file under the folder, creating its folders ("/" separated).
  std::string Put(const std::string& rel, const Bytes& data) const {
    auto p = path_ / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                              static_cast<std::streamsize>(data.size()));
    return p.string();
  }
  std::string Put(const std::string& rel, const std::string& text) const { return Put(rel, AsBytes(text)); }

 private:
  // The folders not yet removed, with the process that made each.
  static std::vector<std::pair<pid_t, std::filesystem::path>>& Made() {
    static auto* made = new std::vector<std::pair<pid_t, std::filesystem::path>>();
    return *made;
  }
  std::filesystem::path path_;
};

}  // namespace files_test
