// The game's root interface on a real core and device, driven by injected
// mouse events: retort choices shown and the chosen one reaching the
// dialogue script, the held and taken object frames, the right click, the
// heads-up windows lent to another screen and back, the text commands, and
// a save slot whose drawing starts a new game.
#include "game/interface/game_interface.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/base/input.h"
#include "engine/ui/link_text_item.h"
#include "engine/ui/save_item.h"
#include "engine/ui/sprite_item.h"
#include "engine/ui/text_item.h"
#include "engine/ui/widget.h"
#include "engine/world/menu.h"
#include "engine/script/script_manager.h"
#include "engine/scriptapi/script_api.h"
#include "game/core/game_core.h"
#include "game/core/game_dialog_manager.h"
#include "game/core/game_save_manager.h"
#include "game/interface/hud_windows.h"
#include "game/interface/workshop_link.h"
#include "platform/win32/sdl_window.h"
#include "tests/engine/world/level_test_util.h"
#include "tests/support/core_fixture.h"
#include "tests/support/hand_clock.h"
#include "tests/support/pointer_input.h"
#include "tools/files/strtable_writer.h"
#include "tools/level/level_writer.h"
#include "tools/sprite/sprite_writer.h"
#include "tools/video/hnm_writer.h"

namespace {

using GameProbe = coretest::CProbeCoreOf<CGameCore>;

const CFontTableEntry kFonts[2] = {{"DejaVu Sans", -32, 700, 0, 0, 0}, {"DejaVu Sans", -24, 700, 0, 0, 0}};

std::vector<uint8_t> Sprite(int w, int h, uint32_t argb, int frames = 1) {
  std::vector<tools::SpriteFrame> list(static_cast<size_t>(frames));
  for (auto& f : list) f.picture = {w, h, std::vector<uint32_t>(size_t(w) * size_t(h), argb)};
  return tools::BuildSprite(list);
}

// The workshop's inventory as far as these tests need it: the object taken
// is the core's item of that name, and taking it in hand shows it held.
class TestWorkshop : public CWorkshopLink {
 public:
  CItem* AddObject(const std::string& name, int32_t) override {
    CItem* item = taken ? taken : GetCore()->FindItem(name.c_str());
    if (item) ++count;
    return item;
  }
  bool SetObjInHand(const std::string& name) override {
    auto* root = dynamic_cast<CGameInterface*>(GetCore()->GetRootInterface());
    CItem* item = GetCore()->FindItem(name.c_str());
    if (!root || !item) return false;
    root->SetHeldObject(item, false);
    return true;
  }
  int32_t CountObject(const std::string&) override { return count; }
  int count = 0;
  // When set, the item that every object taken gives.
  CItem* taken = nullptr;
};

class GameInterfaceTest : public coretest::CoreDataFixture {
 protected:
  GameInterfaceTest() : CoreDataFixture("gameinterface") {}

  void SetUp() override {
    CoreDataFixture::SetUp();
    // The game's own screen space, 1024 x 768.
    coretest::WriteCoreData(dir_.path() / "home", "bScreenResolution=2\r\n");
    InstallScriptApi();
    SetWorkshopLink(&workshop_);
    PutData("Txt/Game.bin", tools::BuildStringTable({{5, "Five", ""},
                                                     {7, "Seven", ""},
                                                     {9, "Nine", ""},
                                                     {12, "Twelve", ""},
                                                     {14, "Fourteen", ""},
                                                     {20, "Where is the key", "BLABLA.WAV"},
                                                     {21, "Farewell", "BLABLA.WAV"},
                                                     {1093, " and ", ""}}));
    PutData("wav/Blabla.wav", level_test::SilentWav(4000));
    PutData("spr/A_Cadre_objet_tenu.SPR", Sprite(8, 8, 0xFF0000FFu));
    PutData("spr/A_prise_objet.SPR", Sprite(8, 8, 0xFF0000FFu));
    PutData("SPR/jac1062062.SPR", Sprite(20, 20, 0xFFFF0000u, 12));
    PutData("Spr/Key.spr", Sprite(60, 60, 0xFF00FF00u));
    PutData("Scp/Interface.scp",
            "INTERFACE = {}\nseen = \"\"\nfunction INTERFACE:Initialize() return 1 end\n"
            "function INTERFACE.ActionNotify(name, event, data, value)\n"
            "  seen = seen .. name .. \":\" .. event .. \":\" .. value .. \";\"\n"
            "  if event == \"Goto\" then\n"
            "    SendCommand(\"PlaySubjectId\", \"\" .. value)\n    SendCommand(\"ContinueRetort\", \"\")\n  end\n"
            "  return 1\nend\n"
            "function INTERFACE.WidgetNotify(widget, event, item, text) end\n");
    PutData("Scp/PLACE.scp",
            "PLACE = {}\nscene = \"\"\nfunction PLACE:Initialize() return 1 end\n"
            "function PLACE:UnInitialize() return 1 end\n"
            "function PLACE.ActionNotify(name, event, data, value)\n"
            "  scene = scene .. name .. \":\" .. event .. \";\"\n  return 1\nend\n"
            "function PLACE.WidgetNotify(widget, event, item, text)\n"
            "  if widget == \"Root\" and event == \"Clic\" and text == \"1\" then\n"
            "    SendCommandInterface(\"AddItemToInventory\", \"Key\")\n"
            "    SendCommandInterface(\"DisplayTakenObject\", \"\")\n"
            "    SendCommandInterface(\"SetObjInHand\", \"Key\")\n  end\nend\n");
    PutData("Scp/DIAL.scp",
            "DIAL = {}\ndial = \"\"\nfunction DIAL:Initialize() return 1 end\n"
            "function DIAL.ActionNotify(name, event, data, value)\n"
            "  dial = dial .. name .. \":\" .. event .. \":\" .. value .. \";\"\n  return 1\nend\n");
    PutData("lvl/town.lvl", level_tool::Write(level_test::OneDecor(
                                {level_test::Scene("Place", 1, {}, "scp\\place.scp")})));
  }
  void TearDown() override {
    core_ = nullptr;
    CoreDataFixture::TearDown();
    SetWorkshopLink(nullptr);
    g_mouse.buttons = 0;
  }

