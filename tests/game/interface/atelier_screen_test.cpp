// The workshop on the real headless device, driven by the mouse through the
// window: a taken object appears in the storage and goes into a cell, pages
// turn, a tool applied to the zoomed object combines it by the game's rules,
// the bin takes throwable objects only, and drags that end on no target
// neither lose nor duplicate an object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/input.h"
#include "engine/core/core.h"
#include "engine/scriptapi/script_api.h"
#include "engine/ui/sprite_item.h"
#include "engine/ui/widget.h"
#include "game/core/combi_manager.h"
#include "game/core/game_core.h"
#include "game/interface/atelier_books.h"
#include "game/interface/atelier_interface.h"
#include "game/interface/atelier_state.h"
#include "game/interface/game_interface.h"
#include "game/interface/workshop_link.h"
#include "tests/game/core/fake_clock.h"
#include "tests/support/core_fixture.h"
#include "tests/support/pointer_input.h"
#include "tools/sprite/sprite_writer.h"

namespace {

using ProbeGameCore = coretest::CProbeCoreOf<CGameCore>;
// The root interface's texts use font 1.
const CFontTableEntry kAtelierFonts[2] = {{"DejaVu Sans", -32, 700, 0, 0, 0}, {"DejaVu Sans", -24, 700, 0, 0, 0}};

// A sprite of `frames` frames of w x h pixels, each of its own colour,
// drawn at (x, y) from the item's position.
std::vector<uint8_t> Sprite(int frames, int w, int h, int x = 0, int y = 0) {
  std::vector<tools::SpriteFrame> list;
  for (int f = 0; f < frames; ++f) {
    tools::SpriteFrame frame;
    frame.exportX = x;
    frame.exportY = y;
    frame.picture.width = w;
    frame.picture.height = h;
    frame.picture.argb.assign(size_t(w) * size_t(h), 0xFF000000u | uint32_t(0x203040 * (f + 1)));
    list.push_back(frame);
  }
  return tools::BuildSprite(list);
}

const char* const kObjects[] = {"Ail",           "PerruqueLongue", "PerruqueCourte", "Moustaches", "MedaillonRunes",
                                "MedaillonSIDH", "ToolLoupe",      "ToolCiseaux",    "ToolPince"};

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

  CWidget* Window(const char* name) { return atelier_ ? atelier_->FindWindow(name) : nullptr; }
  static const CAtelierState& State() { return GetAtelierState(); }

  FakeObjectClock clock_{1000};
  ProbeGameCore* core_ = nullptr;
  CGameInterface* root_ = nullptr;
  CAtelierInterface* atelier_ = nullptr;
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

}  // namespace
