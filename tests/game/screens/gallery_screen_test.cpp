// The gallery on the profile's media list: pages of nine thumbnails, the
// navigation limits, a picture full screen and back, music from the grid,
// a comic strip opened and closed, and damaged media lines.
#include "game/screens/gallery_screen.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "engine/audio/sound_manager_ex.h"

#include "game/screens/comics_screen.h"
#include "tests/game/screens/screens_fixture.h"
#include "tools/video/hnm_writer.h"

namespace {

using screenstest::Box;

constexpr uint32_t kColours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF,
                                 0xFF00FF, 0x808000, 0x008080, 0x800080, 0xFF8000};

// The centre of media widget k (1 to 9) on the 640 x 480 screen.
int SlotX(int k) { return (k - 1) % 3 == 0 ? 143 : (k - 1) % 3 == 1 ? 319 : 496; }
int SlotY(int k) { return (k - 1) / 3 == 0 ? 72 : (k - 1) / 3 == 1 ? 210 : 347; }
constexpr int kNavY = 432, kStartX = 269, kPreviousX = 296, kNextX = 344, kEndX = 371;

// JPEG keeps a flat colour within a few steps.
bool Near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 12) return false;
  return true;
}

// A movie of flat 64 x 48 pictures of one colour, 25 per second.
std::string Movie(int32_t frames, uint32_t rgb) {
  hnm_tools::CHnmWriter writer;
  writer.width = 64;
  writer.height = 48;
  writer.frameDuration = 8;
  std::vector<uint8_t> bgr;
  for (int i = 0; i < 64 * 48; ++i) bgr.insert(bgr.end(), {uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16)});
  const std::vector<uint8_t> jpeg = hnm_tools::EncodeJpeg(bgr.data(), 64, 48);
  for (int32_t k = 0; k < frames; ++k) writer.AddFrame({hnm_tools::MakeChunk("JP", 0, jpeg)});
  const std::vector<uint8_t> bytes = writer.Build();
  return std::string(bytes.begin(), bytes.end());
}

