#include "engine/math3d/distance.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using DistanceFn = float (*)(const CSegmentParam&, const CSegmentParam&, float&, float&);

struct PairCase {
    const char* name;
    DistanceFn fn;
    CSegmentParam a, b;
    float distance, s, t;
};

TEST(Distance, LinearComponentFamily) {
    // A along x from the origin; B along z through (2, 1, -3): the lines come
    // closest at s = 2, t = 3, one unit apart.
    const CSegmentParam a{C3DVector(0, 0, 0), C3DVector(1, 0, 0)};
    const CSegmentParam b{C3DVector(2, 1, -3), C3DVector(0, 0, 1)};
    const CSegmentParam bBehind{C3DVector(-2, 1, -3), C3DVector(0, 0, 1)};
    const float r5 = std::sqrt(5.0f), r6 = std::sqrt(6.0f);
    const PairCase cases[] = {
        {"line-line", DistanceLineLine, a, b, 1, 2, 3},
        {"line-ray", DistanceLineRay, a, b, 1, 2, 3},
        {"line-segment: t clamped to 1", DistanceLineSegment, a, b, r5, 2, 1},
        {"ray-ray", DistanceRayRay, a, b, 1, 2, 3},
        {"ray-ray: s < 0 gives the edge s = 0", DistanceRayRay, a, bBehind, r5, 0, 3},
        {"ray-segment: t clamped", DistanceRaySegment, a, b, r5, 2, 1},
        {"segment-segment: corner s = 1, t = 1", DistanceSegmentSegment, a, b, r6, 1, 1},
        {"line-line parallel", DistanceLineLine, a, {C3DVector(3, 1, 0), C3DVector(2, 0, 0)}, 1, 3, 0},
        // A line of zero length is its point; nothing is divided by zero.
        {"line-line, A a point", DistanceLineLine, {C3DVector(0, 1, 0), C3DVector(0, 0, 0)}, a, 1, 0, 0},
        {"ray-ray, both points", DistanceRayRay, {C3DVector(0, 3, 4), C3DVector(0, 0, 0)},
         {C3DVector(0, 0, 0), C3DVector(0, 0, 0)}, 5, 0, 0},
    };
    for (const PairCase& c : cases) {
        float s = -9, t = -9;
        EXPECT_NEAR(c.fn(c.a, c.b, s, t), c.distance, 1e-5f) << c.name;
        EXPECT_NEAR(s, c.s, 1e-5f) << c.name;
        EXPECT_NEAR(t, c.t, 1e-5f) << c.name;
    }
}

