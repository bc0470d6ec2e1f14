// A scrolling column of text entries, each with its own font and colour,
// its text given directly or by a string-table id. Entries wrap to the
// item's width and the box scrolls by text lines: the scroll line picks the
// first entry shown and how many of its lines are skipped. An optional
// scroll bar shows and sets the scroll line; the oldest entries go beyond
// an optional limit.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "engine/render/color.h"
#include "engine/ui/font_manager.h"
#include "engine/world/item.h"

class CSliderItem;

struct CTextListEntry {
  int32_t textId = -1;  // -1: the entry's own text
  std::string text;
  uint8_t font = 0;
  uint32_t colour = 0xFF000000;
  int32_t firstLine = 0;  // lines of the entries before this one
  int32_t lineCount = 0;  // lines at the item's width; 0 until measured
};

class CTextListBoxItem : public CItem {
 public:
  using Entries = std::deque<CTextListEntry>;

  CTextListBoxItem();
  ~CTextListBoxItem() override;

  bool Init(const char* name, float x, float y, float width, float height) override;
  void Release() override;
  void OnPaint() override;
  int32_t Update(int32_t ms) override;
  void SetPosition(float x, float y) override;

  // Answers the previous limit; -1 keeps every entry.
  virtual int32_t SetMaxEntries(int32_t limit);
  // Owned from then on.
  virtual void SetScrollBar(CSliderItem* bar);
  virtual void AddEntry(const char* text, uint8_t font, uint32_t colour);
  virtual void AddEntryId(int32_t id, uint8_t font, uint32_t colour);
  // As the two above, then the view scrolls so that the newest text shows
  // at the bottom after the next draw.
  virtual void AddEntryAtBottom(const char* text, uint8_t font, uint32_t colour);
  virtual void AddEntryIdAtBottom(int32_t id, uint8_t font, uint32_t colour);
  // The first entry showing text `key` takes the new id (and the font unless
  // it is -1); false when no entry shows that id.
  virtual bool ReplaceEntryId(int32_t key, int32_t id, int32_t font);
  virtual bool ReplaceEntry(int32_t key, int32_t id, uint8_t font, uint32_t colour);
  // The box's own container: a copy of it is a backup, and assigning one
  // back restores it (then SetScrollLine).
  virtual Entries& GetEntries() { return m_entries; }
  virtual void ClearEntries();
  virtual int32_t GetScrollLine() const { return m_scrollLine; }
  virtual void SetScrollLine(int32_t line);

  // Measures every entry at the item's width.
  void RecomputeLines();
  int32_t MeasureEntry(int32_t index);
  // The same, the line zones going into the box's zone list.
  int32_t MeasureEntryZones(int32_t index);

  int32_t GetTotalLines() const { return m_totalLines; }
  int32_t GetLinesDrawn() const { return m_linesDrawn; }
  int32_t GetFirstVisibleEntry() const { return m_firstEntry; }
  int32_t GetLineOffset() const { return m_lineOffset; }
  CSliderItem* GetScrollBar() const { return m_scrollBar; }
  bool IsDirty() const { return m_dirty; }

 private:
  void Append(int32_t id, const char* text, uint8_t font, uint32_t colour);
  const char* EntryText(const CTextListEntry& entry) const;
  int32_t Measure(int32_t index, CLinkZoneList* zones);
  void SyncScrollBar();

  int32_t m_limit = -1;
  Entries m_entries;
  int32_t m_totalLines = 0;
  int32_t m_linesDrawn = 0;
  int32_t m_scrollLine = 0;
  int32_t m_previousScrollLine = 0;
  int32_t m_firstEntry = 0;
  int32_t m_lineOffset = 0;
  CLinkZoneList m_zones;
  bool m_keepAtBottom = false;
  CSliderItem* m_scrollBar = nullptr;  // owned
  bool m_dirty = false;
};
