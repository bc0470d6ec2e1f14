// The workshop on the real headless device, driven by the mouse through the
// window: a taken object appears in the storage and goes into a cell, pages
// turn, a tool applied to the zoomed object combines it by the game's rules,
// the bin takes throwable objects only, and drags that end on no target
// neither lose nor duplicate an object.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/base/input.h"
#include "engine/core/core.h"
#include "engine/items/spw_item.h"
#include "engine/items/warp_item.h"
#include "engine/items/zone_item.h"
#include "engine/script/script_manager.h"
#include "engine/scriptapi/script_api.h"
#include "engine/ui/picture_items.h"
#include "engine/ui/sprite_item.h"
#include "engine/ui/widget.h"
#include "game/core/combi_manager.h"
#include "game/core/game_core.h"
#include "game/core/game_dialog_manager.h"
#include "game/core/game_save_manager.h"
#include "game/interface/atelier_books.h"
#include "game/interface/atelier_interface.h"
#include "game/interface/atelier_state.h"
#include "game/interface/game_interface.h"
#include "game/interface/hud_windows.h"
#include "game/interface/workshop_link.h"
#include "tests/game/core/fake_clock.h"
#include "tests/support/core_fixture.h"
#include "tests/support/pointer_input.h"
#include "tools/files/strtable_writer.h"
#include "tools/sprite/sprite_writer.h"
#include "tools/video/hnm_writer.h"

namespace atelier_screen_test {

using ProbeGameCore = coretest::CProbeCoreOf<CGameCore>;
// The root interface's texts use font 1.
const CFontTableEntry kAtelierFonts[2] = {{"DejaVu Sans", -32, 700, 0, 0, 0}, {"DejaVu Sans", -24, 700, 0, 0, 0}};

// A sprite of `frames` frames of w x h pixels, each of its own colour
// unless one is given, drawn at (x, y) from the item's position.
std::vector<uint8_t> Sprite(int frames, int w, int h, int x = 0, int y = 0, uint32_t rgb = 0) {
  std::vector<tools::SpriteFrame> list;
  for (int f = 0; f < frames; ++f) {
    tools::SpriteFrame frame;
    frame.exportX = x;
    frame.exportY = y;
    frame.picture.width = w;
    frame.picture.height = h;
    frame.picture.argb.assign(size_t(w) * size_t(h), 0xFF000000u | (rgb ? rgb : uint32_t(0x203040 * (f + 1))));
    list.push_back(frame);
  }
  return tools::BuildSprite(list);
}

const char* const kObjects[] = {"Ail",           "PerruqueLongue", "PerruqueCourte", "Moustaches",
                                "MedaillonRunes", "MedaillonSIDH", "ToolLoupe",      "ToolCiseaux",
                                "ToolPince",     "Quatrain",       "RecetteCremeTeintee", "NotesMoine",
                                "Plan"};

class AtelierScreenTest : public coretest::CoreDataFixture {
 protected:
  AtelierScreenTest() : CoreDataFixture("atelier") {}

  void SetUp() override {
    CoreDataFixture::SetUp();
    // The game's own screen space, 1024 x 768.
    coretest::WriteCoreData(dir_.path() / "home", "bScreenResolution=2\r\n");
    InstallScriptApi();
    RegisterAtelier();
    const std::string table = "= {}\nfunction %:Initialize() return 1 end\n";
    const auto script = [&](const std::string& name) {
      std::string text = name + table;
      text.replace(text.find('%'), 1, name);
      return text;
    };
    PutData("Scp/Interface/Atelier.scp", script("ATELIER"));
    PutData("Scp/Interface/AtelierInterface.scp", script("ATELIERINTERFACE"));
    // The root's tools and the workshop's buttons.
    for (const char* file : {"I_fond_outils", "I_pince", "I_ciseaux", "I_loupe", "I_compas", "I_scalpel", "I_crayon",
                             "I_outil_apparition", "I_Poubelle", "I_onglet_Cafarnaum", "I_Quitter_inventaire",
                             "I_retourmenu", "I_ecran_zoom", "I_interaction", "I_onglet1", "I_onglet2", "I_onglet3"})
      PutData(std::string("SPR/") + file + ".SPR", Sprite(4, 40, 40));
    for (const char* object : kObjects) PutData(std::string("SPR/O_") + object + ".SPR", Sprite(6, 40, 40));
    // The notebook's tabs side by side under the avatar.
    for (int k = 1; k <= 5; ++k)
      PutData("SPR/I_onglet" + std::to_string(k) + "_carnet.SPR", Sprite(4, 40, 40, 560 + 60 * k, 620));
    for (const char* file : {"I_Fond_Carnet", "I_quitter_carnet", "I_carnet_precedent", "I_carnet_Suivant"})
      PutData(std::string("SPR/") + file + ".SPR", Sprite(4, 40, 40));
  }
  void TearDown() override {
    GetAtelierState().Reset();
    core_ = nullptr;
    CoreDataFixture::TearDown();
    SetWorkshopLink(nullptr);
    SetNotebookLink(nullptr);
    g_mouse.buttons = 0;
  }

  // Starts the game core with its root interface and the objects' run-time
  // items (the scripts make them in play), with the tool box available.
  void Start() {
    core_ = new ProbeGameCore();
    SetCoreInstance(core_);
    root_ = new CGameInterface(1024, 768);
    CCoreCreateParams params = Params(root_);
    params.saveManager = saves_;
    params.fontCount = 2;
    params.fontTable = kAtelierFonts;
    ASSERT_TRUE(core_->Create(&params)) << Captured();
    ResetWorkshop();
    for (const char* object : kObjects) {
      auto* item = new CSprItem();
      ASSERT_TRUE(item->Create(object, (std::string("SPR\\O_") + object + ".SPR").c_str(), -1, 0.0f, 0.0f, 800, 600,
                               false, false))
          << object;
      core_->RegisterItem(item);
    }
    GetAtelierState().SetWorkshopVar(CAtelierState::kToolBoxVar, 1);
    core_->keepPixels = false;
    core_->RunFrames(2);
  }
  // The scripts' command when an object is taken in a scene: it joins the
  // workshop's storage.
  void Take(const char* object) { root_->ExecuteCommand("AddItemToInventory", object); }
  void Open() {
    core_->CreateScreen("Atelier");
    core_->RunFrames(3);
    atelier_ = dynamic_cast<CAtelierInterface*>(core_->GetActiveInterface());
    ASSERT_NE(atelier_, nullptr) << Captured();
  }

