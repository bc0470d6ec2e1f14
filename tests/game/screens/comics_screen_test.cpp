// The comic strip: its set-up commands, and a strip played on the headless
// device panel by panel, skipped with the space bar and held by a voice
// line until its end is told.
#include "game/screens/comics_screen.h"

#include "engine/ui/text_item.h"
#include "tests/game/screens/screens_fixture.h"
#include "tests/support/hand_clock.h"
#include "tools/files/strtable_writer.h"

namespace {

using screenstest::Box;

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

// The set-up commands need no display: the strip being set up is the
// module they are given to.
TEST(ComicsSetup, CommandsConfigureTheStrip) {
  CComicsModule strip;
  EXPECT_TRUE(strip.Configure("PlayComics", "Scp\\Strip one.scp"));
  EXPECT_EQ(strip.GetIncludeScript(), "Scp\\Strip one.scp");
  strip.Configure("SetComicsName", "Spr\\Page.spr trailing words");
  strip.Configure("setcomicssnd", "Wav\\Track.wav");
  EXPECT_EQ(strip.GetComicsName(), "Spr\\Page.spr");
  EXPECT_EQ(strip.GetComicsSound(), "Wav\\Track.wav");
  EXPECT_FALSE(strip.Configure("MsgBox", "1 2 3 4"));

  // End times add up the durations known at each call.
  strip.Configure("SetComicsFrameTime", "0 100");
  strip.Configure("SetComicsFrameTime", "2 50");
  strip.Configure("SetComicsFrameTime", "1 200");
  EXPECT_EQ(strip.GetCumulativeTime(0), 100);
  EXPECT_EQ(strip.GetCumulativeTime(1), 300);
  EXPECT_EQ(strip.GetCumulativeTime(2), 50) << "set before frame 1";
  EXPECT_EQ(strip.GetCumulativeTime(5), -1);

  struct TextCase {
    const char* argument;
    int32_t frame, id, kind;
  };
  for (const TextCase& c : {TextCase{"0 10 off", 0, 10, 0}, TextCase{"1 11 Dial", 1, 11, 1},
                            TextCase{"2 12 TEXT", 2, 12, 3}, TextCase{"3 13 other", 3, 13, 2},
                            TextCase{"3 14 off", 3, 14, 0}}) {
    strip.Configure("SetComicsFrameText", c.argument);
    EXPECT_EQ(strip.GetFrameText(c.frame).textId, c.id) << c.argument;
    EXPECT_EQ(strip.GetFrameText(c.frame).kind, c.kind) << c.argument;
  }
  EXPECT_EQ(strip.GetFrameText(9).textId, -1);
  EXPECT_EQ(strip.GetFrameText(9).kind, 4);

  struct ColourCase {
    const char* argument;
    uint32_t colour;
  };
  for (const ColourCase& c : {ColourCase{"1 2 3", 0xFF010203u}, ColourCase{"256 -1 0", 0xFFFFFF00u},
                              ColourCase{"", 0xFF000000u}}) {
    strip.Configure("SetComicsColorTxt", c.argument);
    EXPECT_EQ(uint32_t(strip.GetTextColour()), c.colour) << c.argument;
  }
  strip.Configure("SetComicsClear", "0");
  EXPECT_FALSE(strip.IsClear());
  strip.Configure("SetComicsClear", "1");
  EXPECT_TRUE(strip.IsClear());
}

class ComicsTest : public screenstest::GameScreensTest {
 protected:
  ComicsTest() : GameScreensTest("comics") {}

  // A page of three panels (red, green, blue boxes side by side) and a
  // strip script with the given set-up lines.
  void Open(const std::string& setup, const std::string& page = "Page") {
    PutData("Spr/" + page + ".spr", screenstest::Sprite({Box(40, 100, 100, 100, kRed),
                                                         Box(240, 100, 100, 100, kGreen),
                                                         Box(440, 100, 100, 100, kBlue)}));
    PutData("Scp/Strip.scp", "SendCommand(\"SetComicsName\", \"Spr\\\\" + page + ".spr\")\n" + setup);
    PutData("Scp/Interface/Comics.scp", screenstest::RecordingScript("COMICS"));
    PutData("Scp/Interface/ComicsInterface.scp", screenstest::RecordingScript("COMICSINTERFACE"));
    Start();
    // The heads-up display as play left it: the back-to-game button up.
    if (GameRoot()) GameRoot()->DisplayBackToGame(true);
    g_mouse.x = g_mouse.y = 7;
    core_->SendCommand("PlayComics", "Scp\\Strip.scp");
    core_->RunFrames(2);
    strip_ = dynamic_cast<CComicsInterface*>(core_->GetActiveInterface());
    ASSERT_NE(strip_, nullptr);
    ASSERT_TRUE(RunUntil([&] { return strip_->GetCurrentPanel() == 0; }));
  }
  bool Closed() { return core_->GetTopScreen() == nullptr; }

