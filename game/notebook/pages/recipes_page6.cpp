#include "game/notebook/pages/recipes_page6.h"

// Page 6: one body text, no button refresh, and a right margin of 130 instead of 30.
CRecipesPage6::CRecipesPage6()
    : CRecipeSheetPage({6, "RecetteAphrodisiaque", "bRecetteAphrodisiaque", "SPR_FondRecettesPage6", "SPR\\R_aphrodisiaque.SPR", "WRecette6", 1468, {2818}, false, 130.0f}) {}
