#pragma once

#include <cstdint>

#include "engine/base/vector.h"
#include "engine/math3d/query_types.h"

// Segment S-E against triangle V0 V1 V2 (Moller-Trumbore). flags selects the
// sides accepted: 1 the front (the segment runs against the normal
// (V1 - V0) x (V2 - V0)), 2 the back. A hit gives S + t (E - S) and the facing
// bit with 8; a miss gives S and 0.
CFlagHit IntersectRayTriangle(const C3DVector& s, const C3DVector& e, const C3DVector& v0, const C3DVector& v1,
                              const C3DVector& v2, uint32_t flags);
// The same for the infinite line through S and E.
CFlagHit IntersectLineTriangle(const C3DVector& s, const C3DVector& e, const C3DVector& v0, const C3DVector& v1,
                               const C3DVector& v2, uint32_t flags);
bool TestSegmentTriangle(const C3DVector& s, const C3DVector& e, const C3DVector& v0, const C3DVector& v1,
                         const C3DVector& v2, uint32_t flags);
bool TestLineTriangle(const C3DVector& s, const C3DVector& e, const C3DVector& v0, const C3DVector& v1,
                      const C3DVector& v2, uint32_t flags);

// Segment against one mesh face, given by its face and edge planes. A point on
// an edge counts as inside.
CFlagHit IntersectSegmentFace(const C3DVector& s, const C3DVector& e, const CMeshFace& face, uint32_t flags);

// Line through P0 and P1 against the plane through Q with normal n.
CHit IntersectLinePlane(const C3DVector& p0, const C3DVector& p1, const C3DVector& n, const C3DVector& q);
// Line against the plane n . p = d; a direction within 0.001 of parallel misses.
CHit IntersectLinePlaneEq(const C3DVector& p0, const C3DVector& p1, const C3DVector& n, float d);
// Segment forms: a segment that does not cross (or only touches) the plane misses.
CHit IntersectSegmentPlane(const C3DVector& p0, const C3DVector& p1, const C3DVector& n, const C3DVector& q);
CHit IntersectSegmentPlaneEq(const C3DVector& p0, const C3DVector& p1, const C3DVector& n, float d);
