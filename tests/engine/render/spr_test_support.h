// Helpers of the sprite-wrapper tests: a real file reader over a scratch
// folder standing where the core's file manager stands, a host that answers
// for the core's display, and sprite files written with the packer's writer.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/render/dd_surface.h"
#include "engine/render/spr.h"
#include "tests/platform/sprite/sprite_test_support.h"
#include "tools/sprite/sprite_writer.h"

namespace sprtest {

// Loose files under a folder of its own, read with the C library.
class DiskFiles {
 public:
  DiskFiles() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = std::filesystem::path(::testing::TempDir()) /
            ("orvex_spr_" + std::string(test->test_suite_name()) + "_" + test->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  ~DiskFiles() {
    for (auto& [handle, file] : open_) std::fclose(file);
    std::filesystem::remove_all(root_);
  }

  std::filesystem::path PathOf(const std::string& name) const { return root_ / name; }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const std::filesystem::path path = PathOf(name);
    std::filesystem::create_directories(path.parent_path());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty()) {
      ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    std::fclose(f);
  }

  int32_t Open(const char* name, const char* mode) {
    ++opens;
    if (onOpen) onOpen(opens);
    std::FILE* f = std::fopen(PathOf(name).c_str(), mode);
    if (!f) return 0;
    open_[next_] = f;
    return next_++;
  }
  int32_t Close(int32_t handle) {
    auto it = open_.find(handle);
    if (it == open_.end()) return -1;
    std::fclose(it->second);
    open_.erase(it);
    return 0;
  }
  bool GetExtent(int32_t handle, int64_t* size, int64_t* position) {
    auto it = open_.find(handle);
    if (it == open_.end()) return false;
    const long at = std::ftell(it->second);
    std::fseek(it->second, 0, SEEK_END);
    *size = std::ftell(it->second);
    std::fseek(it->second, at, SEEK_SET);
    *position = at;
    return true;
  }
  int32_t Read(int32_t handle, void* buffer, int32_t count) {
    auto it = open_.find(handle);
    if (it == open_.end()) return 0;
    chunks.push_back(count);
    return int32_t(std::fread(buffer, 1, size_t(count), it->second));
  }
  void BeforeReadChunk() { ++chunkCalls; }

  size_t OpenCount() const { return open_.size(); }
  std::FILE* FileOf(int32_t handle) { return open_.at(handle); }

  int opens = 0;
  int chunkCalls = 0;
  std::vector<int32_t> chunks;                // the sizes asked of Read
  std::function<void(int opens)> onOpen;      // runs before each open

 private:
  std::filesystem::path root_;
  std::map<int32_t, std::FILE*> open_;
  int32_t next_ = 1;
};

// The core as the tests set it: the files of a DiskFiles, the display.
class TestHost : public CSpriteHost {
 public:
  int32_t Open(const char* name, const char* mode) override { return files ? files->Open(name, mode) : 0; }
  int32_t Close(int32_t handle) override { return files ? files->Close(handle) : -1; }
  bool GetExtent(int32_t handle, int64_t* size, int64_t* position) override {
    return files && files->GetExtent(handle, size, position);
  }
  int32_t Read(int32_t handle, void* buffer, int32_t count) override {
    return files ? files->Read(handle, buffer, count) : 0;
  }
  void BeforeReadChunk() override {
    if (files) files->BeforeReadChunk();
  }
  CPixelFormat GetDisplayFormat() override { return format; }
  bool IsHardware() override { return hardware; }
  CSpriteCameraSizes GetCameraSizes() override { return cameras; }
  Halvane::CDirectDrawSurface* GetWorkSurface(int32_t size) override {
    workSizes.push_back(size);
    auto it = work.lower_bound(size);
    return it == work.end() ? nullptr : it->second;
  }
  // With keepTiles, tiles get textures of their own, as the core gives them.
  std::unique_ptr<Halvane::CDirectDrawSurface> NewTileSurface(int32_t side) override {
    if (!keepTiles) return nullptr;
    ++tilesMade;
    auto surface = std::make_unique<Halvane::CDirectDrawSurface>();
    surface->Create(side, side, CPixelFormat::A8R8G8B8,
                    Halvane::CDirectDrawSurface::kCreateTexture | Halvane::CDirectDrawSurface::kCreateDynamic);
    return surface;
  }

  DiskFiles* files = nullptr;
  CPixelFormat format = CPixelFormat::X8R8G8B8;
  bool hardware = false;
  CSpriteCameraSizes cameras;
  std::map<int32_t, Halvane::CDirectDrawSurface*> work;  // by side
  std::vector<int32_t> workSizes;
  bool keepTiles = false;
  int tilesMade = 0;
};

// Installs the host reading the files and starts the library; stops and
// removes it at the end.
class SpriteLibraryScope {
 public:
  SpriteLibraryScope(DiskFiles& files, TestHost& host) {
    host.files = &files;
    SetSpriteHost(&host);
    InitializeSprLib();
  }
  ~SpriteLibraryScope() {
    ReleaseSprLib();
    SetSpriteHost(nullptr);
  }
  SpriteLibraryScope(const SpriteLibraryScope&) = delete;
  SpriteLibraryScope& operator=(const SpriteLibraryScope&) = delete;
};

inline const std::map<char, uint32_t> kColours = {
    {'R', 0xFF0000}, {'G', 0x00FF00}, {'B', 0x0000FF}, {'W', 0xFFFFFF}};

// One frame from character rows ('.' transparent), drawn with its offset.
inline std::vector<uint8_t> OneFrame(const std::vector<std::string>& rows, const std::map<char, uint32_t>& colours,
                                     int32_t offsetX = 0, int32_t offsetY = 0) {
  return tools::BuildSprite({tools::SpriteFrame{Picture(rows, colours), offsetX, offsetY}});
}

}  // namespace sprtest
