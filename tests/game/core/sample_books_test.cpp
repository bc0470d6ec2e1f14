// The notebook's five books in the bundled sample, played by the real
// program: the study's objects laid in their books, each tab opening its
// book, the recipe page printed, the books' records in the save and back
// in a new run, and a new game after that with empty books.
#include <cstring>

#include "tests/game/core/sample_fixture.h"
#include "tests/support/pdf_tools.h"

namespace {

using sampletest::CountNear;
using sampletest::InOrder;
using sampletest::Input;
using sampletest::Picture;
using sampletest::SamplePlay;

// The workshop's places: the storage pile, the notebook's drop zone, the
// book's close button, the first cell, the Back button and the five tabs.
constexpr std::pair<int, int> kPile{495, 92}, kDropZone{774, 300}, kClose{996, 524}, kCell{228, 230},
    kBack{926, 702}, kMenu{922, 629};
constexpr std::pair<int, int> Tab(int book) { return {997, 125 + 80 * book}; }

enum Book { kJournal, kRecipes, kNotes, kMap, kHistory, kNone };
const char* const kBookNames[] = {"journal", "recipes", "monk's notes", "map", "history", "none"};

// Which book a frame of the workshop shows, by what only that book draws:
// the recipe card's red frame, the monk's lines on the right page, the
// plan's ink, the boxes of the hours over the journal's right page, the
// history's first line at the top of the left column.
Book ShownBook(const Picture& frame) {
  const int card = CountNear(frame, 255, 115, 425, 365, 0x8A3A20, 24);
  const int notes = CountNear(frame, 600, 90, 900, 510, 0x6A4020, 16);
  const int plan = CountNear(frame, 290, 85, 700, 300, 0x302010, 16);
  const int parchment = CountNear(frame, 851, 82, 950, 480, 0xF0E0B0, 10);
  const int line = CountNear(frame, 223, 54, 280, 130, 0x141414, 40);
  if (card > 1000) return kRecipes;
  if (notes > 5000) return kNotes;
  if (plan > 3000) return kMap;
  if (parchment < 10000) return kJournal;
  if (line > 200) return kHistory;
  return kNone;
}

// The secret room of the completed plan: its outline on the ground floor.
int SecretRoomInk(const Picture& frame) { return CountNear(frame, 704, 302, 862, 480, 0x302010, 16); }

// The tab's look: 0 at rest, 2 unavailable, 3 its book open.
int TabLook(const Picture& frame, int book) {
  static const uint32_t kLooks[4] = {0x3A2A20, 0x5A4230, 0x7A5A38, 0x8A6A40};
  const uint32_t pixel = frame.At(990, 110 + 80 * book);
  for (int look = 0; look < 4; ++look)
    if (sampletest::Near(pixel, kLooks[look], 6)) return look;
  return -1;
}

// New game; the portrait's greeting heard to its end, then the visitor walks
// away; into the study, where the monk's notes, the sheet of the hours and
// the torn plan are taken from the wall ahead; the view turns to the wall
// behind, where the plan's piece and the recipe card are taken. Then the
// workshop, twice (the first time the tool kit arrives and it closes).
constexpr int kInWorkshop = 900;
Input TakeTheBooksItems() {
  Input input;
  input.Click(200, 512, 444).Click(240, 170, 350).Key(300, "space").Key(330, "space");
  input.Click(380, 600, 300, "right").Click(420, 500, 400);
  input.Click(480, 443, 560).Click(500, 824, 560).Click(520, 599, 560).Click(580, 350, 620).Click(600, 676, 620);
  input.Click(640, 512, 384, "right").Click(840, 512, 384, "right");
  return input;
}

// In the workshop the pile gives the objects back last taken first. Each
// book's item is brought over the notebook's drop zone, which opens the book
// that takes it, and laid with a click on the page; the plan's piece waits
// in a cell until the plan is in, then goes over the map's own tab. The
// frames kept show each book just filled, and the history opened by its tab.
struct Filling {
  Input input;
  int recipeLaid = 0, planLaid = 0, pieceLaid = 0, sheetLaid = 0, notesLaid = 0, historyOpen = 0, saved = 0;
};
Filling FillTheBooksAndSave() {
  Filling out{TakeTheBooksItems()};
  Input& input = out.input;
  int f = kInWorkshop;
  // The item on top of the pile, over the drop zone, laid at (x, y): the
  // frame that shows the book filled.
  auto lay = [&](int x, int y) {
    input.Click(f, kPile.first, kPile.second).Move(f + 10, kDropZone.first, kDropZone.second).Click(f + 20, x, y);
    f += 40;
    return f - 10;
  };
  auto close = [&] {
    input.Click(f, kClose.first, kClose.second);
    f += 12;
  };
  out.recipeLaid = lay(400, 300);  // left page; printed three frames later
  close();
  input.Click(f, kPile.first, kPile.second).Click(f + 10, kCell.first, kCell.second);  // the piece, into a cell
  f += 22;
  out.planLaid = lay(500, 300);
  close();
  input.Click(f, kCell.first, kCell.second).Move(f + 10, Tab(kMap).first, Tab(kMap).second).Click(f + 20, 500, 300);
  f += 40;
  out.pieceLaid = f - 10;
  // The completed plan hides the pointer for a second and a half, by the
  // clock, and the workshop takes no click meanwhile: the next click waits
  // longer than that even at 15 ms a frame.
  f += 90;
  close();
  out.sheetLaid = lay(640, 540);  // right page
  close();
  out.notesLaid = lay(400, 300);
  close();
  input.Click(f, Tab(kHistory).first, Tab(kHistory).second);
  out.historyOpen = f + 15;
  f += 20;
  close();
  // Back to the study, where the space bar saves.
  input.Click(f, kBack.first, kBack.second).Key(f + 45, "space");
  out.saved = f + 65;
  return out;
}

// The book records at the end of the workshop's part of a save: tag 7, the
// combinations' counted block, the workshop's counted block, then tag 8.
struct SavedWorkshop {
  std::vector<std::string> vars;
  std::string books;  // the five book records
};

class Reader {
 public:
  explicit Reader(const std::string& bytes, size_t at = 0) : bytes_(bytes), at_(at) {}
  bool Int(int32_t& value) {
    if (bytes_.size() - at_ < 4) return false;
    std::memcpy(&value, bytes_.data() + at_, 4);
    at_ += 4;
    return true;
  }
  bool Text(std::string& text) {
    int32_t n = 0;
    if (!Int(n) || n < 0 || bytes_.size() - at_ < size_t(n)) return false;
    text.assign(bytes_, at_, size_t(n));
    at_ += size_t(n);
    return true;
  }
  bool Entry() {
    std::string name;
    int32_t age = 0, id = 0;
    return Text(name) && Int(age) && Int(id);
  }
  size_t At() const { return at_; }

