#pragma once

#include "engine/base/vector.h"
#include "engine/math3d/query_types.h"

// Projections of a point, closest points and barycentric coordinates.

// The caller passes A != B.
C3DVector ClosestPointOnLine(const C3DVector& p, const C3DVector& a, const C3DVector& b);
// A when the segment has length 0.
C3DVector ClosestPointOnSegment(const C3DVector& p, const C3DVector& a, const C3DVector& b);
// P when the normal is zero; the normal need not be of unit length.
C3DVector ProjectPointOnPlane(const C3DVector& p, const C3DVector& n, const C3DVector& q);
C3DVector ProjectPointOnPlaneEq(const C3DVector& p, const C3DVector& n, float d);

float DistancePointLineSq(const C3DVector& p, const C3DVector& a, const C3DVector& b);
float DistancePointLine(const C3DVector& p, const C3DVector& a, const C3DVector& b);
float DistancePointSegmentSq(const C3DVector& p, const C3DVector& a, const C3DVector& b);
float DistancePointSegment(const C3DVector& p, const C3DVector& a, const C3DVector& b);
bool SphereTouchesLine(const C3DVector& a, const C3DVector& b, const C3DVector& centre, float radius);
bool SphereTouchesSegment(const C3DVector& a, const C3DVector& b, const C3DVector& centre, float radius);

// Squared distance from P to the triangle, with the parameters of the nearest
// point (region method). A triangle whose edges are parallel or of length 0 is
// measured along its three sides.
float PointTriangleDistanceSq(const C3DVector& p, const CTriangleParam& triangle, float& s, float& t);
C3DVector ClosestPointOnTriangle(const C3DVector& p, const CTriangleParam& triangle);

// (point on line P, point on line Q); P0 twice for parallel lines.
CHitPair ClosestPointsLineLine(const C3DVector& p0, const C3DVector& p1, const C3DVector& q0, const C3DVector& q1);
// (point on S, point on T).
CHitPair ClosestPointsSegmentSegment(const C3DVector& s0, const C3DVector& s1, const C3DVector& t0,
                                     const C3DVector& t1);
// (point on the segment S-E, point on the triangle).
CHitPair ClosestPointsSegmentTriangle(const C3DVector& s, const C3DVector& e, const C3DVector& v0,
                                      const C3DVector& v1, const C3DVector& v2);

struct CBarycentric {
    float u = 0.0f;
    float v = 0.0f;
};
// P - V0 = u (V1 - V0) + v (V2 - V0), solved in the first of the x-z, x-y and
// z-y planes where the triangle is not degenerate; (0, 0) when it is in all three.
CBarycentric ComputeBarycentric(const C3DVector& p, const C3DVector& v0, const C3DVector& v1, const C3DVector& v2);

// low when value < low or not a number, high when value > high.
float Clamp(float value, float low, float high);
