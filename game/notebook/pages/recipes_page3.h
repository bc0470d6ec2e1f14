// Recipes page 3: the recipe of the sage wine, shown once its sheet is laid
// on the page.
#pragma once

#include "game/notebook/pages/recipe_page.h"

class CRecipesPage3 : public CRecipeSheetPage {
 public:
  CRecipesPage3();
};
