// The widget tree: the layout and hit-testing layer that screens put over
// their items. A widget is a named rectangle in screen fractions that may
// hold one item, which it places, draws, updates, enables and hit-tests; it
// carries a hint text and can draw a one-pixel debug frame. A container
// also owns child widgets whose rectangles are fractions of its own: around
// every draw, hit test and update it turns each child's rectangle into
// screen fractions, runs the operation and turns it back, so nesting
// composes to any depth. Containers can arrange their children (layouts).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/color.h"
#include "engine/world/widget.h"

class CItem;

// Where a child sits in its container (anchor) and where an item sits in
// its widget (item placement): the values the creators use.
enum : int32_t {
  kAnchorPosition = 0,  // at its stored position
  kAnchorCentre = 1,
  kAnchorCentreDefault = 16,
  kPlacementOffset = 0,  // at the item offset
  kPlacementCentre = 1,
  kPlacementDefault = 16,
};

// Layout kinds of SetLayout and CanLayout.
enum : int32_t {
  kLayoutSameHeight = 0,
  kLayoutSameWidth = 1,
  kLayoutSameSize = 2,
  kLayoutSpreadVertically = 3,
  kLayoutSpreadHorizontally = 4,
  kLayoutNone = 7,
  kLayoutStack = 8,
};

class CWidget : public CWidgetBase {
 public:
  static constexpr uint32_t kFrameColour = 0xFFFFFF00;          // enabled: opaque yellow
  static constexpr uint32_t kDisabledFrameColour = 0xFFFF0000;  // disabled: opaque red

  CWidget(const char* name, float x, float y, float width, float height, int32_t anchor, int32_t textId,
          bool sizable, bool frame);
  // Deletes the attached item, unless it went first.
  ~CWidget() override;
  CWidget(const CWidget&) = delete;
  CWidget& operator=(const CWidget&) = delete;

  void Draw() override;
  void PreRefresh() override;
  void Refresh() override;
  void SetPosition(float x, float y) override;
  virtual void Move(float dx, float dy);
  // Both answer false, changing nothing, on a widget that is not sizable.
  virtual bool Scale(float sx, float sy);
  virtual bool SetSize(float width, float height);
  // A hook with two values; a drop passes the dropped item as the second.
  virtual void Signal(int32_t, intptr_t) {}
  CWidget* HitTest(float x, float y) override;
  void SetDrawn(bool drawn) override;
  virtual void OnItemRestored() {}
  void Update(int32_t ms) override;
  virtual void Enable(bool enabled);
  // Without regard to case; null when nothing matches.
  virtual CWidget* FindByName(const char* name);
  virtual bool SetLayout(int32_t kind);

  // Hint text: a string-table number (-1 clears) or a text given directly.
  void SetTextId(int32_t id);
  void SetText(const char* text);
  int32_t GetTextId() const { return m_textId; }

  // Attaches an item (owned from then on) with its placement; the previous
  // item is neither deleted nor touched. The widget watches the item: one
  // deleted elsewhere (a world item the widget only shows) leaves it empty.
  void SetItem(CItem* item, int32_t placement, bool autoPlace);
  // Deletes the attached item; false when there is none.
  bool DestroyItem();
  void SetItemOffset(float x, float y) {
    m_itemOffsetX = x;
    m_itemOffsetY = y;
  }
  int32_t GetItemPlacement() const { return m_itemPlacement; }
  bool IsAutoPlaced() const { return m_autoPlace; }
  // Where Draw puts the item relative to the widget's top-left corner.
  void ComputeItemOffset(float& x, float& y);

  void SetDraggable(bool on) { m_draggable = on; }
  void SetDetachOnDrag(bool on) { m_detachOnDrag = on; }
  void SetFrame(bool on) { m_frame = on; }
  bool HasFrame() const { return m_frame; }
  bool IsSizable() const { return m_sizable; }
  int32_t GetAnchor() const { return m_anchor; }
  float GetScreenX() const { return m_screenX; }
  float GetScreenY() const { return m_screenY; }
  void SetScreenPosition(float x, float y) {
    m_screenX = x;
    m_screenY = y;
  }
  int32_t GetLastUpdateTime() const { return m_lastUpdate; }
  int32_t GetLayoutKind() const { return m_layoutKind; }

