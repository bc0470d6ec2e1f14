// A scripted run of the bundled sample is the same on a fast and on a slow
// machine: every clock the game reads follows the presented frames, so the
// same script reaches the same state at the same frame. The program runs
// one script twice, the second time with frames made slower than the
// sound's real time (ORVEX_SLOW_FRAMES), and both runs' reports and kept
// frames must agree. (Each clock's own test is with the platform's: the
// counter's and the millisecond time's with the harness, the voices' with
// the mixer, the timers' with the multimedia timers.)
#include "tests/game/core/sample_fixture.h"

namespace {

using sampletest::Picture;
using sampletest::SamplePlay;

// The report's lines but the one that carries the wall clock: the date in
// the log's heading.
std::vector<std::string> ReportLines(const std::string& report) {
  std::istringstream in(report);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("// Debugging : ", 0) != 0) lines.push_back(line);
  return lines;
}

// New game; the workshop opened at once, where the tool kit fades in and
// the workshop closes by itself; the portrait's conversation, its first
// voiced line skipped, the second left to play.
constexpr char kScript[] =
    "200 move 512 444\n205 down left\n207 up left\n"
    "240 move 150 120\n250 down right\n252 up right\n"
    "430 move 170 350\n440 down left\n442 up left\n"
    "520 key space\n";
constexpr int kFrames = 820;
constexpr int kShots[] = {300, 340, 380, 420, 600, 700, kFrames - 1};

TEST_F(SamplePlay, AScriptsRunIsTheSameOnASlowMachine) {
  std::string script = kScript;
  for (int frame : kShots) script += KeepFrame(frame);
  struct Run {
    std::vector<std::string> report;
    std::vector<Picture> shots;
  };
  const auto play = [&](const char* slow) {
    // Each run on a fresh copy of the sample: the first leaves its players' folder.
    fs::remove_all(dir_.path() / "sample");
    sample::CopyInstallation(ORVEX_SAMPLE_DIR, dir_.path() / "sample");
    if (slow) setenv("ORVEX_SLOW_FRAMES", slow, 1);
    const int code = Play(script, kFrames);
    unsetenv("ORVEX_SLOW_FRAMES");
    Run run;
    EXPECT_EQ(code, 0) << Report();
    run.report = ReportLines(Report());
    for (int frame : kShots) run.shots.push_back(Kept(frame));
    return run;
  };
  const Run quick = play(nullptr);
  const Run slow = play("40");
  EXPECT_GT(quick.report.size(), 8u);
  EXPECT_EQ(quick.report, slow.report);
  for (size_t i = 0; i < std::size(kShots); ++i) {
    SCOPED_TRACE("frame " + std::to_string(kShots[i]));
    EXPECT_EQ(quick.shots[i].width, slow.shots[i].width);
    EXPECT_TRUE(quick.shots[i].rgb == slow.shots[i].rgb);
  }
}

}  // namespace
