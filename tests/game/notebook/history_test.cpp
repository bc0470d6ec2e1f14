// The dialogue history on the device: lines of dialogues played through the
// game's dialogue manager dealt out into sub-pages of two columns, the
// book's turning between sub-pages, the locators, the speakers' labels,
// the history kept across a save and a load of the dialogue manager, and a
// line too tall for a column.
#include "game/notebook/dialogue_history_book.h"
#include "tests/game/notebook/notebook_fixture.h"

namespace {

using namespace notebooktest;

class HistoryTest : public NotebookFixture {
 protected:
  void SetUp() override {
    NotebookFixture::SetUp();
    std::vector<tools::StringEntry> texts;
    for (int32_t n : {3446, 3447, 3448, 3449, 3450, 3451, 3452, 3453, 3517, 3518})
      texts.push_back({uint32_t(n), "L" + std::to_string(n), ""});
    for (int32_t n = 100; n < 200; ++n) texts.push_back({uint32_t(n), "Line " + std::to_string(n), ""});
    std::string tall;
    for (int i = 0; i < 2000; ++i) tall += "Word ";
    texts.push_back({999, tall, ""});
    PutData("Txt/Game.bin", tools::BuildStringTable(texts));
    PutSprite("SPR/D_1_page.SPR", {Box(223, 54, 323, 474, 0x800000)});
    PutSprite("SPR/D_2_page.SPR", {Box(618, 54, 313, 474, 0x008000)});
    PutSprite("SPR/D_3_page.SPR", {Box(223, 54, 323, 474, 0x000080)});
    PutSprite("SPR/D_4_page.SPR", {Box(618, 54, 313, 474, 0x808000)});
  }
  void StartHistory() {
    Start();
    Attach(book_);
    book_.Page().SetEnabled(true);
  }
  void TearDown() override {
    book_.SetParent(nullptr);
    NotebookFixture::TearDown();
  }
  // Plays one line of a dialogue through the dialogue manager.
  void Play(const char* speaker, int32_t line) {
    CGameDialogManager& dialogs = *core_->GetDialogManager();
    dialogs.Clear();
    dialogs.AddSpeaker(speaker, 0xFFFFFFFF);
    dialogs.AddSubject("Talk", 1, false);
    dialogs.AddRetort("Talk", speaker, line);
    dialogs.StartSubject("Talk");
    ASSERT_TRUE(dialogs.StartRetort());
    ASSERT_TRUE(dialogs.EndRetort(line));
  }
  std::vector<std::string> Column(int side) {
    std::vector<std::string> out;
    auto* column = dynamic_cast<CWidgetContainer*>(Window(side == 0 ? "WC_DialoguesPage1" : "WC_DialoguesPage2"));
    if (!column) return out;
    for (CWidget* line : column->GetChildren()) out.push_back(TextOf(line));
    return out;
  }
  std::pair<std::string, std::string> Locators() {
    return {TextOf(Window("WLocatorLeft")), TextOf(Window("WLocatorRight"))};
  }

  CDialogueHistoryBook book_;
};

TEST_F(HistoryTest, AnEmptyHistoryAndOneColumnOfLines) {
  StartHistory();
  ASSERT_TRUE(book_.Open(-1));
  EXPECT_EQ(book_.CountEnabledSpreads(), 0);
  EXPECT_TRUE(Column(0).empty());
  EXPECT_EQ(Locators(), std::make_pair(std::string("-1/0"), std::string("0/0")));
  book_.Close();
  // Lines of known and unknown speakers; a repeated line is kept once.
  Play("Player", 100);
  Play("Player", 100);
  Play("GA", 101);
  Play("ga", 102);
  Play("VA", 103);
  ASSERT_TRUE(book_.Open(-1));
  EXPECT_EQ(book_.CountEnabledSpreads(), 1);
  EXPECT_EQ(book_.GetCurrentSpread(), 1);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"L3446: Line 100", "L3447: Line 101", "???: Line 102",
                                                 "L3518: Line 103"}));
  EXPECT_TRUE(Column(1).empty());
  EXPECT_EQ(Locators(), std::make_pair(std::string("1/2"), std::string("2/2")));
  // Sub-page 1 is odd: the second pair of pictures.
  Frames(2);
  EXPECT_EQ(core_->Pixel(230, 500), 0x000080u);
  EXPECT_EQ(core_->Pixel(900, 500), 0x808000u);
}

