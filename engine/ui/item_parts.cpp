/*
 * Keeps the owned background sprite beside the panel item: moving the item moves the sprite by the
 * same offset, and any change of position, size or margins recomputes the inner rectangle. The
 * sprite is destroyed on replacement, on release and on destruction.
 */
#include "engine/ui/item_parts.h"

#include "engine/ui/sprite_part.h"

CPanelReceiverItem::~CPanelReceiverItem() { DestroyPart(m_sprite); }

void CPanelReceiverItem::SetSprite(CItem* sprite) {
  // Passing the current sprite again keeps it; any other value, nullptr included, destroys the
  // current one first.
  if (sprite != m_sprite) DestroyPart(m_sprite);
  m_sprite = sprite;
  if (m_sprite) m_sprite->SetPosition(m_left, m_top);
}

void CPanelReceiverItem::FitToSprite() {
  if (m_sprite) SetSize(m_sprite->GetW(), m_sprite->GetH());
}

void CPanelReceiverItem::SetMargins(float left, float top, float right, float bottom) {
  m_margins[0] = left;
  m_margins[1] = top;
  m_margins[2] = right;
  m_margins[3] = bottom;
  ComputeInner();
}

void CPanelReceiverItem::SetPosition(float x, float y) {
  // The offset is taken from the item's position before the base call changes it, so the sprite
  // keeps its place relative to the item.
  MovePart(m_sprite, x - m_x, y - m_y);
  CKeyboardReceiverItem::SetPosition(x, y);
  ComputeInner();
}

void CPanelReceiverItem::SetSize(float width, float height) {
  CKeyboardReceiverItem::SetSize(width, height);
  ComputeInner();
}

// Each margin moves its edge inward, so positive margins shrink the inner rectangle.
void CPanelReceiverItem::ComputeInner() {
  m_innerLeft = m_left + m_margins[0];
  m_innerTop = m_top + m_margins[1];
  m_innerRight = m_right - m_margins[2];
  m_innerBottom = m_bottom - m_margins[3];
}

void CPanelReceiverItem::ReleasePanel() {
  CKeyboardReceiverItem::Release();
  DestroyPart(m_sprite);
}
