// The recipes on the device: each recipe sheet laid on its own page with
// the cursors, commands and sound it gives, the recipe written over the
// sheet's picture, page 5 shown by the scripts' flag alone, flags that are
// neither 0 nor 1, a missing recipe picture, and the book's record.
#include "game/notebook/recipes_book.h"
#include "tests/game/notebook/notebook_fixture.h"

namespace {

using namespace notebooktest;

struct RecipeCase {
  int32_t page;
  const char* sheet;
  const char* flag;
  const char* block;
  std::vector<std::string> paragraphs;
  bool refreshes;
};

const std::vector<RecipeCase> kRecipes = {
    {1, "RecetteCremeTeintee", "bRecetteCremeTeintee", "WRecette1",
     {"T1602\r\n/13", "T1603/14", "T1604/14", "T1605/14", "T1606/14", "T1607/14", "T1608/14"}, false},
    {2, "RecettesHypnose", "bRecettePoudreHypnose", "WRecette2", {"T2811\r\n/13", "T2812/14"}, true},
    {3, "RecettesVinSauge", "bRecetteVinDeSauge", "WRecette3", {"T1469\r\n/13", "T2813/14"}, true},
    {4, "RecetteAntiPeste", "bRecetteAntiPeste", "WRecette4", {"T2814\r\n/13", "T2815/14"}, false},
    {6, "RecetteAphrodisiaque", "bRecetteAphrodisiaque", "WRecette6", {"T1468\r\n/13", "T2818/14"}, false},
};

class RecipesTest : public NotebookFixture {
 protected:
  void SetUp() override {
    NotebookFixture::SetUp();
    PutJournalTexts();
    for (int32_t n = 1; n <= 6; ++n) PutPageBackground("R", n, 0x202020u * uint32_t(n));
    for (const char* file : {"R_creme_teintee", "R_poudre_hypnose", "R_vin_sauge", "R_poudre_peste", "R_aphrodisiaque"})
      PutSprite(std::string("SPR/") + file + ".SPR", {Box(620, 60, 300, 400, 0xF0E0C0)});
  }
  void StartRecipes() {
    Start();
    Attach(book_);
  }
  void TearDown() override {
    book_.SetParent(nullptr);
    NotebookFixture::TearDown();
  }
  int32_t Spread(int32_t page) { return (page - 1) / 2; }

