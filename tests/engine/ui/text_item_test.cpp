/*
 * Tests of the text item against the UiFixture host, whose screen is 640x480: item positions and
 * sizes are fractions of it, so 0.1, 0.1 lands on pixel 64, 48. The checks cover sizing at
 * creation, text ownership, painting of shadow, background and text as tiles, starting from a
 * later line, painting on a separate surface, re-layout, bounds, and hint items.
 */
#include "engine/ui/text_item.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/engine/ui/ui_items_fixture.h"

using namespace uiitems_test;

namespace {

class TextItems : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    // Every test here needs the pinned sans face, so the whole suite is skipped without it.
    if (!Fonts()) GTEST_SKIP() << "Liberation Sans is not installed";
  }
  // The measured box of a text at a pixel position, as the font manager gives it.
  std::vector<int32_t> Measure(const char* text, int32_t x, int32_t y, int32_t w, int32_t h) {
    // The box is in and out: x, y, width and height go in, with -1 asking for a measured size, and
    // MeasureText writes the result back into it.
    int32_t box[4] = {x, y, w, h};
    // Painting items leave firstLine and zoneList set on the shared font manager, so both are
    // reset to measure from the first line with no zones.
    host_.fonts.firstLine = 0;
    host_.fonts.zoneList = nullptr;
    EXPECT_TRUE(host_.fonts.MeasureText(box, &host_.work, text, 0, 0, 0, false));
    return {box[0], box[1], box[2], box[3]};
  }
  const CColor32 red_{0xFFFF0000};
};

TEST_F(TextItems, CreateTakesTheSizeFromTheTextWhereAsked) {
  CTxtItem own;
  EXPECT_EQ(own.GetKind(), kItemText);
  // Width and height of -1 make Create measure "Hello". At 0.1, 0.1 the item sits on pixel 64, 48,
  // so the expected size is the measured box over 640 and 480.
  ASSERT_TRUE(own.Create("Own", "Hello", 0, &red_, 0.1f, 0.1f, 0, 0, -1.0f, -1.0f));
  const auto box = Measure("Hello", 64, 48, -1, -1);
  EXPECT_FLOAT_EQ(own.GetW(), box[2] / 640.0f);
  EXPECT_FLOAT_EQ(own.GetH(), box[3] / 480.0f);
  EXPECT_EQ(own.GetName(), "Own");
  EXPECT_EQ(own.GetTargetSurface(), &host_.screen);
  EXPECT_EQ(own.colour, red_);
  EXPECT_TRUE(own.OwnsText());

  const char* longText = "one two three four five six seven eight nine ten eleven twelve thirteen fourteen";
  CTxtItem column;
  // A width of 0.25 is 160 pixels; only the height is measured, with the text wrapped to that
  // width.
  ASSERT_TRUE(column.Create("Col", longText, 0, &red_, 0.0f, 0.0f, 0, 0, 0.25f, -1.0f));
  EXPECT_FLOAT_EQ(column.GetW(), 0.25f);
  const auto wrapped = Measure(longText, 0, 0, 160, -1);
  EXPECT_FLOAT_EQ(column.GetH(), wrapped[3] / 480.0f);
  EXPECT_GT(Lines(longText, 160).size(), 2u);

  CTxtItem zero;
  // Explicit zero sizes are kept rather than measured.
  ASSERT_TRUE(zero.Create("Zero", "Hello", 0, &red_, 0.0f, 0.0f, 0, 0, 0.0f, 0.0f));
  EXPECT_FLOAT_EQ(zero.GetW(), 0.0f);
  EXPECT_FLOAT_EQ(zero.GetH(), 0.0f);

  CTxtItem bad;
  EXPECT_FALSE(bad.Create("Bad", nullptr, 0, &red_, 0, 0, 0, 0, -1, -1));
  EXPECT_TRUE(Logged("Erreur ( CTxtItem \\ Create ) : Erreur argument invalide !"));
  // Font index 5 cannot be measured, so Create fails on the dimension step.
  EXPECT_FALSE(bad.Create("Bad", "Hello", 5, &red_, 0, 0, 0, 0, -1, -1));  // no such font
  EXPECT_TRUE(Logged("Erreur ( CTxtItem \\ Create ) : Erreur calcule dimension texte !"));
  host_.withFonts = false;
  // The log is cleared so the next check cannot match the identical message logged just before.
  ClearLog();
  EXPECT_FALSE(bad.Create("Bad", "Hello", 0, &red_, 0, 0, 0, 0, -1, -1));
  EXPECT_TRUE(Logged("Erreur ( CTxtItem \\ Create ) : Erreur calcule dimension texte !"));
}

