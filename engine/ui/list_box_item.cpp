/*
 * Implements a scrolling list of text lines kept in m_lines, with m_count equal to its size,
 * m_current the chosen line and m_firstLine the top visible one. ComputeInner turns the inner
 * height and the line height into m_visibleLines, which bounds drawing, clicks, paging and the
 * scroll bar's range. SetTopLine writes the first line into the scroll bar and Update reads it
 * back each frame, so either side can scroll the list. Clicks and keys move m_current and post
 * "Clic" through Notify; Enter also calls the owner's callback.
 */
#include "engine/ui/list_box_item.h"

#include <algorithm>

#include "engine/ui/font_manager.h"
#include "engine/ui/item_parts.h"
#include "engine/ui/slider_item.h"
#include "engine/ui/sprite_part.h"
#include "engine/ui/ui_host.h"
#include "engine/world/world_host.h"

namespace {
bool TransitionRunning() { return GetUiHost()->IsTransitionRunning(); }

// No screen shows more lines than this: the line arithmetic stays within
// 32 bits for a list of any height, a negative one showing none.
constexpr float kMostVisibleLines = float(1 << 20);

// A fraction of the screen in pixels, cut to its integer part.
int32_t Pixels(float fraction, int32_t size) { return CItem::ClampPixels(double(fraction * float(size))); }

// Whether a pixel lies within [first, first + size - 1], computed in 64 bits.
bool Within(int32_t value, int32_t first, int32_t size) {
  // The sum is taken in 64 bits so first + size - 1 cannot overflow near INT32_MAX; a size of 0
  // gives an empty range, as first 10 and size 0 ask whether 10 <= 9.
  return value >= first && int64_t(value) <= int64_t(first) + int64_t(size) - 1;
}
}  // namespace

CLstBoxItem::~CLstBoxItem() { CLstBoxItem::Release(); }

bool CLstBoxItem::Create(const char* name, float x, float y, float width, float height, uint8_t font,
                         float lineHeight, uint32_t selectedColour, uint32_t normalColour, uint32_t disabledColour,
                         int32_t lineLimit, uint32_t hoverColour) {
  if (!CKeyboardReceiverItem::Init(name, x, y, width, height)) return false;
  m_font = font;
  m_selected = CColor32(selectedColour);
  m_normal = CColor32(normalColour);
  m_disabled = CColor32(disabledColour);
  m_hoverColour = CColor32(hoverColour);
  m_lineLimit = lineLimit;
  m_lineHeight = lineHeight;
  ComputeInner();
  CKeyboardQueue::Instance()->Clear();
  return true;
}

void CLstBoxItem::ComputeInner() {
  CPanelReceiverItem::ComputeInner();
  // A line height of zero or less gives no lines instead of a division by it; an inner height of
  // 0.48 over a line height of 0.05 gives 9.6, cut to 9 below.
  const float lines = m_lineHeight > 0.0f ? (m_innerBottom - m_innerTop) / m_lineHeight : 0.0f;
  m_visibleLines = lines > 0.0f ? int32_t(std::min(lines, kMostVisibleLines)) : 0;
  UpdateRange();
}

void CLstBoxItem::UpdateRange() {
  // The bar runs from 0 to the number of lines that do not fit: 25 lines with 10 visible give
  // 0..15, and fewer lines than fit give 0..0.
  if (m_scrollBar) m_scrollBar->SetRange(0, m_count > m_visibleLines ? m_count - m_visibleLines : 0);
}

int32_t CLstBoxItem::Insert(size_t at, const char* text) {
  // At the limit the line is dropped and the unchanged count is returned.
  if (m_lineLimit != -1 && m_count >= m_lineLimit) return m_count;
  // A position past the end appends; a null text is stored as an empty line.
  m_lines.insert(m_lines.begin() + std::ptrdiff_t(std::min(at, m_lines.size())), text ? text : "");
  ++m_count;
  if (m_scrollBar && m_count > m_visibleLines) UpdateRange();
  return m_count;
}

