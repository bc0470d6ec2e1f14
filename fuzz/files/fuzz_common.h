// A scratch folder of the fuzz process, for targets that read files.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace fuzz_files {

inline const std::filesystem::path& ScratchFolder() {
  static const std::filesystem::path dir = [] {
    auto p = std::filesystem::temp_directory_path() / ("orvex_fuzz_" + std::to_string(getpid()));
    std::filesystem::create_directories(p);
    std::atexit([] { std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                                  ("orvex_fuzz_" + std::to_string(getpid()))); });
    return p;
  }();
  return dir;
}

inline std::string WriteScratch(const std::string& rel, const void* head, size_t headSize, const uint8_t* data,
                                size_t size) {
  auto path = ScratchFolder() / rel;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(head), static_cast<std::streamsize>(headSize));
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path.string();
}

}  // namespace fuzz_files
