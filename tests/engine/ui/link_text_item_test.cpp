/*
 * Tests the link markup in two layers. The first is ParseLinkText, which strips "@<card>[words]"
 * and "_<card>[words]" markup from a text and records each link's card, its byte range in the
 * stripped output and whether it is dim. The second is CLinkTextItem built on UiFixture, which
 * lays out one entry per link box, moves the entries between normal, dim, hovered and selected
 * states as the fake host's pointer hovers and clicks, and notifies the loaded script. The
 * fixture's helpers turn entry boxes into screen pixels so that clicks and ink checks land on the
 * drawn links.
 */
#include "engine/ui/link_text_item.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/ui/ui_items_fixture.h"

using namespace uiitems_test;

namespace {

// Each case lists the stripped output and every link found. A link's words are checked as the
// substring of the output at its start and length, so the offsets must index the stripped text and
// not the marked-up one.
TEST(LinkTextSyntax, MarkupIsTakenOut) {
  struct Link {
    int32_t card;
    std::string words;
    bool dim;
  };
  struct Case {
    const char* text;
    const char* output;
    std::vector<Link> links;
  } cases[] = {
      {"@12[The harbour]\r\n@13[The lighthouse]\r\n", "The harbour\r\nThe lighthouse\r\n",
       {{12, "The harbour", false}, {13, "The lighthouse", false}}},
      {"See _5[the cellar] now", "See the cellar now", {{5, "the cellar", true}}},
      {"@[no digits]", "no digits", {{0, "no digits", false}}},
      {"@1[a [b] c]", "a [b] c", {{1, "a [b] c", false}}},
      {"@1[a@b_c]", "abc", {{1, "abc", false}}},
      {"@1 x[ab]", " xab", {{1, "ab", false}}},  // the words start at their bracket
      {"@1[open", "open", {}},
      {"plain [aside] text", "plain [aside] text", {}},
      // An unbalanced bracket in the text keeps the next link's words closed.
      {"a ] @2[b] @3[c]", "a ] [b] [c]", {}},
      {"@123456789012345[max]", "max", {{INT32_MAX, "max", false}}},
      {"@2147483647[top]", "top", {{INT32_MAX, "top", false}}},
      {"@42[x]", "x", {{42, "x", false}}},
  };
  // Each case is parsed with code page 0, so every byte is a single character. The same `out` and
  // `links` buffers are not reused across cases, because both are declared inside the loop.
  for (const Case& c : cases) {
    std::string out;
    std::vector<CParsedLink> links;
    // A false return means the whole parse failed. Every case in the table is expected to succeed,
    // including unclosed and unbalanced markup.
    ASSERT_TRUE(ParseLinkText(c.text, 0, out, links)) << c.text;
    EXPECT_EQ(out, c.output) << c.text;
    ASSERT_EQ(links.size(), c.links.size()) << c.text;
    for (size_t i = 0; i < links.size(); ++i) {
      // Card numbers of 15 digits or more saturate at INT32_MAX, as do numbers exactly at the
      // limit. "@[no digits]" gives card 0.
      EXPECT_EQ(links[i].cardIndex, c.links[i].card) << c.text;
      EXPECT_EQ(out.substr(links[i].start, links[i].length), c.links[i].words) << c.text;
      EXPECT_EQ(links[i].dim, c.links[i].dim) << c.text;
    }
  }
  // These buffers are shared by the calls below. Each call is expected to refill them and not
  // append, as the sjis and long-word checks read links[0].
  std::string out;
  std::vector<CParsedLink> links;
  // Sixteen digits make the parse fail outright, while fifteen still succeed with a saturated
  // card.
  EXPECT_FALSE(ParseLinkText("@1234567890123456[x]", 0, out, links));
  // A null text is accepted and leaves the output empty.
  EXPECT_TRUE(ParseLinkText(nullptr, 0, out, links));
  EXPECT_TRUE(out.empty());
  // Double-byte characters are copied whole: a trail byte that reads "@" or
  // "[" is no markup.
  const char sjis[] = "\x82\x40@7[\x83\x5B\x83\x40]";
  // With code page 932, 0x82 and 0x83 are lead bytes. "\x82\x40" is copied as one character, and
  // the link's words start at byte 2 and span the two 2-byte characters, giving length 4. The
  // trail bytes 0x40 and 0x5B are never read as "@" or "[".
  ASSERT_TRUE(ParseLinkText(sjis, 932, out, links));
  EXPECT_EQ(out, "\x82\x40\x83\x5B\x83\x40");
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].start, 2u);
  EXPECT_EQ(links[0].length, 4u);
  // Words longer than the layout's byte count are cut to it.
  const std::string longWords = "@1[" + std::string(300, 'w') + "]";
  // The output keeps all 300 bytes, but the link's recorded length stops at 255.
  ASSERT_TRUE(ParseLinkText(longWords.c_str(), 0, out, links));
  EXPECT_EQ(out.size(), 300u);
  EXPECT_EQ(links[0].length, 255u);
}

