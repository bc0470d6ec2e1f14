/*
 * Checks the widget tree against the fixture host, which stands in as world host and interface
 * host, so widgets reach its string manager, 640 x 480 screen, pointer, buttons and frame
 * recorder. Leaf widgets and containers are built directly and driven through their setters, Draw,
 * Update and HitTest. The tests cover hint lookup, geometry, item placement by item kind,
 * anchoring and layouts, lookup by name, ownership and the spread of flags and events. The last
 * two tests run a CInterface over the tree with a real script. That script records widget
 * notifications, and in the last test it changes the tree while the update is running.
 */
#include "engine/ui/widget.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/files/string_manager.h"
#include "engine/render/render_state.h"
#include "engine/ui/text_item.h"
#include "engine/world/interface.h"
#include "tests/engine/ui/ui_items_fixture.h"
#include "tools/files/strtable_writer.h"

using namespace uiitems_test;

namespace {

using Widgets = UiFixture;

// A widget that records its rectangle at the moment it is drawn or updated.
class SpyWidget : public CWidget {
 public:
  // The text id is 0 and the debug frame is off; only the anchor and the sizable flag vary between
  // spies.
  SpyWidget(const char* name, float x, float y, float w, float h, int32_t anchor = 0, bool sizable = true)
      : CWidget(name, x, y, w, h, anchor, 0, sizable, false) {}
  void Draw() override {
    // During Draw the members hold the rectangle composed by the parent, as screen fractions; the
    // anchor test shows GetX and the others return the child's own values again afterwards.
    drawnAs = {m_x, m_y, m_width, m_height};
    CWidget::Draw();
  }
  void Update(int32_t ms) override {
    updatedAs = {m_x, m_y, m_width, m_height};
    CWidget::Update(ms);
  }
  // Records the event without calling the base, so the tests see exactly the events the tree
  // forwarded.
  void Signal(int32_t a, intptr_t b) override { signals.push_back({a, b}); }
  // Counted so the tests can see RefreshLayout and UndoDrag reaching the widget.
  void OnItemRestored() override { ++restored; }
  std::vector<float> drawnAs, updatedAs;
  std::vector<std::pair<int32_t, intptr_t>> signals;
  int restored = 0;
};

TEST_F(Widgets, HintTextFromTheStringTableOrGivenDirectly) {
  // Entry 1 has text and entry 2 is empty; registered for ids 100..199, so widget ids 101 and 102
  // reach them, as the cases below expect.
  PutData("Txt\\hints.bin", tools::BuildStringTable({{1, "Open the door", ""}, {2, "", ""}}));
  CStringManager strings(files_.get());
  ASSERT_TRUE(strings.AddTable({"Txt\\hints.bin", 100, 199}));

  // No string manager: the id is stored, the text is left.
  CWidget w("W", 0, 0, 1, 1, 0, 101, true, false);
  // host_.strings is still null here, so the id is kept but no text is fetched and no hint exists.
  EXPECT_EQ(w.GetTextId(), 101);
  EXPECT_FALSE(w.HasHint());
  host_.strings = &strings;

  CWidget none("N", 0, 0, 1, 1, 0, 0, true, false);
  EXPECT_STREQ(none.GetText(), "");
  EXPECT_FALSE(none.HasHint());
  none.SetTextId(0);
  EXPECT_EQ(none.GetTextId(), 0);

  // Each SetTextId looks the text up again: 101 gives the text twice, even after other ids. An
  // empty entry, an id in range with no entry, a negative id, zero and an id outside the table all
  // give empty text and no hint.
  struct Case {
    int32_t id;
    const char* text;
    bool hint;
  } cases[] = {{101, "Open the door", true}, {102, "", false}, {150, "", false}, {-1, "", false},
               {101, "Open the door", true}, {0, "", false},   {999, "", false}};
  for (const Case& c : cases) {
    none.SetTextId(c.id);
    EXPECT_EQ(none.GetTextId(), c.id);
    EXPECT_STREQ(none.GetText(), c.text) << c.id;
    EXPECT_EQ(none.HasHint(), c.hint) << c.id;
  }
  // A direct text is marked by id -2; an empty or null text resets the id to -1 and removes the
  // hint.
  none.SetText("Direct");
  EXPECT_EQ(none.GetTextId(), -2);
  EXPECT_STREQ(none.GetText(), "Direct");
  EXPECT_TRUE(none.HasHint());
  none.SetText("");
  EXPECT_EQ(none.GetTextId(), -1);
  EXPECT_STREQ(none.GetText(), "");
  EXPECT_FALSE(none.HasHint());
  none.SetText("x");
  none.SetText(nullptr);
  EXPECT_EQ(none.GetTextId(), -1);
  // Built with an id, the widget looks it up.
  CWidget looked("L", 0, 0, 1, 1, 0, 101, true, false);
  EXPECT_STREQ(looked.GetText(), "Open the door");
  // The local string manager dies at the end of this test, so the host must not keep pointing at
  // it.
  host_.strings = nullptr;
}

TEST_F(Widgets, GeometrySettersAndSizableFlag) {
  auto* item = new ProbeItem();
  CWidget w("W", 0.1f, 0.2f, 0.3f, 0.4f, 0, 0, true, false);
  w.SetItem(item, 16, true);
  // A scale of 1 changes nothing and does not tell the item; 2 x 0.5 turns 0.3 x 0.4 into 0.6 x
  // 0.2 and resizes the item once.
  EXPECT_TRUE(w.Scale(1.0f, 1.0f));
  EXPECT_TRUE(item->sizes.empty());
  EXPECT_TRUE(w.Scale(2.0f, 0.5f));
  EXPECT_FLOAT_EQ(w.GetW(), 0.6f);
  EXPECT_FLOAT_EQ(w.GetH(), 0.2f);
  ASSERT_EQ(item->sizes.size(), 1u);
  EXPECT_FLOAT_EQ(item->sizes[0].first, 0.6f);
  // Setting the size it already has does not reach the item again.
  EXPECT_TRUE(w.SetSize(0.6f, 0.2f));
  EXPECT_EQ(item->sizes.size(), 1u);
  EXPECT_TRUE(w.SetSize(0.5f, 0.5f));
  EXPECT_EQ(item->sizes.back(), std::make_pair(0.5f, 0.5f));
  // Move is relative: (0.1, 0.2) + (0.1, -0.1) = (0.2, 0.1).
  w.Move(0.0f, 0.0f);
  w.Move(0.1f, -0.1f);
  EXPECT_FLOAT_EQ(w.GetX(), 0.2f);
  EXPECT_FLOAT_EQ(w.GetY(), 0.1f);
  w.SetPosition(0.5f, 0.6f);
  EXPECT_FLOAT_EQ(w.GetX(), 0.5f);
  // None of them moved the item.
  EXPECT_FLOAT_EQ(item->GetX(), 0.0f);

  CWidget fixed("F", 0, 0, 0.3f, 0.4f, 0, 0, false, false);
  auto* other = new ProbeItem();
  fixed.SetItem(other, 16, true);
  // A widget that is not sizable refuses every scale and resize, even the identity, and its item
  // is never resized.
  EXPECT_FALSE(fixed.Scale(2.0f, 2.0f));
  EXPECT_FALSE(fixed.Scale(1.0f, 1.0f));
  EXPECT_FALSE(fixed.SetSize(0.1f, 0.1f));
  EXPECT_FLOAT_EQ(fixed.GetW(), 0.3f);
  EXPECT_TRUE(other->sizes.empty());
}

TEST_F(Widgets, HitTestEdgesEnabledAndDrawnFlags) {
  CWidget leaf("Leaf", 0.25f, 0.25f, 0.5f, 0.5f, 0, 0, true, false);
  struct Case {
    float x, y;
    bool hit;
  } cases[] = {{0.25f, 0.25f, true}, {0.75f, 0.75f, true}, {0.5f, 0.5f, true},
               {0.2499f, 0.5f, false}, {0.5f, 0.7501f, false}};
  // Both edges count as inside: 0.25 and 0.75 hit, 0.2499 and 0.7501 miss.
  for (const Case& c : cases) EXPECT_EQ(leaf.HitTest(c.x, c.y) == &leaf, c.hit) << c.x << "," << c.y;
  // Not being drawn does not stop hits; being disabled does.
  leaf.SetDrawn(false);
  EXPECT_EQ(leaf.HitTest(0.5f, 0.5f), &leaf);
  leaf.Enable(false);
  EXPECT_EQ(leaf.HitTest(0.5f, 0.5f), nullptr);

  // The container's own flag does not stop its children; the last child wins.
  CWidgetContainer root("Root", 0, 0, 1, 1, 0, 0, true, false);
  auto* under = new CWidget("Under", 0, 0, 1, 1, 0, 0, true, false);
  auto* over = new CWidget("Over", 0.5f, 0.5f, 0.5f, 0.5f, 0, 0, true, false);
  auto* inner = new CWidgetContainer("Inner", 0, 0, 0.5f, 0.5f, 0, 0, true, false);
  auto* deep = new CWidget("Deep", 0.5f, 0.5f, 0.5f, 0.5f, 0, 0, true, false);
  inner->AddChild(deep, false);
  root.AddChild(under, false);
  root.AddChild(over, false);
  root.AddChild(inner, false);
  // Children are tried from the last added: inner is tried before over and under, but it covers
  // only 0..0.5.
  EXPECT_EQ(root.HitTest(0.9f, 0.9f), over);
  EXPECT_EQ(root.HitTest(0.3f, 0.3f), deep);    // inner spans 0..0.5, deep its lower right quarter
  EXPECT_EQ(root.HitTest(0.1f, 0.1f), inner);   // inside inner, outside deep
  EXPECT_EQ(root.HitTest(0.1f, 0.9f), under);
  root.Enable(false);
  EXPECT_EQ(root.HitTest(0.1f, 0.9f), nullptr);  // the children went disabled with it
  under->Enable(true);
  EXPECT_EQ(root.HitTest(0.1f, 0.9f), under);
  EXPECT_EQ(root.HitTest(2.0f, 2.0f), nullptr);
  // Geometry is restored after every test.
  EXPECT_FLOAT_EQ(deep->GetX(), 0.5f);
  EXPECT_FLOAT_EQ(deep->GetW(), 0.5f);
}

TEST_F(Widgets, ItemPlacementByKind) {
  // Widget 0.4 x 0.2 at (0.1, 0.3); item 0.1 x 0.05.
  struct Case {
    int32_t placement;
    // Widget 0.4 x 0.2, item 0.1 x 0.05, offset (0.02, 0.01). Centred: (0.4 - 0.1) / 2 = 0.15 and
    // (0.2 - 0.05) / 2 = 0.075. Text at 10 is right-aligned at 0.4 - 0.1 = 0.3. Text at 11 keeps
    // the offset's x and is bottom-aligned at 0.2 - 0.05 = 0.15. Buttons at 16 and sprites at 12
    // put the item's corner at the widget's middle: 0.4 / 2 and 0.2 / 2.
    int32_t kind;
    float dx, dy;
  } cases[] = {
      {0, kItemText, 0.02f, 0.01f},      {0, kItemButton, 0.02f, 0.01f},   {1, kItemText, 0.15f, 0.075f},
      {1, kItemSprite, 0.15f, 0.075f},   {9, kItemText, 0.15f, 0.0f},      {9, kItemButton, 0.1f, 0.0f},
      {10, kItemText, 0.3f, 0.0f},       {10, kItemSprite, 0.25f, 0.0f},   {11, kItemText, 0.02f, 0.15f},
      {11, kItemButton, 0.2f, 0.175f},   {16, kItemText, 0.15f, 0.075f},   {16, kItemButton, 0.2f, 0.1f},
      {5, kItemButton2, 0.15f, 0.075f},  {12, kItemSprite, 0.2f, 0.1f},
  };
  for (const Case& c : cases) {
    CWidget w("W", 0.1f, 0.3f, 0.4f, 0.2f, 0, 0, true, false);
    auto* item = new ProbeItem(c.kind);
    item->Init("I", 0.9f, 0.9f, 0.1f, 0.05f);
    w.SetItem(item, c.placement, true);
    w.SetItemOffset(0.02f, 0.01f);
    // Draw places the item only for the paint: paintedAt shows the placement, while the item's own
    // position is left to the next tests.
    w.Draw();
    EXPECT_NEAR(item->paintedAt.first, 0.1f + c.dx, 1e-6) << c.placement << "/" << c.kind;
    EXPECT_NEAR(item->paintedAt.second, 0.3f + c.dy, 1e-6) << c.placement << "/" << c.kind;
  }
  // Negative offsets become 0; without auto-place the item stays where it is.
  CWidget small("S", 0.5f, 0.5f, 0.05f, 0.05f, 0, 0, true, false);
  auto* big = new ProbeItem(kItemText);
  big->Init("B", 0, 0, 0.2f, 0.2f);
  // Centring a 0.2 item in a 0.05 widget gives (0.05 - 0.2) / 2 < 0; that offset becomes 0, so the
  // item is painted at the widget's corner (0.5, 0.5).
  small.SetItem(big, 16, true);
  small.Draw();
  EXPECT_EQ(big->paintedAt, std::make_pair(0.5f, 0.5f));
  small.SetItem(big, 16, false);
  big->SetPosition(0.7f, 0.8f);
  small.Draw();
  EXPECT_EQ(big->paintedAt, std::make_pair(0.7f, 0.8f));
  // A widget that is not drawn does not paint its item: the count stays at the two paints above.
  small.SetDrawn(false);
  small.Draw();
  EXPECT_EQ(big->paints, 2);
  // The interface's placement: centred, automatic.
  small.ResetItemPlacement();
  EXPECT_EQ(small.GetItemPlacement(), 16);
  EXPECT_TRUE(small.IsAutoPlaced());
}

TEST_F(Widgets, UpdateCentresButtonsAndSprites) {
  struct Case {
    int32_t kind;
    bool moved;
  } cases[] = {{kItemButton, true}, {kItemButton2, true}, {kItemSprite, true}, {kItemText, false}};
  for (const Case& c : cases) {
    CWidget w("W", 0.1f, 0.3f, 0.4f, 0.2f, 0, 0, true, false);
    auto* item = new ProbeItem(c.kind);
    item->Init("I", 0.9f, 0.9f, 0.1f, 0.05f);
    w.SetItem(item, 0, true);  // the placement is not consulted
    w.Update(1234);
    EXPECT_EQ(w.GetLastUpdateTime(), 1234);
    ASSERT_EQ(item->updates, std::vector<int32_t>{1234});
    EXPECT_NEAR(item->GetX(), c.moved ? 0.25f : 0.9f, 1e-6) << c.kind;
    EXPECT_NEAR(item->GetY(), c.moved ? 0.375f : 0.9f, 1e-6) << c.kind;
  }
}

TEST_F(Widgets, AnchorsPlaceChildrenInTheContainer) {
  // Container (0.2, 0.2, 0.5, 0.4); child at (0.1, 0.1), 0.25 x 0.5.
  const float X = 0.2f, Y = 0.2f, W = 0.5f, H = 0.4f, cx = 0.1f, cy = 0.1f, cw = 0.25f, ch = 0.5f;
  // at = origin plus the scaled offset, 0.2 + 0.5 x 0.1 = 0.25; centre = 0.2 + 0.5 x 0.75 / 2 =
  // 0.3875 in x; far = the child flush right or bottom, 0.575 in x and 0.4 in y.
  const float at[2] = {X + W * cx, Y + H * cy};
  const float centre[2] = {X + W * (1 - cw) / 2, Y + H * (1 - ch) / 2};
  const float far[2] = {X + W * (1 - cw), Y + H * (1 - ch)};
  struct Case {
    int32_t anchor;
    float x, y;
  } cases[] = {{0, at[0], at[1]},         {1, centre[0], centre[1]}, {2, centre[0], at[1]},   {3, centre[0], far[1]},
               {4, centre[0], Y},         {5, at[0], centre[1]},     {6, X, centre[1]},       {7, far[0], centre[1]},
               {8, X, at[1]},             {9, at[0], Y},             {10, far[0], at[1]},     {11, at[0], far[1]},
               {12, X, far[1]},           {13, far[0], far[1]},      {14, X, Y},              {15, far[0], Y},
               {16, centre[0], centre[1]}, {17, at[0], at[1]}};
  for (const Case& c : cases) {
    CWidgetContainer box("Box", X, Y, W, H, 0, 0, true, false);
    auto* child = new SpyWidget("C", cx, cy, cw, ch, c.anchor);
    // The screen position is known as soon as the child is added, before any draw.
    box.AddChild(child, false);
    EXPECT_NEAR(child->GetScreenX(), c.x, 1e-6) << c.anchor;
    EXPECT_NEAR(child->GetScreenY(), c.y, 1e-6) << c.anchor;
    box.Draw();
    ASSERT_EQ(child->drawnAs.size(), 4u);
    EXPECT_NEAR(child->drawnAs[0], c.x, 1e-6) << c.anchor;
    EXPECT_NEAR(child->drawnAs[1], c.y, 1e-6) << c.anchor;
    // The drawn size is the child's fraction of the container: 0.5 x 0.25 = 0.125 and 0.4 x 0.5 =
    // 0.2.
    EXPECT_NEAR(child->drawnAs[2], 0.125f, 1e-6);
    EXPECT_NEAR(child->drawnAs[3], 0.2f, 1e-6);
    EXPECT_FLOAT_EQ(child->GetX(), cx);
    EXPECT_FLOAT_EQ(child->GetY(), cy);
    EXPECT_FLOAT_EQ(child->GetW(), cw);
    EXPECT_FLOAT_EQ(child->GetH(), ch);
  }
  // Anchor 13 in numbers.
  CWidgetContainer box("Box", X, Y, W, H, 0, 0, true, false);
  auto* child = new SpyWidget("C", cx, cy, cw, ch, 13);
  box.AddChild(child, false);
  // x: 0.2 + 0.5 x (1 - 0.25) = 0.575; y: 0.2 + 0.4 x (1 - 0.5) = 0.4.
  EXPECT_NEAR(child->GetScreenX(), 0.575f, 1e-6);
  EXPECT_NEAR(child->GetScreenY(), 0.4f, 1e-6);
}

TEST_F(Widgets, NestingComposesAndFixedSizesStayFractionsOfTheScreen) {
  CWidgetContainer root("Root", 0, 0, 1, 1, 0, 0, true, false);
  auto* half = new CWidgetContainer("Half", 0.5f, 0.5f, 0.5f, 0.5f, 0, 0, true, false);
  auto* leaf = new SpyWidget("Leaf", 0.5f, 0.0f, 0.5f, 0.5f);
  auto* fixed = new SpyWidget("Fixed", 0.0f, 0.5f, 0.1f, 0.1f, 0, false);
  auto* item = new ProbeItem();
  item->Init("I", 0, 0, 0.5f, 0.5f);
  leaf->SetItem(item, 0, true);
  half->AddChild(leaf, false);
  half->AddChild(fixed, false);
  root.AddChild(half, false);
  root.Draw();
  // Leaf: 0.5 + 0.5 x 0.5 = 0.75 across, 0.5 + 0.5 x 0 = 0.5 down, size 0.5 x 0.5 = 0.25. Fixed
  // gets a composed position, 0.75 down, but keeps its 0.1 x 0.1 of the screen.
  EXPECT_EQ(leaf->drawnAs, (std::vector<float>{0.75f, 0.5f, 0.25f, 0.25f}));
  EXPECT_EQ(fixed->drawnAs, (std::vector<float>{0.5f, 0.75f, 0.1f, 0.1f}));
  // The item was resized with its widget and placed at its top left.
  EXPECT_EQ(item->paintedAt, std::make_pair(0.75f, 0.5f));
  ASSERT_GE(item->sizes.size(), 2u);
  // The item is set to the drawn 0.25 for the paint and then back to its own 0.5, so the last two
  // sizes tell both steps.
  EXPECT_EQ(item->sizes[item->sizes.size() - 2], std::make_pair(0.25f, 0.25f));
  EXPECT_EQ(item->sizes.back(), std::make_pair(0.5f, 0.5f));
  root.Update(77);
  EXPECT_EQ(leaf->updatedAs, (std::vector<float>{0.75f, 0.5f, 0.25f, 0.25f}));
  EXPECT_EQ(leaf->GetLastUpdateTime(), 77);
  EXPECT_EQ(half->GetLastUpdateTime(), 77);
}

TEST_F(Widgets, AddChildSizesFromTheItemAndOrders) {
  CWidgetContainer box("Box", 0, 0, 0.5f, 0.25f, 0, 0, true, false);
  auto* sized = new CWidget("Sized", 0, 0, -1.0f, 0.5f, 0, 0, true, false);
  auto* item = new ProbeItem();
  item->maxW = 0.1f;
  item->maxH = 0.2f;
  sized->SetItem(item, 16, true);
  box.AddChild(sized, false);
  // Width -1 is taken from the item: its 0.1 maximum over the box's 0.5 width gives 0.2; the given
  // height 0.5 stays.
  EXPECT_FLOAT_EQ(sized->GetW(), 0.2f);
  EXPECT_FLOAT_EQ(sized->GetH(), 0.5f);
  auto* fixed = new CWidget("Fixed", 0, 0, 0.3f, -1.0f, 0, 0, false, false);
  fixed->SetItem(new ProbeItem(), 16, true);
  // True puts the child first, so fixed comes before sized, which was added earlier; the null
  // child is ignored.
  box.AddChild(fixed, true);
  EXPECT_FLOAT_EQ(fixed->GetH(), -1.0f);  // not sizable: left as it is
  box.AddChild(nullptr, false);
  ASSERT_EQ(box.GetChildren().size(), 2u);
  EXPECT_EQ(box.GetChildren()[0], fixed);
  EXPECT_EQ(box.GetChildren()[1], sized);
}

TEST_F(Widgets, LayoutKinds) {
  auto make = [](std::initializer_list<std::pair<float, float>> sizes, float spacing = 0.0f) {
    auto box = std::make_unique<CWidgetContainer>("Box", 0, 0, 1, 1, 0, 0, true, false);
    box->SetSpacing(spacing);
    for (auto [w, h] : sizes) box->AddChild(new CWidget("C", 0.05f, 0.05f, w, h, 0, 0, true, false), false);
    return box;
  };
  auto child = [](CWidgetContainer& box, size_t i) { return box.GetChildren()[i]; };

  auto spread = make({{0.1f, 0.2f}, {0.1f, 0.3f}});
  EXPECT_TRUE(spread->SetLayout(kLayoutSpreadVertically));
  // Heights 0.2 + 0.3 leave 0.5 free, cut into three gaps of 1/6: above, between and below; x is
  // kept.
  EXPECT_NEAR(child(*spread, 0)->GetY(), 1.0f / 6, 1e-6);
  EXPECT_NEAR(child(*spread, 1)->GetY(), 0.2f + 2.0f / 6, 1e-6);
  EXPECT_FLOAT_EQ(child(*spread, 0)->GetX(), 0.05f);
  EXPECT_EQ(spread->GetLayoutKind(), kLayoutSpreadVertically);

  auto full = make({{0.1f, 0.6f}, {0.1f, 0.4f}});
  // Heights summing to exactly 1 pass the check, leave no gap and keep y at 0.05.
  EXPECT_TRUE(full->CanLayout(kLayoutSpreadVertically));  // exactly 1 passes the check...
  EXPECT_TRUE(full->SetLayout(kLayoutSpreadVertically));  // ...and moves nothing
  EXPECT_FLOAT_EQ(child(*full, 1)->GetY(), 0.05f);

  auto across = make({{0.2f, 0.1f}, {0.4f, 0.1f}});
  EXPECT_TRUE(across->SetLayout(kLayoutSpreadHorizontally));
  // Widths 0.6 leave 0.4, so gaps of 0.4 / 3.
  EXPECT_NEAR(child(*across, 0)->GetX(), 0.4f / 3, 1e-6);
  EXPECT_NEAR(child(*across, 1)->GetX(), 0.2f + 0.8f / 3, 1e-6);

  const float spacing = 0.01953125f;
  auto stack = make({{0.5f, 0.1f}, {0.5f, 0.2f}, {0.5f, 0.1f}}, spacing);
  EXPECT_TRUE(stack->CanLayout(kLayoutStack));
  EXPECT_TRUE(stack->SetLayout(kLayoutStack));
  EXPECT_FLOAT_EQ(child(*stack, 0)->GetY(), 0.0f);
  // Stacking starts at 0 and adds each height plus one spacing: 0.1 + s, then 0.3 + 2s.
  EXPECT_NEAR(child(*stack, 1)->GetY(), 0.1f + spacing, 1e-6);
  EXPECT_NEAR(child(*stack, 2)->GetY(), 0.3f + 2 * spacing, 1e-6);
  auto tall = make({{0.5f, 0.5f}, {0.5f, 0.49f}}, spacing);
  // 0.5 + 0.49 + spacing is over 1: the check fails, yet SetLayout still reports true and moves
  // nothing.
  EXPECT_FALSE(tall->CanLayout(kLayoutStack));
  EXPECT_TRUE(tall->SetLayout(kLayoutStack));
  EXPECT_FLOAT_EQ(child(*tall, 1)->GetY(), 0.05f);

  auto sizes = make({{0.1f, 0.2f}, {0.3f, 0.1f}});
  sizes->AddChild(new CWidget("Fixed", 0, 0, 0.05f, 0.05f, 0, 0, false, false), false);
  EXPECT_TRUE(sizes->SetLayout(kLayoutSameHeight));
  // Sizable children take the tallest height 0.2 and keep their widths; the fixed one keeps 0.05.
  EXPECT_FLOAT_EQ(child(*sizes, 0)->GetH(), 0.2f);
  EXPECT_FLOAT_EQ(child(*sizes, 1)->GetH(), 0.2f);
  EXPECT_FLOAT_EQ(child(*sizes, 1)->GetW(), 0.3f);
  EXPECT_FLOAT_EQ(child(*sizes, 2)->GetH(), 0.05f);
  EXPECT_FALSE(sizes->SetLayout(kLayoutSameWidth));
  EXPECT_FLOAT_EQ(child(*sizes, 0)->GetW(), 0.3f);
  EXPECT_TRUE(sizes->SetLayout(kLayoutSameSize));
  // Kinds outside those handled here are refused.
  for (int kind : {5, 6, 7, 9, 100, -1}) EXPECT_FALSE(sizes->SetLayout(kind)) << kind;

  struct Can {
    int32_t kind;
    bool answer;
  } cans[] = {{0, true}, {1, true}, {2, true}, {5, true}, {6, true}, {7, true}, {9, false}, {12, false}};
  for (const Can& c : cans) EXPECT_EQ(sizes->CanLayout(c.kind), c.answer) << c.kind;
  auto wide = make({{0.7f, 0.1f}, {0.4f, 0.1f}});
  // Widths 0.7 + 0.4 pass 1 across but not down, where the heights 0.1 + 0.1 fit.
  EXPECT_FALSE(wide->CanLayout(kLayoutSpreadHorizontally));
  EXPECT_TRUE(wide->CanLayout(kLayoutSpreadVertically));
  auto empty = make({});
  for (int kind : {3, 4, 8}) EXPECT_TRUE(empty->CanLayout(kind));

  CWidget leaf("Leaf", 0, 0, 1, 1, 0, 0, true, false);
  // A leaf accepts any kind and just records it.
  EXPECT_TRUE(leaf.SetLayout(4));
  EXPECT_EQ(leaf.GetLayoutKind(), 4);
}

TEST_F(Widgets, FindByNameIgnoresCaseAndNeverTheStartingContainer) {
  CWidgetContainer root("Root", 0, 0, 1, 1, 0, 0, true, false);
  auto* panel = new CWidgetContainer("Panel", 0, 0, 1, 1, 0, 0, true, false);
  auto* button = new CWidget("OkButton", 0, 0, 1, 1, 0, 0, true, false);
  panel->AddChild(button, false);
  root.AddChild(panel, false);
  // The search compares names without case and never returns the container it starts from.
  EXPECT_EQ(root.FindByName("root"), nullptr);
  EXPECT_EQ(root.FindByName("okbutton"), button);
  // Containers below the start are not returned either; their children are searched.
  EXPECT_EQ(root.FindByName("panel"), nullptr);  // a container answers for its children only
  EXPECT_EQ(root.FindByName(nullptr), nullptr);
  auto* alias = new CWidget("ROOT", 0, 0, 1, 1, 0, 0, true, false);
  root.AddChild(alias, false);
  // Once a leaf named ROOT is a child, "root" finds it.
  EXPECT_EQ(root.FindByName("root"), alias);
  CWidget leaf("Root", 0, 0, 1, 1, 0, 0, true, false);
  EXPECT_EQ(leaf.FindByName("rOOt"), &leaf);
  CWidget unnamed(nullptr, 0, 0, 1, 1, 0, 0, true, false);
  // A null name matches the empty query.
  EXPECT_EQ(unnamed.FindByName(""), &unnamed);
}

TEST_F(Widgets, OwnershipOfChildrenAndItems) {
  int deaths = 0;
  auto root = std::make_unique<CWidgetContainer>("Root", 0, 0, 1, 1, 0, 0, true, false);
  root->SetItem(new ProbeItem(kItemText, &deaths), 16, false);
  auto* panel = new CWidgetContainer("Panel", 0, 0, 1, 1, 0, 0, true, false);
  auto* a = new CWidget("A", 0, 0, 1, 1, 0, 0, true, false);
  a->SetItem(new ProbeItem(kItemText, &deaths), 16, false);
  panel->AddChild(a, false);
  root->AddChild(panel, false);
  auto* kept = new CWidget("Kept", 0, 0, 1, 1, 0, 0, true, false);
  kept->SetItem(new ProbeItem(kItemText, &deaths), 16, false);
  root->AddChild(kept, false);
  // RemoveChild only unlinks: kept stays alive with its item, and removing a null or absent child
  // does nothing.
  root->RemoveChild(kept);
  root->RemoveChild(static_cast<CWidget*>(nullptr));
  root->RemoveChild(kept);  // absent: nothing
  EXPECT_EQ(root->GetChildren().size(), 1u);
  root.reset();
  // Deleting root frees panel and a, with root's item and a's item: two deaths.
  EXPECT_EQ(deaths, 2);
  // SetItem leaves the previous item alone; DestroyItem deletes.
  auto* first = kept->GetItem();
  // SetItem does not delete the item it replaces, so the test deletes first itself.
  kept->SetItem(new ProbeItem(kItemText, &deaths), 16, false);
  EXPECT_EQ(deaths, 2);
  delete first;
  EXPECT_TRUE(kept->DestroyItem());
  // first's delete and DestroyItem each count one: 4. A second DestroyItem finds no item and
  // returns false; deleting kept then frees nothing more.
  EXPECT_EQ(deaths, 4);
  EXPECT_FALSE(kept->DestroyItem());
  delete kept;
  EXPECT_EQ(deaths, 4);
}

TEST_F(Widgets, EnableDrawnRefreshAndSignalReachTheTree) {
  CWidgetContainer root("Root", 0, 0, 1, 1, 0, 0, true, false);
  auto* own = new ProbeItem();
  root.SetItem(own, 16, false);
  auto* a = new SpyWidget("A", 0, 0, 1, 1);
  auto* item = new ProbeItem();
  a->SetItem(item, 16, false);
  auto* b = new SpyWidget("B", 0, 0, 1, 1);
  root.AddChild(a, false);
  root.AddChild(b, false);

  // Disabling the container disables each child and tells the children's items; the container's
  // own item is not told.
  root.Enable(false);
  EXPECT_FALSE(a->IsEnabled());
  EXPECT_FALSE(b->IsEnabled());
  EXPECT_EQ(item->enables, std::vector<bool>{false});
  EXPECT_TRUE(own->enables.empty());  // the container's own item is not told
  a->Enable(true);
  // The container is already disabled, so the call changes nothing and the children are not
  // visited: a stays enabled.
  root.Enable(false);  // no change for the container: the children are not visited
  EXPECT_TRUE(a->IsEnabled());
  root.SetEnabled(true);
  EXPECT_TRUE(b->IsEnabled());

  // SetDrawn spreads to the children as well, and a container that is not drawn draws none of
  // them.
  root.SetDrawn(false);
  EXPECT_FALSE(a->IsDrawn());
  root.Draw();
  EXPECT_TRUE(a->drawnAs.empty());
  root.SetDrawn(true);
  EXPECT_TRUE(b->IsDrawn());

  // PreRefresh reaches the container's own item and the children's items; Refresh reaches the
  // child's item.
  root.PreRefresh();
  root.Refresh();
  EXPECT_EQ(own->preRefreshes, 1);
  EXPECT_EQ(item->preRefreshes, 1);
  EXPECT_EQ(item->refreshes, 1);

  // OnEvent hands the same pair to each child's Signal.
  root.OnEvent(3, 7);
  EXPECT_EQ(a->signals, (std::vector<std::pair<int32_t, intptr_t>>{{3, 7}}));
  EXPECT_EQ(b->signals.size(), 1u);
  a->RefreshLayout();
  EXPECT_EQ(a->restored, 1);
}

TEST_F(Widgets, DebugFramesOneLineOutsideInTheStateColour) {
  // The last argument turns the debug frame on.
  CWidget w("W", 0.25f, 0.5f, 0.5f, 0.25f, 0, 0, true, true);
  w.Draw();
  ASSERT_EQ(host_.frames.size(), 1u);
  // 640 x 480: left trunc(639 * 0.25 - 1), bottom trunc(479 * 0.75 + 1)...
  EXPECT_EQ(host_.frames[0].first, CRectangle::FromLTRB(158, 238, 480, 360));
  EXPECT_EQ(host_.frames[0].second, CColor32(0xFFFFFF00));
  w.Enable(false);
  w.Draw();
  // Yellow while enabled, red when disabled; no frame at all when not drawn or when the flag is
  // off.
  EXPECT_EQ(host_.frames[1].second, CColor32(0xFFFF0000));
  w.SetDrawn(false);
  w.Draw();
  EXPECT_EQ(host_.frames.size(), 2u);
  CWidget plain("P", 0, 0, 1, 1, 0, 0, true, false);
  plain.Draw();
  EXPECT_EQ(host_.frames.size(), 2u);

  // The frame drawn through the render state leaves it as it found it.
  SetUiHost(nullptr);
  const CRasterState before = GetRenderStateStacks().raster.Get();
  w.SetDrawn(true);
  w.Draw();
  EXPECT_EQ(GetRenderStateStacks().raster.Get().fillMode, before.fillMode);
  EXPECT_EQ(GetRenderStateStacks().raster.Get().cullMode, before.cullMode);
  SetUiHost(&host_);
}

// The interface over this widget tree: widget events reach the script, and a
// drag taken out of a widget goes back to it when undone.
class DragInterface : public CInterface {
 public:
  // A 640 x 480 interface, the size of the host's screen.
  DragInterface() : CInterface(640, 480) {}
};

TEST_F(Widgets, AnInterfaceRunsOnTheTree) {
  // The hint text needs a font, so the test skips without the pinned face.
  if (!Fonts()) GTEST_SKIP() << "Liberation Sans is not installed";
  Open();
  PutScript("Scp\\Ui.scp",
            "UI = { Log = '' }\n"
            "function UI.Initialize() end\n"
            "function UI.WidgetNotify(w, e, i, t) UI.Log = UI.Log .. w .. ':' .. e .. ':' .. i .. ' ' end\n");
  DragInterface screen;
  ASSERT_TRUE(screen.Create("Scp\\Ui.scp")) << Log();
  ASSERT_TRUE(screen.PostCreate("Scp\\Ui.scp"));
  auto* root = dynamic_cast<CWidgetContainer*>(screen.GetRoot());
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->GetName(), "Root");
  auto* slot = new SpyWidget("Slot", 0.5f, 0.5f, 0.25f, 0.25f);
  auto* item = new ProbeItem(kItemSprite);
  item->Init("Key", 0, 0, 0.1f, 0.1f);
  slot->SetItem(item, 16, true);
  slot->SetDraggable(true);
  root->AddChild(slot, false);