  // The core keeps the save manager given, else makes the engine's own.
  void Start(bool withScene = true, CSaveManager* saves = nullptr) {
    core_ = new GameProbe();
    SetCoreInstance(core_);
    CCoreCreateParams params = Params(new CGameInterface(1024, 768));
    params.saveManager = saves ? saves : saves_;
    // The interface's texts use font 1.
    params.fontCount = 2;
    params.fontTable = kFonts;
    ASSERT_TRUE(core_->Create(&params)) << Captured();
    core_->SetDialogManager(new CGameDialogManager());
    root_ = dynamic_cast<CGameInterface*>(core_->GetRootInterface());
    ASSERT_NE(root_, nullptr);
    core_->RunFrames(1);
    if (withScene) {
      core_->QueueLoadLevel("lvl\\town.lvl");
      core_->QueueSetCurLevel("Town", "Harbour", "Place", "");
      core_->RunFrames(3);
      ASSERT_NE(core_->GetCurScenePtr(), nullptr) << Captured();
      // The scene comes in with a transition of some real time, during which
      // the scripts' notifications wait: the tests start once it is over.
      core_->RunUntilNoTransition();
      ASSERT_FALSE(core_->IsTransitionRunning());
    }
    auto* key = new CSprItem();
    ASSERT_TRUE(key->Create("Key", "Spr\\Key.spr", -1, 0.5f, 0.5f, 1024, 768, false, true)) << Captured();
    core_->RegisterItem(key);
  }
  std::string Take(const char* variable) {
    std::string value;
    GetScriptVarString(variable, &value);
    SetScriptVarString(variable, "");
    return value;
  }
  // Moves the pointer to a point of the 1024 x 768 space and sets the left
  // or right button; one frame runs.
  void Pointer(int x, int y, int button, bool down) {
    coretest::PointerAt(*core_, x, y, 1024, 768, button, down);
    core_->RunFrames(1);
  }
  void Click(int x, int y, int button = 1) {
    Pointer(x, y, button, true);
    Pointer(x, y, button, false);
  }
  // Pixels of a colour in a rectangle of the 1024 x 768 space.
  int Count(int left, int top, int right, int bottom, uint32_t colour) const {
    const int w = core_->GetScreenWidth(), h = core_->GetScreenHeight();
    int n = 0;
    for (int y = top * h / 768; y < bottom * h / 768; ++y)
      for (int x = left * w / 1024; x < right * w / 1024; ++x) n += core_->Pixel(x, y) == colour;
    return n;
  }
  // Green pixels in the top quarter of the screen's height, from the
  // quarter `from` of its width on.
  int Green(int from, int quarters) const {
    const int w = core_->GetScreenWidth(), h = core_->GetScreenHeight();
    int n = 0;
    for (int y = 0; y < h / 4; ++y)
      for (int x = from * w / quarters; x < (from + 1) * w / quarters; ++x) n += core_->Pixel(x, y) == 0x00FF00u;
    return n;
  }
  int LitIn(int left, int top, int right, int bottom) const {
    const int w = core_->GetScreenWidth(), h = core_->GetScreenHeight();
    return core_->Lit(left * w / 1024, top * h / 768, right * w / 1024, bottom * h / 768);
  }
  // At least that much game time and three frames, however slow the
  // machine: a fade needs one update to start and one to move.
  void RunFor(int32_t ms) {
    const int32_t start = core_->GetCurrentTime();
    for (int i = 0; i < 1000 && (i < 3 || core_->GetCurrentTime() - start < ms); ++i) core_->RunFrames(1);
  }
  void Run(const std::string& lines) { ASSERT_EQ(core_->GetScriptManager().DoString(lines.c_str()), 0) << lines; }
  std::string Command(const char* name, const char* argument) {
    const char* answer = root_->Command(name, argument);
    return answer ? answer : "<none>";
  }

