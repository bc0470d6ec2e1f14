/*
 * Implements the widget tree: leaf widgets holding one item and a hint text, and containers whose
 * children are stored as fractions of the container's rectangle. Before a child is drawn,
 * hit-tested or updated, Transformed moves it to the screen position its anchor gives and scales
 * it by the container's size, then restores its stored rectangle afterwards. Walks that may run
 * scripts go through WalkChildren, which works from a snapshot of watched children and a change
 * counter so that children deleted or removed mid-walk are skipped. Layouts resize or reposition
 * children in the container's fractions.
 */
#include "engine/ui/widget.h"

#include <strings.h>

#include <algorithm>

#include "engine/base/watch_snapshot.h"
#include "engine/files/string_manager.h"
#include "engine/ui/ui_host.h"
#include "engine/world/item.h"
#include "engine/world/world_host.h"

namespace {

// Truncation toward zero of a pixel coordinate, kept inside 32 bits.
int32_t TruncatePixel(double value) {
  // The negated comparison is false for NaN as well as for values at or below the 32-bit minimum,
  // so both return INT32_MIN; for example 398.5 truncates to 398 and -0.7 to 0.
  if (!(value > -2147483648.0)) return INT32_MIN;  // also NaN
  if (value > 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(value);
}

}  // namespace

// ---- Widget ---------------------------------------------------------------------

CWidget::CWidget(const char* name, float x, float y, float width, float height, int32_t anchor, int32_t textId,
                 bool sizable, bool frame)
    : m_sizable(sizable), m_x(x), m_y(y), m_width(width), m_height(height), m_anchor(anchor),
      m_name(name ? name : ""), m_frame(frame) {
  // m_textId starts at 0, so a text id of 0 returns at once and leaves the widget without a hint.
  SetTextId(textId);
}

CWidget::~CWidget() { delete m_item.Get(); }

void CWidget::SetTextId(int32_t id) {
  if (id == m_textId) return;
  m_textId = id;
  // -1 clears without consulting the string manager.
  if (id == -1) {
    m_hintText.clear();
    m_hasHint = false;
    return;
  }
  // Without a string manager the new id is kept but the previous hint text stays.
  CStringManager* strings = GetWorldHost()->GetStringManager();
  if (!strings) return;
  // Id 0 is never looked up; it gives an empty hint.
  const char* text = id == 0 ? nullptr : strings->GetString(static_cast<uint32_t>(id));
  m_hintText = text ? text : "";
  m_hasHint = !m_hintText.empty();
}

void CWidget::SetText(const char* text) {
  if (!text || !*text) {
    m_textId = -1;
    m_hintText.clear();
    m_hasHint = false;
    return;
  }
  // -2 marks a hint given directly rather than from the string table.
  m_textId = -2;
  m_hintText = text;
  m_hasHint = true;
}

void CWidget::SetItem(CItem* item, int32_t placement, bool autoPlace) {
  m_item = item;
  m_itemPlacement = placement;
  m_autoPlace = autoPlace;
}

// Keeps the current placement and automatic-placement setting.
void CWidget::SetItem(CItem* item) { m_item = item; }

bool CWidget::DestroyItem() {
  if (!m_item) return false;
  delete m_item.Get();
  m_item = nullptr;
  return true;
}

void CWidget::SetPosition(float x, float y) {
  if (x != m_x || y != m_y) {
    m_x = x;
    m_y = y;
  }
}

void CWidget::Move(float dx, float dy) {
  if (dx != 0.0f || dy != 0.0f) {
    m_x += dx;
    m_y += dy;
  }
}

// Multiplies the size by the factors; Transformed uses it to turn a child's size into screen
// fractions by the container's width and height.
bool CWidget::Scale(float sx, float sy) {
  if (!m_sizable) return false;
  if (sx == 1.0f && sy == 1.0f) return true;
  m_width *= sx;
  m_height *= sy;
  if (m_item) m_item->SetSize(m_width, m_height);
  return true;
}

bool CWidget::SetSize(float width, float height) {
  if (!m_sizable) return false;
  if (width == m_width && height == m_height) return true;
  m_width = width;
  m_height = height;
  if (m_item) m_item->SetSize(width, height);
  return true;
}

// Inclusive on all four edges, in the same units as the position and size.
bool CWidget::ContainsPoint(float x, float y) const {
  return m_x <= x && x <= m_x + m_width && m_y <= y && y <= m_y + m_height;
}

// A disabled widget is never hit, even under the point.
CWidget* CWidget::HitTest(float x, float y) { return ContainsPoint(x, y) && m_enabled ? this : nullptr; }

void CWidget::ComputeItemOffset(float& x, float& y) {
  x = y = 0.0f;
  if (!m_item) return;
  const float W = m_width, H = m_height;
  const float iw = m_item->GetW(), ih = m_item->GetH();
  const int32_t kind = m_item->GetKind();
  // Buttons and sprites get different offsets in placements 9, 10, 11 and the default.
  const bool centrePlaced = kind == kItemButton || kind == kItemSprite;
  switch (m_itemPlacement) {
    case 0:
      x = m_itemOffsetX;
      y = m_itemOffsetY;
      break;
    // Centred: with widget width 0.5 and item width 0.2, x is 0.15.
    case 1:
      x = (W - iw) / 2;
      y = (H - ih) / 2;
      break;
    case 9:
      x = centrePlaced ? (W - iw) / 2 - iw / 2 : (W - iw) / 2;
      y = centrePlaced ? -ih / 2 : 0.0f;
      break;
    case 10:
      x = centrePlaced ? W - iw - iw / 2 : W - iw;
      y = centrePlaced ? -ih / 2 : 0.0f;
      break;
    case 11:
      x = centrePlaced ? W / 2 : m_itemOffsetX;
      y = centrePlaced ? H - ih / 2 : H - ih;
      break;
    // Covers kPlacementDefault (16) and every value without its own case.
    default:
      x = centrePlaced ? W / 2 : (W - iw) / 2;
      y = centrePlaced ? H / 2 : (H - ih) / 2;
      break;
  }
  // Offsets are clamped so the item never starts left of or above the widget.
  if (x < 0.0f) x = 0.0f;
  if (y < 0.0f) y = 0.0f;
}

void CWidget::DrawSelf() {
  if (!m_drawn) return;
  if (m_frame) {
    CWorldHost* host = GetWorldHost();
    // The screen size converts fractions to pixels; the frame sits one pixel outside the widget,
    // e.g. width 800 and x 0.5 give left 399.5 - 1, truncated to 398.
    const double W = host->GetScreenWidth(), H = host->GetScreenHeight();
    const CRectangle frame = CRectangle::FromLTRB(
        TruncatePixel((W - 1) * m_x - 1), TruncatePixel((H - 1) * m_y - 1),
        TruncatePixel((W - 1) * (double(m_x) + m_width) + 1), TruncatePixel((H - 1) * (double(m_y) + m_height) + 1));
    GetUiHost()->DrawWidgetFrame(frame, m_enabled ? kFrameColour : kDisabledFrameColour);
  }
  if (m_item) {
    // Automatically placed items are repositioned on every draw, so size or position changes show
    // up at once.
    if (m_autoPlace) {
      float ox = 0.0f, oy = 0.0f;
      ComputeItemOffset(ox, oy);
      m_item->SetPosition(m_x + ox, m_y + oy);
    }
    m_item->OnPaint();
  }
}

void CWidget::Draw() { DrawSelf(); }

void CWidget::UpdateSelf(int32_t ms) {
  m_lastUpdate = ms;
  if (!m_item) return;
  const int32_t kind = m_item->GetKind();
  // Buttons and sprites are centred before their update regardless of the placement value.
  if (m_autoPlace && (kind == kItemButton || kind == kItemButton2 || kind == kItemSprite))
    m_item->SetPosition(m_x + (m_width - m_item->GetW()) / 2, m_y + (m_height - m_item->GetH()) / 2);
  m_item->Update(ms);
}

void CWidget::Update(int32_t ms) { UpdateSelf(ms); }

void CWidget::Enable(bool enabled) {
  if (enabled == m_enabled) return;
  m_enabled = enabled;
  if (m_item) m_item->SetEnabled(enabled);
}

// A leaf matches only by its own name; null is compared as an empty name.
CWidget* CWidget::FindByName(const char* name) {
  return strcasecmp(m_name.c_str(), name ? name : "") == 0 ? this : nullptr;
}

void CWidget::PreRefresh() {
  if (m_item) m_item->PreRefresh();
}

void CWidget::Refresh() {
  if (m_item) m_item->Refresh();
}

void CWidget::SetDrawn(bool drawn) { m_drawn = drawn; }

bool CWidget::SetLayout(int32_t kind) {
  m_layoutKind = kind;
  return true;
}

// ---- Container --------------------------------------------------------------------

CWidgetContainer::CWidgetContainer(const char* name, float x, float y, float width, float height, int32_t anchor,
                                   int32_t textId, bool sizable, bool frame)
    : CWidget(name, x, y, width, height, anchor, textId, sizable, frame) {}

// The list is swapped out first, so while children are deleted this container already holds none;
// the base destructor then deletes the item.
CWidgetContainer::~CWidgetContainer() {
  std::vector<CWidget*> children;
  children.swap(m_children);
  for (CWidget* child : children) delete child;
}

void CWidgetContainer::ComputeChildPosition(const CWidget& child, float& x, float& y) const {
  const float X = m_x, Y = m_y, W = m_width, H = m_height;
  const float cx = child.GetX(), cy = child.GetY(), cw = child.GetW(), ch = child.GetH();
  // Child coordinates are fractions of this container: with X 0.1, W 0.5 and child width 0.4,
  // centreX is 0.1 + 0.5 * 0.6 / 2 = 0.25.
  const float left = X, centreX = X + W * (1 - cw) / 2, right = X + W * (1 - cw), atX = X + W * cx;
  const float top = Y, centreY = Y + H * (1 - ch) / 2, bottom = Y + H * (1 - ch), atY = Y + H * cy;
  switch (child.GetAnchor()) {
    case 1:
    case 16: x = centreX; y = centreY; break;
    case 2: x = centreX; y = atY; break;
    case 3: x = centreX; y = bottom; break;
    case 4: x = centreX; y = top; break;
    case 5: x = atX; y = centreY; break;
    case 6: x = left; y = centreY; break;
    case 7: x = right; y = centreY; break;
    case 8: x = left; y = atY; break;
    case 9: x = atX; y = top; break;
    case 10: x = right; y = atY; break;
    case 11: x = atX; y = bottom; break;
    case 12: x = left; y = bottom; break;
    case 13: x = right; y = bottom; break;
    case 14: x = left; y = top; break;
    case 15: x = right; y = top; break;
    // Position anchoring scales the child's stored position into this rectangle.
    default: x = atX; y = atY; break;  // 0, and the values no creator uses
  }
}

template <class Operation>
void CWidgetContainer::Transformed(CWidget& child, Operation&& operation) {
  // The stored rectangle is saved so it can be restored after the operation.
  const float x = child.GetX(), y = child.GetY(), w = child.GetW(), h = child.GetH();
  float sx = 0.0f, sy = 0.0f;
  ComputeChildPosition(child, sx, sy);
  // The screen position is recorded as well as set, for readers of GetScreenX and GetScreenY.
  child.SetScreenPosition(sx, sy);
  child.SetPosition(sx, sy);
  // Scaling by the container's own size turns the child's fractional size into screen fractions; a
  // child that is not sizable keeps its size.
  child.Scale(m_width, m_height);
  // An update may run a script that deletes the child with its tree.
  const CWatch<CWidgetBase> alive(&child);
  operation(child);
  // A deleted child must not be touched, so restoring is skipped.
  if (!alive) return;
  child.SetSize(w, h);
  child.SetPosition(x, y);
}

template <class Step>
void CWidgetContainer::WalkChildren(Step&& step, bool placed) {
  const CWatch<CWidgetBase> self(this);
  // Snapshot of watches taken before any step runs, so steps that change the list do not disturb
  // the walk.
  const CWatchSnapshot<CWidgetBase> children(m_children);
  const uint32_t changes = m_childrenChanges;
  for (const CWatch<CWidgetBase>& watch : children) {
    // Checked before each child since any step may have deleted this container.
    if (!self) return;
    CWidget* child = static_cast<CWidget*>(watch.Get());
    if (!child) continue;
    // Looked up in the list only once the list changed during the walk.
    if (m_childrenChanges != changes && std::find(m_children.begin(), m_children.end(), child) == m_children.end())
      continue;
    if (placed)
      Transformed(*child, step);
    else
      step(*child);
  }
}

void CWidgetContainer::Draw() {
  if (!m_drawn) return;
  // A save slot's drawing tells the active interface's script at once.
  const CWatch<CWidgetBase> self(this);
  DrawSelf();
  if (!self) return;
  WalkChildren([](CWidget& child) { child.Draw(); }, true);
}

// Children are tried from last to first, the reverse of drawing order, so the one drawn on top
// wins.
CWidget* CWidgetContainer::HitTest(float x, float y) {
  for (size_t i = m_children.size(); i-- > 0;) {
    // The list may shrink during a hit test; indices past the end are skipped.
    if (i >= m_children.size()) continue;
    CWidget* found = nullptr;
    Transformed(*m_children[i], [&](CWidget& c) { found = c.HitTest(x, y); });
    if (found) return found;
  }
  // Only when no child is hit does the container test its own rectangle.
  return CWidget::HitTest(x, y);
}

void CWidgetContainer::Update(int32_t ms) {
  const CWatch<CWidgetBase> self(this);
  UpdateSelf(ms);
  if (!self) return;
  WalkChildren([ms](CWidget& child) { child.Update(ms); }, true);
}

// Runs unplaced: showing or hiding needs no screen rectangle.
void CWidgetContainer::SetDrawn(bool drawn) {
  m_drawn = drawn;
  WalkChildren([drawn](CWidget& child) { child.SetDrawn(drawn); }, false);
}

// Children are visited directly from the list, without the snapshot walk.
void CWidgetContainer::Enable(bool enabled) {
  if (enabled == m_enabled) return;
  m_enabled = enabled;
  for (CWidget* child : m_children) child->Enable(enabled);
}

void CWidgetContainer::PreRefresh() {
  if (m_item) m_item->PreRefresh();
  for (CWidget* child : m_children) child->PreRefresh();
}

void CWidgetContainer::Refresh() {
  if (m_item) m_item->Refresh();
  for (CWidget* child : m_children) child->Refresh();
}

void CWidgetContainer::Signal(int32_t a, intptr_t b) {
  for (CWidget* child : m_children) child->Signal(a, b);
}

// Depth first in child order, returning the first match; the container's own name is not compared.
CWidget* CWidgetContainer::FindByName(const char* name) {
  for (CWidget* child : m_children)
    if (CWidget* found = child->FindByName(name)) return found;
  return nullptr;
}

void CWidgetContainer::AddChild(CWidget* child, bool atFront) {
  if (!child) return;
  // A negative width or height asks for the item's maximum size as a fraction of this container:
  // maximum width 0.3 in width 0.5 gives 0.6.
  if (CItem* item = child->GetItem()) {
    float w = child->GetW(), h = child->GetH();
    const bool negative = w < 0.0f || h < 0.0f;
    if (w < 0.0f) w = item->GetMaxW() / m_width;
    if (h < 0.0f) h = item->GetMaxH() / m_height;
    if (negative) child->SetSize(w, h);
  }
  // The screen position is computed once on insertion; Transformed recomputes it on each walk.
  float sx = 0.0f, sy = 0.0f;
  ComputeChildPosition(*child, sx, sy);
  child->SetScreenPosition(sx, sy);
  // At the front the child is drawn first and hit-tested last.
  if (atFront)
    m_children.insert(m_children.begin(), child);
  else
    m_children.push_back(child);
  // Bumping the counter makes walks in progress check each remaining child against the list.
  ++m_childrenChanges;
}

bool CWidgetContainer::EraseChild(CWidget* child) {
  auto it = std::find(m_children.begin(), m_children.end(), child);
  if (it == m_children.end()) return false;
  m_children.erase(it);
  ++m_childrenChanges;
  return true;
}

void CWidgetContainer::RemoveChild(CWidget* child) {
  if (child) EraseChild(child);
}

// Pointers that are not CWidget are refused.
bool CWidgetContainer::AddChild(CWidgetBase* child) {
  auto* widget = dynamic_cast<CWidget*>(child);
  if (!widget) return false;
  AddChild(widget, false);
  return true;
}

bool CWidgetContainer::RemoveChild(CWidgetBase* child) {
  auto* widget = dynamic_cast<CWidget*>(child);
  return widget && EraseChild(widget);
}

bool CWidgetContainer::SetLayout(int32_t kind) {
  m_layoutKind = kind;
  const size_t n = m_children.size();
  // The totals are gathered before the switch; each case uses only the ones it needs.
  float maxW = 0.0f, maxH = 0.0f, sumW = 0.0f, sumH = 0.0f, sumSpaced = 0.0f;
  for (CWidget* c : m_children) {
    if (c->GetW() > maxW) maxW = c->GetW();
    if (c->GetH() > maxH) maxH = c->GetH();
    sumW += c->GetW();
    sumH += c->GetH();
    sumSpaced += c->GetH() + m_spacing;
  }
  switch (kind) {
    case kLayoutSameHeight:
      for (CWidget* c : m_children) c->SetSize(c->GetW(), maxH);
      return true;
    case kLayoutSameWidth:
      for (CWidget* c : m_children) c->SetSize(maxW, c->GetH());
      return false;
    case kLayoutSameSize:
      for (CWidget* c : m_children) c->SetSize(maxW, maxH);
      return true;
    // Gaps equal above, between and below: heights 0.2 and 0.3 leave 0.5, a gap of 0.5 / 3, so y
    // is about 0.167 then 0.533. With no room left nothing moves, but the answer is still true.
    case kLayoutSpreadVertically: {
      const float rem = 1.0f - sumH;
      if (rem <= 0.0f) return true;
      const float gap = rem / float(n + 1);
      float y = gap;
      for (CWidget* c : m_children) {
        c->SetPosition(c->GetX(), y);
        y += c->GetH() + gap;
      }
      return true;
    }
    case kLayoutSpreadHorizontally: {
      const float rem = 1.0f - sumW;
      if (rem <= 0.0f) return true;
      const float gap = rem / float(n + 1);
      float x = gap;
      for (CWidget* c : m_children) {
        c->SetPosition(x, c->GetY());
        x += c->GetW() + gap;
      }
      return true;
    }
    // Stacks from the top with m_spacing after each child, only when the heights plus spacing stay
    // below 1.
    case kLayoutStack: {
      if (1.0f - sumSpaced <= 0.0f) return true;
      float y = 0.0f;
      for (CWidget* c : m_children) {
        c->SetPosition(c->GetX(), y);
        y += c->GetH() + m_spacing;
      }
      return true;
    }
    default:
      return false;
  }
}

// Also records the kind. An empty list passes every spread and stack kind; other kinds pass when
// in 0 to 7.
bool CWidgetContainer::CanLayout(int32_t kind) {
  m_layoutKind = kind;
  float sumW = 0.0f, sumH = 0.0f, sumSpaced = 0.0f;
  for (CWidget* c : m_children) {
    sumW += c->GetW();
    sumH += c->GetH();
    sumSpaced += c->GetH() + m_spacing;
  }
  const bool none = m_children.empty();
  switch (kind) {
    case kLayoutSpreadVertically: return none || 1.0f - sumH >= 0.0f;
    case kLayoutSpreadHorizontally: return none || 1.0f - sumW >= 0.0f;
    case kLayoutStack: return none || 1.0f - sumSpaced > 0.0f;
    // Stack is handled above, so 8 fails here only for other values.
    default: return kind >= 0 && kind <= 7;
  }
}

// Containers and leaves take the same arguments; only the class differs.
CWidgetBase* NewInterfaceWidget(const char* name, float x, float y, float width, float height, bool container) {
  CWidget* widget = container ? new CWidgetContainer(name, x, y, width, height, kAnchorPosition, 0, true, false)
                              : new CWidget(name, x, y, width, height, kAnchorPosition, 0, true, false);
  // The interface attaches items without a placement of their own: the
  // dragged item and the hint text follow their widget.
  widget->ResetItemPlacement();
  return widget;
}
