// The media viewer on a core started on a data folder written here: its
// interface script sends the commands, the pages are shown frame by frame
// on the real headless device, the pixels are read back and the script's
// notifications recorded in order. Pictures are boxes of the colour and
// size their file name gives ("ff0000_640x480.jpg"), sprites boxes of
// "box<w>x<h>" pixels; a picture file that names no box does not exist.
#include "engine/ui/media_viewer.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/base/input.h"
#include "engine/core/core.h"
#include "engine/core/core_host.h"
#include "engine/script/script_manager.h"
#include "engine/scriptapi/script_api.h"
#include "engine/ui/list_box_item.h"
#include "engine/ui/media_viewer_params.h"
#include "engine/ui/slider_item.h"
#include "engine/ui/sprite_part.h"
#include "engine/ui/text_list_box.h"
#include "engine/ui/ui_host.h"
#include "engine/ui/widget.h"
#include "platform/win32/sdl_window.h"
#include "platform/win32/win32.h"
#include "tests/support/core_fixture.h"
#include "tests/support/hand_clock.h"

namespace {

// A box of one colour per frame at the item's pixel rectangle.
class BoxItem : public CItem {
 public:
  // Each entry of `colours` is one frame's colour, and `frame` picks the one drawn. `animated` and
  // `loop` only record what the viewer set through BoxSprites.
  BoxItem(int32_t kind, std::vector<uint32_t> colours) : CItem(kind), colours(std::move(colours)) {}
  // The item's screen fractions are turned into pixels of the current screen. For example, x =
  // 0.9375 on a 640-wide screen is pixel 600.
  void OnPaint() override {
    if (!m_visible) return;
    CWorldHost* host = GetWorldHost();
    const int sw = host->GetScreenWidth(), sh = host->GetScreenHeight();
    const int x = ToPixels(m_x, sw), y = ToPixels(m_y, sh);
    const int w = ToPixels(m_width, sw), h = ToPixels(m_height, sh);
    // `frame` is used as an index without a range check, so it must stay below the number of
    // colours.
    GetUiHost()->DrawFilledRect(nullptr, CRectangle::FromLTRB(x, y, x + w, y + h), CColor32(colours[size_t(frame)]));
  }
  std::vector<uint32_t> colours;
  int32_t frame = 0;
  bool animated = false;
  bool loop = true;
};

// The box's pixel size becomes a screen fraction for Init. For example, 40 x 40 on 640 x 480 gives
// 0.0625 x 0.0833.
BoxItem* MakeBox(int32_t kind, const char* name, int w, int h, float x, float y, std::vector<uint32_t> colours) {
  CWorldHost* host = GetWorldHost();
  auto* box = new BoxItem(kind, std::move(colours));
  box->Init(name, x, y, float(w) / float(host->GetScreenWidth()), float(h) / float(host->GetScreenHeight()));
  return box;
}

// BoxSprites is both the core's sprite maker and the viewer's item source. Sprites and pictures
// come out as BoxItems, and every frame query reads or writes the box's own fields.
class BoxSprites : public CSpritePartMaker, public CMediaViewerItems {
 public:
  CItem* Create(const char* name, const char* file, int32_t, float x, float y, int32_t, int32_t, bool) override {
    int w = 0, h = 0;
    // "box40x40" gives a 40 x 40 box. Any name without both numbers makes no sprite. The three
    // frames are green, magenta and cyan.
    if (std::sscanf(file, "box%dx%d", &w, &h) != 2) return nullptr;
    return MakeBox(kItemSprite, name, w, h, x, y, {0xFF00FF00, 0xFFFF00FF, 0xFF00FFFF});
  }
  int32_t GetFrameCount(CItem* s) override { return int32_t(Box(s)->colours.size()); }
  int32_t GetFrame(CItem* s) override { return Box(s)->frame; }
  void SetFrame(CItem* s, int32_t f) override { Box(s)->frame = f; }
  void SetPixelExact(CItem*, bool) override {}
  void SetAnimated(CItem* s, bool on) override { Box(s)->animated = on; }

