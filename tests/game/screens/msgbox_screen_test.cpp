// The game's message box over a screen that shows a white text: the
// message and only the buttons given, the darkened screen below, the menu
// cursor, and the "Clic" of a released button told to the opening screen.
#include "game/screens/msgbox_screen.h"

#include "tests/game/screens/screens_fixture.h"

namespace {

using screenstest::Box;

// kPopup is the colour of the popup's background box and kYes the colour of the shown button's
// face; the pixel checks compare exact values, so both must differ from the white text and the
// darkened grey.
constexpr uint32_t kPopup = 0x3060C0, kYes = 0x20A020;

// The second call passes only "7": buttons left out of the argument string reset to -1 instead of
// keeping the earlier 5, and the lower-case command name is still taken.
TEST(MsgBoxSetup, TheCommandGivesTheTextsAndMissingNumbersMeanNone) {
  CMsgBoxModule box;
  EXPECT_TRUE(box.Configure("MsgBox", "100 -1 -1 5"));
  EXPECT_EQ(box.GetMessageText(), 100);
  EXPECT_EQ(box.GetButtonText(1), -1);
  EXPECT_EQ(box.GetButtonText(3), 5);
  box.Configure("msgbox", "7");
  EXPECT_EQ(box.GetMessageText(), 7);
  EXPECT_EQ(box.GetButtonText(3), -1);
  EXPECT_FALSE(box.Configure("SetComicsName", "x"));
}

class MsgBoxTest : public screenstest::GameScreensTest {
 protected:
  MsgBoxTest() : GameScreensTest("msgbox") {}

  void SetUp() override {
    GameScreensTest::SetUp();
    // Ids 5 and 100 are the ones the MsgBox command below passes, so the message and the third
    // button's caption come from this table.
    const std::vector<uint8_t> table = tools::BuildStringTable({{5, "Yes", ""}, {100, "Quit the game?", ""}});
    PutData("Txt/Game.bin", std::string(table.begin(), table.end()));
    PutData("Spr/I_fond_popup.SPR", screenstest::Sprite({Box(170, 140, 300, 200, kPopup)}));
    PutData("Spr/I_popup_non.SPR", screenstest::Sprite({Box(190, 280, 60, 30, 0xA02020)}));
    // All four frames are the same box at the same place, so whichever frame the button draws, its
    // corner pixel stays kYes.
    PutData("Spr/I_popup_oui.SPR", screenstest::Sprite({Box(390, 280, 60, 30, kYes), Box(390, 280, 60, 30, kYes),
                                                        Box(390, 280, 60, 30, kYes), Box(390, 280, 60, 30, kYes)}));
    PutData("Scp/Interface/MsgBox.scp", screenstest::RecordingScript("MSGBOX"));
    PutData("Scp/Interface/MsgboxInterface.scp", screenstest::RecordingScript("MSGBOXINTERFACE"));
  }
  // Null when the active interface is not a message box, which the tests assert against.
  CMsgBoxInterface* Shown() { return dynamic_cast<CMsgBoxInterface*>(core_->GetActiveInterface()); }
  // Scans the half-open rectangle [left, right) x [top, bottom) of the 640 x 480 frame for exact
  // matches; e.g. (0, 0, 640, 140) covers rows 0 to 139, just above the popup box that starts at
  // row 140.
  int Count(uint32_t rgb, int left, int top, int right, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) n += core_->Pixel(x, y) == rgb;
    return n;
  }
};

TEST_F(MsgBoxTest, OnlyTheGivenButtonsAreShownOverTheDarkenedScreen) {
  Start();
  // Proves the white label is drawn before the box opens, so the later zero count means darkening
  // and not an empty screen.
  ASSERT_GT(Count(0xFFFFFF, 0, 0, 640, 480), 20) << "the text of the screen below";
  // The arguments give message 100, no first or second button (-1) and text 5 on the third; the
  // reply "1" reports the command was taken.
  EXPECT_STREQ(core_->SendCommand("MsgBox", "100 -1 -1 5"), "1");
  core_->RunFrames(2);
  CMsgBoxInterface* box = Shown();
  ASSERT_NE(box, nullptr);
  EXPECT_NE(Widget(box, "MessageBox"), nullptr);
  EXPECT_EQ(Widget(box, "MsgBox_Button1"), nullptr);
  EXPECT_EQ(Widget(box, "MsgBox_Button2"), nullptr);
  ASSERT_NE(Widget(box, "MsgBox_Button3"), nullptr);
  ASSERT_NE(Widget(box, "MsgBox_Txt"), nullptr);
  EXPECT_TRUE(core_->IsTempCursor());
  EXPECT_TRUE(core_->GetCursorState().IsVisible());

  EXPECT_EQ(Count(0xFFFFFF, 0, 0, 640, 140), 0) << "the screen below is darkened";
  // Per channel 255 * (255 - 180) / 255 = 75, which is 0x4B.
  EXPECT_GT(Count(0x4B4B4B, 0, 0, 640, 480), 0) << "white under black at alpha 180";
  EXPECT_EQ(core_->Pixel(200, 160), kPopup);
  // Three pixels inside the box at (390, 280), away from the caption drawn over its middle.
  EXPECT_EQ(core_->Pixel(393, 283), kYes) << "the face, beside its caption";
  EXPECT_NE(core_->Pixel(420, 295), kYes) << "the caption";
  // (220, 295) lies inside where the "non" box (190 to 250, 280 to 310) would be drawn.
  EXPECT_EQ(core_->Pixel(220, 295), kPopup) << "no first button";

  // Pressing says nothing to the opening screen; each release says "Clic"
  // once, whichever button.
  Mouse(420, 295, true);
  core_->RunFrames(1);
  EXPECT_EQ(Seen(), "");
  Mouse(420, 295, false);
  core_->RunFrames(1);
  // The suffix after Release is 1 for the left button; the right click below gives 2.
  EXPECT_EQ(Seen(), "MsgBox_Button3:Release1;MsgBox_Button3:Clic;");
  Click(420, 295, SDL_BUTTON_RIGHT);
  EXPECT_EQ(Seen(), "MsgBox_Button3:Release2;MsgBox_Button3:Clic;");
  Click(100, 400);
  EXPECT_EQ(Seen(), "") << "a click beside the buttons";

  core_->GetScriptManager().DoString("StopPuzzle()");
  core_->RunFrames(2);
  // Closing returns control to the root interface that Start recorded and ends the temporary
  // cursor.
  EXPECT_EQ(core_->GetActiveInterface(), root_);
  EXPECT_EQ(core_->GetTopScreen(), nullptr);
  EXPECT_FALSE(core_->IsTempCursor());
  EXPECT_GT(Count(0xFFFFFF, 0, 0, 640, 480), 20) << "the screen below is back";
}

// Without a configuring command the box has no text and no buttons, so the caption spot shows the
// popup colour.
TEST_F(MsgBoxTest, OpenedByNameItShowsOnlyThePopup) {
  Start();
  core_->GetScriptManager().DoString("StartPuzzle(\"MsgBox\")");
  core_->RunFrames(2);
  CMsgBoxInterface* box = Shown();
  ASSERT_NE(box, nullptr);
  for (const char* name : {"MsgBox_Button1", "MsgBox_Button2", "MsgBox_Button3", "MsgBox_Txt"})
    EXPECT_EQ(Widget(box, name), nullptr) << name;
  EXPECT_EQ(core_->Pixel(420, 295), kPopup);
  EXPECT_EQ(Count(0xFFFFFF, 0, 0, 640, 140), 0);
}

}  // namespace
