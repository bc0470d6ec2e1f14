// The map page on the device: the missing piece before the map, the torn
// plan and its floors, the rooms named under the pointer or left unknown,
// the completed plan with the secret room and the comment after the pause,
// and the floor and plan kept across a save and a load.
#include "engine/core/core.h"
#include "game/notebook/map_book.h"
#include "tests/game/notebook/notebook_fixture.h"
#include "tests/support/hand_clock.h"

namespace {

using namespace notebooktest;

// The room sprites in the page's order, and where the test draws each: the
// ground-floor rooms in a row at y 100, the upper-floor rooms at y 300.
const char* const kRoomFiles[CMapPage::kRooms] = {
    "M_scriptorium_complet", "M_scriptorium_dechire", "M_chapelle",       "M_escalier",
    "M_salle_secrete",       "M_condamne_rdc",        "M_condamne_dechire_rdc", "M_reception_complet",
    "M_reception_dechire",   "M_hall_complet",        "M_hall_dechire",   "M_damien_complet",
    "M_damien_dechire",      "M_cellule_moine",       "M_cellule_corentin", "M_galerie",
    "M_salle_garde",         "M_condamne_floor",      "M_condamne_dechire_floor"};

int RoomX(int32_t room) { return 220 + 40 * (room < CMapPage::kGroundRooms ? room : room - CMapPage::kGroundRooms); }
int RoomY(int32_t room) { return room < CMapPage::kGroundRooms ? 100 : 300; }

class MapTest : public NotebookFixture {
 protected:
  void SetUp() override {
    NotebookFixture::SetUp();
    PutJournalTexts();
    PutSprite("SPR/M_1_page.SPR", {Box(199, 34, 766, 530, 0x302010)});
    PutSprite("SPR/M_plan.SPR", {Box(200, 40, 700, 400, 0x101010), Box(200, 40, 700, 400, 0x202020),
                                 Box(200, 40, 700, 400, 0x303030), Box(200, 40, 700, 400, 0x404040)});
    for (int32_t room = 0; room < CMapPage::kRooms; ++room)
      PutSprite(std::string("SPR/") + kRoomFiles[room] + ".SPR",
                {Box(RoomX(room), RoomY(room), 30, 30, 0x00A000), Box(RoomX(room), RoomY(room), 30, 30, 0x00FF00)});
  }
  void StartMap() {
    Start();
    Attach(book_);
  }
  void TearDown() override {
    book_.SetParent(nullptr);
    NotebookFixture::TearDown();
  }
  void Hover(int32_t room) { Pointer(RoomX(room) + 15, RoomY(room) + 15); }
  std::string LastText() { return host_->Of("Text:").empty() ? "" : host_->Of("Text:").back(); }
  void RunFor(int32_t ms) {
    const int32_t start = core_->GetCurrentTime();
    for (int i = 0; i < 1000 && (i < 3 || core_->GetCurrentTime() - start < ms); ++i) Frames(1);
  }
  CWidget* Page() { return book_.Page().GetWindow(); }