// ActionNotify appends "name:event:value " to LINKS.Log for each notification. Delivered() reads
// that string, so each expected string below ends with a space.
const char* const kLinkScript =
    "LINKS = { Log = '' }\n"
    "function LINKS.ActionNotify(n, e, d, v) LINKS.Log = LINKS.Log .. n .. ':' .. e .. ':' .. v .. ' ' end\n";

// The fixture opens the UI host, loads the link script and drives the item with synthetic pointer
// events. It advances the time by 20 ms per update.
class LinkTexts : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    // Layout and drawing need real glyphs, so every test in this fixture is skipped when the font
    // is missing.
    if (!Fonts()) GTEST_SKIP() << "Liberation Sans is not installed";
    Open();
    // The returned handle is what the items send their notifications through.
    handle_ = Load("Scp\\Links.scp", kLinkScript);
  }
  // Builds an item at (0.1, 0.1) that notifies the script.
  void Make(CLinkTextItem& item, const char* text, float width = 0.5f, float height = 0.3f) {
    // The item name "Cards" becomes the first field of every notification, as in "Cards:Goto:13".
    // With the default size on 640 x 480, the item covers pixels 64..384 by 48..192.
    ASSERT_TRUE(item.Create("Cards", text, 0, 0.1f, 0.1f, width, height)) << Log();
    item.SetScriptHandle(handle_);
    // Notification must be switched on, or clicks change states without reaching LINKS.Log.
    item.SetNotify(true, &userData_);
  }
  // The centre of an entry in screen pixels.
  std::pair<int, int> Centre(const CLinkTextItem& item, size_t i) {
    const CTextLink& l = item.GetLinks()[i];
    // Entry boxes are in pixels relative to the item. The item's corner at 0.1 of a 640 x 480
    // screen is (64, 48). For example, a box of left 0, right 100, top 0, bottom 20 has its centre
    // at (114, 58).
    return {64 + (l.left + l.right) / 2, 48 + (l.top + l.bottom) / 2};
  }
  void HoverOn(CLinkTextItem& item, size_t i) {
    auto [x, y] = Centre(item, i);
    host_.Hover(x, y);
    // Each update advances the shared clock by 20 ms, so successive updates never reuse a time.
    item.Update(time_ += 20);
  }
  void ClickOn(CLinkTextItem& item, size_t i) {
    auto [x, y] = Centre(item, i);
    host_.Click(x, y);
    item.Update(time_ += 20);
  }
  void Away(CLinkTextItem& item) {
    // The screen's bottom-right pixel lies outside every item these tests build, so hovering there
    // leaves all links.
    host_.Hover(639, 479);
    item.Update(time_ += 20);
  }
  // The states are listed in entry order, which is the order of the link boxes and not of the
  // cards.
  std::vector<int32_t> States(const CLinkTextItem& item) {
    std::vector<int32_t> out;
    for (const CTextLink& l : item.GetLinks()) out.push_back(l.state);
    return out;
  }
  std::string Delivered() {
    // Actions queued by the manager reach the script only once flushed. Reading the log first
    // would miss the latest clicks.
    manager_->FlushActions();
    Run("r = LINKS.Log");
    return Text("r");
  }

  int32_t handle_ = -1;
  int userData_ = 0;
  int32_t time_ = 0;
};

