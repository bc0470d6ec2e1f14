// The sprite library on files packed by the tools writer: loading through the
// callbacks, frames and offsets, software draws (opaque, translucent,
// clipped; 565, 555 and 32-bit), texture writes, zones and hit tests, for
// sprite and sprite-world files.
#include "platform/sprite/sprite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/sprite/sprite_format.h"
#include "tests/platform/sprite/sprite_test_support.h"
#include "tools/sprite/sprite_writer.h"

namespace sprite_test {
using namespace sprtest;

namespace {

// Exercises the sprite library on data built by the tools writer and loaded from memory through
// MemoryFiles. It covers loading and its refusals, frame queries, opaque and translucent draws
// into 32-bit and 16-bit canvases, clipping, texture writes, zones and hit tests. Sprite files
// come first, then world files (through SpriteWorld), whose frames hold parts on faces. Pictures
// are spelt as rows of letters mapped through kColours, and every expectation treats '.' as
// transparent. Each test starts with Init for 32-bit targets followed by files.Install.
constexpr uint32_t R = 0xFF0000, G = 0x00FF00, B = 0x0000FF, W = 0xFFFFFF;
const std::map<char, uint32_t> kColours = {{'R', R}, {'G', G}, {'B', B}, {'W', W}, {'o', 0xFF8040}};

// Frame 0 (4 x 3, stored offset 2, 1) and frame 1 (2 x 2, no offset).
std::vector<tools::SpriteFrame> TwoFrames() {
  // Frame 0 is placed at the draw point plus (2, 1), so drawn at (3, 2) its top-left pixel lands
  // at (5, 3).
  return {{Picture({"RG.B", ".RR.", "B..G"}, kColours), 2, 1}, {Picture({"WW", "W."}, kColours), 0, 0}};
}

class SpriteLib : public ::testing::Test {
 protected:
  void SetUp() override {
    Spr_Release();
    ASSERT_EQ(Spr_Init(SPR_LIB_VERSION, kDesc32, 0), SPR_OK);
    // Installed after Init; after a Release, Spr_Load reports SPR_ERR_NO_FILES until the callbacks
    // are installed again (see LoadFailures).
    files.Install();
  }
  void TearDown() override { Spr_Release(); }

  Loaded LoadSprite(const std::vector<tools::SpriteFrame>& frames,
                    tools::SpriteColour colour = tools::SpriteColour::Automatic) {
    // An empty result means the writer refused the frames, and the load would then fail too, so
    // both are flagged.
    const std::vector<uint8_t> bytes = tools::BuildSprite(frames, colour);
    EXPECT_FALSE(bytes.empty());
    Loaded l = LoadBytes(files, bytes);
    EXPECT_EQ(l.result, SPR_OK);
    return l;
  }