  // The pointer (400, 300) is (0.625, 0.625), inside the slot's 0.5..0.75; hovering first makes
  // the next press a click.
  host_.Hover(400, 300);
  screen.Update(10);
  host_.Click(400, 300);
  screen.Update(20);
  Run("r = UI.Log");
  EXPECT_EQ(Text("r"), "Slot:Enter:Key Slot:Clic:Key ");
  EXPECT_EQ(slot->signals.front(), (std::pair<int32_t, intptr_t>{kWidgetEnter, 0}));
  // The drag took the item out of the widget.
  EXPECT_EQ(slot->GetItem(), nullptr);
  EXPECT_EQ(screen.GetDraggedItem(), item);
  EXPECT_EQ(screen.GetDragSource(), slot);
  // The dragged item follows the pointer.
  screen.Draw();
  // While dragged, the item is painted at the pointer as a fraction: 400 / 640 and 300 / 480.
  EXPECT_NEAR(item->paintedAt.first, 400.0f / 640, 1e-6);
  EXPECT_NEAR(item->paintedAt.second, 300.0f / 480, 1e-6);
  // Undoing puts the item back in its source and calls the source's OnItemRestored.
  screen.UndoDrag();
  EXPECT_EQ(slot->GetItem(), item);
  EXPECT_EQ(slot->restored, 1);
  EXPECT_EQ(screen.GetDraggedItem(), nullptr);
  // Outside every child the root itself answers.
  host_.Hover(10, 10);
  screen.Update(30);
  Run("r = UI.Log");
  // Leaving the slot sends Leave; the root has no item, so its Enter carries an empty item name.
  EXPECT_EQ(Text("r"), "Slot:Enter:Key Slot:Clic:Key Slot:Leave:Key Root:Enter: ");
  // The hovered widget's hint shows near the pointer after the delay.
  host_.Hover(400, 300);
  screen.Update(40);
  slot->SetText("A key");
  // The hint becomes due only after the long update; the text is set after the hover started.
  screen.Update(2000);
  ASSERT_TRUE(screen.IsHintDue());
  screen.DrawHint();
  ASSERT_NE(screen.GetHintWidget(), nullptr);
  auto* hint = dynamic_cast<CTxtItem*>(screen.GetHintWidget()->GetItem());
  ASSERT_NE(hint, nullptr);
  EXPECT_STREQ(hint->GetText(), "A key");
  EXPECT_NEAR(hint->GetX(), screen.GetHintWidget()->GetX(), 1e-6);
  EXPECT_NEAR(hint->GetY(), screen.GetHintWidget()->GetY(), 1e-6);
  // The hint item sits at its widget's position, no higher than the pointer's y.
  EXPECT_GT(hint->GetY(), 300.0f / 480 - 1e-6);
  screen.Destroy();
}

