/*
 * Registers the two suspect pages in order and makes each the other's partner; the table's one
 * sheet opens spread 0 through the base book's lookup.
 */
#include "game/notebook/monk_notes_book.h"

#include <iterator>

namespace {

const CSheetSpread kMonkNotesSheets[] = {{"NotesMoine", 0}};

}  // namespace

CMonkNotesBook::CMonkNotesBook() : CBook(nullptr) {
  AddPage(&m_page1);
  AddPage(&m_page2);
  // Laying the notes on either page builds both.
  m_page1.SetPartner(&m_page2);
  m_page2.SetPartner(&m_page1);
}

CMonkNotesBook::~CMonkNotesBook() { DetachPages(); }

bool CMonkNotesBook::AcceptsSheet(const std::string& object) {
  return FindSheetSpread(kMonkNotesSheets, std::size(kMonkNotesSheets), object) >= 0;
}

int32_t CMonkNotesBook::EnableSpreadForSheet(const std::string& object) {
  return EnableSpreadOfSheet(kMonkNotesSheets, std::size(kMonkNotesSheets), object);
}
