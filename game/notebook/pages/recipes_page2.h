// Recipes page 2: the recipe of the hypnotic powder, shown once its sheet is laid
// on the page.
#pragma once

#include "game/notebook/pages/recipe_page.h"

class CRecipesPage2 : public CRecipeSheetPage {
 public:
  CRecipesPage2();
};