  MemoryFiles files;
};

// Expected 32-bit canvas after drawing frame 0 at (x, y) + its offset.
void ExpectFrame0(Canvas<uint32_t>& c, int32_t left, int32_t top, uint32_t background) {
  const char* rows[] = {"RG.B", ".RR.", "B..G"};
  for (int32_t y = 0; y < c.height; ++y)
    for (int32_t x = 0; x < c.width; ++x) {
      uint32_t want = background;
      const int32_t fx = x - left, fy = y - top;
      // Canvas pixel (x, y) maps to frame pixel (x - left, y - top); only letters other than '.'
      // inside the 4 x 3 frame change the background. With left 5 and top 3, pixel (5, 3) must be
      // red.
      if (fx >= 0 && fx < 4 && fy >= 0 && fy < 3 && rows[fy][fx] != '.') want = kColours.at(rows[fy][fx]);
      EXPECT_EQ(c.At(x, y), want) << "at " << x << "," << y;
    }
}

TEST_F(SpriteLib, LoadReadsTheRestOfTheFileOnceAndReportsFrames) {
  Loaded l = LoadSprite(TwoFrames());
  // Exactly one read callback, recorded with size 0, and no file left open once loading ends.
  EXPECT_EQ(files.readSizes, std::vector<int32_t>{0});
  EXPECT_TRUE(files.open.empty());
  EXPECT_EQ(Spr_GetNb(l.get()), 2);
  int32_t info[4] = {-1, -1, -1, -1};
  ASSERT_EQ(Spr_Gett(l.get(), 0, info), SPR_OK);
  // Width 4 and height 3 come back; the last two entries are 0 even though the stored offset is
  // (2, 1).
  EXPECT_EQ(std::vector<int32_t>(info, info + 4), (std::vector<int32_t>{4, 3, 0, 0}));
  ASSERT_EQ(Spr_Gett(l.get(), 1, info), SPR_OK);
  EXPECT_EQ(info[0], 2);
  EXPECT_EQ(info[1], 2);
  // -1 and 2 lie outside frames 0..1; Spr_Modoff takes the frame index last.
  for (int32_t bad : {-1, 2}) {
    EXPECT_EQ(Spr_Gett(l.get(), bad, info), SPR_ERR_ARGUMENT);
    EXPECT_EQ(Spr_Modoff(l.get(), 0, 0, bad), SPR_ERR_ARGUMENT);
  }
  EXPECT_EQ(Spr_GetNb(nullptr), 0);
}

TEST_F(SpriteLib, LoadFailures) {
  const std::vector<uint8_t> sprite = tools::BuildSprite(TwoFrames());
  const std::vector<uint8_t> world = tools::BuildWorld({{{{0, 0, 0, Picture({"R"}, kColours)}}}});
  // Large enough for either file.
  std::vector<uint8_t> buffer(sprite.size() + world.size());
  EXPECT_EQ(Spr_Load(nullptr, buffer.data()), SPR_ERR_ARGUMENT);
  // Missing.spr is not among the in-memory files, so opening it fails.
  EXPECT_EQ(Spr_Load("Missing.spr", buffer.data()), SPR_ERR_OPEN);
  // Each loader takes only its own kind.
  EXPECT_EQ(LoadBytes(files, world, false).result, SPR_ERR_FORMAT);
  EXPECT_EQ(LoadBytes(files, sprite, true).result, SPR_ERR_FORMAT);
  EXPECT_EQ(LoadBytes(files, {}, false).result, SPR_ERR_FORMAT);
  // After Release, even a file that exists cannot be loaded, because no file callbacks are
  // installed.
  Spr_Release();
  files.files["A.spr"] = sprite;
  EXPECT_EQ(Spr_Load("A.spr", buffer.data()), SPR_ERR_NO_FILES);
}

TEST_F(SpriteLib, InitChecksVersionAndDescription) {
  const uint8_t badShift[7] = {0, 12, 3, 5, 2, 0, 3};  // red would reach bit 17
  const uint8_t badMode[7] = {3, 0, 0, 0, 0, 0, 0};
  const uint8_t badLoss[7] = {2, 16, 9, 8, 0, 0, 0};
  EXPECT_EQ(Spr_Init(20000, kDesc565, 0), SPR_ERR_ARGUMENT);
  EXPECT_EQ(Spr_Init(SPR_LIB_VERSION, nullptr, 0), SPR_ERR_ARGUMENT);
  // The version is right in each call, so each refusal comes from the description alone.
  for (const uint8_t* d : {badShift, badMode, badLoss}) EXPECT_EQ(Spr_Init(SPR_LIB_VERSION, d, 0), SPR_ERR_ARGUMENT);
  EXPECT_EQ(Spr_FileFonction(nullptr, MemoryFiles::ReadCb, MemoryFiles::CloseCb, nullptr), SPR_ERR_ARGUMENT);
}

// Offsets: stored, rewritten with Spr_Modoff, and drawing places the frame by them.
TEST_F(SpriteLib, OpaqueDrawUsesTheDrawOffset) {
  Loaded l = LoadSprite(TwoFrames());
  const uint32_t bg = 0x12345678;
  {
    Canvas<uint32_t> c(10, 8, bg);
    SprTarget t = c.Target();
    // Drawn at (3, 2) with stored offset (2, 1), the top-left lands at (5, 3).
    ASSERT_EQ(Spr_Aff(l.get(), &t, 3, 2, 0), SPR_OK);
    ExpectFrame0(c, 5, 3, bg);
  }
  ASSERT_EQ(Spr_Modoff(l.get(), 0, 0, 0), SPR_OK);
  {
    Canvas<uint32_t> c(10, 8, bg);
    SprTarget t = c.Target();
    ASSERT_EQ(Spr_Aff(l.get(), &t, 3, 2, 0), SPR_OK);
    ExpectFrame0(c, 3, 2, bg);
  }
  // (3, 2) + (-4, -1) puts the top-left at (-1, 1).
  ASSERT_EQ(Spr_Modoff(l.get(), -4, -1, 0), SPR_OK);
  {
    Canvas<uint32_t> c(10, 8, bg);
    SprTarget t = c.Target();
    ASSERT_EQ(Spr_Aff(l.get(), &t, 3, 2, 0), SPR_OK);
    ExpectFrame0(c, -1, 1, bg);  // partly left of the target: clipped at column 0
  }
}

// Every edge of the clip, and clip values before the pixel pointer.
TEST_F(SpriteLib, DrawIsClippedToTheTarget) {
  Loaded l = LoadSprite(TwoFrames());
  // Offset cleared, so drawn at (1, 1) the frame covers (1, 1)..(4, 3).
  Spr_Modoff(l.get(), 0, 0, 0);
  const uint32_t bg = 1;
  Canvas<uint32_t> full(6, 5, bg);
  SprTarget ft = full.Target();
  // Reference drawing with the canvas's full clip.
  Spr_Aff(l.get(), &ft, 1, 1, 0);

  struct Case {
    int32_t top, bottom, left, right;
  } cases[] = {{2, 5, 0, 6}, {0, 3, 0, 6}, {0, 5, 2, 6}, {0, 5, 0, 3}, {2, 3, 2, 4}, {-5, 5, -5, 6}, {3, 1, 0, 6}};
  for (const Case& k : cases) {
    Canvas<uint32_t> c(6, 5, bg);
    // Pitch 6 here equals the canvas width in pixels.
    SprTarget t{c.pixels.data(), 6, k.top, k.bottom, k.left, k.right};
    ASSERT_EQ(Spr_Aff(l.get(), &t, 1, 1, 0), SPR_OK);
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 6; ++x) {
        const bool inside = y >= k.top && y < k.bottom && x >= k.left && x < k.right;
        EXPECT_EQ(c.At(x, y), inside ? full.At(x, y) : bg) << k.top << k.bottom << k.left << k.right;
      }
  }
}

TEST_F(SpriteLib, SixteenBitTargetsPackFromTheDescription) {
  Loaded l = LoadSprite({{Picture({"o.W"}, kColours), 0, 0}});
  struct Case {
    const uint8_t* desc;
    uint16_t orange, white;
  } cases[] = {
      {kDesc565, uint16_t((0xFF >> 3) << 11 | (0x80 >> 2) << 5 | (0x40 >> 3)), 0xFFFF},
      {kDesc555, uint16_t((0xFF >> 3) << 10 | (0x80 >> 3) << 5 | (0x40 >> 3)), 0x7FFF},
  };
  for (const Case& k : cases) {
    // Re-Init switches the target format for data already loaded, without a reload.
    ASSERT_EQ(Spr_Init(SPR_LIB_VERSION, k.desc, 0), SPR_OK);
    Canvas<uint16_t> c(4, 1, 0x1234);
    SprTarget t = c.Target();
    ASSERT_EQ(Spr_Aff(l.get(), &t, 0, 0, 0), SPR_OK);
    EXPECT_EQ(c.At(0, 0), k.orange);
    EXPECT_EQ(c.At(1, 0), 0x1234);
    EXPECT_EQ(c.At(2, 0), k.white);
    EXPECT_EQ(c.At(3, 0), 0x1234);
  }
}

TEST_F(SpriteLib, TranslucentDrawBlendsWithOpacityFromTheLevel) {
  Loaded l = LoadSprite({{Picture({"W."}, kColours), 0, 0}});
  for (int32_t level : {0, 15, 30, 31, 40, -3}) {
    const int32_t t = std::clamp(level, 0, 31);
    // The level clamps to 0..31 and maps to alpha 8t + 7, with 31 forced to 255. Level 15 gives
    // 127, -3 acts as 0 (alpha 7) and 40 as 31.
    const uint32_t a = t == 31 ? 255 : uint32_t(8 * t + 7);
    Canvas<uint32_t> c(2, 1, 0x00204060);
    SprTarget target = c.Target();
    ASSERT_EQ(Spr_AffTrs(l.get(), &target, 0, 0, 0, level), SPR_OK);
    // Rounded blend of white over d: for a = 127 and d = 0x20, (32385 + 32 * 128 + 127) / 255 =
    // 143.
    auto mix = [&](uint32_t d) { return (255 * a + d * (255 - a) + 127) / 255; };
    EXPECT_EQ(c.At(0, 0), mix(0x20) << 16 | mix(0x40) << 8 | mix(0x60)) << level;
    // The transparent pixel leaves the destination untouched.
    EXPECT_EQ(c.At(1, 0), 0x00204060u);
  }
  // 565: the destination is widened to 8 bits per channel, blended, packed again.
  ASSERT_EQ(Spr_Init(SPR_LIB_VERSION, kDesc565, 0), SPR_OK);
  Canvas<uint16_t> c(1, 1, 0x0000);
  SprTarget target = c.Target();
  ASSERT_EQ(Spr_AffTrs(l.get(), &target, 0, 0, 0, 15), SPR_OK);  // a = 127
  const uint32_t v = (255 * 127 + 127) / 255;                    // 127
  // 127 packs to 15 << 11 | 31 << 5 | 15.
  EXPECT_EQ(c.At(0, 0), uint16_t((v >> 3) << 11 | (v >> 2) << 5 | (v >> 3)));
}

TEST_F(SpriteLib, DataStaysUsableAcrossReleaseAndInit) {
  Loaded l = LoadSprite(TwoFrames());
  Canvas<uint32_t> before(10, 8, 0);
  SprTarget t = before.Target();
  Spr_Aff(l.get(), &t, 0, 0, 0);
  Spr_Release();
  Canvas<uint32_t> none(10, 8, 0);
  SprTarget nt = none.Target();
  // A draw after Release is refused and writes nothing.
  EXPECT_EQ(Spr_Aff(l.get(), &nt, 0, 0, 0), SPR_ERR_NO_INIT);
  EXPECT_EQ(none.pixels, std::vector<uint32_t>(80, 0));
  EXPECT_EQ(Spr_GetNb(l.get()), 2);  // queries need no start
  ASSERT_EQ(Spr_Init(SPR_LIB_VERSION, kDesc32, 0), SPR_OK);
  Canvas<uint32_t> after(10, 8, 0);
  SprTarget at = after.Target();
  ASSERT_EQ(Spr_Aff(l.get(), &at, 0, 0, 0), SPR_OK);
  // Restarting gives the same pixels from the same loaded buffer.
  EXPECT_EQ(after.pixels, before.pixels);
}

TEST_F(SpriteLib, TextureWriteHasBinaryAlphaAndTheZoneAtTexelZero) {
  // Both storages, with and without prepared texture palettes, must give the same zone and texels.
  for (auto colour : {tools::SpriteColour::Indexed, tools::SpriteColour::Direct}) {
    for (bool prepared : {false, true}) {
      Loaded l = LoadSprite(TwoFrames(), colour);
      if (prepared) {
        EXPECT_EQ(Spr_TexturePal32(l.get()), SPR_OK);
        EXPECT_EQ(Spr_TexturePal16(l.get()), SPR_OK);
      }
      Spr_Release();  // texture writes need no start either
      // Display clip 3..100 x 0..100: frame 0 at (0, 0) + (2, 1) loses its first column.
      SprTarget record{nullptr, 0, 0, 100, 3, 100};
      SprZone zone;
      ASSERT_EQ(Spr_zonetexture(l.get(), &record, 0, 0, 0, &zone), SPR_OK);
      EXPECT_EQ(zone.x, 3);
      EXPECT_EQ(zone.y, 1);
      EXPECT_EQ(zone.w, 3);
      EXPECT_EQ(zone.h, 3);
      Canvas<uint32_t> tex(4, 4, 0xDEADBEEF);
      SprTarget t{tex.pixels.data(), 4, 0, 100, 3, 100};
      ASSERT_EQ(Spr_AffTexture(l.get(), &t, 0, 0, 0), SPR_OK);
      const char* rows[] = {"G.B", "RR.", "..G"};
      for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) {
          uint32_t want = 0xDEADBEEF;
          // Texel (0, 0) holds the zone's top-left pixel. Opaque pixels get alpha 0xFF,
          // transparent ones become 0, and texels past the 3 x 3 zone keep 0xDEADBEEF.
          if (x < 3 && y < 3) want = rows[y][x] == '.' ? 0 : 0xFF000000u | kColours.at(rows[y][x]);
          EXPECT_EQ(tex.At(x, y), want) << x << "," << y << " prepared " << prepared;
        }
      // Release stopped the library and left no file callbacks, so both are restored before the
      // next LoadSprite.
      ASSERT_EQ(Spr_Init(SPR_LIB_VERSION, kDesc32, 0), SPR_OK);
      files.Install();
    }
  }
}

