/*
 * Keeps the entries in a deque and turns the scroll line into a first entry plus a line offset
 * within it. Adding or replacing entries marks the box dirty. Update then remeasures every entry,
 * reads the scroll bar's level and, if the scroll line moved, walks the entries to find the one
 * holding it, leaving that entry's zones in m_zones. OnPaint draws from that entry downward until
 * the height is used up, starting the first entry at its offset. After an add at the bottom,
 * OnPaint scrolls so the last lines show.
 */
#include "engine/ui/text_list_box.h"

#include "engine/files/string_manager.h"
#include "engine/ui/slider_item.h"
#include "engine/ui/ui_host.h"
#include "engine/world/world_host.h"

namespace {

constexpr int32_t kAlignDefault = 4;
constexpr int32_t kAlignTop = 0;

}  // namespace

CTextListBoxItem::CTextListBoxItem() : CItem(kItemTextList) {}

CTextListBoxItem::~CTextListBoxItem() {
  // The scroll bar is owned, so it is deleted both here and in Release.
  delete m_scrollBar;
  m_scrollBar = nullptr;
}

bool CTextListBoxItem::Init(const char* name, float x, float y, float width, float height) {
  return CItem::Init(name, x, y, width, height);
}

void CTextListBoxItem::Release() {
  delete m_scrollBar;
  m_scrollBar = nullptr;
  CItem::Release();
}

int32_t CTextListBoxItem::SetMaxEntries(int32_t limit) {
  const int32_t previous = m_limit;
  m_limit = limit;
  return previous;
}

void CTextListBoxItem::SyncScrollBar() {
  if (!m_scrollBar) return;
  m_scrollBar->SetRange(0, m_totalLines);
  m_scrollBar->SetLevel(m_scrollLine);
}

void CTextListBoxItem::SetScrollBar(CSliderItem* bar) {
  // Passing the current bar again keeps it. A different bar, or null, deletes the old one.
  if (bar != m_scrollBar) delete m_scrollBar;
  m_scrollBar = bar;
  SyncScrollBar();
}

void CTextListBoxItem::Append(int32_t id, const char* text, uint8_t font, uint32_t colour) {
  CTextListEntry entry;
  entry.textId = id;
  if (id == -1 && text) entry.text = text;
  entry.font = font;
  entry.colour = colour;
  m_entries.push_back(std::move(entry));
  // A single add can go at most one past the limit, so one pop is enough. With a limit of 3, the
  // fourth add drops the first entry. Line totals are not touched here.
  if (m_limit != -1 && int64_t(m_entries.size()) > m_limit) m_entries.pop_front();
}

void CTextListBoxItem::AddEntry(const char* text, uint8_t font, uint32_t colour) {
  Append(-1, text, font, colour);
  m_dirty = true;
  // A plain add cancels any pending scroll to the bottom.
  m_keepAtBottom = false;
}

void CTextListBoxItem::AddEntryId(int32_t id, uint8_t font, uint32_t colour) {
  Append(id, nullptr, font, colour);
  m_dirty = true;
}

void CTextListBoxItem::AddEntryAtBottom(const char* text, uint8_t font, uint32_t colour) {
  Append(-1, text, font, colour);
  // Measured at once, so the next OnPaint already has the new line totals it needs for its scroll
  // to the bottom.
  RecomputeLines();
  m_keepAtBottom = true;
}

void CTextListBoxItem::AddEntryIdAtBottom(int32_t id, uint8_t font, uint32_t colour) {
  Append(id, nullptr, font, colour);
  RecomputeLines();
  m_keepAtBottom = true;
}

bool CTextListBoxItem::ReplaceEntryId(int32_t key, int32_t id, int32_t font) {
  for (CTextListEntry& entry : m_entries) {
    if (entry.textId != key) continue;
    entry.textId = id;
    if (font != -1) entry.font = uint8_t(font);
    // Zeroed so the entry counts as unmeasured until the next Update remeasures the whole box.
    entry.firstLine = entry.lineCount = 0;
    m_dirty = true;
    return true;
  }
  return false;
}

bool CTextListBoxItem::ReplaceEntry(int32_t key, int32_t id, uint8_t font, uint32_t colour) {
  for (CTextListEntry& entry : m_entries) {
    if (entry.textId != key) continue;
    entry.textId = id;
    entry.font = font;
    entry.colour = colour;
    entry.firstLine = entry.lineCount = 0;
    m_dirty = true;
    return true;
  }
  return false;
}

void CTextListBoxItem::ClearEntries() {
  m_entries.clear();
  // Scroll state resets with the entries. m_dirty is left unchanged, and the scroll bar keeps its
  // old range until the next sync.
  m_totalLines = m_scrollLine = m_previousScrollLine = m_firstEntry = m_lineOffset = 0;
}

void CTextListBoxItem::SetScrollLine(int32_t line) {
  m_scrollLine = line;
  // The bar is set as well, because Update reads the scroll line back from the bar. Otherwise the
  // bar's old level would overwrite this line.
  if (m_scrollBar) m_scrollBar->SetLevel(line);
  m_dirty = true;
}

const char* CTextListBoxItem::EntryText(const CTextListEntry& entry) const {
  // The entry's or the string table's own buffer: the line zones point into
  // the text they were measured on, and drawing from a line needs the same.
  if (entry.textId == -1) return entry.text.c_str();
  // A missing string manager or string gives an empty text, which measures as zero lines.
  CStringManager* strings = GetWorldHost()->GetStringManager();
  const char* text = strings ? strings->GetString(uint32_t(entry.textId)) : nullptr;
  return text ? text : "";
}