  // The pointer at a point of the 1024 x 768 space, a button changing.
  void Pointer(int x, int y, int button, bool down) {
    coretest::PointerAt(*core_, x, y, 1024, 768, button, down);
    core_->RunFrames(1);
  }
  void Click(int x, int y, int button = 1) {
    Pointer(x, y, 0, false);
    Pointer(x, y, button, true);
    Pointer(x, y, button, false);
  }
  static std::pair<int, int> Cell(int column, int row) { return {184 + 96 * column + 44, 186 + 96 * row + 44}; }
  void ClickCell(int column, int row) {
    const auto [x, y] = Cell(column, row);
    Click(x, y);
  }
  void ClickStorage() { Click(495, 92); }
  void ClickPageTab(int page) { Click(212 + 66 * page, 163); }
  void ClickMagnifier() { Click(88, 520); }
  void ClickScissors() { Click(122, 187); }
  void ClickZoomObject() { Click(371, 375); }
  void ClickBin() { Click(247, 72); }
  // The menus screen, which scripts open over the workshop.
  void PutMenus() {
    PutData("Scp/Interface/Menus.scp", "MENUS = {}\nfunction MENUS:Initialize() return 1 end\n");
    PutData("Scp/Interface/MenusInterface.scp",
            "MENUSINTERFACE = {}\nfunction MENUSINTERFACE:Initialize() return 1 end\n"
            "function MENUSINTERFACE:UnInitialize() return 1 end\n");
  }
  // A display rebuild asked by a script. The settings are remembered for
  // the whole process: each rebuild passes a value of its own.
  void Rebuild() {
    static int32_t extra = 5120;
    ++extra;
    const std::string call = "GfxEngineUpdate(1, 1, 1, 2, " + std::to_string(extra) + ")";
    ASSERT_EQ(core_->GetScriptManager().DoString(call.c_str()), 0);
    core_->RunFrames(2);
  }

  CWidget* Window(const char* name) { return atelier_ ? atelier_->FindWindow(name) : nullptr; }
  static const CAtelierState& State() { return GetAtelierState(); }