  CComicsInterface* strip_ = nullptr;
  // The panels' durations and fades are timed: counted in frames here, so
  // that a slow frame never skips a panel between a check and the next.
  coretest::CHandClock clock_;
};

TEST_F(ComicsTest, PanelsAppearInTurnAndTheStripClosesWithComicsEnd) {
  Open(R"(SendCommand("SetComicsFrameTime", "0 250")
SendCommand("SetComicsFrameTime", "1 1000")
SendCommand("SetComicsFrameTime", "2 1500")
)");
  EXPECT_FALSE(core_->GetCursorState().IsVisible());
  ASSERT_TRUE(RunUntil([&] { return strip_->GetCurrentPanel() == 1; }));
  core_->RunFrames(1);
  EXPECT_EQ(core_->Pixel(90, 150), kRed) << "the first panel, now opaque";
  EXPECT_EQ(core_->Lit(440, 100, 540, 200), 0) << "the third panel is not up yet";
  EXPECT_EQ(core_->Lit(150, 300, 600, 470), 0) << "the screen is cleared behind the page";

  ASSERT_TRUE(RunUntil([&] { return strip_->GetCurrentPanel() == 2 && strip_->GetFadeLevel() > 3; }));
  core_->RunFrames(1);
  EXPECT_EQ(core_->Pixel(290, 150), kGreen);
  EXPECT_NE(core_->Lit(440, 100, 540, 200), 0) << "the third panel fades in";
  EXPECT_EQ(Seen(), "");

  ASSERT_TRUE(RunUntil([&] { return Closed(); }));
  EXPECT_EQ(Seen(), "Scp\\Strip.scp:ComicsEnd;");
  EXPECT_EQ(core_->GetActiveInterface(), root_);
  EXPECT_TRUE(core_->GetCursorState().IsVisible());
  EXPECT_EQ(g_mouse.x, core_->GetScreenWidth() / 2) << "the mouse is centred";
  EXPECT_TRUE(core_->IsTransitionRunning());
}

TEST_F(ComicsTest, APanelWithoutDurationWaitsForTheSpaceBar) {
  Open(R"(SendCommand("SetComicsFrameTime", "0 100")
SendCommand("SetComicsFrameTime", "2 5000")
)");
  ASSERT_TRUE(RunUntil([&] { return strip_->GetCurrentPanel() == 1; }));
  const int32_t start = core_->GetCurrentTime();
  while (core_->GetCurrentTime() - start < 400) core_->RunFrames(1);
  EXPECT_EQ(strip_->GetCurrentPanel(), 1) << "no duration: it waits";
  Key(SDL_SCANCODE_SPACE, true);
  EXPECT_TRUE(RunUntil([&] { return strip_->GetCurrentPanel() == 2; }, 300));
  // Held down, the key skips once.
  core_->RunFrames(3);
  EXPECT_EQ(strip_->GetCurrentPanel(), 2);
  Key(SDL_SCANCODE_SPACE, false);
  EXPECT_EQ(Seen(), "");
  // Pressed again, it ends the long last panel.
  Key(SDL_SCANCODE_SPACE, true);
  ASSERT_TRUE(RunUntil([&] { return Closed(); }, 1000));
  EXPECT_EQ(Seen(), "Scp\\Strip.scp:ComicsEnd;");
  Key(SDL_SCANCODE_SPACE, false);
}

TEST_F(ComicsTest, AVoiceLineOnTheLastPanelHoldsTheStripUntilItsEndIsTold) {
  Open(R"(SendCommand("SetComicsFrameTime", "0 50")
SendCommand("SetComicsFrameTime", "1 50")
SendCommand("SetComicsFrameTime", "2 50")
SendCommand("SetComicsFrameText", "1 5 text")
SendCommand("SetComicsFrameText", "2 7 off")
SendCommand("SetComicsClear", "0")
)");
  ASSERT_TRUE(RunUntil([&] { return strip_->GetCurrentPanel() == 1; }));
  EXPECT_EQ(strip_->GetCurrentLine(), -2) << "a caption is up";
  ASSERT_TRUE(RunUntil([&] { return strip_->GetCurrentPanel() >= 3; }));
  EXPECT_EQ(strip_->GetCurrentLine(), 7);
  core_->RunFrames(5);
  EXPECT_FALSE(Closed());
  int white = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) white += core_->Pixel(x, y) == 0xFFFFFF;
  EXPECT_GT(white, 20) << "without the clear flag the screen below shows behind the page";

