// The bundled sample played by the real program, headless: a copy of the
// sample as the run command builds it, the program run on it with an input
// script, its last frame and its report read back.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/files/test_util.h"
#include "tests/support/program_run.h"
#include "tools/sample/sample_copy.h"

namespace sampletest {

namespace fs = std::filesystem;

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  uint32_t At(int x, int y) const {
    const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
    return uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
  }
};

// A binary PPM as the device writes its screenshots.
inline bool ReadPpm(const fs::path& path, Picture& picture) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maximum = 0;
  in >> magic >> picture.width >> picture.height >> maximum;
  in.get();
  if (magic != "P6" || picture.width <= 0 || picture.height <= 0 || maximum != 255) return false;
  picture.rgb.resize(size_t(picture.width) * size_t(picture.height) * 3);
  in.read(reinterpret_cast<char*>(picture.rgb.data()), std::streamsize(picture.rgb.size()));
  return bool(in);
}

// Whether each channel of two 0xRRGGBB colours lies within `tolerance`.
inline bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

// Pixels of the rectangle [left, right) x [top, bottom) within `tolerance`
// of the colour.
inline int CountNear(const Picture& picture, int left, int top, int right, int bottom, uint32_t colour,
                     int tolerance) {
  int count = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) count += Near(picture.At(x, y), colour, tolerance) ? 1 : 0;
  return count;
}

// Whether `first` occurs in the text and `second` after it.
inline bool InOrder(const std::string& text, const std::string& first, const std::string& second) {
  const size_t at = text.find(first);
  return at != std::string::npos && text.find(second, at + first.size()) != std::string::npos;
}

// The report's error lines.
inline std::string ErrorLines(const std::string& report) {
  std::istringstream in(report);
  std::string out;
  for (std::string line; std::getline(in, line);)
    if (line.find("Erreur") != std::string::npos) out += line + "\n";
  return out;
}

inline std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// An input script written click by click: the pointer moves, the button
// goes down two frames later and up two frames after that.
struct Input {
  std::string text;
  Input& Move(int frame, int x, int y) {
    text += std::to_string(frame) + " move " + std::to_string(x) + " " + std::to_string(y) + "\n";
    return *this;
  }
  Input& Click(int frame, int x, int y, const char* button = "left") {
    Move(frame, x, y);
    text += std::to_string(frame + 2) + " down " + button + "\n";
    text += std::to_string(frame + 4) + " up " + button + "\n";
    return *this;
  }
  Input& Key(int frame, const char* key) {
    text += std::to_string(frame) + " key " + key + "\n";
    return *this;
  }
};

class SamplePlay : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sample as the run command builds it, copied (without the players'
    // folder a play of it leaves).
    sample::CopyInstallation(ORVEX_SAMPLE_DIR, dir_.path() / "sample");
  }
  fs::path Home() const { return dir_.path() / "sample" / "Bin" / "Release"; }
  fs::path Profile() const { return dir_.path() / "sample" / "Users" / "Profile1"; }

  // Runs the program with the input script until it ends by itself; its
  // exit code, or -1 when it had to be stopped: a hung program, one that
  // presented no frame for `stallSeconds_`. With `errorsTo_` set, the
  // program's error output goes to that file. The frames go to the log that
  // ORVEX_FRAME_LOG names, or to one of the test's own.
  int Play(const std::string& input, int frameLimit) {
    const fs::path script = dir_.path() / "input.txt";
    std::ofstream(script) << input;
    const char* asked = std::getenv("ORVEX_FRAME_LOG");
    const fs::path frameLog = asked ? fs::path(asked) : dir_.path() / "frames.log";
    fs::remove(frameLog);
    const pid_t child = fork();
    if (child == 0) {
      if (!errorsTo_.empty()) (void)!std::freopen(errorsTo_.c_str(), "w", stderr);
      setenv("ORVEX_HOME", Home().c_str(), 1);
      setenv("ORVEX_FRAMES", std::to_string(frameLimit).c_str(), 1);
      setenv("ORVEX_INPUT_SCRIPT", script.c_str(), 1);
      setenv("ORVEX_SCREENSHOT", (dir_.path() / "last.ppm").c_str(), 1);
      setenv("ORVEX_FRAME_LOG", frameLog.c_str(), 1);
      setenv("ORVEX_SKIP_CPU_CLOCK", "1", 1);
      execl(ORVEX_PROGRAM, ORVEX_PROGRAM, static_cast<char*>(nullptr));
      _exit(127);
    }
    return programrun::WaitForProgram(child, frameLog, stallSeconds_);
  }

  // A script of the copy replaced by a loose file beside the archive: the
  // file (relative to "Scp", '/' separated) gets the text, and its line of
  // the install table says it is loose.
  void ReplaceScript(const std::string& relative, const std::string& text) {
    const fs::path common = dir_.path() / "sample" / "Datas" / "CMN" / "CMN";
    const fs::path file = common / "Scp" / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    std::string name = "Scp/" + relative;
    for (char& c : name) c = c == '/' ? '\\' : char(std::tolower(static_cast<unsigned char>(c)));
    const fs::path table = common / "INS" / "Install.ins";
    std::istringstream in(ReadText(table));
    std::string lines;
    for (std::string line; std::getline(in, line);) {
      const size_t open = line.find("AddFile(\""), close = line.find('"', open + 9);
      std::string listed = open == 0 && close != std::string::npos ? line.substr(9, close - 9) : "";
      for (char& c : listed) c = char(std::tolower(static_cast<unsigned char>(c)));
      if (!listed.empty() && listed == name) line = line.substr(0, close + 1) + ",255,0)\r";
      lines += line + "\n";
    }
    std::ofstream(table, std::ios::binary | std::ios::trunc) << lines;
  }

  // The last frame of the last run.
  Picture LastFrame() const {
    Picture last;
    EXPECT_TRUE(ReadPpm(dir_.path() / "last.ppm", last));
    return last;
  }
  std::string Report() const { return ReadText(Home() / "report.log"); }
  // A script line that keeps the run's frame `frame` under `name`, so that
  // one run shows several steps; Kept reads it back.
  std::string KeepFrame(int frame, const std::string& name) const {
    return std::to_string(frame) + " shot " + (dir_.path() / name).string() + "\n";
  }
  Picture Kept(const std::string& name) const {
    Picture picture;
    EXPECT_TRUE(ReadPpm(dir_.path() / name, picture)) << name;
    return picture;
  }
  // The same, the file named after the frame.
  std::string KeepFrame(int frame) const { return KeepFrame(frame, FrameName(frame)); }
  Picture Kept(int frame) const { return Kept(FrameName(frame)); }
  static std::string FrameName(int frame) { return "frame-" + std::to_string(frame) + ".ppm"; }

  files_test::ScratchDir dir_{"sampleplay"};
  fs::path errorsTo_;
  int stallSeconds_ = programrun::kStallSeconds;
};

}  // namespace sampletest
