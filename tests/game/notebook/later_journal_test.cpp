// The journal's pages 15 to 24 on the device: the suspect's papers laid in,
// the disc puzzle drawn with the compass and played with the discs, the
// deciphered letters, the underlining puzzle and the word entry of the
// last spread, the sketches and task lists that follow the game's state,
// and the state of both puzzles kept across a save.
#include <cmath>

#include "engine/core/core.h"
#include "game/notebook/journal_book.h"
#include "game/notebook/story_names.h"
#include "tests/game/notebook/notebook_fixture.h"

namespace {

using namespace notebooktest;

// Answers the root interface's question whether a dialogue runs.
class CDialogHost : public CRecordingHost {
 public:
  using CRecordingHost::CRecordingHost;
  const char* Command(const char* name, const char* argument) override {
    if (std::string(name) == "IsInDialog") return inDialog ? "1" : "0";
    return CRecordingHost::Command(name, argument);
  }
  bool inDialog = false;
};

class LaterJournal : public NotebookFixture {
 protected:
  void SetUp() override {
    NotebookFixture::SetUp();
    PutJournalTexts();
    for (int n = 15; n <= 24; ++n) PutPageBackground("C", n, 0x101010 * uint32_t(n - 14));
  }
  void StartJournal() {
    Start();
    host_ = std::make_unique<CDialogHost>(desk_);
    SetNotebookHost(host_.get());
    Attach(journal_);
    tool_ = std::make_unique<CWidget>("WToolCompas", 0.9f, 0.9f, 0.05f, 0.05f, 0, -1, true, false);
    host_->rootWindows["WToolCompas"] = tool_.get();
    Run("GameSetQCM = function(n) qcm = n end DialStart = function(f) dial = f end");
  }
  void TearDown() override {
    journal_.SetParent(nullptr);
    NotebookFixture::TearDown();
  }
  // The frames of a sprite: n boxes of one size, each of its own colour.
  static std::vector<tools::SpriteFrame> Strip(int n, int x, int y, int w, int h, uint32_t rgb) {
    std::vector<tools::SpriteFrame> frames;
    for (int f = 0; f < n; ++f) frames.push_back(Box(x, y, w, h, rgb + uint32_t(f)));
    return frames;
  }
  CDialogHost& Host() { return static_cast<CDialogHost&>(*host_); }
  CJournalPage15& Page15() { return dynamic_cast<CJournalPage15&>(journal_.Page(15)); }
  CJournalPage16& Page16() { return dynamic_cast<CJournalPage16&>(journal_.Page(16)); }
  CJournalPage24& Page24() { return dynamic_cast<CJournalPage24&>(journal_.Page(24)); }
  int32_t Stage() { return Page15().GetVar(story::kDiscStage); }

  // The disc puzzle's pictures: the sheet, the compass (72 frames a
  // circle), the circles, both discs with their two looks and appearing
  // frames, the button, the letters of page 16 and the alphabets.
  void PutDiscPuzzle() {
    PutSprite(story::kPapersFiles[0], {Box(230, 60, 320, 480, 0xE0D0B0)});
    PutSprite("SPR/C_15_compas.SPR", Strip(144, 380, 400, 20, 20, 0x203040));
    for (const char* arc : {"ext_D", "ext_G", "int_D", "int_G"})
      PutSprite(std::string("SPR/C_15_cercle_") + arc + ".SPR", Strip(36, 262, 278, 268, 268, 0x400000));
    PutSprite("SPR/C_15_disque_latin.SPR", Strip(63, 276, 292, 240, 240, 0x004000));
    PutSprite("SPR/C_15_disque_runes.SPR", Strip(58, 306, 322, 180, 180, 0x000040));
    PutSprite("SPR/C_15_bouton.SPR", Strip(2, 470, 500, 40, 30, 0x606000));
    PutSprite("SPR/C_15_tombe.SPR", {Box(240, 75, 60, 50, 0x505050)});
    for (char letter = 'A'; letter <= 'Z'; ++letter)
      PutSprite(std::string("SPR/C_16_") + letter + ".SPR", {Box(620 + (letter - 'A') * 12, 300, 10, 10, 0xFF0000)});
    PutSprite("SPR/C_16_apostrophes.SPR", {Box(620, 330, 10, 10, 0x00FF00)});
    PutSprite("SPR/C_16_latin.SPR", Strip(11, 600, 100, 300, 40, 0x808000));
    PutSprite("SPR/C_16_runes.SPR", Strip(7, 600, 150, 300, 40, 0x800080));
    PutSprite("SPR/C_16_texte.SPR", Strip(7, 600, 200, 300, 80, 0x008080));
  }
  // The verse, the digits, the buttons, the dashes, the answer boxes and
  // the underline mark of page 24; the engraving of page 23.
  void PutVersePuzzle() {
    PutSprite("SPR/C_24_prophetie.SPR", {Box(600, 190, 340, 110, 0xF0E0C0)});
    PutSprite("SPR/C_24_chiffres.SPR", Strip(4, 0, 0, 100, 120, 0x102000));
    for (const char* b : {"L", "I", "M", "A", "1E", "2E", "D", "N", "3E"})
      PutSprite(std::string("SPR/C_24_") + b + ".SPR", {Box(0, 0, 15, 30, 0x303030)});
    for (const char* d : {"L1_1tiret", "L1_2tiret", "L2tiret", "L3tiret", "L4tiret"})
      PutSprite(std::string("SPR/C_24_") + d + ".SPR", {Box(610, 220, 100, 3, 0x000000)});
    PutSprite("SPR/C_24_soluce_vide.SPR", {Box(667, 480, 220, 3, 0x000000)});
    PutSprite("SPR/C_24_1lettre.SPR", Strip(7, 0, 0, 16, 22, 0x200020));
    PutSprite("SPR/C_24_tiret_centered.SPR", {Box(0, 0, 8, 2, 0x000000)});
    PutSprite("SPR/C_23_gravure.SPR", {Box(230, 60, 320, 400, 0xC0C0C0)});
  }

