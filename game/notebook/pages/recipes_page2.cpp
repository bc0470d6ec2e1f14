#include "game/notebook/pages/recipes_page2.h"

// Page 2: one body text; laying the sheet refreshes the previous/next buttons.
CRecipesPage2::CRecipesPage2()
    : CRecipeSheetPage({2, "RecettesHypnose", "bRecettePoudreHypnose", "SPR_FondRecettesPage2", "SPR\\R_poudre_hypnose.SPR", "WRecette2", 2811, {2812}, true, 30.0f}) {}
