// The panorama at 1024 x 768 on the headless display: the time of one
// frame (update, cube drawing, presentation) with hardware and with software
// faces, and of the load of a six-face JP6 panorama of 1024-pixel faces (a
// scene change).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/file_manager.h"
#include "engine/items/items_seams.h"
#include "engine/items/warp_item.h"
#include "engine/render/display.h"
#include "engine/video/jp6_loader.h"
#include "engine/video/video_files.h"
#include "platform/win32/window.h"
#include "tools/video/hnm_writer.h"

namespace {

constexpr int32_t kWidth = 1024;
constexpr int32_t kHeight = 768;
constexpr int32_t kFace = 1024;

class BenchHost : public CItemsHost {
 public:
  bool hardware = true;
  CFileManager* files = nullptr;
  CFileManager* GetFileManager() override { return files; }
  int32_t GetScreenWidth() override { return kWidth; }
  int32_t GetScreenHeight() override { return kHeight; }
  int32_t GetDataSet() override { return 3; }
  bool IsHardware() override { return hardware; }
  void GetMousePosition(int32_t& x, int32_t& y) override { x = 2, y = kHeight / 2; }
};

// A data folder with one JP6 cube of textured faces, the file manager over
// it and the display open.
struct World {
  World() {
    root = std::filesystem::temp_directory_path() / ("orvex_bench_items_" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "CMN" / "CMN" / "Warp");
    WriteCube((root / "CMN" / "CMN" / "Warp" / "Bench.jp6").string());
    files.SetDataFolder("datas");
    files.SetRootFolder((root.string() + "/").c_str());
    files.AddFile("Warp\\Bench.jp6", CFileManager::kLooseLocation, 0);
    host.files = &files;
    access = std::make_unique<CFileManagerAccess>(&files);
    SetVideoFileAccess(access.get());
    SetItemsHost(&host);
    CDisplay::Create(CDisplaySettings(kWidth, kHeight, CPixelFormat::X8R8G8B8, CPixelFormat("d24s8").GetId(), 0));
  }
  ~World() {
    CWarpItem::FreeStatics();
    CDisplay::Destroy();
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    SetItemsHost(nullptr);
    SetVideoFileAccess(nullptr);
    std::filesystem::remove_all(root);
  }
  static void WriteCube(const std::string& path) {
    CJP6Loader writer;
    writer.CheckVersion("v2.00.00");
    CMemorySurface shape(kFace, kFace, CPixelFormat::R8G8B8);
    shape.VirtualLock(0);
    writer.OpenWrite(path.c_str(), &shape);
    for (int face = 0; face < 6; ++face) {
      std::vector<uint8_t> bgr(size_t(kFace) * kFace * 3);
      for (int32_t y = 0; y < kFace; ++y)
        for (int32_t x = 0; x < kFace; ++x) {
          uint8_t* p = &bgr[(size_t(y) * kFace + size_t(x)) * 3];
          p[0] = uint8_t(x ^ y), p[1] = uint8_t(face * 40 + y / 8), p[2] = uint8_t(x / 4);
        }
      const auto jpg = hnm_tools::EncodeJpeg(bgr.data(), kFace, kFace, 85);
      writer.WriteChunk(CJP6Loader::kJpeg, jpg.data(), uint32_t(jpg.size()));
    }
    writer.FinishWrite();
    writer.Close();
    shape.VirtualUnlock();
  }

  std::filesystem::path root;
  CFileManager files;
  std::unique_ptr<CFileManagerAccess> access;
  BenchHost host;
};

void Frame(benchmark::State& state, bool hardware) {
  World world;
  world.host.hardware = hardware;
  CWarpItem::SetDeadScreen(0.1f, 0.9f, 0.1f, 0.9f);
  CWarpItem::SetCameraScreen(0.0f, 1.0f, 0.0f, 1.0f);
  CWarpItem item;
  if (!item.Create("Pano", "Warp\\Bench.jp6", 0, 0, kWidth, kHeight)) {
    state.SkipWithError("the panorama did not load");
    return;
  }
  int32_t t = 0;
  // The first frame brings software faces to their textures.
  item.OnPaint();
  for (auto _ : state) {
    item.Update(t += 16);  // the mouse at the left edge: the view turns
    item.OnPaint();
    CDisplay::Present();
  }
}

void BM_PanoramaFrameHardwareFaces(benchmark::State& state) { Frame(state, true); }
void BM_PanoramaFrameSoftwareFaces(benchmark::State& state) { Frame(state, false); }

void Load(benchmark::State& state, bool hardware) {
  World world;
  world.host.hardware = hardware;
  for (auto _ : state) {
    CWarpItem item;
    if (!item.Create("Pano", "Warp\\Bench.jp6", 0, 0, kWidth, kHeight)) {
      state.SkipWithError("the panorama did not load");
      return;
    }
  }
}

void BM_LoadJp6PanoramaHardwareFaces(benchmark::State& state) { Load(state, true); }
void BM_LoadJp6PanoramaSoftwareFaces(benchmark::State& state) { Load(state, false); }

}  // namespace

BENCHMARK(BM_PanoramaFrameHardwareFaces)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PanoramaFrameSoftwareFaces)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadJp6PanoramaHardwareFaces)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadJp6PanoramaSoftwareFaces)->Unit(benchmark::kMillisecond)->UseRealTime();
