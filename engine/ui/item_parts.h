// Geometry shared by the items that hold parts: the inner rectangle of an
// item shrunk by its margins, and a part moved by an offset.
#pragma once

#include "engine/world/item.h"

// margins: left, top, right, bottom.
inline void ComputeInnerRect(const CItem& item, const float margins[4], float& left, float& right, float& top,
                             float& bottom) {
  left = item.GetLeft() + margins[0];
  top = item.GetTop() + margins[1];
  right = item.GetRight() - margins[2];
  bottom = item.GetBottom() - margins[3];
}

inline void MovePart(CItem* part, float dx, float dy) {
  if (part) part->SetPosition(part->GetX() + dx, part->GetY() + dy);
}
