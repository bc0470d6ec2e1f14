// Showing software surfaces in a window, read back from what the window shows.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/render/present.h"
#include "platform/win32/sdl_window.h"

namespace {

constexpr int kSize = 8;

class PresentSurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window_ = SDL_CreateWindow("present", 0, 0, kSize, kSize, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    hwnd_ = win32::RegisterSdlWindow(window_);
    // A known background: SDL leaves a new window surface undefined.
    CMemorySurface background(kSize, kSize, CPixelFormat::X8R8G8B8);
    for (int i = 0; i < kSize * kSize; ++i) std::memcpy(background.data + 4 * i, "\x07\x07\x07\x00", 4);
    ASSERT_TRUE(PresentSurface(hwnd_, background));
  }
  void TearDown() override {
    win32::UnregisterSdlWindow(hwnd_);
    SDL_DestroyWindow(window_);
  }

  // What the window shows, 0x00RRGGBB, and a check against SDL's own surface.
  std::vector<uint32_t> Shown() {
    UINT w = 0, h = 0;
    std::vector<uint32_t> pixels(kSize * kSize);
    EXPECT_TRUE(gdi::ReadWindowPicture(hwnd_, &w, &h, pixels.data(), pixels.size()));
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    EXPECT_NE(s, nullptr);
    if (s) {
      for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
          uint32_t raw = 0;
          std::memcpy(&raw, static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel,
                      s->format->BytesPerPixel);
          uint8_t r, g, b;
          SDL_GetRGB(raw, s->format, &r, &g, &b);
          EXPECT_EQ(uint32_t(r) << 16 | uint32_t(g) << 8 | b, pixels[size_t(y * kSize + x)]) << x << "," << y;
        }
    }
    return pixels;
  }

  SDL_Window* window_ = nullptr;
  HWND hwnd_ = nullptr;
};

constexpr uint32_t kBackground = 0x070707;

struct FormatCase {
  const char* name;
  CPixelFormat format;
  std::vector<uint8_t> pixels;     // a 4 x 2 surface, rows contiguous
  std::vector<uint32_t> expected;  // what the 4 x 2 corner of the window shows
};

std::vector<uint8_t> Words16(std::initializer_list<uint16_t> words) {
  std::vector<uint8_t> bytes;
  for (uint16_t w : words) {
    bytes.push_back(uint8_t(w));
    bytes.push_back(uint8_t(w >> 8));
  }
  return bytes;
}

std::vector<uint8_t> Words32(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> bytes;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(w >> (8 * i)));
  return bytes;
}