  strip_->Command("EndVoixOff", "8");
  core_->RunFrames(2);
  EXPECT_EQ(strip_->GetCurrentLine(), 7);
  EXPECT_FALSE(Closed());
  ASSERT_EQ(Seen(), "");
  // The end of the line comes from the scripts.
  core_->GetScriptManager().DoString("SendCommandInterface(\"EndVoixOff\", \"7\")");
  ASSERT_TRUE(RunUntil([&] { return Closed(); }));
  EXPECT_EQ(Seen(), "Scp\\Strip.scp:ComicsEnd;");
}

// The end of the line, told by a script that the core runs outside the
// screens' code (as it runs a level's start), shows the cursor: the leave
// of the widget under it, told to the root's script, may end the strip at
// once. The command stops there.
TEST_F(ComicsTest, TheLeaveToldAsTheLineEndsMayEndTheStripAtOnce) {
  PutData("Scp/Interface.scp", screenstest::RecordingScript("INTERFACE") +
                                   "function INTERFACE.WidgetNotify(widget, event, item, text)\n"
                                   "  if event == 'Leave' and stopOnLeave then stopOnLeave = nil StopPuzzleIm() end\nend\n");
  Open(R"(SendCommand("SetComicsFrameTime", "0 50")
SendCommand("SetComicsFrameText", "1 7 off")
)");
  ASSERT_TRUE(RunUntil([&] { return strip_->GetCurrentLine() == 7; }));
  ASSERT_EQ(core_->GetScriptManager().DoString("stopOnLeave = 1 SendCommandInterface('EndVoixOff', '7')"), 0);
  EXPECT_TRUE(Closed());
  EXPECT_EQ(core_->GetActiveInterface(), root_);
  core_->RunFrames(3);
}

// Green caption pixels in the second dialogue area's backdrop (1024 x 768
// space: left 110, top 660, right 914, bottom 760) on the 640 x 480 screen.
int CaptionPixels(const screenstest::ProbeGameCore& core) {
  int n = 0;
  for (int y = 660 * 480 / 768; y < 760 * 480 / 768; ++y)
    for (int x = 110 * 640 / 1024; x < 914 * 640 / 1024; ++x) {
      const uint32_t p = core.Pixel(x, y);
      n += ((p >> 8) & 0xFF) > 128 && (p >> 16) < 64;
    }
  return n;
}

// The strip borrows the root's heads-up windows: an ordinary page hides
// them and speaks in the second dialogue area, whose caption shows in the
// strip's text colour while its panel is up; closing gives every window
// and the first area back, emptied.
TEST_F(ComicsTest, TheHeadsUpDisplayIsLentAndCaptionsShowInTheSecondDialogueArea) {
  gameRoot_ = true;
  PutData("Txt/Game.bin", [] {
    const std::vector<uint8_t> table = tools::BuildStringTable({{5, "CAPTION CAPTION CAPTION", ""}});
    return std::string(table.begin(), table.end());
  }());
  Open(R"(SendCommand("SetComicsFrameTime", "0 50")
SendCommand("SetComicsFrameTime", "1 600")
SendCommand("SetComicsFrameTime", "2 400")
SendCommand("SetComicsFrameText", "1 5 text")
SendCommand("SetComicsColorTxt", "0 255 0")
)");
  CGameInterface* root = GameRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetDialogAreaKind(), 1);
  EXPECT_FALSE(root->GetBackToGame()->IsDrawn()) << "the heads-up display is hidden";
  EXPECT_NE(Widget(strip_, "BackToGame"), nullptr) << "the windows are in the strip's root";
  EXPECT_NE(Widget(strip_, "Dialogue2"), nullptr);
  EXPECT_EQ(CaptionPixels(*core_), 0);

  ASSERT_TRUE(RunUntil([&] { return strip_->GetCurrentPanel() == 1; }));
  EXPECT_EQ(root->GetCurrentDialogArea(), root->GetDialogArea(1));
  // The area fades in over a time of its own: the caption is looked for
  // once it has settled, however many frames that took.
  ASSERT_TRUE(RunUntil([&] { return root->GetDialogArea(1)->IsSettled(); }));
  core_->RunFrames(1);
  EXPECT_EQ(strip_->GetCurrentPanel(), 1);
  EXPECT_GT(CaptionPixels(*core_), 20) << "the caption, in the strip's colour";
  ASSERT_TRUE(RunUntil([&] { return strip_->GetCurrentPanel() == 2; }));
  core_->RunFrames(2);
  EXPECT_EQ(CaptionPixels(*core_), 0) << "the caption goes with its panel";
  EXPECT_FALSE(root->GetDialogArea(1)->IsDrawn());

  ASSERT_TRUE(RunUntil([&] { return Closed(); }));
  EXPECT_EQ(Seen(), "Scp\\Strip.scp:ComicsEnd;");
  EXPECT_EQ(root->GetDialogAreaKind(), 0);
  EXPECT_TRUE(root->GetBackToGame()->IsDrawn()) << "the button is back";
  ASSERT_NE(root->GetAreaText(), nullptr);
  EXPECT_STREQ(root->GetAreaText()->GetText(), " ") << "an empty text item holds one blank";
  EXPECT_NE(Widget(root_, "BackToGame"), nullptr);
}

