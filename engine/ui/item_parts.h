// What the focusable list and text-entry items share: an optional
// background sprite they own, and the inner rectangle (the item's
// rectangle shrunk by margins) where their text goes.
#pragma once

#include "engine/ui/key_focus.h"
#include "engine/world/item.h"

inline void MovePart(CItem* part, float dx, float dy) {
  if (part) part->SetPosition(part->GetX() + dx, part->GetY() + dy);
}

class CPanelReceiverItem : public CKeyboardReceiverItem {
 public:
  ~CPanelReceiverItem() override;

  // The item owns the sprite from then on (a previous one is deleted); it
  // goes to the item's top-left corner.
  virtual void SetSprite(CItem* sprite);
  virtual CItem* GetSprite() const { return m_sprite; }
  // The item takes the sprite's size; nothing without a sprite.
  virtual void FitToSprite();
  virtual void SetMargins(float left, float top, float right, float bottom);

  // The sprite moves by the item's offset.
  void SetPosition(float x, float y) override;
  void SetSize(float width, float height) override;

 protected:
  // Recomputes the inner rectangle from the item and its margins.
  virtual void ComputeInner();
  // The focusable base's release, then the sprite's.
  void ReleasePanel();

  float m_margins[4] = {};  // left, top, right, bottom
  float m_innerLeft = 0.0f, m_innerRight = 0.0f, m_innerTop = 0.0f, m_innerBottom = 0.0f;
  CItem* m_sprite = nullptr;  // owned
};
