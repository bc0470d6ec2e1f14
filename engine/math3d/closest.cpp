#include "engine/math3d/closest.h"

#include <cmath>

#include "engine/math3d/distance.h"
#include "engine/math3d/intersect.h"

C3DVector ClosestPointOnLine(const C3DVector& p, const C3DVector& a, const C3DVector& b) {
    const C3DVector d = a - b;
    return a + d * (Dot(d, p - a) / Dot(d, d));
}

C3DVector ClosestPointOnSegment(const C3DVector& p, const C3DVector& a, const C3DVector& b) {
    const float length = Length(b - a);
    if (length == 0.0f) return a;
    const C3DVector u = (b - a) * (1.0f / length);
    float h = Dot(u, p - a);
    if (!(h >= 0.0f)) h = 0.0f;
    if (h > length) h = length;
    return a + u * h;
}

C3DVector ProjectPointOnPlane(const C3DVector& p, const C3DVector& n, const C3DVector& q) {
    const float nn = Dot(n, n);
    if (nn == 0.0f) return p;
    return p - n * (Dot(n, p - q) / nn);
}

C3DVector ProjectPointOnPlaneEq(const C3DVector& p, const C3DVector& n, float d) {
    const float nn = Dot(n, n);
    if (nn == 0.0f) return p;
    return p + n * ((d - Dot(n, p)) / nn);
}

float DistancePointLineSq(const C3DVector& p, const C3DVector& a, const C3DVector& b) {
    return LengthSquared(ClosestPointOnLine(p, a, b) - p);
}

float DistancePointLine(const C3DVector& p, const C3DVector& a, const C3DVector& b) {
    return std::sqrt(DistancePointLineSq(p, a, b));
}

float DistancePointSegmentSq(const C3DVector& p, const C3DVector& a, const C3DVector& b) {
    return LengthSquared(ClosestPointOnSegment(p, a, b) - p);
}

float DistancePointSegment(const C3DVector& p, const C3DVector& a, const C3DVector& b) {
    return std::sqrt(DistancePointSegmentSq(p, a, b));
}

bool SphereTouchesLine(const C3DVector& a, const C3DVector& b, const C3DVector& centre, float radius) {
    return DistancePointLineSq(centre, a, b) < radius * radius;
}

bool SphereTouchesSegment(const C3DVector& a, const C3DVector& b, const C3DVector& centre, float radius) {
    return DistancePointSegmentSq(centre, a, b) < radius * radius;
}

namespace {

// Nearest point of a flat triangle: the nearest of its three sides.
float DegenerateTriangleDistanceSq(const C3DVector& p, const CTriangleParam& tri, float& s, float& t) {
    const C3DVector v0 = tri.origin, v1 = tri.origin + tri.edge0, v2 = tri.origin + tri.edge1;
    struct Side {
        C3DVector a, b;
        int kind;  // 0: t = 0 (V0-V1), 1: s = 0 (V0-V2), 2: s + t = 1 (V1-V2)
    } sides[3] = {{v0, v1, 0}, {v0, v2, 1}, {v1, v2, 2}};
    float best = -1.0f;
    for (const Side& side : sides) {
        const C3DVector c = ClosestPointOnSegment(p, side.a, side.b);
        const float dist = LengthSquared(c - p);
        if (best >= 0.0f && !(dist < best)) continue;
        best = dist;
        const float length = LengthSquared(side.b - side.a);
        const float u = length > 0.0f ? std::sqrt(LengthSquared(c - side.a) / length) : 0.0f;
        s = side.kind == 0 ? u : (side.kind == 1 ? 0.0f : 1.0f - u);
        t = side.kind == 0 ? 0.0f : u;
    }
    return best;
}

}  // namespace