int32_t CTextListBoxItem::Measure(int32_t index, CLinkZoneList* zones) {
  CFontManager* fonts = GetUiHost()->GetFontManager();
  // No font manager, or an index outside the entries, gives 0 lines.
  if (!fonts || index < 0 || index >= int32_t(m_entries.size())) return 0;
  const CTextListEntry& entry = m_entries[size_t(index)];
  fonts->firstLine = 0;
  fonts->zoneList = nullptr;
  const char* text = EntryText(entry);
  const int32_t width = ToPixels(m_width, GetWorldHost()->GetScreenWidth());
  // When the caller wants no zones, a local list takes them and is thrown away. The count comes
  // from the manager's lineCount after GetTextHeight, and a negative count is read as 0.
  CLinkZoneList local;
  fonts->GetTextHeight(width, GetUiHost()->GetWorkSurface(), text, entry.font, kAlignDefault, kAlignTop, false,
                       zones ? zones : &local);
  return fonts->lineCount > 0 ? fonts->lineCount : 0;
}

int32_t CTextListBoxItem::MeasureEntry(int32_t index) { return Measure(index, nullptr); }

int32_t CTextListBoxItem::MeasureEntryZones(int32_t index) {
  m_zones.Clear();
  return Measure(index, &m_zones);
}

void CTextListBoxItem::RecomputeLines() {
  m_totalLines = 0;
  // Each entry's firstLine is the running sum of the lines before it. Entries of 2, 3 and 1 lines
  // get 0, 2 and 5, for a total of 6.
  for (size_t i = 0; i < m_entries.size(); ++i) {
    m_entries[i].firstLine = m_totalLines;
    m_entries[i].lineCount = MeasureEntry(int32_t(i));
    m_totalLines += m_entries[i].lineCount;
  }
  SyncScrollBar();
}

int32_t CTextListBoxItem::Update(int32_t ms) {
  const int32_t previous = CItem::Update(ms);
  if (m_dirty) {
    RecomputeLines();
    m_dirty = false;
  }
  if (m_scrollBar) {
    m_scrollBar->Update(ms);
    // Whenever there is a bar, its level is the source of the scroll line.
    m_scrollLine = m_scrollBar->GetLevel();
  }
  if (m_scrollLine != m_previousScrollLine) {
    m_previousScrollLine = m_scrollLine;
    int32_t remaining = m_scrollLine;
    for (size_t i = 0; i < m_entries.size(); ++i) {
      const int32_t lines = MeasureEntryZones(int32_t(i));
      if (lines > remaining) {
        m_firstEntry = int32_t(i);
        m_lineOffset = remaining;
        break;
      }
      remaining -= lines;
    }
  }
  return previous;
}

void CTextListBoxItem::OnPaint() {
  if (!m_visible) return;
  if (m_scrollBar) m_scrollBar->OnPaint();
  m_linesDrawn = 0;
  CFontManager* fonts = GetUiHost()->GetFontManager();
  CWorldHost* host = GetWorldHost();
  const int32_t sw = host->GetScreenWidth(), sh = host->GetScreenHeight();
  const int32_t left = ToPixels(m_x, sw), width = ToPixels(m_width, sw);
  int32_t y = ToPixels(m_y, sh), h = ToPixels(m_height, sh);
  Halvane::CSurface* work = GetUiHost()->GetWorkSurface();
  // Stops at the first entry taller than the height left. Each entry, including the first, is
  // measured whole for this test.
  for (int32_t i = m_firstEntry; fonts && i < int32_t(m_entries.size()) && h > 0; ++i) {
    const CTextListEntry& entry = m_entries[size_t(i)];
    const char* text = EntryText(entry);
    fonts->firstLine = 0;
    fonts->zoneList = nullptr;
    CRectangle bounds;
    CLinkZoneList zones;
    fonts->GetTextBounds(bounds, width, h, work, text, entry.font, kAlignDefault, kAlignTop, false, &zones);
    const int32_t height = bounds.bottom - bounds.top + 1;
    if (height > h) break;
    int32_t shown = entry.lineCount;
    if (i == m_firstEntry) {
      // Only the first entry starts mid-text. The manager draws from zone m_lineOffset of m_zones,
      // which Update measured for this entry.
      fonts->firstLine = m_lineOffset;
      fonts->zoneList = &m_zones;
      shown = entry.lineCount - m_lineOffset;
    }
    const CColor32 colour(entry.colour);
    fonts->PaintTextAt(host->GetScreenSurface(), text, entry.font, &colour, left, y, width, h, kAlignDefault, kAlignTop,
                       false);
    fonts->firstLine = 0;
    fonts->zoneList = nullptr;
    if (shown != 0 && entry.lineCount > 0) {
      m_linesDrawn += shown;
      // Line height is taken as the entry's height divided by its lines. Three lines measured 48
      // high step 16 each, so showing 2 of them moves down 32.
      const int32_t step = shown * (height / entry.lineCount);
      y += step;
      h -= step;
    }
  }
  if (m_keepAtBottom) {
    // With 20 lines in total and 8 drawn, the scroll line becomes 12, so the last 8 fill the view.
    // This happens only when at least as many lines as were drawn remain from the scroll line on.
    if (m_totalLines - m_scrollLine >= m_linesDrawn) SetScrollLine(m_totalLines - m_linesDrawn);
    m_keepAtBottom = false;
  }
}

void CTextListBoxItem::SetPosition(float x, float y) {
  // The bar moves by the box's own offset, which is computed from the old m_x and m_y. That is why
  // this must come before the base SetPosition.
  if (m_scrollBar) m_scrollBar->SetPosition(m_scrollBar->GetX() + x - m_x, m_scrollBar->GetY() + y - m_y);
  CItem::SetPosition(x, y);
}
