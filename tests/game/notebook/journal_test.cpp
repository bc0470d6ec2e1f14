// The journal on the device: the loose sheets and the spreads they open,
// the scraping puzzle of page 9 played with the tools, the sheets laid on
// pages 7, 12 and 13, the notes and task lists that follow the game's
// state, the cinematic links, the remarks of the pictures, and the
// journal's record.
#include "engine/script/script_manager.h"
#include "game/notebook/journal_book.h"
#include "game/notebook/recipes_book.h"
#include "game/notebook/story_names.h"
#include "tests/game/notebook/notebook_fixture.h"

namespace {

using namespace notebooktest;

// Journal tests share one journal book, built on the fixture's desk and host, with the journal's
// texts put in place before each test.
class JournalTest : public NotebookFixture {
 protected:
  void SetUp() override {
    NotebookFixture::SetUp();
    // The journal's texts are put in only after the fixture's own setup has run.
    PutJournalTexts();
  }
  // Start comes before Attach, so the journal is hung under the desk's area only once that area
  // exists; tests that open the journal call this first.
  void StartJournal() {
    Start();
    Attach(journal_);
  }
  void TearDown() override {
    // The journal is detached before the fixture tears down, so the desk's area is not left
    // holding a child whose owner goes away with the test object.
    journal_.SetParent(nullptr);
    NotebookFixture::TearDown();
  }
  // An empty list gives "", so a step that expects no note can compare against "" instead of
  // calling back() on an empty vector.
  std::string Last(const std::vector<std::string>& items) { return items.empty() ? "" : items.back(); }

