/*
 * Tests the font manager: splitting text into line zones, measuring, placing links, painting into
 * a surface, and drawing through square tiles handed to a host. FakeHost counts device contexts
 * taken on the screen, records surface flags at unlock, and keeps every tile and quad it receives.
 * It also composites each tile into `target`, so tests can count drawn pixels. The fixture pins a
 * sans face, connects the host and creates two fonts before each test, and skips the test when the
 * face is missing. Its `Zones` helper returns the line boxes that later tests use as reference
 * widths and heights.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/blit.h"
#include "engine/render/surface.h"
#include "engine/ui/font_manager.h"
#include "tests/engine/ui/text_fixture.h"

using namespace uitest;

namespace {

// A core stand-in: screen and work surfaces of the screen's size, and a
// render target that composites the drawn tiles so tests can read pixels.
class FakeHost : public CUiHost {
 public:
  // `target` starts all zero, so `Ink` counts only pixels that some tile has written.
  FakeHost(int w, int h)
      : width(w), height(h), screen(w, h, CPixelFormat::X8R8G8B8), work(w, h, CPixelFormat::X8R8G8B8),
        target(size_t(w) * size_t(h), 0) {}

  uint16_t GetScreenWidth() override { return uint16_t(width); }
  uint16_t GetScreenHeight() override { return uint16_t(height); }
  Halvane::CSurface* GetScreenSurface() override { return &screen; }
  Halvane::CSurface* GetWorkSurface() override { return &work; }
  // Tests expect this counter to stay at zero, which shows that measuring and tile drawing for the
  // screen never take a device context on the screen surface itself.
  HDC GetSurfaceDC(Halvane::CSurface& surface) override {
    if (&surface == &screen) ++screenDCs;
    return CUiHost::GetSurfaceDC(surface);
  }
  // The flags are saved before the base unlock runs, so the lock test sees the state the font
  // manager left at that moment.
  void UnlockSurface(Halvane::CSurface& surface) override {
    flagsAtUnlock = surface.flags;
    CUiHost::UnlockSurface(surface);
  }

  // The depth lets `DrawTile` check that every tile arrives inside exactly one
  // `BeginTiles`/`EndTiles` pair. Returning true lets drawing go on.
  bool BeginTiles(int32_t tileSize) override {
    tileSizes.push_back(tileSize);
    ++depth;
    return true;
  }
  // Composites the tile's top-left corner over `target`. Each texel's top byte is its alpha, and
  // the quad colour's channels (0 to 1) are scaled to 255 and blended over the old byte. The
  // colour's own alpha is not read here.
  void DrawTile(const uint32_t* tile, int32_t size, const CTextTileQuad& quad, const CColor& colour) override {
    EXPECT_EQ(depth, 1);
    quads.push_back(quad);
    tiles.emplace_back(tile, tile + size_t(size) * size_t(size));
    // Quad edges sit on half pixels. A left of 29.5 plus 0.5 rounds to pixel 30, so the loop
    // covers exactly the pixels the quad spans.
    const int x0 = int(std::lround(quad.left + 0.5f)), y0 = int(std::lround(quad.top + 0.5f));
    const int x1 = int(std::lround(quad.right + 0.5f)), y1 = int(std::lround(quad.bottom + 0.5f));
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        // Pixels off the target are skipped, but texels are still indexed from `x0`/`y0`, so the
        // visible part stays aligned with the tile.
        if (x < 0 || y < 0 || x >= width || y >= height) continue;
        uint32_t texel = tile[size_t(y - y0) * size_t(size) + size_t(x - x0)];
        float a = float(texel >> 24) / 255.0f;
        // For example, with alpha 0.5, channel 1.0 and an old byte of 0, the result is 127.5,
        // which `lround` turns into 128.
        auto blend = [&](float c, int shift) {
          float old = float((target[size_t(y) * size_t(width) + size_t(x)] >> shift) & 0xFF);
          return uint32_t(std::lround(c * 255.0f * a + old * (1 - a))) << shift;
        };
        target[size_t(y) * size_t(width) + size_t(x)] =
            blend(colour.red, 16) | blend(colour.green, 8) | blend(colour.blue, 0);
      }
  }
  void EndTiles() override { --depth; }

  // Counts non-zero pixels in the half-open box [left, right) x [top, bottom), clamped to the
  // target.
  int Ink(int left, int top, int right, int bottom) const {
    int n = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, height); ++y)
      for (int x = std::max(left, 0); x < std::min(right, width); ++x) n += target[size_t(y) * size_t(width) + size_t(x)] != 0;
    return n;
  }

  int width, height;
  CBufferSurface screen, work;
  std::vector<uint32_t> target;
  std::vector<int32_t> tileSizes;
  std::vector<CTextTileQuad> quads;
  std::vector<std::vector<uint32_t>> tiles;  // every texel of each tile drawn
  int depth = 0;
  int screenDCs = 0;
  uint32_t flagsAtUnlock = 0;
};

// Copies four bytes with `memcpy` to avoid an unaligned read, and drops the top byte so
// comparisons look only at colour.
uint32_t Pixel(const Halvane::CSurface& s, int x, int y) {
  uint32_t v;
  std::memcpy(&v, s.PixelAddress(x, y), 4);
  return v & 0xFFFFFF;
}

class FontManager : public ::testing::Test {
 protected:
  // The pinned face stays alive until `TearDown`. The two table entries differ only in their
  // second and third values, and both must be created for any test to run.
  void SetUp() override {
    if (!HasFace(kSansFace)) GTEST_SKIP() << "Liberation Sans is not installed";
    face_ = std::make_unique<PinnedFace>(kSansFace);
    fm_.SetHost(&host_);
    const CFontTableEntry table[] = {{"Arial", -16, 400, 0, 0, 0}, {"Arial", -24, 700, 0, 0, 0}};
    ASSERT_TRUE(fm_.CreateFonts(2, table, 0));
  }
  void TearDown() override { face_.reset(); }

  // The line boxes of a text laid out in a column.
  std::vector<RECT> Zones(const char* text, int32_t width, uint8_t font = 0) {
    // Passing a zone list makes `GetTextHeight` record one box and one starting text pointer per
    // laid-out line.
    CLinkZoneList zones;
    fm_.GetTextHeight(width, &host_.work, text, font, 0, 0, false, &zones);
    std::vector<RECT> out(size_t(zones.GetCount()));
    for (int32_t i = 0; i < zones.GetCount(); ++i) zones.GetRect(i, &out[size_t(i)]);
    return out;
  }

  std::unique_ptr<PinnedFace> face_;
  FakeHost host_{320, 240};
  CFontManager fm_;
};

TEST(LinkZoneList, AddGetAndBounds) {
  CLinkZoneList list;
  const char* t = "abc";
  // The third and fourth arguments are extents: (10, 20, 30, 40) reads back as right 40 and bottom
  // 60.
  EXPECT_TRUE(list.Add(10, 20, 30, 40, t + 1));
  RECT r{};
  ASSERT_TRUE(list.GetRect(0, &r));
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right, 40);
  EXPECT_EQ(r.bottom, 60);
  const char* v = nullptr;
  ASSERT_TRUE(list.GetValue(0, &v));
  EXPECT_EQ(v, t + 1);
  EXPECT_FALSE(list.GetRect(1, &r));
  EXPECT_FALSE(list.GetRect(-1, &r));
  // A null output pointer is refused just as an out-of-range index is.
  EXPECT_FALSE(list.GetRect(0, nullptr));
  EXPECT_FALSE(list.GetValue(1, &v));
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0);
}

TEST(TextTiles, TileSizesAndAlphaMask) {
  struct {
    int64_t w, h;
    int32_t size;
  } sizes[] = {{20, 40, 64}, {15, 3, 16}, {16, 1, 32}, {31, 31, 32}, {63, 2, 64}, {64, 1, 128}, {127, 1, 128},
               {128, 1, 256}, {1000, 1, 256}};
  // The size is the smallest power of two above the larger side, with 16 as the least and 256 as
  // the cap. For example, 16 gives 32, 127 gives 128, and 1000 stays at 256.
  for (auto& s : sizes) EXPECT_EQ(TextTileSize(s.w, s.h), s.size) << s.w << "x" << s.h;

  // Dark blue is painted on white and read through its blue channel.
  EXPECT_EQ(TextAlphaMask(0xFFFFBF, CColor32(0xFF000080)), 0x80FFFFFFu);
  EXPECT_EQ(TextAlphaMask(0xFFFFFF, CColor32(0xFF000080)), 0x00FFFFFFu);
  EXPECT_EQ(TextAlphaMask(0x000080, CColor32(0xFF000080)), 0xFFFFFFFFu);
  // Light text on black, through its largest channel, scaled to 192.
  EXPECT_EQ(TextAlphaMask(0x008000, CColor32(0xFF00FF00)), 0x60FFFFFFu);
  EXPECT_EQ(TextAlphaMask(0x00FF00, CColor32(0xFF00FF00)), 0xFFFFFFFFu);
  EXPECT_EQ(TextAlphaMask(0x000000, CColor32(0xFF00FF00)), 0x00FFFFFFu);
  // Red text reads the red channel; a fringe beyond the colour stays opaque.
  EXPECT_EQ(TextAlphaMask(0xC00000, CColor32(0xFFC00000)), 0xFFFFFFFFu);
  EXPECT_EQ(TextAlphaMask(0xFF0000, CColor32(0xFF900000)), 0xFFFFFFFFu);
}

// Font index 2 is one past the two created fonts. Every call refuses it, bounds come back as all
// zeros, and the final refusal leaves `lineCount` at -1.
TEST_F(FontManager, OutOfRangeFontsAndNullTextsAreRefused) {
  EXPECT_EQ(fm_.GetFontCount(), 2);
  EXPECT_NE(fm_.GetFont(1), nullptr);
  EXPECT_EQ(fm_.GetFont(2), nullptr);
  int32_t box[4] = {0, 0, -1, -1};
  EXPECT_FALSE(fm_.MeasureText(box, &host_.work, "abc", 2, 0, 0, false));
  EXPECT_FALSE(fm_.MeasureText(box, &host_.work, nullptr, 0, 0, 0, false));
  EXPECT_EQ(fm_.GetTextHeight(100, &host_.work, "abc", 2, 0, 0, false, nullptr), 0);
  CRectangle bounds(5, 5, 5, 5);
  fm_.GetTextBounds(bounds, 100, 100, &host_.work, "abc", 2, 0, 0, false, nullptr);
  EXPECT_EQ(bounds, CRectangle(0, 0, 0, 0));
  std::vector<CLinkRecord> links;
  const int32_t area[4] = {0, 0, 100, 100};
  EXPECT_FALSE(fm_.LayoutLinks(area, &host_.work, "abc", links, 2, 0, 0, false));
  CColor32 colour(0xFFFFFFFF);
  EXPECT_FALSE(fm_.PaintText(&host_.work, "abc", 2, &colour, 100, 100, 0, 0, false, nullptr));
  EXPECT_FALSE(fm_.PaintTextAt(&host_.screen, "abc", 2, &colour, 0, 0, 100, 100, 0, 0, false));
  EXPECT_EQ(fm_.lineCount, -1);
}

// A failed creation keeps the table's count of 2 but leaves the font unusable, so layout with it
// gives height 0.
TEST_F(FontManager, AFontThatCannotBeCreatedIsRefused) {
  face_.reset();
  PinnedFace missing("missing-face.ttf", true);
  const CFontTableEntry table[] = {{"Arial", -16, 400, 0, 0, 0}, {"Arial", -20, 400, 0, 0, 0}};
  EXPECT_FALSE(fm_.CreateFonts(2, table, 0));
  EXPECT_EQ(fm_.GetFontCount(), 2);
  EXPECT_EQ(fm_.GetFont(0), nullptr);
  EXPECT_EQ(fm_.GetTextHeight(100, &host_.work, "abc", 0, 0, 0, false, nullptr), 0);
}

TEST_F(FontManager, HeightsAndBoundsUseTheCreatedDefaults) {
  const int32_t h = fm_.GetTextManager().font.lineHeight;
  auto zones = Zones("ab\r\ncd", 200);
  ASSERT_EQ(zones.size(), 2u);
  const int32_t lineHeight = zones[0].bottom - zones[0].top;
  EXPECT_GT(lineHeight, 0);
  // Leading 1: lines are one pixel further apart than they are high.
  EXPECT_EQ(zones[1].top - zones[0].top, lineHeight + 1);
  // Two lines plus one pixel of leading between them gives 2 x lineHeight + 1.
  EXPECT_EQ(fm_.GetTextHeight(200, &host_.work, "ab\r\ncd", 0, 0, 0, false, nullptr), 2 * lineHeight + 1);
  EXPECT_EQ(fm_.lineCount, 2);
  (void)h;

  CRectangle bounds;
  // The third argument after the text (2) centres each line in the 200-wide box. Bounds use
  // inclusive right and bottom edges, which is why the bottom is 2 x lineHeight and not 2 x
  // lineHeight + 1, and why the width check adds 1.
  fm_.GetTextBounds(bounds, 200, 100, &host_.work, "ab\r\nabcd", 0, 2, 0, false, nullptr);
  auto centred = Zones("ab\r\nabcd", 200);
  EXPECT_EQ(bounds.top, 0);
  EXPECT_EQ(bounds.bottom, 2 * lineHeight);
  EXPECT_EQ(bounds.left, (200 - (centred[1].right - centred[1].left)) / 2);
  EXPECT_EQ(bounds.right - bounds.left + 1, centred[1].right - centred[1].left);

  // No line inside a box of height 0.
  fm_.GetTextBounds(bounds, 200, 0, &host_.work, "ab", 0, 0, 0, false, nullptr);
  EXPECT_EQ(bounds, CRectangle(0, -1, -1, 0));
  EXPECT_EQ(fm_.lineCount, 0);
}

// The zero-width, zero-height box is filled from the text. Its extents come out one more than the
// line box: w + 1 and h + 1.
TEST_F(FontManager, MeasureTextGrowsTheBoxAroundTheText) {
  auto zones = Zones("Hello", 1000);
  ASSERT_EQ(zones.size(), 1u);
  const int32_t w = zones[0].right - zones[0].left, h = zones[0].bottom - zones[0].top;
  int32_t box[4] = {100, 50, -1, -1};
  ASSERT_TRUE(fm_.MeasureText(box, &host_.screen, "Hello", 0, 0, 0, false));
  EXPECT_EQ(box[0], 100);
  EXPECT_EQ(box[1], 50);
  EXPECT_EQ(box[2], w + 1);
  EXPECT_EQ(box[3], h + 1);
  // Measuring for the screen went through the work surface.
  EXPECT_EQ(host_.screenDCs, 0);

  // A given width wraps the text.
  int32_t column[4] = {0, 0, w, -1};
  ASSERT_TRUE(fm_.MeasureText(column, &host_.work, "Hello Hello Hello", 0, 0, 0, false));
  // Three wrapped lines give 3h, plus 2 pixels of leading between them, plus the same extra 1 as
  // above.
  EXPECT_EQ(column[3], 3 * h + 2 + 1);
}

TEST_F(FontManager, DrawingStartsAtTheRecordedLine) {
  const std::string text = "l1\r\nl2\r\nl3\r\nl4\r\nl5";
  CLinkZoneList zones;
  fm_.GetTextHeight(200, &host_.work, text.c_str(), 0, 0, 0, false, &zones);
  ASSERT_EQ(zones.GetCount(), 5);
  // With the zone list of this same text recorded and `firstLine` set to 2, layout resumes at the
  // third line. "l1\r\nl2\r\n" is 8 bytes long, so the first zone's value is text + 8.
  fm_.zoneList = &zones;
  fm_.firstLine = 2;
  CLinkZoneList from;
  fm_.GetTextHeight(200, &host_.work, text.c_str(), 0, 0, 0, false, &from);
  ASSERT_EQ(from.GetCount(), 3);
  const char* v = nullptr;
  from.GetValue(0, &v);
  EXPECT_EQ(v, text.c_str() + 8);
  // A `firstLine` equal to the line count (5) does not skip anything: all five lines are laid out.
  fm_.firstLine = 5;
  EXPECT_EQ(Zones(text.c_str(), 200).size(), 5u);
  // A zone list of another text is not followed.
  const std::string other = text;
  fm_.firstLine = 2;
  EXPECT_EQ(Zones(other.c_str(), 200).size(), 5u);
  fm_.firstLine = 0;
  fm_.zoneList = nullptr;
}

CLinkRecord Link(int32_t value, const char* source, uint8_t length) {
  CLinkRecord link;
  link.value = value;
  link.source = source;
  link.length = length;
  return link;
}

TEST_F(FontManager, LayoutLinksReturnsOneRecordPerBox) {
  const std::string text = "go north then south";
  auto whole = Zones("go north then", 1000);
  // The area is exactly as wide as "go north then", so "south" wraps onto a second line that
  // starts at the area's left edge.
  const int32_t width = whole[0].right - whole[0].left;
  std::vector<CLinkRecord> links = {Link(12, text.c_str() + 3, 10),   // "north then"
                                    Link(34, text.c_str() + 14, 5)};  // "south"
  const int32_t area[4] = {10, 20, width, 500};
  ASSERT_TRUE(fm_.LayoutLinks(area, &host_.work, text.c_str(), links, 0, 0, 0, false));
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].value, 12);
  EXPECT_EQ(links[0].text, "north then");
  EXPECT_EQ(links[0].length, 10);
  EXPECT_EQ(links[0].rect.top, 20);
  EXPECT_GT(links[0].rect.left, 10);
  EXPECT_EQ(links[1].value, 34);
  EXPECT_EQ(links[1].text, "south");
  EXPECT_EQ(links[1].rect.left, 10);
  EXPECT_GT(links[1].rect.top, links[0].rect.top);

  // A link split over two lines yields two records with its value.
  std::vector<CLinkRecord> split(1);
  split[0].value = 7;
  split[0].source = text.c_str() + 9;  // "then south"
  split[0].length = 10;
  ASSERT_TRUE(fm_.LayoutLinks(area, &host_.work, text.c_str(), split, 0, 0, 0, false));
  ASSERT_EQ(split.size(), 2u);
  EXPECT_EQ(split[0].text, "then");
  EXPECT_EQ(split[1].text, "south");
  EXPECT_EQ(split[1].value, 7);

  // Overlapping links fail before any layout and leave the list alone.
  std::vector<CLinkRecord> overlap(2);
  overlap[0].source = text.c_str();
  overlap[0].length = 5;
  overlap[1].source = text.c_str() + 3;
  overlap[1].length = 5;
  EXPECT_FALSE(fm_.LayoutLinks(area, &host_.work, text.c_str(), overlap, 0, 0, 0, false));
  EXPECT_EQ(overlap.size(), 2u);
  overlap[1].source = text.c_str() + 1;  // enclosed by the first
  overlap[1].length = 2;
  EXPECT_FALSE(fm_.LayoutLinks(area, &host_.work, text.c_str(), overlap, 0, 0, 0, false));

  // Links that touch do not overlap: each gets its box.
  std::vector<CLinkRecord> touching = {Link(1, text.c_str() + 3, 5),   // "north"
                                       Link(2, text.c_str() + 8, 5)};  // " then"
  ASSERT_TRUE(fm_.LayoutLinks(area, &host_.work, text.c_str(), touching, 0, 0, 0, false));
  ASSERT_EQ(touching.size(), 2u);
  EXPECT_EQ(touching[0].text, "north");
  EXPECT_EQ(touching[1].text, " then");
  EXPECT_EQ(touching[0].rect.right, touching[1].rect.left);

  // A link that is not a range of the text is refused.
  const std::string elsewhere = "north";
  std::vector<CLinkRecord> outside(1);
  outside[0].source = elsewhere.c_str();
  outside[0].length = 5;
  EXPECT_FALSE(fm_.LayoutLinks(area, &host_.work, text.c_str(), outside, 0, 0, 0, false));
  // 15 + 5 runs one byte past the 19-byte text.
  outside[0].source = text.c_str() + 15;
  EXPECT_FALSE(fm_.LayoutLinks(area, &host_.work, text.c_str(), outside, 0, 0, 0, false));
}

TEST_F(FontManager, PaintTextFillsAndPaintsInTheTextColour) {
  CColor32 blue(0xFF000080);
  // The 100 x 40 area is filled: pixel (99, 39) turns white, while (100, 0) just outside it stays
  // 0.
  ASSERT_TRUE(fm_.PaintText(&host_.work, "Hi", 0, &blue, 100, 40, 0, 0, false, nullptr));
  // Dark text: the area is white and the glyphs are blue shades.
  EXPECT_EQ(Pixel(host_.work, 99, 39), 0xFFFFFFu);
  EXPECT_EQ(Pixel(host_.work, 100, 0), 0u);
  int exact = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 100; ++x) exact += Pixel(host_.work, x, y) == 0x000080;
  EXPECT_GT(exact, 5);

  CColor32 white(0xFFFFFFFF);
  const CRectangle fill(0, 19, 49, 0);
  // With white text the fill is black. Only the given fill rectangle changes, which covers (49,
  // 19) and leaves the earlier white at (99, 39).
  ASSERT_TRUE(fm_.PaintText(&host_.work, "Hi", 0, &white, 100, 40, 0, 0, false, &fill));
  EXPECT_EQ(Pixel(host_.work, 49, 19), 0u);
  EXPECT_EQ(Pixel(host_.work, 99, 39), 0xFFFFFFu);  // outside the fill: left as it was
}

TEST_F(FontManager, PaintTextAtDrawsTilesAtThePosition) {
  CColor32 green(0x8000FF00);
  auto zones = Zones("Hello", 200);
  ASSERT_EQ(zones.size(), 1u);
  // The colour's alpha is 0x80, yet the check below still finds full 0x00FF00, so that alpha does
  // not thin the text.
  ASSERT_TRUE(fm_.PaintTextAt(&host_.screen, "Hello", 0, &green, 30, 20, 200, 100, 0, 0, false));
  EXPECT_EQ(host_.screenDCs, 0);
  EXPECT_EQ(host_.depth, 0);
  ASSERT_EQ(host_.tileSizes.size(), 1u);
  const int32_t w = zones[0].right - zones[0].left, h = zones[0].bottom - zones[0].top;
  EXPECT_EQ(host_.tileSizes[0], TextTileSize(w, h));
  ASSERT_FALSE(host_.quads.empty());
  // Destination (30, 20) minus half a pixel gives 29.5 and 19.5.
  EXPECT_FLOAT_EQ(host_.quads[0].left, 29.5f);
  EXPECT_FLOAT_EQ(host_.quads[0].top, 19.5f);
  // The text shows in opaque green inside its box at (30, 20) and nowhere else.
  EXPECT_GT(host_.Ink(30, 20, 30 + w, 20 + h), 20);
  EXPECT_EQ(host_.Ink(0, 0, 320, 240), host_.Ink(30, 20, 30 + w, 20 + h));
  bool full = false;
  for (uint32_t p : host_.target) full |= p == 0x00FF00;
  EXPECT_TRUE(full);

  // A text without lines in the area draws nothing.
  host_.tileSizes.clear();
  // An area of height 0 holds no line, so no `BeginTiles` is made, although the call still
  // succeeds.
  ASSERT_TRUE(fm_.PaintTextAt(&host_.screen, "Hello", 0, &green, 30, 20, 200, 0, 0, 0, false));
  EXPECT_TRUE(host_.tileSizes.empty());
}

TEST_F(FontManager, LargeRegionsAreCutIntoTiles) {
  CColor32 white(0xFFFFFFFF);
  host_.quads.clear();
  // The region is 310 columns by 40 rows. It splits into a full 256-wide tile and a 54-column
  // remainder, and the offset (5, 6) minus half a pixel places the first quad at left 4.5.
  fm_.BlitTextTiles(&host_.work, CRectangle(10, 49, 309, 0), 5, 6, &white);
  ASSERT_EQ(host_.tileSizes.back(), 256);
  ASSERT_EQ(host_.quads.size(), 2u);
  EXPECT_FLOAT_EQ(host_.quads[0].left, 4.5f);
  EXPECT_FLOAT_EQ(host_.quads[0].right, 260.5f);
  EXPECT_FLOAT_EQ(host_.quads[0].top, 15.5f);
  EXPECT_FLOAT_EQ(host_.quads[0].u1, 1.0f);
  EXPECT_FLOAT_EQ(host_.quads[0].v1, 40.0f / 256.0f);
  EXPECT_FLOAT_EQ(host_.quads[1].left, 260.5f);
  EXPECT_FLOAT_EQ(host_.quads[1].u1, 54.0f / 256.0f);
  // A region reaching past the surface reads only its pixels.
  host_.quads.clear();
  // Columns beyond the 320-wide surface are clipped, so the single quad ends at 319 + 0.5.
  fm_.BlitTextTiles(&host_.work, CRectangle(230, 300, 400, 300), 0, 0, &white);
  ASSERT_EQ(host_.quads.size(), 1u);
  EXPECT_FLOAT_EQ(host_.quads[0].right, 319.5f);
}

// Each tile reaches the host with its region's texels in the top-left
// corner and zeros everywhere else, whatever the tiles before it held.
TEST_F(FontManager, TilesHoldOnlyTheirOwnTexels) {
  const CColor32 white(0xFFFFFFFF);
  // With every pixel in the text colour, each texel copied from the region is 0xFFFFFFFF, and any
  // other value in the tile stands out.
  FillSurfaceRect(host_.work, CRectangle(0, 239, 319, 0), 0xFFFFFFFF);  // all text colour: opaque texels
  struct Case {
    CRectangle region;
    int32_t width, height;  // of the last tile drawn
  };
  // The order matters. The second case reuses the 256 tile after a larger corner was filled, so
  // stale texels would show. The third switches to a 128 tile.
  const Case cases[] = {
      {CRectangle(0, 99, 299, 0), 44, 100},  // a full 256 x 100 tile, then 44 x 100
      {CRectangle(0, 19, 149, 0), 150, 20},  // the same tile size, a smaller corner
      {CRectangle(0, 9, 99, 0), 100, 10},    // another tile size
      {CRectangle(0, 199, 199, 0), 200, 200},
  };
  for (const Case& c : cases) {
    host_.tiles.clear();
    fm_.BlitTextTiles(&host_.work, c.region, 0, 0, &white);
    ASSERT_FALSE(host_.tiles.empty());
    const std::vector<uint32_t>& tile = host_.tiles.back();
    // Only the last tile of each call is checked, and it is compared against that call's tile
    // size.
    const int32_t size = host_.tileSizes.back();
    int wrong = 0;
    for (int32_t y = 0; y < size; ++y)
      for (int32_t x = 0; x < size; ++x) {
        const bool inside = x < c.width && y < c.height;
        wrong += tile[size_t(y) * size_t(size) + size_t(x)] != (inside ? 0xFFFFFFFFu : 0u);
      }
    EXPECT_EQ(wrong, 0) << c.width << " x " << c.height;
  }
}

TEST_F(FontManager, SwitchingFontsKeepsTheirPreparedRenderers) {
  CTextFont& font = fm_.GetTextManager().font;
  fm_.GetTextHeight(100, &host_.work, "abc", 0, 0, 0, false, nullptr);
  // Selecting font 1 swaps in another renderer. Going back to font 0 must return the very same
  // object, showing that renderers are kept per font.
  CGlyphRenderer* first = font.glyphRenderer.get();
  fm_.GetTextHeight(100, &host_.work, "abc", 1, 0, 0, false, nullptr);
  CGlyphRenderer* second = font.glyphRenderer.get();
  EXPECT_NE(second, first);
  const int32_t big = fm_.GetTextHeight(100, &host_.work, "abc", 1, 0, 0, false, nullptr);
  fm_.GetTextHeight(100, &host_.work, "abc", 0, 0, 0, false, nullptr);
  EXPECT_EQ(font.glyphRenderer.get(), first);
  EXPECT_LT(fm_.GetTextHeight(100, &host_.work, "abc", 0, 0, 0, false, nullptr), big);
  // New fonts start from nothing kept.
  const CFontTableEntry table[] = {{"Arial", -12, 400, 0, 0, 0}};
  // Creating new fonts empties the kept renderers, yet layout with the new font 0 still works.
  ASSERT_TRUE(fm_.CreateFonts(1, table, 0));
  EXPECT_EQ(font.KeptRendererCount(), 0u);
  EXPECT_GT(fm_.GetTextHeight(100, &host_.work, "abc", 0, 0, 0, false, nullptr), 0);
}

TEST_F(FontManager, LockedSurfacesAreUnlockedAroundTheDeviceContext) {
  // Sets two of the bits in the 0xB0000000 mask (0x80000000 and 0x10000000). At unlock none of the
  // three may be set, and afterwards only 0x20000000 remains.
  host_.work.flags |= 0x80000000u | 0x10000000u;
  fm_.GetTextHeight(100, &host_.work, "abc", 0, 0, 0, true, nullptr);
  EXPECT_EQ(host_.flagsAtUnlock & 0xB0000000u, 0u);
  EXPECT_EQ(host_.work.flags & 0xB0000000u, 0x20000000u);
}

}  // namespace

namespace {

TEST(FontManagerJapanese, DoubleByteLinksAndLinesStayWhole) {
  if (!HasFace(kJapaneseFace)) GTEST_SKIP() << "no Japanese face";
  PinnedFace face(kJapaneseFace);
  FakeHost host(320, 240);
  CFontManager fm;
  fm.SetHost(&host);
  const CFontTableEntry table[] = {{"MS Gothic", -16, 400, 0, 0, 0}};
  ASSERT_TRUE(fm.CreateFonts(1, table, 128));
  // "a" then ten kana, then "[" and two kana.
  std::string text = "a";
  for (int i = 0; i < 10; ++i) text += "\x82\xa0";
  const size_t linkAt = text.size();
  text += "\x82\xa2\x82\xa4";
  CLinkZoneList zones;
  fm.GetTextHeight(70, &host.work, text.c_str(), 0, 0, 0, false, &zones);
  ASSERT_GT(zones.GetCount(), 1);
  for (int32_t i = 1; i < zones.GetCount(); ++i) {
    const char* v = nullptr;
    zones.GetValue(i, &v);
    // A line starting at an even offset would mean a break inside a two-byte pair.
    EXPECT_EQ((v - text.c_str()) % 2, 1) << i;
  }
  std::vector<CLinkRecord> links(1);
  links[0].value = 3;
  links[0].source = text.c_str() + linkAt;
  links[0].length = 4;
  const int32_t area[4] = {0, 0, 1000, 100};
  // The link covers two two-byte characters. With a 1000-wide area it stays on one line and gives
  // one record longer than 16 pixels.
  ASSERT_TRUE(fm.LayoutLinks(area, &host.work, text.c_str(), links, 0, 0, 0, false));
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].text, "\x82\xa2\x82\xa4");
  EXPECT_EQ(links[0].length, 4);
  EXPECT_GT(links[0].rect.right - links[0].rect.left, 16);
}

}  // namespace
