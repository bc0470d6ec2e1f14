// Recipes page 5: a recipe that comes with no sheet. The scripts set its
// flag; the page then shows the recipe as plain text, without a picture,
// and takes no mouse event.
#pragma once

#include "game/notebook/standard_page.h"

class CRecipesPage5 : public CStandardPage {
 public:
  CRecipesPage5() : CStandardPage(CNotebookKind::kRecipes, 5) {}
  ~CRecipesPage5() override { CRecipesPage5::DestroyContent(); }

  void BuildContent() override;
};
