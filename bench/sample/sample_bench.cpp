// The bundled sample played by the real program, headless, five times (the
// medians are given): the program's own frame log (ORVEX_FRAME_LOG) gives
// the time from the start of the process to its first presented frame, the
// frame of the change to the hall's panorama (its interval and the main
// thread's CPU time; target: under 60 ms), the
// frames of the menus and those in the hall (their interval and the main
// thread's CPU time each; with LP_NUM_THREADS=0 the software renderer draws
// on that thread). ORVEX_BENCH_PROGRAM names another build of the program
// to measure, for a comparison in one run.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Frame {
  uint64_t number = 0;
  int64_t wall = 0, cpu = 0;  // microseconds
};

int64_t Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// A copy of the sample whose configuration names the copy's data root.
fs::path CopySample(const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy(ORVEX_SAMPLE_DIR, dir, fs::copy_options::recursive);
  const fs::path config = dir / "Bin" / "Release" / "config.ini";
  std::ifstream in(config, std::ios::binary);
  std::stringstream text;
  for (std::string line; std::getline(in, line);)
    text << (line.rfind("PATH=", 0) == 0 ? "PATH=" + (dir / "Datas").string() + "/\r" : line) << "\n";
  in.close();
  std::ofstream(config, std::ios::binary | std::ios::trunc) << text.str();
  return dir / "Bin" / "Release";
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void PlayTheHall(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("orvex_bench_sample_" + std::to_string(getpid()));
  const fs::path home = CopySample(dir / "sample");
  const fs::path input = dir / "input.txt", log = dir / "frames.txt";
  // "New game" once the menus are up; the hall is entered a few frames later.
  constexpr uint64_t kClick = 205, kLast = 600;
  std::ofstream(input) << "200 move 512 444\n" << kClick << " down left\n207 up left\n";
  const char* other = std::getenv("ORVEX_BENCH_PROGRAM");
  const std::string program = other && *other ? other : ORVEX_PROGRAM;
  std::map<std::string, std::vector<double>> runs;
  for (auto _ : state) {
    const int64_t start = Now();
    const pid_t child = fork();
    if (child == 0) {
      setenv("SDL_VIDEODRIVER", "offscreen", 0);
      setenv("SDL_AUDIODRIVER", "dummy", 0);
      setenv("ORVEX_HOME", home.c_str(), 1);
      setenv("ORVEX_FRAMES", std::to_string(kLast).c_str(), 1);
      setenv("ORVEX_INPUT_SCRIPT", input.c_str(), 1);
      setenv("ORVEX_FRAME_LOG", log.c_str(), 1);
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the program did not end by its frame limit");
      break;
    }
    std::vector<Frame> frames;
    std::ifstream in(log);
    for (Frame f; in >> f.number >> f.wall >> f.cpu;) frames.push_back(f);
    if (frames.size() < kLast) {
      state.SkipWithError("the frame log is short");
      break;
    }
    // The change of place: the frame after the click in which the main
    // thread worked longest (the hall is loaded there), its interval and
    // CPU time; and the longest interval after the click, which a passing
    // load on a shared machine may set anywhere.
    double change = 0.0, change_cpu = 0.0, longest = 0.0;
    for (size_t i = kClick; i < frames.size(); ++i) {
      const double wall = double(frames[i].wall - frames[i - 1].wall) / 1000.0;
      const double cpu = double(frames[i].cpu - frames[i - 1].cpu) / 1000.0;
      longest = std::max(longest, wall);
      if (cpu > change_cpu) {
        change_cpu = cpu;
        change = wall;
      }
    }
    // The menus: the 100 frames before the pointer moves.
    std::vector<double> menu_cpu;
    for (size_t i = kClick - 105; i < kClick - 5; ++i)
      menu_cpu.push_back(double(frames[i].cpu - frames[i - 1].cpu) / 1000.0);
    // The hall: the last 200 frames.
    std::vector<double> interval, cpu;
    for (size_t i = frames.size() - 200; i < frames.size(); ++i) {
      interval.push_back(double(frames[i].wall - frames[i - 1].wall) / 1000.0);
      cpu.push_back(double(frames[i].cpu - frames[i - 1].cpu) / 1000.0);
    }
    runs["startup_ms"].push_back(double(frames.front().wall - start) / 1000.0);
    runs["change_ms"].push_back(change);
    runs["change_cpu_ms"].push_back(change_cpu);
    runs["longest_after_click_ms"].push_back(longest);
    runs["menu_cpu_ms"].push_back(Median(menu_cpu));
    runs["hall_frame_ms"].push_back(Median(interval));
    runs["hall_cpu_ms"].push_back(Median(cpu));
  }
  // The medians of the runs: the machine may be shared.
  for (const auto& [name, values] : runs) state.counters[name] = Median(values);
  state.counters["hall_fps"] = 1000.0 / std::max(Median(runs["hall_frame_ms"]), 1e-3);
  fs::remove_all(dir);
}
BENCHMARK(PlayTheHall)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
