// Shapes drawn through the immediate mode with whatever matrices, colours and
// states are current: the screen rectangle that the interface fades and the
// lens flares use, and wire or solid shapes for looking at 3D scenes while
// developing (points, lines, spheres, boxes, axes, planes, viewing volumes,
// normals).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/vector.h"
#include "engine/math3d/box.h"
#include "engine/math3d/camera.h"
#include "engine/math3d/query_types.h"
#include "engine/render/color.h"

// Corners (left, top), (left, bottom), (right, bottom), (right, top) at depth
// z with texture coordinates (0, 0) to (1, 1): a fan when filled, else a
// closed outline.
void DrawScreenRect(const CRectangle& rectangle, float z, bool filled);

void DrawDebugPoint(const C3DVector& point);
void DrawDebugLine(const C3DVector& a, const C3DVector& b);
// Three circles about the axes (n + 1 vertices each, the last on the first)
// and the three diameters.
void DrawDebugSphere(const C3DVector& centre, float radius, int32_t segments);
void DrawDebugEllipsoid(const C3DVector& centre, const C3DVector& radii, int32_t segments);
void DrawDebugBox(const COrientedBox& box, bool solid);
void DrawDebugAABB(float minX, float minY, float minZ, float maxX, float maxY, float maxZ, bool solid);
// Red, green and blue lines along x, y and z from the origin.
void DrawDebugAxes(float length);
void DrawDebugPlane(const CPlane& plane, bool solid);
void DrawDebugPlanes(const CPlane* planes, int32_t count, bool solid);
// The camera's viewing volume from its near plane to the far distance (its
// own far plane when 0), in the camera's space.
void DrawDebugFrustum(const CCamera& camera, float farDistance, bool solid);
void DrawDebugIndexed(int32_t count, const C3DVector* points, const uint16_t* indices);
void DrawDebugNormals(int32_t count, const C3DVector* points, const C3DVector* normals, float scale);

// The angles at which a debug circle of n segments places its vertices.
std::vector<float> DebugCircleAngles(int32_t segments);