  CItem* NewPicture(const char* name, const char* file, float x, float y) override {
    unsigned rgb = 0;
    int w = 0, h = 0;
    // "ff0000_640x480.jpg" reads as colour 0xFF0000 and size 640 x 480. Alpha is forced opaque; a
    // name that does not match gives no picture.
    if (std::sscanf(file, "%6x_%dx%d", &rgb, &w, &h) != 3) return nullptr;
    return MakeBox(kItemJpeg, name, w, h, x, y, {0xFF000000u | rgb});
  }
  // The zone is the box's pixel rectangle as x, y, width and height. The width grows by the frame
  // number, so frame 2 of a 40-pixel box is 42 wide.
  bool GetSpriteZone(CItem* s, int32_t zone[4]) override {
    CWorldHost* host = GetWorldHost();
    // Each frame is one pixel wider than the one before it.
    zone[0] = CItem::ToPixels(s->GetX(), host->GetScreenWidth());
    zone[1] = CItem::ToPixels(s->GetY(), host->GetScreenHeight());
    zone[2] = CItem::ToPixels(s->GetW(), host->GetScreenWidth()) + Box(s)->frame;
    zone[3] = CItem::ToPixels(s->GetH(), host->GetScreenHeight());
    return true;
  }
  void SetSpriteLoop(CItem* s, bool loop) override { Box(s)->loop = loop; }
  bool IsSpriteAnimating(CItem* s) override { return Box(s)->animated; }
  void RearmSpriteCountdown(CItem*) override {}

 private:
  // This cast assumes that every item handed back came from MakeBox.
  static BoxItem* Box(CItem* s) { return static_cast<BoxItem*>(s); }
};

// The root interface below the viewer, recording the commands that reach it.
class RecordingRoot : public CInterface {
 public:
  using CInterface::CInterface;
  // Each command is recorded as "Name(argument);", with a null argument written as "null". The
  // fixed answer lets the tests observe what the viewer returns for forwarded commands.
  const char* Command(const char* command, const char* argument) override {
    commands += std::string(command) + "(" + (argument ? argument : "null") + ");";
    return "root's answer";
  }
  std::string commands;
};

// Builds one script line that sends a command. For example, Cmd("DisplayPage", "1") gives
// SendCommandInterface("DisplayPage", "1").
std::string Cmd(const char* name, const char* text) {
  return std::string("SendCommandInterface(\"") + name + "\", \"" + text + "\")\n";
}

class MediaViewerTest : public coretest::CoreDataFixture {
 protected:
  MediaViewerTest() : CoreDataFixture("mediaviewer") {}

  // The box items are registered before any core exists, so the viewer built in Open() takes its
  // sprites and pictures from them.
  void SetUp() override {
    CoreDataFixture::SetUp();
    InstallScriptApi();
    SetMediaViewerItems(&boxes_);
  }
  // The core pointer is dropped before the base teardown. The mouse buttons are cleared so that
  // the next test does not start with the button held.
  void TearDown() override {
    core_ = nullptr;
    CoreDataFixture::TearDown();
    SetMediaViewerItems(nullptr);
    g_mouse.buttons = 0;
  }

  // Starts the core and opens a viewer whose interface script sends the
  // commands from its Initialize and records its notifications in `seen`.
  void Open(const std::string& commands) {
    // The viewer's main script only has to initialise successfully; all the commands come from the
    // interface script.
    PutData("Scp/MV.scp", std::string("MV = {}\nfunction MV:Initialize() return 1 end\n"));
    // Initialize runs the given commands at start-up. ActionNotify appends "name:event:value;" to
    // `seen`. WidgetNotify records clicks on widgets other than Root, and every Return, as
    // "widget:event;".
    PutData("Scp/MVInterface.scp",
            "MVINTERFACE = {}\nseen = \"\"\nfunction MVINTERFACE:Initialize()\n" + commands +
                "return 1\nend\n"
                "function MVINTERFACE:UnInitialize() return 1 end\n"
                "function MVINTERFACE.ActionNotify(name, event, data, value)\n"
                "  seen = seen .. name .. \":\" .. event .. \":\" .. value .. \";\"\n  return 1\nend\n"
                "function MVINTERFACE.WidgetNotify(widget, event, item, text)\n"
                "  if (event == \"Clic\" and widget ~= \"Root\") or event == \"Return\" then seen = seen .. widget .. \":\" .. event .. \";\" end\n"
                "end\n");
    // The recording root is the interface active before the viewer, so commands the viewer does
    // not handle arrive there.
    core_ = new coretest::CProbeCore();
    SetCoreInstance(core_);
    recordingRoot_ = new RecordingRoot(640, 480);
    CCoreCreateParams params = Params(recordingRoot_);
    ASSERT_TRUE(core_->Create(&params));
    // The core installs the engine's sprite maker: the test's boxes replace it.
    core_->GetHost()->ReplaceSpritePartMaker(&boxes_);
    root_ = core_->GetActiveInterface();
    // The viewer is queued, not set at once. The two frames that follow let it take over and run
    // its script's Initialize.
    core_->QueueSetInterface(new CMediaViewer("Scp\\MV.scp", "Scp\\MVInterface.scp"));
    core_->RunFrames(2);
    viewer_ = dynamic_cast<CMediaViewerInterface*>(core_->GetActiveInterface());
    ASSERT_NE(viewer_, nullptr);
  }
  // The notifications recorded since the last call.
  std::string Seen() {
    // Reads the notifications and empties them, so each call returns only what arrived since the
    // previous one.
    std::string seen;
    GetScriptVarString("seen", &seen);
    SetScriptVarString("seen", "");
    return seen;
  }
  // Each call moves the pointer and runs one frame. A button event is pushed only when the held
  // state changes, so repeated calls with the same state only move or idle.
  void Pointer(int x, int y, bool down) {
    g_mouse.x = x;
    g_mouse.y = y;
    if (down != held_) {
      SDL_Event e{};
      e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
      e.button.windowID = SDL_GetWindowID(win32::GetSdlWindow(core_->GetWindowHandle()));
      e.button.button = SDL_BUTTON_LEFT;
      SDL_PushEvent(&e);
      held_ = down;
    }
    core_->RunFrames(1);
  }
  // Returns nullptr when there is no such widget or the viewer's root is not a container.
  CWidget* Widget(const char* name) {
    auto* root = dynamic_cast<CWidgetContainer*>(viewer_->GetRoot());
    return root ? root->FindByName(name) : nullptr;
  }

