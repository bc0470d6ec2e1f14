// A 640 x 480 movie at 25 frames per second on one core of the machine: the
// time to decode one MPEG-4 frame, the time to present one through the
// movie item (upload into the screen texture, draw, present), and a whole
// movie played through the core's video command, which must keep up with
// the movie's rate (40 ms per frame) without dropping a frame.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/task.h"
#include "engine/core/core.h"
#include "engine/render/display.h"
#include "engine/ui/movie_item.h"
#include "engine/video/hnm_movie.h"
#include "tests/support/core_fixture.h"
#include "tools/video/hnm_writer.h"

namespace {

constexpr int32_t kW = 640, kH = 480, kFrames = 100;

// Everything, the decoding and rendering threads included, on one core.
const bool g_pinned = [] {
  setenv("LP_NUM_THREADS", "0", 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  const int cpu = sched_getcpu();
  CPU_SET(cpu < 0 ? 0 : cpu, &one);
  return sched_setaffinity(0, sizeof one, &one) == 0;
}();

// A picture with movement and detail: shaded bands that scroll, and noise.
std::vector<uint8_t> Picture(int32_t k) {
  std::vector<uint8_t> px(size_t(kW) * kH * 3);
  uint32_t noise = 777u + uint32_t(k);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      noise = noise * 1103515245u + 12345u;
      const int n = int((noise >> 16) & 7) - 4;
      uint8_t* p = &px[(size_t(y) * kW + size_t(x)) * 3];
      p[0] = uint8_t(std::clamp(128 + int(90 * std::sin((x + 4 * k) * 0.02)) + n, 0, 255));
      p[1] = uint8_t(std::clamp((x + y + 3 * k) / 5 % 256 + n, 0, 255));
      p[2] = uint8_t(std::clamp(128 + int(90 * std::cos((y - 2 * k) * 0.015)) + n, 0, 255));
    }
  return px;
}

std::filesystem::path Home() {
  static const std::filesystem::path home = [] {
    auto path = std::filesystem::temp_directory_path() / ("orvex_bench_movie_" + std::to_string(getpid()));
    coretest::WriteCoreData(path);
    hnm_tools::CHnmWriter writer;
    writer.width = kW;
    writer.height = kH;
    writer.frameDuration = 8;  // 25 frames per second
    hnm_tools::CXvidEncoder encoder(kW, kH, 4);
    for (int32_t k = 0; k < kFrames; ++k) {
      hnm_tools::Chunk chunk;
      chunk.payload = encoder.Encode(Picture(k).data());
      writer.AddFrame({chunk});
    }
    writer.Save((path / "CMN" / "CMN" / "Bench.hnm").string());
    std::atexit([] {
      std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                  ("orvex_bench_movie_" + std::to_string(getpid())));
    });
    return path;
  }();
  return home;
}

// A core started on the bench's data with the movie queued and started.
coretest::CProbeCore* StartCore(benchmark::State& state) {
  auto* core = new coretest::CProbeCore();
  core->keepPixels = false;
  SetCoreInstance(core);
  coretest::CCoreFixtureParams params;
  CCoreCreateParams create = params.Make(Home(), new CInterface(kW, kH));
  if (!core->Create(&create)) state.SkipWithError("Create failed");
  core->RunFrames(2);
  core->QueuePlayVideo("Bench.hnm", -1, -1, -1, -1, "", 0xFF000000u);
  for (int tick = 0; tick < 400 && !core->GetDeferredCommands().empty(); ++tick) RunDueTasks();
  if (!core->GetVideoItem()) state.SkipWithError("the movie did not start");
  return core;
}

void EndCore() {
  SetCoreInstance(nullptr);
  CDisplay::Destroy();
}

// One MPEG-4 frame decoded by the player, paced by the bench.
void DecodeFrame(benchmark::State& state) {
  const std::string path = (Home() / "CMN" / "CMN" / "Bench.hnm").string();
  CHnmPlayer::SetManualTimer(true);
  std::vector<uint8_t> target(size_t(kW) * kH * 4);
  auto player = std::make_unique<CHnmPlayer>();
  auto open = [&] {
    player = std::make_unique<CHnmPlayer>();
    player->Init(CHnmPlayer::kInterfaceVersion, 0, static_cast<CHnmSoundOutput*>(nullptr));
    player->Open(path.c_str(), 0);
    player->CreateFrameEvent();
    player->Play(target.data(), CHnmMovie::kSlotCount);
  };
  open();
  for (auto _ : state) {
    if (player->GetDecodeIndex() >= kFrames - 1) {
      state.PauseTiming();
      open();
      state.ResumeTiming();
    }
    // The reader thread has the frame ready; the tick decodes it.
    player->ManualTick();
  }
  player.reset();
  CHnmPlayer::SetManualTimer(false);
  state.counters["budget_ms"] = 40;
}
BENCHMARK(DecodeFrame)->Unit(benchmark::kMillisecond);

// One frame presented through the movie item: the picture converted into
// the screen texture, drawn over the screen and presented. The wait for
// the movie's next frame is not counted.
void PresentFrame(benchmark::State& state) {
  coretest::CProbeCore* core = StartCore(state);
  CMovieItem* video = core->GetVideoItem();
  for (auto _ : state) {
    state.PauseTiming();
    if (!video || video->GetMovie()->GetState() != CMovie::kPlaying) {
      EndCore();
      core = StartCore(state);
      video = core->GetVideoItem();
    }
    CDisplay::BeginScene();
    if (video) video->Update(0);
    state.ResumeTiming();
    if (video) video->OnPaint();
    core->Present();
    CDisplay::EndScene();
  }
  EndCore();
  state.counters["budget_ms"] = 40;
}
BENCHMARK(PresentFrame)->Unit(benchmark::kMillisecond);

// The whole movie through the core's frames: its wall time against its
// length, and the movie frames that were never presented.
void PlayInRealTime(benchmark::State& state) {
  for (auto _ : state) {
    coretest::CProbeCore* core = StartCore(state);
    CMovieItem* video = core->GetVideoItem();
    const auto start = std::chrono::steady_clock::now();
    int32_t last = -1, dropped = 0, shown = 0;
    for (int tick = 0; tick < 20000 && core->IsVideoPlaying(); ++tick) {
      RunDueTasks();
      if (!core->GetVideoItem()) break;
      const int32_t current = video->GetMovie()->GetCurrentFrame();
      if (current != last) {
        if (last >= 0 && current > last + 1) dropped += current - last - 1;
        last = current;
        ++shown;
      }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    state.counters["movie_s"] = kFrames / 25.0;
    state.counters["wall_s"] = seconds;
    state.counters["frames_shown"] = shown;
    state.counters["frames_dropped"] = dropped;
    state.counters["one_core"] = g_pinned ? 1 : 0;
    EndCore();
  }
}
BENCHMARK(PlayInRealTime)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace
