// What the recipes pages share: the recipe text (a title paragraph and body
// paragraphs) and, for the pages that take a loose recipe sheet, the whole
// behaviour: the page stands empty until its sheet is laid on it, then
// shows the recipe written over the sheet's picture. The state is the
// page's script flag, 1 once the sheet lies in the book.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/notebook/standard_page.h"

namespace notebook {

// Font code 13 with the title and a line break, then each body text as a
// paragraph in font 14.
std::string RecipeText(int32_t title, const std::vector<int32_t>& bodies);

}  // namespace notebook

// One recipe and its sheet.
struct CRecipeSheet {
  int32_t page;               // 1 to 6; odd pages on the left
  const char* sheet;          // the loose sheet's object
  const char* flag;           // the script flag set once it is laid
  const char* picture;        // the sheet picture's sprite name
  const char* pictureFile;
  const char* block;          // the text block's name
  int32_t title;
  std::vector<int32_t> bodies;
  bool refreshesButtons;      // sends "UpdateBookPreviousNext" once taken
  float rightMargin;
};

class CRecipeSheetPage : public CStandardPage {
 public:
  explicit CRecipeSheetPage(CRecipeSheet recipe);
  ~CRecipeSheetPage() override { CRecipeSheetPage::DestroyContent(); }

  void BuildContent() override;
  void OnEvent(CWidget* widget, int32_t kind, int32_t arg) override;

  const CRecipeSheet& GetRecipe() const { return m_recipe; }

 private:
  CRecipeSheet m_recipe;
};
