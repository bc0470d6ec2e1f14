// Test helpers of the scene items: a developer-mode file manager over a
// scratch data folder, the engine log's lines, and files kept in memory.
#pragma once

#include "tests/support/config_fixture.h"
#include "engine/base/log.h"
#include "engine/files/file_manager.h"
#include "engine/items/items_seams.h"
#include "engine/items/loader.h"
#include "platform/win32/win32.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace itemstest {

inline std::vector<std::string>& LogLines() {
  static std::vector<std::string> lines;
  return lines;
}

// Files served from memory by name; counts what was opened and closed.
class MemoryLoader final : public CLoader {
 public:
  std::map<std::string, std::string> files;
  std::vector<std::string> asked;
  std::vector<std::ios::openmode> modes;
  int32_t closed = 0;

  std::istream* Open(const char* name, std::ios::openmode mode) override {
    asked.emplace_back(name);
    modes.push_back(mode);
    auto it = files.find(name);
    if (it == files.end()) return nullptr;
    auto s = std::make_unique<std::istringstream>(it->second);
    std::istream* key = s.get();
    open_[key] = std::move(s);
    return key;
  }
  void Close(std::istream* stream) override {
    if (open_.erase(stream)) ++closed;
  }
  size_t OpenCount() const { return open_.size(); }

 private:
  std::map<std::istream*, std::unique_ptr<std::istringstream>> open_;
};

// The items' host of the tests that read files: the file manager is the
// test's; every other answer the neutral one.
class FilesItemsHost : public CItemsHost {
 public:
  CFileManager* files = nullptr;
  CFileManager* GetFileManager() override { return files; }
};

// A core in developer mode reading its configuration from a scratch folder,
// and the core's file manager over the data folder beside it; the log on.
class DataFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("orvex_items_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    MakeCore(true);
    LogLines().clear();
    win32::SetDebugOutputSink([](const char* text) {
      std::string line = text;
      if (line == "\n") return;
      if (!line.empty() && line.back() == '\n') line.pop_back();
      LogLines().push_back(line);
    });
  }
  void TearDown() override {
    SetItemsHost(nullptr);
    files_.reset();
    win32::SetDebugOutputSink(nullptr);
    testsupport::ReleaseCoreConfig();
    unsetenv("ORVEX_HOME");
    std::filesystem::remove_all(root_);
  }
  void MakeCore(bool devMode) {
    std::filesystem::create_directories(root_ / "home");
    std::ofstream(root_ / "home" / "config.ini") << "[OPTION]\r\nDEVMODE=" << (devMode ? "1" : "0") << "\r\n";
    setenv("ORVEX_HOME", (root_ / "home").c_str(), 1);
    testsupport::ReloadCoreConfig();
    GetCoreConfig()->SetLogFlag(true);
    OpenLog(nullptr, false, true);
    files_ = std::make_unique<CFileManager>();
    files_->SetDataFolder("datas");
    files_->SetRootFolder((root_ / "data").c_str());
    files_->SetLanguage(0);
    files_->SetQualityTier(2);
    if (devMode) {
      ASSERT_TRUE(files_->LoadFileTable(nullptr));
    }
    itemsHost_->files = files_.get();
    SetItemsHost(itemsHost_);
  }
  // Writes a file under the data folder ("\" or "/" separated).
  void PutFile(const std::string& name, const std::string& bytes) {
    std::string rel = name;
    for (char& c : rel)
      if (c == '\\') c = '/';
    const auto path = root_ / "data" / rel;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  void RemoveFile(const std::string& name) {
    std::string rel = name;
    for (char& c : rel)
      if (c == '\\') c = '/';
    std::filesystem::remove(root_ / "data" / rel);
  }
  size_t CountLogged(const std::string& part) const {
    size_t n = 0;
    for (const auto& l : LogLines()) n += l.find(part) != std::string::npos;
    return n;
  }

  std::filesystem::path root_;
  std::unique_ptr<CFileManager> files_;
  FilesItemsHost filesHost_;
  // The host installed over the file manager: a fixture with a fuller host
  // points it at its own before SetUp.
  FilesItemsHost* itemsHost_ = &filesHost_;
};

}  // namespace itemstest