// Two lines of card links give two entries, one per line, and a click on the second sends "Goto"
// with its card.
TEST_F(LinkTexts, CardLinesBecomeEntriesAndAClickGoesToTheCard) {
  CLinkTextItem item;
  EXPECT_EQ(item.GetKind(), kItemLinkText);
  ASSERT_NO_FATAL_FAILURE(Make(item, "@12[The harbour]\r\n@13[The lighthouse]\r\n"));
  ASSERT_EQ(item.GetLinkCount(), 2);
  const auto& links = item.GetLinks();
  EXPECT_EQ(links[0].text, "The harbour");
  EXPECT_EQ(links[0].cardIndex, 12);
  EXPECT_EQ(links[1].cardIndex, 13);
  EXPECT_EQ(links[0].top, 0);
  EXPECT_GT(links[1].top, links[0].bottom - 1);
  EXPECT_EQ(States(item), (std::vector<int32_t>{kLinkNormal, kLinkNormal}));
  // The text is at least as tall as the item's 0.3 x 480 = 144 pixels.
  EXPECT_GE(item.GetTextHeight(), int32_t(480 * 0.3f));
  EXPECT_TRUE(item.HasSurface());
  // The width now lies on whole pixels.
  EXPECT_FLOAT_EQ(item.GetW(), 320.0f / 640.0f);

  item.OnPaint();
  ASSERT_FALSE(host_.tiles.empty());
  // Normal links are drawn in pure green, so every tile carries a green channel of 1.
  for (const DrawnTile& t : host_.tiles) EXPECT_FLOAT_EQ(t.colour.green, 1.0f);
  EXPECT_GT(host_.InkOf(0x00FF00), 20);
  // Each link is drawn in its own box inside the item.
  EXPECT_EQ(host_.Ink(0, 0, 640, 480), host_.Ink(64, 48, 64 + 320, 48 + links[1].bottom));

  // A click is consumed once and the button state is cleared, so other items in the same frame do
  // not see it.
  ClickOn(item, 1);
  EXPECT_EQ(States(item), (std::vector<int32_t>{kLinkNormal, kLinkSelected}));
  EXPECT_EQ(host_.consumed, 1);
  EXPECT_EQ(host_.buttons, 0);
  EXPECT_EQ(Delivered(), "Cards:Goto:13 ");
  // Without remembering, the clicked link shows selected until left.
  HoverOn(item, 1);
  EXPECT_EQ(States(item)[1], kLinkSelected);
  HoverOn(item, 0);
  EXPECT_EQ(States(item), (std::vector<int32_t>{kLinkHovered, kLinkNormal}));
  host_.ClearTarget();
  item.OnPaint();
  // The hovered link is drawn in its own colour, 0x63CCDF.
  EXPECT_GT(host_.InkOf(0x63CCDF), 10);
  Away(item);
  EXPECT_EQ(States(item), (std::vector<int32_t>{kLinkNormal, kLinkNormal}));
  // Hovering and leaving send no further notifications; only the earlier click is in the log.
  EXPECT_EQ(Delivered(), "Cards:Goto:13 ");
}

// Two links with nothing between them still form two entries with separate cards, and the first
// box ends no later than the second starts.
TEST_F(LinkTexts, TouchingLinksAreTwoEntries) {
  CLinkTextItem item;
  ASSERT_NO_FATAL_FAILURE(Make(item, "@5[a]@6[b]"));
  ASSERT_EQ(item.GetLinkCount(), 2);
  const auto& links = item.GetLinks();
  EXPECT_EQ(links[0].text, "a");
  EXPECT_EQ(links[0].cardIndex, 5);
  EXPECT_EQ(links[1].text, "b");
  EXPECT_EQ(links[1].cardIndex, 6);
  EXPECT_LE(links[0].right, links[1].left);
}