  // Frames until the condition holds (at most `limit`).
  template <class Condition>
  bool RunUntil(Condition done, int limit = 600) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      Frames(1);
    }
    return done();
  }
  // The pointer held along the ring of the radius from one angle to
  // another (degrees, counter-clockwise), in steps of `step` degrees, then
  // released.
  void Drag(float radius, int from, int to, int step) {
    for (int degrees = from; step > 0 ? degrees <= to : degrees >= to; degrees += step) {
      const double a = degrees * M_PI / 180.0;
      Pointer(int(std::lround(396 + radius * std::cos(a))), int(std::lround(412 - radius * std::sin(a))), true);
    }
    Pointer(20, 700, false);
  }
  void PlantCompass() {
    desk_->dragged = "ToolCompas";
    ClickOn(Window("WCompasCentre"));
  }
  // Presses on the compass point and drags it once around.
  void DrawCircle(float radius) {
    float r[4];
    ASSERT_TRUE(ScreenRect(Window("WCompasPointe"), r));
    Pointer(int(r[0] + 15), int(r[1] + 15), false);
    Pointer(int(r[0] + 15), int(r[1] + 15), true);
    Drag(radius, 0, 368, 8);
  }
  // Turns a disc by its grip from one position to another: pressed where
  // the grip follows the pointer round its ring, then dragged to the angle
  // that reads that many positions on (each 360 / 25 degrees clockwise).
  void TurnDisc(const char* grip, float radius, int32_t from, int32_t to) {
    float r[4];
    ASSERT_TRUE(ScreenRect(Window(grip), r));
    const int x = int(r[0] + 15), y = int(r[1] + 15);
    Pointer(x, y, false);
    Pointer(x, y, true);
    double at = std::atan2(412.0 - y, x - 396.0) * 180.0 / M_PI;
    if (at < 0) at += 360.0;
    const int32_t read = (6 - int32_t(at * 25.0 / 360.0 + 0.5) + 52) % 26;
    const int32_t target = (read + to - from + 52) % 26;
    const double a = ((6 - target + 26) % 26) * 14.4 * M_PI / 180.0;
    Pointer(int(std::lround(396 + radius * std::cos(a))), int(std::lround(412 - radius * std::sin(a))), true);
    Pointer(20, 700, false);
  }
  void Validate() {
    CWidget* button = Window("WBoutonValider");
    ASSERT_NE(button, nullptr);
    journal_.OnEvent(button, kPageClic, 1);
    journal_.OnEvent(button, kPageRelease, 1);
  }
  // The disc puzzle opened on its spread with sheet 1 laid in and the
  // signs already found: the outer circle leads straight to the discs.
  void DiscsInPlay() {
    PutDiscPuzzle();
    StartJournal();
    Run("bPapierSignesW82Notes = 1 nP16LettreRevelee = -1");
    journal_.EnableSpreadForSheet(story::kPapersSheets[0]);
    ASSERT_TRUE(journal_.Open(7));
    desk_->dragged = story::kPapersSheets[0];
    ClickOn(journal_.Page(15).GetWindow());
    PlantCompass();
    DrawCircle(134);
    ASSERT_EQ(Stage(), CJournalPage15::kDiscs);
    ASSERT_TRUE(RunUntil([&] { return Page15().GetLatinSequence() == CJournalPage15::kIdle; }));
  }
  // Underlines letters with the pencil, clicking on them on the screen.
  void Underline(std::initializer_list<int> letters) {
    desk_->dragged = "ToolCrayon";
    for (int j : letters) ClickOn(Window(("WLP_" + std::to_string(j)).c_str()));
    desk_->dragged.clear();
  }
  // The letter button whose sprite is that item (two share a window name),
  // on the page 24 shown in the notebook area.
  CWidget* Button(const std::string& item) {
    auto* page = dynamic_cast<CWidgetContainer*>(Window("WC_JournalPage24"));
    for (CWidget* child : page ? page->GetChildren() : std::vector<CWidget*>{})
      if (child->GetItem() && child->GetItem()->GetName() == item) return child;
    return nullptr;
  }
  void Press(std::initializer_list<const char*> buttons) {
    for (const char* b : buttons) {
      CWidget* window = Button(std::string("SPR_C_24_") + b);
      ASSERT_NE(window, nullptr) << b;
      journal_.OnEvent(window, kPageClic, 1);
    }
  }
  bool ItemShown(CWidget* window) { return window && window->GetItem() && window->GetItem()->IsVisible(); }
  std::vector<int32_t> Boxes(CBookPage& page) {
    std::vector<int32_t> out;
    for (int i = 1; i <= 9; ++i) out.push_back(page.GetVar("nP24_SoluceLettre" + std::to_string(i)));
    return out;
  }
  // The verse in the journal and the digits appeared: the underlining
  // stage is open.
  void VerseInPlay() {
    PutVersePuzzle();
    StartJournal();
    Run("bGravureAuPentacleDansJournal = 1 nAutelPentacleCylindre = 1");
    journal_.EnableSpreadForSheet("Velmarine");
    ASSERT_TRUE(journal_.Open(11));
    desk_->dragged = "Velmarine";
    ClickOn(journal_.Page(24).GetWindow());
    ASSERT_EQ(Page24().GetVar("nP24_ChiffresApparus"), 1);
    ASSERT_TRUE(RunUntil([&] { return Window("WLP_0")->IsEnabled(); }));
  }

  CJournalBook journal_;
  std::unique_ptr<CWidget> tool_;
};

