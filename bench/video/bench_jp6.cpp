// One panorama: six 1024 x 1024 faces read from a JP6 file, decoded and
// brought into the 32-bit screen format, with their alpha planes. The
// target is under 60 ms per panorama on one core.
#include "engine/render/surface.h"
#include "engine/video/convert.h"
#include "engine/video/jp6_loader.h"
#include "platform/jpeg/jpeg.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int32_t kSide = 1024;

// A picture with the detail of a photograph: smooth shading plus fine noise.
std::vector<uint8_t> FacePixels(int face) {
  std::vector<uint8_t> px(static_cast<size_t>(kSide) * kSide * 3);
  uint32_t noise = 12345u + static_cast<uint32_t>(face);
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x) {
      noise = noise * 1103515245u + 12345u;
      const int n = static_cast<int>((noise >> 16) & 15) - 8;
      uint8_t* p = &px[(static_cast<size_t>(y) * kSide + x) * 3];
      p[0] = static_cast<uint8_t>(std::clamp(128 + static_cast<int>(100 * std::sin(x * 0.01 + face)) + n, 0, 255));
      p[1] = static_cast<uint8_t>(std::clamp((x + y) / 8 + n, 0, 255));
      p[2] = static_cast<uint8_t>(std::clamp(static_cast<int>(200 * std::cos(y * 0.007)) + n, 0, 255));
    }
  return px;
}

std::string MakePanorama() {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("bench_panorama_" + std::to_string(getpid()) + ".jp6"))
                               .string();
  CBufferSurface shape(kSide, kSide, CPixelFormat::R8G8B8);
  CJP6Loader writer;
  writer.CheckVersion("v2.00.00");
  writer.OpenWrite(path.c_str(), &shape);
  // Alpha: the top quarter transparent, the rest opaque, as runs of 256.
  std::vector<uint8_t> alpha;
  for (int i = 0; i < kSide * kSide / 256; ++i) {
    alpha.push_back(255);
    alpha.push_back(i < kSide * kSide / 1024 ? 0 : 255);
  }
  for (int face = 0; face < 6; ++face) {
    std::vector<uint8_t> jpg;
    JpegLib_Encode(FacePixels(face).data(), kSide, kSide, 3, 85, jpg);
    writer.WriteChunk(CJP6Loader::kJpeg, jpg.data(), static_cast<uint32_t>(jpg.size()));
    writer.WriteChunk(CJP6Loader::kAlpha, alpha.data(), static_cast<uint32_t>(alpha.size()));
  }
  writer.FinishWrite();
  writer.Close();
  return path;
}

void BM_Jp6Panorama(benchmark::State& state) {
  const std::string path = MakePanorama();
  CBufferSurface face(kSide, kSide, CPixelFormat::R8G8B8);
  CBufferSurface screen(kSide, kSide, CPixelFormat::A8R8G8B8);
  for (auto _ : state) {
    CJP6Loader loader;
    loader.CheckVersion("v2.00.00");
    if (!loader.OpenRead(path.c_str())) state.SkipWithError("cannot open the panorama");
    for (int n = 0; n < 6; ++n) {
      loader.ReadFace(&face);
      ConvertRgb24ToRgb32(face.data, screen.data, kSide, kSide, kSide);
      loader.ReadExtra(&screen, CJP6Loader::kAlpha);
    }
    loader.Close();
    benchmark::DoNotOptimize(screen.data);
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_Jp6Panorama)->Unit(benchmark::kMillisecond);

}  // namespace