float PointTriangleDistanceSq(const C3DVector& p, const CTriangleParam& tri, float& sOut, float& tOut) {
    const C3DVector D = tri.origin - p;
    const float a = Dot(tri.edge0, tri.edge0);
    const float b = Dot(tri.edge0, tri.edge1);
    const float c = Dot(tri.edge1, tri.edge1);
    const float d = Dot(tri.edge0, D);
    const float e = Dot(tri.edge1, D);
    const float f = Dot(D, D);
    const float det = std::fabs(a * c - b * b);
    float s = b * e - c * d;
    float t = b * d - a * e;
    float sq;
    auto quadratic = [&] { return s * (a * s + b * t + 2 * d) + t * (b * s + c * t + 2 * e) + f; };
    // Along the edge t = 0, and along the edge s = 0.
    auto edgeT0 = [&] {
        t = 0.0f;
        if (d >= 0.0f) {
            s = 0.0f;
            sq = f;
        } else if (a <= -d) {
            s = 1.0f;
            sq = a + 2 * d + f;
        } else {
            s = -d / a;
            sq = f - d * (d / a);
        }
    };
    auto edgeS0 = [&] {
        s = 0.0f;
        if (e >= 0.0f) {
            t = 0.0f;
            sq = f;
        } else if (c <= -e) {
            t = 1.0f;
            sq = c + 2 * e + f;
        } else {
            t = -e / c;
            sq = f - e * (e / c);
        }
    };
    if (s + t <= det) {
        if (s >= 0.0f && t >= 0.0f) {
            if (det == 0.0f) {
                // Only a flat triangle gets here (s = t = 0): no interior to divide by.
                sq = DegenerateTriangleDistanceSq(p, tri, s, t);
            } else {
                s = s / det;
                t = t / det;
                sq = quadratic();
            }
        } else if (s >= 0.0f) {
            edgeT0();
        } else if (t >= 0.0f || d >= 0.0f) {
            edgeS0();
        } else {
            edgeT0();
        }
    } else if (s < 0.0f) {
        const float tmp0 = b + d, tmp1 = c + e;
        if (tmp1 > tmp0) {
            const float numer = tmp1 - tmp0, denom = a - 2 * b + c;
            if (numer >= denom) {
                s = 1.0f;
                t = 0.0f;
                sq = a + 2 * d + f;
            } else {
                s = numer / denom;
                t = 1.0f - s;
                sq = quadratic();
            }
        } else {
            s = 0.0f;
            if (tmp1 <= 0.0f) {
                t = 1.0f;
                sq = c + 2 * e + f;
            } else if (e >= 0.0f) {
                t = 0.0f;
                sq = f;
            } else {
                t = -e / c;
                sq = quadratic();
            }
        }
    } else if (t < 0.0f) {
        const float tmp0 = b + e, tmp1 = a + d;
        if (tmp1 > tmp0) {
            const float numer = tmp1 - tmp0, denom = a - 2 * b + c;
            if (numer >= denom) {
                t = 1.0f;
                s = 0.0f;
                sq = c + 2 * e + f;
            } else {
                t = numer / denom;
                s = 1.0f - t;
                sq = quadratic();
            }
        } else {
            t = 0.0f;
            if (tmp1 <= 0.0f) {
                s = 1.0f;
                sq = a + 2 * d + f;
            } else if (d >= 0.0f) {
                s = 0.0f;
                sq = f;
            } else {
                s = -d / a;
                sq = quadratic();
            }
        }
    } else {
        const float numer = c + e - b - d;
        if (numer <= 0.0f) {
            s = 0.0f;
            t = 1.0f;
            sq = c + 2 * e + f;
        } else {
            const float denom = a - 2 * b + c;
            if (numer >= denom) {
                s = 1.0f;
                t = 0.0f;
                sq = a + 2 * d + f;
            } else {
                s = numer / denom;
                t = 1.0f - s;
                sq = quadratic();
            }
        }
    }
    sOut = s;
    tOut = t;
    return std::fabs(sq);
}

C3DVector ClosestPointOnTriangle(const C3DVector& p, const CTriangleParam& triangle) {
    float s = 0.0f, t = 0.0f;
    PointTriangleDistanceSq(p, triangle, s, t);
    return triangle.PointAt(s, t);
}

CHitPair ClosestPointsLineLine(const C3DVector& p0, const C3DVector& p1, const C3DVector& q0, const C3DVector& q1) {
    const C3DVector a = p0 - p1;
    const C3DVector b = q0 - q1;
    const C3DVector n = Cross(a, b);
    if (Dot(n, n) <= kGeometryEpsilon) return CHitPair{p0, p0, 0};
    const CHit onQ = IntersectLinePlane(q0, q1, Cross(a, n), p0);
    const CHit onP = IntersectLinePlane(p0, p1, Cross(b, n), q0);
    return CHitPair{onP.point, onQ.point, 0};
}