  // The pause before the comment lasts a time: counted in frames here, so
  // that a slow frame never ends it between a click and the check after.
  coretest::CHandClock clock_;
  CMapBook book_;
};

TEST_F(MapTest, TheTornMapItsFloorsAndItsRooms) {
  StartMap();
  book_.EnableSpreadForSheet("MorceauDePlan");
  ASSERT_TRUE(book_.Open(-1));
  // The page covers the whole spread.
  Frames(1);
  EXPECT_EQ(core_->Pixel(210, 500), 0x302010u);
  EXPECT_EQ(core_->Pixel(950, 500), 0x302010u);
  // The piece before the map: a remark, nothing else.
  desk_->dragged = "MorceauDePlan";
  ClickOn(Page());
  EXPECT_EQ(host_->Of("Voice:"), (std::vector<std::string>{"223 Player"}));
  EXPECT_EQ(Var("bPlanDansCarnet"), 0.0f);
  EXPECT_EQ(Window("WPlan"), nullptr);
  EXPECT_EQ(desk_->dragged, "MorceauDePlan");
  // Another object is no map; the map itself is laid.
  desk_->dragged = "Quatrain";
  Pointer(20, 700);
  HoverOn(Page());
  EXPECT_EQ(desk_->Cursors().back(), "CS_CUSTOM_NOACTION");
  desk_->dragged = "Plan";
  ClickOn(Page());
  EXPECT_EQ(Var("bPlanDansCarnet"), 1.0f);
  EXPECT_EQ(book_.Page().GetVar("nEtagePlan"), 1);
  EXPECT_EQ(book_.Page().GetVar("nPlanComplet"), 0);
  EXPECT_EQ(host_->Of("Sound:"), (std::vector<std::string>{"N_Int_GlisserPapierCarnet 0"}));
  EXPECT_EQ(FrameOf(Window("WPlan")), 0);
  EXPECT_FALSE(Window("WSwitchRDC")->IsEnabled());
  EXPECT_TRUE(Window("WSwitchEtage")->IsEnabled());

  // Known rooms are named, the others left unknown; the hovered room
  // lights; leaving them blanks the line once.
  Hover(1);
  EXPECT_EQ(LastText(), "T2969 FFFFFFFF 2");
  EXPECT_EQ(book_.Page().Room(1)->GetFrame(), 1);
  Hover(2);
  EXPECT_EQ(LastText(), "T3504 FFFFFFFF 2");
  EXPECT_EQ(book_.Page().Room(1)->GetFrame(), 0);
  Hover(0);  // complete plan only: not on the torn map
  Hover(0);
  EXPECT_EQ(LastText(), "  FFFFFFFF 2");
  const size_t texts = host_->Of("Text:").size();
  Pointer(20, 700);
  EXPECT_EQ(host_->Of("Text:").size(), texts);
  // No room is named with an object in hand or while the cursor is hidden.
  desk_->dragged = "Quatrain";
  Hover(1);
  desk_->dragged.clear();
  desk_->cursorVisible = false;
  Hover(3);
  desk_->cursorVisible = true;
  EXPECT_EQ(host_->Of("Text:").size(), texts);

  // The switches turn the floors; the shown floor's switch takes no click.
  host_->notes.clear();
  HoverOn(Window("WSwitchEtage"));
  EXPECT_EQ(LastText(), "T3432 FFFFFFFF 2");
  ClickOn(Window("WSwitchEtage"));
  EXPECT_EQ(book_.Page().GetVar("nEtagePlan"), 2);
  EXPECT_EQ(FrameOf(Window("WPlan")), 1);
  EXPECT_FALSE(Window("WSwitchEtage")->IsEnabled());
  Hover(8);
  EXPECT_EQ(LastText(), "T2975 FFFFFFFF 2");
  ClickOn(Window("WSwitchEtage"));
  EXPECT_EQ(book_.Page().GetVar("nEtagePlan"), 2);
  ClickOn(Window("WSwitchRDC"));
  EXPECT_EQ(book_.Page().GetVar("nEtagePlan"), 1);
  EXPECT_EQ(FrameOf(Window("WPlan")), 0);
}

TEST_F(MapTest, ThePieceCompletesTheMapAndTheStateComesBackFromASave) {
  StartMap();
  book_.EnableSpreadForSheet("Plan");
  ASSERT_TRUE(book_.Open(-1));
  desk_->dragged = "Plan";
  ClickOn(Page());
  ClickOn(Window("WSwitchEtage"));
  desk_->dragged = "MorceauDePlan";
  ClickOn(Page());
  EXPECT_EQ(Var("bPlanDansCarnet"), 2.0f);
  EXPECT_EQ(book_.Page().GetVar("nEtagePlan"), 1);
  EXPECT_EQ(book_.Page().GetVar("nPlanComplet"), 1);
  EXPECT_EQ(FrameOf(Window("WPlan")), 2);
  EXPECT_TRUE(book_.Page().IsCommentPending());
  EXPECT_FALSE(desk_->cursorVisible);
  // The secret room is drawn at once, but named only once the spread is
  // shown again.
  EXPECT_TRUE(book_.Page().Room(4)->IsEnabled());
  EXPECT_FALSE(book_.Page().Room(1)->IsEnabled());
  EXPECT_FALSE(book_.Page().IsRoomKnown(4));
  // The comment comes after the pause of a second and a half, once.
  RunFor(1300);
  EXPECT_TRUE(book_.Page().IsCommentPending()) << "still in the pause";
  EXPECT_FALSE(desk_->cursorVisible);
  RunFor(300);
  EXPECT_FALSE(book_.Page().IsCommentPending());
  EXPECT_TRUE(desk_->cursorVisible);
  EXPECT_EQ(host_->Of("Voice:"), (std::vector<std::string>{"3535 Player"}));
  Hover(4);
  EXPECT_EQ(LastText(), "T3504 FFFFFFFF 2");

  // The record: the spread, then the page's two variables.
  book_.Close();
  const std::string bytes = SaveBytes(book_);
  auto var = [](const std::string& name) { return 4 + name.size() + 4; };
  EXPECT_EQ(bytes.size(), 4 + 4 + var("nEtagePlan") + var("nPlanComplet"));
  CMapBook loaded;
  loaded.Page().SetVar("nPlanComplet", 0);
  ASSERT_TRUE(LoadBytes(loaded, bytes));
  EXPECT_EQ(loaded.Page().GetVar("nPlanComplet"), 1);
  book_.SetParent(nullptr);
  Attach(loaded);
  loaded.EnableSpreadForSheet("Plan");
  ASSERT_TRUE(loaded.Open(-1));
  EXPECT_EQ(FrameOf(Window("WPlan")), 2);
  EXPECT_TRUE(loaded.Page().IsRoomKnown(4));
  Hover(4);
  EXPECT_EQ(LastText(), "T2972 FFFFFFFF 2");
  loaded.SetParent(nullptr);
}

TEST_F(MapTest, TurningAwayDuringThePauseGivesThePointerBack) {
  StartMap();
  // Closed in the pause, or by the script told of the piece's sound, before
  // the pause begins.
  for (const bool byScript : {false, true}) {
    SCOPED_TRACE(byScript ? "closed by the sound's script" : "closed in the pause");
    Run("bPlanDansCarnet = 1");
    book_.EnableSpreadForSheet("Plan");
    ASSERT_TRUE(book_.Open(-1));
    desk_->dragged = "MorceauDePlan";
    if (byScript) host_->onSound["N_Int_GlisserPapierCarnet"] = "SendCommandInterface('CloseBooks', '')";
    ClickOn(Page());
    if (!byScript) {
      ASSERT_FALSE(desk_->cursorVisible);
      book_.Close();
    }
    EXPECT_FALSE(book_.IsOpen());
    EXPECT_TRUE(desk_->cursorVisible);
    RunFor(1600);
    EXPECT_TRUE(host_->Of("Voice:").empty()) << "the comment goes with the spread";
    EXPECT_EQ(Var("bPlanDansCarnet"), 2.0f);
  }
}

TEST_F(MapTest, RoomsBecomeKnownByTheGamesStateWhenTheSpreadIsShown) {
  StartMap();
  Run("bPlanDansCarnet = 1 bFirstTimeW51 = 1 bFirstTimeW69 = 1");
  Tell("2273");
  book_.EnableSpreadForSheet("Plan");
  ASSERT_TRUE(book_.Open(-1));
  const std::vector<bool> expected = {true, true, true, true, false, true, true, true, true, true,
                                      true, true, true, true, false, true, false, true, true};
  for (int32_t room = 0; room < CMapPage::kRooms; ++room) EXPECT_EQ(book_.Page().IsRoomKnown(room), expected[size_t(room)]) << room;
  // A missing room picture leaves that room out with one log line.
  book_.Close();
  std::filesystem::remove(dir_.path() / "home/CMN/CMN/SPR/M_chapelle.SPR");
  Captured().clear();
  ASSERT_TRUE(book_.Open(-1));
  EXPECT_EQ(CountLog("Erreur( CSprItem \\ Create ) : Erreur creation sprite !"), 1);
  EXPECT_EQ(book_.Page().Room(2), nullptr);
  Hover(2);
  Hover(3);
  EXPECT_EQ(LastText(), "T2976 FFFFFFFF 2");
}

}  // namespace
