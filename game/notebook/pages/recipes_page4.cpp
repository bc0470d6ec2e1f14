#include "game/notebook/pages/recipes_page4.h"

// Page 4: one body text; laying the sheet sends no button refresh.
CRecipesPage4::CRecipesPage4()
    : CRecipeSheetPage({4, "RecetteAntiPeste", "bRecetteAntiPeste", "SPR_FondRecettesPage4", "SPR\\R_poudre_peste.SPR", "WRecette4", 2814, {2815}, false, 30.0f}) {}
