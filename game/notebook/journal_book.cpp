#include "game/notebook/journal_book.h"

#include "game/notebook/story_names.h"

namespace {

struct Sheet {
  const char* object;
  int32_t spread;
};
// In the order in which they are tested.
const Sheet kSheets[] = {
    {"FeuilletPuzzleAstro", 2},        {"Quatrain", 3},   {"PapierAmp", 4},
    {"QuatrainOriginal", 5},           {"ThemeInconnu", 6}, {story::kPersonThemeSheet, 6},
    {story::kPapersSheets[0], 7},      {story::kPapersSheets[1], 8}, {story::kPapersSheets[2], 9},
    {story::kPapersSheets[3], 9},      {"GravurePentacle", 11}, {"Velmarine", 11},
};

const Sheet* FindSheet(const std::string& object) {
  for (const Sheet& sheet : kSheets)
    if (object == sheet.object) return &sheet;
  return nullptr;
}

}  // namespace

CJournalBook::CJournalBook() : CBook(nullptr) {
  CBookPage* pages[kPages] = {&m_page1, &m_page2, &m_page3, &m_page4,  &m_page5,  &m_page6,  &m_page7,
                              &m_page8, &m_page9, &m_page10, &m_page11, &m_page12, &m_page13, &m_page14};
  for (int32_t i = 14; i < kPages; ++i) pages[i] = &m_laterPages[i - 14];
  for (int32_t i = 0; i < kPages; ++i) {
    m_pages[i] = pages[i];
    AddPage(pages[i]);
  }
  m_page4.SetPartner(&m_page5);
  m_page5.SetPartner(&m_page6);
  m_page6.SetPartner(&m_page5);
  m_page7.SetPartner(&m_page8);
  m_page9.SetPartner(&m_page10);
  m_page13.SetPartner(&m_page14);
}

CJournalBook::~CJournalBook() { DetachPages(); }

bool CJournalBook::AcceptsSheet(const std::string& object) { return FindSheet(object) != nullptr; }

int32_t CJournalBook::EnableSpreadForSheet(const std::string& object) {
  const Sheet* sheet = FindSheet(object);
  if (!sheet) return 0;
  m_pages[2 * sheet->spread]->SetEnabled(true);
  m_pages[2 * sheet->spread + 1]->SetEnabled(true);
  return sheet->spread;
}

CBookPage& CJournalBook::Page(int32_t number) { return *m_pages[number - 1]; }
