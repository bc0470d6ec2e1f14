// CRecipesBook: the recipes, six pages in three spreads; each recipe is
// shown once its loose sheet is laid in the book.
#pragma once

#include <cstdint>
#include <string>

#include "game/notebook/book.h"
#include "game/notebook/standard_page.h"

class CRecipesBook : public CBook {
 public:
  static constexpr int32_t kPages = 6;

  CRecipesBook();
  ~CRecipesBook() override;

  // Whether the object is one of the five recipe sheets (exact name).
  static bool AcceptsSheet(const std::string& object);
  // Enables both pages of the sheet's spread and answers its index; 0,
  // enabling nothing, for another object.
  int32_t EnableSpreadForSheet(const std::string& object);

  CBookPage& Page(int32_t number) { return m_pages[number - 1]; }

 private:
  // The recipes pages show their background until their own classes land.
  CStandardPage m_pages[kPages] = {{CNotebookKind::kRecipes, 1}, {CNotebookKind::kRecipes, 2},
                                   {CNotebookKind::kRecipes, 3}, {CNotebookKind::kRecipes, 4},
                                   {CNotebookKind::kRecipes, 5}, {CNotebookKind::kRecipes, 6}};
};
