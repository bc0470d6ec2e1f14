#include "game/notebook/pages/recipes_page1.h"

// Page 1: a title with six body texts, no button refresh, right margin 30.
CRecipesPage1::CRecipesPage1()
    : CRecipeSheetPage({1, "RecetteCremeTeintee", "bRecetteCremeTeintee", "SPR_FondRecettesPage1", "SPR\\R_creme_teintee.SPR", "WRecette1", 1602, {1603, 1604, 1605, 1606, 1607, 1608}, false, 30.0f}) {}