CHitPair ClosestPointsSegmentSegment(const C3DVector& s0, const C3DVector& s1, const C3DVector& t0,
                                     const C3DVector& t1) {
    const float l1 = Length(s1 - s0);
    const float l2 = Length(t1 - t0);
    // A segment of length 0 is its point.
    if (l1 == 0.0f) return CHitPair{s0, ClosestPointOnSegment(s0, t0, t1), 0};
    if (l2 == 0.0f) return CHitPair{ClosestPointOnSegment(t0, s0, s1), t0, 0};
    const C3DVector u1 = (s1 - s0) * (1.0f / l1);
    const C3DVector u2 = (t1 - t0) * (1.0f / l2);
    const float k = Dot(u1, u2);
    auto onT = [&](const C3DVector& p) { return t0 + u2 * Clamp(Dot(p - t0, u2), 0.0f, l2); };
    auto onS = [&](const C3DVector& p) { return s0 + u1 * Clamp(Dot(p - s0, u1), 0.0f, l1); };

    if (std::fabs(k) < 1.0f) {
        const float den = 1.0f - k * k;
        const float s = Dot(t0 - s0, u1 - u2 * k) / den;
        const float t = Dot(s0 - t0, u2 - u1 * k) / den;
        if (s >= 0.0f && s <= l1 && t >= 0.0f && t <= l2) return CHitPair{s0 + u1 * s, t0 + u2 * t, 0};
        bool have = false;
        CHitPair best;
        float bestSq = 0.0f;
        if (s < 0.0f || s > l1) {
            const C3DVector end = s < 0.0f ? s0 : s1;
            best = CHitPair{end, onT(end), 0};
            bestSq = LengthSquared(best.second - best.first);
            have = true;
        }
        if (t < 0.0f || t > l2) {
            const C3DVector end = t < 0.0f ? t0 : t1;
            const CHitPair candidate{onS(end), end, 0};
            const float sq = LengthSquared(candidate.second - candidate.first);
            if (!have || sq < bestSq) best = candidate;
        }
        return best;
    }

    // Parallel: the middle of the overlap of T's projection with S, or the
    // nearer end of S when they do not overlap.
    const float a0 = Dot(t0 - s0, u1);
    const float a1 = Dot(t1 - s0, u1);
    const float lo = a0 < a1 ? a0 : a1;
    const float hi = a0 < a1 ? a1 : a0;
    float s;
    if (hi < 0.0f)
        s = 0.0f;
    else if (lo > l1)
        s = l1;
    else
        s = ((lo > 0.0f ? lo : 0.0f) + (hi < l1 ? hi : l1)) * 0.5f;
    s = Clamp(s, 0.0f, l1);
    const C3DVector onSegmentS = s0 + u1 * s;
    const float t = Clamp(Dot(onSegmentS - t0, u2), 0.0f, l2);
    return CHitPair{onSegmentS, t0 + u2 * t, 0};
}

CHitPair ClosestPointsSegmentTriangle(const C3DVector& s, const C3DVector& e, const C3DVector& v0,
                                      const C3DVector& v1, const C3DVector& v2) {
    const CSegmentParam segment{s, e - s};
    const CTriangleParam triangle = CTriangleParam::FromVertices(v0, v1, v2);
    float r = 0.0f, ps = 0.0f, pt = 0.0f;
    DistanceSegmentTriangle(segment, triangle, r, ps, pt);
    return CHitPair{s + (e - s) * r, triangle.PointAt(ps, pt), 0};
}

CBarycentric ComputeBarycentric(const C3DVector& p, const C3DVector& v0, const C3DVector& v1, const C3DVector& v2) {
    const C3DVector a = v1 - v0, b = v2 - v0, q = p - v0;
    // Solve in the plane of the two given coordinates.
    auto solve = [](float ax, float az, float bx, float bz, float px, float pz, CBarycentric& out) {
        const float det = ax * bz - az * bx;
        if (det == 0.0f) return false;
        out.u = (bz * px - bx * pz) / det;
        out.v = (ax * pz - az * px) / det;
        return true;
    };
    CBarycentric r;
    if (solve(a.x, a.z, b.x, b.z, q.x, q.z, r)) return r;
    if (solve(a.x, a.y, b.x, b.y, q.x, q.y, r)) return r;
    if (solve(a.z, a.y, b.z, b.y, q.z, q.y, r)) return r;
    return CBarycentric{};
}

float Clamp(float value, float low, float high) {
    if (!(value >= low)) return low;
    if (value > high) return high;
    return value;
}
