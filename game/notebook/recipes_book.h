// CRecipesBook: the recipes, six pages in three spreads; each recipe is
// shown once its loose sheet is laid in the book.
#pragma once

#include <cstdint>
#include <string>

#include "game/notebook/book.h"
#include "game/notebook/pages/recipes_page1.h"
#include "game/notebook/pages/recipes_page2.h"
#include "game/notebook/pages/recipes_page3.h"
#include "game/notebook/pages/recipes_page4.h"
#include "game/notebook/pages/recipes_page5.h"
#include "game/notebook/pages/recipes_page6.h"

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

  // Page n, 1 to 6.
  CBookPage& Page(int32_t number) { return *m_pages[number - 1]; }

 private:
  CRecipesPage1 m_page1;
  CRecipesPage2 m_page2;
  CRecipesPage3 m_page3;
  CRecipesPage4 m_page4;
  CRecipesPage5 m_page5;
  CRecipesPage6 m_page6;
  CBookPage* m_pages[kPages] = {&m_page1, &m_page2, &m_page3, &m_page4, &m_page5, &m_page6};
};