// The engine's hardware tiling: a tile's clip selects the part of a large frame; its
// top-left lands at texel (0, 0).
TEST_F(SpriteLib, TextureTilesOfALargeFrame) {
  tools::SpritePicture big;
  big.width = 300;
  big.height = 20;
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 300; ++x)
      big.argb.push_back((x + y) % 7 == 0 ? 0 : 0xFF000000u | uint32_t(x % 251) << 8 | uint32_t(y));
  Loaded l = LoadSprite({{big, 0, 0}});
  std::vector<uint32_t> tex(256 * 256, 0xDEADBEEF);
  // Clips columns 256..299 of a 300-wide frame; texel x is frame x - 256, so 44 columns are
  // written.
  SprTarget t{tex.data(), 256, 0, 20, 256, 300};  // second tile: columns 256..299
  ASSERT_EQ(Spr_AffTexture(l.get(), &t, 0, 0, 0), SPR_OK);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 44; ++x) {
      const uint32_t src = big.argb[size_t(y) * 300 + size_t(x) + 256];
      // Transparent source pixels are 0 in big.argb, the same value the texture write gives them.
      EXPECT_EQ(tex[size_t(y) * 256 + size_t(x)], src);
    }
  // Texel 44 of row 0 lies past the 44-column tile and stays untouched.
  EXPECT_EQ(tex[44], 0xDEADBEEFu);
}

