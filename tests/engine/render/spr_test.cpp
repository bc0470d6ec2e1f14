// The sprite wrappers in software: starting the library, the file callbacks
// over a real file reader, loading files the packer's writer made, drawing
// into memory surfaces, zones and hit tests.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/render/spr.h"
#include "engine/render/surface.h"
#include "tests/engine/render/spr_test_support.h"
#include "tests/support/log_capture.h"

namespace sprtest {
namespace {

// A 3 x 2 frame with two transparent pixels.
const std::vector<std::string> kSmall = {"RG.", ".BW"};

TEST(SprPixelDescription, FollowsTheDisplayMasks) {
  const struct {
    CPixelFormat format;
    SprPixelDescription expected;
  } cases[] = {
      {CPixelFormat::R5G6B5, {{0, 11, 3, 5, 2, 0, 3}}},
      {CPixelFormat::X1R5G5B5, {{1, 10, 3, 5, 3, 0, 3}}},
      {CPixelFormat::A4R4G4B4, {{1, 8, 4, 4, 4, 0, 4}}},
      {CPixelFormat::X8R8G8B8, {{2, 16, 0, 8, 0, 0, 0}}},
      {CPixelFormat::A8R8G8B8, {{2, 16, 0, 8, 0, 0, 0}}},
      {CPixelFormat("a8b8g8r8"), {{2, 0, 0, 8, 0, 16, 0}}},
      {CPixelFormat::Unknown, {{1, 0, 8, 0, 8, 0, 8}}},  // empty masks
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format.GetName());
    const SprPixelDescription d = MakeSprPixelDescription(c.format);
    EXPECT_EQ(std::memcmp(d.bytes, c.expected.bytes, 7), 0)
        << int(d.bytes[0]) << " " << int(d.bytes[1]) << " " << int(d.bytes[2]) << " " << int(d.bytes[3]) << " "
        << int(d.bytes[4]) << " " << int(d.bytes[5]) << " " << int(d.bytes[6]);
  }
}

class SprTest : public ::testing::Test {
 protected:
  void Start(CPixelFormat format = CPixelFormat::X8R8G8B8) {
    host_.format = format;
    scope_ = std::make_unique<SpriteLibraryScope>(files_, host_);
  }
  // Writes the file and loads it into the sprite.
  bool Load(CSpr& sprite, const std::vector<uint8_t>& bytes, const std::string& name = "Test.spr") {
    files_.Write(name, bytes);
    return !HasFatalFailure() && sprite.Load(name.c_str());
  }

