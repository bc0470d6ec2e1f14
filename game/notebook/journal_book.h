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
#include "game/notebook/pages/journal_page15.h"
#include "game/notebook/pages/journal_page16.h"
#include "game/notebook/pages/journal_page17.h"
#include "game/notebook/pages/journal_page18.h"
#include "game/notebook/pages/journal_page19.h"
#include "game/notebook/pages/journal_page20.h"
#include "game/notebook/pages/journal_page21.h"
#include "game/notebook/pages/journal_page22.h"
#include "game/notebook/pages/journal_page23.h"
#include "game/notebook/pages/journal_page24.h"
#include "game/notebook/pages/journal_page2.h"
#include "game/notebook/pages/journal_page3.h"
#include "game/notebook/pages/journal_page4.h"
#include "game/notebook/pages/journal_page5.h"
#include "game/notebook/pages/journal_page6.h"
#include "game/notebook/pages/journal_page7.h"
#include "game/notebook/pages/journal_page8.h"
#include "game/notebook/pages/journal_page9.h"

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
  CJournalPage15 m_page15;
  CJournalPage16 m_page16;
  CJournalPage17 m_page17;
  CJournalPage18 m_page18;
  CJournalPage19 m_page19;
  CJournalPage20 m_page20;
  CJournalPage21 m_page21;
  CJournalPage22 m_page22;
  CJournalPage23 m_page23;
  CJournalPage24 m_page24;
  CBookPage* m_pages[kPages];
};
