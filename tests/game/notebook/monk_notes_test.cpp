// The monk's notes on the device: the notes laid on either page build both,
// the signs written with the pencil on the suspects' notes, the remark of
// the texts that take no sign, the closing line with the fifth sign, the
// signs shown again after a save and a load of the game's state, and the
// books' sheets.
#include "game/notebook/map_book.h"
#include "game/notebook/monk_notes_book.h"
#include "tests/game/notebook/notebook_fixture.h"

namespace {

using namespace notebooktest;

class MonkNotesTest : public NotebookFixture {
 protected:
  void SetUp() override {
    NotebookFixture::SetUp();
    PutJournalTexts();
    PutPageBackground("P", 1, 0x303030);
    PutPageBackground("P", 2, 0x404040);
    for (const char* sign : {"belier", "taureau", "gemeaux", "lion", "vierge"})
      PutSprite(std::string("SPR/P_") + sign + ".spr", {Box(480, 200, 40, 40, 0x00C000)});
  }
  void StartNotes() {
    Start();
    Attach(book_);
  }
  void TearDown() override {
    book_.SetParent(nullptr);
    NotebookFixture::TearDown();
  }
  // A left release over a window (pressed over it first).
  void WriteOn(const char* window) { ClickOn(Window(window)); }
  std::string SignWindow(int32_t suspect) {
    return "WSigneZodiaque" + std::string(CSuspectsPage::SignFlag(suspect) + 6);
  }

  CMonkNotesBook book_;
};

TEST_F(MonkNotesTest, TheBooksTakeOnlyTheirOwnSheets) {
  EXPECT_TRUE(CMonkNotesBook::AcceptsSheet("NotesMoine"));
  EXPECT_TRUE(CMapBook::AcceptsSheet("Plan"));
  EXPECT_TRUE(CMapBook::AcceptsSheet("MorceauDePlan"));
  for (const char* other : {"notesmoine", "NotesMoine ", "Plan", ""}) EXPECT_FALSE(CMonkNotesBook::AcceptsSheet(other));
  for (const char* other : {"plan", "Plan ", "NotesMoine", "Morceau"}) EXPECT_FALSE(CMapBook::AcceptsSheet(other));
  CMonkNotesBook notes;
  CMapBook map;
  EXPECT_EQ(notes.EnableSpreadForSheet("Plan"), 0);
  EXPECT_EQ(map.EnableSpreadForSheet("NotesMoine"), 0);
  EXPECT_EQ(notes.CountEnabledSpreads(), 0);
  EXPECT_EQ(map.CountEnabledSpreads(), 0);
  EXPECT_EQ(map.EnableSpreadForSheet("MorceauDePlan"), 0);
  EXPECT_EQ(map.CountEnabledSpreads(), 1);
  EXPECT_EQ(notes.EnableSpreadForSheet("NotesMoine"), 0);
  EXPECT_TRUE(notes.Page(1).IsEnabled() && notes.Page(2).IsEnabled());
  ASSERT_EQ(map.GetSpreads().size(), 1u);
  EXPECT_EQ(map.GetSpreads()[0].right, nullptr);
}

TEST_F(MonkNotesTest, TheSignsAreWrittenWithThePencilAndTheFifthBringsTheClosingLine) {
  StartNotes();
  book_.EnableSpreadForSheet("NotesMoine");
  ASSERT_TRUE(book_.Open(-1));
  EXPECT_EQ(Window("WNotesBackgroundP1"), nullptr) << "blank until the notes are laid";
  // Another tool over the page; the notes laid on page 2 build page 1 too.
  desk_->dragged = "ToolScalpel";
  HoverOn(book_.Page(2).GetWindow());
  EXPECT_EQ(desk_->Cursors().back(), "CS_CUSTOM");
  desk_->dragged = "NotesMoine";
  Pointer(20, 700);
  HoverOn(book_.Page(2).GetWindow());
  EXPECT_EQ(desk_->Cursors().back(), "CS_CUSTOM_ACTION");
  ClickOn(book_.Page(2).GetWindow());
  EXPECT_EQ(Var("bNotesMoine"), 1.0f);
  EXPECT_EQ(host_->Of("Sound:"), (std::vector<std::string>{"N_Int_GlisserPapierCarnet 0"}));
  ASSERT_NE(Window("WNotesBackgroundP1"), nullptr);
  ASSERT_NE(Window("WTextPersosP1_2064_"), nullptr);
  EXPECT_TRUE(Window("WTextPersosP1_2064_")->IsEnabled());
  EXPECT_FALSE(Window("WTextPersosP1_2063_")->IsEnabled());
  EXPECT_FALSE(Window(SignWindow(0).c_str())->IsDrawn());

  // Another tool writes nothing; hovering shows no action.
  desk_->dragged = "ToolScalpel";
  Pointer(20, 700);
  HoverOn(Window("WTextPersosP1_2064_"));
  EXPECT_EQ(desk_->Cursors().back(), "CS_CUSTOM_NOACTION");
  WriteOn("WTextPersosP1_2064_");
  EXPECT_EQ(Var(CSuspectsPage::SignFlag(0)), 0.0f);
  // The pencil writes the first four signs; the closing line waits.
  desk_->dragged = "ToolCrayon";
  Pointer(20, 700);
  HoverOn(Window("WTextPersosP1_2066_"));
  EXPECT_EQ(desk_->Cursors().back(), "CS_CUSTOM_ACTION");
  host_->notes.clear();
  for (const char* text : {"WTextPersosP1_2064_", "WTextPersosP1_2066_", "WTextPersosP1_2068_", "WTextPersosP2_2072_"})
    WriteOn(text);
  for (int32_t s = 0; s < 4; ++s) {
    EXPECT_EQ(Var(CSuspectsPage::SignFlag(s)), 1.0f) << s;
    EXPECT_TRUE(Window(SignWindow(s).c_str())->IsDrawn()) << s;
  }
  EXPECT_FALSE(Window("WTextPersosP1_2064_")->IsEnabled());
  EXPECT_EQ(host_->Of("Sound:"), std::vector<std::string>(4, "N_EcrirePlume 0"));
  EXPECT_TRUE(host_->Of("Voice:").empty());
  // A text that takes no sign answers with a remark every time.
  WriteOn("WTextPersosP2_2070_");
  WriteOn("WTextPersosP2_2076_");
  EXPECT_EQ(host_->Of("Voice:"), std::vector<std::string>(2, "2077 Player"));
  WriteOn("WTextPersosP2_2074_");
  EXPECT_EQ(host_->Of("Voice:").back(), "3524 Player");
  EXPECT_EQ(host_->Of("Sound:").size(), 5u);

  // Saved and loaded with the game's script variables, the signs come back
  // at the next building and their notes take no more writing.
  book_.Close();
  const std::string record = SaveBytes(book_);
  EXPECT_EQ(record, std::string(12, '\0'));
  CMonkNotesBook loaded;
  ASSERT_TRUE(LoadBytes(loaded, record));
  book_.SetParent(nullptr);
  Attach(loaded);
  loaded.EnableSpreadForSheet("NotesMoine");
  ASSERT_TRUE(loaded.Open(-1));
  for (int32_t s = 0; s < CSuspectsPage::kSuspects; ++s)
    EXPECT_TRUE(Window(SignWindow(s).c_str())->IsDrawn()) << s;
  EXPECT_FALSE(Window("WTextPersosP2_2074_")->IsEnabled());
  EXPECT_TRUE(Window("WTextPersosP2_2070_")->IsEnabled());
  loaded.SetParent(nullptr);
}

}  // namespace