  BoxSprites boxes_;
  RecordingRoot* recordingRoot_ = nullptr;
  coretest::CProbeCore* core_ = nullptr;
  CInterface* root_ = nullptr;
  CMediaViewerInterface* viewer_ = nullptr;
  bool held_ = false;
};

TEST_F(MediaViewerTest, TimedPagesShowTheirPicturesAndTextsInTurn) {
  // The page's time counted in frames run, whatever the machine's load.
  coretest::CHandClock clock;
  ASSERT_NO_FATAL_FAILURE(Open(
      Cmd("SetTextColor", "R=255 G=255 B=255") + Cmd("AddPicture", "NAME=- X=600 Y=440 T=-1 FILE=00ff00_40x40.jpg") +
      Cmd("AddPage", "BACK=ff0000_640x480.jpg PREV=-1 NEXT=-1 TIME=300") +
      Cmd("AddText", "NAME=Title X=20 Y=20 T=-1 ID=1") + Cmd("AddPage", "BACK=0000ff_640x480.jpg") +
      Cmd("AddPicture", "NAME=Pic X=100 Y=100 T=-1 FILE=ffff00_50x50.jpg") + Cmd("DisplayPage", "1")));
  EXPECT_EQ(Seen(), "Change:Page:1;");
  EXPECT_EQ(viewer_->GetCurrentPage(), 1u);
  // (320, 300) lies on the red background of page 1, away from the title and the corner picture.
  EXPECT_EQ(core_->Pixel(320, 300), 0xFF0000u);
  int white = 0;
  for (int y = 20; y < 60; ++y)
    for (int x = 20; x < 200; ++x) white += core_->Pixel(x, y) == 0xFFFFFFu;
  EXPECT_GT(white, 20) << "the title's text";
  // The picture added before the first AddPage sits at (600, 440) and is 40 x 40. It covers (620,
  // 460) on every page.
  EXPECT_EQ(core_->Pixel(620, 460), 0x00FF00u) << "the default page's picture";

  // The page's time runs from its first update; it advances a little after.
  const int32_t start = int32_t(viewer_->GetPageStart());
  // A start of 0 would mean the page's time never began.
  ASSERT_NE(start, 0);
  while (viewer_->GetCurrentPage() == 1 && core_->GetCurrentTime() - start < 2000) core_->RunFrames(1);
  const int32_t elapsed = core_->GetCurrentTime() - start;
  // Page 1's TIME=300 fires after more than 300 ms, but within a few frames of it.
  EXPECT_GT(elapsed, 300);
  EXPECT_LT(elapsed, 450);
  // One more frame draws the new page before its notification and pixels are checked.
  core_->RunFrames(1);
  EXPECT_EQ(Seen(), "Change:Page:2;");
  EXPECT_EQ(core_->Pixel(320, 300), 0x0000FFu);
  EXPECT_EQ(core_->Pixel(125, 125), 0xFFFF00u);
  EXPECT_EQ(core_->Pixel(620, 460), 0x00FF00u) << "shown with every page";
  white = 0;
  for (int y = 20; y < 60; ++y)
    for (int x = 20; x < 200; ++x) white += core_->Pixel(x, y) == 0xFFFFFFu;
  EXPECT_EQ(white, 0) << "page 1's text is gone";
  // The last page has no NEXT: its timer never runs.
  EXPECT_EQ(viewer_->GetPageTime(), -1);
}

TEST_F(MediaViewerTest, UnknownCommandsGoToTheRootInterfaceSilentlyAndTheNextCommandRuns) {
  // "Blink" is not a viewer command and is forwarded. The picture whose file names no box makes no
  // item.
  ASSERT_NO_FATAL_FAILURE(Open(Cmd("AddPage", "") + Cmd("Blink", "FAST=1") + Cmd("AddText", "NAME=After X=5 Y=6") +
                               Cmd("AddPicture", "NAME=Missing X=0 Y=0 T=-1 FILE=Pic\\\\Nowhere.jpg") +
                               Cmd("AddText", "NAME=Last") + Cmd("DisplayPage", "1")));
  // Without its parameter text a command that needs one is not run: it
  // goes on to the root interface, whose answer is dropped.
  EXPECT_EQ(viewer_->Command("AddText", nullptr), nullptr);
  viewer_->Command("AddText", "NAME=Later");
  // Only the two forwarded commands reach the root, in the order sent. The valid AddText commands
  // stay with the viewer.
  EXPECT_EQ(recordingRoot_->commands, "Blink(FAST=1);AddText(null);");
  // Nothing logged by the viewer mentions its own class, so the forwarded and failed commands are
  // silent.
  EXPECT_EQ(Captured().find("CMediaViewerInterface"), std::string::npos) << Captured();
  // Page 1 holds After, Missing, Last and the later AddText, in the order added.
  const auto& elements = viewer_->GetPages().at(0).elements;
  ASSERT_EQ(elements.size(), 4u);
  EXPECT_EQ(elements[3]->name, "Later");
  EXPECT_EQ(elements[0]->name, "After");
  EXPECT_EQ(elements[0]->x, 5);
  // The missing picture still has its widget; the page is shown whole.
  EXPECT_NE(elements[1]->GetWidget(), nullptr);
  EXPECT_NE(elements[2]->GetWidget(), nullptr);
  EXPECT_EQ(Seen(), "Change:Page:1;");
}

// Page 2 names itself as NEXT, so its next button redisplays page 2 and rebuilds the button during
// the button's own press.
TEST_F(MediaViewerTest, PageButtonsFollowThePagesAndRebuildingThePressedOneIsSafe) {
  // Page 2 names itself as its next page: its next button rebuilds the page,
  // and so the button itself, while its press is being handled.
  ASSERT_NO_FATAL_FAILURE(Open(Cmd("AddButtonPreviousPage", "X=100 Y=400 T=-1 FILE=box40x40") + Cmd("AddPage", "") +
                               Cmd("AddButtonNextPage", "X=500 Y=400 T=-1 FILE=box40x40") +
                               Cmd("AddPage", "BACK=- PREV=-1 NEXT=2") +
                               Cmd("AddButtonNextPage", "X=500 Y=400 T=-1 FILE=box40x40") +
                               Cmd("AddButtonFirstPage", "X=300 Y=400 T=-1 FILE=box40x40") + Cmd("DisplayPage", "1")));
  Seen();
  // On page 1 there is no previous page, so that button is disabled. The first-page button exists
  // only on page 2.
  EXPECT_FALSE(Widget("MV_PreviousPage")->IsEnabled());
  EXPECT_TRUE(Widget("MV_NextPage")->IsEnabled());
  EXPECT_EQ(Widget("MV_FirstPage"), nullptr);
  // The next button is a 40 x 40 box at (500, 400) showing frame 0 green, so (520, 420) falls
  // inside it.
  EXPECT_EQ(core_->Pixel(520, 420), 0x00FF00u);

  // A press and release on the next button is one click, recorded before the page change it
  // causes.
  Pointer(510, 410, true);
  Pointer(510, 410, false);
  EXPECT_EQ(viewer_->GetCurrentPage(), 2u);
  EXPECT_TRUE(Widget("MV_PreviousPage")->IsEnabled());
  EXPECT_TRUE(Widget("MV_NextPage")->IsEnabled()) << "the last page has a NEXT";
  EXPECT_TRUE(Widget("MV_FirstPage")->IsEnabled());
  EXPECT_EQ(Seen(), "MV_NextPage:Clic;Change:Page:2;");

  CWidget* next = Widget("MV_NextPage");
  // Pressing page 2's next button shows page 2 again and replaces the widget. The test checks that
  // the click and change still arrive once each.
  Pointer(510, 410, true);
  Pointer(510, 410, false);
  EXPECT_EQ(viewer_->GetCurrentPage(), 2u);
  EXPECT_NE(Widget("MV_NextPage"), next) << "rebuilt";
  EXPECT_EQ(Seen(), "MV_NextPage:Clic;Change:Page:2;");
  // The first-page button sits at (300, 400) on page 2 and leads back to page 1.
  Pointer(310, 410, true);
  Pointer(310, 410, false);
  EXPECT_EQ(viewer_->GetCurrentPage(), 1u);
  EXPECT_FALSE(Widget("MV_PreviousPage")->IsEnabled());
}

TEST_F(MediaViewerTest, DraggingASliderReportsItsValueAndStopsOnRelease) {
  ASSERT_NO_FATAL_FAILURE(
      Open(Cmd("AddPage", "") + Cmd("AddSlider", "NAME=Volume X=100 Y=200 W=200 V=50 T=-1 FILE=box20x20") +
           Cmd("AddSlider", "NAME=Flat X=100 Y=300 W=0 V=50 T=-1 FILE=box20x20") + Cmd("DisplayPage", "1")));
  Seen();
  // The knob is centred on the track's point of the value: x = 200.
  EXPECT_FLOAT_EQ(Widget("Volume")->GetX() * 640.0f, 190.0f);
  // (205, 215) lies inside the knob's box, (190..210, 200..220), drawn in frame 0 green.
  EXPECT_EQ(core_->Pixel(205, 215), 0x00FF00u);

  // The press lands on the knob and each held move drags it. Dragging to x = 150 reports (150 -
  // 100) / 200 x 100 = 25. Dragging to x = 400, past the track's end, reports 100.
  Pointer(200, 210, true);
  Pointer(150, 260, true);
  Pointer(400, 10, true);
  Pointer(400, 10, false);
  // An extra frame lets the release's SliderStop arrive before `seen` is read. SliderStop follows
  // the last Slider value directly.
  core_->RunFrames(1);
  const std::string seen = Seen();
  EXPECT_NE(seen.find("Volume:Slider:25;"), std::string::npos) << seen;
  EXPECT_NE(seen.find("Volume:Slider:100;Volume:SliderStop:4294967295;"), std::string::npos) << seen;
  // After the release no slider is being dragged, and the element keeps the last value, 100.
  EXPECT_EQ(viewer_->GetDraggedSlider(), nullptr);
  EXPECT_EQ(viewer_->FindElement(viewer_->GetPages()[0], "Volume")->sliderValue, 100);

  // A track of no length holds its knob at 0 instead of dividing by it.
  Pointer(100, 310, true);
  Pointer(180, 310, false);
  core_->RunFrames(1);
  EXPECT_NE(Seen().find("Flat:Slider:0;Flat:SliderStop"), std::string::npos);
}

TEST_F(MediaViewerTest, QuitOnClickIsQueuedFromTheReleaseOnUntilCleared) {
  ASSERT_NO_FATAL_FAILURE(Open(Cmd("AddPage", "") + Cmd("DisplayPage", "1") + Cmd("QuitIfClick", "1")));
  Seen();
  // No button event is pushed here, because the button was never held.
  Pointer(10, 10, false);
  EXPECT_EQ(Seen(), "");
  // A press alone queues nothing; the quit notice starts with the release.
  Pointer(10, 10, true);
  EXPECT_EQ(Seen(), "");
  // The second call pushes no event, yet adds another notice. Once released, the notice is sent on
  // every frame until quit mode is cleared.
  Pointer(10, 10, false);
  Pointer(10, 10, false);
  EXPECT_EQ(Seen(), "Click:Quit:0;Click:Quit:0;");
  viewer_->Command("QuitIfClick", "0");
  // After QuitIfClick 0, two frames add no notices.
  core_->RunFrames(2);
  EXPECT_EQ(Seen(), "");
}

TEST_F(MediaViewerTest, ListsAndTextEntriesAnswerUnderTheirNames) {
  ASSERT_NO_FATAL_FAILURE(Open(Cmd("AddPage", "") + Cmd("AddList", "NAME=Choices X=10 Y=10 W=200 H=60 F=0 T=-1 LH=20") +
                               Cmd("AddTextInput", "NAME=Entry X=10 Y=200 T=-1 W=200 H=30") + Cmd("AddPage", "") +
                               Cmd("DisplayPage", "1")));
  Seen();
  // The list's widget is named "W" plus the element name, while the list item keeps the element
  // name.
  ASSERT_NE(Widget("WChoices"), nullptr);
  EXPECT_EQ(Widget("WChoices")->GetItem()->GetName(), "Choices");
  for (const char* line : {"NAME=Choices TEXT=first line", "NAME=Choices TEXT=second", "NAME=Choices TEXT=third",
                           "NAME=Choices TEXT=fourth"})
    viewer_->Command("AddListText", line);
  // The first visible line can be set and read back as text. An unknown list name answers "-1".
  viewer_->Command("SetListFirstLine", "NAME=Choices POS=2");
  EXPECT_STREQ(viewer_->Command("GetListFirstLine", "NAME=Choices"), "2");
  EXPECT_STREQ(viewer_->Command("GetListFirstLine", "NAME=Nothing"), "-1");

  // A validated entry reaches the script under its widget's name.
  CItem* entry = Widget("Entry")->GetItem();
  // Calls the viewer's return callback directly, as a validated text entry would. The widget's
  // name is what reaches the script.
  MediaViewerReturnCallback(entry, "typed words");
  EXPECT_EQ(Seen(), "Entry:Return;");

  // Shown again, the page is rebuilt from its records: the lines are gone.
  viewer_->Command("DisplayNextPage", nullptr);
  viewer_->Command("DisplayPreviousPage", nullptr);
  EXPECT_STREQ(viewer_->Command("GetListFirstLine", "NAME=Choices"), "0");
  EXPECT_EQ(dynamic_cast<CLstBoxItem*>(Widget("WChoices")->GetItem())->GetLineCount(), 0);
}

// The script told of a validated entry may add pages, which moves the list
// of pages being searched, and show another page.
TEST_F(MediaViewerTest, TheScriptToldOfAnEntryMayAddPagesAndLeaveThePage) {
  ASSERT_NO_FATAL_FAILURE(Open(Cmd("AddPage", "") + Cmd("AddTextInput", "NAME=Entry X=10 Y=200 T=-1 W=200 H=30") +
                               Cmd("AddPage", "") + Cmd("DisplayPage", "1")));
  Seen();
  const std::string notify = std::string("function MVINTERFACE.WidgetNotify(widget, event, item, text)\n"
                                         "  if event ~= \"Return\" then return end\n"
                                         "  seen = seen .. widget .. \":\" .. text .. \";\"\n") +
                             Cmd("AddPage", "") + Cmd("AddPage", "") + Cmd("AddPage", "") +
                             Cmd("DisplayNextPage", "") + "end\n";
  ASSERT_EQ(core_->GetScriptManager().DoString(notify.c_str()), 0);
  // The watch follows the entry widget while the script's callback may add pages and display
  // another one.
  const CWatch<CWidgetBase> entry(Widget("Entry"));
  ASSERT_TRUE(entry);
  MediaViewerReturnCallback(entry->GetItem(), "typed words");
  // The script's own line comes first, then the change to page 2 it asked for. The two pages plus
  // the three added give five.
  EXPECT_EQ(Seen(), "Entry:typed words;Change:Page:2;");
  EXPECT_EQ(viewer_->GetPages().size(), 5u);
}

// The white text pixels inside the box of (20, 100) 300 x 200.
int WhiteInBox(coretest::CProbeCore& core) {
  // The box covers pixels x 20..319 and y 100..299, where the text list box below draws its
  // entries.
  int white = 0;
  for (int y = 100; y < 300; ++y)
    for (int x = 20; x < 320; ++x) white += core.Pixel(x, y) == 0xFFFFFFu;
  return white;
}

// An entry with text id -1 shows its own text. Other entries are written as "#" and their id, so
// the order and kind of the entries can be compared as strings.
std::vector<std::string> EntryTexts(CTextListBoxItem& box) {
  std::vector<std::string> texts;
  for (const CTextListEntry& entry : box.GetEntries())
    texts.push_back(entry.textId == -1 ? entry.text : "#" + std::to_string(entry.textId));
  return texts;
}

TEST_F(MediaViewerTest, TextListBoxesShowTheirEntriesAndRestoreBackupsOfAnyViewer) {
  const std::string box =
      Cmd("AddTextListBox", "NAME=Log X=20 Y=100 W=300 H=200 MAX=3 SLIDER=box10x10 SLIDERUP=box30x20 SLIDERDN=box30x20");
  // A black page: what the box drew last frame does not stay.
  ASSERT_NO_FATAL_FAILURE(Open(Cmd("AddPage", "BACK=000000_640x480.jpg") + box + Cmd("DisplayPage", "1")));
  CWidget* widget = Widget("WLog");
  ASSERT_NE(widget, nullptr);
  auto* list = dynamic_cast<CTextListBoxItem*>(widget->GetItem());
  ASSERT_NE(list, nullptr);
  // The item is named from the element's index, 1000 for the first element, and not from NAME=Log.
  // Commands still find it by NAME=Log.
  EXPECT_EQ(list->GetName(), "MV_WTBL1000");
  ASSERT_NE(list->GetScrollBar(), nullptr);
  EXPECT_EQ(list->GetScrollBar()->GetName(), "MV_WTBLSlider1000");
  core_->RunFrames(1);
  // The bar lies one pixel right of the box, as high as it.
  EXPECT_EQ(core_->Pixel(321 + 15, 110), 0x00FF00u) << "its up button";
  EXPECT_EQ(core_->Pixel(321 + 15, 290), 0x00FF00u) << "its down button";
  EXPECT_EQ(WhiteInBox(*core_), 0);

  // The second entry has a text id and no text. The third has no fields and shows as " ". An
  // unknown list name adds nothing.
  viewer_->Command("AddTextListBoxEntry", "NAME=Log FONT=0 SHOWBOTTOM=0 TXTID=-1 COLOR=255,255,255 TEXT=The first words");
  viewer_->Command("AddTextListBoxEntry", "NAME=Log FONT=0 SHOWBOTTOM=1 TXTID=1 COLOR=300,255,255");
  viewer_->Command("AddTextListBoxEntry", "NAME=Log");
  viewer_->Command("AddTextListBoxEntry", "NAME=Nobody TEXT=lost");
  EXPECT_EQ(EntryTexts(*list), (std::vector<std::string>{"The first words", "#1", " "}));
  // Each colour channel is clamped, so 300 becomes 255 and the entry is opaque white.
  EXPECT_EQ(list->GetEntries()[1].colour, 0xFFFFFFFFu) << "a channel above 255 counts as 255";
  core_->RunFrames(2);
  const int shown = WhiteInBox(*core_);
  EXPECT_GT(shown, 50) << "the entries' text";

  // A backup keeps the entries and the scroll line; the limit of 3 drops
  // the oldest entry of later adds.
  viewer_->Command("BackupTextListBoxContent", "NAME=Log IDBKUP=Talk");
  viewer_->Command("AddTextListBoxEntry", "NAME=Log TEXT=Later");
  EXPECT_EQ(EntryTexts(*list), (std::vector<std::string>{"#1", " ", "Later"}));
  // Restoring a key that was never backed up empties the list instead of leaving it.
  viewer_->Command("RestoreTextListBoxContent", "NAME=Log IDBKUP=Unknown");
  EXPECT_TRUE(list->GetEntries().empty());
  core_->RunFrames(1);
  EXPECT_EQ(WhiteInBox(*core_), 0);

  // The table outlives the viewer: a new viewer's box takes the backup.
  core_->CloseTopScreen();
  core_->RunFrames(2);
  core_->QueueSetInterface(new CMediaViewer("Scp\\MV.scp", "Scp\\MVInterface.scp"));
  core_->RunFrames(2);
  viewer_ = dynamic_cast<CMediaViewerInterface*>(core_->GetActiveInterface());
  ASSERT_NE(viewer_, nullptr);
  list = dynamic_cast<CTextListBoxItem*>(Widget("WLog")->GetItem());
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->GetEntries().empty());
  // The restore brings back the entries as they were at backup time, before "Later" was added.
  // They draw exactly as many white pixels as before.
  viewer_->Command("RestoreTextListBoxContent", "NAME=Log IDBKUP=Talk");
  EXPECT_EQ(EntryTexts(*list), (std::vector<std::string>{"The first words", "#1", " "}));
  core_->RunFrames(2);
  EXPECT_EQ(WhiteInBox(*core_), shown);
  // Once the backups are cleared, restoring "Talk" empties the list like an unknown key.
  viewer_->Command("ClearTextListBackups", nullptr);
  viewer_->Command("RestoreTextListBoxContent", "NAME=Log IDBKUP=Talk");
  EXPECT_TRUE(list->GetEntries().empty());
  EXPECT_EQ(Captured().find("CMediaViewerInterface"), std::string::npos) << Captured();
}

