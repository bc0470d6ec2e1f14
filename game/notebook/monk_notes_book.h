// CMonkNotesBook: the monk's notes on the suspects, one spread of two
// pages, opened by laying the notes ("NotesMoine") in the notebook.
#pragma once

#include <cstdint>
#include <string>

#include "game/notebook/book.h"
#include "game/notebook/pages/characters_page1.h"
#include "game/notebook/pages/characters_page2.h"

class CMonkNotesBook : public CBook {
 public:
  CMonkNotesBook();
  ~CMonkNotesBook() override;

  // True exactly for "NotesMoine".
  static bool AcceptsSheet(const std::string& object);
  // Enables both pages for the notes; always answers 0, the only spread.
  int32_t EnableSpreadForSheet(const std::string& object);

  CBookPage& Page(int32_t number) { return number == 1 ? static_cast<CBookPage&>(m_page1) : m_page2; }

 private:
  CCharactersPage1 m_page1;
  CCharactersPage2 m_page2;
};
