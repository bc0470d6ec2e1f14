/*
 * Groups a book's pages into spreads of one or two pages and turns between them. AddPage fills
 * each spread's left slot, then its right one, and starts a new spread when a page takes a whole
 * spread or follows one that does. Opening, closing and turning go through ShowSpread and
 * HideSpread. These attach or detach the enabled pages' windows on the parent container and bump
 * m_spreadChanges. Update, draw, event and command passes stop as soon as that count changes under
 * them, since a page's script may close or turn the book. Save and Load handle the current spread
 * and then each page in spread order.
 */
#include "game/notebook/book.h"

#include <algorithm>

#include "engine/base/log.h"
#include "engine/ui/widget.h"
#include "game/notebook/book_page.h"
#include "game/notebook/notebook_host.h"
#include "game/notebook/record_fields.h"

bool CBookSpread::Add(CBookPage* page) {
  if (!left) {
    left = page;
    return true;
  }
  // A right page is taken only when neither the left page nor the new one fills the whole spread.
  if (!right && !left->IsWholeSpread() && !(page && page->IsWholeSpread())) {
    right = page;
    return true;
  }
  return false;
}

// A spread counts as enabled when either of its pages is.
bool CBookSpread::IsEnabled() const { return (left && left->IsEnabled()) || (right && right->IsEnabled()); }

CBook::CBook(CWidgetContainer* parent) : m_parent(parent) {}

CBook::~CBook() { m_spreads.clear(); }

void CBook::AddPage(CBookPage* page) {
  if (m_spreads.empty() || !m_spreads.back().Add(page)) {
    CBookSpread spread;
    spread.left = page;
    m_spreads.push_back(spread);
  }
}

CBookSpread* CBook::SpreadAt(int32_t index) {
  // The unsigned cast puts any negative index, such as -1 from FindSheetSpread, out of range,
  // giving null.
  return uint32_t(index) < m_spreads.size() ? &m_spreads[size_t(index)] : nullptr;
}

bool CBook::TurnTo(int32_t index) {
  // Turning an open book to the spread it shows does nothing.
  if (m_open && index == m_current) return true;
  if (m_open) {
    HideSpread(m_current);
    // A page hidden may give the pointer back, whose leave notice runs a
    // script: a book it closed shows no spread.
    if (!m_open) return false;
  }
  // On a closed book nothing is hidden first; Open relies on this to show its spread before it
  // sets m_open.
  m_current = index;
  ShowSpread(index);
  return true;
}

// First, Previous, Next and Last return TurnTo's result, or false when no spread in their range is
// enabled.
bool CBook::First() {
  for (int32_t i = 0; i < int32_t(m_spreads.size()); ++i)
    if (m_spreads[size_t(i)].IsEnabled()) return TurnTo(i);
  return false;
}

bool CBook::Previous() {
  // The search starts just below the current spread, clamped to the spread count. With 3 spreads
  // and a current of 5, it starts at spread 2.
  for (int32_t i = std::min(m_current, int32_t(m_spreads.size())) - 1; i >= 0; --i)
    if (m_spreads[size_t(i)].IsEnabled()) return TurnTo(i);
  return false;
}

bool CBook::Next() {
  // The search starts just above the current spread, clamped at 0, so a current of -1 starts at
  // spread 0.
  for (int32_t i = std::max(m_current + 1, 0); i < int32_t(m_spreads.size()); ++i)
    if (m_spreads[size_t(i)].IsEnabled()) return TurnTo(i);
  return false;
}

bool CBook::Last() {
  for (int32_t i = int32_t(m_spreads.size()) - 1; i >= 0; --i)
    if (m_spreads[size_t(i)].IsEnabled()) return TurnTo(i);
  return false;
}

// These two give 1-based numbers and 0 for none. With spreads 0 and 2 of 4 enabled, last gives 3
// and first gives 1.
int32_t CBook::GetLastEnabledSpread() {
  for (int32_t i = int32_t(m_spreads.size()) - 1; i >= 0; --i)
    if (m_spreads[size_t(i)].IsEnabled()) return i + 1;
  return 0;
}

