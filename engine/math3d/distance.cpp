#include "engine/math3d/distance.h"

#include <cmath>

#include "engine/math3d/closest.h"

namespace {

constexpr float kParallel = 1e-5f;

// The quadratic form of two linear components A = (O0, D0), B = (O1, D1).
struct Pair {
    float a00, a01, a11, b0, b1, c, det;

    Pair(const CSegmentParam& a, const CSegmentParam& b) {
        const C3DVector k = a.origin - b.origin;
        a00 = Dot(a.direction, a.direction);
        a01 = -Dot(a.direction, b.direction);
        a11 = Dot(b.direction, b.direction);
        b0 = Dot(k, a.direction);
        b1 = -Dot(k, b.direction);
        c = Dot(k, k);
        det = std::fabs(a00 * a11 - a01 * a01);
    }
    float S() const { return a01 * b1 - a11 * b0; }
    float T() const { return a01 * b0 - a00 * b1; }
    float Q(float s, float t) const { return s * (a00 * s + a01 * t + 2 * b0) + t * (a01 * s + a11 * t + 2 * b1) + c; }
};

float Result(float sq) { return std::sqrt(std::fabs(sq)); }

// A component of zero length has every parameter at 0: no division by zero.
float Ratio(float numerator, float denominator) { return denominator == 0.0f ? 0.0f : numerator / denominator; }

}  // namespace

float DistancePointTriangle(const C3DVector& p, const CTriangleParam& triangle, float& s, float& t) {
    return Result(PointTriangleDistanceSq(p, triangle, s, t));
}

float DistanceLineLine(const CSegmentParam& a, const CSegmentParam& b, float& s, float& t) {
    const Pair q(a, b);
    if (q.det >= kParallel) {
        const float inv = 1.0f / q.det;
        s = q.S() * inv;
        t = q.T() * inv;
        return Result(q.Q(s, t));
    }
    s = Ratio(-q.b0, q.a00);
    t = 0.0f;
    return Result(q.b0 * s + q.c);
}

float DistanceLineRay(const CSegmentParam& a, const CSegmentParam& b, float& s, float& t) {
    const Pair q(a, b);
    if (q.det >= kParallel && q.T() >= 0.0f) {
        const float inv = 1.0f / q.det;
        s = q.S() * inv;
        t = q.T() * inv;
        return Result(q.Q(s, t));
    }
    s = Ratio(-q.b0, q.a00);
    t = 0.0f;
    return Result(q.b0 * s + q.c);
}

float DistanceLineSegment(const CSegmentParam& a, const CSegmentParam& b, float& s, float& t) {
    const Pair q(a, b);
    if (q.det >= kParallel && q.T() >= 0.0f) {
        if (q.T() > q.det) {
            t = 1.0f;
            s = Ratio(-(q.a01 + q.b0), q.a00);
            return Result(q.a11 + q.c + 2 * q.b1 + (q.a01 + q.b0) * s);
        }
        const float inv = 1.0f / q.det;
        s = q.S() * inv;
        t = q.T() * inv;
        return Result(q.Q(s, t));
    }
    s = Ratio(-q.b0, q.a00);
    t = 0.0f;
    return Result(q.b0 * s + q.c);
}

float DistanceRayRay(const CSegmentParam& a, const CSegmentParam& b, float& s, float& t) {
    const Pair q(a, b);
    if (q.det >= kParallel) {
        const float S = q.S(), T = q.T();
        if (S >= 0.0f && T >= 0.0f) {
            const float inv = 1.0f / q.det;
            s = S * inv;
            t = T * inv;
        } else if (S >= 0.0f) {
            t = 0.0f;
            s = q.b0 >= 0.0f ? 0.0f : Ratio(-q.b0, q.a00);
        } else if (T >= 0.0f || q.b0 >= 0.0f) {
            s = 0.0f;
            t = q.b1 >= 0.0f ? 0.0f : Ratio(-q.b1, q.a11);
        } else {
            s = Ratio(-q.b0, q.a00);
            t = 0.0f;
        }
        return Result(q.Q(s, t));
    }
    if (q.a01 <= 0.0f) {  // acute
        if (q.b0 >= 0.0f) {
            s = 0.0f;
            t = Ratio(-q.b1, q.a11);
        } else {
            s = Ratio(-q.b0, q.a00);
            t = 0.0f;
        }
    } else {
        t = 0.0f;
        s = q.b0 >= 0.0f ? 0.0f : Ratio(-q.b0, q.a00);
    }
    return Result(q.Q(s, t));
}

