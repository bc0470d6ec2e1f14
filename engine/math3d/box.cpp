#include "engine/math3d/box.h"

#include <cmath>

COrientedBox::COrientedBox(const C3DVector& c, const C3DVector& axis0, const C3DVector& axis1,
                           const C3DVector& axis2, float extent0, float extent1, float extent2)
    : centre(c), axis{axis0, axis1, axis2}, extent{extent0, extent1, extent2} {
    UpdateRadius();
}

void COrientedBox::UpdateRadius() {
    radius = std::sqrt(extent[0] * extent[0] + extent[1] * extent[1] + extent[2] * extent[2]);
}

#include "engine/math3d/closest.h"
#include "engine/math3d/sphere.h"

namespace {

inline float Guard(float scale) { return scale == 0.0f ? 1.0f : scale; }

void Offsets(const C3DVector& p, const COrientedBox& box, float f[3]) {
    const C3DVector v = p - box.centre;
    for (int i = 0; i < 3; ++i) f[i] = Dot(v, box.axis[i]);
}

bool InSlabs(const C3DVector& p, const COrientedBox& box, const float extent[3], float grow) {
    float f[3];
    Offsets(p, box, f);
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(f[i]) <= extent[i] + grow)) return false;
    return true;
}

// Faces tried in the order +axis0, -axis0, +axis1, ...; the entry point and
// the face (axis and sign) through which the segment enters the box of the
// given extents.
bool EnterBox(const C3DVector& p0, const C3DVector& p1, const COrientedBox& box, const float extent[3],
              C3DVector& point, int& axis, float& sign) {
    for (int i = 0; i < 3; ++i) {
        for (int side = 0; side < 2; ++side) {
            const float sg = side == 0 ? 1.0f : -1.0f;
            const C3DVector m = box.axis[i] * sg;
            const C3DVector j = box.centre + box.axis[i] * (sg * extent[i]);
            const float u = Dot(p0 - j, m);
            const float w = Dot(p1 - j, m);
            if (u > 0.0f && w < 0.0f) {
                const C3DVector d = p1 - p0;
                const C3DVector cross = p1 + d * (Dot(j - p1, m) / Dot(d, m));
                bool inside = true;
                for (int k = 0; k < 3; ++k) {
                    if (k == i) continue;
                    if (!(std::fabs(Dot(cross - box.centre, box.axis[k])) <= extent[k])) inside = false;
                }
                if (inside) {
                    point = cross;
                    axis = i;
                    sign = sg;
                    return true;
                }
            } else if (side == 0 && u >= 0.0f) {
                // Outside (or on) the + face without entering through it.
                return false;
            }
            if (side == 0 && !(u < 0.0f)) break;  // the - face only from strictly inside the + plane
        }
    }
    return false;
}

}  // namespace

bool PointInBox(const C3DVector& p, const COrientedBox& box) {
    if (!PointInSphere(p, box.centre, box.radius)) return false;
    return InSlabs(p, box, box.extent, 0.0f);
}

bool SphereInsideBox(const C3DVector& centre, float r, const COrientedBox& box) {
    if (!PointInSphere(centre, box.centre, box.radius)) return false;
    float f[3];
    Offsets(centre, box, f);
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(f[i]) + r <= box.extent[i])) return false;
    return true;
}

bool SphereTouchesBox(const C3DVector& centre, float r, const COrientedBox& box) {
    if (!PointInSphere(centre, box.centre, box.radius + r)) return false;
    return InSlabs(centre, box, box.extent, r);
}

CHit SphereTouchesBoxProjection(const C3DVector& centre, float r, const COrientedBox& box) {
    const C3DVector toBox = box.centre - centre;
    const float distSq = LengthSquared(toBox);
    // A sphere centred on the box centre reaches it whatever the direction.
    if (distSq == 0.0f) return CHit{box.centre, 1};
    const C3DVector n = toBox * (1.0f / std::sqrt(distSq));
    float g = 0.0f;
    for (int i = 0; i < 3; ++i) g += std::fabs(Dot(n, box.axis[i] * box.extent[i]));
    if ((r + g) * (r + g) - distSq > 0.0f) return CHit{box.centre - n * g, 1};
    return CHit{centre, 0};
}

