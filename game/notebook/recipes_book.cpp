/*
 * Tests and enables the recipe sheets through one table that pairs each sheet name with its spread
 * index, so two sheets can share a spread. The constructor hands the six member pages to the book
 * in order.
 */
#include "game/notebook/recipes_book.h"

#include <iterator>

namespace {

// In the order in which they are tested.
const CSheetSpread kRecipeSheets[] = {
    {"RecetteCremeTeintee", 0}, {"RecettesHypnose", 0}, {"RecettesVinSauge", 1},
    {"RecetteAntiPeste", 1},    {"RecetteAphrodisiaque", 2},
};

}  // namespace

CRecipesBook::CRecipesBook() : CBook(nullptr) {
  for (CBookPage* page : m_pages) AddPage(page);
}

CRecipesBook::~CRecipesBook() { DetachPages(); }

bool CRecipesBook::AcceptsSheet(const std::string& object) {
  return FindSheetSpread(kRecipeSheets, std::size(kRecipeSheets), object) >= 0;
}

int32_t CRecipesBook::EnableSpreadForSheet(const std::string& object) {
  return EnableSpreadOfSheet(kRecipeSheets, std::size(kRecipeSheets), object);
}