int32_t CLstBoxItem::AddLine(const char* text) { return Insert(m_lines.size(), text); }
int32_t CLstBoxItem::AddLineFirst(const char* text) { return Insert(0, text); }
int32_t CLstBoxItem::InsertLine(int32_t index, const char* text) { return Insert(size_t(std::max(index, 0)), text); }

int32_t CLstBoxItem::AddLines(int32_t number, const char* const* texts) {
  for (int32_t i = 0; texts && i < number; ++i) {
    if (m_lineLimit != -1 && m_count >= m_lineLimit) break;
    AddLineFirst(texts[i]);
  }
  return m_count;
}

void CLstBoxItem::ClearLines() {
  m_lines.clear();
  m_count = 0;
  m_current = 0;
  if (m_scrollBar) m_scrollBar->SetRange(0, 0);
  SetTopLine(0);
}

void CLstBoxItem::SetTopLine(int32_t line) {
  // One more than the scroll bar's range: the last line may stand alone.
  m_firstLine = std::max(std::min(line, m_count - m_visibleLines + 1), 0);
  if (m_scrollBar) m_scrollBar->SetLevel(m_firstLine);
}

std::string CLstBoxItem::GetLine(int32_t index) const {
  // Out of range, including the -1 left by a click below the last line, gives an empty string.
  return index >= 0 && index < m_count ? m_lines[size_t(index)] : std::string();
}

void CLstBoxItem::SetPos(int32_t index) {
  m_current = std::max(index, 0);
  if (m_current >= m_count) m_current = m_count - 1;
  // Only a line below the window scrolls, in two ways: with top 0 and ten visible, index 10 gives
  // top 1 and sits at the bottom, while index 15 gets top 15 here and stays at the top.
  if (m_current > m_firstLine + m_visibleLines) SetTopLine(m_current);
  if (m_current > m_firstLine + m_visibleLines - 1) SetTopLine(m_current - m_visibleLines + 1);
}

void CLstBoxItem::SetScrollBar(CSliderItem* bar) {
  // The old bar is destroyed only when a different one, or null, replaces it, so passing the same
  // bar twice keeps it.
  if (m_scrollBar && m_scrollBar != bar) {
    CItem* old = m_scrollBar;
    DestroyPart(old);
  }
  m_scrollBar = bar;
}

void CLstBoxItem::SetPosition(float x, float y) {
  // The bar moves by the same offset first, while m_x and m_y still hold the old position that the
  // base call replaces.
  MovePart(m_scrollBar, x - m_x, y - m_y);
  CPanelReceiverItem::SetPosition(x, y);
}

void CLstBoxItem::OnPaint() {
  if (!m_visible) return;
  if (m_sprite) m_sprite->OnPaint();
  if (m_scrollBar) m_scrollBar->OnPaint();
  CFontManager* fonts = GetUiHost()->GetFontManager();
  if (!fonts) return;
  CWorldHost* host = GetWorldHost();
  const int32_t sw = host->GetScreenWidth(), sh = host->GetScreenHeight();
  const int32_t left = Pixels(m_innerLeft, sw), width = Pixels(m_innerRight - m_innerLeft, sw);
  const int32_t lineHeight = Pixels(m_lineHeight, sh);
  for (int32_t i = m_firstLine; i < m_firstLine + m_visibleLines && i < m_count; ++i) {
    const int32_t top =
        CItem::ClampPixels(double(Pixels(m_innerTop, sh)) + double(i - m_firstLine) * double(lineHeight));
    const bool hovered = Within(m_mouseX, left, width) && Within(m_mouseY, top, lineHeight);
    // Disabled wins over everything, then the current line, then hover from the mouse position
    // read in Update.
    const CColor32 colour = !m_enabled ? m_disabled : i == m_current ? m_selected : hovered ? m_hoverColour : m_normal;
    fonts->firstLine = 0;
    fonts->zoneList = nullptr;
    fonts->PaintTextAt(host->GetScreenSurface(), m_lines[size_t(i)].c_str(), m_font, &colour, left, top, width,
                       lineHeight, 4, 0, false);
  }
}

