// Feeds the JP6 reader hostile files: either the input as it is, or (first
// byte odd) a sound six-face file with alpha planes, patched at the places
// the input names, so that the bounded driver reaches the deep paths too.
#include "engine/render/surface.h"
#include "engine/video/jp6_loader.h"
#include "engine/video/video_files.h"
#include "platform/jpeg/jpeg.h"
#include "fuzz/seeds.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Files in memory, by name.
class MemoryFiles final : public CVideoFileAccess {
 public:
  std::map<std::string, std::vector<uint8_t>> files;

  bool Open(int32_t* handle, const char* name, const char* mode) override {
    const bool write = std::strcmp(mode, "wb") == 0;
    if (write) files[name].clear();
    else if (!files.count(name)) return false;
    *handle = next_++;
    open_[*handle] = {name, 0, write};
    return true;
  }
  void Close(int32_t handle) override { open_.erase(handle); }
  int64_t Read(int32_t handle, void* buffer, uint32_t count) override {
    Entry* e = Find(handle);
    if (!e) return -1;
    const auto& data = files[e->name];
    if (e->write || !buffer || e->pos >= data.size()) return 0;
    const size_t n = std::min<size_t>(count, data.size() - e->pos);
    std::memcpy(buffer, data.data() + e->pos, n);
    e->pos += n;
    return static_cast<int64_t>(n);
  }
  int64_t Write(int32_t handle, const void* bytes, uint32_t count) override {
    Entry* e = Find(handle);
    if (!e) return -1;
    if (!e->write || !bytes) return 0;
    auto& data = files[e->name];
    if (data.size() < e->pos + count) data.resize(e->pos + count);
    std::memcpy(data.data() + e->pos, bytes, count);
    e->pos += count;
    return count;
  }
  bool Seek(int32_t handle, int64_t offset, int32_t origin) override {
    Entry* e = Find(handle);
    if (!e) return false;
    const int64_t target = (origin == 1 ? static_cast<int64_t>(e->pos) : 0) + offset;
    if (target < 0) return false;
    e->pos = static_cast<size_t>(target);
    return true;
  }
  int64_t Tell(int32_t handle) override {
    Entry* e = Find(handle);
    return e ? static_cast<int64_t>(e->pos) : -1;
  }
  int64_t GetSize(int32_t handle) override {
    Entry* e = Find(handle);
    return e ? static_cast<int64_t>(files[e->name].size()) : -1;
  }

 private:
  struct Entry {
    std::string name;
    size_t pos;
    bool write;
  };
  Entry* Find(int32_t handle) {
    auto it = open_.find(handle);
    return it == open_.end() ? nullptr : &it->second;
  }
  std::map<int32_t, Entry> open_;
  int32_t next_ = 1;
};

MemoryFiles& Files() {
  static MemoryFiles* files = [] {
    auto* f = new MemoryFiles;
    SetVideoFileAccess(f);
    return f;
  }();
  return *files;
}

// A six-face file written by the loader's own writer; with extras, every face
// has an alpha plane and every other one a depth plane.
std::vector<uint8_t> SixFaces(const char* name, bool extras) {
  MemoryFiles& files = Files();  // the writer writes through them
  constexpr int32_t kSide = 16;
  std::vector<uint8_t> pixels(kSide * kSide * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> jpg;
  JpegLib_Encode(pixels.data(), kSide, kSide, 3, 80, jpg);
  CBufferSurface shape(kSide, kSide, CPixelFormat::R8G8B8);
  CJP6Loader writer;
  writer.CheckVersion("v2.00.00");
  writer.OpenWrite(name, &shape);
  const uint8_t alpha[] = {100, 0, 200, 255};
  const uint8_t depth[] = {1, 2, 3, 4};
  for (int i = 0; i < 6; ++i) {
    writer.WriteChunk(CJP6Loader::kJpeg, jpg.data(), static_cast<uint32_t>(jpg.size()));
    if (!extras) continue;
    if (i % 2) writer.WriteChunk(CJP6Loader::kDepth, depth, sizeof depth);
    writer.WriteChunk(CJP6Loader::kAlpha, alpha, sizeof alpha);
  }
  writer.FinishWrite();
  writer.Close();
  return files.files[name];
}

const std::vector<uint8_t>& Seed() {
  static const std::vector<uint8_t> seed = SixFaces("seed", true);
  return seed;
}

}  // namespace

// Whole files as they are (their first byte, the 'J' of the magic, is even),
// and one patch that changes nothing.
void OrvexFuzzSeeds(FuzzSeeds& seeds) {
  AddSeed(seeds, Seed());
  AddSeed(seeds, SixFaces("plain", false));
  AddSeed(seeds, std::vector<uint8_t>{1});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryFiles& files = Files();
  std::vector<uint8_t> file;
  if (size > 0 && (data[0] & 1)) {
    // Patches: (16-bit position, byte) triples over the sound file.
    file = Seed();
    for (size_t i = 1; i + 2 < size && !file.empty(); i += 3) {
      const size_t at = (data[i] | data[i + 1] << 8) % (file.size() + 1);
      if (at == file.size()) {
        file.resize(data[i + 2] % file.size());  // cut the file short
      } else {
        file[at] = data[i + 2];
      }
    }
  } else {
    file.assign(data, data + size);
  }
  files.files["input"] = std::move(file);

  // Two passes over the file: face by face with the extras read into
  // surfaces, then the panorama's way (faces and alpha planes read first,
  // then decoded into 32-bit pixels).
  for (bool panorama : {false, true}) {
    CJP6Loader loader;
    loader.CheckVersion("v2.00.00");
    if (loader.OpenRead("input")) {
      // Surfaces of the header's size within reason; a picture larger than
      // its surface is refused by the decoder.
      const int32_t w = std::clamp(loader.GetWidth(), 1, 64);
      const int32_t h = std::clamp(loader.GetHeight(), 1, 64);
      CBufferSurface face(w, h, CPixelFormat::R8G8B8);
      CBufferSurface alpha(w, h, CPixelFormat::A8R8G8B8);
      CJP6Loader::PanoramaFace read;
      for (int i = 0; i < 7; ++i) {
        if (panorama) {
          if (!loader.ReadPanoramaFace(read)) break;
          const CSurfaceView view{alpha.data, alpha.width, alpha.height, alpha.pitch, 32};
          CJP6Loader::DecodePanoramaFace(read, view, true);
          continue;
        }
        loader.ReadFace(&face);
        loader.ReadExtra(&alpha, CJP6Loader::kAlpha);
        loader.ReadExtra(&alpha, CJP6Loader::kDepth);
        loader.ReadExtra(&alpha, CJP6Loader::kJpeg);
      }
    }
    loader.Close();
  }
  return 0;
}