  FakeObjectClock clock_{1000};
  ProbeGameCore* core_ = nullptr;
  CGameInterface* root_ = nullptr;
  CAtelierInterface* atelier_ = nullptr;
  // The core's save manager (owned by the core); the engine's own when null.
  CSaveManager* saves_ = nullptr;
};

TEST_F(AtelierScreenTest, ATakenObjectGoesFromTheStorageIntoACellAndPagesTurn) {
  Start();
  Take("Ail");
  Open();
  ASSERT_NE(Window("objcaph(Ail 0)"), nullptr) << "the top of the pile";
  ClickStorage();
  EXPECT_EQ(State().GetObjectInHand().name, "Ail");
  EXPECT_TRUE(State().GetStorage().empty());
  EXPECT_NE(Window("voidcaph(0)"), nullptr);

  ClickCell(1, 2);
  EXPECT_FALSE(State().HasObjectInHand());
  EXPECT_EQ(State().GetCell(0, 1, 2).name, "Ail");
  ASSERT_NE(Window("objinv(Ail 1 2)"), nullptr);
  EXPECT_NE(Window("objinv(Ail 1 2)")->GetItem(), nullptr) << "the cell shows the object";

  ClickPageTab(1);
  EXPECT_EQ(State().GetCurrentPage(), 1);
  EXPECT_EQ(Window("objinv(Ail 1 2)"), nullptr);
  EXPECT_NE(Window("voidinv(1 2)"), nullptr);
  ClickPageTab(0);
  EXPECT_EQ(State().GetCurrentPage(), 0);
  EXPECT_NE(Window("objinv(Ail 1 2)"), nullptr);
}

TEST_F(AtelierScreenTest, WhileABoxShowsOverTheWorkshopTheMouseReachesOnlyTheBox) {
  PutData("SPR/Box.SPR", Sprite(1, 400, 300, 0, 0, 0x808080));
  Start();
  Open();
  ASSERT_EQ(core_->GetScriptManager().DoString("ShowMessageTBox(0, 'SPR\\\\Box.SPR', 'Sure?', 1, 1)"), 0);
  core_->RunFrames(1);
  ASSERT_TRUE(atelier_->IsMessageBoxShown()) << Captured();
  // A right click on the box would leave the workshop: it stays, with its box.
  Click(512, 384, 2);
  core_->RunFrames(2);
  EXPECT_EQ(core_->GetActiveInterface(), atelier_);
  EXPECT_TRUE(atelier_->IsMessageBoxShown());
  ASSERT_EQ(core_->GetScriptManager().DoString("CloseMessageBox()"), 0);
  Click(512, 384, 2);
  core_->RunFrames(2);
  EXPECT_NE(core_->GetActiveInterface(), atelier_);
}

TEST_F(AtelierScreenTest, AToolOnTheZoomedObjectCombinesItByTheRules) {
  Start();
  Take("PerruqueLongue");
  Open();
  ClickStorage();
  ClickCell(0, 0);
  ASSERT_EQ(State().GetCell(0, 0, 0).name, "PerruqueLongue");

  ClickMagnifier();
  ASSERT_EQ(State().GetObjectInHand().name, "ToolLoupe");
  ClickCell(0, 0);
  ASSERT_TRUE(atelier_->IsZoomOpen());
  ClickMagnifier();  // the magnifier goes back to the box
  EXPECT_FALSE(State().HasObjectInHand());
  ClickScissors();
  ASSERT_EQ(State().GetObjectInHand().name, "ToolCiseaux");

  ClickZoomObject();
  const int32_t pending = atelier_->GetPendingCombination();
  ASSERT_NE(pending, -1);
  CCombiManager& combis = core_->GetCombiManager();
  EXPECT_EQ(combis.GetRuleName(pending), "CombiPerruque");
  EXPECT_FALSE(atelier_->IsNotBusy());
  // The combination under way is in the saved combinations.
  FILE* saved = std::tmpfile();
  ASSERT_TRUE(combis.Save(saved));
  std::rewind(saved);
  CCombiManager reloaded;
  ASSERT_TRUE(reloaded.Load(saved));
  std::fclose(saved);
  EXPECT_EQ(reloaded.GetRuleName(pending), "CombiPerruque");

  // Clicks while busy do nothing.
  ClickZoomObject();
  EXPECT_EQ(atelier_->GetPendingCombination(), pending);
  clock_.Advance(CAtelierInterface::kBusyMs + 1);
  core_->RunFrames(2);
  EXPECT_TRUE(atelier_->IsNotBusy());
  EXPECT_FALSE(atelier_->IsZoomOpen());
  EXPECT_EQ(atelier_->GetPendingCombination(), -1);
  EXPECT_TRUE(combis.GetPendingCombinations().empty());
  EXPECT_TRUE(State().GetCell(0, 0, 0).name.empty()) << "the wig is used up";
  ASSERT_EQ(State().GetStorage().size(), 2u);
  EXPECT_EQ(State().GetStorage()[0].name, "Moustaches");
  EXPECT_EQ(State().GetStorage()[1].name, "PerruqueCourte");
  EXPECT_FALSE(State().HasObjectInHand()) << "the scissors went back";
  EXPECT_EQ(atelier_->GetCurrentTool(), 0);
  EXPECT_NE(Window("voidinv(0 0)"), nullptr);
}

TEST_F(AtelierScreenTest, AReversibleCombinationReplacesTheZoomedObjectAtOnce) {
  Start();
  Take("MedaillonRunes");
  Open();
  ClickStorage();
  ClickCell(3, 1);
  const int32_t oldId = State().GetCell(0, 3, 1).id;
  ClickMagnifier();
  ClickCell(3, 1);
  ClickMagnifier();
  ASSERT_TRUE(atelier_->IsZoomOpen());
  ASSERT_FALSE(State().HasObjectInHand());

  ClickZoomObject();  // with the bare hand
  EXPECT_EQ(State().GetCell(0, 3, 1).name, "MedaillonSIDH");
  EXPECT_NE(State().GetCell(0, 3, 1).id, oldId);
  EXPECT_EQ(atelier_->GetPendingCombination(), -1);
  EXPECT_TRUE(atelier_->IsNotBusy());
  EXPECT_TRUE(atelier_->IsZoomOpen());
  EXPECT_EQ(State().CountObjects(), 1u);
  Click(600, 700, 2);  // the right click closes the zoom view
  EXPECT_FALSE(atelier_->IsZoomOpen());
  EXPECT_NE(Window("objinv(MedaillonSIDH 3 1)"), nullptr);
}

TEST_F(AtelierScreenTest, TheBinTakesThrowableObjectsOnly) {
  Start();
  Take("PerruqueLongue");
  Take("Ail");
  Open();
  ClickStorage();
  ASSERT_EQ(State().GetObjectInHand().name, "Ail");
  ClickBin();
  EXPECT_FALSE(State().HasObjectInHand());
  EXPECT_FALSE(State().IsObjectInWorkshop("Ail"));

  ClickStorage();
  ASSERT_EQ(State().GetObjectInHand().name, "PerruqueLongue");
  ClickBin();
  EXPECT_EQ(State().GetObjectInHand().name, "PerruqueLongue") << "refused, the object stays in hand";
  EXPECT_EQ(atelier_->GetPendingVoiceLine(), -1) << "the refusal line was played";
  EXPECT_EQ(State().CountObjects(), 1u);
}

TEST_F(AtelierScreenTest, DragsEndingOnNoTargetNeitherLoseNorDuplicate) {
  Start();
  for (const char* object : {"Ail", "PerruqueLongue", "MedaillonRunes"}) Take(object);
  Open();
  ClickStorage();
  ClickCell(0, 0);
  ClickStorage();
  ASSERT_TRUE(State().HasObjectInHand());
  const size_t count = State().CountObjects();
  ASSERT_EQ(count, 3u);

  // Background, notebook drop zone, score, avatar, the empty pile, the
  // occupied cell, a page tab, the store-all button and the zoom's place
  // while it is closed.
  const std::pair<int, int> places[] = {{600, 700}, {640, 300}, {780, 530}, {900, 300}, {495, 92},
                                        Cell(0, 0), {278, 163}, {414, 74},  {371, 375}, {1000, 10}};
  for (const auto& [x, y] : places) {
    Click(x, y);
    EXPECT_EQ(State().CountObjects(), count) << x << "," << y;
    Pointer(x + 5, y + 5, 1, true);  // a press here, the release elsewhere
    Pointer(20, 740, 1, false);
    EXPECT_EQ(State().CountObjects(), count) << x << "," << y;
  }
  // Whatever the store-all button moved, nothing is twice anywhere.
  for (const char* object : {"Ail", "PerruqueLongue", "MedaillonRunes"})
    EXPECT_EQ(State().CountObjectInWorkshop(object), 1) << object;

  // Leaving keeps the object in hand; the root shows it.
  const std::string held = State().GetObjectInHand().name;
  Click(600, 700, 2);
  core_->RunFrames(2);
  EXPECT_NE(core_->GetActiveInterface(), atelier_);
  EXPECT_EQ(State().GetObjectInHand().name, held);
  EXPECT_EQ(State().CountObjects(), count);
}

// A script that stops the workshop while the zoom view holds the pile's
// top object: the object goes back to the pile.
TEST_F(AtelierScreenTest, StoppingTheWorkshopPutsTheZoomedStorageObjectBack) {
  Start();
  Take("Ail");
  Open();
  ClickMagnifier();
  ClickStorage();
  ASSERT_TRUE(atelier_->IsZoomOpen());
  ASSERT_TRUE(State().GetStorage().empty());
  core_->CloseTopScreen();
  core_->RunFrames(2);
  EXPECT_NE(core_->GetActiveInterface(), atelier_);
  ASSERT_EQ(State().GetStorage().size(), 1u);
  EXPECT_EQ(State().GetStorage().front().name, "Ail");
  EXPECT_FALSE(State().HasObjectInHand()) << "the magnifier went back to its box";
}

// Scripts that end the workshop while its own code runs: its script's
// update (the workshop goes on to the end of its update), its script's start
// while the screen loads. The input comes back to play at once, the
// workshop is deleted once its code has returned, and the next frames run.
TEST_F(AtelierScreenTest, TheWorkshopEndedByItsScriptUnderItsOwnUpdateOrLoadIsDeletedAfterIt) {
  PutData("Scp/Interface/AtelierInterface.scp",
          "ATELIERINTERFACE = {}\n"
          "function ATELIERINTERFACE:Initialize() if stopOnLoad then StopPuzzleIm() end return 1 end\n"
          "function ATELIERINTERFACE.Update(t) if stopNow then stopNow = nil StopPuzzleIm() end return 1 end\n");
  Start();
  Open();
  ASSERT_EQ(core_->GetScriptManager().DoString("stopNow = 1"), 0);
  core_->RunFrames(2);
  EXPECT_EQ(core_->GetTopScreen(), nullptr);
  EXPECT_EQ(core_->GetActiveInterface(), root_);

  ASSERT_EQ(core_->GetScriptManager().DoString("stopOnLoad = 1"), 0);
  core_->CreateScreen("Atelier");
  core_->RunFrames(3);
  EXPECT_EQ(core_->GetTopScreen(), nullptr);
  EXPECT_EQ(core_->GetActiveInterface(), root_);
  EXPECT_TRUE(core_->GetScreenStack().empty());
  // The workshop opens again as usual.
  ASSERT_EQ(core_->GetScriptManager().DoString("stopOnLoad = nil"), 0);
  Open();
  core_->RunFrames(2);
}

// The root's script, told of a workshop operation, may pull something from
// under it: a new game, started when a combination earns its bonus, makes
// the combinations anew; a stop of the workshop, when a page turns or a tool
// goes back to its box at a command of a script that the core runs outside
// the screens' code (as it runs a level's start), ends the workshop at
// once. The operation stops there and play goes on.
struct ToldCase {
  enum Operation { kCombination, kBookCommand, kToolCommand };
  const char* what;
  Operation operation;
  const char* told;    // the event of the root's ActionNotify that acts
  const char* action;  // what its script then does
};

class AtelierToldTest : public AtelierScreenTest, public ::testing::WithParamInterface<ToldCase> {};

TEST_P(AtelierToldTest, WhatTheRootsScriptIsToldOfMayEndTheGameOrTheWorkshopUnderIt) {
  const ToldCase& c = GetParam();
  PutData("Scp/Interface.scp",
          "INTERFACE = {}\nfunction INTERFACE:Initialize() return 1 end\n"
          "function INTERFACE.ActionNotify(name, event, data, value)\n"
          "  if armed == event then armed = nil acted = 1 Act() end\n  return 1\nend\n");
  Start();
  CScriptManager& scripts = core_->GetScriptManager();
  ASSERT_EQ(scripts.DoString((std::string("function Act() ") + c.action + " end armed = nil").c_str()), 0);
  const std::string arm = std::string("armed = '") + c.told + "' ";
  if (c.operation == ToldCase::kCombination) {
    // The scissors on the zoomed long wig.
    Take("PerruqueLongue");
    Open();
    ClickStorage();
    ClickCell(0, 0);
    ClickMagnifier();
    ClickCell(0, 0);
    ClickMagnifier();
    ClickScissors();
    ASSERT_EQ(State().GetObjectInHand().name, "ToolCiseaux");
    ASSERT_EQ(scripts.DoString(arm.c_str()), 0);
    ClickZoomObject();
    EXPECT_EQ(atelier_->GetPendingCombination(), -1);
    EXPECT_TRUE(core_->GetCombiManager().GetPendingCombinations().empty());
  } else {
    ASSERT_EQ(scripts.DoString("nJour = 0"), 0);
    Open();
    if (c.operation == ToldCase::kToolCommand) {
      ClickMagnifier();
      ASSERT_EQ(State().GetObjectInHand().name, "ToolLoupe");
    }
    const char* command = c.operation == ToldCase::kBookCommand ? "OpenBookP23P24" : "UndoDragTool";
    ASSERT_EQ(scripts.DoString((arm + "r = SendCommandInterface('" + command + "', '')").c_str()), 0);
    // The workshop went under its own command: the command answers nothing.
    std::string answer = "unset";
    GetScriptVarString("r", &answer);
    EXPECT_TRUE(answer.empty()) << answer;
    EXPECT_EQ(core_->GetTopScreen(), nullptr);
    EXPECT_EQ(core_->GetActiveInterface(), root_);
  }
  float acted = 0;
  GetScriptVarFloat("acted", &acted);
  EXPECT_EQ(acted, 1.0f) << c.what;
  core_->RunFrames(3);
  if (c.operation != ToldCase::kCombination) Open();
  core_->RunFrames(2);
}

INSTANTIATE_TEST_SUITE_P(
    Told, AtelierToldTest,
    ::testing::Values(ToldCase{"a new game at a combination's bonus", ToldCase::kCombination, "Bonus", "ReInitGame()"},
                      ToldCase{"a stop at a page turned", ToldCase::kBookCommand, "SoundEvent", "StopPuzzleIm()"},
                      ToldCase{"a stop at a tool put back", ToldCase::kToolCommand, "SoundEvent", "StopPuzzleIm()"}));

// A new game started while the workshop is open rebuilds the play
// interface's windows, which the workshop had borrowed and draws, and which
// a second screen over it (as the gallery does) borrowed too: they come
// back to the play interface from both before they go, and the workshop
// draws on and closes without them.
TEST_F(AtelierScreenTest, ANewGameWithTheWorkshopOpenTakesThePlayWindowsBackFirst) {
  Start();
  Open();
  core_->RunFrames(2);
  CWidget* area = root_->GetCurrentDialogArea();
  ASSERT_NE(area, nullptr);
  const auto& children = atelier_->GetRootContainer()->GetChildren();
  ASSERT_NE(std::find(children.begin(), children.end(), area), children.end()) << "lent to the workshop";
  CWidgetContainer second("Second", 0.0f, 0.0f, 1.0f, 1.0f, 0, -1, false, false);
  HudState state{};
  root_->SaveHudState(&second, state);
  ASSERT_FALSE(second.GetChildren().empty());
  const size_t withThem = children.size();
  ASSERT_EQ(core_->GetScriptManager().DoString("newGame = ReInitGame()"), 0);
  EXPECT_LT(children.size(), withThem);
  EXPECT_TRUE(second.GetChildren().empty());
  core_->RunFrames(3);
  core_->CloseTopScreen();
  core_->RunFrames(3);
  EXPECT_EQ(core_->GetActiveInterface(), root_);
  ASSERT_NE(root_->GetCurrentDialogArea(), nullptr);
}

// The display rebuilt while the menus cover the workshop: the workshop's
// pictures of the objects are copies of the objects' run-time items, whose
// sprites the rebuild lets go. The covered workshop lets go of them too and
// loads its own, and draws them once the menus close.
TEST_F(AtelierScreenTest, TheDisplayRebuiltUnderTheMenusGivesTheCoveredWorkshopItsPicturesBack) {
  PutMenus();
  Start();
  Take("Ail");
  Take("Moustaches");
  Open();
  ClickStorage();
  ClickCell(1, 2);
  // One object in a cell, the other on the pile.
  const std::string inCell = State().GetCell(0, 1, 2).name;
  ASSERT_FALSE(inCell.empty());
  ASSERT_EQ(State().GetStorage().size(), 1u);
  const std::string windows[] = {"objinv(" + inCell + " 1 2)", "objcaph(" + State().GetStorage()[0].name + " 0)"};
  core_->CreateScreen("Menus");
  core_->RunFrames(3);
  ASSERT_NE(core_->GetActiveInterface(), atelier_);
  ASSERT_FALSE(core_->GetScreenStack().empty()) << "the workshop lies under the menus";
  Rebuild();
  ASSERT_EQ(core_->GetScriptManager().DoString("StopPuzzle()"), 0);
  core_->RunFrames(3);
  ASSERT_EQ(core_->GetActiveInterface(), atelier_);
  for (const std::string& name : windows) {
    CWidget* window = Window(name.c_str());
    ASSERT_NE(window, nullptr) << name;
    ASSERT_NE(window->GetItem(), nullptr) << name;
    EXPECT_GT(window->GetItem()->GetW(), 0.0f) << name << " shows its own picture";
  }
  EXPECT_EQ(Captured().find("Erreur( CSprItem \\ Refresh )"), std::string::npos) << Captured();
}

// The display rebuilt in play and while the root interface is held more
// than one way: as the screen that follows the pointer, under the open workshop, under
// the workshop and the menus over it. Each interface lets go of its
// display objects once and makes them again once: a picture in one of the
// root's windows comes back where it was.
TEST_F(AtelierScreenTest, TheDisplayRebuiltRemakesTheRootOnceHoweverItIsHeld) {
  PutMenus();
  const std::vector<uint8_t> grey(size_t(64) * 48 * 3, 0x60);
  PutData("Jpg/Marque.jpg", hnm_tools::EncodeJpeg(grey.data(), 64, 48));
  Start();
  auto* picture = new CJpegItem();
  ASSERT_TRUE(picture->Create("JPG_Marque", "Jpg\\Marque.jpg", nullptr, 0.25f, 0.5f)) << Captured();
  auto* window = new CWidget("Marque", 0.25f, 0.5f, -1.0f, -1.0f, 0, -1, true, false);
  window->SetItem(picture, kPlacementDefault, false);
  root_->GetRootContainer()->AddChild(window, false);
  const auto rebuildKeepsThePicture = [&](const char* held) {
    picture->SetPosition(0.25f, 0.5f);
    Rebuild();
    EXPECT_FLOAT_EQ(picture->GetX(), 0.25f) << held;
    EXPECT_FLOAT_EQ(picture->GetY(), 0.5f) << held;
    EXPECT_GT(picture->GetW(), 0.0f) << held;
  };

  rebuildKeepsThePicture("in play");
  core_->AttachScreenToCursor(root_, 0.0f, 0.0f);
  rebuildKeepsThePicture("following the pointer");
  core_->DetachCursorItems();
  Open();
  rebuildKeepsThePicture("under the workshop");
  core_->CreateScreen("Menus");
  core_->RunFrames(3);
  ASSERT_FALSE(core_->GetScreenStack().empty()) << "the workshop lies under the menus";
  rebuildKeepsThePicture("under the workshop and the menus");
}

// A script's picture that the core keeps among its run-time items and the
// root lists in its inventory is reached twice by a rebuild: it comes back
// where it was.
TEST_F(AtelierScreenTest, TheDisplayRebuiltGivesAScriptsPictureHeldTwiceItsPlaceBack) {
  const std::vector<uint8_t> grey(size_t(64) * 48 * 3, 0x60);
  PutData("Jpg/Marque.jpg", hnm_tools::EncodeJpeg(grey.data(), 64, 48));
  Start();
  CScriptManager& scripts = core_->GetScriptManager();
  ASSERT_EQ(scripts.DoString("CreateJpegItem('Marque', 'Jpg\\\\Marque.jpg', 0.25, 0.5, 0, 0)"), 0);
  auto* picture = dynamic_cast<CJpegItem*>(core_->FindItem("Marque"));
  ASSERT_NE(picture, nullptr) << Captured();
  ASSERT_EQ(scripts.DoString("AddInventoryItem('Marque')"), 0);
  ASSERT_TRUE(root_->HasItem(picture));
  Rebuild();
  EXPECT_FLOAT_EQ(picture->GetX(), 0.25f);
  EXPECT_FLOAT_EQ(picture->GetY(), 0.5f);
  EXPECT_GT(picture->GetW(), 0.0f);
}

// A new game while the workshop shows a box: the scene's zones and sprites
// stay off while the box shows and are on once it closes, even when they
// were off before the box came.
TEST_F(AtelierScreenTest, ANewGameUnderTheWorkshopsBoxLeavesTheSceneOffUntilTheBoxCloses) {
  PutData("SPR/Box.SPR", Sprite(1, 400, 300, 0, 0, 0x808080));
  Start();
  Open();
  CScriptManager& scripts = core_->GetScriptManager();
  const auto sceneTakesTheMouse = [](bool on) {
    return CZoneItem::AreZonesEnabled() == on && CSpwItem::AreSpritesEnabled() == on;
  };
  ASSERT_EQ(scripts.DoString("SendCommand('SetGlobalCollision', '0')"), 0);
  ASSERT_TRUE(sceneTakesTheMouse(false));
  ASSERT_EQ(scripts.DoString("ShowMessageTBox(0, 'SPR\\\\Box.SPR', 'Sure?', 1, 1)"), 0);
  core_->RunFrames(1);
  ASSERT_TRUE(atelier_->IsMessageBoxShown()) << Captured();
  ASSERT_EQ(scripts.DoString("newGame = ReInitGame()"), 0);
  core_->RunFrames(2);
  ASSERT_TRUE(atelier_->IsMessageBoxShown());
  EXPECT_TRUE(sceneTakesTheMouse(false)) << "the box is still there";
  ASSERT_EQ(scripts.DoString("CloseMessageBox()"), 0);
  core_->RunFrames(1);
  EXPECT_TRUE(sceneTakesTheMouse(true)) << "the new game gives the scene the mouse";
}

// The journal's tab opens the notebook at the first day's pages; the close
// button closes it; the history tab has nothing to show yet.
TEST_F(AtelierScreenTest, TheJournalTabOpensTheNotebook) {
  Start();
  core_->GetScriptManager().DoString("nJour = 0");
  GetAtelierBooks().SetCurrentSpread(CAtelierBooks::kJournal, 0);
  Open();
  const auto clickWindow = [&](const char* name) {
    CWidget* window = Window(name);
    ASSERT_NE(window, nullptr) << name;
    Click(int((window->GetX() + window->GetW() / 2) * 1024), int((window->GetY() + window->GetH() / 2) * 768));
  };
  ASSERT_TRUE(Window("WBookOnglet1")->IsEnabled());
  EXPECT_FALSE(Window("WBookOnglet5")->IsEnabled()) << "no dialogue told yet";
  clickWindow("WBookOnglet5");
  EXPECT_FALSE(State().IsBookOpen());

  clickWindow("WBookOnglet1");
  EXPECT_TRUE(State().IsBookOpen());
  EXPECT_TRUE(GetAtelierBooks().IsOpen(CAtelierBooks::kJournal));
  EXPECT_TRUE(Window("WBookFond")->IsDrawn());
  EXPECT_FALSE(Window("WBookPrevious")->IsEnabled()) << "the first spread";
  EXPECT_TRUE(Window("WBookNext")->IsEnabled());
  Click(996, 524);  // the close button
  EXPECT_FALSE(State().IsBookOpen());
  EXPECT_FALSE(GetAtelierBooks().IsOpen(CAtelierBooks::kJournal));
  EXPECT_FALSE(Window("WBookFond")->IsDrawn());
}

// An object held in play comes into the workshop on the pointer; put down
// in a cell, its picture goes, and the root interface, which showed it in
// its in-hand frame, no longer points at it when play resumes.
TEST_F(AtelierScreenTest, AnObjectHeldInPlayIsPutDownAndTheRootLetsItsPictureGo) {
  Start();
  ASSERT_TRUE(GetWorkshopLink().SetObjInHand("Ail"));
  core_->RunFrames(1);
  ASSERT_NE(root_->GetHeldObject(), nullptr);
  Open();
  EXPECT_EQ(State().GetObjectInHandAtEntry(), "Ail");
  ClickCell(2, 2);
  EXPECT_EQ(State().GetCell(0, 2, 2).name, "Ail");
  EXPECT_EQ(root_->GetHeldObject(), nullptr);
  Click(600, 700, 2);
  core_->RunFrames(3);
  EXPECT_EQ(core_->GetActiveInterface(), root_);
  EXPECT_EQ(State().CountObjects(), 1u);
}

// A script may destroy any run-time item by name, also those the game
// shows: the object last taken in the top-right frame, the frames' own
// sprites and the workshop's background. Whatever showed the item lets go
// of it, and the frames and the workshop draw on without it.
TEST_F(AtelierScreenTest, WhatTheGameShowsOfAnItemLetsGoWhenAScriptDestroysIt) {
  PutData("spr/A_Cadre_objet_tenu.SPR", Sprite(1, 8, 8));
  PutData("spr/A_prise_objet.SPR", Sprite(1, 8, 8));
  const std::vector<uint8_t> grey(size_t(64) * 48 * 3, 0x60);
  PutData("Jpg/I_fond_inventaire2.jpg", hnm_tools::EncodeJpeg(grey.data(), 64, 48));
  Start();
  CScriptManager& scripts = core_->GetScriptManager();
  const auto destroy = [&](const std::string& name) {
    SetScriptVarString("r", "");
    EXPECT_EQ(scripts.DoString(("r = '' .. DestroyItemByName('" + name + "')").c_str()), 0);
    std::string answer;
    GetScriptVarString("r", &answer);
    EXPECT_EQ(answer, "0") << name << " is a run-time item";
    core_->RunFrames(3);
  };
  Take("Quatrain");
  root_->ExecuteCommand("DisplayTakenObject", "");
  ASSERT_TRUE(GetWorkshopLink().SetObjInHand("Ail"));
  core_->RunFrames(2);
  ASSERT_NE(root_->GetLastTakenObject(), nullptr);
  ASSERT_EQ(root_->GetTakenFrame()->GetItem(), root_->GetLastTakenObject());
  destroy("Quatrain");
  EXPECT_EQ(root_->GetLastTakenObject(), nullptr);
  EXPECT_EQ(root_->GetTakenFrame()->GetItem(), nullptr);

  for (CObjectFrameWindow* frame : {root_->GetInHandFrame(), root_->GetTakenFrame()}) {
    ASSERT_NE(frame->GetHoldSprite(), nullptr);
    destroy(std::string(frame->GetName()) + "FondHold");
    destroy(std::string(frame->GetName()) + "FondTake");
    EXPECT_EQ(frame->GetHoldSprite(), nullptr);
    EXPECT_EQ(frame->GetTakeSprite(), nullptr);
  }
  EXPECT_NE(root_->GetHeldObject(), nullptr) << "the held object's own picture stays";

  Open();
  destroy("JPG_AtelierFOND");
  Click(600, 700, 2);
  core_->RunFrames(3);
  EXPECT_EQ(core_->GetActiveInterface(), root_);
  // The workshop opens again with a background of its own.
  Open();
  EXPECT_NE(core_->FindItem("JPG_AtelierFOND"), nullptr);
}

// The notebook's five books in the workshop. The sheet of each of the four
// first books, taken from the pile and brought over the notebook, opens its
// book at its spread and is laid on the page; then each tab opens its book,
// the fifth the dialogue history; the panorama stands still while the
// workshop is open; a saved game carries the five books' records and
// brings them back.
class AtelierBooksTest : public AtelierScreenTest {
 protected:
  // The page backgrounds and what the laid sheets show, each its colour.
  static constexpr uint32_t kJournalPage = 0xC00000, kQuatrain = 0x00C0C0, kRecipesPage = 0x00C000,
                            kRecipe = 0xC000C0, kNotesPage = 0x0000C0, kNotes = 0xC0C000, kMapPage = 0x804000,
                            kPlan = 0x408000, kHistoryPage = 0x600080, kPlayerLine = 0x641414;

