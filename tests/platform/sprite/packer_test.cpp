// The packer program end to end: pictures written to disk, packed by
// orvex_sprpack, loaded and drawn by the library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/sprite/sprite.h"
#include "tests/platform/sprite/sprite_test_support.h"

using namespace sprtest;

namespace {

// Drives the packer command end to end: each test writes TGA and PPM pictures into the test temp
// directory, runs the packer on them through the shell, and reads the packed file back into
// LoadBytes. It then checks frame counts, drawn pixels and hit tests. Tga builds an uncompressed
// true-colour file from ARGB pixels, and Run returns the shell status, zero on success. SetUp
// starts the library for 32-bit targets before every test, and TearDown releases it.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An uncompressed true-colour TGA; pixels given top row first as 0xAARRGGBB.
std::vector<uint8_t> Tga(int w, int h, int depth, bool topDown, const std::vector<uint32_t>& argb) {
  // The 18-byte header starts all zero; only the image type, the 16-bit little-endian size, the
  // depth and the descriptor are set.
  std::vector<uint8_t> b(18, 0);
  b[2] = 2;  // uncompressed true colour
  b[12] = uint8_t(w);
  b[13] = uint8_t(w >> 8);
  b[14] = uint8_t(h);
  b[15] = uint8_t(h >> 8);
  b[16] = uint8_t(depth);
  // Bit 0x20 marks a top-left origin; without it, rows are stored bottom row first.
  b[17] = uint8_t((topDown ? 0x20 : 0) | (depth == 32 ? 8 : 0));  // 8 attribute (alpha) bits
  for (int row = 0; row < h; ++row) {
    // For a bottom-up file the first stored row is the last picture row: with h = 2, stored row 0
    // takes y = 1.
    const int y = topDown ? row : h - 1 - row;
    for (int x = 0; x < w; ++x) {
      const uint32_t p = argb[size_t(y * w + x)];
      // Pixels go out low byte first, so 0xAARRGGBB is stored as blue, green, red, then alpha for
      // 32-bit.
      b.push_back(uint8_t(p));
      b.push_back(uint8_t(p >> 8));
      b.push_back(uint8_t(p >> 16));
      if (depth == 32) b.push_back(uint8_t(p >> 24));
    }
  }
  return b;
}

class Packer : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = ::testing::TempDir();
    // Release first so every test starts from a stopped library, whatever an earlier test left.
    Spr_Release();
    ASSERT_EQ(Spr_Init(SPR_LIB_VERSION, kDesc32, 0), SPR_OK);
  }
  void TearDown() override { Spr_Release(); }
  int Run(const std::string& args) {
    // Standard error is discarded so the refusals below stay quiet; the result is the raw
    // std::system status, so only zero against non-zero is checked.
    return std::system((std::string(ORVEX_SPRPACK) + " " + args + " 2>/dev/null").c_str());
  }

  std::string dir;
  MemoryFiles files;
};

TEST_F(Packer, PacksTgaAndPpmFramesWithKeysAndOffsets) {
  // 32-bit with alpha, top-down; 24-bit bottom-up keyed by magenta; a PPM.
  WriteFile(dir + "sprpack_a.tga", Tga(2, 2, 32, true, {0xFFFF0000, 0x0000FF00, 0x800000FF, 0xFF102030}));
  WriteFile(dir + "sprpack_b.tga", Tga(2, 1, 24, false, {0xFFFF00FF, 0xFF0A0B0C}));
  std::vector<uint8_t> ppm = {'P', '6', '\n', '1', ' ', '1', '\n', '2', '5', '5', '\n', 7, 8, 9};
  WriteFile(dir + "sprpack_c.ppm", ppm);
  const std::string out = dir + "sprpack_test.spr";
  // -k FF00FF keys out magenta, and @-1,2 gives the second picture a draw offset of (-1, 2).
  ASSERT_EQ(
      Run("-k FF00FF " + out + " " + dir + "sprpack_a.tga " + dir + "sprpack_b.tga@-1,2 " + dir + "sprpack_c.ppm"), 0);
  Loaded l = LoadBytes(files, ReadFile(out));
  ASSERT_EQ(l.result, SPR_OK);
  ASSERT_EQ(Spr_GetNb(l.get()), 3);

  Canvas<uint32_t> c(4, 4, 1);
  SprTarget t = c.Target();
  Spr_Aff(l.get(), &t, 0, 0, 0);
  EXPECT_EQ(c.At(0, 0), 0xFF0000u);
  // The fully transparent pixel leaves the background value 1, while the 0x80-alpha pixel at (0,
  // 1) is still drawn at full colour.
  EXPECT_EQ(c.At(1, 0), 1u);  // alpha 0
  EXPECT_EQ(c.At(0, 1), 0x0000FFu);
  EXPECT_EQ(c.At(1, 1), 0x102030u);

  Canvas<uint32_t> d(4, 4, 1);
  SprTarget dt = d.Target();
  Spr_Aff(l.get(), &dt, 1, 0, 1);  // drawn at (1, 0) + (-1, 2)
  // Frame 1 lands at (0, 2); its first pixel is magenta, keyed out, so the background shows.
  EXPECT_EQ(d.At(0, 2), 1u);       // the key colour
  EXPECT_EQ(d.At(1, 2), 0x0A0B0Cu);
  // Frame 2 is the 1 x 1 PPM, so its only pixel at the draw point hits.
  EXPECT_EQ(Spr_Collision(l.get(), {0, 0}, 0, 0, 2), 1);
}

TEST_F(Packer, PacksWorldFramesAndRefusesBadArguments) {
  WriteFile(dir + "sprpack_p.ppm", {'P', '6', ' ', '1', ' ', '1', ' ', '2', '5', '5', '\n', 1, 2, 3});
  const std::string out = dir + "sprpack_test.spw";
  // -w packs a world: each argument is face:x:y:picture and '+' joins parts into one frame. This
  // gives frame 0 with parts on faces 2 and 3, and frame 1 with one part on face 4.
  ASSERT_EQ(Run("-w -f 768 " + out + " 2:5:6:" + dir + "sprpack_p.ppm+3:0:0:" + dir + "sprpack_p.ppm 4:1:1:" + dir +
                "sprpack_p.ppm"),
            0);
  Loaded l = LoadBytes(files, ReadFile(out), true);
  ASSERT_EQ(l.result, SPR_OK);
  EXPECT_EQ(Spr_GetNb(l.get()), 2);
  EXPECT_EQ(Spw_Collision(l.get(), {5, 6}, 0, 2), 1);
  EXPECT_EQ(Spw_Collision(l.get(), {0, 0}, 0, 3), 1);
  EXPECT_EQ(Spw_Collision(l.get(), {1, 1}, 1, 4), 1);
  // Frame 1 has nothing on face 2, so the same point misses.
  EXPECT_EQ(Spw_Collision(l.get(), {1, 1}, 1, 2), 0);

  EXPECT_NE(Run(out), 0);                                              // no picture
  EXPECT_NE(Run("-w " + out + " 6:0:0:" + dir + "sprpack_p.ppm"), 0);  // face out of range
  EXPECT_NE(Run("-w " + out + " 1:x:0:" + dir + "sprpack_p.ppm"), 0);  // not a number
  EXPECT_NE(Run(out + " " + dir + "sprpack_p.ppm@1"), 0);              // offset without y
  EXPECT_NE(Run(out + " " + dir + "missing.tga"), 0);
  EXPECT_NE(Run("-k XYZ " + out + " " + dir + "sprpack_p.ppm"), 0);
}

}  // namespace
