// The book of spreads and the page base on the real device: availability
// and turning, the spreads' pages attached to the notebook area and drawn,
// the events passed to the current spread, the records of a save, and the
// paragraphs of the text helpers.
#include "tests/game/notebook/notebook_fixture.h"

namespace {

using namespace notebooktest;

// A page that follows the page pattern with the journal's pictures and
// records what it is given.
class CProbePage : public CBookPage {
 public:
  explicit CProbePage(int32_t number) : CBookPage(0), number_(number) {}
  ~CProbePage() override { DestroyContent(); }
  CWidgetContainer* Show(bool show) override { return ShowPage(show, CNotebookKind::kJournal, number_); }
  void BuildContent() override {
    if (EnsureShown()) return;
    ++builds;
    m_built = true;
  }
  void OnEvent(CWidget* widget, int32_t kind, int32_t arg) override {
    events.push_back(std::to_string(number_) + ":" + (widget ? widget->GetName() : "-") + ":" +
                     std::to_string(kind) + "/" + std::to_string(arg));
    if (kind == scriptOn) RunScriptOnce();
  }
  void Update(int32_t) override {
    ++updates;
    if (scriptOn == kOnUpdate) RunScriptOnce();
  }
  int32_t OnCommand(const char* name, int32_t) override {
    events.push_back(std::to_string(number_) + ":" + name);
    return 7;
  }

  // A line of script the page runs once, on the first event of that kind
  // or at its next update, as the pages' sounds and voice lines do.
  static constexpr int32_t kOnUpdate = -2;
  std::string script;
  int32_t scriptOn = -1;

  int builds = 0;
  int updates = 0;
  std::vector<std::string> events;

