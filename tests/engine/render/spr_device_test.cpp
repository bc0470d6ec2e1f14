// Sprites drawn through the work textures on the real headless display: the
// frame is written into a texture-backed work surface, drawn as a quad,
// presented and read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/config.h"
#include "engine/base/input.h"
#include "engine/math3d/matrix.h"
#include "engine/render/dd_surface.h"
#include "engine/render/display.h"
#include "engine/render/render_state.h"
#include "engine/render/spr.h"
#include "platform/win32/window.h"
#include "tests/engine/render/spr_test_support.h"

namespace sprtest {
namespace {

constexpr uint32_t kGrey = 0x646464;  // 100, 100, 100

class SprDeviceTest : public ::testing::Test {
 protected:
  void Open(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
    CDisplay::Create(CDisplaySettings(width, height, CPixelFormat::X8R8G8B8, CPixelFormat("d24s8").GetId(), 0));
    for (int32_t side = 16; side <= 256; side *= 2) {
      auto surface = std::make_unique<Halvane::CDirectDrawSurface>();
      surface->Create(side, side, CPixelFormat::A8R8G8B8,
                      Halvane::CDirectDrawSurface::kCreateTexture | Halvane::CDirectDrawSurface::kCreateDynamic);
      host_.work[side] = surface.get();
      work_.push_back(std::move(surface));
    }
    host_.hardware = true;
    host_.cameras = {float(width), float(height), float(width), float(height)};
    screen_ = std::make_unique<CBufferSurface>(width, height, CPixelFormat::X8R8G8B8, nullptr);
    scope_ = std::make_unique<SpriteLibraryScope>(files_, host_);
    SetMatrix(kMatrixProjection, CMatrix(0.0f, 0.0f, float(width), float(height), 0.0f, 1.0f,
                                         kProjectionOrthographic | CDisplay::GetProjectionFlags()));
    SetMatrix(kMatrixView, CMatrix());
    SetMatrix(kMatrixWorld, CMatrix());
  }
  void TearDown() override {
    scope_.reset();
    work_.clear();
    CDisplay::Destroy();
    ResetRenderState();  // the matrices set above
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }

  bool Load(CSpr& sprite, const std::vector<uint8_t>& bytes) {
    files_.Write("Test.spr", bytes);
    return !HasFatalFailure() && sprite.Load("Test.spr");
  }
  void Clear(uint32_t rgb) { CDisplay::ClearViewport(3, CColor32(0xFF000000 | rgb), 1.0f, 0); }
  // Presents and reads the frame's pixels (0xRRGGBB).
  std::vector<uint32_t> Present() {
    CDisplay::Present();
    std::vector<uint32_t> pixels(size_t(width_) * size_t(height_));
    UINT w = 0, h = 0;
    EXPECT_TRUE(d3d9::ReadPresentedFrame(CDisplay::GetD3DDevice(), &w, &h, pixels.data(), pixels.size()));
    for (uint32_t& p : pixels) p &= 0xFFFFFF;
    return pixels;
  }
  uint32_t At(const std::vector<uint32_t>& frame, int x, int y) const { return frame[size_t(y * width_ + x)]; }

  int32_t width_ = 0, height_ = 0;
  DiskFiles files_;
  TestHost host_;
  std::vector<std::unique_ptr<Halvane::CDirectDrawSurface>> work_;
  std::unique_ptr<CBufferSurface> screen_;
  std::unique_ptr<SpriteLibraryScope> scope_;
};

struct Expected {
  int x, y;
  uint32_t rgb;
};

::testing::AssertionResult Near(uint32_t got, uint32_t want, int tolerance) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > tolerance)
      return ::testing::AssertionFailure() << std::hex << got << " instead of " << want;
  return ::testing::AssertionSuccess();
}

TEST_F(SprDeviceTest, AnOpaqueFrameIsDrawnThroughTheSmallestWorkTexture) {
  Open(64, 48);
  CSpr sprite;
  ASSERT_TRUE(Load(sprite, OneFrame({"RG.", ".BW"}, kColours)));
  const int entry = GetRenderStateStacks().blend.GetCurrentEntry();
  Clear(kGrey);
  sprite.Draw(screen_.get(), 10, 5, 0, 0, 0.0f);
  EXPECT_EQ(GetRenderStateStacks().blend.GetCurrentEntry(), entry) << "the states are popped";
  EXPECT_EQ(host_.workSizes, std::vector<int32_t>{16});
  const std::vector<uint32_t> frame = Present();
  for (const Expected& e : {Expected{10, 5, 0xFF0000}, Expected{11, 5, 0x00FF00}, Expected{12, 5, kGrey},
                            Expected{10, 6, kGrey}, Expected{11, 6, 0x0000FF}, Expected{12, 6, 0xFFFFFF},
                            Expected{9, 5, kGrey}, Expected{13, 6, kGrey}, Expected{11, 4, kGrey},
                            Expected{11, 7, kGrey}})
    EXPECT_EQ(At(frame, e.x, e.y), e.rgb) << e.x << "," << e.y;
}

