#include "engine/math3d/intersect.h"

#include <cmath>

namespace {

CFlagHit TriangleQuery(const C3DVector& s, const C3DVector& e, const C3DVector& v0, const C3DVector& v1,
                       const C3DVector& v2, uint32_t flags, bool bounded) {
    const CFlagHit miss{s, 0};
    const C3DVector e1 = v1 - v0;
    const C3DVector e2 = v2 - v0;
    const C3DVector d = e - s;
    const C3DVector p = Cross(d, e2);
    const float det = Dot(e1, p);
    const uint32_t facing = det > 0.0f ? kHitFront : kHitBack;
    if ((flags & facing) == 0) return miss;
    if (std::fabs(det) <= kGeometryEpsilon) return miss;
    const float inv = 1.0f / det;
    const C3DVector sv = s - v0;
    const float u = Dot(sv, p) * inv;
    if (u < 0.0f || u > 1.0f) return miss;
    const C3DVector q = Cross(sv, e1);
    const float v = Dot(d, q) * inv;
    if (v < 0.0f || u + v > 1.0f) return miss;
    const float t = Dot(e2, q) * inv;
    if (bounded && (t < 0.0f || t > 1.0f)) return miss;
    return CFlagHit{s + d * t, facing | kHitFace};
}

}  // namespace

CFlagHit IntersectRayTriangle(const C3DVector& s, const C3DVector& e, const C3DVector& v0, const C3DVector& v1,
                              const C3DVector& v2, uint32_t flags) {
    return TriangleQuery(s, e, v0, v1, v2, flags, true);
}

CFlagHit IntersectLineTriangle(const C3DVector& s, const C3DVector& e, const C3DVector& v0, const C3DVector& v1,
                               const C3DVector& v2, uint32_t flags) {
    return TriangleQuery(s, e, v0, v1, v2, flags, false);
}

bool TestSegmentTriangle(const C3DVector& s, const C3DVector& e, const C3DVector& v0, const C3DVector& v1,
                         const C3DVector& v2, uint32_t flags) {
    return TriangleQuery(s, e, v0, v1, v2, flags, true).flags != 0;
}

bool TestLineTriangle(const C3DVector& s, const C3DVector& e, const C3DVector& v0, const C3DVector& v1,
                      const C3DVector& v2, uint32_t flags) {
    return TriangleQuery(s, e, v0, v1, v2, flags, false).flags != 0;
}

CFlagHit IntersectSegmentFace(const C3DVector& s, const C3DVector& e, const CMeshFace& face, uint32_t flags) {
    const CFlagHit miss{s, 0};
    const C3DVector& n = face.plane.normal;
    const float ds = Dot(n, s) - face.plane.distance;
    const uint32_t facing = (ds > 0.0f ? kHitFront : kHitBack) & flags;
    if (facing == 0) return miss;
    const float de = Dot(n, e) - face.plane.distance;
    if (ds * de >= 0.0f) return miss;
    const C3DVector p = e - (e - s) * (de / (de - ds));
    for (const CPlane& edge : face.edges)
        if (Dot(edge.normal, p) - edge.distance < -kGeometryEpsilon) return miss;
    return CFlagHit{p, facing | kHitFace};
}

CHit IntersectLinePlane(const C3DVector& p0, const C3DVector& p1, const C3DVector& n, const C3DVector& q) {
    const C3DVector w = p0 - p1;
    const float den = Dot(w, n);
    if (den == 0.0f) return CHit{p0, 0};
    return CHit{p0 - w * (Dot(n, p0 - q) / den), 1};
}

CHit IntersectLinePlaneEq(const C3DVector& p0, const C3DVector& p1, const C3DVector& n, float d) {
    const C3DVector dir = p1 - p0;
    const float den = Dot(dir, n);
    if (std::fabs(static_cast<double>(den)) <= 0.001) return CHit{p0, 0};
    const float t = (d - Dot(n, p0)) / den;
    return CHit{p0 + dir * t, 1};
}

CHit IntersectSegmentPlane(const C3DVector& p0, const C3DVector& p1, const C3DVector& n, const C3DVector& q) {
    if (Dot(n, p1 - q) * Dot(n, p0 - q) >= 0.0f) return CHit{p0, 0};
    return IntersectLinePlane(p0, p1, n, q);
}

CHit IntersectSegmentPlaneEq(const C3DVector& p0, const C3DVector& p1, const C3DVector& n, float d) {
    if ((Dot(n, p0) - d) * (Dot(n, p1) - d) >= 0.0f) return CHit{p0, 0};
    return IntersectLinePlaneEq(p0, p1, n, d);
}