// A "_" link starts in the dim state, is hovered and clicked like any other, and falls back to dim
// rather than normal when left.
TEST_F(LinkTexts, DimLinksReactLikeOthers) {
  CLinkTextItem item;
  ASSERT_NO_FATAL_FAILURE(Make(item, "@1[Known]\r\n_21[Secret]\r\n@3[Other]"));
  ASSERT_EQ(item.GetLinkCount(), 3);
  EXPECT_EQ(States(item), (std::vector<int32_t>{kLinkNormal, kLinkDim, kLinkNormal}));
  item.OnPaint();
  // Dim links are drawn in the darker green 0x008000.
  EXPECT_GT(host_.InkOf(0x008000), 5);
  HoverOn(item, 1);
  EXPECT_EQ(States(item)[1], kLinkHovered);
  ClickOn(item, 1);
  EXPECT_EQ(Delivered(), "Cards:Goto:21 ");
  Away(item);
  EXPECT_EQ(States(item)[1], kLinkDim);
  const CColor32 white(0xFFFFFFFF), blue(0xFF0000FF), yellow(0xFFFFFF00);
  // After new colours, both the blue and the fourth argument's 0x800000 appear in the drawing.
  item.SetColors(&white, &blue, &yellow, CColor32(0xFF800000));
  host_.ClearTarget();
  item.OnPaint();
  EXPECT_GT(host_.InkOf(0x0000FF), 5);
  EXPECT_GT(host_.InkOf(0x800000), 5);

  // Each box takes the flag of its own link, also after two neighbouring
  // links to the same card.
  ASSERT_TRUE(item.SetText("@5[a] @5[b] _6[c] @7[d]", 3, 0));
  ASSERT_EQ(item.GetLinkCount(), 4);
  EXPECT_EQ(States(item), (std::vector<int32_t>{kLinkNormal, kLinkNormal, kLinkDim, kLinkNormal}));
}

TEST_F(LinkTexts, AWrappedLinkLightsAllItsBoxes) {
  CLinkTextItem item;
  // At 0.15 x 640 = 96 pixels wide, the long card-7 link wraps over several boxes. The item is
  // only 0.1 x 480 = 48 pixels tall, so the text runs below it.
  ASSERT_NO_FATAL_FAILURE(Make(item, "@7[go north then south to the harbour]\r\n@8[stay]", 0.15f, 0.1f));
  ASSERT_GE(item.GetLinkCount(), 3);
  const size_t last = size_t(item.GetLinkCount() - 1);
  EXPECT_EQ(item.GetLinks()[0].cardIndex, 7);
  EXPECT_EQ(item.GetLinks()[1].cardIndex, 7);
  EXPECT_EQ(item.GetLinks()[last].cardIndex, 8);
  EXPECT_GT(item.GetTextHeight(), int32_t(48));
  HoverOn(item, 1);
  // Hovering any box of the wrapped link lights every box with the same card, while the card-8
  // entry stays normal.
  for (size_t i = 0; i < last; ++i) EXPECT_EQ(item.GetLinks()[i].state, kLinkHovered) << i;
  EXPECT_EQ(item.GetLinks()[last].state, kLinkNormal);
  HoverOn(item, 0);
  for (size_t i = 0; i < last; ++i) EXPECT_EQ(item.GetLinks()[i].state, kLinkHovered) << i;
  // Clicking another card clears the hover on all of the card-7 boxes.
  ClickOn(item, last);
  EXPECT_EQ(item.GetLinks()[0].state, kLinkNormal);
  EXPECT_EQ(Delivered(), "Cards:Goto:8 ");
}