TEST_F(SprDeviceTest, TranslucentLevelsBlendWithTheirOpacity) {
  Open(64, 48);
  CSpr sprite;
  ASSERT_TRUE(Load(sprite, OneFrame({"RW", "W."}, kColours)));
  const struct {
    int32_t level;
    uint32_t red;  // the red pixel over grey
  } cases[] = {{0, 0x686161}, {15, 0xB13232}, {30, 0xFA0303}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    sprite.SetTransparency(c.level);
    Clear(kGrey);
    sprite.Draw(screen_.get(), 3, 3, 0, 0, 0.0f);
    const std::vector<uint32_t> frame = Present();
    EXPECT_TRUE(Near(At(frame, 3, 3), c.red, 2));
    EXPECT_EQ(At(frame, 4, 4), kGrey) << "transparent pixels keep the screen";
  }
}

TEST_F(SprDeviceTest, InterfaceCoordinatesAreScaledToTheDisplay) {
  Open(64, 48);
  host_.cameras = {64.0f, 48.0f, 32.0f, 16.0f};
  CSpr sprite;
  ASSERT_TRUE(Load(sprite, OneFrame({"R"}, kColours)));
  Clear(0);
  sprite.Draw(screen_.get(), 5, 3, 0, 0, 0.0f);
  const std::vector<uint32_t> frame = Present();
  EXPECT_EQ(At(frame, 10, 9), 0xFF0000u);
  EXPECT_EQ(At(frame, 5, 3), 0u);
}

TEST_F(SprDeviceTest, TheWorkTextureSideFollowsTheLargerSideOfTheZone) {
  Open(64, 48);
  const struct {
    int32_t width, height, side;
  } cases[] = {{16, 10, 32}, {15, 15, 16}, {3, 40, 64}, {63, 1, 64}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width * 100 + c.height);
    std::vector<std::string> rows(size_t(c.height), std::string(size_t(c.width), 'B'));
    rows.back().back() = 'W';
    CSpr sprite;
    ASSERT_TRUE(Load(sprite, OneFrame(rows, kColours)));
    host_.workSizes.clear();
    Clear(0);
    sprite.Draw(screen_.get(), 0, 0, 0, 0, 0.0f);
    EXPECT_EQ(host_.workSizes, std::vector<int32_t>{c.side});
    const std::vector<uint32_t> frame = Present();
    EXPECT_EQ(At(frame, 0, 0), 0x0000FFu);
    EXPECT_EQ(At(frame, c.width - 1, c.height - 1), 0xFFFFFFu);
    if (c.width < 64) {
      EXPECT_EQ(At(frame, c.width, 0), 0u);
    }
    if (c.height < 48) {
      EXPECT_EQ(At(frame, 0, c.height), 0u);
    }
  }
}

TEST_F(SprDeviceTest, ALargeZoneIsDrawnInTilesOfOneWorkTexture) {
  Open(320, 272);
  // 300 x 256: a column of red up to x 255, blue after, green corners.
  tools::SpritePicture picture;
  picture.width = 300;
  picture.height = 256;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 300; ++x) picture.argb.push_back(x < 256 ? 0xFFFF0000u : 0xFF0000FFu);
  picture.argb[0] = 0;  // transparent
  picture.argb[256] = 0xFF00FF00;
  picture.argb[255 * 300 + 299] = 0xFF00FF00;
  CSpr sprite;
  ASSERT_TRUE(Load(sprite, tools::BuildSprite({tools::SpriteFrame{picture, 0, 0}})));
  Clear(kGrey);
  sprite.Draw(screen_.get(), 10, 8, 0, 0, 0.0f);
  EXPECT_EQ(host_.workSizes, std::vector<int32_t>{256});
  const std::vector<uint32_t> frame = Present();
  for (const Expected& e : {Expected{10, 8, kGrey}, Expected{11, 8, 0xFF0000}, Expected{265, 263, 0xFF0000},
                            Expected{266, 8, 0x00FF00}, Expected{267, 100, 0x0000FF}, Expected{309, 263, 0x00FF00},
                            Expected{310, 100, kGrey}, Expected{100, 264, kGrey}, Expected{9, 100, kGrey}})
    EXPECT_EQ(At(frame, e.x, e.y), e.rgb) << e.x << "," << e.y;
}