// An item whose update tells the interface's script, as sprite items tell
// theirs of the pointer; the script may end the interface or change its tree.
class TellingItem : public ProbeItem {
 public:
  // The base update runs first; then the script is told "Tick" under the item's name, and may
  // change the tree or end the interface before the update returns.
  int32_t Update(int32_t ms) override {
    const int32_t previous = ProbeItem::Update(ms);
    GetWorldHost()->GetScriptManager()->ActionNotifyScript(handle, GetName().c_str(), "Tick", nullptr, 0);
    return previous;
  }
  int32_t handle = -1;
};

// What the script asks for, carried out as the engine would.
struct TreeChange {
  std::unique_ptr<DragInterface>* screen = nullptr;
  CWidgetContainer* root = nullptr;
  CWidget* next = nullptr;
  ProbeItem* added = nullptr;
};
// A registered Lua function has no other way to reach the test's objects, so each case fills this
// before the update and clears it after.
TreeChange g_change;

// "end" destroys the interface in the middle of its update; "delete" unlinks and frees the next
// widget; "takeout" only unlinks it; "add" appends a new widget holding the prepared item.
int LuaChangeTree(lua_State* L) {
  const std::string what = lua_isstring(L, 1) ? lua_tostring(L, 1) : "";
  if (what == "end") {
    g_change.screen->reset();
  } else if (what == "delete") {
    g_change.root->RemoveChild(g_change.next);
    delete g_change.next;
  } else if (what == "takeout") {
    g_change.root->RemoveChild(g_change.next);
  } else if (what == "add") {
    auto* late = new CWidget("Late", 0, 0, 1, 1, 0, 0, true, false);
    late->SetItem(g_change.added, 16, false);
    g_change.root->AddChild(late, false);
  }
  return 0;
}