  CJournalBook journal_;
};

// Each sheet is tried on a fresh book, so the count of enabled spreads reflects that sheet alone.
TEST_F(JournalTest, EachLooseSheetOpensItsSpreadAndOthersOpenNothing) {
  const struct {
    std::string object;
    int32_t spread;
  } sheets[] = {
      {"FeuilletPuzzleAstro", 2},     {"Quatrain", 3},         {"PapierAmp", 4},
      {"QuatrainOriginal", 5},        {"ThemeInconnu", 6},     {story::kPersonThemeSheet, 6},
      {story::kPapersSheets[0], 7},   {story::kPapersSheets[1], 8}, {story::kPapersSheets[2], 9},
      {story::kPapersSheets[3], 9},   {"GravurePentacle", 11}, {"Velmarine", 11},
  };
  for (const auto& sheet : sheets) {
    CJournalBook book;
    EXPECT_TRUE(CJournalBook::AcceptsSheet(sheet.object)) << sheet.object;
    EXPECT_EQ(book.EnableSpreadForSheet(sheet.object), sheet.spread) << sheet.object;
    // Laying the same sheet twice returns the same spread and still leaves only one spread
    // enabled.
    EXPECT_EQ(book.EnableSpreadForSheet(sheet.object), sheet.spread) << "again";
    EXPECT_EQ(book.CountEnabledSpreads(), 1) << sheet.object;
    // Spread s covers pages 2s+1 and 2s+2; for example "PapierAmp" opens spread 4, which enables
    // pages 9 and 10.
    EXPECT_TRUE(book.Page(2 * sheet.spread + 1).IsEnabled() && book.Page(2 * sheet.spread + 2).IsEnabled());
  }
  // Names are matched exactly: a different case, a trailing space, the empty name and a recipe
  // sheet are all refused, and each returns 0.
  for (const std::string object : {"quatrain", "Quatrain ", "", "RecetteAntiPeste", "PapierGaudry5"}) {
    CJournalBook book;
    EXPECT_FALSE(CJournalBook::AcceptsSheet(object)) << object;
    EXPECT_EQ(book.EnableSpreadForSheet(object), 0) << object;
    EXPECT_EQ(book.CountEnabledSpreads(), 0) << object;
  }
  const struct {
    std::string object;
    int32_t spread;
  } recipes[] = {{"RecetteCremeTeintee", 0},
                 {"RecettesHypnose", 0},
                 {"RecettesVinSauge", 1},
                 {"RecetteAntiPeste", 1},
                 {"RecetteAphrodisiaque", 2}};
  // Recipe spreads start at 0, so a return of 0 is also a valid answer here and does not by itself
  // mean the sheet was refused.
  for (const auto& sheet : recipes) {
    CRecipesBook book;
    EXPECT_TRUE(CRecipesBook::AcceptsSheet(sheet.object)) << sheet.object;
    EXPECT_EQ(book.EnableSpreadForSheet(sheet.object), sheet.spread) << sheet.object;
    // The test expects the first enabled spread to read one above the returned index; for example
    // "RecetteAntiPeste" returns 1 and reports 2.
    EXPECT_EQ(book.GetFirstEnabledSpread(), sheet.spread + 1);
  }
  for (const std::string object : {"RecettesAntiPeste", "RecetteHypnose", "Quatrain"}) {
    CRecipesBook book;
    EXPECT_FALSE(CRecipesBook::AcceptsSheet(object)) << object;
    EXPECT_EQ(book.EnableSpreadForSheet(object), 0);
    // Because 0 is a valid recipe spread, it is the count of enabled spreads that shows a refused
    // sheet enabled nothing.
    EXPECT_EQ(book.CountEnabledSpreads(), 0);
  }
}

TEST_F(JournalTest, TheScrapingPuzzleIsPlayedWithTheToolsAndKeptAcrossASave) {
  PutPageBackground("C", 9, 0x202020);
  // The three frames share one box and differ only in grey, so sampling a single pixel tells which
  // frame is drawn.
  PutSprite("SPR/C_9_AMP.SPR",
            {Box(260, 80, 200, 250, 0xC0C0C0), Box(260, 80, 200, 250, 0xA0A0A0), Box(260, 80, 200, 250, 0x808080)});
  StartJournal();
  journal_.EnableSpreadForSheet("PapierAmp");
  ASSERT_TRUE(journal_.Open(4));
  CBookPage& page = journal_.Page(9);
  // Background only; the cursors over the empty page by what is in hand.
  EXPECT_TRUE(page.GetWindow()->GetChildren().empty());
  // Each object held over the empty page adds two cursors: the one set on entering and the one set
  // when the pointer moves off.
  for (const char* object : {"", "Quatrain", "PapierAmp"}) {
    desk_->dragged = object;
    HoverOn(page.GetWindow());
    Pointer(20, 700);
  }
  EXPECT_EQ(desk_->Cursors(), (std::vector<std::string>{"CS_NOACTION", " ", "CS_CUSTOM_NOACTION", "CS_CUSTOM",
                                                        "CS_CUSTOM_ACTION", "CS_CUSTOM_NOACTION"}));
  // A click with a name differing only in case does nothing.
  desk_->dragged = "papierAmp";
  // "papierAmp" differs from the accepted name only in case, so the click must leave the flag at
  // 0.
  ClickOn(page.GetWindow());
  EXPECT_EQ(Var("bCarnetAMP45DansJournal"), 0.0f);
  desk_->dragged = "PapierAmp";
  ClickOn(page.GetWindow());
  EXPECT_EQ(Var("bCarnetAMP45DansJournal"), 1.0f);
  EXPECT_EQ(Var("bCarnetPage9Et10"), 1.0f);
  EXPECT_EQ(host_->Of("Sound:"), std::vector<std::string>{"N_Int_GlisserPapierCarnet 0"});
  CWidget* sheet = Window("WAmp");
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(FrameOf(sheet), 0);
  EXPECT_FALSE(page.GetWindow()->IsEnabled()) << "the page's own area takes no more clicks";
  Frames(1);
  // One frame has to run before the sheet's first frame reaches the screen.
  EXPECT_EQ(core_->Pixel(360, 200), 0xC0C0C0u) << "the sheet drawn on the page";

  // The wrong tool first, then the scalpel, the scalpel again, the pencil.
  const struct {
    const char* tool;
    int32_t state;
    const char* voice;
    const char* enterCursor;
  } steps[] = {
      {"ToolCrayon", 0, "", "CS_CUSTOM_NOACTION"},
      {"", 0, "2109 Player", "CS_ACTION"},
      {"ToolScalpel", 2, "2110 Player", "CS_CUSTOM_ACTION"},
      {"ToolScalpel", 2, "2110 Player", "CS_CUSTOM_ACTION"},
      {"ToolCrayon", 3, "2111 Player", "CS_CUSTOM_ACTION"},
  };
  // The steps run in order: the pencil first does nothing, the empty hand only brings a voice
  // line, the scalpel takes nAmpTache to 2, and the pencil then takes it to 3.
  for (const auto& step : steps) {
    desk_->dragged = step.tool;
    Pointer(20, 700);
    // The notes and commands are cleared after the pointer has moved off, so front() is the cursor
    // set as the click enters the sheet and not the one left by the previous step.
    host_->notes.clear();
    desk_->commands.clear();
    ClickOn(sheet);
    EXPECT_EQ(page.GetVar("nAmpTache"), step.state) << step.tool;
    EXPECT_EQ(Last(host_->Of("Voice:")), step.voice) << step.tool;
    ASSERT_FALSE(desk_->Cursors().empty());
    EXPECT_EQ(desk_->Cursors().front(), step.enterCursor) << step.tool;
    EXPECT_EQ(desk_->dragged, step.tool) << "tools stay in hand";
  }
  // Once the pencil has finished the reveal, the sheet sits on its last frame and takes no more
  // clicks.
  EXPECT_EQ(FrameOf(sheet), 2);
  EXPECT_FALSE(sheet->IsEnabled());
  EXPECT_EQ(Var("bCarnetAMP45Revele"), 1.0f);
  EXPECT_EQ(host_->Of("Sound:"), std::vector<std::string>{"N_EcrirePlume 0"});
  EXPECT_EQ(Last(desk_->Cursors()), "CS_CUSTOM");
  // Revealed, the sheet no longer reacts.
  host_->notes.clear();
  ClickOn(sheet);
  EXPECT_TRUE(host_->notes.empty());

  // Closed, saved, loaded into a fresh journal and shown: still revealed.
  journal_.Close();
  // The journal is closed before it is saved; the record then carries both the current spread and
  // page 9's nAmpTache.
  const std::string bytes = SaveBytes(journal_);
  CJournalBook loaded;
  ASSERT_TRUE(LoadBytes(loaded, bytes));
  EXPECT_EQ(loaded.GetCurrentSpread(), 4);
  EXPECT_EQ(loaded.Page(9).GetVar("nAmpTache"), 3);
  // The loaded book has to become the desk's book and be parented to the area before it can be
  // opened and shown.
  desk_->book = &loaded;
  loaded.SetParent(desk_->area);
  loaded.EnableSpreadForSheet("PapierAmp");
  // Open(-1) opens the stored current spread (4), whose page 9 rebuilds WAmp from nAmpTache 3 at
  // frame 2.
  ASSERT_TRUE(loaded.Open(-1));
  EXPECT_EQ(FrameOf(Window("WAmp")), 2);
  EXPECT_FALSE(Window("WAmp")->IsEnabled());
  loaded.SetParent(nullptr);
  // The desk is pointed back at journal_, so the fixture's teardown works on the book it started
  // with.
  desk_->book = &journal_;
}

TEST_F(JournalTest, PageNineShowsItsNoteOnceAndPageTenFromTheFourthDay) {
  StartJournal();
  journal_.EnableSpreadForSheet("PapierAmp");
  Tell("1884");
  Tell("1939");
  Run("bMandragoreW38 = 1 nJour = 3");
  ASSERT_TRUE(journal_.Open(4));
  // Each paragraph reads as its text and then its font after a slash; the heading line uses font
  // 16.
  EXPECT_EQ(Paragraphs("WTextP9_All"), (std::vector<std::string>{"T3438\r\n/16", "T3506\r\n/18", "T3508\r\n/17"}));
  EXPECT_EQ(Window("WTextP10_All"), nullptr) << "page 10 waits for the fourth day";
  // The sheet laid while the note is shown: one note, the sheet at once.
  desk_->dragged = "PapierAmp";
  ClickOn(journal_.Page(9).GetWindow());
  int notes = 0;
  // Children are counted by name, which shows that laying the sheet while the note is on screen
  // did not build that note a second time.
  for (CWidget* child : journal_.Page(9).GetWindow()->GetChildren()) notes += notebook::SameName(child->GetName(), "WTextP9_All");
  EXPECT_EQ(notes, 1);
  ASSERT_NE(Window("WAmp"), nullptr);
  // From the fourth day page 10 shows its notes and tasks.
  journal_.Close();
  Tell("2147");
  Tell("2146");
  // The flag is cleared here, so the next check proves that opening spread 4 on day 4 sets it
  // again.
  Run("nJour = 4 bCarnetPage9Et10 = 0");
  ASSERT_TRUE(journal_.Open(4));
  EXPECT_EQ(Var("bCarnetPage9Et10"), 1.0f);
  EXPECT_EQ(Paragraphs("WTextP10_All"),
            (std::vector<std::string>{"T1911\r\n/16", "T3102/0", "T3103/0", "T3104/0"}));
  EXPECT_FALSE(Window("WTextP10_All_2")->IsEnabled()) << "the link waits for the cinematic";
  EXPECT_EQ(Paragraphs("WTextP10_B_All"),
            (std::vector<std::string>{"T3438\r\n/16", "T3454\r\n/18", "T3455\r\n/17", "T3456\r\n/17"}));
}

TEST_F(JournalTest, NotesAndTaskListsFollowTheGamesState) {
  StartJournal();
  // Spread 1: the first task list.
  journal_.Page(3).SetEnabled(true);
  journal_.Page(4).SetEnabled(true);
  ASSERT_TRUE(journal_.Open(1));
  EXPECT_EQ(Paragraphs("WTextP4_A_All"), (std::vector<std::string>{"T2668\r\n/16", "T3395/0"}));
  EXPECT_EQ(Paragraphs("WTextP4_B_All"), (std::vector<std::string>{"T3438\r\n/16", "T3442\r\n/17"}));
  EXPECT_EQ(TextOf(Window("WTextP3_0_")), " ");
  journal_.Close();
  Tell("1005");
  host_->held.insert("FeuilletPuzzleAstro");
  Tell("1218");
  Run("nPuzzleVoixJauge = 10");
  // Setting page 5's nThemeEtat together with the told lines changes T3442's font from 17 to 18
  // and adds two more task lines.
  journal_.Page(5).SetVar("nThemeEtat", 5);
  ASSERT_TRUE(journal_.Open(1));
  EXPECT_EQ(Paragraphs("WTextP4_B_All"),
            (std::vector<std::string>{"T3438\r\n/16", "T3442\r\n/18", "T3444\r\n/18", "T3445\r\n/18"}));
  journal_.Close();

  // Spread 3: page 7 before and from the second day.
  journal_.Page(7).SetEnabled(true);
  ASSERT_TRUE(journal_.Open(3));
  // On day 1 page 7 builds no note and leaves its spread flag unset.
  EXPECT_EQ(Window("WTextP7_A_All"), nullptr);
  EXPECT_EQ(Var("bCarnetPage7Et8"), 0.0f);
  journal_.Close();
  Run("nJour = 2 nFirstTimeW62 = 1 bNotesMoine = 1");
  // Every signature flag is set, as page 7's notes require from day 2 onward.
  for (const char* flag : story::kSignatureFlags) Run((std::string(flag) + " = 1").c_str());
  ASSERT_TRUE(journal_.Open(3));
  EXPECT_EQ(Var("bCarnetPage7Et8"), 1.0f);
  EXPECT_EQ(Paragraphs("WTextP7_A_All"), (std::vector<std::string>{"T2555\r\n/16", "T3258\r\n/0", "T3437/0"}));
  EXPECT_EQ(Paragraphs("WTextP7_B_All"), (std::vector<std::string>{"T3438\r\n/16", "T3440\r\n/18"}));
  EXPECT_FALSE(Window("WTextP7_A_All_2")->IsEnabled());
  journal_.Close();
  Run("bNotesMoine = 0");
  ASSERT_TRUE(journal_.Open(3));
  // With bNotesMoine cleared there is no task line left, and page 7 then builds no task window at
  // all.
  EXPECT_EQ(Window("WTextP7_B_All"), nullptr) << "no task line, no list";
}

TEST_F(JournalTest, CinematicLinksPlayOnceSeenAndRemarksFollowTheToldLines) {
  PutSprite("SPR/C_8_zone_sang.SPR", {Box(700, 150, 60, 40, 0xFF0000), Box(700, 150, 60, 40, 0xFF8080)});
  PutSprite("SPR/C_8_croquis_crime.SPR", {Box(600, 60, 300, 380, 0x303030)});
  PutSprite("SPR/C_11_zone_crime.SPR", {Box(300, 200, 80, 80, 0x00FF00), Box(300, 200, 80, 80, 0x80FF80)});
  StartJournal();
  journal_.Page(1).SetEnabled(true);
  journal_.Page(2).SetEnabled(true);
  ASSERT_TRUE(journal_.Open(0));
  // Page 2: only the fourth paragraph reacts, dark red under the pointer.
  HoverOn(Window("ZoneP2_2_Txt"));
  EXPECT_TRUE(host_->notes.empty());
  CWidget* link = Window("ZoneP2_3_Txt");
  HoverOn(link);
  // The colour is read from the widget's text item; the cast assumes the link really carries a
  // CTxtItem.
  auto colour = [](CWidget* w) { return uint32_t(dynamic_cast<CTxtItem*>(w->GetItem())->colour); };
  EXPECT_EQ(colour(link), uint32_t(CColor32(143, 11, 11, 0)));
  EXPECT_EQ(host_->Of("Text:"), std::vector<std::string>{"T3464 FFFFFFFF 2"});
  // The pointer is pressed and released with the right button, so no left click is ever sent to
  // the link.
  Pointer(700, 700, false, true);
  Pointer(700, 700);
  EXPECT_TRUE(host_->Of("Video:").empty()) << "a right click plays nothing";
  ClickOn(link);
  EXPECT_EQ(host_->Of("Video:"), std::vector<std::string>{"VID\\\\Cine001.ksv TXT\\\\Cine001.srt"});
  // After the click the link goes back to the ordinary page colour.
  EXPECT_EQ(colour(link), uint32_t(kPageTextColour));
  journal_.Close();

  // Page 8: the place of the blood with only line 1666 told; the link
  // enabled once the cinematic was seen.
  Run("bFirstTimeW55 = 1 bVueScriptoriumB = 1 bFirstTimeW51 = 1 bCine003Jouee = 1");
  Tell("1666");
  journal_.Page(7).SetEnabled(true);
  journal_.Page(8).SetEnabled(true);
  ASSERT_TRUE(journal_.Open(3));
  EXPECT_EQ(Window("WLivre"), nullptr);
  host_->notes.clear();
  HoverOn(Window("WSang"));
  // Hovering the blood zone moves it to frame 1 and shows its remark; moving the pointer away
  // returns it to frame 0.
  EXPECT_EQ(FrameOf(Window("WSang")), 1);
  EXPECT_EQ(host_->Of("Text:"), std::vector<std::string>{"T2061\r\nT2060 FFFFFFFF 2"});
  Pointer(20, 700);
  EXPECT_EQ(FrameOf(Window("WSang")), 0);
  EXPECT_EQ(Paragraphs("WTextP8_All"), std::vector<std::string>{"T3441\r\n/17"});
  ASSERT_TRUE(Window("WTextP8_All_1")->IsEnabled());
  // The click is sent straight to the journal's event handler rather than through the pointer.
  journal_.OnEvent(Window("WTextP8_All_1"), kPageClic, 1);
  EXPECT_EQ(Last(host_->Of("Video:")), "VID\\\\Cine003.ksv TXT\\\\Cine003.srt");
  journal_.Close();

  // Page 11: nothing before the guard's second stage; then the zone's
  // remark by the lines told, and the spread unlocked.
  journal_.Page(11).SetEnabled(true);
  ASSERT_TRUE(journal_.Open(5));
  EXPECT_EQ(Window("WCrime"), nullptr);
  EXPECT_EQ(Var("bCarnetPage11Et12"), 0.0f);
  journal_.Close();
  // Before nGardeW72 reaches 2, page 11 builds no crime zone and leaves its spread flag at 0.
  Run("nGardeW72 = 2");
  // Told lines pile up from one row to the next; the third row adds 2515, which puts T2671 ahead
  // of T2670.
  const struct {
    std::vector<const char*> told;
    std::string remark;
  } zones[] = {{{}, "T2055"}, {{"2517"}, "T2670"}, {{"2517", "2515"}, "T2671\r\nT2670"}};
  for (const auto& z : zones) {
    for (const char* line : z.told) Tell(line);
    ASSERT_TRUE(journal_.Open(5));
    EXPECT_EQ(Var("bCarnetPage11Et12"), 1.0f);
    EXPECT_EQ(Window("WEmpreinte"), nullptr);
    host_->notes.clear();
    HoverOn(Window("WZoneCrime"));
    EXPECT_EQ(Last(host_->Of("Text:")), z.remark + " FFFFFFFF 2");
    Pointer(20, 700);
    journal_.Close();
  }
}

TEST_F(JournalTest, SheetsLaidOnPagesSevenTwelveAndThirteen) {
  PutSprite("SPR/C_7_Quatrain.SPR", {Box(230, 380, 300, 150, 0xE0E0E0)});
  StartJournal();
  // Page 7: the quatrain laid once; a later click with nothing does nothing.
  journal_.EnableSpreadForSheet("Quatrain");
  ASSERT_TRUE(journal_.Open(3));
  desk_->dragged = "Quatrain";
  HoverOn(journal_.Page(7).GetWindow());
  EXPECT_EQ(Last(desk_->Cursors()), "CS_CUSTOM_ACTION");
  ClickOn(journal_.Page(7).GetWindow());
  EXPECT_EQ(Var("bQuatrainDansJournal"), 1.0f);
  EXPECT_EQ(Var("bCarnetPage7Et8"), 1.0f);
  ASSERT_NE(Window("WQuatrin"), nullptr);
  EXPECT_EQ(TextOf(Window("WText_WQuatrin")), "T2556");
  // The second click on the page plays no further sound, so the total stays at one.
  ClickOn(journal_.Page(7).GetWindow());
  EXPECT_EQ(host_->Of("Sound:").size(), 1u);
  journal_.Close();

  // Page 12: nothing dragged leaves the cursor; the sheet shown at once.
  journal_.EnableSpreadForSheet("QuatrainOriginal");
  ASSERT_TRUE(journal_.Open(5));
  // With the commands cleared, hovering page 12 with nothing in hand must issue no cursor at all.
  desk_->commands.clear();
  HoverOn(journal_.Page(12).GetWindow());
  EXPECT_TRUE(desk_->Cursors().empty());
  desk_->dragged = "QuatrainOriginal";
  ClickOn(journal_.Page(12).GetWindow());
  EXPECT_EQ(Var("bQuatrainOriginalDansJournal"), 1.0f);
  EXPECT_EQ(Var("bCarnetPage11Et12"), 1.0f);
  EXPECT_EQ(TextOf(Window("WText_WQuatrins")), "T2757\r\n \r\n T2758\r\n");
  journal_.Close();

  // Page 13: the anonymous theme before line 2353 starts no dialogue; the
  // person's theme fills page 14 at once; a sheet laid again adds nothing.
  Run("GameSetQCM = function(n) qcm = n end DialStart = function(f) dial = f end");
  journal_.EnableSpreadForSheet("ThemeInconnu");
  ASSERT_TRUE(journal_.Open(6));
  desk_->dragged = "ThemeInconnu";
  ClickOn(journal_.Page(13).GetWindow());
  EXPECT_EQ(Var("bThemeInconnuDansJournal"), 1.0f);
  EXPECT_EQ(Var("qcm"), 0.0f);
  EXPECT_EQ(journal_.Page(13).GetVar("P13Content"), 1);
  EXPECT_EQ(Window("WTextP14_All"), nullptr);
  desk_->dragged = story::kPersonThemeSheet;
  ClickOn(journal_.Page(13).GetWindow());
  EXPECT_EQ(Var(story::kPersonThemeFlag), 1.0f);
  // Once the person's theme is also laid, P13Content moves from 1 to 3 and page 14's notes are
  // built straight away.
  EXPECT_EQ(journal_.Page(13).GetVar("P13Content"), 3);
  EXPECT_EQ(Paragraphs("WTextP14_All"), (std::vector<std::string>{"T3174\r\n/16", "T3175/0", "T3176/0", "T3177/0"}));
  // The child count is taken here so that laying the anonymous theme again can be shown to add no
  // widget.
  const size_t children = journal_.Page(13).GetWindow()->GetChildren().size();
  Tell("2353");
  desk_->dragged = "ThemeInconnu";
  ClickOn(journal_.Page(13).GetWindow());
  EXPECT_TRUE(desk_->dragged.empty()) << "the sheet is taken all the same";
  EXPECT_EQ(journal_.Page(13).GetWindow()->GetChildren().size(), children);
  EXPECT_EQ(Var("qcm"), 11.0f);
  std::string dial;
  GetScriptVarString("dial", &dial);
  EXPECT_EQ(dial, "SCP\\MaisonOmbrelaine\\MaisonOmbrelaine_Dialogues.scp");
  // With both themes on the page an unrelated object no longer changes the
  // cursor.
  desk_->commands.clear();
  desk_->dragged = "Quatrain";
  Pointer(20, 700);
  HoverOn(journal_.Page(13).GetWindow());
  EXPECT_TRUE(desk_->Cursors().empty());
}

// The expected size is worked out from the layout in the comment below; spread 7 is chosen so the
// first four bytes can be checked.
TEST_F(JournalTest, TheJournalRecordHoldsTheSpreadAndTwentyFourPages) {
  StartJournal();
  journal_.SetCurrentSpread(7);
  const std::string bytes = SaveBytes(journal_);
  // 4 bytes for the spread; page 5 holds its five variables, page 6 its
  // arrangements after an empty variable record, pages 9, 13 and 19 one
  // variable each, page 15 its eight, page 16 its 27 letters after an
  // empty variable record, page 20 its three zooms, page 24 its twelve
  // variables and 125 underlines, every other page the single count 0.
  auto var = [](const std::string& name) { return 4 + name.size() + 4; };
  const size_t page5 = 4 + var("nCercleExtD") + var("nCercleExtG") + var("nCercleIntD") + var("nCercleIntG") +
                       var("nThemeEtat");
  // Page 6 works out to 4 + 112 + 144 = 260 bytes.
  const size_t page6 = 4 + 14 * 8 + 12 * 12;
  // "nP15CercleExtD" stands for four names of equal length (ExtD, ExtG, IntD, IntG), so four times
  // its size covers all of them.
  const size_t page15 = 4 + var(story::kDiscStage) + 4 * var("nP15CercleExtD") + var("nP15DisqueRunique") +
                        var("nP15DisqueLatin") + var("bTexteTombe");
  const size_t page20 = 4 + var("P20_ZoomMain") + var("P20_ZoomTete") + var("P20_ZoomPieds");
  // The nine nP24_SoluceLettre names differ only in their final digit, so nine times the first
  // one's size covers them all.
  const size_t page24 = 4 + 9 * var("nP24_SoluceLettre1") + var("nP24_CurseurSoluce") +
                        var("nP24_ChiffresApparus") + var("nP24_SoulignageReussi") + 125 * 4;
  // Nine pages are counted one by one; the other fifteen of the 24 each add a 4-byte count, giving
  // 15 * 4 = 60.
  const size_t expected = 4 + page5 + page6 + (4 + var("nAmpTache")) + (4 + var("P13Content")) + page15 +
                          (4 + 27 * 4) + (4 + var("P19Content")) + page20 + page24 + 15 * 4;
  EXPECT_EQ(bytes.size(), expected);
  // The spread is written little-endian, so 7 appears as 07 00 00 00.
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x07\0\0\0", 4));
  CJournalBook loaded;
  ASSERT_TRUE(LoadBytes(loaded, bytes));
  // Saving the loaded book must give back exactly the same bytes, which checks that loading
  // restores everything the save wrote.
  EXPECT_EQ(SaveBytes(loaded), bytes);
}

}  // namespace
