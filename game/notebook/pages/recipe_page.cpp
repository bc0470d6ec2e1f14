/*
 * Builds the recipe text and runs a recipe page that takes a loose sheet. The page stays empty
 * while the sheet's script flag is 0. A left click with that sheet in hand sets the flag and
 * builds the text over the sheet picture at once.
 */
#include "game/notebook/pages/recipe_page.h"

#include "engine/ui/widget.h"
#include "game/notebook/notebook_host.h"
#include "game/notebook/pages/page_kit.h"

namespace {

using namespace notebook;

constexpr int32_t kTitleFont = 13;
constexpr int32_t kBodyFont = 14;
// Recipes are composed in a buffer of this size: longer texts are cut.
constexpr size_t kRecipeBuffer = 4096;

}  // namespace

namespace notebook {

std::string RecipeText(int32_t title, const std::vector<int32_t>& bodies) {
  std::string text;
  AddLine(text, kTitleFont, title);
  for (int32_t body : bodies) text += FontCode(kBodyFont) + Text(body);
  // The text is cut to kRecipeBuffer - 1, which is 4095 characters.
  if (text.size() >= kRecipeBuffer) text.resize(kRecipeBuffer - 1);
  return text;
}

}  // namespace notebook

CRecipeSheetPage::CRecipeSheetPage(CRecipeSheet recipe)
    : CStandardPage(CNotebookKind::kRecipes, recipe.page), m_recipe(std::move(recipe)) {}

void CRecipeSheetPage::BuildContent() {
  if (EnsureShown() || !m_window) return;
  // While the flag is 0 nothing is built and m_built stays unset, so the call in OnEvent can build
  // the page once the flag is set.
  if (!ScriptFlag(m_recipe.flag)) return;
  const std::string text = RecipeText(m_recipe.title, m_recipe.bodies);
  AddJournalText(m_window, m_recipe.picture, m_recipe.pictureFile, m_recipe.block, text.c_str(),
                 CColor32(0x000A0A0Au), 0, 80.0f, m_recipe.rightMargin, 80.0f, 35.0f);
  m_built = true;
}

void CRecipeSheetPage::OnEvent(CWidget* widget, int32_t kind, int32_t arg) {
  if (!widget || widget != m_window || kind == kPageDrop) return;
  const std::string dragged = NotebookHost().GetDraggedItemName();
  if (kind == kPageEnter || kind == kPageLeave) {
    if (dragged.empty()) return;
    const bool enter = kind == kPageEnter;
    // With any other object in hand, the cursor shows no action while the sheet is not yet laid,
    // and only the plain custom cursor once it is.
    if (dragged == m_recipe.sheet)
      SetCursor(enter ? "CS_CUSTOM_ACTION" : "CS_CUSTOM_NOACTION");
    else if (ScriptVar(m_recipe.flag) == 0.0f)
      SetCursor(enter ? "CS_CUSTOM_NOACTION" : "CS_CUSTOM");
    else
      SetCursor("CS_CUSTOM");
    return;
  }
  // Only a left click with this page's sheet lays it. The flag is set before BuildContent, because
  // BuildContent returns early while the flag is 0.
  if (kind != kPageClic || arg != 1 || dragged != m_recipe.sheet) return;
  TakeSheet();
  SetScriptVar(m_recipe.flag, 1.0f);
  BuildContent();
  if (m_recipe.refreshesButtons) NotebookHost().Command("UpdateBookPreviousNext", "");
  SheetLaidSound();
}