  // The interface's view of a widget.
  const char* GetName() const override { return m_name.c_str(); }
  // Windows whose name carries data (the workshop's cells) are renamed.
  void SetName(const char* name) { m_name = name ? name : ""; }
  const char* GetText() const override { return m_hintText.c_str(); }
  CItem* GetItem() const override { return m_item; }
  void SetItem(CItem* item) override;
  bool IsDrawn() const override { return m_drawn; }
  bool IsEnabled() const override { return m_enabled; }
  void SetEnabled(bool enabled) override { Enable(enabled); }
  bool IsDraggable() const override { return m_draggable; }
  bool GivesUpItemWhileDragged() const override { return m_detachOnDrag; }
  bool HasHint() const override { return m_hasHint; }
  // The placement the interface gives an item it attaches: centred, placed
  // automatically.
  void ResetItemPlacement() override {
    m_itemPlacement = kPlacementDefault;
    m_autoPlace = true;
  }
  void RefreshLayout() override { OnItemRestored(); }
  float GetX() const override { return m_x; }
  float GetY() const override { return m_y; }
  float GetW() const override { return m_width; }
  float GetH() const override { return m_height; }
  void OnEvent(int32_t code, intptr_t argument) override { Signal(code, argument); }

 protected:
  // The leaf forms that a container runs on itself.
  void DrawSelf();
  void UpdateSelf(int32_t ms);
  bool ContainsPoint(float x, float y) const;

  bool m_sizable;
  float m_x, m_y, m_width, m_height;
  int32_t m_anchor;
  // Owned (deleted with the widget) when the widget was handed it to keep; a
  // world item it only shows (a dragged sprite, an object in a frame) is let
  // go before the widget goes. Watched: one deleted elsewhere leaves the
  // widget without an item.
  CWatch<CItem> m_item;
  int32_t m_itemPlacement = kPlacementDefault;
  float m_itemOffsetX = 0.0f;
  float m_itemOffsetY = 0.0f;
  bool m_autoPlace = false;
  std::string m_name;
  bool m_drawn = true;
  bool m_draggable = false;
  bool m_detachOnDrag = true;
  std::string m_hintText;
  int32_t m_textId = 0;
  bool m_hasHint = false;
  float m_screenX = 0.0f;
  float m_screenY = 0.0f;
  int32_t m_lastUpdate = 0;
  bool m_frame;
  bool m_enabled = true;
  int32_t m_layoutKind = kLayoutNone;
};

class CWidgetContainer : public CWidget {
 public:
  CWidgetContainer(const char* name, float x, float y, float width, float height, int32_t anchor, int32_t textId,
                   bool sizable, bool frame);
  // Deletes every child (whole subtrees), then the attached item.
  ~CWidgetContainer() override;

  void Draw() override;
  void PreRefresh() override;
  void Refresh() override;
  void Signal(int32_t a, intptr_t b) override;
  CWidget* HitTest(float x, float y) override;
  void SetDrawn(bool drawn) override;
  void Update(int32_t ms) override;
  void Enable(bool enabled) override;
  CWidget* FindByName(const char* name) override;
  bool SetLayout(int32_t kind) override;
  virtual bool CanLayout(int32_t kind);

  // Owned from then on; null is ignored.
  void AddChild(CWidget* child, bool atFront);
  // The first entry equal to the pointer leaves without being deleted.
  void RemoveChild(CWidget* child);
  // The interface's form: widgets of this tree only.
  bool AddChild(CWidgetBase* child) override;
  bool RemoveChild(CWidgetBase* child) override;

  const std::vector<CWidget*>& GetChildren() const { return m_children; }
  float GetSpacing() const { return m_spacing; }
  void SetSpacing(float spacing) { m_spacing = spacing; }

  // The screen position of a child from its anchor, in this container's
  // current rectangle.
  void ComputeChildPosition(const CWidget& child, float& x, float& y) const;

 private:
  // Runs the operation on the child placed in this container's rectangle,
  // then puts the child back, unless the operation deleted it.
  template <class Operation>
  void Transformed(CWidget& child, Operation&& operation);
  // A step for each child, where a step (an item's update or drawing, a
  // child shown or hidden) may run a script that deletes this tree, or
  // deletes, takes out or adds children: the walk goes over the children
  // listed when it began, skips those gone or taken out and stops when this
  // went. A child added waits for the next walk. A step `placed` runs with
  // the child placed in this container's rectangle.
  template <class Step>
  void WalkChildren(Step&& step, bool placed);
  // Takes the child out of the list without deleting it; false when it is
  // not there.
  bool EraseChild(CWidget* child);

  std::vector<CWidget*> m_children;  // owned
  // Counts the list's changes: a walk looks a child up in the list only
  // after one.
  uint32_t m_childrenChanges = 0;
  float m_spacing = 0.0f;
};

// The widgets the world host hands the interfaces: the name and rectangle,
// anchored at their position, no hint, sizable, no frame, and the item
// placement the interface gives (centred, automatic).
CWidgetBase* NewInterfaceWidget(const char* name, float x, float y, float width, float height, bool container);
