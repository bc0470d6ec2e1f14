#include "engine/math3d/sphere.h"

#include <cmath>

#include "engine/math3d/camera.h"
#include "engine/math3d/closest.h"
#include "engine/math3d/intersect.h"

namespace {

inline float SphereGuard(float scale) { return scale == 0.0f ? 1.0f : scale; }

}  // namespace

bool PointInSphere(const C3DVector& p, const C3DVector& centre, float radius) {
    return radius * radius - LengthSquared(centre - p) > 0.0f;
}

bool SpheresOverlap(const C3DVector& c1, float r1, const C3DVector& c2, float r2) {
    const float r = r1 + r2;
    return r * r - LengthSquared(c2 - c1) > 0.0f;
}

CHitValue SphereSphereDepth(const C3DVector& c1, float r1, const C3DVector& c2, float r2) {
    const float value = r1 + r2 - Length(c2 - c1);
    return CHitValue{value, static_cast<uint8_t>(value > 0.0f ? 1 : 0)};
}

namespace {

// The chord of the line through P0 and P1 inside the sphere: false on a miss.
bool LineSphereChord(const C3DVector& p0, const C3DVector& p1, const C3DVector& centre, float radius,
                     C3DVector& entry, C3DVector& exit) {
    if (p0 == p1) return false;
    const C3DVector p = ClosestPointOnLine(centre, p0, p1);
    const float h = LengthSquared(p - centre);
    if (!(h < radius * radius)) return false;
    const C3DVector u = (p1 - p0) * (1.0f / Length(p1 - p0));
    const float l = std::sqrt(radius * radius - h);
    entry = p - u * l;
    exit = p + u * l;
    return true;
}

// Steps shared by the two edge sweeps: the closest point q1 of the path, the
// plane normal n and the offset l. False when the sphere never reaches the line.
bool EdgeSweepPlane(const C3DVector& p0, const C3DVector& p1, const C3DVector& a, const C3DVector& b, float r,
                    C3DVector& q1, C3DVector& n, float& l) {
    const CHitPair q = ClosestPointsLineLine(p0, p1, a, b);
    const float d2 = LengthSquared(q.second - q.first);
    if (!(d2 < r * r)) return false;
    const C3DVector edge = b - a;
    if (d2 > kGeometryEpsilon)
        n = Cross(edge, q.second - q.first).GetNormalized();
    else
        n = Cross(edge, Cross(edge, p0 - p1)).GetNormalized();
    q1 = q.first;
    l = std::sqrt(r * r - d2);
    return true;
}

}  // namespace

CHit IntersectLineSphere(const C3DVector& p0, const C3DVector& p1, const C3DVector& centre, float radius) {
    C3DVector entry, exit;
    if (!LineSphereChord(p0, p1, centre, radius, entry, exit)) return CHit{p0, 0};
    return CHit{entry, 1};
}

CHitPair IntersectLineSphereBoth(const C3DVector& p0, const C3DVector& p1, const C3DVector& centre, float radius) {
    C3DVector entry, exit;
    if (!LineSphereChord(p0, p1, centre, radius, entry, exit)) return CHitPair{p0, p0, 0};
    return CHitPair{exit, entry, 1};
}

CHit SweepSphereEdgeLine(const C3DVector& p0, const C3DVector& p1, const C3DVector& a, const C3DVector& b, float r) {
    C3DVector q1, n;
    float l = 0.0f;
    if (!EdgeSweepPlane(p0, p1, a, b, r, q1, n, l)) return CHit{p0, 0};
    const C3DVector planePoint = Dot(p0 - b, n) > 0.0f ? q1 + n * l : q1 - n * l;
    // A path parallel to the contact plane has no crossing: reported as a miss.
    return IntersectLinePlane(p0, p1, n, planePoint);
}

CHitPair SweepSphereEdgeLineBoth(const C3DVector& p0, const C3DVector& p1, const C3DVector& a, const C3DVector& b,
                                 float r) {
    C3DVector q1, n;
    float l = 0.0f;
    if (!EdgeSweepPlane(p0, p1, a, b, r, q1, n, l)) return CHitPair{p0, p0, 0};
    const CHit first = IntersectLinePlane(p0, p1, n, q1 + n * l);
    const CHit second = IntersectLinePlane(p0, p1, n, q1 - n * l);
    return CHitPair{first.point, second.point, static_cast<uint32_t>(first.hit & second.hit)};
}

