/*
 * Turns a single dialogue-history page through its sub-pages in place of spreads: the turning
 * methods move between sub-page 1 and the page's count, staying put at either end, and always
 * answer true; spread numbers are the page's 1-based sub-page numbers.
 */
#include "game/notebook/dialogue_history_book.h"

CDialogueHistoryBook::CDialogueHistoryBook() : CBook(nullptr) { AddPage(&m_page); }

// DetachPages runs before the member page is destroyed, so the parent keeps no widget of it.
CDialogueHistoryBook::~CDialogueHistoryBook() { DetachPages(); }

bool CDialogueHistoryBook::First() {
  m_page.GoToSubPage(1);
  return true;
}

bool CDialogueHistoryBook::Previous() {
  if (m_page.GetCurrentSubPage() > 1) m_page.GoToSubPage(m_page.GetCurrentSubPage() - 1);
  return true;
}

bool CDialogueHistoryBook::Next() {
  if (m_page.GetCurrentSubPage() < m_page.GetSubPageCount()) m_page.GoToSubPage(m_page.GetCurrentSubPage() + 1);
  return true;
}

bool CDialogueHistoryBook::Last() {
  m_page.GoToSubPage(m_page.GetSubPageCount());
  return true;
}

int32_t CDialogueHistoryBook::GetLastEnabledSpread() { return m_page.GetSubPageCount(); }

int32_t CDialogueHistoryBook::GetFirstEnabledSpread() { return 1; }

int32_t CDialogueHistoryBook::CountEnabledSpreads() { return m_page.GetSubPageCount(); }

int32_t CDialogueHistoryBook::GetCurrentSpread() { return m_page.GetCurrentSubPage(); }
