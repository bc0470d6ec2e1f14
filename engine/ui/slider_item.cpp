/*
 * Implements the script slider and the list-box scroll bar on top of sprite parts built by the
 * installed maker. Each frame, Update reads the pointer through CPointer, moves the value or
 * level, and places the thumb from it; painting only draws the parts. Scroll bars share one
 * file-level clock that turns the times passed to Update into repeat time for held buttons.
 */
#include "engine/ui/slider_item.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/base/input.h"
#include "engine/ui/sprite_part.h"
#include "engine/world/world_host.h"

// Mouse pixels become screen fractions: 400 of 800 pixels gives x = 0.5. A zero screen size gives
// 0 instead of dividing.
CPointer CPointer::Read() {
  CWorldHost* host = GetWorldHost();
  int32_t mx = 0, my = 0;
  host->GetMousePosition(mx, my);
  const float sw = host->GetScreenWidth(), sh = host->GetScreenHeight();
  CPointer p;
  p.x = sw > 0 ? float(mx) / sw : 0.0f;
  p.y = sh > 0 ? float(my) / sh : 0.0f;
  p.down = host->IsButtonDown(0, false);
  // Pressed is true for one reading only: the button is down now and was not down before.
  p.pressed = p.down && !host->IsButtonDown(0, true);
  return p;
}

// ---------------------------------------------------------------- vertical slider

CVerticalSliderItem::~CVerticalSliderItem() {
  CVerticalSliderItem::Release();
  DestroyPart(m_thumb);
}

bool CVerticalSliderItem::Create(const char* name, const char* spriteFile, float x, float y, float width,
                                 float height) {
  if (!CItem::Init(name, x, y, width, height)) return false;
  DestroyPart(m_thumb);
  m_thumb = NewSpritePart(name, spriteFile, 0, x, y, 640, 480, false);
  if (!m_thumb) return false;
  m_thumb->SetPosition(x + width * 0.5f - m_thumb->GetW() * 0.5f, y);
  return true;
}

void CVerticalSliderItem::OnPaint() {
  if (m_visible && m_thumb) m_thumb->OnPaint();
}

bool CVerticalSliderItem::IsInside(float x, float y) { return m_thumb && m_thumb->IsInside(x, y); }

void CVerticalSliderItem::SetPosition(float x, float y) {
  CItem::SetPosition(x, y);
  if (m_thumb) m_thumb->SetPosition(x, y);
}

void CVerticalSliderItem::SetLevel(float level) {
  // A level that is not a number becomes the minimum.
  m_value = std::isnan(level) ? m_minimum : std::clamp(level, m_minimum, m_maximum);
  PostNotify("Scroll", m_userData, 0);
}

int32_t CVerticalSliderItem::Update(int32_t) {
  const CPointer p = CPointer::Read();
  CWorldHost* host = GetWorldHost();
  const int32_t previous = m_lastUpdate;
  // Showing or hiding the cursor tells the hovered widget's script that the
  // pointer left it, at once; the script may reload the game and delete this
  // slider. The drag's state is set first, and nothing is read after.
  const CWatch<CItem> self(this);
  if (m_dragging) {
    if (p.down) {
      // One unit per screen pixel of travel, whatever the track's height.
      const float v = (p.y - m_dragStartY) * float(host->GetScreenHeight()) + m_dragStartValue;
      // On a 600-pixel-high screen, moving from y 0.50 to 0.55 adds 30 to a start value of 20,
      // giving 50; the clamp keeps the result in [0, 100].
      m_value = std::clamp(v, m_minimum, m_maximum);
      PostNotify("Scroll", m_userData, 0);
    } else {
      m_dragging = false;
      host->ShowCursor(true);
    }
  } else if (IsInside(p.x, p.y) && p.down) {
    m_dragStartY = p.y;
    m_dragStartValue = m_value;
    m_dragging = true;
    host->ShowCursor(false);
  }
  // Touched only while the item still exists; the return value was read into a local before
  // anything could delete it.
  if (self) PlaceThumb();
  return previous;
}

void CVerticalSliderItem::PlaceThumb() {
  if (!m_thumb) return;
  // Value to offset: with the range [0, 100] and a height of 0.4, a value of 25 puts the thumb's
  // top 0.1 below the track's top.
  m_thumb->SetPosition(m_x + m_width * 0.5f - m_thumb->GetW() * 0.5f,
                       m_y + (m_value - m_minimum) / (m_maximum - m_minimum) * m_height);
}

// ---------------------------------------------------------------- scroll bar

namespace {
// The last update time of the repeat timers, one for every scroll bar.
int32_t g_lastRepeatTime = 0;
}  // namespace

void CSliderItem::ResetRepeatClock() { g_lastRepeatTime = 0; }

CSliderItem::~CSliderItem() { CSliderItem::Release(); }

bool CSliderItem::Create(const char* name, float x, float y, float width, float height, const char* upFile,
                         const char* downFile, const char* thumbFile) {
  if (!CItem::Init(name, x, y, width, height)) return false;
  const auto make = [&](CItem*& part, const char* file) {
    part = NewSpritePart(name, file, 1, 0.0f, 0.0f, 800, 600, false);
    if (!part) return false;
    SetSpriteAnimated(part, false);
    ShowSpriteFrame(part, 0);
    return true;
  };
  if (!make(m_up, upFile)) return false;
  m_up->SetPosition(x, y);
  if (!make(m_down, downFile)) return false;
  m_down->SetPosition(x, y + height - m_down->GetH());
  if (thumbFile && std::strcmp(thumbFile, "-") != 0) {
    if (!make(m_thumb, thumbFile)) return false;
    m_thumb->SetPosition(x, y + m_up->GetH());
  }
  m_level = 0;
  return true;
}