  static std::vector<uint8_t> Box(int x, int y, int w, int h, uint32_t rgb, int frames = 1) {
    return Sprite(frames, w, h, x, y, rgb);
  }
  void SetUp() override {
    AtelierScreenTest::SetUp();
    // Left pages at 199, 34 (380 x 530), right ones at 576, 28 (389 x 532).
    const auto pages = [this](const std::string& letter, std::initializer_list<int> numbers, uint32_t rgb) {
      for (int n : numbers)
        PutData("SPR/" + letter + "_" + std::to_string(n) + "_page.SPR",
                n % 2 ? Box(199, 34, 380, 530, rgb) : Box(576, 28, 389, 532, rgb));
    };
    pages("C", {1, 2, 3, 4, 7, 8}, kJournalPage);
    pages("R", {1, 2}, kRecipesPage);
    pages("P", {1, 2}, kNotesPage);
    PutData("SPR/M_1_page.SPR", Box(199, 34, 766, 530, kMapPage));
    for (int k = 1; k <= 4; ++k)
      PutData("SPR/D_" + std::to_string(k) + "_page.SPR",
              k % 2 ? Box(223, 54, 323, 474, kHistoryPage) : Box(618, 54, 313, 474, kHistoryPage));
    PutData("SPR/C_7_Quatrain.SPR", Box(0, 0, 60, 60, kQuatrain));
    PutData("SPR/R_creme_teintee.SPR", Box(0, 0, 60, 60, kRecipe));
    PutData("SPR/P_1_notes.SPR", Box(0, 0, 60, 60, kNotes));
    PutData("SPR/P_2_notes.SPR", Box(0, 0, 60, 60, kNotes));
    PutData("SPR/M_plan.SPR", Box(300, 100, 200, 200, kPlan, 4));
    PutData("Txt/Game.bin", tools::BuildStringTable({{3446, "MOI", ""}, {2001, "UNE LIGNE ENTENDUE", ""}}));
    // The workshop's picture covers the screen: a closed book leaves none
    // of its pixels behind.
    const std::vector<uint8_t> grey(size_t(1024) * 768 * 3, 0x30);
    PutData("Jpg/I_fond_inventaire2.jpg", hnm_tools::EncodeJpeg(grey.data(), 1024, 768));
  }
  void TearDown() override {
    GetAtelierBooks().ResetAll();
    for (int32_t book = 0; book < CAtelierBooks::kBookCount; ++book) GetAtelierBooks().SetCurrentSpread(book, 0);
    CWarpItem::SetDeadScreen(0.0f, 0.0f, 0.0f, 0.0f);
    AtelierScreenTest::TearDown();
  }
  // The game's save manager with the profile's folder, and the dialogue
  // manager whose history the fifth book shows.
  void StartWithSaves() {
    saves_ = new CGameSaveManager();
    Start();
    core_->SetDialogManager(new CGameDialogManager());
    saves_->UpdateList("Player");
    std::string folder = saves_->GetProfileFolder();
    std::replace(folder.begin(), folder.end(), '\\', '/');
    std::filesystem::create_directories(folder);
    saves_->UpdateList("Player");
  }
  // One line of a dialogue told to the end.
  void Hear(const char* speaker, int32_t line) {
    CGameDialogManager& dialogs = *core_->GetDialogManager();
    dialogs.Clear();
    dialogs.AddSpeaker(speaker, 0xFFFFFFFF);
    dialogs.AddSubject("Talk", 1, false);
    dialogs.AddRetort("Talk", speaker, line);
    dialogs.StartSubject("Talk");
    ASSERT_TRUE(dialogs.StartRetort());
    ASSERT_TRUE(dialogs.EndRetort(line));
    // The dialogue ends; the scene's script shows the pointer again.
    root_->EndDialog();
    core_->ShowCursor(true);
  }
  void ClickWindow(const std::string& name) {
    CWidget* window = Window(name.c_str());
    ASSERT_NE(window, nullptr) << name;
    Click(int((window->GetX() + window->GetW() / 2) * 1024), int((window->GetY() + window->GetH() / 2) * 768));
  }
  static std::string Tab(int k) { return "WBookOnglet" + std::to_string(k); }
  // Pixels of the next frame close to a colour.
  int Count(uint32_t rgb) {
    core_->keepPixels = true;
    core_->RunFrames(1);
    core_->keepPixels = false;
    const auto near = [](uint32_t a, uint32_t b) {
      for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 12) return false;
      return true;
    };
    int n = 0;
    const int height = core_->width > 0 ? int(core_->pixels.size()) / core_->width : 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < core_->width; ++x) n += near(core_->Pixel(x, y), rgb);
    return n;
  }
  float Number(const char* name) {
    float value = 0.0f;
    return GetScriptVarFloat(name, &value) ? value : 0.0f;
  }
  static std::vector<uint8_t> Chunk() {
    FILE* file = std::tmpfile();
    EXPECT_TRUE(SaveWorkshopState(file));
    std::vector<uint8_t> bytes = StreamBytes(file);
    std::fclose(file);
    return bytes;
  }
  static std::vector<float> DeadScreen() {
    float dead[4];
    CWarpItem::GetDeadScreen(dead);
    return {dead[0], dead[1], dead[2], dead[3]};
  }
};