TEST(MediaLine, WordsKindsAndTextIds) {
  struct Case {
    const char* line;
    bool ok;
    int32_t kind;
    const char* file;
    int32_t textId;
  };
  const std::string longWord(64, 'x');
  const std::string overlong = "Picture " + longWord + " t.jpg";
  const Case cases[] = {{"Picture a.jpg t.jpg 12\n", true, 0, "a.jpg", 12},
                        {"video m.hnm t.jpg", true, 1, "m.hnm", -1},
                        {"SOUND s.ogg t.jpg", true, 2, "s.ogg", -1},
                        {"Bd Scp\\Strip.scp t.jpg 7", true, 3, "Scp\\Strip.scp", 7},
                        {"Other a.jpg t.jpg x", true, 0, "a.jpg", -1},
                        {"Picture a.jpg", false, 0, "", -1},
                        {"", false, 0, "", -1},
                        {overlong.c_str(), false, 0, "", -1}};
  for (const Case& c : cases) {
    CMediaEntry entry;
    ASSERT_EQ(ParseMediaLine(c.line, entry), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(entry.kind, c.kind) << c.line;
    EXPECT_STREQ(entry.file, c.file) << c.line;
    EXPECT_STREQ(entry.thumbnail, "t.jpg") << c.line;
    EXPECT_EQ(entry.textId, c.textId) << c.line;
  }
  CMediaEntry entry;
  EXPECT_FALSE(ParseMediaLine(nullptr, entry));
}

class GalleryTest : public screenstest::GameScreensTest {
 protected:
  GalleryTest() : GameScreensTest("gallery") {}

  void SetUp() override {
    GameScreensTest::SetUp();
    for (int i = 0; i < 10; ++i) {
      PutData("Jpg/t" + std::to_string(i) + ".jpg", screenstest::Jpeg(64, 48, kColours[i]));
      PutData("Jpg/p" + std::to_string(i) + ".jpg", screenstest::Jpeg(320, 200, kColours[9 - i]));
    }
    PutData("Wav/Music.wav", screenstest::Wav(800));
    PutData("Scp/Interface/GalleryManager.scp", screenstest::RecordingScript("GALLERYMANAGER"));
    PutData("Scp/Interface/GalleryManagerInterface.scp", screenstest::RecordingScript("GALLERYMANAGERINTERFACE"));
  }
  // The media file of the profile holds these lines.
  void Media(const std::string& lines) { std::ofstream(MediaFile(), std::ios::binary) << lines; }
  static std::string Pictures(int count) {
    std::string lines;
    for (int i = 0; i < count; ++i)
      lines += "Picture Jpg\\p" + std::to_string(i) + ".jpg Jpg\\t" + std::to_string(i) + ".jpg\n";
    return lines;
  }
  CGalleryManagerInterface* Open() {
    core_->GetScriptManager().DoString("StartPuzzle(\"Galerie\")");
    core_->RunFrames(3);
    return dynamic_cast<CGalleryManagerInterface*>(core_->GetActiveInterface());
  }
  void Close() {
    core_->GetScriptManager().DoString("StopPuzzle()");
    core_->RunFrames(2);
  }
  // A click on the video of a slot leaves the grid up, with a log line
  // naming the movie.
  void ExpectVideoRefused(CGalleryManagerInterface* gallery, int slot, const char* movie) {
    Captured().clear();
    Click(SlotX(slot), SlotY(slot));
    core_->RunFrames(1);
    EXPECT_FALSE(gallery->IsMoviePlaying());
    EXPECT_TRUE(gallery->IsGridMode());
    EXPECT_NE(Captured().find(movie), std::string::npos) << Captured();
  }
  // Enabled states of Start, Previous, Next and End.
  std::string Navigation(CInterface* gallery) {
    std::string states;
    for (const char* name : {"Start", "Previous", "Next", "End"}) states += Widget(gallery, name)->IsEnabled() ? '1' : '0';
    return states;
  }
};

TEST_F(GalleryTest, PagesOfNineThumbnailsWithTheirNavigationLimits) {
  Start();
  Media(Pictures(9));
  CGalleryManagerInterface* gallery = Open();
  ASSERT_NE(gallery, nullptr);
  ASSERT_EQ(gallery->GetMedia().size(), 9u);
  EXPECT_EQ(Navigation(gallery), "0000") << "nine entries fill page 0";
  for (int k = 1; k <= 9; ++k) EXPECT_TRUE(Near(core_->Pixel(SlotX(k), SlotY(k)), kColours[k - 1])) << k;
  Close();
  EXPECT_EQ(core_->GetActiveInterface(), root_);

  EXPECT_STREQ(core_->SendCommand("GalleryAdd", "Picture Jpg\\p9.jpg Jpg\\t9.jpg"), "1");
  gallery = Open();
  ASSERT_NE(gallery, nullptr);
  ASSERT_EQ(gallery->GetMedia().size(), 10u);
  EXPECT_EQ(Navigation(gallery), "0011");
  Click(kNextX, kNavY);
  EXPECT_EQ(gallery->GetPage(), 1u);
  EXPECT_EQ(Navigation(gallery), "1100");
  EXPECT_TRUE(Near(core_->Pixel(SlotX(1), SlotY(1)), kColours[9]));
  EXPECT_TRUE(gallery->GetMediaWidget(1)->IsEnabled());
  for (int k = 2; k <= 9; ++k) {
    EXPECT_FALSE(gallery->GetMediaWidget(k)->IsEnabled()) << k;
    EXPECT_EQ(core_->Pixel(SlotX(k), SlotY(k)), 0u) << k;
  }
  Click(kNextX, kNavY);
  EXPECT_EQ(gallery->GetPage(), 1u) << "a disabled arrow";
  Click(kStartX, kNavY);
  EXPECT_EQ(gallery->GetPage(), 0u);
  Click(kEndX, kNavY);
  EXPECT_EQ(gallery->GetPage(), 1u);
  Click(kPreviousX, kNavY);
  EXPECT_EQ(gallery->GetPage(), 0u);
}

TEST_F(GalleryTest, APictureFullScreenMusicFromTheGridAndTheFixedMode) {
  Start();
  Media(Pictures(2) + "Sound Wav\\Music.wav Jpg\\t2.jpg\n" + Pictures(10).substr(Pictures(3).size()));
  CGalleryManagerInterface* gallery = Open();
  ASSERT_NE(gallery, nullptr);
  ASSERT_EQ(gallery->GetMedia().size(), 10u);

  Click(SlotX(1), SlotY(1));
  EXPECT_FALSE(gallery->IsGridMode());
  EXPECT_EQ(gallery->GetCurrentMedia(), 0u);
  EXPECT_TRUE(Near(core_->Pixel(320, 175), kColours[9])) << "picture p0 full screen";
  EXPECT_EQ(core_->Pixel(SlotX(3), SlotY(3)), 0u);
  EXPECT_EQ(Navigation(gallery), "0011");
  Click(kNextX, kNavY);
  EXPECT_EQ(gallery->GetCurrentMedia(), 1u);
  EXPECT_TRUE(Near(core_->Pixel(320, 175), kColours[8]));
  Click(kEndX, kNavY);
  EXPECT_EQ(gallery->GetCurrentMedia(), 9u);
  EXPECT_EQ(gallery->GetPage(), 1u);
  EXPECT_EQ(Navigation(gallery), "1100");
  Click(320, 175);
  EXPECT_TRUE(gallery->IsGridMode()) << "a click on the picture goes back to the grid";
  Click(kStartX, kNavY);

  // A sound plays at once, looping, and stays in the grid until the page changes.
  Click(SlotX(3), SlotY(3));
  EXPECT_TRUE(gallery->IsGridMode());
  EXPECT_TRUE(gallery->GetSoundManager()->HasSound("Musique"));
  Click(kNextX, kNavY);
  EXPECT_FALSE(gallery->GetSoundManager()->HasSound("Musique"));
  Click(kPreviousX, kNavY);

  core_->GetScriptManager().DoString("SendCommandInterface(\"FixScreenMode\", \"\")");
  EXPECT_TRUE(gallery->IsFixedMode());
  Click(SlotX(1), SlotY(1));
  EXPECT_TRUE(gallery->IsGridMode()) << "fixed: thumbnails do not open";
  core_->GetScriptManager().DoString("SendCommandInterface(\"SetScreenMode\", \"0\")");
  core_->RunFrames(1);
  Click(kNextX, kNavY);
  EXPECT_FALSE(gallery->GetFullScreenWidget()->IsEnabled());
  Click(320, 175);
  EXPECT_FALSE(gallery->IsGridMode()) << "fixed: the full screen stays";
}

TEST_F(GalleryTest, AComicStripOpensAboveTheGalleryAndGivesTheGridBack) {
  Start();
  PutData("Scp/Strip.scp", "SendCommand(\"SetComicsName\", \"Spr\\\\NoPage.spr\")\n");
  PutData("Scp/Interface/Comics.scp", screenstest::RecordingScript("COMICS"));
  PutData("Scp/Interface/ComicsInterface.scp", screenstest::RecordingScript("COMICSINTERFACE"));
  Media("Bd Scp\\Strip.scp Jpg\\t0.jpg\n");
  CGalleryManagerInterface* gallery = Open();
  ASSERT_NE(gallery, nullptr);
  Mouse(SlotX(1), SlotY(1), true);
  EXPECT_TRUE(gallery->IsComicPending());
  Mouse(SlotX(1), SlotY(1), false);
  ASSERT_TRUE(RunUntil([&] { return dynamic_cast<CComicsInterface*>(core_->GetActiveInterface()) != nullptr; }));
  EXPECT_TRUE(gallery->IsComicPending());
  // The strip has no page: it ends at once.
  ASSERT_TRUE(RunUntil([&] { return core_->GetActiveInterface() == gallery; }));
  ASSERT_TRUE(RunUntil([&] { return !core_->IsTransitionRunning(); }));
  core_->RunFrames(2);
  EXPECT_FALSE(gallery->IsComicPending());
  EXPECT_TRUE(gallery->IsGridMode());
  EXPECT_EQ(g_mouse.x, SlotX(1)) << "the mouse is not centred";
  EXPECT_TRUE(CComicsInterface::s_bCenterMouse) << "the next strip centres it again";
  EXPECT_TRUE(Near(core_->Pixel(SlotX(1), SlotY(1)), kColours[0]));
}

// A script run while a comic strip covers the gallery destroys the
// gallery's background, a run-time item: the gallery under the strip lets
// go of it and draws on without it when the strip ends.
TEST_F(GalleryTest, ABackgroundDestroyedUnderAComicStripIsLetGo) {
  Start();
  PutData("Spr/Page.spr", screenstest::Sprite({screenstest::Box(40, 100, 100, 100, 0xFF0000)}));
  PutData("Scp/Strip.scp", "SendCommand(\"SetComicsName\", \"Spr\\\\Page.spr\")\n"
                           "SendCommand(\"SetComicsFrameTime\", \"0 250\")\n");
  PutData("Scp/Interface/Comics.scp", screenstest::RecordingScript("COMICS"));
  PutData("Scp/Interface/ComicsInterface.scp", screenstest::RecordingScript("COMICSINTERFACE"));
  Media("Bd Scp\\Strip.scp Jpg\\t0.jpg\n");
  CGalleryManagerInterface* gallery = Open();
  ASSERT_NE(gallery, nullptr);
  gallery->Command("SetBackground", "Jpg\\p1.jpg");
  ASSERT_NE(core_->FindItem("JPG_CanonFOND"), nullptr);
  Click(SlotX(1), SlotY(1));
  ASSERT_TRUE(RunUntil([&] { return dynamic_cast<CComicsInterface*>(core_->GetActiveInterface()) != nullptr; }));
  ASSERT_EQ(core_->GetScriptManager().DoString("gone = DestroyItemByName(\"JPG_CanonFOND\")"), 0);
  std::string gone;
  GetScriptVarString("gone", &gone);
  EXPECT_EQ(gone, "0");
  ASSERT_TRUE(RunUntil([&] { return core_->GetActiveInterface() == gallery; }));
  ASSERT_TRUE(RunUntil([&] { return !core_->IsTransitionRunning(); }));
  core_->RunFrames(2);
  EXPECT_EQ(core_->FindItem("JPG_CanonFOND"), nullptr);
  EXPECT_TRUE(gallery->IsGridMode());
  Close();
}

TEST_F(GalleryTest, DamagedMediaLinesAreSkippedWithOneLogLine) {
  Start();
  {
    CGalleryManagerInterface* gallery = Open();
    ASSERT_NE(gallery, nullptr) << "no media file";
    EXPECT_TRUE(gallery->GetMedia().empty());
    EXPECT_EQ(Navigation(gallery), "0000");
    Close();
  }
  Media("Picture Jpg\\p0.jpg\n" + std::string("Video ") + std::string(80, 'v') + " Jpg\\t0.jpg\n" +
        std::string("\x01\x02\xff garbage\n\n", 13) + "Video Mov\\v.hnm Jpg\\t0.jpg\n" + std::string(300, 'z') +
        "\nBd Scp\\Strip.scp Jpg\\t1.jpg 42\n");
  Captured().clear();
  CGalleryManagerInterface* gallery = Open();
  ASSERT_NE(gallery, nullptr);
  ASSERT_EQ(gallery->GetMedia().size(), 2u);
  EXPECT_EQ(gallery->GetMedia()[0].kind, CMediaEntry::kVideo);
  EXPECT_EQ(gallery->GetMedia()[0].textId, -1);
  EXPECT_EQ(gallery->GetMedia()[1].kind, CMediaEntry::kComics);
  EXPECT_EQ(gallery->GetMedia()[1].textId, 42);
  size_t lines = 0;
  for (size_t at = Captured().find("LoadMediaFile"); at != std::string::npos; at = Captured().find("LoadMediaFile", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << Captured();
  // A video whose movie is missing goes back to the grid at once.
  ExpectVideoRefused(gallery, 1, "Mov\\v.hnm");
}

// A media list saved by an editor that puts the UTF-8 mark before its first
// line: that line is a media like the others, and adding it again leaves
// the file as it is.
TEST_F(GalleryTest, AUtf8MarkBeforeTheFirstLineHidesNoMedia) {
  Start();
  const std::string first = "Video Mov\\v.hnm Jpg\\t0.jpg";
  const std::string lines = "\xEF\xBB\xBF" + first + "\n" + Pictures(1);
  Media(lines);
  EXPECT_STREQ(core_->SendCommand("GalleryAdd", first.c_str()), "1");
  std::ifstream in(MediaFile(), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), lines);
  Captured().clear();
  CGalleryManagerInterface* gallery = Open();
  ASSERT_NE(gallery, nullptr);
  ASSERT_EQ(gallery->GetMedia().size(), 2u);
  EXPECT_EQ(gallery->GetMedia()[0].kind, CMediaEntry::kVideo);
  EXPECT_STREQ(gallery->GetMedia()[0].file, "Mov\\v.hnm");
  EXPECT_EQ(Captured().find("LoadMediaFile"), std::string::npos) << Captured();
}

// Videos play full screen through the movie item, the cursor hidden, until
// they end or the space bar stops them; a damaged movie is refused with a
// log line. Each time the grid comes back.
TEST_F(GalleryTest, AVideoPlaysFullScreenUntilItEndsOrTheSpaceBarStopsIt) {
  constexpr uint32_t kShort = 0xC08040, kLong = 0x40C080;
  PutData("Mov/Short.hnm", Movie(15, kShort));
  PutData("Mov/Long.hnm", Movie(500, kLong));
  PutData("Mov/Bad.hnm", std::string(4096, 'x'));
  Start();
  Media("Video Mov\\Short.hnm Jpg\\t0.jpg\nVideo Mov\\Long.hnm Jpg\\t1.jpg\nVideo Mov\\Bad.hnm Jpg\\t2.jpg\n");
  CGalleryManagerInterface* gallery = Open();
  ASSERT_NE(gallery, nullptr);
  ASSERT_EQ(gallery->GetMedia().size(), 3u);

  Mouse(SlotX(1), SlotY(1), true);
  ASSERT_TRUE(gallery->IsMoviePlaying()) << Captured();
  Mouse(SlotX(1), SlotY(1), false);
  EXPECT_FALSE(gallery->IsGridMode());
  EXPECT_FALSE(core_->GetCursorState().IsVisible());
  EXPECT_TRUE(Near(core_->Pixel(320, 240), kShort)) << std::hex << core_->Pixel(320, 240);
  EXPECT_EQ(core_->Lit(SlotX(3) - 20, SlotY(3) - 20, SlotX(3) + 20, SlotY(3) + 20), 0) << "no thumbnails";
  ASSERT_TRUE(RunUntil([&] { return !gallery->IsMoviePlaying(); }));
  // The movie's end starts a screen transition.
  ASSERT_TRUE(RunUntil([&] { return !core_->IsTransitionRunning(); }));
  core_->RunFrames(1);
  EXPECT_TRUE(gallery->IsGridMode());
  EXPECT_TRUE(core_->GetCursorState().IsVisible());
  EXPECT_TRUE(Near(core_->Pixel(SlotX(2), SlotY(2)), kColours[1])) << "the grid is back";

  Mouse(SlotX(2), SlotY(2), true);
  Mouse(SlotX(2), SlotY(2), false);
  ASSERT_TRUE(gallery->IsMoviePlaying());
  core_->RunFrames(2);
  EXPECT_TRUE(Near(core_->Pixel(320, 240), kLong));
  const int32_t pressed = core_->GetCurrentTime();
  Key(SDL_SCANCODE_SPACE, true);
  ASSERT_TRUE(RunUntil([&] { return !gallery->IsMoviePlaying(); }, 2000));
  EXPECT_LT(core_->GetCurrentTime() - pressed, 2000) << "stopped long before its twenty seconds";
  Key(SDL_SCANCODE_SPACE, false);
  core_->RunFrames(2);
  EXPECT_TRUE(gallery->IsGridMode());
  EXPECT_TRUE(core_->GetCursorState().IsVisible());

  // The damaged movie ends on its first picture: the grid comes back
  // through the movie's end transition.
  ExpectVideoRefused(gallery, 3, "Bad.hnm");
  ASSERT_TRUE(RunUntil([&] { return !core_->IsTransitionRunning(); }));
  core_->RunFrames(1);
  EXPECT_TRUE(Near(core_->Pixel(SlotX(1), SlotY(1)), kColours[0])) << std::hex << core_->Pixel(SlotX(1), SlotY(1));
}

// The gallery borrows the root's heads-up windows: all hidden but the
// back-to-game button, which closes the gallery for the menus; closing
// gives every window its state back.
TEST_F(GalleryTest, TheRootsBackToGameButtonLeavesForTheMenus) {
  gameRoot_ = true;
  // The picture lies where the button's window is (the sprite's own
  // place on the 640 x 480 screen).
  PutData("Spr/I_Quitter_inventaire.SPR", screenstest::Sprite({Box(570, 430, 24, 24, 0xFF00FF)}));
  Start();
  CGameInterface* root = GameRoot();
  ASSERT_NE(root, nullptr);
  root->GetTakenFrame()->CWidget::SetDrawn(true);
  core_->RunFrames(1);
  EXPECT_EQ(LitIn(905, 680, 958, 733), 0);
  Media(Pictures(1));
  CGalleryManagerInterface* gallery = Open();
  ASSERT_NE(gallery, nullptr);
  EXPECT_TRUE(root->GetBackToGame()->IsDrawn());
  EXPECT_FALSE(root->GetTakenFrame()->IsDrawn()) << "the rest of the display is hidden";
  EXPECT_GT(LitIn(905, 680, 958, 733), 100) << "the button is drawn over the gallery";
  EXPECT_TRUE(Near(core_->Pixel(SlotX(1), SlotY(1)), kColours[0]));

  Captured().clear();
  Click(931 * 640 / 1024, 706 * 480 / 768);
  ASSERT_TRUE(RunUntil([&] { return core_->GetActiveInterface() == root_; }));
  EXPECT_EQ(core_->GetTopScreen(), nullptr);
  EXPECT_NE(Captured().find("Menus"), std::string::npos) << "the menus are asked for: " << Captured();
  EXPECT_FALSE(root->GetBackToGame()->IsDrawn());
  EXPECT_TRUE(root->GetTakenFrame()->IsDrawn());
  EXPECT_NE(Widget(root_, "BackToGame"), nullptr);
  core_->RunFrames(1);
  EXPECT_EQ(LitIn(905, 680, 958, 733), 0);
}

}  // namespace
