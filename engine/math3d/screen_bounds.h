#pragma once

#include <cstdint>

#include "engine/base/frame.h"
#include "engine/base/vector.h"
#include "engine/math3d/box.h"
#include "engine/math3d/camera.h"
#include "engine/math3d/query_types.h"
#include "engine/render/color.h"

// Where things appear on a camera's screen. Points nearer than the near plane
// are never projected: box edges that cross it are cut there instead.

// A screen rectangle with a visible flag (the layout of the blitter's source
// rectangle).
struct CViewRect {
    CRectangle rect;
    uint8_t visible = 0;
};

struct CScreenBounds {
    CRectangle rect;
    float nearestInverseDepth = 0.0f;  // largest 1/z of the visible corners, 1/near when cut
    uint8_t visible = 0;
};

struct CSphereScreenBounds {
    CRectangle rect;
    float nearInverseDepth = 0.0f;  // 1 / (z - r)
    float farInverseDepth = 0.0f;   // 1 / (z + r)
};

// A float rectangle in screen pixels.
struct CFloatRect {
    float minX, maxX, minY, maxY;
};

CViewRect ComputeBoxScreenRect(CCamera& camera, CFrame* frame, const COrientedBox& box);
CScreenBounds ComputeBoxScreenBounds(CCamera& camera, CFrame* frame, const COrientedBox& box);
CSphereScreenBounds ComputeSphereScreenBounds(CCamera& camera, CFrame* frame, const C3DVector& centre, float radius);
// The screen point and hit 1; the input point and hit 0 when it is nearer
// than the near plane.
CHit ProjectFramePoint(CCamera& camera, CFrame* frame, const C3DVector& point);
// The rectangle of T's screen covering what S shows in rect (a rectangle of
// S's screen); all zero when none of it is in front of T.
CRectangle ProjectViewRect(CCamera& target, CCamera& source, const CRectangle& rect);
// The part of P's viewport that Q sees, in P's screen; all zero with visible 0
// when there is none.
CViewRect ComputeVisibleViewRect(CCamera& p, CCamera& q);
// Extends the rectangle by the projection of the point where the edge a-b
// (camera space) meets the near plane.
void ExtendRectByNearCut(const CCamera& camera, CFloatRect& rect, const C3DVector& a, const C3DVector& b);
