// The fade filter in software mode: the colour added to every pixel of the
// screen surface, per screen pixel format, with saturation.
#include <gtest/gtest.h>

#include <vector>

#include "engine/render/blit.h"
#include "engine/ui/fade_filter.h"
#include "engine/ui/ui_host.h"

namespace {

class SoftwareHost : public CUiHost {
 public:
  SoftwareHost(int32_t w, int32_t h, CPixelFormat f) : format(f), screen(w, h, f) {}
  bool IsHardware() override { return hardware; }
  uint16_t GetScreenWidth() override { return uint16_t(screen.width); }
  uint16_t GetScreenHeight() override { return uint16_t(screen.height); }
  CPixelFormat GetDisplayPixelFormat() override { return format; }
  Halvane::CSurface* GetScreenSurface() override { return withScreen ? &screen : nullptr; }

  void Fill(uint32_t pixel) {
    for (int32_t y = 0; y < screen.height; ++y)
      for (int32_t x = 0; x < screen.width; ++x) StorePixel(screen.PixelAddress(x, y), format.GetBitsPerPixel(), pixel);
  }
  // Every pixel equal to the value.
  bool All(uint32_t pixel) {
    for (int32_t y = 0; y < screen.height; ++y)
      for (int32_t x = 0; x < screen.width; ++x)
        if (LoadPixel(screen.PixelAddress(x, y), format.GetBitsPerPixel()) != pixel) return false;
    return true;
  }
  uint32_t At(int32_t x, int32_t y) { return LoadPixel(screen.PixelAddress(x, y), format.GetBitsPerPixel()); }