float DistanceRaySegment(const CSegmentParam& a, const CSegmentParam& b, float& s, float& t) {
    const Pair q(a, b);
    auto edgeS0 = [&] {
        s = 0.0f;
        if (q.b1 >= 0.0f)
            t = 0.0f;
        else if (-q.b1 >= q.a11)
            t = 1.0f;
        else
            t = Ratio(-q.b1, q.a11);
    };
    auto edgeT1 = [&] {
        t = 1.0f;
        const float m = q.a01 + q.b0;
        s = m >= 0.0f ? 0.0f : Ratio(-m, q.a00);
    };
    auto edgeT0 = [&] {
        t = 0.0f;
        s = q.b0 >= 0.0f ? 0.0f : Ratio(-q.b0, q.a00);
    };
    if (q.det >= kParallel) {
        const float S = q.S(), T = q.T();
        if (S >= 0.0f) {
            if (T < 0.0f) {
                edgeT0();
            } else if (T <= q.det) {
                const float inv = 1.0f / q.det;
                s = S * inv;
                t = T * inv;
            } else {
                edgeT1();
            }
        } else if (T > q.det && q.a01 + q.b0 < 0.0f) {
            t = 1.0f;
            s = Ratio(-(q.a01 + q.b0), q.a00);
        } else if (T <= 0.0f && q.b0 < 0.0f) {
            s = Ratio(-q.b0, q.a00);
            t = 0.0f;
        } else {
            edgeS0();
        }
        return Result(q.Q(s, t));
    }
    if (q.a01 > 0.0f)
        edgeT0();
    else
        edgeT1();
    return Result(q.Q(s, t));
}

float DistanceSegmentSegment(const CSegmentParam& a, const CSegmentParam& b, float& s, float& t) {
    const Pair q(a, b);
    const float a00 = q.a00, a01 = q.a01, a11 = q.a11, b0 = q.b0, b1 = q.b1, c = q.c, det = q.det;
    float sq = 0.0f;

    // A segment of length 0 is a point: measure the point against the other
    // segment (the parallel rules below would take the wrong end).
    if (a00 == 0.0f || a11 == 0.0f) {
        s = a00 == 0.0f ? 0.0f : Clamp(-b0 / a00, 0.0f, 1.0f);
        t = a00 != 0.0f || a11 == 0.0f ? 0.0f : Clamp(-b1 / a11, 0.0f, 1.0f);
        return Result(q.Q(s, t));
    }

    // The four edges of the unit square of (s, t).
    auto edgeT1 = [&] {
        t = 1.0f;
        const float m = a01 + b0;
        if (m >= 0.0f) {
            s = 0.0f;
            sq = a11 + 2 * b1 + c;
        } else if (-m >= a00) {
            s = 1.0f;
            sq = a00 + a11 + c + 2 * (b1 + m);
        } else {
            s = -m / a00;
            sq = m * s + a11 + 2 * b1 + c;
        }
    };
    auto edgeT0 = [&] {
        t = 0.0f;
        if (b0 >= 0.0f) {
            s = 0.0f;
            sq = c;
        } else if (-b0 >= a00) {
            s = 1.0f;
            sq = a00 + 2 * b0 + c;
        } else {
            s = -b0 / a00;
            sq = b0 * s + c;
        }
    };
    auto edgeS1 = [&] {
        s = 1.0f;
        const float m = a01 + b1;
        if (m >= 0.0f) {
            t = 0.0f;
            sq = a00 + 2 * b0 + c;
        } else if (-m >= a11) {
            t = 1.0f;
            sq = a00 + a11 + c + 2 * (b0 + m);
        } else {
            t = -m / a11;
            sq = m * t + a00 + 2 * b0 + c;
        }
    };
    auto edgeS0 = [&] {
        s = 0.0f;
        if (b1 >= 0.0f) {
            t = 0.0f;
            sq = c;
        } else if (-b1 >= a11) {
            t = 1.0f;
            sq = a11 + 2 * b1 + c;
        } else {
            t = -b1 / a11;
            sq = b1 * t + c;
        }
    };

    if (det >= kParallel) {
        const float S = q.S(), T = q.T();
        if (S >= 0.0f && S <= det) {
            if (T >= 0.0f && T <= det) {
                const float inv = 1.0f / det;
                s = S * inv;
                t = T * inv;
                sq = q.Q(s, t);
            } else if (T > det) {
                edgeT1();
            } else {
                edgeT0();
            }
        } else if (S > det) {
            if (T >= 0.0f && T <= det) {
                edgeS1();
            } else if (T > det) {
                if (-(a01 + b0) <= a00)
                    edgeT1();
                else
                    edgeS1();
            } else {
                if (-b0 < a00)
                    edgeT0();
                else
                    edgeS1();
            }
        } else {
            if (T >= 0.0f && T <= det) {
                edgeS0();
            } else if (T > det) {
                if (a01 + b0 < 0.0f)
                    edgeT1();
                else
                    edgeS0();
            } else {
                if (b0 < 0.0f)
                    edgeT0();
                else
                    edgeS0();
            }
        }
        return Result(sq);
    }

    if (a01 > 0.0f) {  // parallel, opposite directions
        if (b0 >= 0.0f) {
            s = 0.0f;
            t = 0.0f;
            sq = c;
        } else if (-b0 <= a00) {
            s = -b0 / a00;
            t = 0.0f;
            sq = b0 * s + c;
        } else {
            s = 1.0f;
            const float m = a00 + b0;
            if (-m >= a01) {
                t = 1.0f;
                sq = a00 + a11 + c + 2 * (a01 + b0 + b1);
            } else {
                t = -m / a01;
                sq = a00 + 2 * b0 + c + t * (a11 * t + 2 * (a01 + b1));
            }
        }
    } else {  // parallel, same direction
        if (-b0 >= a00) {
            s = 1.0f;
            t = 0.0f;
            sq = a00 + 2 * b0 + c;
        } else if (b0 <= 0.0f) {
            s = -b0 / a00;
            t = 0.0f;
            sq = b0 * s + c;
        } else {
            s = 0.0f;
            if (b0 >= -a01) {
                t = 1.0f;
                sq = a11 + 2 * b1 + c;
            } else {
                t = -b0 / a01;
                sq = c + t * (2 * b1 + a11 * t);
            }
        }
    }
    return Result(sq);
}