// With memo selection, the clicked link stays selected after the pointer leaves. A click on
// another link moves the selection there.
TEST_F(LinkTexts, RememberedSelectionStaysAndSurvivesARefresh) {
  CLinkTextItem item;
  ASSERT_NO_FATAL_FAILURE(Make(item, "@1[One]\r\n@2[Two]\r\n@3[Three]"));
  item.SetMemoSelection(true);
  ClickOn(item, 0);
  Away(item);
  EXPECT_EQ(States(item), (std::vector<int32_t>{kLinkSelected, kLinkNormal, kLinkNormal}));
  HoverOn(item, 0);
  EXPECT_EQ(States(item)[0], kLinkSelected);
  // Clicking the link that is already selected sends its card again, as the three-entry log shows.
  ClickOn(item, 0);  // clicking the selected link again still notifies
  ClickOn(item, 2);
  Away(item);
  EXPECT_EQ(States(item), (std::vector<int32_t>{kLinkNormal, kLinkNormal, kLinkSelected}));
  EXPECT_EQ(Delivered(), "Cards:Goto:1 Cards:Goto:1 Cards:Goto:3 ");

  // PreRefresh drops the drawing surface and Refresh builds it again. The entry states, including
  // the remembered selection, survive the pair.
  item.PreRefresh();
  EXPECT_FALSE(item.HasSurface());
  item.Refresh();
  EXPECT_TRUE(item.HasSurface());
  EXPECT_EQ(States(item), (std::vector<int32_t>{kLinkNormal, kLinkNormal, kLinkSelected}));
  // A new text starts without a selection.
  ASSERT_TRUE(item.SetText("@1[One]\r\n@2[Two]\r\n@3[Three]", 3, 0));
  EXPECT_EQ(States(item), (std::vector<int32_t>{kLinkNormal, kLinkNormal, kLinkNormal}));
}

// Hits need the cursor shown, the item enabled and the item visible. Each click below lacks
// exactly one of the three and changes nothing.
TEST_F(LinkTexts, UpdatesNeedAShownCursorAndALiveItem) {
  CLinkTextItem item;
  ASSERT_NO_FATAL_FAILURE(Make(item, "@1[One]\r\n@2[Two]"));
  host_.cursorShown = false;
  ClickOn(item, 0);
  // This first click happened with the cursor hidden; visibility is set here only for the next
  // case.
  item.SetVisible(true);
  host_.cursorShown = true;
  item.SetEnabled(false);
  ClickOn(item, 0);
  item.SetEnabled(true);
  item.SetVisible(false);
  ClickOn(item, 0);
  EXPECT_EQ(States(item), (std::vector<int32_t>{kLinkNormal, kLinkNormal}));
  EXPECT_EQ(host_.consumed, 0);
  item.OnPaint();
  // A hidden item draws nothing.
  EXPECT_TRUE(host_.tiles.empty());
  item.SetVisible(true);
  // A click already taken by another item this frame is not seen.
  auto [x, y] = Centre(item, 0);
  host_.Click(x, y);
  host_.ConsumeClick();
  item.Update(time_ += 20);
  // A click already consumed still places the pointer over the link, so it shows hovered but sends
  // no notification.
  EXPECT_EQ(States(item)[0], kLinkHovered);
  EXPECT_EQ(Delivered(), "");
}

