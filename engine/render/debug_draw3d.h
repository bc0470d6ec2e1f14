// Debug drawing of 3D things into a surface: points, lines, text, coordinate
// axes, boxes, spheres, direction and plane markers, the leaves of a box tree
// and another camera's viewing volume. Points are given in a coordinate
// frame, taken through the camera's frame and projected; a primitive is drawn
// only when every one of its points lies beyond the camera's near plane, and
// the 2D clipping does the rest. Like the 2D drawing, nothing here locks the
// surface.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/base/frame.h"
#include "engine/base/vector.h"
#include "engine/math3d/box.h"
#include "engine/math3d/camera.h"
#include "engine/math3d/obb_tree.h"
#include "engine/math3d/query_types.h"
#include "engine/render/draw.h"
#include "engine/render/surface.h"

class CAABBTree;

// The screen point of a frame-local point, or nothing when the point is
// nearer than the near plane (or not a number). Screen coordinates are
// truncated toward zero and held to a range the line drawer can take.
std::optional<CPixelPoint> ProjectDebugPoint(CCamera& camera, CFrame* frame, const C3DVector& point);

void DrawPoint3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const C3DVector& point,
                 const CRectangle& clip, const uint32_t& colour);
void DrawPoint3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const C3DVector& point,
                 const uint32_t& colour);

void DrawLine3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const C3DVector& from,
                const C3DVector& to, const CRectangle& clip, const uint32_t& colour);
void DrawLine3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const C3DVector& from,
                const C3DVector& to, const uint32_t& colour);
void DrawLine3D(Halvane::CSurface& surface, CCamera& camera, CFrame* fromFrame, const C3DVector& from,
                CFrame* toFrame, const C3DVector& to, const CRectangle& clip, const uint32_t& colour);
void DrawLine3D(Halvane::CSurface& surface, CCamera& camera, CFrame* fromFrame, const C3DVector& from,
                CFrame* toFrame, const C3DVector& to, const uint32_t& colour);

void DrawText3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const C3DVector& point, const char* text,
                const CRectangle& clip, const uint32_t& colour);
void DrawText3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const C3DVector& point, const char* text,
                const uint32_t& colour);

// Lines of length 10 along the frame's x (red), y (green) and z (blue) axes
// and the label in white at its origin; nothing when any of the four points
// is rejected.
void DrawFrameAxes(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const char* label,
                   const CRectangle& clip);
void DrawFrameAxes(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const char* label);

// The twelve edges of a box.
void DrawBox3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const COrientedBox& box,
               const CRectangle& clip, const uint32_t& colour);
void DrawBox3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const COrientedBox& box,
               const uint32_t& colour);
void DrawAABB3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const CBoundingBox& box,
                const CRectangle& clip, const uint32_t& colour);
void DrawAABB3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const CBoundingBox& box,
                const uint32_t& colour);

// Closed outlines of polygons given by vertex numbers; numbers beyond the
// vertex array are skipped, so a bad list cannot read outside it.
using CDebugPolygon = std::vector<uint32_t>;
void DrawPolygons3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, std::span<const C3DVector> vertices,
                    std::span<const CDebugPolygon> polygons, const CRectangle& clip, const uint32_t& colour);
void DrawPolygons3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, std::span<const C3DVector> vertices,
                    std::span<const CDebugPolygon> polygons, const uint32_t& colour);

// The centre in white and dots every 20 degrees over a hemisphere (z >= 0).
void DrawSphere3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const C3DVector& centre, float radius,
                  const uint32_t& colour);

// A line of 15 times the direction from the point, crossed by two short
// lines across it.
void DrawNormal3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const C3DVector& direction,
                  const C3DVector& point, const CRectangle& clip, const uint32_t& colour);
void DrawNormal3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const C3DVector& direction,
                  const C3DVector& point, const uint32_t& colour);
// The plane's normal drawn at the plane's point nearest the origin.
void DrawPlane3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const CPlane& plane,
                 const CRectangle& clip, const uint32_t& colour);
void DrawPlane3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const CPlane& plane,
                 const uint32_t& colour);
void DrawPlaneList3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, std::span<const CPlane> planes,
                     const CRectangle& clip, const uint32_t& colour);
void DrawPlaneList3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, std::span<const CPlane> planes,
                     const uint32_t& colour);

// Every leaf's box in red with its face count in white at the box's centre;
// the colour argument is not used, as the leaves always come out red.
void DrawAABBTree3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const CAABBTree& tree,
                    const CRectangle& clip, const uint32_t& colour);
void DrawAABBTree3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const CAABBTree& tree,
                    const uint32_t& colour);
// The same for a tree of oriented boxes: each leaf's box with DrawBox3D.
void DrawOBBTree3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const COBBTree& tree,
                   const CRectangle& clip, const uint32_t& colour);
void DrawOBBTree3D(Halvane::CSurface& surface, CCamera& camera, CFrame* frame, const COBBTree& tree,
                   const uint32_t& colour);

// The other camera's axes and name, then its viewing volume by its
// projection mode (only the axes for an unknown mode).
void DrawCameraFrustum3D(Halvane::CSurface& surface, CCamera& camera, CCamera& other, const CRectangle& clip,
                         const uint32_t& colour);
void DrawCameraFrustum3D(Halvane::CSurface& surface, CCamera& camera, CCamera& other, const uint32_t& colour);