float DistanceSegmentTriangle(const CSegmentParam& segment, const CTriangleParam& tri, float& rOut, float& sOut,
                              float& tOut) {
    const C3DVector& O = segment.origin;
    const C3DVector& D = segment.direction;
    const C3DVector K = tri.origin - O;
    const float a00 = Dot(D, D), a01 = -Dot(D, tri.edge0), a02 = -Dot(D, tri.edge1);
    const float a11 = Dot(tri.edge0, tri.edge0), a12 = Dot(tri.edge0, tri.edge1), a22 = Dot(tri.edge1, tri.edge1);
    const float b0 = -Dot(K, D), b1 = Dot(K, tri.edge0), b2 = Dot(K, tri.edge1);
    const float c = Dot(K, K);
    const float c00 = a11 * a22 - a12 * a12;
    const float c01 = a02 * a12 - a01 * a22;
    const float c02 = a01 * a12 - a02 * a11;
    const float det = a00 * c00 + a01 * c01 + a02 * c02;

    bool have = false;
    float best = 0.0f;
    auto offer = [&](float dist, float r, float s, float t) {
        if (have && !(dist < best)) return;
        have = true;
        best = dist;
        rOut = r;
        sOut = s;
        tOut = t;
    };
    // The triangle's edges as segments: s = 0, t = 0 and s + t = 1.
    auto edgeS0 = [&] {
        float r = 0.0f, u = 0.0f;
        const float dist = DistanceSegmentSegment(segment, CSegmentParam{tri.origin, tri.edge1}, r, u);
        offer(dist, r, 0.0f, u);
    };
    auto edgeT0 = [&] {
        float r = 0.0f, u = 0.0f;
        const float dist = DistanceSegmentSegment(segment, CSegmentParam{tri.origin, tri.edge0}, r, u);
        offer(dist, r, u, 0.0f);
    };
    auto edgeHypotenuse = [&] {
        float r = 0.0f, u = 0.0f;
        const float dist =
            DistanceSegmentSegment(segment, CSegmentParam{tri.origin + tri.edge0, tri.edge1 - tri.edge0}, r, u);
        offer(dist, r, 1.0f - u, u);
    };
    auto start = [&] {
        float s = 0.0f, t = 0.0f;
        const float dist = DistancePointTriangle(O, tri, s, t);
        offer(dist, 0.0f, s, t);
    };
    auto end = [&] {
        float s = 0.0f, t = 0.0f;
        const float dist = DistancePointTriangle(O + D, tri, s, t);
        offer(dist, 1.0f, s, t);
    };

    if (std::fabs(det) >= kParallel) {
        const float c11 = a00 * a22 - a02 * a02;
        const float c12 = a01 * a02 - a00 * a12;
        const float c22 = a00 * a11 - a01 * a01;
        const float inv = 1.0f / det;
        const float r = -(c00 * b0 + c01 * b1 + c02 * b2) * inv;
        const float s = -(c01 * b0 + c11 * b1 + c12 * b2) * inv;
        const float t = -(c02 * b0 + c12 * b1 + c22 * b2) * inv;
        const bool inside = s >= 0.0f && t >= 0.0f && s + t <= 1.0f;
        if (inside && r >= 0.0f && r <= 1.0f) {
            rOut = r;
            sOut = s;
            tOut = t;
            const float sq = r * (a00 * r + a01 * s + a02 * t + 2 * b0) + s * (a01 * r + a11 * s + a12 * t + 2 * b1) +
                             t * (a02 * r + a12 * s + a22 * t + 2 * b2) + c;
            return Result(sq);
        }
        if (!inside) {
            if (s + t <= 1.0f) {
                if (s < 0.0f) edgeS0();
                if (t < 0.0f) edgeT0();
            } else {
                if (s < 0.0f)
                    edgeS0();
                else if (t < 0.0f)
                    edgeT0();
                edgeHypotenuse();
            }
        }
        if (r < 0.0f)
            start();
        else if (r > 1.0f)
            end();
        return best;
    }

    edgeT0();
    edgeS0();
    edgeHypotenuse();
    start();
    end();
    return best;
}