TEST_F(TextItems, TextsAreCopiedOrBorrowed) {
  CTxtItem item;
  // An empty or null text is stored as a single space.
  ASSERT_TRUE(item.SetText(""));
  EXPECT_STREQ(item.GetText(), " ");
  ASSERT_TRUE(item.SetText(nullptr));
  EXPECT_STREQ(item.GetText(), " ");
  std::string mine = "borrowed";
  // The no-copy form keeps the caller's pointer, while SetText stores its own copy.
  ASSERT_TRUE(item.SetTextNoCopy(mine.c_str()));
  EXPECT_EQ(item.GetText(), mine.c_str());
  EXPECT_FALSE(item.OwnsText());
  ASSERT_TRUE(item.SetText(mine.c_str()));
  EXPECT_NE(item.GetText(), mine.c_str());
  item.Release();
  EXPECT_EQ(item.GetText(), nullptr);
}

TEST_F(TextItems, PaintsOnTheScreenWithShadowFirstAndBackgroundBox) {
  CTxtItem item;
  ASSERT_TRUE(item.Create("T", "Hello", 0, &red_, 0.25f, 0.5f, 0, 0, -1.0f, -1.0f));
  // 0.25 x 640 = 160 and 0.5 x 480 = 240 give the item's pixel origin.
  const int32_t x = 160, y = 240, w = CItem::ToPixels(item.GetW(), 640), h = CItem::ToPixels(item.GetH(), 480);
  item.shadow = true;
  item.shadowColour = CColor32(0xFF0000FF);
  item.background = true;
  item.backgroundColour = CColor32(0x80102030);
  item.OnPaint();
  ASSERT_EQ(host_.filled.size(), 1u);
  // The expected rectangle is given as top, bottom, right, left.
  EXPECT_EQ(host_.filled[0], CRectangle(y, y + h, x + w, x));
  ASSERT_GE(host_.tiles.size(), 2u);
  // The shadow one pixel to the right, then the text.
  EXPECT_FLOAT_EQ(host_.tiles.front().colour.blue, 1.0f);
  // Tile quads sit half a pixel left of the pixel column they cover, so the shadow's left edge is
  // x + 1 - 0.5.
  EXPECT_FLOAT_EQ(host_.tiles.front().quad.left, x + 1 - 0.5f);
  EXPECT_FLOAT_EQ(host_.tiles.back().colour.red, 1.0f);
  EXPECT_FLOAT_EQ(host_.tiles.back().quad.left, x - 0.5f);
  EXPECT_GT(host_.InkOf(0xFF0000), 10);
  EXPECT_GT(host_.InkOf(0x0000FF), 0);
  // All ink lies in the item's box widened by one pixel on the right for the shadow.
  EXPECT_EQ(host_.Ink(0, 0, 640, 480), host_.Ink(x, y, x + w + 1, y + h));

  // No background behind a text that begins with a space, or an empty one.
  for (const char* text : {" Hello", ""}) {
    host_.filled.clear();
    item.SetText(text);
    item.OnPaint();
    EXPECT_TRUE(host_.filled.empty()) << '"' << text << '"';
  }
  // Hidden: nothing at all.
  host_.ClearTarget();
  item.SetText("Hello");
  item.SetVisible(false);
  item.OnPaint();
  EXPECT_TRUE(host_.tiles.empty());
  EXPECT_TRUE(host_.filled.empty());
}