CHitPair SweepSphereFace(const C3DVector& p0, const C3DVector& p1, float r, const CMeshFace& face) {
    const CHitPair none{p0, p0, 0};
    const C3DVector& n = face.plane.normal;
    const float d = face.plane.distance;
    const float d0 = Dot(n, p0) - d;
    const C3DVector path = p1 - p0;
    const float v = Dot(n, path);
    if (!(d0 > 0.0f) || !(Dot(n, p1) - d < r) || !(v < 0.0f)) return none;
    const float t = (r - d0) / v;
    const C3DVector m = p0 + path * t;
    const float pathSq = LengthSquared(path);
    for (int i = 0; i < 3; ++i) {
        const CPlane& edge = face.edges[i];
        if (!(Dot(edge.normal, m) - edge.distance < -0.01f)) continue;
        // The face interior is out of reach: the edge or one of its ends decides.
        const C3DVector& va = face.vertices[i];
        const C3DVector& vb = face.vertices[(i + 1) % 3];
        const CHit hit = SweepSphereEdgeLine(p0, p1, va, vb, r);
        if (!hit.hit) return none;
        const C3DVector& at = hit.point;
        const C3DVector onEdge = ClosestPointOnLine(at, va, vb);
        const float k = Dot(onEdge - va, (vb - va).GetNormalized());
        if (k >= 0.0f && LengthSquared(vb - va) >= k * k) {
            if (pathSq > LengthSquared(p0 - at) + LengthSquared(p1 - at)) return CHitPair{at, onEdge, kHitEdge};
            return none;
        }
        const C3DVector& vertex = k >= 0.0f ? vb : va;
        const CHit g = IntersectLineSphere(p0, p1, vertex, r);
        if (g.hit && pathSq > LengthSquared(p0 - g.point) + LengthSquared(p1 - g.point))
            return CHitPair{g.point, vertex, kHitVertex};
        return none;
    }
    if (t >= 0.0f && t <= 1.0f) return CHitPair{m, m - n * (Dot(n, m) - d), kHitFace};
    return none;
}

CFlagHit SphereFaceContact(const C3DVector& centre, float r, const CMeshFace& face, uint32_t flags,
                           float edgeTolerance) {
    const CFlagHit miss{centre, 0};
    const float f = Dot(face.plane.normal, centre) - face.plane.distance;
    const float low = (flags & kHitBack) ? -r : 0.0f;
    const float high = (flags & kHitFront) ? r : 0.0f;
    if (!(f > low && f < high)) return miss;
    const uint32_t side = f >= 0.0f ? kHitFront : kHitBack;
    for (int i = 0; i < 3; ++i) {
        const float g = Dot(face.edges[i].normal, centre) - face.edges[i].distance;
        if (g >= edgeTolerance) continue;
        if (!(flags & kHitEdge)) return miss;
        if (r * r <= f * f + g * g) return miss;
        const C3DVector e = ClosestPointOnSegment(centre, face.vertices[i], face.vertices[(i + 1) % 3]);
        if (r * r <= LengthSquared(e - centre)) return miss;
        return CFlagHit{e, side | kHitEdge};
    }
    if (!(flags & kHitFace)) return miss;
    return CFlagHit{ProjectPointOnPlaneEq(centre, face.plane.normal, face.plane.distance), side | kHitFace};
}

CHitValue SphereSilhouetteCosine(CCamera& camera, CFrame* object, const C3DVector& centre, float radius) {
    CFrame& view = camera.m_frame;
    const C3DVector c = view.TransformFromRoot(object->TransformToRoot(centre));
    const float scale = SphereGuard(object->m_worldScale * (1.0f / view.m_worldScale));
    const float r = SphereGuard((radius == 0.0f ? 1.0f : radius) * scale);
    const float l = LengthSquared(c);
    if (l - r * r > 0.0f) return CHitValue{std::sqrt(l - r * r) / std::sqrt(l), 1};
    return CHitValue{0.0f, 0};
}

CHitValue PointSphereSilhouetteCosine(const C3DVector& eye, const C3DVector& centre, float radius) {
    const float l = LengthSquared(centre - eye);
    const float a = l - radius * radius;
    if (a > 0.0f) return CHitValue{std::sqrt(a) / std::sqrt(l), 1};
    return CHitValue{0.0f, 0};
}