TEST_F(LaterJournal, SheetOneOpensTheDiscPuzzleAndTheCirclesAreDrawnWithTheCompass) {
  PutDiscPuzzle();
  StartJournal();
  journal_.EnableSpreadForSheet(story::kPapersSheets[0]);
  ASSERT_TRUE(journal_.Open(7));
  CWidgetContainer* page = journal_.Page(15).GetWindow();
  EXPECT_TRUE(page->GetChildren().empty()) << "blank until sheet 1 is laid in";
  EXPECT_FALSE(journal_.Page(16).IsContentBuilt());
  // Another sheet over the page and a click with it change nothing.
  desk_->dragged = story::kPapersSheets[1];
  ClickOn(page);
  EXPECT_EQ(Var(story::kPapersFlags[0]), 0.0f);
  EXPECT_TRUE(page->GetChildren().empty());
  desk_->dragged = story::kPapersSheets[0];
  ClickOn(page);
  EXPECT_EQ(Var(story::kPapersFlags[0]), 1.0f);
  EXPECT_EQ(Var("bCarnetPage15Et16"), 1.0f);
  EXPECT_EQ(host_->Of("Sound:"), std::vector<std::string>{"N_Int_GlisserPapierCarnet 0"});
  EXPECT_TRUE(desk_->dragged.empty());
  Frames(1);
  EXPECT_EQ(core_->Pixel(240, 70), 0xE0D0B0u) << "the sheet drawn on the page";
  EXPECT_FALSE(Window("WDisqueLatin")->IsDrawn());
  EXPECT_FALSE(Window("WCompas")->IsDrawn());

  // The compass tool released over the centre is planted; the tool box
  // hides its compass.
  PlantCompass();
  EXPECT_TRUE(Window("WCompas")->IsDrawn());
  EXPECT_FALSE(tool_->IsDrawn());
  EXPECT_TRUE(Window("WCompasPointe")->IsEnabled());
  // Starting on the left of the centre draws nothing; a jump of half a
  // turn draws nothing either.
  Pointer(396 - 134, 412, true);
  journal_.OnEvent(Window("WCompasPointe"), kPageClic, 1);
  Drag(134, 180, 260, 8);
  EXPECT_EQ(journal_.Page(15).GetVar("nP15CercleExtG"), -1);
  EXPECT_EQ(journal_.Page(15).GetVar("nP15CercleExtD"), -1);
  // A quarter turn, then the page turned away with the button held: the
  // compass goes back to the tool box, the arc stays.
  float r[4];
  ASSERT_TRUE(ScreenRect(Window("WCompasPointe"), r));
  Pointer(int(r[0] + 15), int(r[1] + 15), true);
  journal_.OnEvent(Window("WCompasPointe"), kPageClic, 1);
  for (int degrees = 0; degrees <= 96; degrees += 8) {
    const double a = degrees * M_PI / 180.0;
    Pointer(int(std::lround(396 + 134 * std::cos(a))), int(std::lround(412 - 134 * std::sin(a))), true);
  }
  const int32_t arc = journal_.Page(15).GetVar("nP15CercleExtG");
  EXPECT_GE(arc, 7);
  journal_.EnableSpreadForSheet(story::kPapersSheets[1]);
  ASSERT_TRUE(journal_.Next());
  Pointer(300, 300, true);
  EXPECT_TRUE(tool_->IsDrawn());
  Pointer(20, 700, false);
  ASSERT_TRUE(journal_.Previous());
  EXPECT_FALSE(Window("WCompas")->IsDrawn()) << "reopened with the compass not planted";
  EXPECT_EQ(FrameOf(Window("WCercleExtG")), arc);
  EXPECT_EQ(journal_.Page(15).GetVar("nP15CercleExtG"), arc);

  // Both circles drawn: the discs' stage, the Latin disc appears, the
  // cursor hidden while it does; the alphabets wait for the signs.
  PlantCompass();
  DrawCircle(134);
  EXPECT_EQ(Stage(), CJournalPage15::kInnerCircle);
  EXPECT_EQ(journal_.Page(15).GetVar("nP15CercleExtD"), 35);
  DrawCircle(106);
  EXPECT_EQ(Stage(), CJournalPage15::kDiscs);
  EXPECT_EQ(Var("bP16Latin"), 1.0f);
  EXPECT_TRUE(tool_->IsDrawn());
  EXPECT_FALSE(Window("WCercleIntG")->IsDrawn());
  Frames(1);
  EXPECT_FALSE(core_->GetCursorState().IsVisible());
  ASSERT_TRUE(RunUntil([&] { return Page15().GetLatinSequence() == CJournalPage15::kIdle; }));
  EXPECT_TRUE(core_->GetCursorState().IsVisible());
  EXPECT_TRUE(Window("WDisqueLatin")->IsDrawn());
  EXPECT_EQ(FrameOf(Window("WDisqueLatin")), 0);
  EXPECT_FALSE(Window("WBoutonValider")->IsDrawn()) << "no validating before the signs are found";
  EXPECT_FALSE(Window("WAlphabetLatin")->IsDrawn());
}