TEST_F(TextItems, DrawsFromAnyLineOfItsZones) {
  std::string text;
  // Ten lines separated by CRLF, with none after the last.
  for (int i = 0; i < 10; ++i) text += "line" + std::to_string(i) + (i < 9 ? "\r\n" : "");
  CTxtItem item;
  ASSERT_TRUE(item.Create("T", text.c_str(), 0, &red_, 0.0f, 0.0f, 0, 0, 0.5f, -1.0f));
  // lineCount stays -1 until BuildLinkZones lays out the text and counts its lines.
  EXPECT_EQ(item.lineCount, -1);
  EXPECT_EQ(item.BuildLinkZones(), 10);
  EXPECT_EQ(item.lineCount, 10);
  auto inkFrom = [&](int32_t first) {
    host_.ClearTarget();
    item.firstLine = first;
    item.OnPaint();
    return host_.Ink(0, 0, 640, 480);
  };
  const int whole = inkFrom(0);
  const int fromFourth = inkFrom(3);
  EXPECT_GT(whole, fromFourth);
  EXPECT_GT(fromFourth, 0);
  // The fourth line is drawn at the item's top.
  const auto lines = Lines(text.c_str(), 320);
  // The item is 0.5 x 640 = 320 pixels wide, so the wrapped layout at 320 gives the line step.
  const int lineHeight = int(lines[1].top - lines[0].top);
  EXPECT_GT(host_.Ink(0, 0, 320, lineHeight), 0);
  // A first line past the tenth and last line falls back to drawing the whole text.
  EXPECT_EQ(inkFrom(12), whole);
  // A text item's layout does not survive it in the font manager.
  {
    CTxtItem gone;
    ASSERT_TRUE(gone.Create("G", text.c_str(), 0, &red_, 0, 0, 0, 0, 0.5f, -1.0f));
    gone.BuildLinkZones();
    gone.firstLine = 2;
    gone.OnPaint();
    // While the item lives, the font manager's zoneList points at its link zones; once it is
    // destroyed the pointer is cleared, and later paints draw the same as before.
    EXPECT_EQ(host_.fonts.zoneList, &gone.GetLinkZones());
  }
  EXPECT_EQ(host_.fonts.zoneList, nullptr);
  EXPECT_EQ(inkFrom(0), whole);
}

TEST_F(TextItems, PaintsOnOtherSurfacesThroughThemWithoutStrayEdges) {
  CTxtItem item;
  const CColor32 navy(0xFF000080);
  ASSERT_TRUE(item.Create("T", "Hello", 0, &navy, 0.25f, 0.5f, 0, 0, -1.0f, -1.0f));
  CBufferSurface own(640, 480, CPixelFormat::X8R8G8B8);
  item.SetTargetSurface(&own);
  item.shadow = true;  // not drawn on this path
  item.OnPaint();
  const int32_t x = 160, y = 240, w = CItem::ToPixels(item.GetW(), 640), h = CItem::ToPixels(item.GetH(), 480);
  EXPECT_GT(host_.InkOf(0x000080), 10);
  // Every tile is navy, so no shadow tile was made on this path.
  for (const DrawnTile& tile : host_.tiles) EXPECT_FLOAT_EQ(tile.colour.blue, float(0x80) / 255.0f);
  // The text was painted into the item's surface (navy on white)...
  uint32_t corner = 0;
  // Only the low 24 bits of the corner pixel are checked.
  std::memcpy(&corner, own.PixelAddress(0, 0), 4);
  EXPECT_EQ(corner & 0xFFFFFF, 0xFFFFFFu);
  // ...and shows only inside its own box: no line under or right of it.
  EXPECT_EQ(host_.Ink(0, 0, 640, 480), host_.Ink(x, y, x + w, y + h));
}

