// CStandardPage: a page that follows the page pattern of its book: the
// background picture and the page widget on the left rectangle for odd
// page numbers and the right one for even numbers, then its content. On
// its own it shows the background only; the page classes add their content
// in BuildContent.
#pragma once

#include <cstdint>

#include "game/notebook/book_page.h"

class CStandardPage : public CBookPage {
 public:
  CStandardPage(CNotebookKind kind, int32_t number) : CBookPage(0), m_kind(kind), m_number(number) {}
  ~CStandardPage() override { CStandardPage::DestroyContent(); }

  CWidgetContainer* Show(bool show) override { return ShowPage(show, m_kind, m_number); }
  // The background only.
  void BuildContent() override {
    if (EnsureShown()) return;
    m_built = true;
  }

  // The page of the book this one works with (the other page of a puzzle,
  // the page built or read with this one); set by the book once both exist.
  void SetPartner(CBookPage* partner) { m_partner = partner; }

  CNotebookKind GetKind() const { return m_kind; }
  int32_t GetNumber() const { return m_number; }

 protected:
  CBookPage* m_partner = nullptr;  // a page of the same book, which owns both

 private:
  CNotebookKind m_kind;
  int32_t m_number;
};