  DiskFiles files_;
  TestHost host_;
  std::unique_ptr<SpriteLibraryScope> scope_;
};

TEST_F(SprTest, StartsOnceAndStops) {
  LogCapture log;
  Start();
  EXPECT_TRUE(IsSprLibStarted());
  InitializeSprLib();  // already started: nothing
  EXPECT_TRUE(LogCapture::Lines().empty());
  CSpr sprite;
  ASSERT_TRUE(Load(sprite, OneFrame(kSmall, kColours)));

  ReleaseSprLib();
  EXPECT_FALSE(IsSprLibStarted());
  CSpr after;
  EXPECT_FALSE(after.Load("Test.spr")) << "a stopped library has no file callbacks";
  // Loaded data outlives the library and is usable after a restart.
  InitializeSprLib();
  EXPECT_TRUE(after.Load("Test.spr"));
  EXPECT_TRUE(sprite.Collision(nullptr, 0, 0, 0, 0, 0));
}

TEST_F(SprTest, ALayoutTheLibraryRefusesIsLoggedAndCountsAsStarted) {
  LogCapture log;
  Start(CPixelFormat::R8G8B8);  // 24 bits per pixel
  EXPECT_TRUE(IsSprLibStarted());
  ASSERT_EQ(LogCapture::Lines().size(), 1u);
  EXPECT_EQ(LogCapture::Lines()[0],
            "Erreur( InitializeSprLib ) : Erreur initialisation lib de sprite( les Dlls doivent être à coté de "
            "l'EXE !");
}

TEST_F(SprTest, LoadsAFileOfThePacker) {
  Start();
  tools::SpriteFrame first{Picture(kSmall, kColours), 0, 0};
  tools::SpriteFrame second{Picture({"W"}, kColours), 0, 0};
  CSpr sprite;
  sprite.SetTransparency(4);
  ASSERT_TRUE(Load(sprite, tools::BuildSprite({first, second})));
  EXPECT_TRUE(sprite.IsLoaded());
  EXPECT_EQ(sprite.GetFrameCount(), 2);
  EXPECT_EQ(sprite.GetTransparency(), CSpr::kOpaque);
  EXPECT_STREQ(sprite.GetPath(), "Test.spr");
  EXPECT_EQ(files_.OpenCount(), 0u) << "every handle is closed";

  sprite.Release();
  EXPECT_FALSE(sprite.IsLoaded());
  EXPECT_EQ(sprite.GetFrameCount(), 0);
  EXPECT_STREQ(sprite.GetPath(), "");
}

TEST_F(SprTest, APathOf259CharactersIsStoredWhole) {
  Start();
  const std::string name = std::string(200, 'd') + "/" + std::string(54, 'e') + ".spr";
  ASSERT_EQ(name.size(), 259u);
  CSpr sprite;
  ASSERT_TRUE(Load(sprite, OneFrame(kSmall, kColours), name));
  EXPECT_EQ(std::string(sprite.GetPath()), name);
}

TEST_F(SprTest, BadFilesLeaveTheSpriteEmpty) {
  Start();
  std::vector<uint8_t> good = OneFrame(kSmall, kColours);
  std::vector<uint8_t> truncated(good.begin(), good.end() - 4);
  std::vector<uint8_t> badOffset = good;
  badOffset[20] = 0xFF;  // the frame table outside the file
  const std::vector<uint8_t> world =
      tools::BuildWorld({tools::WorldFrame{{tools::WorldPart{0, 0, 0, Picture({"R"}, kColours)}}}});
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"truncated", truncated},
      {"table outside the file", badOffset},
      {"garbage", std::vector<uint8_t>(100, 0xAB)},
      {"a sprite-world file", world},
  };
  LogCapture log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CSpr sprite;
    ASSERT_TRUE(Load(sprite, good));
    EXPECT_FALSE(Load(sprite, c.bytes));
    EXPECT_FALSE(sprite.IsLoaded());
    EXPECT_EQ(sprite.GetFrameCount(), 0);
    EXPECT_STREQ(sprite.GetPath(), "");
    CMemorySurface surface(4, 4, CPixelFormat::X8R8G8B8);
    sprite.Draw(&surface, 0, 0, 0, 0, 0.0f);
    EXPECT_FALSE(sprite.Collision(&surface, 0, 0, 0, 0, 0));
  }
  CSpr sprite;
  EXPECT_FALSE(sprite.Load("Missing.spr"));
  EXPECT_FALSE(sprite.Load(nullptr));
  EXPECT_TRUE(LogCapture::Lines().empty()) << "a failed load answers false without a log line";
  EXPECT_EQ(files_.OpenCount(), 0u);
}

TEST_F(SprTest, AFileThatVanishesBeforeTheLibraryOpensItLogsOnce) {
  Start();
  ASSERT_NO_FATAL_FAILURE(files_.Write("Gone.spr", OneFrame(kSmall, kColours)));
  files_.onOpen = [&](int opens) {
    if (opens == 2) std::filesystem::remove(files_.PathOf("Gone.spr"));
  };
  LogCapture log;
  CSpr sprite;
  EXPECT_FALSE(sprite.Load("Gone.spr"));
  EXPECT_FALSE(sprite.IsLoaded());
  ASSERT_EQ(LogCapture::Lines().size(), 1u);
  EXPECT_EQ(LogCapture::Lines()[0], "Erreur( CSpr \\ OpenSpriteCB ) : Ouverture fichier impossible !");
}

