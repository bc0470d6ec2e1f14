/*
 * Builds page 5's recipe as a plain text block once the scripts set its flag; until then the page
 * stays empty, and a later call can build it.
 */
#include "game/notebook/pages/recipes_page5.h"

#include "game/notebook/notebook_host.h"
#include "game/notebook/pages/recipe_page.h"

void CRecipesPage5::BuildContent() {
  if (EnsureShown() || !m_window) return;
  if (!notebook::ScriptFlag("bRecetteVinaigre4Voleurs")) return;
  const std::string text = notebook::RecipeText(2816, {2817});
  AddTextBlock(m_window, 250.0f, 120.0f, 250.0f, 300.0f, "WRecette5", text.c_str(), kPageTextColour, 0);
  m_built = true;
}