TEST_F(AtelierBooksTest, EachBookTakesItsSheetOpensByItsTabAndComesBackFromASave) {
  StartWithSaves();
  core_->GetScriptManager().DoString("nJour = 0");
  Hear("Player", 2001);
  for (const char* sheet : {"Plan", "NotesMoine", "RecetteCremeTeintee", "Quatrain"}) Take(sheet);
  CWarpItem::SetDeadScreen(0.1f, 0.9f, 0.2f, 0.8f);
  Open();
  EXPECT_EQ(DeadScreen(), (std::vector<float>{0.0f, 1.0f, 0.0f, 1.0f})) << "the panorama stands still";
  EXPECT_TRUE(Window("WBookOnglet1")->IsEnabled());
  for (int tab : {2, 3, 4}) EXPECT_FALSE(Window(Tab(tab).c_str())->IsEnabled()) << "nothing to read in " << tab;
  EXPECT_TRUE(Window("WBookOnglet5")->IsEnabled()) << "a line was heard";

  struct Sheet {
    const char* object;
    int32_t book;
    uint32_t page, content;
    const char* flag;
  } const sheets[] = {
      {"Quatrain", CAtelierBooks::kJournal, kJournalPage, kQuatrain, "bQuatrainDansJournal"},
      {"RecetteCremeTeintee", CAtelierBooks::kRecipes, kRecipesPage, kRecipe, "bRecetteCremeTeintee"},
      {"NotesMoine", CAtelierBooks::kMonkNotes, kNotesPage, kNotes, "bNotesMoine"},
      {"Plan", CAtelierBooks::kMap, kMapPage, kPlan, "bPlanDansCarnet"},
  };
  for (const Sheet& sheet : sheets) {
    ClickStorage();
    ASSERT_EQ(State().GetObjectInHand().name, sheet.object);
    EXPECT_EQ(Count(sheet.page), 0) << sheet.object;
    Pointer(900, 540, 0, false);  // over the notebook
    EXPECT_TRUE(GetAtelierBooks().IsOpen(sheet.book)) << sheet.object;
    EXPECT_GT(Count(sheet.page), 10000) << sheet.object;
    EXPECT_EQ(Count(sheet.content), 0) << sheet.object;
    Click(389, 299);  // on the left page; the map's covers the spread
    EXPECT_FALSE(State().HasObjectInHand()) << sheet.object;
    EXPECT_EQ(Number(sheet.flag), 1.0f) << sheet.object;
    EXPECT_GT(Count(sheet.content), 1000) << sheet.object;
    Click(996, 524);  // the close button
    EXPECT_FALSE(State().IsBookOpen()) << sheet.object;
    EXPECT_EQ(Count(sheet.page), 0) << sheet.object;
  }

  // Each tab opens its book and closes the one open before: the fifth,
  // after the map, the dialogue history with the line heard.
  const uint32_t pages[5] = {kJournalPage, kRecipesPage, kNotesPage, kMapPage, kHistoryPage};
  const uint32_t contents[5] = {kQuatrain, kRecipe, kNotes, kPlan, kPlayerLine};
  for (int tab = 1; tab <= 5; ++tab) {
    ClickWindow(Tab(tab));
    for (int book = 0; book < CAtelierBooks::kBookCount; ++book)
      EXPECT_EQ(GetAtelierBooks().IsOpen(book), book == tab - 1) << "tab " << tab << ", book " << book;
    EXPECT_TRUE(Window("WBookFond")->IsDrawn()) << tab;
    EXPECT_GT(Count(pages[tab - 1]), 10000) << tab;
    EXPECT_GT(Count(contents[tab - 1]), 20) << tab;
    if (tab > 1) {
      EXPECT_EQ(Count(pages[tab - 2]), 0) << tab;
    }
  }

  // The save ends with the records of the monk's notes (two pages, no
  // variables), the map (its floor and stage) and the history.
  std::vector<uint8_t> tail;
  const auto i32 = [&tail](uint32_t v) { PutU32(tail, v); };
  const auto name = [&](const std::string& text) {
    i32(uint32_t(text.size()));
    tail.insert(tail.end(), text.begin(), text.end());
  };
  for (int n = 0; n < 3; ++n) i32(0);
  i32(0), i32(2), name("nEtagePlan"), i32(1), name("nPlanComplet"), i32(0);
  i32(0), i32(0);
  const std::vector<uint8_t> saved = Chunk();
  ASSERT_GE(saved.size(), tail.size());
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), saved.end() - std::ptrdiff_t(tail.size())));
  ASSERT_TRUE(saves_->Save(1, "Books", 0)) << Captured();
  saves_->UpdateList("Player");
  std::string file = saves_->GetSlotPath(1, false);
  std::replace(file.begin(), file.end(), '\\', '/');
  std::ifstream in(file, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_NE(bytes.find(std::string(saved.begin(), saved.end())), std::string::npos) << "the chunk is in the save";

  ClickWindow("WBookClose");
  GetAtelierBooks().ResetAll();
  for (int32_t book = 0; book < CAtelierBooks::kBookCount; ++book) GetAtelierBooks().SetCurrentSpread(book, 0);
  ASSERT_NE(Chunk(), saved);
  saves_->UpdateList("Player");
  ASSERT_TRUE(saves_->Load(1, 0)) << Captured();
  EXPECT_EQ(Chunk(), saved);

  Click(600, 700, 2);  // the right click leaves
  core_->RunFrames(2);
  EXPECT_NE(core_->GetActiveInterface(), atelier_);
  EXPECT_EQ(DeadScreen(), (std::vector<float>{0.1f, 0.9f, 0.2f, 0.8f})) << "the panorama turns again";
}