TEST_F(TextItems, LayoutRecomputationAndBounds) {
  CTxtItem item;
  ASSERT_TRUE(item.Create("T", "Hi", 0, &red_, 0.1f, 0.1f, 0, 0, -1.0f, -1.0f));
  const float narrow = item.GetW();
  item.SetText("Hello there, a longer text");
  // ReCalcLayout re-measures the new text, so the item widens.
  item.ReCalcLayout(false);
  EXPECT_GT(item.GetW(), narrow);
  EXPECT_FLOAT_EQ(item.GetRight(), item.GetX() + item.GetW());
  const auto box = Measure("Hello there, a longer text", 64, 48, -1, -1);
  EXPECT_FLOAT_EQ(item.GetW(), box[2] / 640.0f);

  item.SetSize(0.1f, 0.01f);
  // At 0.1 x 640 = 64 pixels the text wraps, and FitHeight takes the manager's wrapped height as
  // the item's height.
  const int32_t height = item.FitHeight(false);
  EXPECT_EQ(height, host_.fonts.GetTextHeight(64, &host_.work, item.GetText(), 0, 0, 0, false, nullptr));
  EXPECT_GT(Lines(item.GetText(), 64).size(), 1u);
  EXPECT_FLOAT_EQ(item.GetH(), height / 480.0f);

  // A failed measure keeps the size and says so.
  const float keptW = item.GetW();
  // Font 9 cannot be measured; the font is set back to 0 afterwards so later items are unaffected.
  item.font = 9;
  item.ReCalcLayout(false);
  EXPECT_TRUE(Logged("Erreur ( CTxtItem \\ ReCalcLayout ) : Erreur calcule dimension texte !"));
  EXPECT_FLOAT_EQ(item.GetW(), keptW);
  item.font = 0;

  // Bounds: clipped to the surface when they overlap it, as they are when not.
  const char* wide = "a long centred line of text that reaches well past the middle";
  CTxtItem centred;
  // Alignment 2 at width 1.5 and height 0.2 lays the line out in a 960 x 96 box, and the raw
  // bounds are computed the same way for comparison.
  ASSERT_TRUE(centred.Create("C", wide, 0, &red_, 0, 0, 2, 0, 1.5f, 0.2f));
  CRectangle raw;
  host_.fonts.firstLine = 0;
  host_.fonts.zoneList = nullptr;
  host_.fonts.GetTextBounds(raw, 960, 96, &host_.work, wide, 0, 2, 0, false, nullptr);
  ASSERT_GT(raw.right, 639);
  const CRectangle clipped = centred.GetTextBounds();
  EXPECT_EQ(clipped.left, raw.left);
  // The right edge is clipped to 639, the screen's last column, while the left edge is kept.
  EXPECT_EQ(clipped.right, 639);
  CTxtItem right;
  // With alignment 1, "Hi" lies entirely beyond x = 639, so its bounds come back unclipped.
  ASSERT_TRUE(right.Create("R", "Hi", 0, &red_, 0, 0, 1, 0, 1.5f, 0.2f));
  const CRectangle outside = right.GetTextBounds();
  EXPECT_GT(outside.left, 639);
  EXPECT_GT(outside.right, 900);
}

TEST_F(TextItems, PaintWithoutAFontManagerWaitsForOne) {
  CTxtItem item;
  // Init sets a box without measuring, and no colour is given until later.
  item.Init("Late", 0.1f, 0.1f, 0.3f, 0.1f);
  item.SetText("Hello");
  host_.withFonts = false;
  item.OnPaint();
  EXPECT_TRUE(Logged("Erreur ( CTxtItem \\ OnPaint ) : Pointeur pFontManager invalide !"));
  EXPECT_TRUE(host_.tiles.empty());
  host_.withFonts = true;
  item.colour = red_;
  // This paint finds the host's font manager and keeps it, as GetFontManager then shows.
  item.OnPaint();
  EXPECT_EQ(item.GetFontManager(), &host_.fonts);
  EXPECT_GT(host_.InkOf(0xFF0000), 10);
}

TEST_F(TextItems, HintTextsCarryTheirBackground) {
  // The arguments are text, font, colour and background colour; a null text gives no item.
  std::unique_ptr<CItem> hint(NewHintTextItem("Take the key", 0, 0xFFFFFFFF, 0x80000000));
  ASSERT_NE(hint, nullptr);
  auto* text = static_cast<CTxtItem*>(hint.get());
  EXPECT_STREQ(text->GetText(), "Take the key");
  EXPECT_TRUE(text->background);
  EXPECT_EQ(text->backgroundColour, CColor32(0x80000000));
  EXPECT_GT(hint->GetW(), 0.0f);
  EXPECT_EQ(NewHintTextItem(nullptr, 0, 0, 0), nullptr);
}

}  // namespace