CFlagHit SphereBoxContact(const C3DVector& centre, float r, const COrientedBox& box, uint32_t flags) {
    const CFlagHit none{centre, 0};
    if (!SpheresOverlap(centre, r, box.centre, box.radius)) return none;
    float f[3];
    Offsets(centre, box, f);
    for (int i = 0; i < 3; ++i) {
        const float si = f[i] >= 0.0f ? 1.0f : -1.0f;
        if (std::fabs(f[i]) - r > box.extent[i]) return none;
        if (std::fabs(f[i]) <= box.extent[i]) continue;
        // The sphere pokes through face si of axis i.
        for (int j = 0; j < 3; ++j) {
            if (j == i || !(std::fabs(f[j]) > box.extent[j])) continue;
            if (!(flags & kHitEdge) || !(std::fabs(f[j]) < r + box.extent[j])) return none;
            const int k = 3 - i - j;
            const float sj = f[j] >= 0.0f ? 1.0f : -1.0f;
            const C3DVector mid =
                box.centre + box.axis[i] * (si * box.extent[i]) + box.axis[j] * (sj * box.extent[j]);
            const C3DVector half = box.axis[k] * box.extent[k];
            const C3DVector e = ClosestPointOnSegment(centre, mid - half, mid + half);
            if (r * r > LengthSquared(e - centre)) return CFlagHit{e, kHitFront | kHitEdge};
            return none;
        }
        if (!(flags & kHitFace)) return none;
        const C3DVector facePoint = box.centre + box.axis[i] * (si * box.extent[i]);
        return CFlagHit{ProjectPointOnPlane(centre, box.axis[i], facePoint), kHitFront | kHitFace};
    }
    return CFlagHit{centre, kHitInside};
}

CHit IntersectSegmentBox(const C3DVector& p0, const C3DVector& p1, const COrientedBox& box) {
    C3DVector point;
    int axis = 0;
    float sign = 0.0f;
    if (EnterBox(p0, p1, box, box.extent, point, axis, sign)) return CHit{point, 1};
    return CHit{p0, 0};
}

CHitPair ClipSegmentBox(const C3DVector& p0, const C3DVector& p1, const COrientedBox& box) {
    const bool a = PointInBox(p0, box);
    const bool b = PointInBox(p1, box);
    if (a && b) return CHitPair{p0, p1, 1};
    if (a) {
        const CHit x = IntersectSegmentBox(p1, p0, box);
        return CHitPair{p0, x.hit ? x.point : p1, x.hit};
    }
    if (b) {
        const CHit x = IntersectSegmentBox(p0, p1, box);
        return CHitPair{x.hit ? x.point : p0, p1, x.hit};
    }
    const CHit entry = IntersectSegmentBox(p0, p1, box);
    const CHit exit = IntersectSegmentBox(p1, p0, box);
    if (entry.hit && exit.hit) return CHitPair{entry.point, exit.point, 1};
    return CHitPair{p0, p1, 0};
}

CHitPair SweepSphereBox(const C3DVector& p0, const C3DVector& p1, float r, const COrientedBox& box) {
    COrientedBox grown = box;
    for (float& e : grown.extent) e += r;
    grown.UpdateRadius();
    if (PointInBox(p0, grown)) {
        if (PointInBox(p0, box)) return CHitPair{p0, p0, kHitInside};
        float f[3];
        Offsets(p0, box, f);
        for (int i = 0; i < 3; ++i) {
            if (!(std::fabs(f[i]) > box.extent[i])) continue;
            const float si = f[i] >= 0.0f ? 1.0f : -1.0f;
            const C3DVector& n = box.axis[i];
            const C3DVector first = ProjectPointOnPlane(p0, n, box.centre + n * (si * grown.extent[i]));
            const C3DVector second = ProjectPointOnPlane(p0, n, box.centre + n * (si * box.extent[i]));
            return CHitPair{first, second, kHitOverlap};
        }
        return CHitPair{p0, p0, kHitInside};
    }
    C3DVector point;
    int axis = 0;
    float sign = 0.0f;
    if (EnterBox(p0, p1, grown, grown.extent, point, axis, sign)) {
        const C3DVector& n = box.axis[axis];
        const C3DVector contact = ProjectPointOnPlane(point, n, box.centre + n * (sign * box.extent[axis]));
        return CHitPair{point, contact, kHitFace};
    }
    return CHitPair{p1, p1, 0};
}

bool TestSegmentBox(const C3DVector& s, const C3DVector& e, const COrientedBox& box) {
    const C3DVector d = e - s;
    const C3DVector t = (s + e) - box.centre * 2.0f;
    C3DVector w[3];
    for (int i = 0; i < 3; ++i) w[i] = box.axis[i] * (2.0f * box.extent[i]);
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(Dot(t, w[i])) <= std::fabs(Dot(w[i], d)) + LengthSquared(w[i]))) return false;
    float along = LengthSquared(d);
    for (int j = 0; j < 3; ++j) along += std::fabs(Dot(w[j], d));
    if (!(std::fabs(Dot(t, d)) <= along)) return false;
    for (int i = 0; i < 3; ++i) {
        const C3DVector l = Cross(w[i], d);
        float reach = std::fabs(Dot(d, l));
        for (int j = 0; j < 3; ++j) reach += std::fabs(Dot(w[j], l));
        if (!(std::fabs(Dot(t, l)) <= reach)) return false;
    }
    return true;
}