TEST_F(SpriteLib, ZonesFollowTheEngineRecord) {
  Loaded l = LoadSprite(TwoFrames());
  int32_t info[4];
  Spr_Gett(l.get(), 0, info);
  // The engine's zone record: clip widened by the frame's size around a 640 x 480 surface.
  SprTarget record{nullptr, info[3], -info[1], 480 + info[1], -info[0], 640 + info[0]};
  struct Case {
    int32_t x, y;
    SprZone want;
  } cases[] = {
      {10, 20, {12, 21, 4, 3}},
      {-5, -3, {-3, -2, 4, 3}},  // partly off the surface: still reported
      {-20, 0, {0, 0, 0, 0}},    // beyond the widened clip
      {636, 477, {638, 478, 4, 3}},
  };
  // Each case adds the stored offset (2, 1). (-20, 0) gives x -18..-15, wholly left of -4, so the
  // zone is all zeros. (636, 477) gives x 638..641 and y 478..480, inside 644 and 483, so width
  // and height stay 4 and 3.
  for (const Case& k : cases) {
    // Filled with -9 so a zone left unwritten would show.
    SprZone z{-9, -9, -9, -9};
    ASSERT_EQ(Spr_Getz(l.get(), &record, k.x, k.y, 0, &z), SPR_OK);
    EXPECT_EQ(std::vector<int32_t>({z.x, z.y, z.w, z.h}),
              std::vector<int32_t>({k.want.x, k.want.y, k.want.w, k.want.h}))
        << k.x << "," << k.y;
  }
  SprZone z;
  // Frame 2 does not exist.
  EXPECT_EQ(Spr_Getz(l.get(), &record, 0, 0, 2, &z), SPR_ERR_ARGUMENT);
  EXPECT_EQ(Spr_Getz(l.get(), nullptr, 0, 0, 0, &z), SPR_ERR_ARGUMENT);
  EXPECT_EQ(Spr_Getz(nullptr, &record, 0, 0, 0, &z), SPR_ERR_ARGUMENT);
}

