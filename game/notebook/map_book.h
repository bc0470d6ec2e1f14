// CMapBook: the floor plan of the house, one page over the whole spread,
// opened by laying the map ("Plan") or its missing piece ("MorceauDePlan")
// in the notebook.
#pragma once

#include <cstdint>
#include <string>

#include "game/notebook/book.h"
#include "game/notebook/pages/map_page.h"

class CMapBook : public CBook {
 public:
  CMapBook();
  ~CMapBook() override;

  // True exactly for "Plan" and "MorceauDePlan".
  static bool AcceptsSheet(const std::string& object);
  // Enables the map page for either; always answers 0, the only spread.
  int32_t EnableSpreadForSheet(const std::string& object);

  CMapPage& Page() { return m_page; }

 private:
  CMapPage m_page;
};
