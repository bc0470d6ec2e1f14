#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/base/vector.h"
#include "engine/math3d/box.h"

// Boxes fitted around point sets.

// The inverted box (+FLT_MAX ...) to (-FLT_MAX ...): it contains nothing, and
// the first point extended into it becomes both its corners.
inline CBoundingBox EmptyBoundingBox() {
    return CBoundingBox{C3DVector(kFloatMax, kFloatMax, kFloatMax), C3DVector(-kFloatMax, -kFloatMax, -kFloatMax)};
}
// Grows the box, axis by axis, to hold p.
inline void ExtendBoundingBox(CBoundingBox& box, const C3DVector& p) {
    if (p.x < box.min.x) box.min.x = p.x;
    if (p.y < box.min.y) box.min.y = p.y;
    if (p.z < box.min.z) box.min.z = p.z;
    if (p.x > box.max.x) box.max.x = p.x;
    if (p.y > box.max.y) box.max.y = p.y;
    if (p.z > box.max.z) box.max.z = p.z;
}

// Minimum and maximum corners; an empty set gives the inverted box
// (+FLT_MAX ...) to (-FLT_MAX ...), which contains nothing.
CBoundingBox ComputeBoundingBox(std::span<const C3DVector> points);
// The same box as a COrientedBox along the world axes; a flat direction keeps
// its world axis. An empty set gives the all-zero box.
COrientedBox ComputeAxisAlignedBox(std::span<const C3DVector> points);

struct CEigenSystem {
    float values[3] = {0.0f, 0.0f, 0.0f};  // unsorted
    C3DVector vectors[3];                   // unit; vector k belongs to value k
};
// Cyclic Jacobi method for a symmetric 3x3 matrix given row by row.
CEigenSystem JacobiEigen(const float matrix[9]);

using CSurfaceTriangle = std::array<uint32_t, 3>;
// A Delaunay tetrahedralisation of the points (seeded jitter, so the same
// points always give the same triangles) and the triangles taken from it.
// Empty when the cavity of one insertion needs more than 451 boundary faces
// or the tetrahedron table runs out.
std::vector<CSurfaceTriangle> ComputeSurfaceTriangles(std::span<const C3DVector> points);

// A box along the principal axes of the triangulated surface of the points;
// the axis-aligned box when the surface has no area.
COrientedBox FitOrientedBox(std::span<const C3DVector> points);
// The smaller (by extent product) of FitOrientedBox and ComputeAxisAlignedBox,
// the fitted box on a tie.
COrientedBox ComputeBestBox(std::span<const C3DVector> points);