TEST_F(SprTest, AFileThatGrowsBeforeTheLibraryReadsItStaysInItsBuffer) {
  Start();
  ASSERT_NO_FATAL_FAILURE(files_.Write("Grow.spr", OneFrame(kSmall, kColours)));
  files_.onOpen = [&](int opens) {
    if (opens != 2) return;
    std::FILE* f = std::fopen(files_.PathOf("Grow.spr").c_str(), "ab");
    const std::vector<uint8_t> tail(5000, 0xCD);
    std::fwrite(tail.data(), 1, tail.size(), f);
    std::fclose(f);
  };
  CSpr sprite;
  EXPECT_TRUE(sprite.Load("Grow.spr")) << "the file's first bytes are the sprite as it was";
  EXPECT_EQ(sprite.GetFrameCount(), 1);
}

TEST_F(SprTest, ReadCallbackReadsTheRestInChunks) {
  std::vector<uint8_t> bytes(600000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
  ASSERT_NO_FATAL_FAILURE(files_.Write("Big.bin", bytes));
  ASSERT_NO_FATAL_FAILURE(files_.Write("Small.bin", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 1000)));
  host_.files = &files_;
  void* user = &host_;

  // Size 0 at position 100 of a 1000-byte file: the 900 bytes left.
  intptr_t small = CSpr::OpenSpriteCB("Small.bin", user);
  ASSERT_GT(small, 0);
  std::fseek(files_.FileOf(int32_t(small)), 100, SEEK_SET);
  std::vector<uint8_t> out(1000, 0);
  EXPECT_EQ(CSpr::ReadSpriteCB(small, out.data(), 0, user), 900);
  EXPECT_EQ(std::memcmp(out.data(), bytes.data() + 100, 900), 0);
  EXPECT_EQ(CSpr::ReadSpriteCB(small, out.data(), 0, user), 0) << "nothing left";
  EXPECT_EQ(CSpr::CloseSpriteCB(small, user), 0);

  // A whole file in chunks of at most 256000 bytes, the ambient sounds
  // updated before each.
  intptr_t big = CSpr::OpenSpriteCB("Big.bin", user);
  std::vector<uint8_t> all(bytes.size());
  files_.chunks.clear();
  files_.chunkCalls = 0;
  EXPECT_EQ(CSpr::ReadSpriteCB(big, all.data(), 0, user), 600000);
  EXPECT_EQ(files_.chunks, (std::vector<int32_t>{256000, 256000, 88000}));
  EXPECT_EQ(files_.chunkCalls, 3);
  EXPECT_EQ(all, bytes);

  // An explicit size past the end reads what is there.
  std::fseek(files_.FileOf(int32_t(big)), 599990, SEEK_SET);
  EXPECT_EQ(CSpr::ReadSpriteCB(big, all.data(), 50, user), 10);
  EXPECT_EQ(CSpr::CloseSpriteCB(big, user), 0);

  // A null buffer or an unknown handle reads nothing.
  EXPECT_EQ(CSpr::ReadSpriteCB(small, all.data(), 0, user), 0);
  intptr_t again = CSpr::OpenSpriteCB("Small.bin", user);
  EXPECT_EQ(CSpr::ReadSpriteCB(again, nullptr, 0, user), 0);
  EXPECT_EQ(CSpr::ReadSpriteCB(0, all.data(), 10, user), 0);
  EXPECT_EQ(CSpr::CloseSpriteCB(again, user), 0);
  EXPECT_EQ(CSpr::CloseSpriteCB(again, user), -1);
}

TEST_F(SprTest, OpenCallbackLogsAFailure) {
  LogCapture log;
  host_.files = &files_;
  EXPECT_EQ(CSpr::OpenSpriteCB("Missing.spr", &host_), 0);
  ASSERT_EQ(LogCapture::Lines().size(), 1u);
  EXPECT_EQ(LogCapture::Lines()[0], "Erreur( CSpr \\ OpenSpriteCB ) : Ouverture fichier impossible !");
}

// ---- Software drawing ---------------------------------------------------------------

uint32_t Pixel32(const Halvane::CSurface& s, int x, int y) {
  return *reinterpret_cast<const uint32_t*>(s.PixelAddress(x, y)) & 0xFFFFFF;
}

