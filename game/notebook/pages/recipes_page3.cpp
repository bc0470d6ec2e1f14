#include "game/notebook/pages/recipes_page3.h"

// Page 3: one body text; laying the sheet also refreshes the buttons.
CRecipesPage3::CRecipesPage3()
    : CRecipeSheetPage({3, "RecettesVinSauge", "bRecetteVinDeSauge", "SPR_FondRecettesPage3", "SPR\\R_vin_sauge.SPR", "WRecette3", 1469, {2813}, true, 30.0f}) {}
