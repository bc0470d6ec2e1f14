// What the world model needs of a widget: the lightweight layout objects of
// the user interface (a name, a rectangle in screen fractions, a text, an
// optional attached item and flags), seen through an abstract base so that
// the interfaces can drive the widget tree that the user-interface layer
// builds. Widgets are made through the world host's factory. A container
// owns its children. A widget watches its attached item: an item deleted
// elsewhere leaves the widget without one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/base/watch.h"

class CItem;

// Watchable: a widget's event may run a script that deletes the widget.
class CWidgetBase : public CWatchTarget {
 public:
  virtual ~CWidgetBase() = default;

  virtual const char* GetName() const = 0;
  virtual const char* GetText() const = 0;
  virtual CItem* GetItem() const = 0;
  virtual void SetItem(CItem* item) = 0;
  virtual bool IsDrawn() const = 0;
  virtual void SetDrawn(bool drawn) = 0;
  virtual bool IsEnabled() const = 0;
  // Stored when it changes and passed on to the attached item.
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool IsDraggable() const = 0;
  // Whether the widget lets go of its item while the item is dragged.
  virtual bool GivesUpItemWhileDragged() const = 0;
  virtual bool HasHint() const = 0;
  // The two item-placement values back to their values at construction.
  virtual void ResetItemPlacement() = 0;
  virtual void RefreshLayout() = 0;
  virtual void Draw() = 0;
  virtual void SetPosition(float x, float y) = 0;
  virtual float GetX() const = 0;
  virtual float GetY() const = 0;
  virtual float GetW() const = 0;
  virtual float GetH() const = 0;
  // The widget under the point (screen fractions), or null.
  virtual CWidgetBase* HitTest(float x, float y) = 0;
  virtual void Update(int32_t ms) = 0;
  virtual void PreRefresh() = 0;
  virtual void Refresh() = 0;
  // The widget's own event operation; the drop passes the dropped item.
  virtual void OnEvent(int32_t code, intptr_t argument) = 0;
  // Containers: children in order; a removed child is not deleted.
  virtual bool AddChild(CWidgetBase*) { return false; }
  virtual bool RemoveChild(CWidgetBase*) { return false; }
};