void Fill32(Halvane::CSurface& s, uint32_t value) {
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) *reinterpret_cast<uint32_t*>(s.PixelAddress(x, y)) = value;
}

TEST_F(SprTest, DrawsOpaqueAndTranslucentIntoASurface) {
  Start();
  CSpr sprite;
  ASSERT_TRUE(Load(sprite, OneFrame(kSmall, kColours)));
  CMemorySurface surface(8, 6, CPixelFormat::X8R8G8B8);
  surface.VirtualLock(0);
  Fill32(surface, 0x202020);
  sprite.Draw(&surface, 2, 1, 0, 0, 0.0f);
  EXPECT_FALSE(surface.IsLocked()) << "the lock flags are cleared again";
  const struct {
    int x, y;
    uint32_t rgb;
  } opaque[] = {{2, 1, 0xFF0000}, {3, 1, 0x00FF00}, {4, 1, 0x202020}, {2, 2, 0x202020},
                {3, 2, 0x0000FF}, {4, 2, 0xFFFFFF}, {1, 1, 0x202020}, {5, 2, 0x202020}};
  for (const auto& p : opaque) EXPECT_EQ(Pixel32(surface, p.x, p.y), p.rgb) << p.x << "," << p.y;

  // Level 15: opacity 127 / 255 over the background.
  Fill32(surface, 0x000000);
  sprite.SetTransparency(15);
  sprite.SetTransparency(32);  // ignored
  sprite.SetTransparency(-1);  // ignored
  EXPECT_EQ(sprite.GetTransparency(), 15);
  sprite.Draw(&surface, 0, 0, 0, 1, 0.0f);  // the caller holds the lock
  EXPECT_EQ(Pixel32(surface, 0, 0), 0x7F0000u);
  EXPECT_EQ(Pixel32(surface, 2, 1), 0x7F7F7Fu);
  EXPECT_EQ(Pixel32(surface, 2, 0), 0u);
  surface.VirtualUnlock();
}

TEST_F(SprTest, DrawsInTheDisplayLayout) {
  Start(CPixelFormat::R5G6B5);
  CSpr sprite;
  ASSERT_TRUE(Load(sprite, OneFrame({"RGB"}, kColours)));
  CMemorySurface surface(4, 1, CPixelFormat::R5G6B5);
  surface.VirtualLock(0);
  std::memset(surface.data, 0, 8);
  sprite.Draw(&surface, 1, 0, 0, 1, 0.0f);
  const auto* p = reinterpret_cast<const uint16_t*>(surface.data);
  EXPECT_EQ(p[0], 0u);
  EXPECT_EQ(p[1], 0xF800u);
  EXPECT_EQ(p[2], 0x07E0u);
  EXPECT_EQ(p[3], 0x001Fu);
  // A 32-bit surface is not in the 16-bit layout: nothing is written.
  CMemorySurface wide(4, 1, CPixelFormat::X8R8G8B8);
  wide.VirtualLock(0);
  Fill32(wide, 0x123456);
  sprite.Draw(&wide, 0, 0, 0, 1, 0.0f);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(Pixel32(wide, x, 0), 0x123456u);
}

TEST_F(SprTest, TheClipRectangleLimitsDrawingToTheSurface) {
  Start(CPixelFormat::R5G6B5);
  CSpr sprite;
  ASSERT_TRUE(Load(sprite, OneFrame({"WWWW", "WWWW", "WWWW", "WWWW"}, kColours)));
  const struct {
    int32_t right, bottom, left, top;
    int32_t x0, y0, x1, y1;  // the drawn rectangle, exclusive
  } cases[] = {
      {-1, -1, -1, -1, 0, 0, 4, 4},
      {3, 2, 1, -5, 1, 0, 3, 2},
      {1000, 1000, -1, -1, 0, 0, 4, 4},  // past the surface: stops at its edges
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.right);
    sprite.SetClip(c.right, c.bottom, c.left, c.top);
    // Exactly the surface's pixels, so that a write past it is caught.
    auto* pixels = new uint16_t[3 * 3]();
    CBufferSurface surface(3, 3, CPixelFormat::R5G6B5, reinterpret_cast<uint8_t*>(pixels));
    sprite.Draw(&surface, 0, 0, 0, 1, 0.0f);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x) {
        const bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
        EXPECT_EQ(pixels[y * 3 + x], inside ? 0xFFFFu : 0u) << x << "," << y;
      }
    delete[] pixels;
  }
}