int32_t CBook::GetFirstEnabledSpread() {
  for (int32_t i = 0; i < int32_t(m_spreads.size()); ++i)
    if (m_spreads[size_t(i)].IsEnabled()) return i + 1;
  return 0;
}

int32_t CBook::CountEnabledSpreads() {
  int32_t count = 0;
  for (const CBookSpread& spread : m_spreads) count += spread.IsEnabled() ? 1 : 0;
  return count;
}

// 0-based, unlike the two getters above.
int32_t CBook::GetCurrentSpread() { return m_current; }

void CBook::SetParent(CWidgetContainer* parent) {
  // The pages hidden by the close may run a script, which may delete the
  // new parent: it is watched across.
  const CWatch<CWidgetContainer> next(parent);
  // Close detaches the shown pages' windows from the old parent while it is still the parent.
  Close();
  // If a script deleted the new parent, the watch gives null and the book has no parent.
  m_parent = next.Get();
}

bool CBook::Open(int32_t index) {
  if (m_open) return false;
  // -1 reopens at the stored spread, or at the first enabled spread when that one is disabled or
  // out of range.
  if (index == -1) {
    if (!GoTo(m_current) && !First()) return false;
  } else if (!GoTo(index)) {
    return false;
  }
  // The book is marked open only after its spread was shown; on the closed book GoTo always turns,
  // even to m_current.
  m_open = true;
  return true;
}

void CBook::Close() {
  if (!m_open) return;
  m_open = false;
  HideSpread(m_current);
}

void CBook::SetCurrentSpread(int32_t index) {
  // Only a closed book takes a new current spread, which the next Open(-1) shows.
  if (!m_open) m_current = index;
}

bool CBook::GoTo(int32_t index) {
  if (m_open && index == m_current) return true;
  CBookSpread* spread = SpreadAt(index);
  // A missing or disabled spread is refused, and the current spread stays.
  if (!spread || !spread->IsEnabled()) return false;
  return TurnTo(index);
}

void CBook::ResetAll() {
  // A book reset while it is open (a new game started from the menus with
  // the notebook left open) is closed first: the pages' windows leave the
  // notebook area before their reset deletes them.
  Close();
  for (CBookSpread& spread : m_spreads) {
    if (spread.left) spread.left->Reset();
    if (spread.right) spread.right->Reset();
  }
}

// Visits the current spread's enabled left page, then its right page. It stops once
// m_spreadChanges differs from changes, meaning a show or hide happened after the caller took its
// count.
template <class Visit>
void CBook::ForEnabledPages(uint32_t changes, Visit&& visit) {
  CBookSpread* spread = SpreadAt(m_current);
  if (!spread) return;
  // The spreads and their pages live as long as the book.
  for (CBookPage* page : {spread->left, spread->right}) {
    // The check comes before each page, so a left page's script that turns or closes the book
    // keeps the right page from hearing.
    if (m_spreadChanges != changes) return;
    if (page && page->IsEnabled()) visit(*page);
  }
}

void CBook::Update(int32_t value) {
  if (m_open) ForEnabledPages(m_spreadChanges, [&](CBookPage& page) { page.Update(value); });
}

void CBook::Draw() {
  if (m_open) ForEnabledPages(m_spreadChanges, [](CBookPage& page) { page.Draw(); });
}

void CBook::OnEvent(CWidget* widget, int32_t kind, int32_t arg) {
  if (!m_open) return;
  // The widget may go with the spread a page's script closed or turned,
  // or with anything else a script deletes: no page hears of it then.
  const uint32_t changes = m_spreadChanges;
  const CWatch<CWidget> target(widget);
  const auto tell = [&](int32_t what, int32_t value) {
    ForEnabledPages(changes, [&](CBookPage& page) {
      if (target.Get() == widget) page.OnEvent(widget, what, value);
    });
  };
  tell(kind, arg);
  // A release with arg 2 is followed by an enter notice with arg 2. That second pass stops at once
  // if the first one changed the spread.
  if (kind == kPageRelease && arg == 2) tell(kPageEnter, 2);
}

