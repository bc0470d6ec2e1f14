// Recipes page 4: the recipe of the anti-plague powder, shown once its sheet is laid
// on the page.
#pragma once

#include "game/notebook/pages/recipe_page.h"

class CRecipesPage4 : public CRecipeSheetPage {
 public:
  CRecipesPage4();
};