TEST_F(SprTest, NothingLoadedOrAFrameOutOfRangeDoesNothing) {
  Start();
  CSpr empty, sprite;
  ASSERT_TRUE(Load(sprite, OneFrame(kSmall, kColours)));
  CMemorySurface surface(4, 4, CPixelFormat::X8R8G8B8);
  surface.VirtualLock(0);
  Fill32(surface, 0x111111);
  SprZone zone{7, 7, 7, 7};
  for (int32_t frame : {-1, 1, 1000}) {
    sprite.Draw(&surface, 0, 0, frame, 1, 0.0f);
    sprite.GetZone(&surface, 0, 0, frame, &zone);
    EXPECT_FALSE(sprite.Collision(&surface, 0, 0, 0, 0, frame));
  }
  empty.Draw(&surface, 0, 0, 0, 1, 0.0f);
  empty.GetZone(&surface, 0, 0, 0, &zone);
  EXPECT_FALSE(empty.Collision(&surface, 0, 0, 0, 0, 0));
  EXPECT_EQ(zone.x, 7);
  EXPECT_EQ(zone.w, 7);
  EXPECT_EQ(Pixel32(surface, 0, 0), 0x111111u);
}

// ---- Zones and hit tests ------------------------------------------------------------

TEST_F(SprTest, ZonesAreTheFrameRectangleWithinTheWidenedSurface) {
  Start();
  CSpr sprite;
  ASSERT_TRUE(Load(sprite, OneFrame(kSmall, kColours, -1, 2)));
  CBufferSurface surface(20, 10, CPixelFormat::X8R8G8B8, nullptr);
  const struct {
    int32_t x, y;
    SprZone zone;
  } cases[] = {
      {10, 5, {9, 7, 3, 2}},
      {-1, 0, {-2, 2, 3, 2}},    // partly left of the surface: kept whole
      {21, 8, {20, 10, 3, 2}},   // partly past the corner
      {40, 5, {0, 0, 0, 0}},     // beyond the frame's width past the edge
  };
  for (const auto& c : cases) {
    SprZone zone;
    sprite.GetZone(&surface, c.x, c.y, 0, &zone);
    EXPECT_EQ(zone.x, c.zone.x) << c.x;
    EXPECT_EQ(zone.y, c.zone.y) << c.x;
    EXPECT_EQ(zone.w, c.zone.w) << c.x;
    EXPECT_EQ(zone.h, c.zone.h) << c.x;
  }
  // Hardware rendering scales interface coordinates to display pixels.
  host_.hardware = true;
  host_.cameras = {640.0f, 480.0f, 320.0f, 160.0f};
  SprZone zone;
  sprite.GetZone(&surface, 3, 2, 0, &zone);
  EXPECT_EQ(zone.x, 5);  // 3 x 2 - 1
  EXPECT_EQ(zone.y, 8);  // 2 x 3 + 2
}

TEST_F(SprTest, CollisionHitsDrawnPixelsOnly) {
  Start();
  CSpr sprite;
  ASSERT_TRUE(Load(sprite, OneFrame(kSmall, kColours, 1, 0)));
  const struct {
    int32_t px, py;
    bool hit;
  } cases[] = {
      {11, 20, true},   // R
      {12, 20, true},   // G
      {13, 20, false},  // transparent
      {11, 21, false},  // transparent
      {13, 21, true},   // W
      {10, 20, false},  // left of the frame
      {11, 22, false},  // below it
  };
  for (const auto& c : cases)
    EXPECT_EQ(sprite.Collision(nullptr, c.px, c.py, 10, 20, 0), c.hit) << c.px << "," << c.py;
}

}  // namespace
}  // namespace sprtest