TEST_F(SpriteLib, CollisionHitsOnlyOpaquePixels) {
  Loaded l = LoadSprite(TwoFrames());
  // Frame 0 drawn at (10, 10) covers (12, 11)..(15, 13).
  struct Case {
    int32_t px, py, hit;
  } cases[] = {{12, 11, 1}, {13, 11, 1}, {14, 11, 0}, {15, 11, 1}, {12, 12, 0}, {15, 13, 1},
               {11, 11, 0}, {16, 11, 0}, {12, 14, 0}, {12, 10, 0}, {-1, -1, 0}};
  // At y 11, the '.' of "RG.B" misses at x 14, and at y 12 the '.' of ".RR." misses at x 12. The
  // last pixel of "B..G" hits at (15, 13). Points outside the 4 x 3 box miss.
  for (const Case& k : cases) EXPECT_EQ(Spr_Collision(l.get(), {k.px, k.py}, 10, 10, 0), k.hit) << k.px << "," << k.py;
  // An out-of-range frame reports no hit rather than an error code.
  EXPECT_EQ(Spr_Collision(l.get(), {12, 11}, 10, 10, 5), 0);
  EXPECT_EQ(Spr_Collision(nullptr, {12, 11}, 10, 10, 0), 0);
  Spr_Modoff(l.get(), 0, 0, 0);
  // With no offset the frame starts at (10, 10) itself; (12, 10) is the '.' of "RG.B".
  EXPECT_EQ(Spr_Collision(l.get(), {10, 10}, 10, 10, 0), 1);
  EXPECT_EQ(Spr_Collision(l.get(), {12, 10}, 10, 10, 0), 0);
}

TEST_F(SpriteLib, ManyColoursAreStoredDirect) {
  tools::SpritePicture p;
  p.width = 300;
  p.height = 1;
  // 300 distinct opaque colours: 0x010203 is odd, so x * 0x010203 keeps distinct low 24 bits for
  // each x here.
  for (int32_t x = 0; x < 300; ++x) p.argb.push_back(0xFF000000u | uint32_t(x) * 0x010203u);
  // Indexed storage refuses this picture, so the Automatic build below must store it direct.
  EXPECT_TRUE(tools::BuildSprite({{p, 0, 0}}, tools::SpriteColour::Indexed).empty());
  Loaded l = LoadSprite({{p, 0, 0}});
  Canvas<uint32_t> c(300, 1, 0);
  SprTarget t = c.Target();
  ASSERT_EQ(Spr_Aff(l.get(), &t, 0, 0, 0), SPR_OK);
  // Only the colour bits reach a 32-bit target; its alpha byte is 0.
  for (int32_t x = 0; x < 300; ++x) EXPECT_EQ(c.At(x, 0), p.argb[size_t(x)] & 0xFFFFFF);
  EXPECT_EQ(Spr_TexturePal32(l.get()), SPR_OK);  // nothing to prepare
}

TEST_F(SpriteLib, WriterRefusesWhatItCannotStore) {
  // Three pixels for a 2 x 2 picture.
  tools::SpritePicture wrong{2, 2, {0, 0, 0}};
  EXPECT_TRUE(tools::BuildSprite({}).empty());
  EXPECT_TRUE(tools::BuildSprite({{wrong, 0, 0}}).empty());
  // Both face 6 and an x of 1 << 21 are refused by the world writer.
  EXPECT_TRUE(tools::BuildWorld({{{{6, 0, 0, Picture({"R"}, kColours)}}}}).empty());
  EXPECT_TRUE(tools::BuildWorld({{{{0, 1 << 21, 0, Picture({"R"}, kColours)}}}}).empty());
}

// ---- Sprite-world files ------------------------------------------------------

