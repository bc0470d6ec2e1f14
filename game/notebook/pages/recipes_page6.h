// Recipes page 6: the recipe of the aphrodisiac, shown once its sheet is
// laid on the page; its text keeps a wider right margin.
#pragma once

#include "game/notebook/pages/recipe_page.h"

class CRecipesPage6 : public CRecipeSheetPage {
 public:
  CRecipesPage6();
};