TEST_F(LaterJournal, TheDiscsRevealLettersAndWrongPairsEndInTheHint) {
  DiscsInPlay();
  EXPECT_EQ(FrameOf(Window("WDisqueLatin")), 26) << "the second look once the signs are found";
  EXPECT_TRUE(Window("WBoutonValider")->IsDrawn());
  EXPECT_TRUE(Window("WAlphabetLatin")->IsDrawn());
  host_->notes.clear();
  // Latin 1 against rune 0 is wrong; three presses with the rune disc
  // unmoved: the failure sound twice, then the player's hint.
  TurnDisc("WZoneDisqueLatin", 120, 0, 1);
  EXPECT_EQ(journal_.Page(15).GetVar("nP15DisqueLatin"), 1);
  EXPECT_EQ(FrameOf(Window("WDisqueLatin")), 27);
  for (int i = 0; i < 3; ++i) Validate();
  EXPECT_EQ(host_->Of("Sound:"), (std::vector<std::string>{"N_CercleInt 0", "N_CombinaisonFausse 0",
                                                          "N_CombinaisonFausse 0"}));
  EXPECT_EQ(host_->Of("Voice:"), std::vector<std::string>{"3603 Player"});
  EXPECT_EQ(Var("nP16LettreRevelee"), -1.0f);
  // The positions wrap: one back from 0 is 25.
  TurnDisc("WZoneDisqueRunique", 90, 0, 25);
  EXPECT_EQ(journal_.Page(15).GetVar("nP15DisqueRunique"), 25);
  // Rune 1 with Latin 9 is right: letter 18 shows on page 16.
  TurnDisc("WZoneDisqueRunique", 90, 25, 1);
  TurnDisc("WZoneDisqueLatin", 120, 1, 9);
  ASSERT_EQ(journal_.Page(15).GetVar("nP15DisqueRunique"), 1);
  ASSERT_EQ(journal_.Page(15).GetVar("nP15DisqueLatin"), 9);
  host_->notes.clear();
  Validate();
  EXPECT_EQ(host_->Of("Sound:"), std::vector<std::string>{"N_CombinaisonExacte 0"});
  Frames(1);
  EXPECT_TRUE(Page16().IsRevealed(18));
  EXPECT_TRUE(Window("WTexteDechiffre18")->IsDrawn());
  EXPECT_FALSE(Window("WTexteDechiffre5")->IsDrawn());
  EXPECT_EQ(Var("nP16LettreRevelee"), -1.0f);

  // The record keeps the stage, the discs and the revealed letters.
  const std::string bytes = SaveBytes(journal_);
  CJournalBook loaded;
  ASSERT_TRUE(LoadBytes(loaded, bytes));
  EXPECT_EQ(loaded.Page(15).GetVar(story::kDiscStage), CJournalPage15::kDiscs);
  EXPECT_EQ(loaded.Page(15).GetVar("nP15DisqueLatin"), 9);
  EXPECT_EQ(loaded.Page(15).GetVar("nP15DisqueRunique"), 1);
  EXPECT_TRUE(dynamic_cast<CJournalPage16&>(loaded.Page(16)).IsRevealed(18));
  EXPECT_FALSE(dynamic_cast<CJournalPage16&>(loaded.Page(16)).IsRevealed(5));
  // A record cut inside the revealed letters: one log line, false.
  Captured().clear();
  CJournalBook cut;
  EXPECT_FALSE(LoadBytes(cut, bytes.substr(0, bytes.size() - 8 * 4 - 5)));
  EXPECT_EQ(CountLog("cut short"), 1);

  // The remaining letters through the skip: the text complete, the runes
  // decoded, the discs fixed.
  host_->notes.clear();
  journal_.OnCommand("SkipPuzzle", 0);
  EXPECT_EQ(Var("bRunesDecodees"), 1.0f);
  EXPECT_EQ(host_->Of("Bonus:"), std::vector<std::string>{"RunesDecodees"});
  EXPECT_EQ(host_->Of("Voice:"), std::vector<std::string>{"2802 Player"});
  EXPECT_TRUE(Window("WTexteComplet1")->IsEnabled());
  Frames(1);
  EXPECT_EQ(Stage(), CJournalPage15::kDecoded);
  EXPECT_FALSE(Window("WBoutonValider")->IsDrawn());
  EXPECT_EQ(FrameOf(Window("WDisqueLatin")), 9);
}

TEST_F(LaterJournal, TheFadeOfTheDiscSpreadShowsTheRunesAndLeavesTheWorkshop) {
  DiscsInPlay();
  Run("nSequenceFonduCarnetP15Et16 = 3");
  ASSERT_TRUE(RunUntil([&] { return Var("nSequenceFonduCarnetP15Et16") == 10.0f; }, 900));
  EXPECT_FALSE(core_->GetCursorState().IsVisible());
  Frames(2);
  EXPECT_EQ(std::count(desk_->commands.begin(), desk_->commands.end(), "QuitAtelier()"), 1);
}