TEST_F(MediaViewerTest, ClosingTheViewerGivesTheInterfaceBack) {
  ASSERT_NO_FATAL_FAILURE(
      Open(Cmd("AddPage", "") + Cmd("AddText", "NAME=Title X=20 Y=20 T=-1 ID=1") + Cmd("DisplayPage", "1")));
  core_->CloseTopScreen();
  core_->RunFrames(2);
  // Closing the viewer makes the interface from before it active again, clears the last-displaying
  // viewer and shows the cursor.
  EXPECT_EQ(core_->GetActiveInterface(), root_);
  EXPECT_EQ(CMediaViewerInterface::GetLastDisplaying(), nullptr);
  EXPECT_TRUE(core_->GetCursorState().IsVisible());
}

// ---- Commands read without a core ----------------------------------------------------

TEST(MediaViewerCommands, ParameterTextsAreReadFieldByFieldUpToTheFirstMismatch) {
  // A viewer without a core only records pages and elements, so the parameter parsing can be
  // checked field by field.
  CMediaViewerInterface viewer;
  viewer.Command("AddPage", nullptr);
  viewer.Command("AddText", "NAME=Title X=10 Y=20 ID=5");
  // Command names ignore case, so "addpage" starts a second page. Field keys do not ignore case,
  // and parsing stops at the first one that does not match.
  viewer.Command("addpage", "");
  viewer.Command("AddText", "name=Small X=3");
  viewer.Command("AddSlider", "NAME=High X=0 Y=0 W=0 V=150");
  viewer.Command("AddSlider", "NAME=Low   X=0 Y=0 W=0 V=-5");
  viewer.Command("AddSlider", "NAME=Huge X=99999999999 Y=0 W=-99999999999");
  viewer.Command("AddList", "NAME=Choices X=1 Y=2 W=100 H=50");
  viewer.Command("SetTextColor", "R=300 G=0 B=16 A=128");
  viewer.Command("AddTextInput", "NAME=Entry");
  viewer.Command("addbuttonnextpage", "X=4");
  viewer.Command("AddListSlider", "NAME=Choices X=200 Y=2 W=20 H=50 UP=u SLIDER=s DOWN=d");
  ASSERT_EQ(viewer.GetPages().size(), 2u);
  const auto& first = viewer.GetPages()[0].elements;
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0]->name, "Title");
  EXPECT_EQ(first[0]->x, 10);
  EXPECT_EQ(first[0]->y, 20);
  // Fields are read in a fixed order and T comes before ID. Without T, parsing stops, ID is never
  // read and the text id keeps its default of -1.
  EXPECT_EQ(first[0]->textId, -1) << "T is missing: ID is never read";
  // Element indices start at 1000; the default names built from them, such as "MV_WMedia1000", use
  // the same number.
  EXPECT_EQ(first[0]->index, 1000);

  const auto& second = viewer.GetPages()[1].elements;
  ASSERT_EQ(second.size(), 7u);
  EXPECT_EQ(second[6]->name, "MV_NextPage");
  EXPECT_EQ(second[6]->x, 4);
  // "name=" fails at the first field, so the element keeps its default name and every later field,
  // X included, keeps its default.
  EXPECT_EQ(second[0]->name, "MV_WMedia1000");
  EXPECT_FALSE(second[0]->notify);
  EXPECT_EQ(second[0]->x, 0) << "name= is not NAME=";
  // Slider values are clamped to 0..100: V=150 gives 100 and V=-5 gives 0.
  EXPECT_EQ(second[1]->sliderValue, 100);
  EXPECT_EQ(second[2]->sliderValue, 0);
  // Numbers beyond int32 saturate: X becomes INT32_MAX and W becomes INT32_MIN.
  EXPECT_EQ(second[3]->x, INT32_MAX);
  EXPECT_EQ(second[3]->sliderLength, INT32_MIN);
  // The text input takes the colour from SetTextColor, with R=300 clamped to FF, G=0, B=16 and
  // A=128. That gives 0x80FF0010.
  EXPECT_EQ(second[5]->colour, 0x80FF0010u);
  // AddListSlider adds no element of its own; its bar position and thumb go onto the "Choices"
  // list.
  EXPECT_EQ(second[4]->listBarX, 200);
  EXPECT_EQ(second[4]->listThumb, "s");
  EXPECT_EQ(second[4]->lineHeight, 30);
}