TEST_F(Widgets, AnItemsScriptMayEndTheInterfaceOrChangeItsTreeDuringTheUpdate) {
  Open();
  lua_register(manager_->GetLuaState(), "ChangeTree", LuaChangeTree);
  PutScript("Scp\\Tree.scp",
            "TREE = {}\n"
            "function TREE.Initialize() end\n"
            "function TREE.ActionNotify(n, e, d, v) if n == 'First' then ChangeTree(TREE.What) end end\n");
  const struct {
    const char* what;
    bool screenLives, nextUpdated;
  } cases[] = {{"end", false, false},     {"delete", true, false}, {"takeout", true, false},
               {"add", true, true},       {"none", true, true}};
  for (const auto& c : cases) {
    auto screen = std::make_unique<DragInterface>();
    ASSERT_TRUE(screen->Create("Scp\\Tree.scp")) << Log();
    ASSERT_TRUE(screen->PostCreate("Scp\\Tree.scp"));
    Run(std::string("TREE.What = '") + c.what + "'");
    auto* root = dynamic_cast<CWidgetContainer*>(screen->GetRoot());
    ASSERT_NE(root, nullptr);
    auto* first = new CWidget("A", 0, 0, 1, 1, 0, 0, true, false);
    auto* telling = new TellingItem();
    telling->Init("First", 0, 0, 0.1f, 0.1f);
    telling->handle = screen->GetScriptHandle();
    first->SetItem(telling, 16, false);
    auto* next = new CWidget("B", 0, 0, 1, 1, 0, 0, true, false);
    auto* nextItem = new ProbeItem();
    next->SetItem(nextItem, 16, false);
    root->AddChild(first, false);
    root->AddChild(next, false);
    auto* added = new ProbeItem();
    // The interface owns the tree, and the script reaches it and the next widget through g_change.
    g_change = {&screen, root, next, added};
    const CWatch<CItem> addedWatch(added);

    // The pointer is reported hidden for this update and shown again at the end of each case.
    host_.cursorShown = false;
    screen->Update(10);
    // Only "end" leaves the pointer null; the walk must then stop without touching the freed tree.
    EXPECT_EQ(screen != nullptr, c.screenLives) << c.what;
    if (c.nextUpdated) {
      EXPECT_EQ(nextItem->updates, std::vector<int32_t>{10}) << c.what;
    }
    // A widget taken out before its turn is not updated.
    if (std::string(c.what) == "takeout") {
      EXPECT_TRUE(nextItem->updates.empty());
    }
    // A child added during the walk waits for the next frame.
    if (addedWatch) {
      EXPECT_TRUE(added->updates.empty()) << c.what;
    }
    // A taken-out widget no longer belongs to the root, and the added item belongs to a tree only
    // in the "add" case, so the test frees them itself.
    if (std::string(c.what) == "takeout") delete next;
    if (std::string(c.what) != "add") delete added;
    // Cleared so no pointer into this case's objects is left for the next one.
    g_change = {};
    host_.cursorShown = true;
  }
}

}  // namespace