  TestWorkshop workshop_;
  // The core's save manager when a test sets it (the core's own otherwise).
  CSaveManager* saves_ = nullptr;
  GameProbe* core_ = nullptr;
  CGameInterface* root_ = nullptr;
};

TEST_F(GameInterfaceTest, TheChosenRetortReachesTheDialogueScriptAndIsSpoken) {
  Start();
  for (const char* c : {"StartDial|Scp\\DIAL.scp", "AddSpeaker|Player 255 255 0", "AddSubject|Key 20 1",
                        "AddSubjectRetort|Key Player 20", "AddSubject|Bye 21 1", "AddSubjectRetort|Bye Player 21"}) {
    const std::string text = c;
    const size_t bar = text.find('|');
    core_->SendCommand(text.substr(0, bar).c_str(), text.substr(bar + 1).c_str());
  }
  core_->GetDialogManager()->SetRetortTold("Bye");
  core_->SendCommand("ProposeSubjects", "");
  EXPECT_TRUE(root_->IsInMultipleChoice());
  EXPECT_EQ(root_->GetDialogAreaKind(), 2);
  auto* choices = dynamic_cast<CLinkTextItem*>(root_->GetDialogArea(2)->GetItem());
  ASSERT_NE(choices, nullptr);
  // One link a retort; the one already told is marked dim.
  EXPECT_EQ(choices->GetSourceText(), "@20[- Where is the key]\r\n_21[- Farewell]\r\n");
  ASSERT_GE(choices->GetLinkCount(), 2);
  // The area fades in over 200 ms of game time, which a loaded machine may
  // give more slowly than the clock.
  for (int i = 0; i < 20 && !root_->GetDialogArea(2)->IsSettled(); ++i) RunFor(100);
  EXPECT_TRUE(root_->GetDialogArea(2)->IsSettled());
  EXPECT_GT(LitIn(174, 596, 849, 732), 50) << "the choices are drawn";

  // A click on the first link, at the middle of its box.
  const CTextLink& link = choices->GetLinks()[0];
  const int sw = core_->GetScreenWidth(), sh = core_->GetScreenHeight();
  const int x = int((choices->GetX() * float(sw) + float(link.left + link.right) / 2) * 1024.0f / float(sw));
  const int y = int((choices->GetY() * float(sh) + float(link.top + link.bottom) / 2) * 768.0f / float(sh));
  Pointer(x, y, 0, false);
  Click(x, y);
  core_->RunFrames(2);
  EXPECT_NE(Take("seen").find("MultipleChoiceArea:Goto:20;"), std::string::npos);
  const std::string dial = Take("dial");
  EXPECT_NE(dial.find("Key:StartSubject:0;"), std::string::npos) << dial;
  EXPECT_NE(dial.find("Key:StartRetort:20;"), std::string::npos) << dial;
  EXPECT_EQ(dial.find("Bye:"), std::string::npos) << dial;

  // The retort is spoken in the plain area, in its speaker's colour.
  EXPECT_FALSE(root_->IsInMultipleChoice());
  EXPECT_EQ(root_->GetDialogAreaKind(), 0);
  ASSERT_NE(root_->GetAreaText(), nullptr);
  EXPECT_STREQ(root_->GetAreaText()->GetText(), "Where is the key");
  EXPECT_EQ(uint32_t(root_->GetAreaText()->colour), 0xFFFFFF00u);
  EXPECT_STREQ(root_->GetDialogSoundName(), "DialManager20");
  RunFor(300);
  EXPECT_GT(Count(174, 596, 849, 732, 0xFFFF00u), 20) << "the subtitle in yellow";

  core_->SendCommand("EndSubject", "");
  EXPECT_FALSE(root_->IsDialogPlaying());
  EXPECT_FALSE(root_->IsSceneLocked());
  // The hidden windows stay out of the way of the next click in the scene.
  for (int i = 0; i < CGameInterface::kToolWindows; ++i) EXPECT_FALSE(root_->GetToolWindow(i)->IsEnabled()) << i;
  EXPECT_FALSE(root_->GetInHandFrame()->IsEnabled());
  EXPECT_FALSE(root_->GetDialogArea(2)->IsEnabled());
  core_->ShowCursor(true);
  Click(500, 300);
  EXPECT_EQ(workshop_.count, 1) << "the scene's click took the key";
}

using coretest::CHandClock;

TEST_F(GameInterfaceTest, AClickInTheSceneShowsTheObjectTakenAndHeld) {
  Start();
  // The game time counted in frames run, whatever the load of the machine.
  CHandClock clock;
  EXPECT_EQ(Command("DisplayTextInfo", "A key on the table"), "1");
  EXPECT_TRUE(root_->GetInfoBand()->IsDrawn());
  Click(500, 400);
  EXPECT_FALSE(root_->GetInfoBand()->IsDrawn()) << "the taken object hides the info";
  EXPECT_EQ(workshop_.count, 1);
  ASSERT_NE(root_->GetLastTakenObject(), nullptr);
  EXPECT_EQ(root_->GetLastTakenObject()->GetName(), "Key");
  EXPECT_EQ(root_->GetHeldObject(), root_->GetLastTakenObject());
  EXPECT_EQ(root_->GetDraggedItem(), root_->GetHeldObject());
  EXPECT_TRUE(core_->IsHeldObjectChanged());
  // Held: opaque at once, in the top-left frame. Sprites keep their pixel
  // size whatever the screen: a quarter of the screen's width holds each.
  EXPECT_EQ(root_->GetInHandFrame()->GetItem(), root_->GetHeldObject());
  // Taken: in the top-right frame, fading in over a second from the frame
  // it came, then let go three seconds after it came. Frames of a fifth of
  // a second: the opacity grows with them, opaque after a second. The scene
  // here clears nothing, so the blended pixels of the frames pile up
  // towards the object's green: in the first third of the fade none is
  // there yet.
  CObjectFrameWindow* taken = root_->GetTakenFrame();
  ASSERT_EQ(taken->GetItem(), root_->GetLastTakenObject());
  EXPECT_FALSE(taken->IsHoldMode());
  const int32_t came = core_->GetCurrentTime();
  for (int i = 0, was = 0; i < 100 && !taken->IsExpired() && taken->GetTransparency() < 31; ++i) {
    EXPECT_GE(taken->GetTransparency(), was) << "at " << core_->GetCurrentTime() - came << " ms";
    was = taken->GetTransparency();
    if (was <= 10) {
      EXPECT_EQ(Green(3, 4), 0) << "still fading in at " << was;
    }
    CHandClock::Advance(200);
    core_->RunFrames(1);
  }
  EXPECT_EQ(root_->GetInHandFrame()->GetTransparency(), 31);
  EXPECT_EQ(Green(0, 4), 3600);
  ASSERT_EQ(taken->GetTransparency(), 31);
  EXPECT_GE(core_->GetCurrentTime() - came, 600) << "a second of fade-in, less the frames before it came";
  CHandClock::Advance(200);
  core_->RunFrames(1);
  EXPECT_EQ(Green(3, 4), 3600);
  for (int i = 0; i < 100 && !taken->IsExpired(); ++i) {
    CHandClock::Advance(200);
    core_->RunFrames(1);
  }
  EXPECT_GE(core_->GetCurrentTime() - came, 2500) << "three seconds shown, less the frames before it came";
  EXPECT_EQ(root_->GetTakenFrame()->GetItem(), nullptr);
  EXPECT_TRUE(root_->GetTakenFrame()->IsExpired());
  core_->RunFrames(1);
  EXPECT_TRUE(root_->GetInfoBand()->IsDrawn()) << "the info comes back";
  EXPECT_EQ(Green(0, 4), 3600) << "the held object stays";
}

TEST_F(GameInterfaceTest, RightClicksUndoTheCursorLinkGoToTheSceneOrDoNothing) {
  Start();
  Take("scene");
  // Nothing carried: the workshop would open; the held object is let go.
  root_->SetHeldObject(core_->FindItem("Key"), false);
  Click(500, 400, 2);
  EXPECT_EQ(root_->GetHeldObject(), nullptr);

  // A copy of the key on the cursor: the right click puts it back.
  EXPECT_EQ(Command("LinkItemToCursor", "Door lock Key"), "1");
  EXPECT_EQ(Command("IsItemLinkedToCursor", ""), "1");
  EXPECT_EQ(root_->GetHiddenItemName(), "Door");
  EXPECT_EQ(root_->GetDraggedItem(), root_->GetLinkedItem()) << "the copy is the object in hand";
  EXPECT_NE(root_->GetLinkedItem(), core_->FindItem("Key"));
  Click(500, 400, 2);
  EXPECT_EQ(Command("IsItemLinkedToCursor", ""), "0");
  EXPECT_NE(Take("scene").find("Key:UndoDrag;"), std::string::npos);
  // Nothing carried: the undo says so.
  root_->UndoDrag();
  EXPECT_NE(Take("scene").find("noundodrag:UndoDrag;"), std::string::npos);

  // With the right click sent to the scene, the scene gets it.
  EXPECT_EQ(Command("RightClicNotifyScript", "1"), "1");
  Click(500, 400, 2);
  EXPECT_NE(Take("scene").find(":RightClic;"), std::string::npos);
  EXPECT_EQ(Command("RightClicNotifyScript", "0"), "1");
  // Holding the right button does not repeat; a left button down blocks it.
  Pointer(500, 400, 1, true);
  Pointer(500, 400, 2, true);
  Pointer(500, 400, 2, false);
  Pointer(500, 400, 1, false);
  EXPECT_EQ(Take("scene").find("UndoDrag"), std::string::npos);
}

TEST_F(GameInterfaceTest, AnItemListedTwiceLeavesTheInventoryWhenItIsDestroyed) {
  Start();
  CScriptManager& scripts = core_->GetScriptManager();
  // The game's inventory lists an item as often as it is added.
  ASSERT_EQ(scripts.DoString("r = '' .. (AddInventoryItem('Key') + AddInventoryItem('Key'))"), 0);
  EXPECT_EQ(Take("r"), "0");
  EXPECT_EQ(root_->GetInventory().size(), 2u);
  ASSERT_EQ(scripts.DoString("r = '' .. DestroyItemByName('Key')"), 0);
  EXPECT_EQ(Take("r"), "0");
  EXPECT_TRUE(root_->GetInventory().empty());
  ASSERT_EQ(scripts.DoString("r = SupInventoryItem('Key') .. '/' .. IsItemInInventory('Key')"), 0);
  EXPECT_EQ(Take("r"), "-1/0");
  core_->RunFrames(2);
}

// An item deleted by a path that tells no one (its owner's plain delete)
// leaves whatever showed it or listed it without it: the frames that follow
// update and draw the interface, its windows and frames, the menu's page and
// the cursor, and what scripts and the game read of them answers "none".
TEST_F(GameInterfaceTest, AnItemDeletedUnannouncedIsGoneFromEveryHolder) {
  struct Holder {
    const char* what;
    std::function<void(CItem*)> hold;
  };
  const Holder holders[] = {
      {"the inventory, twice",
       [&](CItem* item) {
         root_->AddItem(item);
         root_->AddItem(item);
       }},
      {"the drag", [&](CItem* item) { root_->Dragged(item); }},
      {"a menu page",
       [&](CItem* item) {
         core_->GetMenu()->FindPagePtr("Main")->AddItem("Coin", item);
         Run("ActivatePage(GetMenuPtr(), 'Main') DisplayMenu(1)");
       }},
      {"the held cursor", [&](CItem* item) { core_->SetHeldCursor(item); }},
      {"the object in hand and its frame", [&](CItem* item) { root_->SetHeldObject(item, false); }},
      {"the object last taken and its frame",
       [&](CItem* item) {
         workshop_.taken = item;
         EXPECT_EQ(Command("AddItemToInventory", "Coin"), "1");
         EXPECT_EQ(Command("DisplayTakenObject", "1"), "1");
         workshop_.taken = nullptr;
       }},
      {"a window of the root",
       [&](CItem* item) {
         CWidgetBase* shelf = NewInterfaceWidget("Shelf", 0.4f, 0.4f, 0.2f, 0.2f, false);
         shelf->SetItem(item);
         root_->GetRootContainer()->AddChild(shelf);
       }},
  };
  PutData("Scp/BUILDMENU.scp", "BUILDMENU = {}\nfunction BUILDMENU:Initialize() return 1 end\n");
  const std::vector<uint8_t> black(size_t(64) * 48 * 3, 0);
  PutData("Pic/main.jpg", hnm_tools::EncodeJpeg(black.data(), 64, 48));
  Start();
  ASSERT_TRUE(core_->BuildMenu()) << Captured();
  Run(R"(CreatePageMenu(GetMenuPtr(), "Main", "Pic\\main.jpg", "", ""))");
  ASSERT_NE(core_->GetMenu()->FindPagePtr("Main"), nullptr) << Captured();
  core_->RunUntilNoTransition();
  for (const Holder& holder : holders) {
    SCOPED_TRACE(holder.what);
    auto* coin = new CSprItem();
    ASSERT_TRUE(coin->Create("Coin", "Spr\\Key.spr", -1, 0.5f, 0.5f, 1024, 768, false, true)) << Captured();
    holder.hold(coin);
    core_->RunFrames(2);
    delete coin;
    core_->RunFrames(3);
    EXPECT_EQ(Command("DisplayTakenObject", "1"), "1");
    core_->RunFrames(1);
    EXPECT_TRUE(root_->GetInventory().empty());
    EXPECT_EQ(root_->GetNextItemName(true), nullptr);
    EXPECT_EQ(root_->GetDraggedWidget(), nullptr);
    EXPECT_EQ(root_->GetHeldObject(), nullptr);
    EXPECT_EQ(root_->GetLastTakenObject(), nullptr);
    EXPECT_EQ(root_->GetInHandFrame()->GetItem(), nullptr);
    EXPECT_EQ(root_->GetTakenFrame()->GetItem(), nullptr);
    EXPECT_EQ(core_->GetCurCursorItem(), nullptr);
    EXPECT_TRUE(core_->GetMenu()->FindPagePtr("Main")->GetItems().empty());
    Run("r = (GetDraggedItemName() or 'nil') .. '/' .. HasDraggedItem() .. '/' .. SupInventoryItem('Coin') .. '/' .. "
        "GetWidgetItem('Shelf') .. '/' .. ShowItemMenu('Menu', 'Main', 'Coin', 1)");
    EXPECT_EQ(Take("r"), "nil/0/-1//-1");
    // Back to nothing held anywhere for the next holder.
    Run("DisplayMenu(0)");
    core_->SetHeldCursor(nullptr);
    root_->SetHeldObject(nullptr, false);
    if (CWidget* shelf = root_->GetRootContainer()->FindByName("Shelf")) {
      root_->GetRootContainer()->RemoveChild(shelf);
      delete shelf;
    }
    core_->RunFrames(1);
  }
}

// A save item on a menu page tells the active interface's script, as the
// page draws its thumbnail, which area it shows; that script may change the
// page under the walk: show another page, build the page again, delete the
// item after the thumbnail or add items. The page draws what is left.
TEST_F(GameInterfaceTest, AThumbnailsScriptMayChangeThePageBeingDrawn) {
  struct Case {
    const char* what;
    const char* onArea;  // run once, as the thumbnail is drawn
    const char* left;    // the page's items afterwards
  } const cases[] = {
      {"another page shown", "ActivatePage(GetMenuPtr(), 'Other')", ""},
      {"the page built again", "RefreshPage(GetMenuPtr(), 'Main')", ""},
      {"the item after it deleted", "DestroyItemByName('Coin')", "Slot;"},
      {"items added",
       "for i = 1, 6 do CreateSprItem('Extra' .. i, 'Spr\\\\Key.spr', -1, 0.1, 0.1, 0) "
       "AddItemMenu(GetMenuPtr(), 'Main', 'Extra' .. i) end",
       "Slot;Coin;Extra1;Extra2;Extra3;Extra4;Extra5;Extra6;"},
  };
  PutData("Scp/BUILDMENU.scp", "BUILDMENU = {}\nfunction BUILDMENU:Initialize() return 1 end\n");
  PutData("Scp/PAGE.scp", "PAGE = {}\nfunction PAGE:Initialize() return 1 end\n");
  const std::vector<uint8_t> black(size_t(64) * 48 * 3, 0);
  PutData("Pic/main.jpg", hnm_tools::EncodeJpeg(black.data(), 64, 48));
  Start(false, new CGameSaveManager());
  ASSERT_TRUE(core_->BuildMenu()) << Captured();
  Run(R"(CreatePageMenu(GetMenuPtr(), "Main", "Pic\\main.jpg", "Scp\\PAGE.scp", ""))"
      R"( CreatePageMenu(GetMenuPtr(), "Other", "Pic\\main.jpg", "Scp\\PAGE.scp", ""))");
  Run("function INTERFACE.ActionNotify(name, event, data, value)\n"
      "  if event == 'DisplayArea' then\n"
      "    area = 'told'\n"
      "    if onArea then local f = onArea onArea = nil f() end\n"
      "  end\n"
      "  return 1\n"
      "end\n");
  CPage* main = core_->GetMenu()->FindPagePtr("Main");
  ASSERT_NE(main, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Run("ActivatePage(GetMenuPtr(), 'Main') CreateSaveItem('Slot', 0.1, 0.1) "
        "CreateSprItem('Coin', 'Spr\\\\Key.spr', -1, 0.5, 0.5, 0) "
        "AddItemMenu(GetMenuPtr(), 'Main', 'Slot') AddItemMenu(GetMenuPtr(), 'Main', 'Coin') "
        "onArea = function() " +
        std::string(c.onArea) + " end DisplayMenu(1)");
    core_->RunFrames(3);
    EXPECT_EQ(Take("area"), "told") << Captured();
    std::string left;
    for (const CWatch<CItem>& item : main->GetItems()) left += item->GetName() + ";";
    EXPECT_EQ(left, c.left);
    Run("DisplayMenu(0) onArea = nil");
    for (const char* name : {"Slot", "Coin", "Extra1", "Extra2", "Extra3", "Extra4", "Extra5", "Extra6"})
      Run(std::string("DestroyItemByName('") + name + "')");
    core_->RunFrames(1);
  }
}

TEST_F(GameInterfaceTest, TheHeadsUpWindowsAreLentAndGivenBack) {
  Start(false);
  EXPECT_EQ(Command("DisplayText", "12"), "1");
  EXPECT_EQ(Command("DisplayPoison", "1"), "1");
  EXPECT_EQ(Command("DisplayToolBox", "1"), "<none>");
  root_->DisplayBackToGame(true);
  auto* screen = new CWidgetContainer("Borrower", 0, 0, 1, 1, 0, -1, true, false);
  HudState state;
  root_->SaveHudState(screen, state);
  EXPECT_EQ(screen->GetChildren().size(), 20u) << "each window once";
  EXPECT_EQ(state.dialogue1, 1);
  EXPECT_EQ(state.backToGame, 1);
  EXPECT_EQ(state.poison, 1);
  EXPECT_EQ(state.toolsBox, 1);
  EXPECT_EQ(state.dialogAreaKind, 0);

  root_->HideHud();
  EXPECT_FALSE(root_->GetPoisonGauge()->IsDrawn());
  root_->RestoreHudState(screen, state, false);
  EXPECT_TRUE(screen->GetChildren().empty());
  delete screen;  // owns none of them any more
  EXPECT_TRUE(root_->GetPoisonGauge()->IsDrawn());
  EXPECT_TRUE(root_->GetToolWindow(3)->IsDrawn());
  EXPECT_TRUE(root_->GetToolWindow(3)->IsEnabled());
  EXPECT_FALSE(root_->GetToolWindow(CGameInterface::kToolsBoxFade)->IsDrawn());
  EXPECT_TRUE(root_->GetDialogArea(0)->IsDrawn());
  EXPECT_STREQ(root_->GetAreaText()->GetText(), "Twelve");
  core_->RunFrames(2);
}

TEST_F(GameInterfaceTest, TextCommandsAnswerAsTheScriptsExpect) {
  Start();
  struct Case {
    const char* name;
    const char* argument;  // "<none>": no argument at all
    const char* answer;
  };
  const Case cases[] = {
      {"isinqcm", "", "0"},
      {"ISINQCM", "", "0"},
      {"IsCursorVisible", "", "1"},
      {"InventoryEnabled", "2", "<none>"},
      {"DisplayUselessManip", "", "0"},
      {"HasEnoughItem", "Key", "0"},
      {"Book", "<none>", "<none>"},
      {"Book", "Anything", "0"},
      {"ShowTool", "<none>", "<none>"},
      {"NoSuchCommand", "", "<none>"},
      {"CreateTextWidget", "<none>", "<none>"},
      {"DestroyWidget", "Nothing", "0"},
  };
  for (const Case& c : cases) {
    const bool none = std::string(c.argument) == "<none>";
    const char* answer = root_->Command(c.name, none ? nullptr : c.argument);
    EXPECT_EQ(std::string(answer ? answer : "<none>"), c.answer) << c.name << " " << c.argument;
  }
  EXPECT_TRUE(root_->IsInventoryEnabled()) << "2 leaves the flag";
  EXPECT_EQ(Command("InventoryEnabled", "0"), "<none>");
  EXPECT_FALSE(root_->IsInventoryEnabled());

  // Info texts.
  auto info = [this]() {
    auto* text = dynamic_cast<CTxtItem*>(root_->GetInfoBand()->GetItem());
    return std::string(text ? text->GetText() : "<none>");
  };
  EXPECT_EQ(Command("DisplayMultipleInfo", "12 -1 -1 -1"), "1");
  EXPECT_EQ(info(), "Twelve");
  EXPECT_EQ(Command("DisplayMultipleInfo", "12 3 14 -1"), "1");
  EXPECT_EQ(info(), "Twelve 3\r\nFourteen");
  EXPECT_EQ(Command("DisplayTakeInfo", "1000"), "1");
  EXPECT_EQ(info(), "Twelve 3\r\nFourteen");
  EXPECT_EQ(Command("DisplayTakeInfo", "9"), "1");
  EXPECT_EQ(info(), "Nine");
  EXPECT_TRUE(root_->GetInfoBand()->IsDrawn());
  EXPECT_EQ(Command("ClearInfo", ""), "1");
  EXPECT_FALSE(root_->GetInfoBand()->IsDrawn());

  // Dialogue texts.
  EXPECT_EQ(Command("DisplaySpecialText", "5 7 -2 9"), "1");
  EXPECT_STREQ(root_->GetAreaText()->GetText(), "Five\r\nSeven (2) and Nine");
  EXPECT_EQ(Command("DisplayTimedMessage", "14 3"), "1");
  EXPECT_EQ(Command("HasTimedMessage", ""), "1");
  RunFor(50);
  EXPECT_EQ(Command("HasTimedMessage", ""), "0");
  EXPECT_FALSE(root_->GetCurrentDialogArea()->IsShowing());

  // The poison gauge has 12 frames: the level is kept within 0 to 10.
  auto* gauge = dynamic_cast<CSprItem*>(root_->GetPoisonGauge()->GetItem());
  ASSERT_NE(gauge, nullptr);
  EXPECT_EQ(Command("SetPoison", "15"), "1");
  EXPECT_EQ(gauge->GetFrame(), 10);
  EXPECT_EQ(Command("SetPoison", "-3"), "1");
  EXPECT_EQ(gauge->GetFrame(), 0);

  // A text window made twice is there once, and goes.
  const char* widget = "NAME=Note X=100 Y=100 W=300 H=50 F=0 ID=12 R=255 G=0 B=0 HA=HA_LEFT";
  EXPECT_EQ(Command("CreateTextWidget", widget), "0");
  EXPECT_EQ(Command("CreateTextWidget", widget), "0");
  int notes = 0;
  for (CWidget* child : root_->GetRootContainer()->GetChildren()) notes += std::string(child->GetName()) == "Note";
  EXPECT_EQ(notes, 1);
  EXPECT_EQ(Command("ChangeWidgetGeometry", "NAME=Note X=512 Y=384 W=100 H=20"), "0");
  CWidget* note = root_->GetRootContainer()->FindByName("Note");
  ASSERT_NE(note, nullptr);
  EXPECT_FLOAT_EQ(note->GetX(), 0.5f);
  EXPECT_EQ(Command("DestroyWidget", "Note"), "0");
  EXPECT_EQ(root_->GetRootContainer()->FindByName("Note"), nullptr);
  // The heads-up windows are not free text windows: neither destroyed nor
  // replaced, since the interface goes on using them.
  EXPECT_EQ(Command("DestroyWidget", "Dialogue1"), "0");
  EXPECT_EQ(Command("CreateTextWidget", "NAME=InHand X=0 Y=0 W=10 H=10 ID=12"), "0");
  EXPECT_EQ(root_->GetRootContainer()->FindByName("Dialogue1"), root_->GetDialogArea(0));
  EXPECT_EQ(root_->GetRootContainer()->FindByName("InHand"), root_->GetInHandFrame());
  EXPECT_EQ(Command("DisplayText", "12"), "1");
  core_->RunFrames(1);

  // Choosing the current area again keeps its timed text; an unknown kind
  // selects the plain area and is kept as given.
  EXPECT_EQ(Command("DisplayTimedMessage", "14 60000"), "1");
  root_->SelectDialogArea(0);
  EXPECT_TRUE(root_->HasTimedText());
  root_->SelectDialogArea(5);
  EXPECT_EQ(root_->GetDialogAreaKind(), 5);
  EXPECT_EQ(root_->GetCurrentDialogArea(), root_->GetDialogArea(0));
  EXPECT_FALSE(root_->HasTimedText());

  EXPECT_EQ(Command("BackupScore", "42"), "1");
  EXPECT_EQ(Command("GetBackupScore", ""), "1");
  float score = 0;
  GetScriptVarFloat("nBackupScore", &score);
  EXPECT_FLOAT_EQ(score, 42.0f);
}

TEST_F(GameInterfaceTest, ALongTextScrollsBetweenItsFirstAndLastLines) {
  Start();
  std::string text;
  for (int i = 0; i < 12; ++i) text += "Line of a long letter number " + std::to_string(i) + "\r\n";
  EXPECT_EQ(Command("SetScrollTextMaxLines", "4"), "1");
  EXPECT_EQ(Command("SetScrollTextSpeed", "3"), "1");
  EXPECT_EQ(Command("SetScrollText", text.c_str()), "1");
  EXPECT_EQ(Command("ShowScrollers", "1"), "1");
  root_->UpdateScrollers();
  const int lines = root_->GetScrollLineCount();
  ASSERT_GT(lines, 4);
  EXPECT_EQ(root_->GetAreaText()->verticalAlignment, 0) << "more lines than fit: from the top";
  CWidget* up = root_->GetScrollButton(0);
  CWidget* down = root_->GetScrollButton(1);
  CWidget* first = root_->GetScrollButton(2);
  CWidget* last = root_->GetScrollButton(3);
  EXPECT_FALSE(up->IsEnabled());
  EXPECT_TRUE(down->IsEnabled());
  root_->ScrollText(down);
  EXPECT_EQ(root_->GetScrollFirstLine(), 3);
  EXPECT_EQ(root_->GetAreaText()->firstLine, 3);
  root_->ScrollText(last);
  EXPECT_EQ(root_->GetScrollFirstLine(), lines - 2);
  root_->ScrollText(down);
  EXPECT_EQ(root_->GetScrollFirstLine(), lines - 2) << "never past the last two lines";
  root_->UpdateScrollers();
  EXPECT_TRUE(up->IsEnabled());
  EXPECT_FALSE(last->IsEnabled());
  root_->ScrollText(up);
  EXPECT_EQ(root_->GetScrollFirstLine(), lines - 5);
  root_->ScrollText(first);
  EXPECT_EQ(root_->GetScrollFirstLine(), 0);
  core_->RunFrames(2);

  // A text that fits is centred; none disables the buttons.
  EXPECT_EQ(Command("SetScrollText", "Short"), "1");
  EXPECT_EQ(root_->GetAreaText()->verticalAlignment, 2);
  EXPECT_EQ(Command("SetScrollText", ""), "1");
  EXPECT_FALSE(down->IsEnabled());
  EXPECT_EQ(root_->GetScrollLineCount(), 0);
}

// A save slot in the root interface's tree: the game's save manager tells
// the interface's script the area shown each time the slot is drawn, at
// once. The script starts a new game, which builds the interface again and
// deletes the tree being drawn: the drawing stops there, and the next frames
// draw the new tree.
TEST_F(GameInterfaceTest, ASaveSlotWhoseDrawingStartsANewGameEndsTheTreesDrawing) {
  saves_ = new CGameSaveManager();
  Start(false);
  auto* slot = new CSaveItem();
  ASSERT_TRUE(slot->Create("Slot", 0.1f, 0.1f));
  auto* widget = dynamic_cast<CWidget*>(NewInterfaceWidget("Slot", 0.1f, 0.1f, 0.2f, 0.2f, false));
  ASSERT_NE(widget, nullptr);
  widget->SetItem(slot);
  // Another widget after it: the tree's drawing goes on past the slot.
  auto* container = dynamic_cast<CWidgetContainer*>(root_->GetRoot());
  ASSERT_NE(container, nullptr);
  container->AddChild(widget, true);
  ASSERT_GE(container->GetChildren().size(), 2u);
  Run("newGames = 0\n"
      "function INTERFACE.ActionNotify(name, event, data, value)\n"
      "  if event == 'DisplayArea' and newGames == 0 then newGames = 1 ReInitGame() end\n"
      "  return 1\n"
      "end\n");
  core_->RunFrames(1);
  Run("r_ = newGames");
  std::string games;
  GetScriptVarString("r_", &games);
  EXPECT_EQ(games, "1") << Captured();
  ASSERT_EQ(root_, core_->GetRootInterface());
  auto* rebuilt = dynamic_cast<CWidgetContainer*>(root_->GetRoot());
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_EQ(rebuilt->FindByName("Slot"), nullptr);
  core_->RunFrames(2);
}


// A script the root interface tells may start a new game, which makes the
// root's windows anew: the hovered window's leave, told as the retort
// choices show (the choices are then not shown), and the taken object's own
// notice of the pointer over its frame, told from the frame's update. The
// root goes on with its new windows.
struct NewGameCase {
  const char* what;
  const char* told;  // what the script hears when it starts the new game
};

class GameInterfaceNewGameTest : public GameInterfaceTest, public ::testing::WithParamInterface<NewGameCase> {};

TEST_P(GameInterfaceNewGameTest, AScriptTheRootTellsMayStartANewGameUnderIt) {
  const NewGameCase& c = GetParam();
  PutData("Scp/Interface.scp",
          "INTERFACE = {}\nfunction INTERFACE:Initialize() return 1 end\n"
          "function INTERFACE.ActionNotify(name, event, data, value) return 1 end\n"
          "function Told(what)\n"
          "  if armed == what then armed = nil newGames = (newGames or 0) + 1 ReInitGame() end\nend\n"
          "function INTERFACE.WidgetNotify(widget, event, item, text) Told(event) end\n"
          "function INTERFACE.SpriteNotify(sprite, over, click) Told('Sprite') end\n");
  Start();
  if (std::string(c.told) == "Leave") {
    Pointer(500, 300, 0, false);  // the pointer over the root's window
    for (const char* command : {"StartDial|Scp\\DIAL.scp", "AddSpeaker|Player 255 255 0", "AddSubject|Key 20 1",
                                "AddSubjectRetort|Key Player 20"}) {
      const std::string text = command;
      const size_t bar = text.find('|');
      core_->SendCommand(text.substr(0, bar).c_str(), text.substr(bar + 1).c_str());
    }
    Run("armed = 'Leave'");
    core_->SendCommand("ProposeSubjects", "");
  } else {
    // A run-time sprite a script told to notify the root, shown as the
    // object just taken, under the pointer.
    auto* coin = new CSprItem();
    ASSERT_TRUE(coin->Create("Coin", "Spr\\Key.spr", -1, 0.5f, 0.5f, 1024, 768, false, true)) << Captured();
    core_->RegisterItem(coin);
    coin->SetScriptHandle(root_->GetScriptHandle());
    coin->SetNotify(true, root_);
    workshop_.taken = coin;
    EXPECT_EQ(Command("AddItemToInventory", "Coin"), "1");
    EXPECT_EQ(Command("DisplayTakenObject", "1"), "1");
    workshop_.taken = nullptr;
    core_->RunFrames(1);
    Run("armed = 'Sprite'");
    Pointer(960, 100, 0, false);
  }
  core_->RunFrames(3);
  float newGames = 0;
  GetScriptVarFloat("newGames", &newGames);
  EXPECT_EQ(newGames, 1.0f) << "the new game started";
  ASSERT_NE(root_->GetCurrentDialogArea(), nullptr) << "the root's windows were made anew";
  EXPECT_FALSE(root_->GetDialogArea(2)->IsShowing());
  EXPECT_EQ(root_->GetTakenFrame()->GetItem(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Told, GameInterfaceNewGameTest,
                         ::testing::Values(NewGameCase{"the leave as the choices show", "Leave"},
                                           NewGameCase{"the taken object's pointer notice", "Sprite"}));

}  // namespace