TEST(Distance, SegmentSegmentRegions) {
    const CSegmentParam a{C3DVector(-1, 0, 0), C3DVector(2, 0, 0)};       // x from -1 to 1
    const CSegmentParam aLeft{C3DVector(-3, 0, 0), C3DVector(2, 0, 0)};   // x from -3 to -1
    const CSegmentParam aRight{C3DVector(1, 0, 0), C3DVector(2, 0, 0)};   // x from 1 to 3
    const CSegmentParam b{C3DVector(0, -1, 1), C3DVector(0, 2, 0)};       // y from -1 to 1 at z 1
    const CSegmentParam bLow{C3DVector(0, -3, 1), C3DVector(0, 2, 0)};    // y from -3 to -1
    const CSegmentParam bHigh{C3DVector(0, 1, 1), C3DVector(0, 2, 0)};    // y from 1 to 3
    const float r2 = std::sqrt(2.0f), r3 = std::sqrt(3.0f);
    const PairCase cases[] = {
        {"interior", nullptr, a, b, 1, 0.5f, 0.5f},
        {"crossing", nullptr, a, {C3DVector(0, -1, 0), C3DVector(0, 2, 0)}, 0, 0.5f, 0.5f},
        {"edge t = 1", nullptr, a, bLow, r2, 0.5f, 1},
        {"edge t = 0", nullptr, a, bHigh, r2, 0.5f, 0},
        {"edge s = 1", nullptr, aLeft, b, r2, 1, 0.5f},
        {"edge s = 0", nullptr, aRight, b, r2, 0, 0.5f},
        {"corner s > 1, t > 1", nullptr, aLeft, bLow, r3, 1, 1},
        {"corner s > 1, t < 0", nullptr, aLeft, bHigh, r3, 1, 0},
        {"corner s < 0, t > 1", nullptr, aRight, bLow, r3, 0, 1},
        {"corner s < 0, t < 0", nullptr, aRight, bHigh, r3, 0, 0},
        // Parallel, same direction: the acute rule with b0 = -2 <= 0.
        {"parallel acute", nullptr, {C3DVector(0, 0, 0), C3DVector(2, 0, 0)}, {C3DVector(1, 1, 0), C3DVector(2, 0, 0)},
         1, 0.5f, 0},
        {"parallel acute, B behind", nullptr, {C3DVector(0, 0, 0), C3DVector(2, 0, 0)},
         {C3DVector(-3, 1, 0), C3DVector(2, 0, 0)}, r2, 0, 1},
        {"parallel acute, B ahead", nullptr, {C3DVector(0, 0, 0), C3DVector(2, 0, 0)},
         {C3DVector(3, 1, 0), C3DVector(2, 0, 0)}, r2, 1, 0},
        // Opposite directions: B runs from x = 3 back to x = 1.
        {"parallel obtuse", nullptr, {C3DVector(0, 0, 0), C3DVector(2, 0, 0)},
         {C3DVector(3, 1, 0), C3DVector(-2, 0, 0)}, 1, 1, 0.5f},
        {"parallel obtuse, B before", nullptr, {C3DVector(0, 0, 0), C3DVector(2, 0, 0)},
         {C3DVector(-1, 1, 0), C3DVector(-2, 0, 0)}, r2, 0, 0},
        // A segment of length 0 is its point.
        {"zero-length A", nullptr, {C3DVector(1, 1, 0), C3DVector(0, 0, 0)}, {C3DVector(0, 0, 0), C3DVector(2, 0, 0)},
         1, 0, 0.5f},
        {"zero-length B", nullptr, {C3DVector(0, 0, 0), C3DVector(2, 0, 0)}, {C3DVector(1, 1, 0), C3DVector(0, 0, 0)},
         1, 0.5f, 0},
        {"both zero-length", nullptr, {C3DVector(0, 0, 0), C3DVector(0, 0, 0)},
         {C3DVector(3, 4, 0), C3DVector(0, 0, 0)}, 5, 0, 0},
    };
    for (const PairCase& c : cases) {
        float s = -9, t = -9;
        EXPECT_NEAR(DistanceSegmentSegment(c.a, c.b, s, t), c.distance, 1e-5f) << c.name;
        EXPECT_NEAR(s, c.s, 1e-5f) << c.name;
        EXPECT_NEAR(t, c.t, 1e-5f) << c.name;
    }
}

TEST(Distance, SegmentTriangleCases) {
    const CTriangleParam tri = CTriangleParam::FromVertices(C3DVector(0, 0, 0), C3DVector(1, 0, 0), C3DVector(0, 1, 0));
    struct Case {
        const char* name;
        CSegmentParam seg;
        float distance, r, s, t;
    } cases[] = {
        {"pierces", {C3DVector(0.25f, 0.25f, 1), C3DVector(0, 0, -2)}, 0, 0.5f, 0.25f, 0.25f},
        {"nearest at its start", {C3DVector(0.2f, 0.2f, 1), C3DVector(0, 0, 1)}, 1, 0, 0.2f, 0.2f},
        {"nearest at its end", {C3DVector(0.2f, 0.2f, 3), C3DVector(0, 0, -2)}, 1, 1, 0.2f, 0.2f},
        {"beside edge s = 0", {C3DVector(-1, 0.5f, -1), C3DVector(0, 0, 2)}, 1, 0.5f, 0, 0.5f},
        {"beside edge t = 0", {C3DVector(0.5f, -1, -1), C3DVector(0, 0, 2)}, 1, 0.5f, 0.5f, 0},
        {"beside the hypotenuse", {C3DVector(1, 1, -1), C3DVector(0, 0, 2)}, std::sqrt(0.5f), 0.5f, 0.5f, 0.5f},
        // In the triangle's plane: the edges and both ends are measured.
        {"in the plane", {C3DVector(2, -1, 0), C3DVector(0, 2, 0)}, 1, 0.5f, 1, 0},
        // Parallel above the interior: the start comes first among equals.
        {"parallel above", {C3DVector(0.1f, 0.1f, 1), C3DVector(0.2f, 0, 0)}, 1, 0, 0.1f, 0.1f},
    };
    for (const Case& c : cases) {
        float r = -9, s = -9, t = -9;
        EXPECT_NEAR(DistanceSegmentTriangle(c.seg, tri, r, s, t), c.distance, 1e-5f) << c.name;
        EXPECT_NEAR(r, c.r, 1e-5f) << c.name;
        EXPECT_NEAR(s, c.s, 1e-5f) << c.name;
        EXPECT_NEAR(t, c.t, 1e-5f) << c.name;
    }
    float s = 0, t = 0;
    EXPECT_NEAR(DistancePointTriangle(C3DVector(2, 0, 0), tri, s, t), 1.0f, 1e-6f);
}

}  // namespace