TEST_F(LinkTexts, BuildFailuresAndAutoHeight) {
  CLinkTextItem item;
  ASSERT_NO_FATAL_FAILURE(Make(item, "@1[One]"));
  ClearLog();
  // A 16-digit card makes SetText fail, log the parse error and leave no entries.
  EXPECT_FALSE(item.SetText("@1234567890123456[x]", 3, 0));
  EXPECT_TRUE(Logged("Erreur ( CLinkTextItem \\ BuildTextLink ) : Erreur parsing card index de fiche > 16 chiffres !"));
  EXPECT_EQ(item.GetLinkCount(), 0);
  EXPECT_TRUE(item.SetText("@123456789012345[x]", 3, 0));
  EXPECT_EQ(item.GetLinkCount(), 1);
  // Without fonts the text item cannot be made.
  host_.withFonts = false;
  EXPECT_FALSE(item.SetText("@1[x]", 3, 0));
  EXPECT_TRUE(Logged("Erreur ( CLinkTextItem \\ BuildTextLink ) : Erreur createur objet texte !"));
  host_.withFonts = true;

  CLinkTextItem tall;
  // A height of -1 asks SetTextAutoHeight to size the item to its text.
  ASSERT_TRUE(tall.Create("Tall", "@1[a]", 0, 0.0f, 0.0f, 0.5f, -1.0f));
  ASSERT_TRUE(tall.SetTextAutoHeight("@1[One]\r\n@2[Two]\r\n@3[Three]"));
  // The new height is the text's pixel height over the 480-pixel screen.
  EXPECT_FLOAT_EQ(tall.GetH(), tall.GetTextHeight() / 480.0f);
  // The text height runs from the first entry's top to the last entry's bottom.
  EXPECT_EQ(tall.GetTextHeight(), int32_t(tall.GetLinks()[2].bottom - tall.GetLinks()[0].top));
  // Only -1 is replaced.
  const float h = tall.GetH();
  // Once the height is no longer -1, a shorter text leaves it unchanged.
  ASSERT_TRUE(tall.SetTextAutoHeight("@1[One]"));
  EXPECT_FLOAT_EQ(tall.GetH(), h);
  // Ordinary text keeps its place but is not drawn.
  CLinkTextItem mixed;
  ASSERT_NO_FATAL_FAILURE(Make(mixed, "Before @5[link] after"));
  ASSERT_EQ(mixed.GetLinkCount(), 1);
  // "Before " still takes its width in the layout, so the link's box starts to the right of the
  // item's left edge.
  EXPECT_GT(mixed.GetLinks()[0].left, 0);
  // Release empties the entries and frees the surface.
  mixed.Release();
  EXPECT_EQ(mixed.GetLinkCount(), 0);
  EXPECT_FALSE(mixed.HasSurface());
}

TEST_F(LinkTexts, ScrollingMovesDrawingAndHitsTogether) {
  std::string text;
  for (int i = 1; i <= 12; ++i) text += "@" + std::to_string(i) + "[Card " + std::to_string(i) + "]\r\n";
  CLinkTextItem item;
  // Twelve lines of links in an item 0.1 x 480 = 48 pixels tall leave more than one item height
  // hidden.
  ASSERT_NO_FATAL_FAILURE(Make(item, text.c_str(), 0.5f, 0.1f));  // 48 pixels of a longer text
  const int32_t hidden = item.GetTextHeight() - 48;
  ASSERT_GT(hidden, 48);
  // Level 100 scrolls by the whole hidden height and level 0 returns to the top. The offset is the
  // text height minus the 48 visible pixels.
  item.SetLevel(100.0f);
  EXPECT_EQ(item.GetScrollOffset(), hidden);
  item.SetLevel(0.0f);
  EXPECT_EQ(item.GetScrollOffset(), 0);
  // Scroll the third link to the item's top: it is drawn and hit there.
  const CTextLink third = item.GetLinks()[2];
  // The second argument scrolls so that the third link's top sits at the item's top.
  item.SetLevel(50.0f, third.top);
  // The click aims at the item's top (y = 48) plus half of the link's height, which is where the
  // scrolled third link now lies.
  host_.Click(64 + (third.left + third.right) / 2, 48 + (third.bottom - third.top) / 2);
  item.Update(time_ += 20);
  EXPECT_EQ(Delivered(), "Cards:Goto:3 ");
  host_.ClearTarget();
  item.OnPaint();
  EXPECT_GT(host_.Ink(64, 48, 384, 48 + (third.bottom - third.top)), 10);
  // The links scrolled above the top are neither drawn nor hit.
  EXPECT_EQ(host_.Ink(0, 0, 640, 48), 0);
  // A click 10 pixels above the item, where earlier links would sit unscrolled, reaches no link;
  // the log still holds only the card-3 click.
  host_.Click(64 + 10, 48 - 10);
  item.Update(time_ += 20);
  EXPECT_EQ(Delivered(), "Cards:Goto:3 ");
}

}  // namespace