class SpriteWorld : public SpriteLib {
 protected:
  // Frame 0: a 3 x 2 part and a 2 x 2 part on face 1, a 1 x 1 part on face 4.
  // Frame 1: nothing on face 1.
  Loaded LoadWorld() {
    // Each part is face, x, y, picture; frame 0's two face-1 parts together cover x 10..15 and y
    // 20..22.
    std::vector<tools::WorldFrame> frames(2);
    frames[0].parts = {{1, 10, 20, Picture({"RGB", "R.B"}, kColours)},
                       {1, 14, 21, Picture({"WW", ".W"}, kColours)},
                       {4, 0, 0, Picture({"G"}, kColours)}};
    // Frame 1 has only a face-2 part, so face 1 is empty for it.
    frames[1].parts = {{2, 5, 5, Picture({"B"}, kColours)}};
    Loaded l = LoadBytes(files, tools::BuildWorld(frames, 1024), true);
    EXPECT_EQ(l.result, SPR_OK);
    return l;
  }
};

TEST_F(SpriteWorld, ZonesAreThePartsBoundsOnTheFace) {
  Loaded l = LoadWorld();
  EXPECT_EQ(Spr_GetNb(l.get()), 2);
  struct Case {
    int32_t frame, face;
    SprTarget clip;
    SprZone want;
  } cases[] = {
      {0, 1, {nullptr, 0, 0, 1024, 0, 1024}, {10, 20, 6, 3}}, {0, 1, {nullptr, 0, 21, 1024, 0, 15}, {10, 21, 5, 2}},
      {0, 4, {nullptr, 0, 0, 1024, 0, 1024}, {0, 0, 1, 1}},   {0, 0, {nullptr, 0, 0, 1024, 0, 1024}, {0, 0, 0, 0}},
      {1, 1, {nullptr, 0, 0, 1024, 0, 1024}, {0, 0, 0, 0}},   {0, 1, {nullptr, 0, 0, 10, 0, 1024}, {0, 0, 0, 0}},
  };
  // Frame 0's face-1 bounds are (10, 20, 6, 3); clip top 21 and right 15 cut them to (10, 21, 5,
  // 2). Clip bottom 10 lies above every part, so that zone is zero, as it is for an empty face.
  for (const Case& k : cases) {
    // Both zone calls must agree for world data.
    for (auto fn : {Spw_Getz, Spw_zonetexture}) {
      SprZone z{-9, -9, -9, -9};
      ASSERT_EQ(fn(l.get(), &k.clip, k.frame, k.face, &z), SPR_OK);
      EXPECT_EQ(std::vector<int32_t>({z.x, z.y, z.w, z.h}),
                std::vector<int32_t>({k.want.x, k.want.y, k.want.w, k.want.h}))
          << k.frame << "/" << k.face;
    }
  }
  SprZone z;
  SprTarget all{nullptr, 0, 0, 1024, 0, 1024};
  // Faces -1 and 6 are refused, as is the missing frame 2.
  for (int32_t face : {-1, 6}) EXPECT_EQ(Spw_Getz(l.get(), &all, 0, face, &z), SPR_ERR_ARGUMENT);
  EXPECT_EQ(Spw_Getz(l.get(), &all, 2, 1, &z), SPR_ERR_ARGUMENT);
  // Sprite calls refuse world data and the other way round.
  EXPECT_EQ(Spr_Getz(l.get(), &all, 0, 0, 0, &z), SPR_ERR_ARGUMENT);
}

TEST_F(SpriteWorld, DrawsOnlyTheFacesParts) {
  Loaded l = LoadWorld();
  Canvas<uint32_t> face(24, 24, 7);
  SprTarget t{face.pixels.data(), 24, 0, 24, 0, 24};
  ASSERT_EQ(Spw_Aff(l.get(), &t, 0, 1), SPR_OK);
  // Face 1 of frame 0: "RGB" and "R.B" from (10, 20), "WW" and ".W" from (14, 21); 7 stays
  // everywhere else.
  std::map<std::pair<int, int>, uint32_t> want = {{{10, 20}, R}, {{11, 20}, G}, {{12, 20}, B}, {{10, 21}, R},
                                                  {{12, 21}, B}, {{14, 21}, W}, {{15, 21}, W}, {{15, 22}, W}};
  for (int32_t y = 0; y < 24; ++y)
    for (int32_t x = 0; x < 24; ++x) {
      auto it = want.find({x, y});
      EXPECT_EQ(face.At(x, y), it == want.end() ? 7u : it->second) << x << "," << y;
    }
  Canvas<uint32_t> other(24, 24, 7);
  SprTarget o{other.pixels.data(), 24, 0, 24, 0, 24};
  // Face 0 has no parts: the call succeeds and draws nothing.
  ASSERT_EQ(Spw_Aff(l.get(), &o, 0, 0), SPR_OK);
  EXPECT_EQ(other.pixels, std::vector<uint32_t>(24 * 24, 7));
  EXPECT_EQ(Spw_Aff(l.get(), &o, 0, 6), SPR_ERR_ARGUMENT);
}

