// The astrological theme of journal pages 5 and 6 played on the device:
// the sheet laid in the spread, the compass planted and both circles drawn
// with the pointer, the naming puzzles solved with their buttons, the
// aspects drawn with the pencil, and the state kept across a save.
#include <cmath>

#include "game/notebook/journal_book.h"
#include "tests/game/notebook/notebook_fixture.h"

namespace {

using namespace notebooktest;

class ThemePuzzle : public NotebookFixture {
 protected:
  void SetUp() override {
    NotebookFixture::SetUp();
    PutJournalTexts();
    // Buttons of four frames, the planet and sign boxes with a frame each.
    for (const char* button : {"Case_potard", "Case_Fleche", "Bouton_lune_bas", "Bouton_soleil_bas"})
      PutSprite(std::string("SPR/") + button + ".SPR",
                {Box(0, 0, 24, 24, 0x808080), Box(0, 0, 24, 24, 0x909090), Box(0, 0, 24, 24, 0xA0A0A0),
                 Box(0, 0, 24, 24, 0xB0B0B0)});
    std::vector<tools::SpriteFrame> compass;
    for (int f = 0; f < 144; ++f) compass.push_back(Box(380, 370, 20, 20, 0x102030 + uint32_t(f)));
    PutSprite("SPR/C_Compas.SPR", compass);
    std::vector<tools::SpriteFrame> arc;
    for (int f = 0; f < 36; ++f) arc.push_back(Box(250, 250, 270, 270, 0x400000 + uint32_t(f)));
    for (const char* file : {"C_cercle_ext_D", "C_cercle_ext_G", "C_cercle_int_D", "C_cercle_int_G"})
      PutSprite(std::string("SPR/") + file + ".SPR", arc);
    Start();
    Attach(journal_);
    tool_ = std::make_unique<CWidget>("WToolCompas", 0.9f, 0.9f, 0.05f, 0.05f, 0, -1, true, false);
    host_->rootWindows["WToolCompas"] = tool_.get();
    journal_.EnableSpreadForSheet("FeuilletPuzzleAstro");
    ASSERT_TRUE(journal_.Open(2));
  }
  void TearDown() override {
    journal_.SetParent(nullptr);
    NotebookFixture::TearDown();
  }
  CJournalPage5& Page5() { return static_cast<CJournalPage5&>(journal_.Page(5)); }
  CJournalPage6& Page6() { return static_cast<CJournalPage6&>(journal_.Page(6)); }
  int32_t Stage() { return Page5().GetVar("nThemeEtat"); }
  void LaySheet() {
    desk_->dragged = "FeuilletPuzzleAstro";
    ClickOn(journal_.Page(5).GetWindow());
  }
  // The pointer dragged once around the centre, counter-clockwise as seen
  // on the screen, from the right of the centre, in steps of 8 degrees.
  void TraceCircle(float radius, int until = 368) {
    for (int degrees = 0; degrees <= until; degrees += 8) {
      const double a = degrees * M_PI / 180.0;
      Pointer(int(std::lround(388 + radius * std::cos(a))), int(std::lround(382 - radius * std::sin(a))), true);
    }
    Pointer(int(388 + radius), 382, false);
  }
  // Plants the compass: the tool in hand released over the centre.
  void PlantCompass() {
    desk_->dragged = "ToolCompas";
    CWidget* centre = Window("WCompasCentre");
    ASSERT_NE(centre, nullptr);
    ClickOn(centre);
  }
  // Presses on the compass point and draws a whole circle.
  void DrawCircle(float radius, int until = 368) {
    CWidget* point = Window("WCompasPointe");
    ASSERT_NE(point, nullptr);
    float r[4];
    ASSERT_TRUE(ScreenRect(point, r));
    Pointer(int(r[0] + 15), int(r[1] + 15), false);
    Pointer(int(r[0] + 15), int(r[1] + 15), true);
    TraceCircle(radius, until);
  }
  // Clicks on a page-6 button through the book, as the workshop passes it.
  void Press(const char* button, int times = 1) {
    CWidget* window = Window(button);
    ASSERT_NE(window, nullptr) << button;
    for (int i = 0; i < times; ++i) {
      journal_.OnEvent(window, kPageClic, 1);
      journal_.OnEvent(window, kPageRelease, 1);
    }
  }
  // Sorts the sign names with the two buttons: an adjacent swap of rows i
  // and i + 1 is the swap of the last two rows between turns.
  void SolveSigns() {
    for (int pass = 0; pass < 12; ++pass)
      for (int i = 0; i < 11; ++i) {
        const int32_t* s = Page6().GetSigns();
        if (s[i] <= s[i + 1]) continue;
        const int turns = (10 - i + 12) % 12;
        Press("WButtonSoleilBas", turns);
        Press("WButtonLuneBas");
        Press("WButtonSoleilBas", (12 - turns) % 12);
      }
  }