TEST_F(LaterJournal, ClicksOutsideEveryZoneAndAMissingDiscPictureLoseNothing) {
  PutDiscPuzzle();
  std::filesystem::remove(dir_.path() / "home/CMN/CMN/SPR/C_15_disque_latin.SPR");
  StartJournal();
  Run(std::string(story::kPapersFlags[0]).append(" = 1").c_str());
  journal_.EnableSpreadForSheet(story::kPapersSheets[0]);
  Captured().clear();
  ASSERT_TRUE(journal_.Open(7));
  EXPECT_EQ(CountLog("Erreur( CSprItem \\ Create ) : Erreur creation sprite !"), 1);
  const auto vars = journal_.Page(15).GetVars();
  host_->notes.clear();
  desk_->commands.clear();
  // Clicks with and without objects on the sheet, on the empty page and
  // on the other page, away from every zone.
  for (const char* object : {"", "ToolCrayon", "ToolCompas", story::kPapersSheets[1]}) {
    desk_->dragged = object;
    for (auto [x, y] : {std::pair{480, 520}, std::pair{210, 40}, std::pair{900, 520}}) Click(x, y);
  }
  EXPECT_EQ(journal_.Page(15).GetVars(), vars);
  EXPECT_TRUE(host_->Of("Sound:").empty());
  EXPECT_TRUE(host_->Of("Voice:").empty());
  // The circles closed without the Latin disc's picture: its appearing
  // ends at once and the cursor comes back.
  desk_->dragged.clear();
  PlantCompass();
  DrawCircle(134);
  DrawCircle(106);
  ASSERT_EQ(Stage(), CJournalPage15::kDiscs);
  ASSERT_TRUE(RunUntil([&] { return Page15().GetLatinSequence() == CJournalPage15::kIdle; }, 10));
  EXPECT_TRUE(core_->GetCursorState().IsVisible());
}

TEST_F(LaterJournal, TheUnderliningPuzzleIsJudgedOnNineLettersAndKeptAcrossASave) {
  VerseInPlay();
  EXPECT_EQ(Var("bVelmarineDansJournal"), 1.0f);
  EXPECT_EQ(Var("bCarnetPage23Et24"), 1.0f);
  EXPECT_TRUE(ItemShown(Window("WChiffres")));
  EXPECT_EQ(FrameOf(Window("WChiffres")), 3) << "the digits stay on their last frame";
  // Eight right letters and a wrong one: wiped after the pause.
  Captured().clear();
  host_->notes.clear();
  Underline({1, 8, 17, 36, 39, 78, 88, 0});
  EXPECT_EQ(CountLog("Lettre: 1\n"), 1);
  EXPECT_EQ(CountLog("RESET SOULIGNE"), 0);
  Underline({100});
  EXPECT_EQ(CountLog("RESET SOULIGNE"), 1);
  EXPECT_TRUE(Page24().IsResetPending());
  EXPECT_TRUE(Window("WSouligne_100")->IsDrawn());
  EXPECT_EQ(host_->Of("Sound:").size(), 9u);
  ASSERT_TRUE(RunUntil([&] { return !Page24().IsResetPending(); }));
  EXPECT_TRUE(core_->GetCursorState().IsVisible());
  for (int j : {0, 1, 100}) EXPECT_FALSE(Page24().IsUnderlined(j)) << j;
  EXPECT_EQ(Page24().GetVar("nP24_SoulignageReussi"), 0);
  // Un-underlining before the ninth click changes the count; the nine
  // right letters in any order solve the stage.
  Underline({116, 3, 100, 3, 88, 78, 39, 36, 17, 8});
  EXPECT_EQ(Page24().GetVar("nP24_SoulignageReussi"), 0);
  Underline({1});
  EXPECT_EQ(Page24().GetVar("nP24_SoulignageReussi"), 1);
  EXPECT_FALSE(Page24().IsResetPending());
  EXPECT_TRUE(ItemShown(Window("WTiretL4")));
  EXPECT_TRUE(ItemShown(Button("SPR_C_24_N")));
  EXPECT_TRUE(Button("SPR_C_24_N")->IsEnabled());
  EXPECT_FALSE(Window("WLP_5")->IsEnabled());

  // A word wrong in its first letter only is wiped after the pause; a
  // right first letter pressed while it waits does not complete it.
  Press({"A", "A", "D", "1E", "L", "2E", "I", "N"});
  EXPECT_EQ(Page24().GetVar("nP24_CurseurSoluce"), 8);
  EXPECT_TRUE(ItemShown(Window("WSoluceLettre_8")));
  EXPECT_EQ(FrameOf(Window("WSoluceLettre_8")), 6);
  Press({"3E"});
  EXPECT_EQ(Page24().GetVar("nP24_CurseurSoluce"), 0);
  EXPECT_TRUE(Page24().IsResetPending());
  Press({"M"});
  EXPECT_EQ(Boxes(Page24()), (std::vector<int32_t>{1, 2, 3, 4, 5, 4, 6, 7, 4}));
  EXPECT_EQ(Var("bPuzzlePentacleReussi"), 0.0f);
  ASSERT_TRUE(RunUntil([&] { return !Page24().IsResetPending(); }));
  EXPECT_EQ(Boxes(Page24()), std::vector<int32_t>(9, 0));
  EXPECT_EQ(Page24().GetVar("nP24_CurseurSoluce"), 0);
  EXPECT_EQ(Var("bPuzzlePentacleReussi"), 0.0f);

  // Half the word, then a save: the loaded journal shows the underlines,
  // the dashes, the letters and the digits as they were.
  Press({"M", "A", "D", "1E"});
  const std::string bytes = SaveBytes(journal_);
  CJournalBook loaded;
  ASSERT_TRUE(LoadBytes(loaded, bytes));
  journal_.SetParent(nullptr);
  Attach(loaded);
  loaded.EnableSpreadForSheet("Velmarine");
  ASSERT_TRUE(loaded.Open(11));
  auto& page = dynamic_cast<CJournalPage24&>(loaded.Page(24));
  for (int j : {1, 8, 17, 36, 39, 78, 88, 100, 116}) EXPECT_TRUE(page.IsUnderlined(j)) << j;
  EXPECT_FALSE(page.IsUnderlined(3));
  EXPECT_TRUE(Window("WSouligne_116")->IsDrawn());
  EXPECT_TRUE(ItemShown(Window("WTiretL1_1")));
  EXPECT_EQ(Boxes(page), (std::vector<int32_t>{1, 2, 3, 4, 0, 0, 0, 0, 0}));
  EXPECT_EQ(FrameOf(Window("WChiffres")), 3);
  // The rest of the word on the loaded journal, with the other two E
  // buttons: solved once, with the dialogue.
  loaded.OnEvent(Button("SPR_C_24_L"), kPageClic, 1);
  for (const char* b : {"2E", "I", "N", "3E"}) loaded.OnEvent(Button(std::string("SPR_C_24_") + b), kPageClic, 1);
  EXPECT_EQ(Var("bPuzzlePentacleReussi"), 1.0f);
  std::string dial;
  GetScriptVarString("dial", &dial);
  EXPECT_EQ(dial, "SCP\\MaisonOmbrelaine\\MaisonOmbrelaine_Dialogues.scp");
  EXPECT_FALSE(Button("SPR_C_24_N")->IsEnabled());
  EXPECT_FALSE(ItemShown(Window("WSoluceVide")));
  loaded.SetParent(nullptr);
}