 private:
  const std::string& bytes_;
  size_t at_;
};

bool ReadWorkshop(const std::string& save, SavedWorkshop& out) {
  // The one place where a tag 7 with two counted blocks ends on tag 8.
  for (size_t at = 0; at + 9 < save.size(); ++at) {
    if (save[at] != 7) continue;
    Reader blocks(save, at + 1);
    int32_t combinations = 0, workshop = 0;
    if (!blocks.Int(combinations) || combinations < 0 || save.size() - blocks.At() < size_t(combinations)) continue;
    Reader rest(save, blocks.At() + size_t(combinations));
    if (!rest.Int(workshop) || workshop < 0 || save.size() - rest.At() <= size_t(workshop)) continue;
    const size_t end = rest.At() + size_t(workshop);
    if (save[end] != 8) continue;
    const std::string body = save.substr(rest.At(), size_t(workshop));
    Reader in(body);
    int32_t pages = 0, count = 0, flag = 0, page = 0;
    if (!in.Int(pages) || pages != 3) return false;
    for (int32_t p = 0; p < pages; ++p) {
      int32_t index = 0, column = 0, row = 0;
      if (!in.Int(index) || !in.Int(count)) return false;
      for (int32_t c = 0; c < count; ++c)
        if (!in.Int(column) || !in.Int(row) || !in.Entry()) return false;
    }
    if (!in.Int(count)) return false;
    for (int32_t c = 0; c < count; ++c)
      if (!in.Entry()) return false;
    std::string file;
    if (!in.Int(flag) || (flag && (!in.Entry() || !in.Text(file))) || !in.Int(page) || !in.Int(count)) return false;
    for (int32_t c = 0; c < count; ++c) {
      std::string name;
      int32_t value = 0;
      if (!in.Text(name) || !in.Int(value)) return false;
      out.vars.push_back(name + "=" + std::to_string(value));
    }
    out.books = body.substr(in.At());
    return true;
  }
  return false;
}

std::string Ints(std::initializer_list<int32_t> values) {
  std::string out;
  for (int32_t v : values) out.append(reinterpret_cast<const char*>(&v), 4);
  return out;
}

class SampleBooks : public SamplePlay {};

TEST_F(SampleBooks, EachBookIsFilledSavedAndLoadedAndANewGameEmptiesThem) {
  pdf_tools::PrintFolder prints;
  // The play: each laid item opens and fills its book, the history holds
  // the greeting, and the game is saved in the study.
  const Filling play = FillTheBooksAndSave();
  std::string keep;
  for (int frame : {play.recipeLaid, play.planLaid, play.pieceLaid, play.sheetLaid, play.notesLaid, play.historyOpen})
    keep += KeepFrame(frame);
  ASSERT_EQ(Play(play.input.text + keep, play.saved), 0);
  std::string report = Report();
  for (const char* line :
       {"Sample: the study's view turns to the wall behind.", "Sample: MorceauDePlan was taken.",
        "Sample: RecetteCremeTeintee was taken.", "Sample: the recipe page was printed.",
        "Sample: the game was saved in the Study."})
    EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
  EXPECT_TRUE(InOrder(report, "Sample: Clockmaker says line 301.", "Sample: the hall's DoorStudy was clicked."));
  EXPECT_EQ(sampletest::ErrorLines(report), "") << "every picture and view is there\n" << report;
  const struct {
    int frame;
    Book book;
  } filled[] = {{play.recipeLaid, kRecipes}, {play.planLaid, kMap},     {play.pieceLaid, kMap},
                {play.sheetLaid, kJournal},  {play.notesLaid, kNotes}, {play.historyOpen, kHistory}};
  for (const auto& step : filled)
    EXPECT_STREQ(kBookNames[ShownBook(Kept(step.frame))], kBookNames[step.book]) << "frame " << step.frame;
  // The plan is torn until its piece is laid: then the secret room is drawn.
  EXPECT_LT(SecretRoomInk(Kept(play.planLaid)), 50);
  EXPECT_GT(SecretRoomInk(Kept(play.pieceLaid)), 500);
  // The recipe page, printed without a printer: one PDF page showing the
  // card in its red frame, as wide as on the screen (160 pixels of 1024).
  const std::vector<std::string> pdfs = prints.Pdfs();
  ASSERT_EQ(pdfs.size(), 1u) << report;
  EXPECT_EQ(pdf_tools::Pages(pdfs[0]), 1);
  const pdf_tools::Raster page = pdf_tools::Rasterise(pdfs[0], 1, 100);
  ASSERT_GT(page.width, 0);
  int red = 0, left = page.width, right = -1;
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x)
      if (sampletest::Near(page.At(x, y), 0x8A3A20, 24)) {
        ++red;
        left = std::min(left, x);
        right = std::max(right, x);
      }
  EXPECT_GT(red, 400);
  EXPECT_NEAR(right - left + 1, 160 * page.width / 1024, 8);

