/*
 * Builds the journal's 24 pages, registers them with the base book in order, and links some of
 * them to partners. Both sheet operations hand the one sheet table below to the base book's
 * lookup, so that table alone decides which objects the journal takes and which spread each one
 * opens.
 */
#include "game/notebook/journal_book.h"

#include <iterator>

#include "game/notebook/story_names.h"

namespace {

// In the order in which they are tested.
const CSheetSpread kSheets[] = {
    {"FeuilletPuzzleAstro", 2},   {"Quatrain", 3},         {"PapierAmp", 4},
    {"QuatrainOriginal", 5},      {"ThemeInconnu", 6},     {story::kPersonThemeSheet, 6},
    {story::kPapersSheets[0], 7}, {story::kPapersSheets[1], 8}, {story::kPapersSheets[2], 9},
    {story::kPapersSheets[3], 9}, {"GravurePentacle", 11}, {"Velmarine", 11},
};

}  // namespace

CJournalBook::CJournalBook() : CBook(nullptr) {
  // m_pages keeps the same order as AddPage, so Page(n) reads index n - 1.
  CBookPage* pages[kPages] = {&m_page1,  &m_page2,  &m_page3,  &m_page4,  &m_page5,  &m_page6,
                              &m_page7,  &m_page8,  &m_page9,  &m_page10, &m_page11, &m_page12,
                              &m_page13, &m_page14, &m_page15, &m_page16, &m_page17, &m_page18,
                              &m_page19, &m_page20, &m_page21, &m_page22, &m_page23, &m_page24};
  for (int32_t i = 0; i < kPages; ++i) {
    m_pages[i] = pages[i];
    AddPage(pages[i]);
  }
  // Pages 5 and 6 point at each other, as do 23 and 24; pages 4, 7, 9, 13 and 15 point one way at
  // the page after them.
  m_page4.SetPartner(&m_page5);
  m_page5.SetPartner(&m_page6);
  m_page6.SetPartner(&m_page5);
  m_page7.SetPartner(&m_page8);
  m_page9.SetPartner(&m_page10);
  m_page13.SetPartner(&m_page14);
  m_page15.SetPartner(&m_page16);
  m_page23.SetPartner(&m_page24);
  m_page24.SetPartner(&m_page23);
}

CJournalBook::~CJournalBook() { DetachPages(); }

bool CJournalBook::AcceptsSheet(const std::string& object) {
  return FindSheetSpread(kSheets, std::size(kSheets), object) >= 0;
}

int32_t CJournalBook::EnableSpreadForSheet(const std::string& object) {
  return EnableSpreadOfSheet(kSheets, std::size(kSheets), object);
}

// There is no range check, so the caller keeps number between 1 and 24.
CBookPage& CJournalBook::Page(int32_t number) { return *m_pages[number - 1]; }