// A tile kept from an earlier frame is drawn again only while the sprite
// would write the same pixels: a new place, clip, frame offset or a new
// picture loaded into the same sprite object shows the new pixels.
TEST_F(SprDeviceTest, AKeptTileIsDrawnAgainUntilTheSpriteWouldWriteOtherPixels) {
  Open(64, 48);
  host_.keepTiles = true;
  CSpr sprite;
  ASSERT_TRUE(Load(sprite, OneFrame({"RG", "BW"}, kColours)));
  auto draw = [&](int x, int y) {
    Clear(kGrey);
    sprite.Draw(screen_.get(), x, y, 0, 0, 0.0f);
    return Present();
  };
  auto shows = [&](const std::vector<uint32_t>& frame, int x, int y, uint32_t topLeft, uint32_t bottomRight) {
    EXPECT_EQ(At(frame, x, y), topLeft) << x << "," << y;
    EXPECT_EQ(At(frame, x + 1, y + 1), bottomRight) << x << "," << y;
    EXPECT_EQ(At(frame, x - 1, y), kGrey) << x << "," << y;
  };
  shows(draw(10, 5), 10, 5, 0xFF0000, 0xFFFFFF);
  shows(draw(10, 5), 10, 5, 0xFF0000, 0xFFFFFF);
  EXPECT_EQ(host_.tilesMade, 1) << "the same tile twice: one texture";
  EXPECT_TRUE(host_.workSizes.empty()) << "kept tiles use no work surface";
  shows(draw(20, 7), 20, 7, 0xFF0000, 0xFFFFFF);
  // Another picture in the same object, at the first place.
  ASSERT_TRUE(Load(sprite, OneFrame({"GG", "GB"}, kColours)));
  shows(draw(10, 5), 10, 5, 0x00FF00, 0x0000FF);
  sprite.SetFrameOffset(3, 0, 0);
  shows(draw(10, 5), 13, 5, 0x00FF00, 0x0000FF);
  sprite.SetClip(-1, -1, 14, -1);  // right, bottom, left, top
  const std::vector<uint32_t> clipped = draw(10, 5);
  EXPECT_EQ(At(clipped, 13, 5), kGrey);
  EXPECT_EQ(At(clipped, 14, 6), 0x0000FF);
}

TEST_F(SprDeviceTest, TheClipRectangleCutsTheQuad) {
  Open(64, 48);
  CSpr sprite;
  ASSERT_TRUE(Load(sprite, OneFrame({"RRRR", "RRRR", "RRRR", "RRRR"}, kColours)));
  sprite.SetClip(13, -1, 11, 5);  // right, bottom, left, top
  Clear(0);
  sprite.Draw(screen_.get(), 10, 3, 0, 0, 0.0f);
  const std::vector<uint32_t> frame = Present();
  for (const Expected& e : {Expected{10, 5, 0}, Expected{11, 5, 0xFF0000}, Expected{12, 6, 0xFF0000},
                            Expected{13, 5, 0}, Expected{11, 4, 0}, Expected{11, 6, 0xFF0000}})
    EXPECT_EQ(At(frame, e.x, e.y), e.rgb) << e.x << "," << e.y;
}

TEST_F(SprDeviceTest, ANonZeroDepthIsTestedAgainstTheDepthBuffer) {
  Open(64, 48);
  CSpr sprite;
  ASSERT_TRUE(Load(sprite, OneFrame({"R"}, kColours)));
  const struct {
    float bufferDepth, depth;
    bool drawn;
  } cases[] = {{1.0f, 0.5f, true}, {0.2f, 0.5f, false}, {0.2f, 0.0f, true}};
  for (const auto& c : cases) {
    CDisplay::ClearViewport(3, CColor32(0xFF000000), c.bufferDepth, 0);
    sprite.Draw(screen_.get(), 2, 2, 0, 0, c.depth);
    EXPECT_EQ(At(Present(), 2, 2), c.drawn ? 0xFF0000u : 0u) << c.bufferDepth << " " << c.depth;
  }
}

// Developer mode: "t" held hides the sprites, "b" held draws them unblended.
class DeveloperConfig : public CCoreConfig {
 public:
  explicit DeveloperConfig(bool developer) { m_bDevMode = developer ? 1 : 0; }
};

TEST_F(SprDeviceTest, DeveloperKeysHideSpritesOrTurnBlendingOff) {
  Open(64, 48);
  CSpr sprite;
  ASSERT_TRUE(Load(sprite, OneFrame({"R."}, kColours)));
  const CKeyboardState saved = g_keyboard;
  constexpr int32_t kHide = 20, kNoBlend = 48;
  g_keyboard.keyMap[kHide] = 1;
  g_keyboard.keyMap[kNoBlend] = 2;
  const struct {
    bool developer;
    int32_t key;
    uint32_t red, transparent;  // what the two pixels show over grey
  } cases[] = {
      {true, kHide, kGrey, kGrey},
      {true, kNoBlend, 0xFF0000, 0},  // the transparent texel is drawn too
      {false, kHide, 0xFF0000, kGrey},
      {false, kNoBlend, 0xFF0000, kGrey},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + (c.developer ? 1000 : 0));
    DeveloperConfig config(c.developer);
    SetCoreConfig(&config);
    g_keyboard.keyDown[g_keyboard.keyMap[c.key]] = 1;
    Clear(kGrey);
    sprite.Draw(screen_.get(), 4, 4, 0, 0, 0.0f);
    g_keyboard.keyDown[g_keyboard.keyMap[c.key]] = 0;
    SetCoreConfig(nullptr);
    const std::vector<uint32_t> frame = Present();
    EXPECT_EQ(At(frame, 4, 4), c.red);
    EXPECT_EQ(At(frame, 5, 4), c.transparent);
  }
  g_keyboard = saved;
}

}  // namespace
}  // namespace sprtest
