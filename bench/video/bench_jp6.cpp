// One panorama: six 1024 x 1024 faces read from a JP6 file and decoded into
// 32-bit pixels under their alpha planes, as the panorama item loads them.
// The anchor, measured in the same run, is libjpeg-turbo alone decoding the
// same six JPEG streams from memory into 32-bit pixels.
//
// Targets: one face after another at most 1.15 times the anchor; the six
// faces decoded side by side under 20 ms (wall time). The machine may be
// loaded: BM_Jp6PanoramaAgainstTheAnchor gives all the figures of one run
// side by side, as medians over its iterations.
#include "bench/support/side_by_side.h"
#include "engine/render/surface.h"
#include "engine/video/convert.h"
#include "engine/video/jp6_loader.h"
#include "platform/jpeg/jpeg.h"

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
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

// The faces' JPEG streams, in the order they were written.
std::vector<std::vector<uint8_t>>& FaceStreams() {
  static std::vector<std::vector<uint8_t>> streams;
  return streams;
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
    if (FaceStreams().size() < 6) FaceStreams().push_back(jpg);
    writer.WriteChunk(CJP6Loader::kJpeg, jpg.data(), static_cast<uint32_t>(jpg.size()));
    writer.WriteChunk(CJP6Loader::kAlpha, alpha.data(), static_cast<uint32_t>(alpha.size()));
  }
  writer.FinishWrite();
  writer.Close();
  return path;
}

// The anchor: the library alone, one face after another, into the same
// kind of 32-bit pixels.
void DecodeWithTheLibraryAlone(std::vector<uint8_t>& pixels) {
  for (const std::vector<uint8_t>& jpg : FaceStreams()) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpg.data(), static_cast<unsigned long>(jpg.size()));
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&d);
    JSAMPROW rows[16];
    while (d.output_scanline < d.output_height) {
      const JDIMENSION n = std::min<JDIMENSION>(16, d.output_height - d.output_scanline);
      for (JDIMENSION i = 0; i < n; ++i) rows[i] = &pixels[size_t(d.output_scanline + i) * kSide * 4];
      jpeg_read_scanlines(&d, rows, n);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
  }
  benchmark::DoNotOptimize(pixels.data());
}

CSurfaceView ViewOfBuffer(CBufferSurface& surface) {
  return {surface.data, surface.width, surface.height, surface.pitch,
          static_cast<int32_t>(surface.format.GetBitsPerPixel())};
}

// The panorama item's way, one face after another: the file read face by
// face, each decoded straight into 32-bit pixels under its alpha plane.
bool ReadPanoramaOneFaceAfterAnother(const std::string& path, CBufferSurface& screen) {
  CJP6Loader loader;
  loader.CheckVersion("v2.00.00");
  if (!loader.OpenRead(path.c_str())) return false;
  for (int n = 0; n < 6; ++n) {
    CJP6Loader::PanoramaFace face;
    loader.ReadPanoramaFace(face);
    CJP6Loader::DecodePanoramaFace(face, ViewOfBuffer(screen), true);
  }
  loader.Close();
  benchmark::DoNotOptimize(screen.data);
  return true;
}

double Milliseconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}
double WallMilliseconds() { return Milliseconds(CLOCK_MONOTONIC); }
using bench::Median;
using bench::ThreadCpuMilliseconds;

void BM_Anchor_LibjpegTurboSixFaces(benchmark::State& state) {
  const std::string path = MakePanorama();
  std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
  for (auto _ : state) DecodeWithTheLibraryAlone(pixels);
  std::filesystem::remove(path);
}

void BM_Jp6PanoramaOneFaceAfterAnother(benchmark::State& state) {
  const std::string path = MakePanorama();
  CBufferSurface screen(kSide, kSide, CPixelFormat::A8R8G8B8);
  for (auto _ : state)
    if (!ReadPanoramaOneFaceAfterAnother(path, screen)) state.SkipWithError("cannot open the panorama");
  std::filesystem::remove(path);
}

