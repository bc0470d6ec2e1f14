// The interface items on the real headless device: a core started on a
// data folder written here, the items updated and drawn in each frame, the
// pointer and keys injected through the engine's input state, the presented
// pixels read back and the script notifications recorded in order.
#include "tests/engine/ui/ui_device_fixture.h"

namespace {

using namespace uiitems_device;

TEST_F(DeviceItems, ButtonShowsItsStatesAndNotifiesClicAndFocus) {
  // A 64 x 32 face at (0.25, 0.25) of a 640 x 480 reference: pixels 160..224 x 120..152.
  auto* button = Add(new CButtonItem());
  ASSERT_TRUE(button->Create("Ok", "box64x32", nullptr, 0, 0.0f, 0.25f, 0.25f, 640, 480, 0.0f, 3));
  const uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kYellow = 0xFFFF00;
  const auto face = [&](uint32_t rgb) { return core_->Count(160, 120, 224, 152, rgb); };

  Pointer(10, 10, false);
  EXPECT_EQ(face(kRed), 64 * 32) << "normal";
  Pointer(190, 130, false);
  EXPECT_EQ(face(kGreen), 64 * 32) << "hovered";
  Pointer(190, 130, true);
  EXPECT_EQ(face(kYellow), 64 * 32) << "pressed";
  Pointer(190, 130, true);
  EXPECT_EQ(face(kYellow), 64 * 32) << "held over it";
  Pointer(400, 400, false);
  Frames(1);
  EXPECT_EQ(face(kRed), 64 * 32);
  button->SetEnabled(false);
  Pointer(190, 130, true);
  EXPECT_EQ(face(kBlue), 64 * 32) << "disabled";
  Frames(1);
  const std::vector<Notice> expected = {{"Ok", "Focus", 1}, {"Ok", "Clic", 0}, {"Ok", "Focus", 0}};
  EXPECT_EQ(core_->notices, expected);
  EXPECT_EQ(core_->Lit(0, 200, 640, 480), 0) << "nothing drawn outside the face";
}

TEST_F(DeviceItems, ButtonEnteredAndPressedInOneFrameSendsClicFirst) {
  auto* button = Add(new CButtonItem());
  ASSERT_TRUE(button->Create("B", "box64x32", nullptr, 0, 0.0f, 0.25f, 0.25f, 640, 480, 0.0f, 3));
  auto* below = Add(new CButtonItem());
  ASSERT_TRUE(below->Create("Under", "box64x32", nullptr, 0, 0.0f, 0.25f, 0.25f, 640, 480, 0.0f, 3));
  Pointer(10, 10, false);
  Pointer(170, 125, true);
  Frames(1);
  // The first button consumed the press: the one under it saw none.
  const std::vector<Notice> expected = {{"B", "Clic", 0}, {"B", "Focus", 1}, {"Under", "Focus", 1}};
  EXPECT_EQ(core_->notices, expected);
}

TEST_F(DeviceItems, VerticalSliderDragsOneUnitPerPixelAndHidesThePointer) {
  // Track 0.5, 0.1, 0.05 x 0.5; thumb 16 x 16 pixels.
  auto* slider = Add(new CVerticalSliderItem());
  ASSERT_TRUE(slider->Create("Vol", "box16x16", 0.5f, 0.1f, 0.05f, 0.5f));
  Pointer(10, 10, false);
  // Value 100: the thumb's top at the track's bottom (y 48 + 240 = 288).
  EXPECT_EQ(core_->Count(320, 288, 336, 304, 0xFF0000), 16 * 16);
  slider->SetLevel(50.0f);
  Pointer(10, 10, false);
  EXPECT_EQ(core_->Count(320, 168, 336, 184, 0xFF0000), 16 * 16) << "half way: 48 + 120";
  core_->notices.clear();

  Pointer(328, 175, true);  // grabs the thumb
  EXPECT_FALSE(core_->GetCursorState().IsVisible());
  Pointer(328, 145, true);  // 30 pixels up
  EXPECT_FLOAT_EQ(slider->GetValue(), 20.0f);
  Pointer(328, 145, true);  // held still: "Scroll" again
  Pointer(328, 0, true);    // far past the top
  EXPECT_FLOAT_EQ(slider->GetValue(), 0.0f);
  Pointer(328, 0, false);
  EXPECT_TRUE(core_->GetCursorState().IsVisible());
  Frames(1);
  EXPECT_EQ(core_->Count(320, 48, 336, 64, 0xFF0000), 16 * 16) << "thumb at the track's top";
  const Notice scroll{"Vol", "Scroll", 0};
  EXPECT_EQ(core_->notices, std::vector<Notice>(3, scroll)) << "none at the start, none at the release";
}

TEST_F(DeviceItems, ListBoxScrollsByKeysAndClicksWithItsBar) {
  maker_.colours = {0xFF404040, 0xFF404040, 0xFF202020, 0xFF808080};
  auto* list = Add(new CLstBoxItem());
  // Lines of 0.1 x 480 = 48 pixels; 0.4 high: 4 visible lines.
  ASSERT_TRUE(list->Create("Lst", 0.1f, 0.1f, 0.5f, 0.4f, 0, 0.1f, 0xFFFF0000, 0xFF00FF00, 0xFF808080, -1,
                           0xFF0000FF));
  auto* bar = new CSliderItem();
  ASSERT_TRUE(bar->Create("ScrollBar", 0.7f, 0.1f, 0.05f, 0.4f, "box16x16", "box16x16", "-"));
  list->SetScrollBar(bar);
  for (int i = 0; i < 10; ++i) list->AddLine(("Line " + std::to_string(i)).c_str());
  EXPECT_EQ(bar->GetMax(), 6);
  const auto redRow = [&]() {
    // The visible slot (0..3) whose text is drawn in the selected colour.
    for (int slot = 0; slot < 4; ++slot)
      if (core_->Count(64, 48 + slot * 48, 384, 96 + slot * 48, 0xFF0000) > 20) return slot;
    return -1;
  };
  Pointer(600, 470, false);
  EXPECT_EQ(redRow(), 0);

  Type({UIKEY_END});
  Frames(2);
  EXPECT_EQ(list->GetPos(), 9);
  EXPECT_EQ(list->GetFirstLine(), 6);
  EXPECT_EQ(redRow(), 3) << "line 9 is the last visible";
  Type({UIKEY_PAGE_UP});
  Frames(2);
  EXPECT_EQ(list->GetPos(), 6);
  EXPECT_EQ(list->GetFirstLine(), 3);
  EXPECT_EQ(redRow(), 3);

  // The wheel moves the bar, and the list follows its level.
  Wheel(2);
  Frames(1);
  EXPECT_EQ(list->GetFirstLine(), 1);
  // A click on the second slot selects line 2.
  Pointer(150, 48 + 48 + 10, true);
  Pointer(150, 48 + 48 + 10, false);
  EXPECT_EQ(list->GetPos(), 2);
  EXPECT_EQ(redRow(), 1);
  const std::vector<Notice> expected = {{"Lst", "Clic", 9}, {"Lst", "Clic", 6}, {"Lst", "Clic", 2}};
  EXPECT_EQ(core_->notices, expected);
}

TEST_F(DeviceItems, TextInputComposesAccentsAndDrawsItsCaret) {
  auto* box = Add(new CTextInputBox());
  ASSERT_TRUE(box->Create("Name", 0.1f, 0.5f, 0.8f, 0.1f, 0, 0xFFFFFFFF, 0xFF808080, 0xFF404040, -1, false));
  std::string entered;
  box->SetCallback([&](CTextInputBox*, const char* text) { entered = text; });
  // é as the keyboard path queues it, then a circumflex with e, then a
  // circumflex with x, which writes both.
  Type({'t', -23, 0x5E, 'e', 0x5E, 'x'});
  Pointer(600, 10, false);
  EXPECT_STREQ(box->GetBuffer(), "t\xE9\xEA^x");
  EXPECT_EQ(box->GetCaret(), 5);
  // The caret's bar stands right of the text: without the focus the same
  // text is drawn alone, with less ink.
  const int withCaret = core_->Lit(64, 240, 576, 288);
  box->SetFocus(false);
  Frames(1);
  const int withoutCaret = core_->Lit(64, 240, 576, 288);
  EXPECT_GT(withoutCaret, 0);
  EXPECT_GT(withCaret, withoutCaret);
  box->SetFocus(true);

  // Overwrite mode from the start: Z replaces t; Enter hands the text over
  // and the q typed behind it waits for the next update.
  Type({UIKEY_HOME, UIKEY_INSERT, 'Z', UIKEY_ENTER, 'q'});
  Frames(1);
  EXPECT_EQ(entered, "Z\xE9\xEA^x");
  Frames(1);
  EXPECT_STREQ(box->GetBuffer(), "Zq\xEA^x");
  EXPECT_FALSE(box->IsInsertMode());
}

}  // namespace

namespace {

TEST_F(DeviceItems, SaveItemTakesTheThumbnailSizeOfTheCoresSaveManager) {
  CSaveManager* saves = core_->GetSaveManager();
  ASSERT_NE(saves, nullptr);
  ASSERT_TRUE(saves->SetThumbnailSize(1, 319, 239));
  CSaveItem item;
  ASSERT_TRUE(item.Create("Slot", 0.25f, 0.5f));
  EXPECT_FLOAT_EQ(item.GetW(), 319.0f / 640.0f);
  EXPECT_FLOAT_EQ(item.GetH(), 239.0f / 480.0f);
}

}  // namespace
