// Helpers of the sprite-library tests: files served from memory through the
// library's callbacks, loads into buffers of exactly the file's size, and
// pictures drawn from strings.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/sprite/sprite.h"
#include "tools/sprite/sprite_writer.h"

namespace sprtest {

// Files by name; the callbacks read them like the engine's file manager does
// (size 0 = the rest of the file) and record the sizes asked for.
struct MemoryFiles {
  struct Open {
    std::string name;
    size_t position = 0;
  };
  std::map<std::string, std::vector<uint8_t>> files;
  std::map<intptr_t, Open> open;
  std::vector<int32_t> readSizes;
  intptr_t nextHandle = 1;

  static intptr_t OpenCb(const char* name, void* user) {
    auto* self = static_cast<MemoryFiles*>(user);
    if (!self->files.count(name)) return 0;
    self->open[self->nextHandle] = {name, 0};
    return self->nextHandle++;
  }
  static int32_t ReadCb(intptr_t handle, void* buffer, int32_t size, void* user) {
    auto* self = static_cast<MemoryFiles*>(user);
    self->readSizes.push_back(size);
    auto it = self->open.find(handle);
    if (it == self->open.end() || !buffer) return 0;
    const std::vector<uint8_t>& file = self->files[it->second.name];
    size_t want = size == 0 ? file.size() - it->second.position : size_t(size);
    want = std::min(want, file.size() - it->second.position);
    if (want) std::memcpy(buffer, file.data() + it->second.position, want);
    it->second.position += want;
    return int32_t(want);
  }
  static int32_t CloseCb(intptr_t handle, void* user) {
    return static_cast<MemoryFiles*>(user)->open.erase(handle) ? 0 : -1;
  }
  void Install() { Spr_FileFonction(OpenCb, ReadCb, CloseCb, this); }
};

inline const uint8_t kDesc565[7] = {0, 11, 3, 5, 2, 0, 3};
inline const uint8_t kDesc555[7] = {1, 10, 3, 5, 3, 0, 3};
inline const uint8_t kDesc32[7] = {2, 16, 0, 8, 0, 0, 0};

// A buffer of exactly the file's size, as the engine allocates it; the
// sanitizer catches any access past it.
struct Loaded {
  std::unique_ptr<uint8_t[]> data;
  int32_t result = -100;
  void* get() const { return data.get(); }
};

inline Loaded LoadBytes(MemoryFiles& files, const std::vector<uint8_t>& bytes, bool world = false) {
  const std::string name = world ? "Test.spw" : "Test.spr";
  files.files[name] = bytes;
  files.Install();
  Loaded loaded;
  loaded.data.reset(new uint8_t[bytes.size() ? bytes.size() : 1]);
  loaded.result = world ? Spw_Load(name.c_str(), loaded.get()) : Spr_Load(name.c_str(), loaded.get());
  return loaded;
}

// A picture from rows of characters: '.' transparent, other letters from the
// colour table.
inline tools::SpritePicture Picture(const std::vector<std::string>& rows,
                                    const std::map<char, uint32_t>& colours) {
  tools::SpritePicture p;
  p.height = int32_t(rows.size());
  p.width = rows.empty() ? 0 : int32_t(rows[0].size());
  for (const std::string& row : rows)
    for (char c : row) p.argb.push_back(c == '.' ? 0x00000000u : 0xFF000000u | colours.at(c));
  return p;
}

// A software target over a pixel vector, clip = the whole vector.
template <class Pixel>
struct Canvas {
  int32_t width, height;
  std::vector<Pixel> pixels;
  Canvas(int32_t w, int32_t h, Pixel fill) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
  SprTarget Target() { return {pixels.data(), width, 0, height, 0, width}; }
  Pixel& At(int32_t x, int32_t y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

}  // namespace sprtest