// The panorama item's way with the six faces decoded side by side, one
// thread each: the file is read face by face, then each face decoded on its
// own thread. Returns the wall time in milliseconds; `critical` gets the
// reading's CPU time plus the longest face's, which is the wall time when a
// core is free for each face.
struct SideBySide {
  std::vector<std::unique_ptr<CBufferSurface>> screens;
  SideBySide() {
    for (int n = 0; n < 6; ++n) screens.push_back(std::make_unique<CBufferSurface>(kSide, kSide, CPixelFormat::A8R8G8B8));
  }
  double Run(const std::string& path, double& critical) {
    const double wallStart = WallMilliseconds();
    const double start = ThreadCpuMilliseconds();
    CJP6Loader loader;
    loader.CheckVersion("v2.00.00");
    if (!loader.OpenRead(path.c_str())) return -1;
    CJP6Loader::PanoramaFace faces[6];
    for (int n = 0; n < 6; ++n) loader.ReadPanoramaFace(faces[n]);
    loader.Close();
    const double reading = ThreadCpuMilliseconds() - start;
    double faceTimes[6] = {};
    std::vector<std::thread> decoders;
    for (int n = 0; n < 6; ++n)
      decoders.emplace_back([&, n] {
        const double faceStart = ThreadCpuMilliseconds();
        CJP6Loader::DecodePanoramaFace(faces[n], ViewOfBuffer(*screens[size_t(n)]), true);
        faceTimes[n] = ThreadCpuMilliseconds() - faceStart;
      });
    for (std::thread& decoder : decoders) decoder.join();
    benchmark::DoNotOptimize(screens[0]->data);
    critical = reading + *std::max_element(faceTimes, faceTimes + 6);
    return WallMilliseconds() - wallStart;
  }
};

// The figures side by side in one run: in each iteration the anchor, the
// panorama one face after another (both on this thread's CPU clock, their
// order alternating, so that a load that comes and goes weighs on both
// alike) and the panorama with its faces side by side (wall time). The
// counters give the medians over the iterations: anchor_ms, panorama_ms,
// their ratio (target: at most 1.15), side_by_side_ms (target: under 20)
// and its critical path.
void BM_Jp6PanoramaAgainstTheAnchor(benchmark::State& state) {
  const std::string path = MakePanorama();
  std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
  CBufferSurface screen(kSide, kSide, CPixelFormat::A8R8G8B8);
  SideBySide sideBySide;
  std::vector<double> anchor, panorama, wall, critical;
  bool anchorFirst = true;
  for (auto _ : state) {
    double a = 0, p = 0;
    for (int turn = 0; turn < 2; ++turn) {
      const double start = ThreadCpuMilliseconds();
      if ((turn == 0) == anchorFirst) {
        DecodeWithTheLibraryAlone(pixels);
        a = ThreadCpuMilliseconds() - start;
      } else {
        if (!ReadPanoramaOneFaceAfterAnother(path, screen)) state.SkipWithError("cannot open the panorama");
        p = ThreadCpuMilliseconds() - start;
      }
    }
    anchorFirst = !anchorFirst;
    double path6 = 0;
    const double w = sideBySide.Run(path, path6);
    if (w < 0) state.SkipWithError("cannot open the panorama");
    anchor.push_back(a);
    panorama.push_back(p);
    wall.push_back(w);
    critical.push_back(path6);
  }
  state.counters["anchor_ms"] = Median(anchor);
  state.counters["panorama_ms"] = Median(panorama);
  state.counters["ratio"] = bench::MedianRatio(panorama, anchor);
  state.counters["side_by_side_ms"] = Median(wall);
  state.counters["side_by_side_critical_ms"] = Median(critical);
  std::filesystem::remove(path);
}

// The earlier way, for comparison: 24-bit faces converted to 32 bits, then
// the alpha plane read into them.
void BM_Jp6PanoramaThrough24Bits(benchmark::State& state) {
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

}  // namespace

BENCHMARK(BM_Anchor_LibjpegTurboSixFaces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jp6PanoramaOneFaceAfterAnother)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jp6PanoramaAgainstTheAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jp6PanoramaThrough24Bits)->Unit(benchmark::kMillisecond);