  // The save: the workshop's part ends with the five book records, the
  // journal's first, then the recipes' (six empty pages), the monk's notes'
  // (two), the map's (its floor and its completed plan) and the history's.
  const std::string save = sampletest::ReadText(Profile() / "Save.000");
  SavedWorkshop workshop;
  ASSERT_TRUE(ReadWorkshop(save, workshop));
  EXPECT_EQ(workshop.vars, std::vector<std::string>{"bBoiteAOutils=1"});
  const std::string map = Ints({0, 2, 10}) + "nEtagePlan" + Ints({1, 12}) + "nPlanComplet" + Ints({1});
  const std::string tail = Ints({0, 0, 0, 0, 0, 0, 0}) + Ints({0, 0, 0}) + map + Ints({0, 0});
  ASSERT_GT(workshop.books.size(), tail.size() + 4 + 24 * 4);
  EXPECT_EQ(workshop.books.substr(workshop.books.size() - tail.size()), tail);
  EXPECT_EQ(workshop.books.substr(0, 4), Ints({2})) << "the journal at the spread of the hours";
  for (const char* mark : {"bNotesMoine", "bPlanDansCarnet", "bRecetteCremeTeintee", "bCarnetPage5Et6"})
    EXPECT_NE(save.find(mark), std::string::npos) << mark;