TEST(MediaViewerCommands, FlagsAndModesFollowTheirTexts) {
  CMediaViewerInterface viewer;
  struct Case {
    const char* command;
    const char* text;
    int32_t quitMode;
  };
  // With no text, QuitIfClick sets mode 1. "2" and "0" set their numbers, and a non-number such as
  // "x" gives 0.
  const Case cases[] = {{"QuitIfClick", nullptr, 1}, {"QuitIfClick", "2", 2}, {"QuitIfClick", "0", 0},
                        {"QUITIFCLICK", "1", 1},     {"QuitIfClick", "x", 0}};
  for (const Case& c : cases) {
    viewer.Command(c.command, c.text);
    EXPECT_EQ(viewer.GetQuitMode(), c.quitMode) << (c.text ? c.text : "(none)");
  }
  viewer.Command("ShowCursor", "0");
  EXPECT_FALSE(viewer.IsCursorShownFlag());
  // ShowCursor with no text shows the cursor.
  viewer.Command("ShowCursor", nullptr);
  EXPECT_TRUE(viewer.IsCursorShownFlag());
  EXPECT_EQ(viewer.Command("GetListFirstLine", "NAME=None"), std::string("-1"));
  EXPECT_EQ(viewer.Command("IsSpriteAnimPlaying", "NAME=None"), std::string("0"));
  // ParamText returns everything after the first "TEXT=", spaces and later keys included, and an
  // empty string when there is none.
  EXPECT_EQ(ParamText("NAME=A TEXT=two  words TEXT=x"), "two  words TEXT=x");
  EXPECT_EQ(ParamText("NAME=A"), "");
  std::string word;
  // A scanned word longer than kParamWordLimit is cut to exactly that length.
  ScanParams(("NAME=" + std::string(400, 'w')).c_str(), "NAME=%s", {&word});
  EXPECT_EQ(word.size(), kParamWordLimit);
}

}  // namespace