// As the panorama's hardware path draws a piece: the clip widened by one column and row past the
// zone, the zone's corner at texel (0, 0).
TEST_F(SpriteWorld, TextureWriteOfAPiece) {
  Loaded l = LoadWorld();
  Spr_TexturePal16(l.get());
  SprTarget faceClip{nullptr, 0, 0, 1024, 0, 1024};
  SprZone z;
  // The face-1 zone is (10, 20, 6, 3).
  ASSERT_EQ(Spw_zonetexture(l.get(), &faceClip, 0, 1, &z), SPR_OK);
  // A piece starting one column into the zone, widened by one column and row.
  std::vector<uint32_t> tex(16 * 16, 0xDEADBEEF);
  // Clips rows 20..22 and columns 11..15, so texel (0, 0) takes face pixel (11, 20) and texel (4,
  // 1) takes the W at (15, 21).
  SprTarget t{tex.data(), 16, z.y, z.y + 2 + 1, z.x + 1, z.x + 5 + 1};
  // The arguments after the target are x, y, frame, face.
  ASSERT_EQ(Spw_AffTexture(l.get(), &t, 0, 0, 0, 1), SPR_OK);
  const uint32_t o = 0xFF000000u;
  const std::vector<uint32_t> rows[] = {{o | G, o | B, 0, 0, 0}, {0, o | B, 0, o | W, o | W}, {0, 0, 0, 0, o | W}};
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(tex[size_t(y) * 16 + size_t(x)], rows[y][size_t(x)]) << x << "," << y;
  // Texel 5 of row 0 and texel 0 of row 3 lie outside the five-column, three-row clip.
  EXPECT_EQ(tex[5], 0xDEADBEEFu);
  EXPECT_EQ(tex[3 * 16], 0xDEADBEEFu);
  // Moved by (x, y): the same texels from a clip moved alike.
  std::vector<uint32_t> moved(16 * 16, 0xDEADBEEF);
  SprTarget mt{moved.data(), 16, t.top + 100, t.bottom + 100, t.left - 7, t.right - 7};
  // Drawing at (-7, 100) with the clip moved by the same amount maps each face pixel to the same
  // texel.
  ASSERT_EQ(Spw_AffTexture(l.get(), &mt, -7, 100, 0, 1), SPR_OK);
  EXPECT_EQ(moved, tex);
}

TEST_F(SpriteWorld, CollisionOnTheFace) {
  Loaded l = LoadWorld();
  struct Case {
    int32_t x, y, frame, face, hit;
  } cases[] = {{10, 20, 0, 1, 1}, {11, 21, 0, 1, 0}, {14, 22, 0, 1, 0}, {15, 22, 0, 1, 1}, {10, 20, 0, 0, 0},
               {0, 0, 0, 4, 1},   {0, 0, 0, 1, 0},   {5, 5, 1, 2, 1},   {10, 20, 1, 1, 0}, {10, 20, 0, 7, 0}};
  // (11, 21) and (14, 22) are '.' pixels, and (15, 22) is the lone W of ".W". Face 4 holds its
  // part at (0, 0), frame 1 hits only on face 2, and face 7 reports no hit.
  for (const Case& k : cases)
    EXPECT_EQ(Spw_Collision(l.get(), {k.x, k.y}, k.frame, k.face), k.hit) << k.x << "," << k.y << " " << k.face;
  // After Spw_FlushComp the same point must still hit.
  Spw_FlushComp();
  EXPECT_EQ(Spw_Collision(l.get(), {10, 20}, 0, 1), 1);
}

// ---- Damaged files ----------------------------------------------------------

using namespace sprfmt;

// Little-endian 32-bit word at byte offset at.
uint32_t Word(const std::vector<uint8_t>& b, uint32_t at) { return LoadLe32(b.data() + at); }
void SetWord(std::vector<uint8_t>& b, uint32_t at, uint32_t v) { StoreLe32(b.data() + at, v); }

