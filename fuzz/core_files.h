// A configuration in developer mode and a file manager over a scratch data
// folder, made once per fuzz process, for targets whose readers go through
// them.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/files/file_manager.h"
#include "tests/support/config_fixture.h"

namespace fuzz_core {

inline const std::filesystem::path& Folder() {
  static const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("orvex_fuzz_core_" + std::to_string(getpid()));
  return folder;
}

// Reads the configuration once, in developer mode or not (the first call
// decides).
inline void StartCore(bool devMode) {
  static const bool started = [devMode] {
    std::filesystem::create_directories(Folder() / "home");
    std::filesystem::create_directories(Folder() / "data");
    std::ofstream(Folder() / "home" / "config.ini") << "[OPTION]\r\nDEVMODE=" << (devMode ? 1 : 0) << "\r\n";
    setenv("ORVEX_HOME", (Folder() / "home").c_str(), 1);
    testsupport::ReloadCoreConfig();
    std::atexit([] { std::filesystem::remove_all(Folder()); });
    return true;
  }();
  (void)started;
}

// A file manager rooted at Folder()/data, which in developer mode also
// serves as the loose-file folder.
inline CFileManager& Files() {
  static CFileManager* files = [] {
    StartCore(true);
    CFileManager* f = new CFileManager();
    f->SetRootFolder((Folder() / "data").c_str());
    f->LoadFileTable(nullptr);
    return f;
  }();
  return *files;
}

// Writes a file of the data folder.
inline void PutData(const std::string& name, const uint8_t* data, size_t size) {
  std::ofstream(Folder() / "data" / name, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace fuzz_core