  bool hardware = false;
  bool withScreen = true;
  CPixelFormat format;
  CMemorySurface screen;
};

class FadeFilterSoftware : public ::testing::Test {
 protected:
  void TearDown() override { SetUiHost(nullptr); }
};

uint16_t Pixel565(uint32_t r, uint32_t g, uint32_t b) { return uint16_t(r << 11 | g << 5 | b); }
uint16_t Pixel555(uint32_t r, uint32_t g, uint32_t b) { return uint16_t(r << 10 | g << 5 | b); }

TEST_F(FadeFilterSoftware, AddsTheColourWithSaturationForEachScreenFormat) {
  const struct {
    const char* what;
    CPixelFormat format;
    int32_t mode;
    uint32_t colour;
    uint32_t before;
    uint32_t after;
  } cases[] = {
      // 32 is a multiple of 8: every byte +32, the fourth byte kept.
      {"32-bit +32", CPixelFormat::X8R8G8B8, 0, 0xFF202020, 0x7F102030, 0x7F304050},
      // Channels reduced to 5 bits: below 8 adds nothing, 250 adds 248.
      {"32-bit 5-bit units", CPixelFormat::X8R8G8B8, 0, 0xFFFA0507, 0x00102030, 0x00FF2030},
      // Software mode ignores alpha and the mode: white saturates.
      {"32-bit white half alpha mode 1", CPixelFormat::X8R8G8B8, 1, 0x80FFFFFF, 0x00102030, 0x00FFFFFF},
      // 5:6:5: 4 in red and blue (5-bit units), 8 in green (6-bit units).
      {"5:6:5 +32", CPixelFormat::R5G6B5, 0, 0xFF202020, Pixel565(10, 20, 3), Pixel565(14, 28, 7)},
      {"5:6:5 saturates", CPixelFormat::R5G6B5, 3, 0xFFFFFFFF, Pixel565(30, 60, 1), Pixel565(31, 63, 31)},
      {"5:6:5 below 8", CPixelFormat::R5G6B5, 0, 0xFF070707, Pixel565(1, 2, 3), Pixel565(1, 2, 3)},
      // A 5:5:5 screen keeps its own layout: 4 in every channel.
      {"5:5:5 +32", CPixelFormat::X1R5G5B5, 0, 0xFF202020, Pixel555(10, 20, 3), Pixel555(14, 24, 7)},
      {"5:5:5 saturates", CPixelFormat::X1R5G5B5, 0, 0xFFFFFFFF, Pixel555(30, 29, 1), Pixel555(31, 31, 31)},
  };
  for (const auto& c : cases) {
    SoftwareHost host(6, 4, c.format);
    SetUiHost(&host);
    host.Fill(c.before);
    CFadeFilter filter(c.mode);
    EXPECT_TRUE(filter.Enable(CColor32(c.colour)));
    filter.Draw();
    EXPECT_TRUE(host.All(c.after)) << c.what << ": got 0x" << std::hex << host.At(0, 0);
  }
}

TEST_F(FadeFilterSoftware, TheWorkingCopyLivesFromEnableUntilDisableAndComesBackAtDraw) {
  SoftwareHost host(10, 3, CPixelFormat::X8R8G8B8);
  SetUiHost(&host);
  CFadeFilter filter(0);
  EXPECT_EQ(filter.GetWorkingSurface().data, nullptr);
  filter.Enable(CColor32(0xFF080808));
  EXPECT_NE(filter.GetWorkingSurface().data, nullptr);
  EXPECT_EQ(filter.GetWorkingSurface().width, 10);
  EXPECT_EQ(filter.GetWorkingSurface().height, 3);
  EXPECT_EQ(filter.GetColor(), CColor32(0xFF080808));
  filter.Disable();
  EXPECT_EQ(filter.GetWorkingSurface().data, nullptr);

  // SetColor changes the colour only; the next draw makes a new copy.
  filter.SetColor(CColor32(0xFF100000));
  host.Fill(0);
  filter.Draw();
  EXPECT_NE(filter.GetWorkingSurface().data, nullptr);
  EXPECT_TRUE(host.All(0x100000));
  // Each draw adds the colour to the frame as it stands.
  filter.Draw();
  EXPECT_TRUE(host.All(0x200000));
}

TEST_F(FadeFilterSoftware, OddWidthsAndScreensItCannotHandleAreSafe) {
  // An odd width: every pixel changes and nothing beyond the rows is touched.
  SoftwareHost odd(7, 5, CPixelFormat::X8R8G8B8);
  SetUiHost(&odd);
  odd.Fill(0x01010101);
  CFadeFilter filter(0);
  filter.Enable(CColor32(0xFF404040));
  filter.Draw();
  EXPECT_TRUE(odd.All(0x01414141));

  // A 24-bit screen has no pixel loop: nothing is drawn.
  SoftwareHost packed(4, 4, CPixelFormat::R8G8B8);
  SetUiHost(&packed);
  packed.Fill(0x102030);
  CFadeFilter other(0);
  other.Enable(CColor32(0xFF404040));
  other.Draw();
  EXPECT_TRUE(packed.All(0x102030));
  EXPECT_EQ(other.GetWorkingSurface().data, nullptr);

  // No screen surface: nothing to draw on.
  SoftwareHost none(4, 4, CPixelFormat::X8R8G8B8);
  none.withScreen = false;
  SetUiHost(&none);
  CFadeFilter third(0);
  third.Enable(CColor32(0xFF404040));
  third.Draw();

  // In hardware mode Enable makes no working copy.
  SoftwareHost hardware(4, 4, CPixelFormat::X8R8G8B8);
  hardware.hardware = true;
  SetUiHost(&hardware);
  CFadeFilter fourth(1);
  fourth.Enable(CColor32(0xFF404040));
  EXPECT_EQ(fourth.GetWorkingSurface().data, nullptr);
}

TEST_F(FadeFilterSoftware, TheTablesFollowTheScreenLayout) {
  SoftwareHost host565(2, 2, CPixelFormat::R5G6B5);
  SetUiHost(&host565);
  CFadeFilter filter(0);
  filter.Enable(CColor32(0));
  EXPECT_EQ(CFadeFilter::GetTableFormat(), 16);
  // A filter drawn on a screen whose format changed since its tables were
  // built rebuilds them before the pixel loop.
  SoftwareHost host555(2, 2, CPixelFormat::X1R5G5B5);
  SetUiHost(&host555);
  host555.Fill(Pixel555(0, 31, 0));
  CFadeFilter other(0);
  other.SetColor(CColor32(0xFF080000));
  other.Draw();
  EXPECT_EQ(CFadeFilter::GetTableFormat(), 15);
  EXPECT_TRUE(host555.All(Pixel555(1, 31, 0))) << std::hex << host555.At(0, 0);
}

}  // namespace