int32_t CLstBoxItem::Update(int32_t ms) {
  if (!m_enabled) return m_lastUpdate;
  const int32_t previous = CKeyboardReceiverItem::Update(ms);
  GetWorldHost()->GetMousePosition(m_mouseX, m_mouseY);
  if (m_sprite) m_sprite->Update(ms);
  if (m_scrollBar) {
    m_scrollBar->Update(ms);
    m_firstLine = m_scrollBar->GetLevel();
    m_scrollBar->EnableUp(m_firstLine != 0);
    m_scrollBar->EnableDown(m_firstLine + m_visibleLines < m_count);
  }
  // Clicks are ignored during a screen transition and while the bar's knob is being dragged.
  if (!TransitionRunning() && !(m_scrollBar && m_scrollBar->IsDragging())) HandleClick();
  // Codes left behind an Enter are handled in the same update.
  if (HasFocus()) HandleKeys(ms);
  return previous;
}

void CLstBoxItem::HandleClick() {
  const CPointer p = CPointer::Read();
  // Only a press inside the inner box counts; the pointer is compared in screen fractions, like
  // the box.
  if (!p.pressed || p.x < m_innerLeft || p.x > m_innerRight || p.y < m_innerTop || p.y > m_innerBottom) return;
  if (!HasFocus()) {
    SetFocus(true);
    CKeyboardQueue::Instance()->Clear();
  }
  const int32_t sh = GetWorldHost()->GetScreenHeight();
  const int64_t offset = Pixels(p.y - m_innerTop, sh);
  const int64_t lineHeight = Pixels(m_lineHeight, sh);
  // A click below the last line leaves -1 and posts nothing.
  m_current = -1;
  for (int32_t i = m_firstLine, k = 0; i < m_firstLine + m_visibleLines && i < m_count; ++i, ++k) {
    if (offset >= k * lineHeight && offset < (k + 1) * lineHeight) {
      m_current = i;
      break;
    }
  }
  if (m_current >= 0) Notify(m_current);
}

void CLstBoxItem::ScrollToCurrent() {
  if (m_current < m_firstLine) SetTopLine(m_current);
  if (m_current > m_firstLine + m_visibleLines - 1) SetTopLine(m_current - m_visibleLines + 1);
  Notify(m_current);
}

void CLstBoxItem::HandleKeys(int32_t time) {
  CKeyboardQueue* queue = CKeyboardQueue::Instance();
  queue->Update(time);
  for (int32_t code = queue->Pop(); code != 0; code = queue->Pop()) {
    switch (code) {
      case UIKEY_ENTER:
      case UIKEY_NUMPAD_ENTER:
        Notify(m_current);
        if (m_callback) m_callback(m_current, GetCurrentLine().c_str());
        return;
      case UIKEY_HOME:
        if (m_count <= 0) break;
        if (m_current != 0) Notify(0);
        m_current = 0;
        SetTopLine(0);
        break;
      case UIKEY_END:
        if (m_count <= 0) break;
        if (m_current < m_count - 1) Notify(m_count - 1);
        m_current = m_count - 1;
        SetTopLine(m_count - m_visibleLines);
        break;
      case UIKEY_UP:
        if (m_current <= 0) break;
        --m_current;
        ScrollToCurrent();
        break;
      case UIKEY_DOWN:
        if (m_current >= m_count - 1) break;
        ++m_current;
        ScrollToCurrent();
        break;
      case UIKEY_PAGE_UP: {
        if (m_count <= 0) break;
        const int32_t before = m_current;
        m_current = std::max(m_current - m_visibleLines + 1, 0);
        SetTopLine(m_current - m_visibleLines + 1);
        if (before != 0) Notify(m_current);
        break;
      }
      case UIKEY_PAGE_DOWN: {
        if (m_count <= 0) break;
        const int32_t before = m_current;
        m_current = std::min(m_current + m_visibleLines - 1, m_count - 1);
        SetTopLine(m_current);
        if (before != m_count - 1) Notify(m_current);
        break;
      }
      default: break;
    }
  }
}

void CLstBoxItem::Release() {
  ReleasePanel();
  ClearLines();
  CItem* bar = m_scrollBar;
  DestroyPart(bar);
  m_scrollBar = nullptr;
}