 private:
  void RunScriptOnce() {
    const std::string line = script;
    script.clear();
    scriptOn = -1;
    NotebookHost().RunScript(line.c_str());
  }
  int32_t number_;
};

// A book of n probe pages.
class CProbeBook : public CBook {
 public:
  explicit CProbeBook(int32_t count) : CBook(nullptr) {
    for (int32_t n = 1; n <= count; ++n) pages.push_back(std::make_unique<CProbePage>(n));
    for (auto& page : pages) AddPage(page.get());
  }
  ~CProbeBook() override { DetachPages(); }
  CProbePage& Page(int32_t number) { return *pages[size_t(number - 1)]; }
  void EnableSpread(int32_t index) {
    Page(2 * index + 1).SetEnabled(true);
    if (2 * index + 2 <= int32_t(pages.size())) Page(2 * index + 2).SetEnabled(true);
  }
  std::vector<std::unique_ptr<CProbePage>> pages;
};

class BookTest : public NotebookFixture {
 protected:
  // Starts the core and opens the four-page book on the desk with both
  // spreads available.
  void OpenOnDesk(CProbeBook& book) {
    Start();
    Attach(book);
    book.EnableSpread(0);
    book.EnableSpread(1);
    ASSERT_TRUE(book.Open(-1));
  }
};

TEST_F(BookTest, PagesPairIntoSpreadsAndOnlyAvailableSpreadsAreTurnedTo) {
  Start();
  CProbeBook odd(5);
  ASSERT_EQ(odd.GetSpreads().size(), 3u);
  EXPECT_EQ(odd.GetSpreads()[2].left, &odd.Page(5));
  EXPECT_EQ(odd.GetSpreads()[2].right, nullptr);
  // Nothing available: nothing opens.
  EXPECT_FALSE(odd.Open(-1));
  EXPECT_FALSE(odd.IsOpen());
  EXPECT_EQ(odd.CountEnabledSpreads(), 0);
  EXPECT_EQ(odd.GetFirstEnabledSpread(), 0);
  EXPECT_EQ(odd.GetLastEnabledSpread(), 0);
  EXPECT_FALSE(odd.Last());

  // Spreads 2 and 5 of twelve, the current spread 3 not available.
  CProbeBook book(24);
  Attach(book);
  book.EnableSpread(2);
  book.EnableSpread(5);
  book.SetCurrentSpread(3);
  EXPECT_EQ(book.GetFirstEnabledSpread(), 3);
  EXPECT_EQ(book.GetLastEnabledSpread(), 6);
  EXPECT_EQ(book.CountEnabledSpreads(), 2);
  Captured().clear();
  ASSERT_TRUE(book.Open(-1));
  EXPECT_EQ(book.GetCurrentSpread(), 2);
  EXPECT_EQ(CountLog("CBook: page 5/6\n"), 1);
  EXPECT_FALSE(book.Open(-1)) << "already open";
  EXPECT_TRUE(book.Next());
  EXPECT_EQ(book.GetCurrentSpread(), 5);
  EXPECT_FALSE(book.Page(5).IsShown());
  EXPECT_EQ(book.Page(5).GetWindow(), nullptr);
  EXPECT_TRUE(book.Page(11).IsShown());
  EXPECT_FALSE(book.Next());
  EXPECT_TRUE(book.Previous());
  EXPECT_EQ(book.GetCurrentSpread(), 2);
  EXPECT_FALSE(book.Previous());
  // Going to the current spread changes nothing; an unavailable or
  // out-of-range one is refused.
  const int builds = book.Page(5).builds;
  EXPECT_TRUE(book.GoTo(2));
  EXPECT_EQ(book.Page(5).builds, builds);
  for (int32_t index : {0, 3, 12, -1}) EXPECT_FALSE(book.GoTo(index)) << index;
  EXPECT_EQ(book.GetCurrentSpread(), 2);
  // Closing keeps the spread; SetCurrentSpread is ignored while open.
  book.SetCurrentSpread(5);
  EXPECT_EQ(book.GetCurrentSpread(), 2);
  book.Close();
  EXPECT_FALSE(book.Page(5).IsShown());
  EXPECT_TRUE(desk_->area->GetChildren().empty());
  ASSERT_TRUE(book.Open(-1));
  EXPECT_EQ(book.GetCurrentSpread(), 2);
  // Going somewhere on a closed book shows the spread without opening it.
  book.Close();
  EXPECT_TRUE(book.GoTo(5));
  EXPECT_FALSE(book.IsOpen());
  EXPECT_TRUE(book.Page(11).IsShown());
  EXPECT_TRUE(book.Open(5));
  book.Close();
  EXPECT_FALSE(book.Page(11).IsShown());
}

TEST_F(BookTest, SpreadsAreDrawnWithTheirPagePicturesForwardsAndBackwards) {
  PutPageBackground("C", 1, 0xFF0000);
  PutPageBackground("C", 2, 0x00FF00);
  PutPageBackground("C", 3, 0x0000FF);
  PutPageBackground("C", 4, 0xFFFF00);
  CProbeBook book(4);
  OpenOnDesk(book);
  Frames(2);
  const auto colours = [&] { return std::make_pair(core_->Pixel(300, 300), core_->Pixel(700, 300)); };
  EXPECT_EQ(colours(), std::make_pair(0xFF0000u, 0x00FF00u));
  ASSERT_TRUE(book.Next());
  Frames(1);
  EXPECT_EQ(colours(), std::make_pair(0x0000FFu, 0xFFFF00u));
  ASSERT_TRUE(book.Previous());
  Frames(1);
  EXPECT_EQ(colours(), std::make_pair(0xFF0000u, 0x00FF00u));
  // Only the page widgets' own rectangles are covered.
  EXPECT_EQ(core_->Pixel(100, 300), 0u);
  book.Close();
  Frames(1);
  EXPECT_EQ(core_->Lit(0, 0, 1024, 768), 0);
}

TEST_F(BookTest, AMissingPagePictureLeavesAnEmptyPageThatStillTakesEvents) {
  PutPageBackground("C", 1, 0xFF0000);
  Start();
  CProbeBook book(2);
  Attach(book);
  book.EnableSpread(0);
  Captured().clear();
  ASSERT_TRUE(book.Open(0));
  EXPECT_EQ(CountLog("Erreur( CSprItem \\ Create ) : Erreur creation sprite !"), 1);
  ASSERT_NE(book.Page(2).GetWindow(), nullptr);
  EXPECT_EQ(book.Page(2).GetWindow()->GetItem(), nullptr);
  Pointer(20, 700);
  book.Page(1).events.clear();
  book.Page(2).events.clear();
  Pointer(700, 300);
  EXPECT_EQ(book.Page(2).events, (std::vector<std::string>{"2:Root:2/0", "2:WC_JournalPage2:1/0"}));
  EXPECT_EQ(book.Page(1).events, (std::vector<std::string>{"1:Root:2/0", "1:WC_JournalPage2:1/0"}))
      << "both pages see it";
}

TEST_F(BookTest, EventsReachTheEnabledPagesOfTheOpenSpreadAndARightReleaseComesBackAsEnter) {
  PutPageBackground("C", 1, 0xFF0000);
  PutPageBackground("C", 2, 0x00FF00);
  Start();
  CProbeBook book(4);
  Attach(book);
  book.Page(1).SetEnabled(true);
  book.Page(2).SetEnabled(true);
  // Clicks while the book is closed reach nobody.
  Click(300, 300);
  EXPECT_TRUE(book.Page(1).events.empty());
  ASSERT_TRUE(book.Open(-1));
  book.Page(2).SetEnabled(false);
  book.Page(1).events.clear();
  Pointer(300, 300, false, true);
  Pointer(300, 300, false, false);
  EXPECT_EQ(book.Page(1).events,
            (std::vector<std::string>{"1:Root:2/0", "1:WC_JournalPage1:1/0", "1:WC_JournalPage1:3/2",
                                      "1:WC_JournalPage1:4/2", "1:WC_JournalPage1:1/2"}));
  EXPECT_TRUE(book.Page(2).events.empty()) << "a disabled page takes no events";
  // A click outside every page reaches the pages with the area's widget
  // (or none) and changes nothing.
  book.Page(1).events.clear();
  Click(20, 700);
  EXPECT_EQ(book.Page(1).events,
            (std::vector<std::string>{"1:WC_JournalPage1:2/0", "1:Root:1/0", "1:Root:3/1", "1:Root:4/1"}));
  // Updates reach the open spread only; commands whatever the open flag.
  const int updates = book.Page(1).updates;
  Frames(2);
  EXPECT_GE(book.Page(1).updates, updates + 2);
  book.Close();
  const int closed = book.Page(1).updates;
  Frames(2);
  EXPECT_EQ(book.Page(1).updates, closed);
  book.Page(1).events.clear();
  EXPECT_EQ(book.OnCommand("SkipPuzzle", 0), 0);
  EXPECT_EQ(book.Page(1).events, std::vector<std::string>{"1:SkipPuzzle"});
}

TEST_F(BookTest, AScriptAPageRunsMayCloseOrTurnTheBookAndNoPageOfTheSpreadGoneHearsMore) {
  for (int32_t n = 1; n <= 4; ++n) PutPageBackground("C", n, 0x202020u * uint32_t(n));
  Start();
  const char* const close = "SendCommandInterface('CloseBooks', '')";
  const struct {
    int32_t on;                  // the left page's click, or its update
    std::string script;
    int32_t spread;              // where the book stands after, -1 closed
  } cases[] = {
      {kPageClic, close, -1},
      {kPageClic, std::string(close) + " SendCommandInterface('OpenBook', '1')", 1},
      // The same spread again, with new windows.
      {kPageClic, std::string(close) + " SendCommandInterface('OpenBook', '0')", 0},
      {CProbePage::kOnUpdate, close, -1},
      {CProbePage::kOnUpdate, std::string(close) + " SendCommandInterface('OpenBook', '1')", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    CProbeBook book(4);
    Attach(book);
    book.EnableSpread(0);
    book.EnableSpread(1);
    ASSERT_TRUE(book.Open(0));
    Pointer(300, 300);
    book.Page(1).script = c.script;
    book.Page(1).scriptOn = c.on;
    const int updates = book.Page(2).updates;
    for (int32_t n = 1; n <= 4; ++n) book.Page(n).events.clear();
    if (c.on == kPageClic)
      Click(300, 300);
    else
      Frames(1);
    EXPECT_TRUE(book.Page(1).script.empty()) << "the script ran";
    EXPECT_EQ(book.IsOpen(), c.spread >= 0);
    if (c.spread >= 0) {
      EXPECT_EQ(book.GetCurrentSpread(), c.spread);
    }
    // The right page of the spread it began on heard nothing of the click
    // that changed the spread, nor got that frame's update.
    for (const std::string& e : book.Page(2).events) EXPECT_EQ(e.find(":3/1"), std::string::npos) << e;
    if (c.on == CProbePage::kOnUpdate) {
      EXPECT_EQ(book.Page(2).updates, updates);
    }
    Pointer(20, 700);
    book.Close();
    desk_->book = nullptr;
  }
}

TEST_F(BookTest, TurningUnderThePointerLeavesNoWindowBehindInTheInterface) {
  PutPageBackground("C", 1, 0xFF0000);
  PutPageBackground("C", 3, 0x0000FF);
  CProbeBook book(4);
  OpenOnDesk(book);
  Pointer(300, 300, true);
  ASSERT_EQ(desk_->GetHoveredWidget(), book.Page(1).GetWindow());
  // Turned while the button is held over the page: the old page's windows
  // are gone; the release and the next frames reach the new page only.
  ASSERT_TRUE(book.Next());
  EXPECT_EQ(desk_->GetHoveredWidget(), nullptr);
  Pointer(300, 300, false);
  Frames(1);
  EXPECT_EQ(book.Page(3).events.front(), "3:WC_JournalPage3:1/0");
  for (const std::string& e : book.Page(3).events) EXPECT_NE(e, "3:WC_JournalPage3:4/1") << "no release";
}

TEST_F(BookTest, AnOpenBookResetIsClosedAndLeavesNoWindowInTheArea) {
  PutPageBackground("C", 1, 0xFF0000);
  CProbeBook book(4);
  OpenOnDesk(book);
  Pointer(300, 300, false);
  ASSERT_EQ(desk_->GetHoveredWidget(), book.Page(1).GetWindow());
  // The open spread's two pages lie in the area.
  const size_t before = desk_->area->GetChildren().size();
  ASSERT_GE(before, 2u);
  // Reset with its spread on the desk (a new game begun with the notebook
  // open): the book closes, its windows leave the area before they are
  // deleted, and the frames after it run on the area alone.
  book.ResetAll();
  EXPECT_FALSE(book.IsOpen());
  EXPECT_EQ(desk_->area->GetChildren().size(), before - 2);
  EXPECT_EQ(book.Page(1).GetWindow(), nullptr);
  EXPECT_EQ(desk_->GetHoveredWidget(), nullptr);
  Frames(2);
  EXPECT_FALSE(book.Open(-1)) << "nothing is available after the reset";
}

TEST_F(BookTest, TheBookRecordHoldsTheSpreadAndEveryPageInOrder) {
  Start();
  CProbeBook book(3);
  book.Page(1).SetVar("b", 2);
  book.Page(1).SetVar("B", -1);
  book.Page(1).SetVar("bb", 3);
  book.Page(3).SetVar("x", 258);
  book.SetCurrentSpread(1);
  const std::string bytes = SaveBytes(book);
  const std::string expected = std::string("\x01\0\0\0", 4) +                   // current spread
                               std::string("\x03\0\0\0", 4) +                   // page 1: three variables
                               std::string("\x01\0\0\0" "B" "\xFF\xFF\xFF\xFF", 9) +
                               std::string("\x01\0\0\0" "b" "\x02\0\0\0", 9) +
                               std::string("\x02\0\0\0" "bb" "\x03\0\0\0", 10) +
                               std::string("\0\0\0\0", 4) +                     // page 2: none
                               std::string("\x01\0\0\0\x01\0\0\0" "x" "\x02\x01\0\0", 13);
  EXPECT_EQ(bytes, expected);

  CProbeBook copy(3);
  copy.Page(2).SetVar("kept", 5);
  ASSERT_TRUE(LoadBytes(copy, bytes));
  EXPECT_EQ(copy.GetCurrentSpread(), 1);
  EXPECT_EQ(copy.Page(1).GetVars(), book.Page(1).GetVars());
  EXPECT_EQ(copy.Page(2).GetVar("kept"), 5) << "loading adds to what a page holds";
  EXPECT_EQ(copy.Page(3).GetVar("x"), 258);
  EXPECT_EQ(copy.Page(3).GetVar("missing"), 0);
  EXPECT_EQ(copy.Page(3).GetVars().count("missing"), 0u);
  // Reset empties a page.
  copy.ResetAll();
  EXPECT_TRUE(copy.Page(1).GetVars().empty());
  EXPECT_FALSE(copy.Page(1).IsEnabled());
}

TEST_F(BookTest, ADamagedBookRecordStopsWithOneLogLine) {
  Start();
  CProbeBook book(2);
  book.Page(1).SetVar("nThemeEtat", 4);
  const std::string bytes = SaveBytes(book);
  const struct {
    std::string bytes;
    const char* log;
  } cases[] = {
      {bytes.substr(0, 2), "CBook: book record cut short\n"},
      {bytes.substr(0, bytes.size() - 6), "CBookPage: page record cut short\n"},
      {std::string("\0\0\0\0\x01\0\0\0\x00\x01\0\0", 12), "CBookPage: bad page variable 1 of 1\n"},
  };
  for (const auto& c : cases) {
    CProbeBook copy(2);
    Captured().clear();
    EXPECT_FALSE(LoadBytes(copy, c.bytes));
    EXPECT_EQ(CountLog(c.log), 1) << c.log;
  }
  // A current spread read from a damaged save is never shown or given
  // events; opening falls back to the first available spread.
  CProbeBook copy(2);
  copy.EnableSpread(0);
  ASSERT_TRUE(LoadBytes(copy, std::string("\x09\0\0\0\0\0\0\0\0\0\0\0", 12)));
  EXPECT_EQ(copy.GetCurrentSpread(), 9);
  copy.OnEvent(nullptr, kPageClic, 1);
  copy.Update(0);
  copy.Draw();
  ASSERT_TRUE(copy.Open(-1));
  EXPECT_EQ(copy.GetCurrentSpread(), 0);
}

TEST_F(BookTest, PageContentIsBuiltOnceAndGoesWithTheSpread) {
  PutPageBackground("C", 1, 0xFF0000);
  Start();
  CProbePage page(1);
  CWidgetContainer* window = page.Show(true);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(std::string(window->GetName()), "WC_JournalPage1");
  EXPECT_EQ(page.Show(true), window);
  EXPECT_EQ(page.builds, 1);
  EXPECT_FLOAT_EQ(window->GetX(), 199.0f / 1024.0f);
  EXPECT_FLOAT_EQ(window->GetH(), 530.0f / 768.0f);
  EXPECT_EQ(page.Show(false), nullptr);
  EXPECT_EQ(page.GetWindow(), nullptr);
  EXPECT_FALSE(page.IsContentBuilt());
  EXPECT_EQ(page.Show(false), nullptr);
  EXPECT_FALSE(page.IsShown());
}

TEST_F(BookTest, TextBlocksSplitTheirParagraphsAtTheControlBytes) {
  PutTexts({1});
  Start();
  CWidgetContainer page("WC_JournalPage2", 576.0f / 1024, 28.0f / 768, 389.0f / 1024, 532.0f / 768, 0, -1, true,
                        false);
  const struct {
    std::string text;
    std::vector<std::string> runs;  // text, font, enabled
  } cases[] = {
      {std::string("A\x0f\x02" "B"), {"A 0 0", "B 1 0"}},
      {std::string("\x0f\x11Head\r\n\x0f\x01" "Body"), {"Head\r\n 16 0", "Body 0 0"}},
      {std::string("\x0e\x01X\x0f\x12Y"), {"X 0 1", "Y 17 0"}},
      {std::string("\x0e\x02X"), {"X 0 0"}},
      {std::string("Z\x0f"), {"Z 0 0"}},
      {std::string(""), {}},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "Block" + std::to_string(n++);
    CWidgetContainer* block =
        CBookPage::AddTextBlock(&page, 610, 90, 325, 400, name.c_str(), c.text.c_str(), kPageTextColour, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(block->IsEnabled());
    std::vector<std::string> runs;
    float y = 0.0f;
    int k = 0;
    for (CWidget* run : block->GetChildren()) {
      auto* text = dynamic_cast<CTxtItem*>(run->GetItem());
      ASSERT_NE(text, nullptr) << name << " " << run->GetName();
      EXPECT_EQ(std::string(run->GetName()), name + "_" + std::to_string(++k));
      EXPECT_EQ(text->GetName(), name + "_" + std::to_string(k) + "_TxtItem");
      EXPECT_EQ(uint32_t(text->colour), uint32_t(kPageTextColour));
      runs.push_back(std::string(text->GetText()) + " " + std::to_string(text->font) + " " +
                     std::to_string(run->IsEnabled() ? 1 : 0));
      EXPECT_FLOAT_EQ(run->GetY(), y) << "stacked";
      y += run->GetH() + 0.01953125f;
    }
    EXPECT_EQ(runs, c.runs) << name;
  }
  // The journal text: byte 14 is ordinary text there, runs are disabled.
  PutSprite("SPR/R_1_recette.SPR", {Box(220, 60, 300, 400, 0xFFFFFF)});
  CWidgetContainer* sheet = CBookPage::AddJournalText(&page, "SPR_Recette1", "SPR\\R_1_recette.SPR", "Sheet",
                                                      "\x0e\x01One\x0f\x02Two", kPageTextColour, 0, 20, 20, 20, 20);
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(sheet->GetChildren().size(), 2u);
  EXPECT_EQ(std::string(sheet->GetChildren()[0]->GetName()), "JournalW_Sheet_Txt1");
  EXPECT_EQ(TextOf(sheet->GetChildren()[0]), "\x0e\x01One");
  EXPECT_FALSE(sheet->GetChildren()[0]->IsEnabled());
  EXPECT_EQ(TextOf(sheet->GetChildren()[1]), "Two");
  EXPECT_FLOAT_EQ(sheet->GetX(), (240.0f - 576.0f) / 389.0f);
  EXPECT_FLOAT_EQ(sheet->GetW(), 260.0f / 389.0f);
}

}  // namespace
