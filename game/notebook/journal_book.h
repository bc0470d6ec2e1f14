// CJournalBook: the investigator's journal, 24 pages in 12 spreads. Some
// spreads open by the day of the story and by events; the others when the
// player lays a loose sheet on the journal, which decides the spread.
#pragma once

#include <cstdint>
#include <string>

#include "game/notebook/book.h"
#include "game/notebook/pages/journal_page1.h"
#include "game/notebook/pages/journal_page10.h"
#include "game/notebook/pages/journal_page11.h"
#include "game/notebook/pages/journal_page12.h"
#include "game/notebook/pages/journal_page13.h"
#include "game/notebook/pages/journal_page14.h"
#include "game/notebook/pages/journal_page2.h"
#include "game/notebook/pages/journal_page3.h"
#include "game/notebook/pages/journal_page4.h"
#include "game/notebook/pages/journal_page5.h"
#include "game/notebook/pages/journal_page6.h"
#include "game/notebook/pages/journal_page7.h"
#include "game/notebook/pages/journal_page8.h"
#include "game/notebook/pages/journal_page9.h"
#include "game/notebook/standard_page.h"

class CJournalBook : public CBook {
 public:
  static constexpr int32_t kPages = 24;

  CJournalBook();
  ~CJournalBook() override;

  // Whether the object is one of the journal's loose sheets (exact name).
  static bool AcceptsSheet(const std::string& object);
  // Enables both pages of the sheet's spread and answers its index; 0,
  // enabling nothing, for another object.
  int32_t EnableSpreadForSheet(const std::string& object);

  // Page n, 1 to 24.
  CBookPage& Page(int32_t number);

 private:
  CJournalPage1 m_page1;
  CJournalPage2 m_page2;
  CJournalPage3 m_page3;
  CJournalPage4 m_page4;
  CJournalPage5 m_page5;
  CJournalPage6 m_page6;
  CJournalPage7 m_page7;
  CJournalPage8 m_page8;
  CJournalPage9 m_page9;
  CJournalPage10 m_page10;
  CJournalPage11 m_page11;
  CJournalPage12 m_page12;
  CJournalPage13 m_page13;
  CJournalPage14 m_page14;
  // Pages 15 to 24 show their background until their own classes land.
  CStandardPage m_laterPages[10] = {
      {CNotebookKind::kJournal, 15}, {CNotebookKind::kJournal, 16}, {CNotebookKind::kJournal, 17},
      {CNotebookKind::kJournal, 18}, {CNotebookKind::kJournal, 19}, {CNotebookKind::kJournal, 20},
      {CNotebookKind::kJournal, 21}, {CNotebookKind::kJournal, 22}, {CNotebookKind::kJournal, 23},
      {CNotebookKind::kJournal, 24}};
  CBookPage* m_pages[kPages];
};