TEST_F(HistoryTest, ALongHistoryIsDealtIntoSubPagesAndTurned) {
  StartHistory();
  for (int32_t n = 100; n < 200; ++n) Play(n % 2 ? "AN" : "Player", n);
  ASSERT_TRUE(book_.Open(-1));
  const int32_t count = book_.CountEnabledSpreads();
  ASSERT_GE(count, 2);
  EXPECT_EQ(book_.GetLastEnabledSpread(), count);
  EXPECT_EQ(book_.GetFirstEnabledSpread(), 1);
  // Opened on the last sub-page, which ends with the newest line.
  EXPECT_EQ(book_.GetCurrentSpread(), count);
  const std::vector<std::string> last = Column(1).empty() ? Column(0) : Column(1);
  ASSERT_FALSE(last.empty());
  EXPECT_EQ(last.back(), "L3448: Line 199");
  EXPECT_TRUE(book_.Next());
  EXPECT_EQ(book_.GetCurrentSpread(), count);
  // Every line on exactly one column of one sub-page, in order.
  ASSERT_TRUE(book_.First());
  EXPECT_TRUE(book_.Previous());
  EXPECT_EQ(book_.GetCurrentSpread(), 1);
  std::vector<std::string> all;
  for (int32_t sub = 1; sub <= count; ++sub) {
    EXPECT_EQ(Locators(), std::make_pair(std::to_string(2 * sub - 1) + "/" + std::to_string(2 * count),
                                         std::to_string(2 * sub) + "/" + std::to_string(2 * count)));
    for (int side = 0; side < 2; ++side)
      for (const std::string& line : Column(side)) all.push_back(line);
    if (sub < count) {
      ASSERT_FALSE(Column(1).empty()) << "a sub-page fills its left column first";
      ASSERT_TRUE(book_.Next());
    }
  }
  ASSERT_EQ(all.size(), 100u);
  EXPECT_EQ(all.front(), "L3446: Line 100");
  EXPECT_EQ(all[51], "L3448: Line 151");
  // Each opening shows the last sub-page again.
  book_.First();
  book_.Close();
  ASSERT_TRUE(book_.Open(-1));
  EXPECT_EQ(book_.GetCurrentSpread(), count);
}

TEST_F(HistoryTest, TheHistoryComesBackFromASavedGameAndNewLinesAppearAtOnce) {
  StartHistory();
  Play("Player", 100);
  Play("GA", 101);
  const std::string path = (dir_.path() / "dialogs.sav").string();
  win32::FILE* out = win32::fopen(path.c_str(), "wb");
  ASSERT_TRUE(core_->GetDialogManager()->Save(out));
  win32::fclose(out);
  core_->GetDialogManager()->Reset();
  ASSERT_TRUE(book_.Open(-1));
  EXPECT_TRUE(Column(0).empty());
  book_.Close();
  win32::FILE* in = win32::fopen(path.c_str(), "rb");
  ASSERT_TRUE(core_->GetDialogManager()->Load(in));
  win32::fclose(in);
  Play("OM", 102);
  ASSERT_TRUE(book_.Open(-1));
  EXPECT_EQ(Column(0), (std::vector<std::string>{"L3446: Line 100", "L3447: Line 101", "L3517: Line 102"}));
  // The page keeps nothing of its own in the book's record.
  EXPECT_EQ(SaveBytes(book_), std::string(8, '\0'));
}

TEST_F(HistoryTest, ALineTallerThanAColumnStopsTheDealingWithOneLogLine) {
  StartHistory();
  Play("Player", 100);
  Play("Player", 999);
  Play("Player", 101);
  Captured().clear();
  ASSERT_TRUE(book_.Open(-1));
  EXPECT_EQ(CountLog("is taller than a column"), 1);
  EXPECT_EQ(book_.CountEnabledSpreads(), 2);
  ASSERT_TRUE(book_.First());
  EXPECT_EQ(Column(0), (std::vector<std::string>{"L3446: Line 100"}));
}

}  // namespace
