// The assembled engine on the headless display: start-up of a whole core to
// its first presented frame, and the frame of an interface with fifty texts.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "engine/core/core.h"
#include "engine/render/display.h"
#include "tests/support/core_fixture.h"

namespace {

std::filesystem::path Home() {
  static const std::filesystem::path home = [] {
    auto path = std::filesystem::temp_directory_path() / ("orvex_bench_core_" + std::to_string(getpid()));
    coretest::WriteCoreData(path);
    std::atexit([] { std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                                 ("orvex_bench_core_" + std::to_string(getpid()))); });
    return path;
  }();
  return home;
}

void StartUpToFirstFrame(benchmark::State& state) {
  const std::filesystem::path home = Home();
  for (auto _ : state) {
    auto* core = new coretest::CProbeCore();
    core->keepPixels = false;
    SetCoreInstance(core);
    coretest::CCoreFixtureParams params;
    CCoreCreateParams create = params.Make(home, new coretest::CLabelInterface());
    if (!core->Create(&create)) state.SkipWithError("Create failed");
    core->RunFrames(1);
    state.PauseTiming();
    SetCoreInstance(nullptr);
    CDisplay::Destroy();
    state.ResumeTiming();
  }
}
BENCHMARK(StartUpToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

void FrameOfFiftyTexts(benchmark::State& state) {
  coretest::CProbeCore* core = nullptr;
  if (!coretest::StartFrameCore(Home(), new coretest::CLabelInterface(50), core)) state.SkipWithError("Create failed");
  core->RunFrames(3);
  for (auto _ : state) core->RunFrames(1);
  SetCoreInstance(nullptr);
  CDisplay::Destroy();
}
BENCHMARK(FrameOfFiftyTexts)->Unit(benchmark::kMillisecond);
// The same with the time of every thread, the renderer's own among them.
BENCHMARK(FrameOfFiftyTexts)
    ->Name("FrameOfFiftyTexts/AllThreads")
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
