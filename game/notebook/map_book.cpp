/*
 * Registers the single map page with the base book; both map sheets go through the base lookup and
 * open spread 0.
 */
#include "game/notebook/map_book.h"

#include <iterator>

namespace {

const CSheetSpread kMapSheets[] = {{"Plan", 0}, {"MorceauDePlan", 0}};

}  // namespace

CMapBook::CMapBook() : CBook(nullptr) { AddPage(&m_page); }

CMapBook::~CMapBook() { DetachPages(); }

bool CMapBook::AcceptsSheet(const std::string& object) {
  return FindSheetSpread(kMapSheets, std::size(kMapSheets), object) >= 0;
}

int32_t CMapBook::EnableSpreadForSheet(const std::string& object) {
  return EnableSpreadOfSheet(kMapSheets, std::size(kMapSheets), object);
}