TEST_F(SpriteLib, DamagedFilesAreRefused) {
  const std::vector<uint8_t> good = tools::BuildSprite(TwoFrames());
  ASSERT_EQ(LoadBytes(files, good).result, SPR_OK);
  // Offsets of the frame table, the part table, the first part's row table and that table's first
  // row, so each damage below lands on a real field.
  const uint32_t frames = Word(good, kHdrFrameTable), parts = Word(good, kHdrPartTable);
  const uint32_t rows = Word(good, parts + kPartRows), row0 = Word(good, rows);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"cut short", [](auto& b) { b.resize(b.size() - 4); }},
      {"longer than recorded", [](auto& b) { b.resize(b.size() + 4); }},
      {"header only", [](auto& b) { b.resize(40); }},
      {"magic", [](auto& b) { b[0] = 'X'; }},
      {"version", [](auto& b) { SetWord(b, kHdrVersion, 2); }},
      {"flags", [](auto& b) { SetWord(b, kHdrFlags, 5); }},
      {"no frames", [](auto& b) { SetWord(b, kHdrFrameCount, 0); }},
      {"frames past the end", [](auto& b) { SetWord(b, kHdrFrameCount, 0x10000000); }},
      {"frame table in the header", [](auto& b) { SetWord(b, kHdrFrameTable, 16); }},
      {"frame table unaligned", [&](auto& b) { SetWord(b, kHdrFrameTable, frames + 2); }},
      {"texture palette over the frames", [&](auto& b) { SetWord(b, kHdrTexturePalette, frames - 512); }},
      {"palette in the header", [](auto& b) { SetWord(b, kHdrPalette, 0); }},
      {"transparent index", [](auto& b) { SetWord(b, kHdrTransparentIndex, 256); }},
      {"frame width", [&](auto& b) { SetWord(b, frames + kFrmWidth, 40000); }},
      {"frame parts beyond the table", [&](auto& b) { SetWord(b, frames + kFrmFirstPart, 2); }},
      {"part on a face", [&](auto& b) { SetWord(b, parts + kPartFace, 1); }},
      {"part narrower than its rows", [&](auto& b) { SetWord(b, parts + kPartWidth, 3); }},
      {"part height past its table", [&](auto& b) { SetWord(b, parts + kPartHeight, 30000); }},
      {"row table outside", [&](auto& b) { SetWord(b, parts + kPartRows, 0xFFFFFFF0); }},
      {"row outside", [&](auto& b) { SetWord(b, rows, 0x7FFFFFFC); }},
      {"row unaligned", [&](auto& b) { SetWord(b, rows, row0 + 1); }},
      {"segments past the end", [&](auto& b) { StoreLe16(b.data() + row0, 0xFFFF); }},
      {"run past the width", [&](auto& b) { StoreLe16(b.data() + row0 + 4, 3); }},
  };
  for (const Case& k : cases) {
    // Each case damages a fresh copy, so every load sees exactly one fault.
    std::vector<uint8_t> bad = good;
    k.damage(bad);
    EXPECT_EQ(LoadBytes(files, bad).result, SPR_ERR_FORMAT) << k.what;
  }
}

// Rows and row tables may be shared, but the listed rows are bounded by the
// file's size, so a small file cannot make the check run long.
TEST_F(SpriteLib, SharedRowsAreAcceptedWithinTheBudget) {
  // Two frames of one row each whose parts share one row table.
  std::vector<uint8_t> b = tools::BuildSprite({{Picture({"RG"}, kColours), 0, 0}, {Picture({"BB"}, kColours), 0, 0}});
  const uint32_t parts = Word(b, kHdrPartTable);
  // The second part now points at the first part's row table.
  SetWord(b, parts + kPartSize + kPartRows, Word(b, parts + kPartRows));
  Loaded l = LoadBytes(files, b);
  ASSERT_EQ(l.result, SPR_OK);
  Canvas<uint32_t> c(2, 1, 0);
  SprTarget t = c.Target();
  // Frame 1 was "BB" but now draws the shared row: red, then green.
  Spr_Aff(l.get(), &t, 0, 0, 1);
  EXPECT_EQ(c.At(0, 0), R);
  EXPECT_EQ(c.At(1, 0), G);
  // A part claiming more rows than the file could list.
  std::vector<uint8_t> big = b;
  // Row-table entries are 32-bit words, so no file of this size can list size / 4 + 1 rows, and
  // the load is refused.
  SetWord(big, parts + kPartHeight, uint32_t(big.size() / 4 + 1));
  EXPECT_EQ(LoadBytes(files, big).result, SPR_ERR_FORMAT);
}

TEST_F(SpriteLib, LoadClearsAPreparedFlagFromTheFile) {
  std::vector<uint8_t> b = tools::BuildSprite(TwoFrames());
  // The file claims prepared texture palettes and has junk in entry 1 of the texture palette.
  SetWord(b, kHdrFlags, Word(b, kHdrFlags) | kFlagTexturePrepared);
  SetWord(b, Word(b, kHdrTexturePalette) + 4, 0x11111111);  // rubbish in the reserved room
  Loaded l = LoadBytes(files, b);
  ASSERT_EQ(l.result, SPR_OK);
  // The loaded buffer starts with the header, and the flag is cleared there.
  EXPECT_EQ(LoadLe32(static_cast<uint8_t*>(l.get()) + kHdrFlags) & kFlagTexturePrepared, 0u);
  Canvas<uint32_t> tex(4, 3, 0);
  SprTarget t{tex.pixels.data(), 4, 0, 3, 0, 4};
  Spr_Modoff(l.get(), 0, 0, 0);
  Spr_AffTexture(l.get(), &t, 0, 0, 0);
  // With the offset cleared, texel (0, 0) is opaque red despite the junk.
  EXPECT_EQ(tex.At(0, 0), 0xFF000000u | R);
  EXPECT_EQ(Spr_TexturePal32(l.get()), SPR_OK);
  const uint8_t* texPal = static_cast<uint8_t*>(l.get()) + Word(b, kHdrTexturePalette);
  // Preparing rewrites the palette: the transparent index holds 0, and the junk in entry 1 is
  // replaced by opaque red.
  EXPECT_EQ(LoadLe32(texPal), 0u);  // the transparent index
  EXPECT_EQ(LoadLe32(texPal + 4), 0xFF000000u | R);
}

}  // namespace
}  // namespace sprite_test