TEST_F(LaterJournal, TheLastSpreadsFadeWaitsForTheDialogueAndTheDigits) {
  PutVersePuzzle();
  StartJournal();
  // The verse first: page 24 shows it without digits; the engraving on
  // page 23 then makes them appear once the altar is turned.
  journal_.EnableSpreadForSheet("Velmarine");
  ASSERT_TRUE(journal_.Open(11));
  desk_->dragged = "Velmarine";
  ClickOn(journal_.Page(24).GetWindow());
  EXPECT_TRUE(Window("WVelmarine")->IsDrawn());
  EXPECT_FALSE(ItemShown(Window("WChiffres")));
  EXPECT_FALSE(Window("WLP_1")->IsEnabled());
  desk_->commands.clear();
  desk_->dragged = "Velmarine";
  HoverOn(journal_.Page(23).GetWindow());
  desk_->dragged = "GravurePentacle";
  Pointer(20, 700);
  HoverOn(journal_.Page(23).GetWindow());
  Pointer(20, 700);
  ClickOn(journal_.Page(23).GetWindow());
  EXPECT_EQ(Var("bGravureAuPentacleDansJournal"), 1.0f);
  EXPECT_TRUE(Window("WGravurePentacle")->IsDrawn());
  EXPECT_EQ(journal_.Page(24).GetVar("nP24_ChiffresApparus"), 0) << "the altar is not turned yet";
  EXPECT_EQ(desk_->Cursors(), (std::vector<std::string>{"CS_CUSTOM_NOACTION", "CS_CUSTOM_NOACTION",
                                                        "CS_CUSTOM_ACTION", "CS_CUSTOM_NOACTION",
                                                        "CS_CUSTOM_ACTION"}));
  // The fade: 3 starts the voice, 5 waits while a dialogue runs, then the
  // digits appear; two seconds after them the workshop closes.
  Host().inDialog = true;
  Run("nSequenceFonduCarnetP23Et24 = 3");
  Frames(5);
  EXPECT_EQ(Var("nSequenceFonduCarnetP23Et24"), 5.0f);
  EXPECT_EQ(host_->Of("Voice:"), std::vector<std::string>{"3115 Player"});
  EXPECT_FALSE(core_->GetCursorState().IsVisible());
  Host().inDialog = false;
  Frames(1);
  EXPECT_EQ(Var("nSequenceFonduCarnetP23Et24"), 6.0f);
  EXPECT_EQ(journal_.Page(24).GetVar("nP24_ChiffresApparus"), 1);
  ASSERT_TRUE(RunUntil([&] { return Var("nSequenceFonduCarnetP23Et24") == 10.0f; }));
  Frames(2);
  EXPECT_EQ(std::count(desk_->commands.begin(), desk_->commands.end(), "QuitAtelier()"), 1);
}

