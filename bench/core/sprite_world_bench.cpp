// A panorama scene of a level with a sprite world of twenty animated
// sprites, drawn at 1024 x 768 by a whole core on the headless display:
// the wall time of a presented frame (the frame rate the player sees) and
// the main thread's processor time per frame, the renderer's threads apart;
// the argument is the number of sprites (0: the panorama alone).
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/items/warp_item.h"
#include "engine/render/display.h"
#include "engine/world/scene.h"
#include "tests/support/core_fixture.h"
#include "tests/support/panorama_level.h"
#include "tests/support/sprite_level.h"

namespace {

constexpr int kSprites = 20;

std::filesystem::path Home() {
  static const std::filesystem::path home = [] {
    auto path = std::filesystem::temp_directory_path() / ("orvex_bench_spw_" + std::to_string(getpid()));
    coretest::WriteCoreData(path, "bScreenResolution=2\r\n");
    const std::filesystem::path data = path / "CMN" / "CMN";
    auto put = [&](const std::string& name, const auto& bytes) {
      coretest::WriteFile(data / name, std::string(bytes.begin(), bytes.end()));
    };
    for (const auto& [name, tga] : panorama_level::TgaCube("Warp/Room", 64)) put(name, tga);
    put("Scp/Room.scp", std::string("ROOM = {}\nfunction ROOM:Initialize() return 1 end\n"
                                    "function ROOM.UnInitialize() return 1 end\n"));
    // Twenty sprites spread over the front face, each a 48-pixel square
    // that moves along twelve frames of a loop played for ever.
    std::vector<level_tool::Item> items{panorama_level::Panorama("pano", "Warp\\Roomft_000.tga")};
    for (int i = 0; i < kSprites; ++i) {
      std::vector<sprite_level::Square> frames;
      for (int f = 0; f < 12; ++f)
        frames.push_back(sprite_level::Square{0, 60 + 80 * (i % 5) + 4 * f, 80 + 90 * (i / 5), 48,
                                              0xFF000000u | uint32_t(0x101010 * (i % 15 + 1))});
      const std::string file = "Spr/KL" + std::string(1, char('a' + i)) + "A01.spw";
      put(file, sprite_level::SquareWorld(frames));
      const std::string name = "Sprite" + std::to_string(i);
      items.push_back(sprite_level::SpriteWorld(name, "Spr\\KL" + std::string(1, char('a' + i)) + "A01.spw",
                                                {sprite_level::LoopState{"Idle", 0, 11, -1, true}}, "Idle"));
    }
    level_tool::Scene scene;
    scene.name = "Warp_1";
    scene.script = "Scp\\Room.scp";
    scene.items = std::move(items);
    // The same panorama alone, for comparison.
    level_tool::Scene bare;
    bare.name = "Warp_0";
    bare.script = scene.script;
    bare.items = {scene.items.front()};
    level_tool::Decor decor;
    decor.name = "Harbour";
    decor.scenes.push_back(std::move(scene));
    decor.scenes.push_back(std::move(bare));
    level_tool::Level level;
    level.name = "Town";
    level.decors.push_back(std::move(decor));
    put("lvl/bench.lvl", level_tool::Write(level));
    std::atexit([] {
      std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                  ("orvex_bench_spw_" + std::to_string(getpid())));
    });
    return path;
  }();
  return home;
}

// Processor time of the calling thread, seconds.
double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void PanoramaWithTwentySprites(benchmark::State& state) {
  coretest::CProbeCore* core = nullptr;
  // An interface without texts: the frame is the scene's.
  if (!coretest::StartFrameCore(Home(), new CInterface(1024, 768), core)) state.SkipWithError("Create failed");
  core->QueueLoadLevel("lvl\\bench.lvl");
  const size_t sprites = size_t(state.range(0));
  core->QueueSetCurLevel("Town", "Harbour", sprites ? "Warp_1" : "Warp_0", "");
  core->RunFrames(3);
  CScene* scene = core->GetCurScenePtr();
  if (!scene || scene->GetSpriteItems().size() != sprites || core->GetScreenWidth() != 1024) {
    state.SkipWithError("the scene is not current");
  } else if (auto* pano = dynamic_cast<CWarpItem*>(scene->GetSceneItem())) {
    CCameraRecord ahead;
    ahead.fieldOfView = 76.0f * 3.1415927f / 180.0f;
    pano->CenterCameraOn(ahead, false);
  }
  const double cpuStart = ThreadSeconds();
  for (auto _ : state) core->RunFrames(1);
  const double frames = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  // The frame rate the player sees and this thread's processor time per
  // frame; the goal is 60 frames a second with under 2 ms of it.
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["main_cpu_ms/frame"] = (ThreadSeconds() - cpuStart) * 1000.0 / frames;
  coretest::EndCore();
}
BENCHMARK(PanoramaWithTwentySprites)->Arg(kSprites)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
// The same with the time of every thread, the renderer's own among them.
BENCHMARK(PanoramaWithTwentySprites)
    ->Name("PanoramaWithTwentySprites/AllThreads")
    ->Arg(kSprites)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