TEST_F(PresentSurfaceTest, ShowsEachDepthAtTheClientOrigin) {
  const uint32_t r = 0xFF0000, g = 0x00FF00, b = 0x0000FF, w = 0xFFFFFF;
  const FormatCase cases[] = {
      {"x8r8g8b8", CPixelFormat::X8R8G8B8,
       Words32({0x123456, 0xFF0000, 0x00FF00, 0x0000FF, 0xAAFFFFFF, 0, 0x010203, 0x808080}),
       {0x123456, r, g, b, w, 0, 0x010203, 0x808080}},
      {"a8r8g8b8 ignores alpha", CPixelFormat::A8R8G8B8, Words32({0x80FF0000, 0, 0, 0, 0, 0, 0, 0x00ABCDEF}),
       {r, 0, 0, 0, 0, 0, 0, 0xABCDEF}},
      {"r5g6b5 by its masks", CPixelFormat::R5G6B5,
       Words16({0xF800, 0x07E0, 0x001F, 0xFFFF, 0, 0, 0, 0x8410}),
       {r, g, b, w, 0, 0, 0, 0x848284}},
      {"x1r5g5b5", CPixelFormat::X1R5G5B5, Words16({0x7C00, 0x03E0, 0x001F, 0x7FFF, 0, 0, 0, 0}),
       {r, g, b, w, 0, 0, 0, 0}},
      {"r8g8b8", CPixelFormat::R8G8B8,
       {0x56, 0x34, 0x12, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF},
       {0x123456, r, 0, 0, 0, 0, 0, w}},
      {"8 bits as grey", CPixelFormat::L8, {0x00, 0x80, 0xFF, 0x10, 0, 0, 0, 0x01}, {0, 0x808080, w, 0x101010, 0, 0, 0, 0x010101}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CMemorySurface surface(4, 2, c.format);
    ASSERT_EQ(c.pixels.size(), size_t(8 * surface.BytesPerPixel()));
    std::memcpy(surface.data, c.pixels.data(), c.pixels.size());
    ASSERT_TRUE(PresentSurface(hwnd_, surface));
    EXPECT_EQ(surface.flags & Halvane::CSurface::kLockStateMask, 0u);
    auto shown = Shown();
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(shown[size_t(y * kSize + x)], c.expected[size_t(y * 4 + x)]) << x << "," << y;
    EXPECT_EQ(shown[size_t(2 * kSize)], kBackground);  // nothing below the surface
    EXPECT_EQ(shown[4], kBackground);                  // nor right of it
  }
}

// A surface whose lock makes its pixels addressable only while locked.
class LockCountingSurface : public CMemorySurface {
 public:
  using CMemorySurface::CMemorySurface;
  void VirtualLock(uint32_t level) override {
    ++locks;
    CMemorySurface::VirtualLock(level);
  }
  void VirtualUnlock() override {
    ++unlocks;
    CMemorySurface::VirtualUnlock();
  }
  int locks = 0, unlocks = 0;
};

TEST_F(PresentSurfaceTest, KeepsTheLockingConvention) {
  LockCountingSurface surface(4, 1, CPixelFormat::X8R8G8B8);
  std::memcpy(surface.data, Words32({0x00FF00}).data(), 4);
  ASSERT_TRUE(PresentSurface(hwnd_, surface));
  EXPECT_EQ(surface.locks, 1);
  EXPECT_EQ(surface.unlocks, 1);
  EXPECT_EQ(surface.flags & Halvane::CSurface::kLockStateMask, 0u);

  surface.flags |= Halvane::CSurface::kLockWrite;  // already locked: used as it is
  ASSERT_TRUE(PresentSurface(hwnd_, surface));
  EXPECT_EQ(surface.locks, 1);
  EXPECT_EQ(surface.flags & Halvane::CSurface::kLockStateMask, Halvane::CSurface::kLockWrite);
  EXPECT_EQ(Shown()[0], 0x00FF00u);
}

TEST_F(PresentSurfaceTest, RefusesRowsThatAreNotContiguousAndDrawsNothing) {
  CMemorySurface padded(4, 2, CPixelFormat::X8R8G8B8, 8);  // pitch is not the width
  CMemorySurface bottomUp(4, 2, CPixelFormat::X8R8G8B8, -4);
  CMemorySurface oddRows(3, 2, CPixelFormat::R5G6B5);  // 6-byte rows
  CMemorySurface packed(4, 2, CPixelFormat::A4R4G4B4);
  EXPECT_FALSE(PresentSurface(hwnd_, padded));
  EXPECT_FALSE(PresentSurface(hwnd_, bottomUp));
  EXPECT_FALSE(PresentSurface(hwnd_, oddRows));
  EXPECT_FALSE(PresentSurface(reinterpret_cast<HWND>(0x7777), packed));  // no such window
  for (uint32_t v : Shown()) EXPECT_EQ(v, kBackground);
  EXPECT_EQ(padded.flags & Halvane::CSurface::kLockStateMask, 0u);
}

TEST_F(PresentSurfaceTest, RecordFormUsesItsOwnHeader) {
  CMemorySurface surface(4, 2, CPixelFormat::X8R8G8B8);
  std::memcpy(surface.data, Words32({0xFF0000, 0, 0, 0, 0x0000FF, 0, 0, 0}).data(), 32);
  CSurfaceDib record;
  record.surface = &surface;
  record.header = {40, 4, 2, 1, 32, BI_RGB, 0, 1, 1, 0, 0};  // bottom-up: the rows swap
  ASSERT_TRUE(PresentSurface(hwnd_, record));
  auto shown = Shown();
  EXPECT_EQ(shown[0], 0x0000FFu);
  EXPECT_EQ(shown[kSize], 0xFF0000u);

  // A header that describes more pixels than the surface holds is refused.
  record.header.biHeight = 3;
  EXPECT_FALSE(PresentSurface(hwnd_, record));
  record.header = {40, 4, -2, 1, 16, BI_RGB, 0, 1, 1, 0, 0};
  EXPECT_FALSE(PresentSurface(hwnd_, record));
  record.surface = nullptr;
  EXPECT_FALSE(PresentSurface(hwnd_, record));
}

}  // namespace