  // A new run: "Load game", the workshop (the kit is there already), and
  // each tab opens its book with what was laid in it.
  constexpr int kFirstTab = 340, kNewGame = 500, kEmptyBooks = 570;
  Input load;
  load.Click(200, 512, 514).Click(300, 512, 384, "right");
  std::vector<int> frames;
  for (int book = kJournal; book <= kHistory; ++book) {
    load.Click(kFirstTab + 18 * book, Tab(book).first, Tab(book).second);
    frames.push_back(kFirstTab + 18 * book + 12);
  }
  // Then the workshop's Menu button, a new game, and the workshop again.
  load.Click(430, kMenu.first, kMenu.second).Click(kNewGame, 512, 444).Click(550, 512, 384, "right");
  frames.push_back(kEmptyBooks);
  for (int frame : frames) load.text += KeepFrame(frame);
  ASSERT_EQ(Play(load.text, kEmptyBooks), 0);
  report = Report();
  EXPECT_TRUE(InOrder(report, "Sample: the saved game was loaded in the Study", "Sample: a new game starts in the hall."))
      << report;
  EXPECT_EQ(report.find("Sample: the tool kit arrives"), report.rfind("Sample: the tool kit arrives")) << report;
  EXPECT_TRUE(InOrder(report, "Sample: a new game starts in the hall.", "Sample: the tool kit arrives in the workshop."))
      << "the new game starts without the tool kit";
  for (int book = kJournal; book <= kHistory; ++book) {
    const Picture shot = Kept(frames[size_t(book)]);
    EXPECT_STREQ(kBookNames[ShownBook(shot)], kBookNames[book]) << "tab " << book + 1;
    EXPECT_EQ(TabLook(shot, book), 3) << "tab " << book + 1;
  }
  EXPECT_GT(SecretRoomInk(Kept(frames[kMap])), 500) << "the completed plan";
  // After the new game: only the journal's first spreads can be read; the
  // other books, the history among them, are empty and their tabs
  // unavailable; the storage pile is empty.
  const Picture empty = Kept(kEmptyBooks);
  EXPECT_EQ(TabLook(empty, kJournal), 0);
  for (int book = kRecipes; book <= kHistory; ++book) EXPECT_EQ(TabLook(empty, book), 2) << "tab " << book + 1;
  EXPECT_FALSE(sampletest::Near(empty.At(kPile.first, kPile.second), 0xF0E0B0, 24)) << "nothing on the pile";
  EXPECT_EQ(report.find("Erreur( CSprItem"), std::string::npos) << report;
}

}  // namespace
