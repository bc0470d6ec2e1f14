#pragma once

#include "engine/base/vector.h"

// An oriented box: centre, bounding-sphere radius, three orthonormal axes and
// the half extents along them (sixteen floats in this order). Every test
// rejects early on the radius, so it must be kept in step with the extents.
struct COrientedBox {
    C3DVector centre;
    float radius = 0.0f;
    C3DVector axis[3];
    float extent[3] = {0.0f, 0.0f, 0.0f};

    COrientedBox() = default;
    COrientedBox(const C3DVector& c, const C3DVector& axis0, const C3DVector& axis1, const C3DVector& axis2,
                 float extent0, float extent1, float extent2);
    // radius = |(extent0, extent1, extent2)|.
    void UpdateRadius();
};

// An axis-aligned box given by its corners.
struct CBoundingBox {
    C3DVector min;
    C3DVector max;
};

#include <cstdint>
#include <span>

#include "engine/base/frame.h"
#include "engine/math3d/query_types.h"
#include "engine/math3d/rotation.h"

// Box tests. Every test first rejects against the box's bounding sphere; that
// rejection lets the sphere's surface through, so that points on the box's
// corners, which lie on the sphere, count as inside as faces and edges do.

bool PointInBox(const C3DVector& p, const COrientedBox& box);
bool SphereInsideBox(const C3DVector& centre, float r, const COrientedBox& box);
bool SphereTouchesBox(const C3DVector& centre, float r, const COrientedBox& box);
CHit SphereTouchesBoxProjection(const C3DVector& centre, float r, const COrientedBox& box);
// flags: 4 accept edge contacts, 8 face contacts. Result 5 edge, 9 face,
// 32 centre inside the box, 0 none.
CFlagHit SphereBoxContact(const C3DVector& centre, float r, const COrientedBox& box, uint32_t flags);
// Where the segment enters the box; P0 and 0 when it does not enter from outside.
CHit IntersectSegmentBox(const C3DVector& p0, const C3DVector& p1, const COrientedBox& box);
// The part of the segment inside the box (flags 1), or its ends with 0.
CHitPair ClipSegmentBox(const C3DVector& p0, const C3DVector& p1, const COrientedBox& box);
// A sphere moving from P0 to P1: 32 starts inside the box, 128 starts
// overlapping it, 8 touches a face on the way, 0 none.
CHitPair SweepSphereBox(const C3DVector& p0, const C3DVector& p1, float r, const COrientedBox& box);
bool TestSegmentBox(const C3DVector& s, const C3DVector& e, const COrientedBox& box);
// Separating axes between box A (half extents a) and box B (half extents b)
// whose axes are the columns of R and whose centre is T, both in A's axes.
bool TestBoxBox(const float a[3], const float b[3], const CMatrix3x3& r, const C3DVector& t);
bool TestBoxBoxFrames(CFrame* frameA, const COrientedBox& boxA, CFrame* frameB, const COrientedBox& boxB);
bool TestSegmentAABB(const C3DVector& s, const C3DVector& e, const CBoundingBox& box);

// Convex regions given by planes whose normals point inwards.
bool PointInPlanes(const C3DVector& p, std::span<const CPlane> planes);
bool SphereInsidePlanes(const C3DVector& centre, float r, std::span<const CPlane> planes);
bool SphereTouchesPlanes(const C3DVector& centre, float r, std::span<const CPlane> planes);