  CJournalBook journal_;
  std::unique_ptr<CWidget> tool_;
};

TEST_F(ThemePuzzle, TheSheetBuildsBothPagesAndTheWholeThemeIsPlayedToItsEnd) {
  // Before the sheet: backgrounds only; the cursor tells which object fits.
  EXPECT_EQ(journal_.Page(5).GetWindow()->GetChildren().size(), 0u);
  desk_->dragged = "Quatrain";
  HoverOn(journal_.Page(6).GetWindow());
  HoverOn(journal_.Page(5).GetWindow());
  desk_->dragged = "FeuilletPuzzleAstro";
  HoverOn(journal_.Page(6).GetWindow());
  EXPECT_EQ(desk_->Cursors(), (std::vector<std::string>{"CS_CUSTOM_NOACTION", "CS_CUSTOM_NOACTION",
                                                        "CS_CUSTOM_NOACTION", "CS_CUSTOM_NOACTION",
                                                        "CS_CUSTOM_ACTION"}));
  // A click with another object does nothing.
  desk_->dragged = "Quatrain";
  ClickOn(journal_.Page(5).GetWindow());
  EXPECT_EQ(Var("bCarnetPage5Et6"), 0.0f);
  LaySheet();
  EXPECT_EQ(Var("bCarnetPage5Et6"), 1.0f);
  EXPECT_TRUE(desk_->dragged.empty()) << "the sheet left the hand";
  EXPECT_EQ(host_->Of("Sound:"), std::vector<std::string>{"N_Int_GlisserPapierCarnet 0"});
  EXPECT_TRUE(journal_.Page(5).IsContentBuilt());
  EXPECT_TRUE(journal_.Page(6).IsContentBuilt());
  ASSERT_NE(Window("WSigne0"), nullptr);
  EXPECT_FALSE(Window("WSigne0")->IsDrawn());
  EXPECT_FALSE(Window("WTheme")->IsDrawn());

  // The compass planted on the centre goes back to the tool box.
  host_->notes.clear();
  PlantCompass();
  EXPECT_TRUE(Page5().IsCompassPlaced());
  EXPECT_FALSE(tool_->IsDrawn());
  EXPECT_TRUE(Window("WCompas")->IsDrawn());
  EXPECT_EQ(host_->Of("Sound:"), std::vector<std::string>{"N_PlanterCompas 0"});
  EXPECT_NE(std::find(desk_->commands.begin(), desk_->commands.end(), "UndoDragTool()"), desk_->commands.end());

  // The outer circle, then the inner one, drawn with the point.
  DrawCircle(134);
  EXPECT_EQ(Stage(), 1);
  EXPECT_EQ(Page5().GetVar("nCercleExtG"), 35);
  EXPECT_EQ(Page5().GetVar("nCercleExtD"), 35);
  EXPECT_EQ(FrameOf(Window("WCompas")), 72);
  float r[4];
  ASSERT_TRUE(ScreenRect(Window("WCompasPointe"), r));
  EXPECT_NEAR(r[0], 481.0f, 0.5f);
  DrawCircle(106);
  EXPECT_EQ(Stage(), 2);
  EXPECT_TRUE(Window("WTheme")->IsDrawn());
  EXPECT_FALSE(Window("WCercleExtG")->IsDrawn());
  EXPECT_FALSE(Window("WCompas")->IsDrawn());
  EXPECT_FALSE(Page5().IsCompassPlaced());
  EXPECT_TRUE(tool_->IsDrawn() && tool_->IsEnabled()) << "the compass is back in the tool box";

  // The signs: a wrong move first, then sorted; the page-5 signs appear.
  host_->notes.clear();
  ClickOn(Window("WButtonLuneBas"));
  ClickOn(Window("WButtonSoleilBas"));
  EXPECT_EQ(host_->Of("Sound:"), (std::vector<std::string>{"N_P1EchangerNom 0", "N_P1DefilerNomSymb 0"}));
  EXPECT_EQ(std::vector<int32_t>(Page6().GetSigns(), Page6().GetSigns() + 12),
            (std::vector<int32_t>{11, 0, 3, 8, 9, 7, 6, 5, 4, 2, 1, 10}));
  EXPECT_EQ(TextOf(Window("WCaseTexteTxt0")), "T1512");
  EXPECT_EQ(Var("bPuzzleSignesP6"), 0.0f);
  float before[4];
  ASSERT_TRUE(ScreenRect(Window("WCaseSymbole0"), before));
  SolveSigns();
  EXPECT_EQ(Var("bPuzzleSignesP6"), 1.0f);
  EXPECT_FALSE(Window("WButtonLuneBas")->IsEnabled());
  float after[4];
  ASSERT_TRUE(ScreenRect(Window("WCaseSymbole0"), after));
  EXPECT_NEAR(after[0] - before[0], 389.0f * 0.0048828125f, 0.01f);
  Frames(1);
  EXPECT_EQ(Stage(), 3);
  EXPECT_TRUE(Window("WSigne5")->IsDrawn() && Window("WSigne5")->IsEnabled());
  EXPECT_FALSE(Window("WSigne12")->IsDrawn());

  // The planets, one turn from their solution.
  host_->notes.clear();
  const int32_t p[14] = {7, 8, 0, 9, 1, 10, 2, 11, 3, 12, 4, 13, 5, 6};  // turned back once from a solution
  std::string record(4, '\0');
  for (int i = 0; i < 14; ++i) {
    for (int32_t v : {p[i], i < 7 ? -1 : 1487 + i}) record.append(reinterpret_cast<const char*>(&v), 4);
  }
  for (int j = 0; j < 12; ++j)
    for (int32_t v : {j, j, 1501 + j}) record.append(reinterpret_cast<const char*>(&v), 4);
  journal_.Close();
  CJournalBook loaded;
  // Only page 6's record matters here: load it into this journal's page.
  {
    const std::string path = (dir_.path() / "page6.rec").string();
    std::ofstream(path, std::ios::binary).write(record.data(), std::streamsize(record.size()));
    win32::FILE* file = win32::fopen(path.c_str(), "rb");
    ASSERT_TRUE(Page6().Load(file));
    win32::fclose(file);
  }
  ASSERT_TRUE(journal_.Open(2));
  ClickOn(Window("WButtonFleche"));
  EXPECT_EQ(Var("bPuzzlePlanetesP6"), 1.0f);
  EXPECT_EQ(host_->Of("Sound:"), std::vector<std::string>{"N_P1DecalerNomSigne 0"});
  EXPECT_FALSE(Window("WButtonFleche")->IsEnabled());
  EXPECT_EQ(TextOf(Window("WCasePlaneteTxt1")), "T1494");
  Frames(1);
  EXPECT_EQ(Stage(), 4);
  EXPECT_EQ(host_->Of("Bonus:"), std::vector<std::string>{"ThemeAvecSymboles"});
  EXPECT_TRUE(Window("WAspects1")->IsEnabled());

  // The aspects: with the wrong tool nothing, with the pencil the end.
  desk_->dragged = "ToolCompas";
  ClickOn(Window("WAspects1"));
  EXPECT_EQ(Stage(), 4);
  host_->notes.clear();
  desk_->dragged = "ToolCrayon";
  ClickOn(Window("WAspects1"));
  EXPECT_EQ(Stage(), 5);
  EXPECT_EQ(host_->notes, (std::vector<std::string>{"Bonus:AspectsTraces", "Sound:N_EcrirePlume 0",
                                                    "Sound:N_JingleThemeAstral 0"}));
  EXPECT_TRUE(Window("WSigne20")->IsDrawn());
  EXPECT_FALSE(Window("WAspects1")->IsDrawn());
  // The aspects remark once complete.
  desk_->dragged.clear();
  host_->notes.clear();
  // From the second zone (over which the pencil was used) to the first.
  ASSERT_STREQ(desk_->GetHoveredWidget()->GetName(), "WAspects2");
  Pointer(310, 380);
  EXPECT_EQ(host_->Of("Text:"), (std::vector<std::string>{"  FFFFFFFF 2", "T1493 FFFFFFFF 2"}));

  // Saved and loaded into a fresh journal, the theme stays complete.
  journal_.Close();
  const std::string bytes = SaveBytes(journal_);
  ASSERT_TRUE(LoadBytes(loaded, bytes));
  EXPECT_EQ(loaded.Page(5).GetVars(), journal_.Page(5).GetVars());
  auto& page6 = static_cast<CJournalPage6&>(loaded.Page(6));
  EXPECT_EQ(std::vector<int32_t>(page6.GetSigns(), page6.GetSigns() + 12),
            std::vector<int32_t>(Page6().GetSigns(), Page6().GetSigns() + 12));
  EXPECT_EQ(std::vector<int32_t>(page6.GetPlanets(), page6.GetPlanets() + 14),
            std::vector<int32_t>(Page6().GetPlanets(), Page6().GetPlanets() + 14));
  EXPECT_EQ(SaveBytes(loaded), bytes);
}

TEST_F(ThemePuzzle, APageNeverBuiltLeavesTheCompassToolAlone) {
  // Before the sheet is laid the page shows its background only; closing
  // the book and the reset of every new game must not bring the tool box's
  // compass onto the play screen, where the tool box is hidden.
  tool_->SetDrawn(false);
  tool_->SetEnabled(false);
  journal_.Close();
  journal_.ResetAll();
  EXPECT_FALSE(tool_->IsDrawn());
  EXPECT_FALSE(tool_->IsEnabled());
}

TEST_F(ThemePuzzle, TracingDrawsOnlyFromTheRightOfTheCentreAndStopsWithTheButton) {
  Run("bCarnetPage5Et6 = 1");
  journal_.Close();
  ASSERT_TRUE(journal_.Open(2));
  PlantCompass();
  // Starting on the left side draws nothing.
  CWidget* point = Window("WCompasPointe");
  float r[4];
  ASSERT_TRUE(ScreenRect(point, r));
  Pointer(int(r[0] + 15), int(r[1] + 15), false);
  Pointer(int(r[0] + 15), int(r[1] + 15), true);
  EXPECT_TRUE(Page5().IsTracing());
  Pointer(388 - 134, 382, true);  // a jump of half a turn
  Pointer(388 - 134, 360, true);
  EXPECT_EQ(Page5().GetVar("nCercleExtG"), -1);
  EXPECT_EQ(Page5().GetVar("nCercleExtD"), -1);
  // The pointer exactly on the centre gives no direction: nothing moves.
  Pointer(388, 382, true);
  EXPECT_EQ(Page5().GetVar("nCercleExtG"), -1);
  // Released anywhere: tracing stops.
  Pointer(600, 600, false);
  EXPECT_FALSE(Page5().IsTracing());
  // A quarter turn drawn, then closing the notebook puts the compass back;
  // the arc stays and the compass must be planted again.
  DrawCircle(134, 96);
  const int32_t drawn = Page5().GetVar("nCercleExtG");
  EXPECT_GE(drawn, 7);
  journal_.Close();
  EXPECT_TRUE(tool_->IsDrawn());
  ASSERT_TRUE(journal_.Open(2));
  EXPECT_FALSE(Page5().IsCompassPlaced());
  EXPECT_TRUE(Window("WCercleExtG")->IsDrawn());
  EXPECT_EQ(FrameOf(Window("WCercleExtG")), drawn);
}

TEST_F(ThemePuzzle, SkipPuzzleJumpsTheCirclesAndSolvesOneNamingPuzzleAtATime) {
  Run("bCarnetPage5Et6 = 1");
  journal_.Close();
  ASSERT_TRUE(journal_.Open(2));
  PlantCompass();
  journal_.OnCommand("SkipPuzzle", 0);
  EXPECT_EQ(Stage(), 2);
  for (const char* var : {"nCercleExtD", "nCercleExtG", "nCercleIntD", "nCercleIntG"})
    EXPECT_EQ(Page5().GetVar(var), 35) << var;
  EXPECT_TRUE(tool_->IsDrawn());
  EXPECT_EQ(Var("bPuzzleSignesP6"), 1.0f) << "page 6 solved its signs with the same command";
  EXPECT_EQ(Var("bPuzzlePlanetesP6"), 0.0f);
  journal_.OnCommand("SkipPuzzle", 0);
  EXPECT_EQ(Var("bPuzzlePlanetesP6"), 1.0f);
  const std::vector<int32_t> solved(Page6().GetPlanets(), Page6().GetPlanets() + 14);
  EXPECT_EQ(solved, (std::vector<int32_t>{0, 7, 1, 8, 2, 9, 3, 10, 4, 11, 5, 12, 6, 13}));
  // The page-5 stages follow within one frame.
  Frames(1);
  EXPECT_EQ(Stage(), 4);
  journal_.OnCommand("SkipPuzzle", 0);
  EXPECT_EQ(Stage(), 5);
  EXPECT_TRUE(host_->Of("Bonus:") == std::vector<std::string>{"ThemeAvecSymboles"}) << "no bonus for skipping";
  journal_.OnCommand("SkipPuzzle", 0);
  EXPECT_EQ(Stage(), 5);
  // Reset puts page 6 back at its start.
  journal_.Close();
  journal_.ResetAll();
  EXPECT_EQ(Page6().GetSigns()[1], 3);
  EXPECT_EQ(Page5().GetVar("nThemeEtat"), 0);
}

TEST_F(ThemePuzzle, ADamagedPuzzleRecordKeepsTheArrangement) {
  const std::vector<int32_t> before(Page6().GetSigns(), Page6().GetSigns() + 12);
  const std::string path = (dir_.path() / "short.rec").string();
  std::ofstream(path, std::ios::binary).write("\0\0\0\0\1\0\0\0", 8);
  win32::FILE* file = win32::fopen(path.c_str(), "rb");
  Captured().clear();
  EXPECT_FALSE(Page6().Load(file));
  win32::fclose(file);
  EXPECT_EQ(CountLog("CJournalPage6: puzzle record cut short\n"), 1);
  EXPECT_EQ(std::vector<int32_t>(Page6().GetSigns(), Page6().GetSigns() + 12), before);
}

}  // namespace