  CRecipesBook book_;
};

TEST_F(RecipesTest, EachSheetIsTakenOnlyByItsOwnPageAndShowsItsRecipe) {
  StartRecipes();
  for (const RecipeCase& recipe : kRecipes) {
    SCOPED_TRACE(recipe.sheet);
    const int32_t spread = book_.EnableSpreadForSheet(recipe.sheet);
    ASSERT_EQ(spread, Spread(recipe.page));
    ASSERT_TRUE(book_.Open(spread));
    CWidget* page = book_.Page(recipe.page).GetWindow();
    ASSERT_NE(page, nullptr);
    // Another object over the empty page: no action; the sheet of another
    // page is not taken; the right button takes nothing.
    desk_->commands.clear();
    desk_->dragged = "Quatrain";
    Pointer(20, 700);
    HoverOn(page);
    Pointer(20, 700);
    EXPECT_EQ(desk_->Cursors(), (std::vector<std::string>{"CS_CUSTOM_NOACTION", "CS_CUSTOM"}));
    desk_->dragged = recipe.page == 1 ? "RecettesHypnose" : "RecetteCremeTeintee";
    ClickOn(page);
    desk_->dragged = recipe.sheet;
    float r[4];
    ASSERT_TRUE(ScreenRect(page, r));
    Pointer(int(r[0] + r[2] / 2), int(r[1] + r[3] / 2), false, true);
    Pointer(int(r[0] + r[2] / 2), int(r[1] + r[3] / 2));
    EXPECT_EQ(Var(recipe.flag), 0.0f);
    EXPECT_EQ(Window(recipe.block), nullptr);
    EXPECT_EQ(desk_->Cursors().back(), "CS_CUSTOM_ACTION");
    // Laid with the left button.
    desk_->commands.clear();
    host_->notes.clear();
    ClickOn(page);
    EXPECT_EQ(Var(recipe.flag), 1.0f);
    EXPECT_TRUE(desk_->dragged.empty());
    std::vector<std::string> expected{"LeaveDraggedItem()"};
    if (recipe.refreshes) expected.push_back("UpdateBookPreviousNext()");
    std::vector<std::string> commands;
    for (const std::string& c : desk_->commands)
      if (c.rfind("SetCursor", 0) != 0) commands.push_back(c);
    EXPECT_EQ(commands, expected);
    EXPECT_EQ(host_->Of("Sound:"), (std::vector<std::string>{"N_Int_GlisserPapierCarnet 0"}));
    EXPECT_EQ(Paragraphs(recipe.block), recipe.paragraphs);
    // Another object over the filled page (beside the recipe, whose block
    // takes the pointer) keeps the workshop's cursor.
    desk_->commands.clear();
    desk_->dragged = "Quatrain";
    Pointer(20, 700);
    Pointer(int(r[0]) + 10, int(r[1] + r[3]) - 10);
    Pointer(20, 700);
    const std::vector<std::string> cursors = desk_->Cursors();
    EXPECT_FALSE(cursors.empty());
    EXPECT_EQ(std::count(cursors.begin(), cursors.end(), "CS_CUSTOM"), std::ptrdiff_t(cursors.size()));
    desk_->dragged.clear();
    book_.Close();
  }
  // Shown again, every recipe is rebuilt once from its flag.
  ASSERT_TRUE(book_.Open(0));
  EXPECT_EQ(Paragraphs("WRecette1").size(), 7u);
  ASSERT_TRUE(book_.Next());
  ASSERT_TRUE(book_.Previous());
  EXPECT_EQ(Paragraphs("WRecette2").size(), 2u);
}

TEST_F(RecipesTest, PageFiveFollowsTheScriptsAndFlagsOtherThanOneShowNothing) {
  StartRecipes();
  book_.EnableSpreadForSheet("RecetteAphrodisiaque");
  // 0.5 and 2 are no filled page, but they are not 0 for the cursor.
  Run("bRecetteVinaigre4Voleurs = 2 bRecetteAphrodisiaque = 0.5");
  ASSERT_TRUE(book_.Open(2));
  EXPECT_EQ(Window("WRecette5"), nullptr);
  EXPECT_EQ(Window("WRecette6"), nullptr);
  desk_->dragged = "Quatrain";
  HoverOn(book_.Page(6).GetWindow());
  EXPECT_EQ(desk_->Cursors().back(), "CS_CUSTOM");
  book_.Close();
  // The scripts' flag alone writes page 5, a text block without picture,
  // and the page answers no pointer.
  Run("bRecetteVinaigre4Voleurs = 1");
  ASSERT_TRUE(book_.Open(2));
  CWidget* block = Window("WRecette5");
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->GetItem(), nullptr);
  float r[4];
  ASSERT_TRUE(ScreenRect(block, r));
  EXPECT_NEAR(r[0], 250.0f, 0.5f);
  EXPECT_NEAR(r[1], 120.0f, 0.5f);
  EXPECT_NEAR(r[2], 250.0f, 0.5f);
  EXPECT_NEAR(r[3], 300.0f, 0.5f);
  EXPECT_EQ(Paragraphs("WRecette5"), (std::vector<std::string>{"T2816\r\n/13", "T2817/14"}));
  desk_->commands.clear();
  desk_->dragged = "RecetteAphrodisiaque";
  Pointer(20, 700);
  HoverOn(book_.Page(5).GetWindow());
  ClickOn(book_.Page(5).GetWindow());
  EXPECT_TRUE(desk_->commands.empty());
  EXPECT_EQ(desk_->dragged, "RecetteAphrodisiaque");
}

TEST_F(RecipesTest, AMissingRecipePictureStillWritesTheRecipeWithOneLogLine) {
  std::filesystem::remove(dir_.path() / "home/CMN/CMN/SPR/R_creme_teintee.SPR");
  StartRecipes();
  book_.EnableSpreadForSheet("RecetteCremeTeintee");
  ASSERT_TRUE(book_.Open(0));
  desk_->dragged = "RecetteCremeTeintee";
  Captured().clear();
  ClickOn(book_.Page(1).GetWindow());
  EXPECT_EQ(Var("bRecetteCremeTeintee"), 1.0f);
  EXPECT_EQ(CountLog("Erreur( CSprItem \\ Create ) : Erreur creation sprite !"), 1);
  EXPECT_EQ(Paragraphs("WRecette1").size(), 7u);
}

TEST_F(RecipesTest, TheRecordHoldsTheSpreadAndSixEmptyPagesAndTheRecipesComeBack) {
  StartRecipes();
  book_.EnableSpreadForSheet("RecettesVinSauge");
  ASSERT_TRUE(book_.Open(1));
  desk_->dragged = "RecettesVinSauge";
  ClickOn(book_.Page(3).GetWindow());
  book_.Close();
  const std::string bytes = SaveBytes(book_);
  EXPECT_EQ(bytes, std::string("\x01\0\0\0", 4) + std::string(24, '\0'));
  CRecipesBook loaded;
  ASSERT_TRUE(LoadBytes(loaded, bytes));
  EXPECT_EQ(loaded.GetCurrentSpread(), 1);
  book_.SetParent(nullptr);
  Attach(loaded);
  loaded.EnableSpreadForSheet("RecettesVinSauge");
  ASSERT_TRUE(loaded.Open(-1));
  EXPECT_NE(Window("WRecette3"), nullptr);
  loaded.SetParent(nullptr);
}

}  // namespace
