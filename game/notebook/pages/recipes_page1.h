// Recipes page 1: the recipe of the tinted cream, shown once its sheet is laid
// on the page.
#pragma once

#include "game/notebook/pages/recipe_page.h"

class CRecipesPage1 : public CRecipeSheetPage {
 public:
  CRecipesPage1();
};