// The root's script hears the sound of a sheet laid on a page and closes
// the books, which deletes the page's window clicked: the workshop reads
// nothing of that window afterwards and goes on with the notebook closed.
TEST_F(AtelierBooksTest, TheBooksClosedByTheRootsScriptAtTheSoundOfALaidSheetLeaveTheWorkshopGoingOn) {
  PutData("Scp/Interface.scp",
          "INTERFACE = {}\nfunction INTERFACE:Initialize() return 1 end\n"
          "function INTERFACE.ActionNotify(name, event, data, value)\n"
          "  if event == 'SoundEvent' and name == 'N_Int_GlisserPapierCarnet' then\n"
          "    closed = 1 SendCommandInterface('CloseBooks', '')\n  end\n  return 1\nend\n");
  Start();
  core_->GetScriptManager().DoString("nJour = 0");
  Take("Quatrain");
  Open();
  ClickStorage();
  ASSERT_EQ(State().GetObjectInHand().name, "Quatrain");
  Pointer(900, 540, 0, false);  // over the notebook
  ASSERT_TRUE(GetAtelierBooks().IsOpen(CAtelierBooks::kJournal));
  Click(389, 299);  // on the left page
  EXPECT_EQ(Number("closed"), 1.0f);
  EXPECT_EQ(Number("bQuatrainDansJournal"), 1.0f);
  EXPECT_FALSE(State().HasObjectInHand());
  for (int32_t book = 0; book < CAtelierBooks::kBookCount; ++book) EXPECT_FALSE(GetAtelierBooks().IsOpen(book));
  core_->RunFrames(3);
  EXPECT_EQ(core_->GetActiveInterface(), atelier_);
  // The right click puts the notebook away; its tab opens it again.
  Click(600, 700, 2);
  EXPECT_FALSE(State().IsBookOpen());
  EXPECT_EQ(core_->GetActiveInterface(), atelier_);
  ClickWindow(Tab(1));
  EXPECT_TRUE(GetAtelierBooks().IsOpen(CAtelierBooks::kJournal));
  core_->RunFrames(2);
}

}  // namespace atelier_screen_test
