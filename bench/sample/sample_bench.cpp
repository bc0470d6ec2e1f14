// The bundled sample played by the real program, headless, room by room:
// the program's own frame log (ORVEX_FRAME_LOG) gives the time from the
// start of the process to its first presented frame, and for each room of
// the table below the longest frame of the change into it (its interval and
// the main thread's CPU time) and its steady frames (their rate and the
// main thread's CPU time each; with LP_NUM_THREADS=0 the software renderer
// draws on that thread). Five runs; the medians are given.
//
// ORVEX_BENCH_PROGRAM names the program of another build, the anchor: each
// iteration then plays the anchor, then this build's program (A B A B ...),
// each on a copy of the sample its own build made (the anchor's is found
// beside its program, or named by ORVEX_BENCH_SAMPLE), and every figure is
// given for both with their ratio (ours / anchor, the median of the
// iterations' ratios).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/sample/other_build.h"
#include "bench/support/compare.h"
#include "tools/sample/sample_copy.h"

namespace fs = std::filesystem;

namespace {

// A room as the run visits it: the input that leads there from the room
// before (its frames counted from the room's first frame of the table), and
// the frames the room is given. The first half of them holds the change,
// the last 60 frames are its steady frames. A new room is one more line,
// its way in reached from the room of the line before.
struct Room {
  const char* name;
  const char* way;
  int frames;
};

// The hall's turn round: the pointer at the middle of the screen's bottom
// edge turns the view at once to the wall behind, then back into the
// middle.
#define TURN_ROUND "0 move 512 760\n2 move 512 384\n"

constexpr Room kRooms[] = {
    // The opening card for two seconds, then the menus.
    {"menus", "", 200},
    // "New game".
    {"hall", "0 move 512 444\n5 down left\n7 up left\n", 160},
    // Turned round, the notes board on the hall's back wall opens the
    // house's notes, a media viewer page.
    {"notes", TURN_ROUND "15 move 512 384\n25 down left\n27 up left\n", 160},
    // Its "Close" button: the hall, facing the notes board.
    {"hall_from_notes", "0 move 816 684\n10 down left\n12 up left\n", 160},
    // Turned round, the sign over the great clock turns the view to the
    // arch in the east wall, into the music room (a fixed 3D view).
    {"room3d",
     TURN_ROUND "20 move 890 110\n30 down left\n32 up left\n70 move 512 500\n74 down left\n76 up left\n",
     200},
    // The music room's door back: the hall, facing the arch.
    {"hall_from_room3d", "0 move 810 450\n10 down left\n12 up left\n", 160},
    // Turned round to the study's door.
    {"study", TURN_ROUND "20 move 500 400\n30 down left\n32 up left\n", 160},
    // The sign on the study's wall turns the view to the east door, the
    // stairs up to the tower (the second level, a JP6 panorama).
    {"tower", "0 move 780 180\n10 down left\n12 up left\n40 move 512 384\n50 down left\n52 up left\n", 200},
    // The stair door down: the study, facing the tower's door.
    {"study_from_tower", "0 move 200 450\n10 down left\n12 up left\n", 160},
};

#undef TURN_ROUND
constexpr int kSteady = 60;

struct Frame {
  uint64_t number = 0;
  int64_t wall = 0, cpu = 0;  // microseconds
};

int64_t Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// A fresh copy of a build's sample whose configuration names the copy's data
// root.
fs::path CopySample(const fs::path& from, const fs::path& dir) {
  fs::remove_all(dir);
  return sample::CopyInstallation(from, dir);
}

using bench::Median;

// The table's ways as one input script, each shifted to its room's first frame.
std::string Script() {
  std::ostringstream out;
  int start = 0;
  for (const Room& room : kRooms) {
    std::istringstream way(room.way);
    for (std::string line; std::getline(way, line);) {
      std::istringstream words(line);
      int frame = 0;
      std::string rest;
      words >> frame;
      std::getline(words, rest);
      out << start + frame << rest << "\n";
    }
    start += room.frames;
  }
  return out.str();
}

// A program that plays the rooms, on its own copy of a sample, and the
// figures of its runs.
struct Player {
  std::string program;
  fs::path home;
  bench::Runs runs;
};

// One play of the rooms by `player`, its figures added to its runs; the
// input script and the frame log are the run's files. Returns what went
// wrong, or null.
const char* PlayOnce(Player& player, const fs::path& input, const fs::path& log, size_t last) {
  bench::Runs& runs = player.runs;
  const int64_t start = Now();
  const pid_t child = fork();
  if (child == 0) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("ORVEX_SKIP_CPU_CLOCK", "1", 1);
    setenv("ORVEX_HOME", player.home.c_str(), 1);
    setenv("ORVEX_FRAMES", std::to_string(last).c_str(), 1);
    setenv("ORVEX_INPUT_SCRIPT", input.c_str(), 1);
    setenv("ORVEX_FRAME_LOG", log.c_str(), 1);
    execl(player.program.c_str(), player.program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the program did not end by its frame limit";
  std::vector<Frame> frames;
  std::ifstream in(log);
  for (Frame f; in >> f.number >> f.wall >> f.cpu;) frames.push_back(f);
  if (frames.size() < last) return "the frame log is short";
  runs["startup_ms"].push_back(double(frames.front().wall - start) / 1000.0);
  const auto interval = [&](size_t i) { return double(frames[i].wall - frames[i - 1].wall) / 1000.0; };
  const auto cpu = [&](size_t i) { return double(frames[i].cpu - frames[i - 1].cpu) / 1000.0; };
  size_t first = 0;
  for (const Room& room : kRooms) {
    const size_t end = first + size_t(room.frames);
    const std::string name = room.name;
    // The change: in the room's first half, the frame in which the main
    // thread worked longest (the room is loaded there), its interval and
    // CPU time; and the longest interval there, which a passing load on a
    // shared machine may set anywhere (the first room has the start-up).
    if (first > 0) {
      double change = 0.0, change_cpu = 0.0, longest = 0.0;
      for (size_t i = first; i < first + size_t(room.frames) / 2; ++i) {
        longest = std::max(longest, interval(i));
        if (cpu(i) > change_cpu) {
          change_cpu = cpu(i);
          change = interval(i);
        }
      }
      runs[name + "_change_ms"].push_back(change);
      runs[name + "_change_cpu_ms"].push_back(change_cpu);
      runs[name + "_longest_ms"].push_back(longest);
    }
    std::vector<double> intervals, cpus;
    for (size_t i = end - kSteady; i < end; ++i) {
      intervals.push_back(interval(i));
      cpus.push_back(cpu(i));
    }
    const double frame = Median(intervals);
    runs[name + "_frame_ms"].push_back(frame);
    runs[name + "_cpu_ms"].push_back(Median(cpus));
    // Over an odd number of runs the median rate is the median frame's.
    runs[name + "_fps"].push_back(1000.0 / std::max(frame, 1e-3));
    first = end;
  }
  return nullptr;
}

// The figures of both programs, one a line, and their ratio.
void PrintComparison(const Player& anchor, const Player& ours, const std::vector<bench::Compared>& figures) {
  std::printf("anchor: %s\nours:   %s\n%-32s %12s %12s %8s\n", anchor.program.c_str(), ours.program.c_str(),
              "figure", "anchor", "ours", "ratio");
  for (const bench::Compared& f : figures)
    std::printf("%-32s %12.3f %12.3f %8.3f\n", f.name.c_str(), f.anchor, f.ours, f.ratio);
  std::fflush(stdout);
}

void PlayTheRooms(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("orvex_bench_sample_" + std::to_string(getpid()));
  const fs::path input = dir / "input.txt", log = dir / "frames.txt";
  // The anchor, when one is named, plays first in every iteration.
  std::vector<Player> players;
  const char* other = std::getenv("ORVEX_BENCH_PROGRAM");
  if (other && *other) {
    const fs::path sample = bench::OtherBuildSample(other, std::getenv("ORVEX_BENCH_SAMPLE"));
    const char* missing = nullptr;
    if (!fs::exists(other)) {
      std::fprintf(stderr, "bench_sample: ORVEX_BENCH_PROGRAM names no program: %s\n", other);
      missing = "the anchor's program is missing";
    } else if (!fs::exists(sample / "Bin" / "Release" / "config.ini")) {
      std::fprintf(stderr,
                   "bench_sample: the anchor's sample is missing: no Bin/Release/config.ini in %s; build that "
                   "build's orvex_sample target, or name its sample folder with ORVEX_BENCH_SAMPLE\n",
                   sample.c_str());
      missing = "the anchor's sample is missing";
    }
    if (missing) {
      state.SkipWithError(missing);
      return;
    }
    players.push_back({other, CopySample(sample, dir / "anchor"), {}});
  }
  players.push_back({ORVEX_PROGRAM, CopySample(ORVEX_SAMPLE_DIR, dir / "sample"), {}});
  std::ofstream(input) << Script();
  size_t last = 0;
  for (const Room& room : kRooms) last += size_t(room.frames);
  bool failed = false;
  for (auto _ : state) {
    for (Player& player : players) {
      if (const char* error = PlayOnce(player, input, log, last)) {
        std::fprintf(stderr, "bench_sample: %s: %s\n", player.program.c_str(), error);
        state.SkipWithError(error);
        failed = true;
        break;
      }
    }
    if (failed) break;
  }
  // The medians of the runs: the machine may be shared.
  const Player& ours = players.back();
  if (players.size() == 1) {
    for (const auto& [name, values] : ours.runs) state.counters[name] = Median(values);
  } else if (!failed) {
    const std::vector<bench::Compared> figures = bench::Compare(players.front().runs, ours.runs);
    for (const bench::Compared& f : figures) {
      state.counters[f.name] = f.ours;
      state.counters[f.name + "_anchor"] = f.anchor;
      state.counters[f.name + "_ratio"] = f.ratio;
    }
    PrintComparison(players.front(), ours, figures);
  }
  fs::remove_all(dir);
}
BENCHMARK(PlayTheRooms)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
