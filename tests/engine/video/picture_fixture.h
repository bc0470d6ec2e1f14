// Shared by the picture tests: a temporary folder, captured log lines, JPEG
// pictures made with the platform encoder, and 24/32-bit surfaces.
#pragma once

#include "tests/support/config_fixture.h"
#include "engine/render/surface.h"
#include "platform/jpeg/jpeg.h"
#include "platform/win32/win32.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace picture_test {

// The vector is a function-local static shared by every test in the process; PictureTest::SetUp
// clears it, and Capture appends each debug line the sink delivers.
inline std::vector<std::string>& Lines() {
  static std::vector<std::string> lines;
  return lines;
}
// A text that is exactly one line feed is dropped, so a sink call that only ends a line adds no
// entry; text[1] is read only when text[0] is '\n', so the read stays within the string.
inline void Capture(const char* text) {
  if (text[0] != '\n' || text[1] != '\0') Lines().emplace_back(text);
}

// A surface over pixels of its own, with a pitch of choice.
struct Surface {
  // The byte count multiplies the pitch (or w when pitch is 0) by bits / 8, so the pitch is
  // counted in pixels: w 4, h 2, 24 bits and pitch 6 give 6 * 2 * 3 = 36 bytes, every one set to
  // fill.
  Surface(int32_t w, int32_t h, int32_t bits, int32_t pitch = 0, uint8_t fill = 0)
      : bytes(static_cast<size_t>(pitch ? pitch : w) * h * (bits / 8), fill) {
    // 24 bits picks R8G8B8 and 32 picks A8R8G8B8; any other value falls to R5G6B5, which with 16
    // bits gives two bytes a pixel.
    const CPixelFormat format = bits == 24 ? CPixelFormat::R8G8B8
                                : bits == 32 ? CPixelFormat::A8R8G8B8
                                             : CPixelFormat::R5G6B5;
    surface.Initialize(w, h, format, pitch ? pitch : w, bytes.data(), 0, 1);
  }
  // Copying is deleted because surface holds a pointer into this object's own bytes.
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  // The body runs before any member is destroyed, so bytes still exists when the surface is
  // detached from it.
  ~Surface() { surface.Detach(); }
  uint8_t* At(int32_t x, int32_t y) { return surface.PixelAddress(x, y); }
  std::vector<uint8_t> bytes;
  CBufferSurface surface;
  // The same surface seen through its Halvane::CSurface base; AllNear reads width and height from
  // it.
  Halvane::CSurface* const view = &surface;
};

// Blue first: FlatJpeg writes, and AllNear compares, bytes in b, g, r order.
struct Bgr {
  uint8_t b, g, r;
};

// A flat picture of one colour (3 channels) or one grey (1 channel).
inline std::vector<uint8_t> FlatJpeg(int32_t w, int32_t h, Bgr c, int32_t channels = 3) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * channels);
  // The step is the channel count, so with one channel only c.b is written, as the grey, and c.g
  // and c.r go unused; w 2, h 1 and 3 channels give b,g,r,b,g,r.
  for (size_t i = 0; i < px.size(); i += channels) {
    px[i] = c.b;
    if (channels == 3) px[i + 1] = c.g, px[i + 2] = c.r;
  }
  std::vector<uint8_t> jpg;
  // The pixels are encoded at quality 95; EXPECT rather than ASSERT records a failed encode and
  // still returns jpg as the encoder left it.
  EXPECT_TRUE(JpegLib_Encode(px.data(), w, h, channels, 95, jpg));
  return jpg;
}

// Every pixel of a 24-bit surface is within JPEG tolerance of the colour.
inline ::testing::AssertionResult AllNear(Surface& s, Bgr c, int tolerance = 6) {
  // Pixels are reached through PixelAddress, so padding past the width of a wider pitch is never
  // compared. The uint8_t operands promote to int before the subtraction, so a darker pixel gives
  // a negative difference rather than a wrap; with tolerance 6 and c.b 100, a blue of 106 passes
  // and 107 fails.
  for (int32_t y = 0; y < s.view->height; ++y)
    for (int32_t x = 0; x < s.view->width; ++x) {
      const uint8_t* p = s.At(x, y);
      if (std::abs(p[0] - c.b) > tolerance || std::abs(p[1] - c.g) > tolerance ||
          std::abs(p[2] - c.r) > tolerance) {
        // Only the first pixel out of tolerance is reported, with its position and its b,g,r
        // values.
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << int(p[0]) << ","
                                             << int(p[1]) << "," << int(p[2]);
      }
    }
  return ::testing::AssertionSuccess();
}

class PictureTest : public ::testing::Test {
 protected:
  // The folder name joins the process id and the test name, so tests, and concurrent runs of the
  // test binary, get separate folders. ORVEX_HOME is set before the test's first GetCoreConfig
  // call.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("pictures_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    setenv("ORVEX_HOME", dir_.c_str(), 1);  // no config.ini: a plain core
    GetCoreConfig()->SetLogFlag(true);
    // Cleared before the sink is installed, so each test sees only the lines it caused.
    Lines().clear();
    win32::SetDebugOutputSink(Capture);
  }
  // Undone in reverse: the sink is removed first, so nothing is captured while the core
  // configuration is released and the folder deleted.
  void TearDown() override {
    win32::SetDebugOutputSink(nullptr);
    testsupport::ReleaseCoreConfig();
    unsetenv("ORVEX_HOME");
    std::filesystem::remove_all(dir_);
  }
  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }
  // Binary mode keeps "\r\n" as written; the temporary stream is closed at the end of the
  // statement, so the file is complete when the path is returned.
  std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const std::string path = PathOf(name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::vector<uint8_t> ReadFile(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    // An unopened stream delivers no characters, so a missing file reads as an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::filesystem::path dir_;
};

}  // namespace picture_test