TEST_F(LaterJournal, SketchesPapersAndTaskListsFollowTheGamesState) {
  PutSprite(story::kPapersFiles[2], {Box(230, 60, 320, 200, 0xA0A0A0)});
  PutSprite(story::kPapersFiles[3], {Box(230, 300, 320, 200, 0xB0B0B0)});
  PutSprite("SPR/C_20_moine.SPR", {Box(600, 60, 300, 400, 0xD0D0D0)});
  for (const char* zone : {"zone_main", "zone_pied", "zone_tete", "zoom_main", "zoom_pied", "zoom_tete"})
    PutSprite(std::string("SPR/C_20_") + zone + ".SPR", Strip(2, 700, 100, 40, 40, 0x300000));
  StartJournal();
  // Page 19 takes sheets 3 and 4 in either order; page 20 is blank before
  // the monk's cell was seen.
  journal_.EnableSpreadForSheet(story::kPapersSheets[3]);
  ASSERT_TRUE(journal_.Open(9));
  auto& page19 = dynamic_cast<CJournalPage19&>(journal_.Page(19));
  EXPECT_TRUE(journal_.Page(20).GetWindow()->GetChildren().empty());
  desk_->dragged = story::kPapersSheets[3];
  ClickOn(page19.GetWindow());
  EXPECT_EQ(page19.GetState(), CJournalPage19::kSheet4);
  desk_->dragged = story::kPapersSheets[2];
  ClickOn(page19.GetWindow());
  EXPECT_EQ(page19.GetState(), CJournalPage19::kBoth);
  EXPECT_EQ(page19.GetVar("P19Content"), 3);
  EXPECT_EQ(Var("bCarnetPage19Et20"), 1.0f);
  EXPECT_NE(Window("WPapierGaudry3"), nullptr);
  EXPECT_NE(Window("WPapierGaudry4"), nullptr);

  // Page 20 from the cell seen: the feet zone from day 7 without having
  // been examined; a click opens its zoom for good.
  Run("bFirstTimeW69 = 1 nJour = 7 bEmpreinteDePasMesuree = 1");
  journal_.Close();
  ASSERT_TRUE(journal_.Open(9));
  EXPECT_EQ(Window("WMain"), nullptr);
  CWidget* feet = Window("WPied");
  ASSERT_NE(feet, nullptr);
  desk_->dragged.clear();
  host_->notes.clear();
  journal_.OnEvent(feet, kPageClic, 1);
  EXPECT_EQ(journal_.Page(20).GetVar("P20_ZoomPieds"), 1);
  EXPECT_FALSE(feet->IsEnabled());
  journal_.OnEvent(Window("WZoomPied"), kPageEnter, 0);
  EXPECT_EQ(host_->Of("Text:"), std::vector<std::string>{"T3182 FFFFFFFF 2"});
  journal_.Close();
  ASSERT_TRUE(journal_.Open(9));
  EXPECT_TRUE(Window("WZoomPied")->IsDrawn() && Window("WZoomPied")->IsEnabled());
  EXPECT_FALSE(Window("WPied")->IsEnabled());

  // Page 21 before and from day 8; its task lines follow the story.
  journal_.Page(21).SetEnabled(true);
  ASSERT_TRUE(journal_.GoTo(10));
  EXPECT_EQ(Var("bCarnetPage21Et22"), 0.0f) << "day 7";
  Run("nJour = 8 nCoffreMoine = 2");
  host_->held.insert(story::kPapersSheets[3]);
  Tell("2831");
  Tell("2840");
  Tell("2848");
  journal_.Close();
  ASSERT_TRUE(journal_.Open(10));
  EXPECT_EQ(Var("bCarnetPage21Et22"), 1.0f);
  auto* tasks = dynamic_cast<CWidgetContainer*>(Window("WTextP21_B_All"));
  ASSERT_NE(tasks, nullptr);
  std::vector<std::string> lines;
  for (CWidget* run : tasks->GetChildren()) {
    auto* text = dynamic_cast<CTxtItem*>(run->GetItem());
    std::string line = text ? text->GetText() : "?";
    if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) line.resize(line.size() - 2);
    lines.push_back(line + "/" + std::to_string(text ? text->font : -1));
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"T3438/16", "T3492/18", "T3493/18", "T3494/17", "T3496/17"}));
}

TEST_F(LaterJournal, TheSmallStoneTakesThePencilOnceTurnedAndTheHoverTextsShow) {
  PutDiscPuzzle();
  StartJournal();
  Run(std::string(story::kPapersFlags[0]).append(" = 1").c_str());
  journal_.EnableSpreadForSheet(story::kPapersSheets[0]);
  ASSERT_TRUE(journal_.Open(7));
  CWidget* stone = Window("WPetitePierre");
  ASSERT_NE(stone, nullptr);
  // Not turned yet: the pencil and the empty hand get the voice line.
  for (const char* object : {"ToolCrayon", "", "ToolScalpel"}) {
    desk_->dragged = object;
    journal_.OnEvent(stone, kPageRelease, 1);
  }
  EXPECT_EQ(host_->Of("Voice:"), (std::vector<std::string>{"2799 Player", "2799 Player"}));
  journal_.Page(15).SetVar("bPetitePierreRetourne", 1);
  desk_->dragged = "";
  journal_.OnEvent(stone, kPageRelease, 1);
  EXPECT_EQ(journal_.Page(15).GetVar("bTexteTombe"), 0);
  desk_->dragged = "ToolCrayon";
  journal_.OnEvent(stone, kPageRelease, 1);
  EXPECT_EQ(journal_.Page(15).GetVar("bTexteTombe"), 1);
  EXPECT_EQ(host_->Of("Sound:"), std::vector<std::string>{"N_EcrirePlume 0"});
  EXPECT_FALSE(stone->IsDrawn() || stone->IsEnabled());
  CWidget* written = Window("WTexteTombe");
  EXPECT_TRUE(written->IsDrawn() && written->IsEnabled());
  desk_->commands.clear();
  for (const char* zone : {"WTexteEfface", "WTexteTombe"}) {
    journal_.OnEvent(Window(zone), kPageEnter, 0);
    journal_.OnEvent(Window(zone), kPageLeave, 0);
  }
  EXPECT_EQ(desk_->commands, (std::vector<std::string>{"DisplayText(2801 255 255 255 0)", "ClearText()",
                                                       "DisplayText(2800 255 255 255 0)", "ClearText()"}));
  // Shown again, the stone is gone for good.
  journal_.Close();
  ASSERT_TRUE(journal_.Open(7));
  EXPECT_EQ(Window("WPetitePierre"), nullptr);
}