float CSliderItem::GetRatio() const {
  return m_max != m_min ? float(m_level - m_min) / float(m_max - m_min) : 0.0f;
}

void CSliderItem::SetRange(int32_t minimum, int32_t maximum) {
  m_min = minimum;
  // A maximum below the minimum is raised to the minimum, so the range never inverts. An empty
  // range ends any drag and hides the thumb, which PlaceThumb and OnPaint then skip.
  m_max = std::max(maximum, minimum);
  if (m_min == m_max && m_thumb) {
    m_dragging = false;
    ShowSpriteFrame(m_thumb, 0);
  }
}

void CSliderItem::SetLevel(int32_t level) {
  m_level = std::clamp(level, m_min, m_max);
  PlaceThumb();
}

void CSliderItem::EnableUp(bool on) {
  if (!m_up) return;
  m_up->SetEnabled(on);
  if (!on) ShowSpriteFrame(m_up, 2);
}

void CSliderItem::EnableDown(bool on) {
  if (!m_down) return;
  m_down->SetEnabled(on);
  if (!on) ShowSpriteFrame(m_down, 2);
}

void CSliderItem::PlaceThumb() {
  if (!m_thumb || m_min == m_max) return;
  // The thumb's own height is taken out of the travel, so at ratio 1 it sits just above the down
  // button.
  const float track = m_height - m_up->GetH() - m_down->GetH() - m_thumb->GetH();
  m_thumb->SetPosition(m_x, m_y + m_up->GetH() + GetRatio() * track);
}

int32_t CSliderItem::Update(int32_t ms) {
  if (!m_enabled) return m_lastUpdate;
  const int32_t previous = CItem::Update(ms);
  // Adds the time since the last update of any scroll bar to this bar's repeat count, then moves
  // the shared time on to this update.
  m_repeat += uint32_t(ms - g_lastRepeatTime);
  g_lastRepeatTime = ms;
  HandleMouse();
  return previous;
}

void CSliderItem::HandleMouse() {
  const CPointer p = CPointer::Read();
  // With the button up, the count is put past the delay, so the next press on a button steps at
  // once.
  if (!p.down) m_repeat = kRepeatDelay + 1;
  if (g_mouse.wheelDelta != 0) SetLevel(m_level - g_mouse.wheelDelta);
  if (m_thumb && m_min != m_max) {
    if (m_dragging) {
      if (p.down) {
        const float track = m_height - m_up->GetH() - m_down->GetH();
        // The pointer, shifted by where the thumb was grabbed, is placed along the track below the
        // up button and clamped to [0, 1].
        const float ratio = track > 0 ? std::clamp((p.y + m_grabOffset - (m_y + m_up->GetH())) / track, 0.0f, 1.0f)
                                      : 0.0f;
        // Rounds to the nearest level: range [0, 10] at ratio 0.34 gives 3.4 + 0.5, truncated to
        // 3; at ratio 0.36 it gives 4.
        m_level = m_min + int32_t(float(m_max - m_min) * ratio + 0.5f);
        PlaceThumb();
      } else {
        m_dragging = false;
        ShowSpriteFrame(m_thumb, m_thumb->IsInside(p.x, p.y) ? 1 : 0);
      }
    } else if (m_thumb->IsInside(p.x, p.y)) {
      if (p.down) {
        ShowSpriteFrame(m_thumb, 2);
        m_dragging = true;
        // Keeps the grab point, so the thumb does not jump to put its top under the pointer.
        m_grabOffset = m_thumb->GetY() - p.y;
      } else {
        ShowSpriteFrame(m_thumb, 1);
      }
    } else {
      ShowSpriteFrame(m_thumb, 0);
    }
  }
  if (m_dragging) return;
  StepButton(m_up, p.x, p.y, p.down, -1);
  StepButton(m_down, p.x, p.y, p.down, 1);
}

void CSliderItem::StepButton(CItem* button, float px, float py, bool down, int32_t step) {
  if (!button) return;
  // Button frames are 0 when the pointer is away, 1 when hovered and 3 when held, each shown only
  // if the sprite has that frame.
  if (!button->IsInside(px, py)) {
    ShowSpriteFrame(button, 0);
    return;
  }
  if (!down) {
    ShowSpriteFrame(button, 1);
    return;
  }
  ShowSpriteFrame(button, 3);
  // A held button steps once more than 200 ms have gathered, then the count restarts from zero.
  if (m_repeat <= kRepeatDelay) return;
  m_repeat = 0;
  if ((step < 0 && m_level > m_min) || (step > 0 && m_level < m_max)) {
    m_level += step;
    PlaceThumb();
  }
}

void CSliderItem::Release() {
  CItem::Release();
  DestroyPart(m_up);
  DestroyPart(m_down);
  DestroyPart(m_thumb);
}

void CSliderItem::OnPaint() {
  if (!m_visible) return;
  if (m_up) m_up->OnPaint();
  if (m_down) m_down->OnPaint();
  if (m_thumb && m_min != m_max) m_thumb->OnPaint();
}

void CSliderItem::SetPosition(float x, float y) {
  // Each part keeps its offset from the bar by moving by the same delta as the bar.
  const float dx = x - m_x, dy = y - m_y;
  for (CItem* part : {m_up, m_down, m_thumb})
    if (part) part->SetPosition(part->GetX() + dx, part->GetY() + dy);
  CItem::SetPosition(x, y);
}

void CSliderItem::SetSize(float width, float height) {
  CItem::SetSize(width, height);
  if (m_down) m_down->SetPosition(m_x, m_y + height - m_down->GetH());
  PlaceThumb();
}