int32_t CBook::OnCommand(const char* name, int32_t arg) {
  // Unlike Update, Draw and OnEvent, commands reach the current spread's pages even while the book
  // is closed; the result is always 0.
  ForEnabledPages(m_spreadChanges, [&](CBookPage& page) { page.OnCommand(name, arg); });
  return 0;
}

bool CBook::Save(win32::FILE* file) {
  // Record: the current spread as an int32, then each present page's record, left before right,
  // spread by spread; a failing page save stops the rest and returns false.
  notebook::WriteInt32(file, m_current);
  for (CBookSpread& spread : m_spreads)
    for (CBookPage* page : {spread.left, spread.right})
      if (page && !page->Save(file)) return false;
  return true;
}

bool CBook::Load(win32::FILE* file) {
  if (!notebook::ReadInt32(file, m_current)) {
    LogMessage("CBook: book record cut short\n");
    return false;
  }
  // Pages are read in the order Save wrote them; the book's open state is not part of the record.
  for (CBookSpread& spread : m_spreads)
    for (CBookPage* page : {spread.left, spread.right})
      if (page && !page->Load(file)) return false;
  return true;
}

void CBook::ShowSpread(int32_t index) {
  CBookSpread* spread = SpreadAt(index);
  if (!spread) return;
  // The change is counted before any page's Show, so passes already running stop.
  ++m_spreadChanges;
  for (CBookPage* page : {spread->left, spread->right}) {
    if (!page || !page->IsEnabled()) continue;
    page->Show(true);
    CWidgetContainer* window = page->GetWindow();
    // A spread shown again on a closed book is attached once.
    if (m_parent && window && std::find(m_parent->GetChildren().begin(), m_parent->GetChildren().end(), window) ==
                                  m_parent->GetChildren().end())
      m_parent->AddChild(window, false);
  }
  // Logs 1-based page numbers: spread 2 is pages 5/6.
  LogMessage("CBook: page %d/%d\n", 2 * index + 1, 2 * index + 2);
}

void CBook::HideSpread(int32_t index) {
  CBookSpread* spread = SpreadAt(index);
  if (!spread) return;
  ++m_spreadChanges;
  for (CBookPage* page : {spread->left, spread->right}) {
    if (!page || !page->IsEnabled()) continue;
    if (CWidgetContainer* window = page->GetWindow()) {
      // Each window is detached and forgotten by the notebook host before its page hides.
      if (m_parent) m_parent->RemoveChild(window);
      NotebookHost().ForgetWindows(window);
    }
    page->Show(false);
  }
}

void CBook::DetachPages() {
  Close();
  // After the close, every page's window is taken off the parent, enabled or not; the pages stay
  // in their spreads.
  for (CBookSpread& spread : m_spreads)
    for (CBookPage* page : {spread.left, spread.right}) {
      CWidgetContainer* window = page ? page->GetWindow() : nullptr;
      if (!window) continue;
      if (m_parent) m_parent->RemoveChild(window);
      NotebookHost().ForgetWindows(window);
    }
}

int32_t CBook::FindSheetSpread(const CSheetSpread* table, size_t count, const std::string& object) {
  // Returns the spread of the first table entry whose object matches exactly, or -1.
  for (size_t i = 0; i < count; ++i)
    if (object == table[i].object) return table[i].spread;
  return -1;
}

int32_t CBook::EnableSpreadOfSheet(const CSheetSpread* table, size_t count, const std::string& object) {
  // An unknown object gives -1, which SpreadAt turns into null, so the result is 0.
  CBookSpread* spread = SpreadAt(FindSheetSpread(table, count, object));
  if (!spread) return 0;
  // Both pages are enabled and the spread's number is returned, so spread 0 also gives 0, just as
  // a failure does.
  for (CBookPage* page : {spread->left, spread->right})
    if (page) page->SetEnabled(true);
  return FindSheetSpread(table, count, object);
}