TEST_F(LaterJournal, TheSummaryTheSecondSheetAndTheSecondSketchFollowTheStory) {
  PutSprite(story::kPapersFiles[1], {Box(600, 60, 340, 460, 0xB0A090)});
  PutSprite("SPR/C_18_porte.SPR", Strip(2, 880, 480, 40, 60, 0x402010));
  PutSprite("SPR/C_22_croquis.SPR", {Box(600, 60, 300, 400, 0xD0D0D0)});
  for (const char* zone : {"zone_main", "zone_visage"})
    PutSprite(std::string("SPR/C_22_") + zone + ".SPR", Strip(2, 700, 100, 40, 40, 0x300000));
  StartJournal();
  journal_.EnableSpreadForSheet(story::kPapersSheets[1]);
  ASSERT_TRUE(journal_.Open(8));
  EXPECT_TRUE(journal_.Page(17).GetWindow()->GetChildren().empty()) << "before day 6";
  EXPECT_EQ(Var("bCarnetPage17Et18"), 0.0f);
  // Another object over the empty page 18, then sheet 2 laid in.
  desk_->dragged = "Quatrain";
  journal_.OnEvent(journal_.Page(18).GetWindow(), kPageEnter, 0);
  journal_.OnEvent(journal_.Page(18).GetWindow(), kPageLeave, 0);
  EXPECT_EQ(desk_->Cursors(), (std::vector<std::string>{"CS_CUSTOM_NOACTION", "CS_CUSTOM"}));
  journal_.OnEvent(journal_.Page(18).GetWindow(), kPageClic, 1);
  EXPECT_EQ(Var(story::kPapersFlags[1]), 0.0f);
  desk_->dragged = story::kPapersSheets[1];
  ClickOn(journal_.Page(18).GetWindow());
  EXPECT_EQ(Var(story::kPapersFlags[1]), 1.0f);
  EXPECT_EQ(Var("bCarnetPage17Et18"), 1.0f);
  EXPECT_EQ(TextOf(Window(story::kPapersTitleWindow)), "T3604");
  EXPECT_EQ(Window("WCineP18"), nullptr) << "the sixth cinematic not seen";

  // Day 6 with the fifth and sixth cinematics seen: the summary's link,
  // the clue list by the told lines, the door that replays the film.
  Run("nJour = 6 bCine005Jouee = 1 bCine006Jouee = 1 bPapierSignesW82Notes = 1");
  Tell("2562");
  Tell("2585");
  host_->held.insert(story::kPapersSheets[2]);
  journal_.Close();
  ASSERT_TRUE(journal_.Open(8));
  EXPECT_TRUE(Window("WTextP17_All_2")->IsEnabled());
  std::vector<int32_t> fonts;
  for (CWidget* run : dynamic_cast<CWidgetContainer*>(Window("WTextP17_B_All"))->GetChildren())
    fonts.push_back(dynamic_cast<CTxtItem*>(run->GetItem())->font);
  EXPECT_EQ(fonts, (std::vector<int32_t>{16, 18, 17, 18, 17})) << "title, 3107, 3108, 3109, 3490";
  host_->notes.clear();
  desk_->dragged.clear();
  journal_.OnEvent(Window("WCineP18"), kPageEnter, 0);
  EXPECT_EQ(FrameOf(Window("WCineP18")), 1);
  journal_.OnEvent(Window("WCineP18"), kPageClic, 1);
  EXPECT_EQ(FrameOf(Window("WCineP18")), 0);
  EXPECT_EQ(host_->Of("Video:"), std::vector<std::string>{"VID\\\\Cine006.ksv TXT\\\\Cine006.srt"});

  // Page 22 from day 8 once the body was seen: the face examined, not the
  // hand; the face's remark by the told line.
  Run("nJour = 8 bFirstTimeW65 = 1 bReplique2892 = 1");
  Run(std::string(story::kSecondVictimFace).append(" = 1").c_str());
  journal_.Page(22).SetEnabled(true);
  ASSERT_TRUE(journal_.GoTo(10));
  CWidget* hand = Window("WMain");
  CWidget* face = Window("WVisage");
  ASSERT_TRUE(hand && face);
  EXPECT_FALSE(hand->IsDrawn() || hand->IsEnabled());
  EXPECT_TRUE(face->IsDrawn() && face->IsEnabled());
  EXPECT_TRUE(Window("Croquis")->IsDrawn());
  host_->notes.clear();
  journal_.OnEvent(face, kPageEnter, 0);
  Tell("2894");
  journal_.OnEvent(face, kPageLeave, 0);
  journal_.OnEvent(face, kPageEnter, 0);
  EXPECT_EQ(host_->Of("Text:"), (std::vector<std::string>{"T3186 FFFFFFFF 2", "  FFFFFFFF 2", "T3185 FFFFFFFF 2"}));
}

}  // namespace