bool TestBoxBox(const float a[3], const float b[3], const CMatrix3x3& r, const C3DVector& t) {
    const float tv[3] = {t.x, t.y, t.z};
    float ar[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) ar[i][j] = std::fabs(r(i, j));
    auto separated = [](float ra, float rb, float proj) { return (ra + rb) * (ra + rb) < proj * proj; };
    for (int i = 0; i < 3; ++i)
        if (separated(a[i], b[0] * ar[i][0] + b[1] * ar[i][1] + b[2] * ar[i][2], tv[i])) return false;
    for (int j = 0; j < 3; ++j) {
        const float proj = tv[0] * r(0, j) + tv[1] * r(1, j) + tv[2] * r(2, j);
        if (separated(a[0] * ar[0][j] + a[1] * ar[1][j] + a[2] * ar[2][j], b[j], proj)) return false;
    }
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            const float proj = tv[i2] * r(i1, j) - tv[i1] * r(i2, j);
            const float ra = a[i1] * ar[i2][j] + a[i2] * ar[i1][j];
            const float rb = b[j1] * ar[i][j2] + b[j2] * ar[i][j1];
            if (separated(ra, rb, proj)) return false;
        }
    }
    return true;
}

bool TestBoxBoxFrames(CFrame* frameA, const COrientedBox& boxA, CFrame* frameB, const COrientedBox& boxB) {
    if (!frameA->m_worldValid) frameA->UpdateWorld();
    if (!frameB->m_worldValid) frameB->UpdateWorld();
    const CMatrix3x3 axesA(boxA.axis[0], boxA.axis[1], boxA.axis[2]);
    const CMatrix3x3 axesB(boxB.axis[0], boxB.axis[1], boxB.axis[2]);
    CQuaternion qAxesB;
    qAxesB.SetMatrix(axesB);
    const CQuaternion q = frameA->m_worldRotation.MultiplyConjugate(frameB->m_worldRotation.Multiply(qAxesB));
    CMatrix3x3 qm;
    qm.SetQuaternion(q);
    const CMatrix3x3 r = axesA.TransposeMultiply(qm);
    const C3DVector inA = frameA->TransformFromRoot(frameB->TransformToRoot(boxB.centre)) - boxA.centre;
    const C3DVector t = axesA.TransposeTransform(inA);
    const float s = Guard((1.0f / frameA->m_worldScale) * Guard(frameB->m_worldScale));
    if (!SpheresOverlap(C3DVector(), boxA.radius, t, boxB.radius * s)) return false;
    const float b[3] = {boxB.extent[0] * s, boxB.extent[1] * s, boxB.extent[2] * s};
    return TestBoxBox(boxA.extent, b, r, t);
}

bool TestSegmentAABB(const C3DVector& s, const C3DVector& e, const CBoundingBox& box) {
    auto outcode = [&](const C3DVector& p) {
        uint32_t c = 0;
        if (p.x < box.min.x) c |= 1;
        if (p.x > box.max.x) c |= 2;
        if (p.y < box.min.y) c |= 4;
        if (p.y > box.max.y) c |= 8;
        if (p.z < box.min.z) c |= 16;
        if (p.z > box.max.z) c |= 32;
        return c;
    };
    const uint32_t cs = outcode(s), ce = outcode(e);
    if (cs & ce) return false;
    if (cs == 0 && ce == 0) return true;
    const C3DVector d = e - s;
    const C3DVector t = (s + e) - (box.min + box.max);
    const C3DVector z = box.max - box.min;
    if (!(std::fabs(t.z * d.y - t.y * d.z) <= std::fabs(z.y * d.z) + std::fabs(z.z * d.y) + 0.0f)) return false;
    if (!(std::fabs(t.x * d.z - t.z * d.x) <= std::fabs(z.z * d.x) + std::fabs(z.x * d.z) + 0.0f)) return false;
    if (!(std::fabs(t.y * d.x - t.x * d.y) <= std::fabs(z.y * d.x) + std::fabs(z.x * d.y) + 0.0f)) return false;
    if (!(std::fabs(Dot(t, d)) <=
          std::fabs(z.x * d.x) + std::fabs(z.y * d.y) + std::fabs(z.z * d.z) + LengthSquared(d)))
        return false;
    return true;
}

bool PointInPlanes(const C3DVector& p, std::span<const CPlane> planes) {
    for (const CPlane& plane : planes)
        if (!(Dot(plane.normal, p) - plane.distance >= 0.0f)) return false;
    return true;
}

bool SphereInsidePlanes(const C3DVector& centre, float r, std::span<const CPlane> planes) {
    for (const CPlane& plane : planes)
        if (!(Dot(plane.normal, centre) - plane.distance >= r)) return false;
    return true;
}

bool SphereTouchesPlanes(const C3DVector& centre, float r, std::span<const CPlane> planes) {
    for (const CPlane& plane : planes)
        if (!(Dot(plane.normal, centre) - plane.distance >= -r)) return false;
    return true;
}