TEST_F(ComicsTest, APageNamedBdiKeepsTheHeadsUpDisplayAndTheFirstDialogueArea) {
  gameRoot_ = true;
  Open(R"(SendCommand("SetComicsFrameTime", "0 50")
SendCommand("SetComicsFrameTime", "1 50")
SendCommand("SetComicsFrameTime", "2 50")
)", "BDI_Page");
  CGameInterface* root = GameRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetDialogAreaKind(), 0);
  EXPECT_TRUE(root->GetBackToGame()->IsDrawn());
  ASSERT_TRUE(RunUntil([&] { return Closed(); }));
  EXPECT_TRUE(root->GetBackToGame()->IsDrawn());
  EXPECT_EQ(root->GetDialogAreaKind(), 0);
}

// A panel's line is spoken by the play interface with the strip's own
// sounds; a script ends the strip before the line ends. The line ends with
// the strip's sounds, and what asks after the voice afterwards (the
// scripts' "IsVoiceSilent", the skip key) finds none.
TEST_F(ComicsTest, TheRootLetsGoOfTheStripsSoundsWhenTheStripCloses) {
  gameRoot_ = true;
  PutData("Txt/Game.bin", [] {
    const std::vector<uint8_t> table = tools::BuildStringTable({{5, "A LINE", "BLABLA.WAV"}});
    return std::string(table.begin(), table.end());
  }());
  PutData("wav/Blabla.wav", screenstest::Wav(80000));
  Open(R"(SendCommand("SetComicsFrameTime", "0 50")
SendCommand("SetComicsFrameText", "0 5 dial")
)");
  CGameInterface* root = GameRoot();
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(RunUntil([&] { return root->IsDialogPlaying(); }));
  ASSERT_EQ(core_->GetScriptManager().DoString("StopPuzzleIm()"), 0);
  ASSERT_TRUE(RunUntil([&] { return Closed(); }));
  EXPECT_FALSE(root->IsDialogPlaying());
  core_->RunFrames(2);
  EXPECT_STREQ(root->Command("IsVoiceSilent", ""), "0");
  root->SkipDialogLine();
  core_->RunFrames(2);
}

TEST_F(ComicsTest, AStripThatCannotLoadItsPageEndsAtOnce) {
  PutData("Scp/Strip.scp", "SendCommand(\"SetComicsName\", \"Spr\\\\Missing.spr\")\n");
  PutData("Scp/Interface/Comics.scp", screenstest::RecordingScript("COMICS"));
  PutData("Scp/Interface/ComicsInterface.scp", screenstest::RecordingScript("COMICSINTERFACE"));
  Start();
  core_->SendCommand("PlayComics", "Scp\\Strip.scp");
  ASSERT_TRUE(RunUntil([&] { return core_->GetTopScreen() != nullptr; }));
  ASSERT_TRUE(RunUntil([&] { return core_->GetTopScreen() == nullptr; }));
  EXPECT_EQ(Seen(), "Scp\\Strip.scp:ComicsEnd;");
  EXPECT_EQ(core_->GetActiveInterface(), root_);
  EXPECT_NE(Captured().find("CSprItem \\ Create"), std::string::npos) << Captured();
}

}  // namespace
