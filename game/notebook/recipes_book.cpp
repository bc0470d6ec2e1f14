#include "game/notebook/recipes_book.h"

namespace {

struct Sheet {
  const char* object;
  int32_t spread;
};
// In the order in which they are tested.
constexpr Sheet kSheets[] = {
    {"RecetteCremeTeintee", 0}, {"RecettesHypnose", 0}, {"RecettesVinSauge", 1},
    {"RecetteAntiPeste", 1},    {"RecetteAphrodisiaque", 2},
};

const Sheet* FindSheet(const std::string& object) {
  for (const Sheet& sheet : kSheets)
    if (object == sheet.object) return &sheet;
  return nullptr;
}

}  // namespace

CRecipesBook::CRecipesBook() : CBook(nullptr) {
  for (CStandardPage& page : m_pages) AddPage(&page);
}

CRecipesBook::~CRecipesBook() { DetachPages(); }

bool CRecipesBook::AcceptsSheet(const std::string& object) { return FindSheet(object) != nullptr; }

int32_t CRecipesBook::EnableSpreadForSheet(const std::string& object) {
  const Sheet* sheet = FindSheet(object);
  if (!sheet) return 0;
  m_pages[2 * sheet->spread].SetEnabled(true);
  m_pages[2 * sheet->spread + 1].SetEnabled(true);
  return sheet->spread;
}
