// CLstBoxItem: a focusable list of text lines with one current line. The
// keyboard (Home, End, Up, Down, Page Up, Page Down, Enter) and the mouse
// move the current line; each change reaches the script as "Clic" with the
// line's index, and Enter also calls the owner's function. It draws its
// visible lines with the font manager over an optional background sprite
// and keeps an optional scroll bar (CSliderItem) in step with its first
// visible line.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/render/color.h"
#include "engine/ui/item_parts.h"

class CSliderItem;

class CLstBoxItem : public CPanelReceiverItem {
 public:
  using Callback = std::function<void(int32_t index, const char* text)>;

  CLstBoxItem() = default;
  ~CLstBoxItem() override;

  // Line height is a fraction of the screen height; a line limit of -1
  // means no limit.
  virtual bool Create(const char* name, float x, float y, float width, float height, uint8_t font, float lineHeight,
                      uint32_t selectedColour, uint32_t normalColour, uint32_t disabledColour, int32_t lineLimit,
                      uint32_t hoverColour);
  virtual void SetCallback(Callback callback) { m_callback = std::move(callback); }
  // Each answers the line count.
  virtual int32_t AddLine(const char* text);
  virtual int32_t AddLineFirst(const char* text);
  virtual int32_t InsertLine(int32_t index, const char* text);
  virtual void ClearLines();
  // Each text is put first in turn: the last one given ends up first.
  virtual int32_t AddLines(int32_t number, const char* const* texts);
  virtual void SetTopLine(int32_t line);
  virtual std::string GetLine(int32_t index) const;
  virtual std::string GetCurrentLine() const { return GetLine(m_current); }
  virtual int32_t GetPos() const { return m_current; }
  virtual int32_t GetLineCount() const { return m_count; }
  virtual int32_t GetFirstLine() const { return m_firstLine; }
  virtual void SetFirstLine(int32_t line) { SetTopLine(line); }
  // The list owns the scroll bar from then on.
  virtual void SetScrollBar(CSliderItem* bar);
  virtual void HandleClick();

  // Selects a line and scrolls it into view when it lies below the window.
  void SetPos(int32_t index);

  void Release() override;
  void OnPaint() override;
  int32_t Update(int32_t ms) override;
  void SetPosition(float x, float y) override;
  void HandleKeys(int32_t time) override;

  int32_t GetVisibleCount() const { return m_visibleLines; }
  CSliderItem* GetScrollBar() const { return m_scrollBar; }

 private:
  int32_t Insert(size_t at, const char* text);
  // Also recounts the visible lines and the scroll bar's range.
  void ComputeInner() override;
  void UpdateRange();
  void Notify(int32_t index) { PostNotify("Clic", m_userData, index); }
  // After a keyboard move: the current line brought into the window.
  void ScrollToCurrent();

  Callback m_callback;
  std::vector<std::string> m_lines;
  int32_t m_count = 0;
  int32_t m_current = 0;
  int32_t m_firstLine = 0;
  int32_t m_lineLimit = -1;
  int32_t m_visibleLines = 1;
  float m_lineHeight = 0.0f;
  uint8_t m_font = 0;
  CColor32 m_selected{0xFFFFFFFF};
  CColor32 m_normal{0xFFFFFFFF};
  CColor32 m_disabled{0xFFFFFFFF};
  CColor32 m_hoverColour{0xFFFFFFFF};
  CSliderItem* m_scrollBar = nullptr;  // owned
  int32_t m_mouseX = 0, m_mouseY = 0;
};
