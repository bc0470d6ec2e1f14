#include "engine/math3d/box.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>

namespace {

void ExpectNear(const C3DVector& a, const C3DVector& b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

COrientedBox Cube(const C3DVector& centre, float half) {
    return COrientedBox(centre, C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1), half, half, half);
}

TEST(Box, PointInBoxCountsFacesAndEdgesButNotCorners) {
    const COrientedBox unit = Cube(C3DVector(), 0.5f);
    EXPECT_NEAR(unit.radius, std::sqrt(0.75f), 1e-7f);
    struct Case {
        C3DVector p;
        bool inside;
    } cases[] = {
        {{0, 0, 0}, true},          {{0.5f, 0, 0}, true},          {{0.5001f, 0, 0}, false},
        {{0.5f, 0.5f, 0}, true},    {{0.49f, 0.49f, 0.49f}, true}, {{0, -0.6f, 0}, false},
        // The corners lie on the bounding sphere, and its test is strict.
        {{0.5f, 0.5f, 0.5f}, false}, {{-0.5f, -0.5f, -0.5f}, false}, {{0.5f, 0.5f, 0.5001f}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(PointInBox(c.p, unit), c.inside) << c.p.x << " " << c.p.y << " " << c.p.z;
    // A turned box: the corner along its own axes.
    const float r = 1.0f / std::sqrt(2.0f);
    const COrientedBox turned(C3DVector(1, 1, 1), C3DVector(r, r, 0), C3DVector(-r, r, 0), C3DVector(0, 0, 1), 1, 2, 3);
    EXPECT_TRUE(PointInBox(C3DVector(1, 1, 1) + C3DVector(r, r, 0) + C3DVector(-r, r, 0) * 2 + C3DVector(0, 0, 2.9f), turned));
    EXPECT_TRUE(PointInBox(C3DVector(1, 1, 1) + C3DVector(r, r, 0) * 0.99f, turned));
    EXPECT_FALSE(PointInBox(C3DVector(1, 1, 1) + C3DVector(r, r, 0) * 1.01f, turned));
    // A box whose radius was not kept in step rejects everything, its centre too.
    COrientedBox stale = unit;
    stale.radius = 0.0f;
    EXPECT_FALSE(PointInBox(C3DVector(0.1f, 0, 0), stale));
    EXPECT_FALSE(PointInBox(C3DVector(), stale));
}

TEST(Box, SpheresAgainstBox) {
    const COrientedBox unit = Cube(C3DVector(), 0.5f);
    EXPECT_TRUE(SphereInsideBox(C3DVector(0, 0, 0), 0.5f, unit));
    EXPECT_FALSE(SphereInsideBox(C3DVector(0.1f, 0, 0), 0.5f, unit));
    EXPECT_TRUE(SphereTouchesBox(C3DVector(1.0f, 0, 0), 0.5f, unit));  // touching counts
    EXPECT_FALSE(SphereTouchesBox(C3DVector(1.01f, 0, 0), 0.5f, unit));
    // The grown box keeps square corners: diagonally off a corner still touches.
    EXPECT_TRUE(SphereTouchesBox(C3DVector(0.9f, 0.9f, 0), 0.5f, unit));

    CHit h = SphereTouchesBoxProjection(C3DVector(2, 0, 0), 1.6f, unit);
    EXPECT_EQ(h.hit, 1);
    ExpectNear(h.point, C3DVector(0.5f, 0, 0));
    EXPECT_EQ(SphereTouchesBoxProjection(C3DVector(2, 0, 0), 1.5f, unit).hit, 0);
    EXPECT_EQ(SphereTouchesBoxProjection(C3DVector(0, 0, 0), 0.1f, unit).hit, 1);

    struct Case {
        const char* name;
        C3DVector centre;
        float r;
        uint32_t flags, expected;
        C3DVector point;
    } cases[] = {
        {"centre inside", {0.1f, 0, 0}, 0.2f, 12, kHitInside, {0.1f, 0, 0}},
        {"on a face", {0.7f, 0, 0}, 0.3f, 12, kHitFront | kHitFace, {0.5f, 0, 0}},
        {"on a face, faces off", {0.7f, 0, 0}, 0.3f, 4, 0, {0.7f, 0, 0}},
        {"off an edge, faces only", {0.7f, 0.7f, 0}, 0.3f, 8, 0, {0.7f, 0.7f, 0}},
        {"off an edge", {0.7f, 0.7f, 0}, 0.3f, 12, kHitFront | kHitEdge, {0.5f, 0.5f, 0}},
        {"too far", {0.9f, 0, 0}, 0.3f, 12, 0, {0.9f, 0, 0}},
    };
    for (const Case& c : cases) {
        const CFlagHit r = SphereBoxContact(c.centre, c.r, unit, c.flags);
        EXPECT_EQ(r.flags, c.expected) << c.name;
        ExpectNear(r.point, c.point);
    }
}

TEST(Box, SegmentsAgainstBox) {
    const COrientedBox unit = Cube(C3DVector(), 0.5f);
    struct Case {
        const char* name;
        C3DVector p0, p1;
        uint8_t enters;
        C3DVector entry;
        uint32_t clipFlags;
        C3DVector clipFirst, clipSecond;
        bool overlaps;
    } cases[] = {
        {"through +x", {2, 0.1f, 0}, {-2, 0.1f, 0}, 1, {0.5f, 0.1f, 0}, 1, {0.5f, 0.1f, 0}, {-0.5f, 0.1f, 0}, true},
        {"through -x", {-2, 0, 0.2f}, {2, 0, 0.2f}, 1, {-0.5f, 0, 0.2f}, 1, {-0.5f, 0, 0.2f}, {0.5f, 0, 0.2f}, true},
        {"through -z", {0, 0, -3}, {0, 0, 3}, 1, {0, 0, -0.5f}, 1, {0, 0, -0.5f}, {0, 0, 0.5f}, true},
        {"starts inside", {0, 0, 0}, {2, 0, 0}, 0, {0, 0, 0}, 1, {0, 0, 0}, {0.5f, 0, 0}, true},
        {"wholly inside", {0, 0, 0}, {0.2f, 0.2f, 0}, 0, {0, 0, 0}, 1, {0, 0, 0}, {0.2f, 0.2f, 0}, true},
        {"ends inside", {0, 3, 0}, {0, 0.25f, 0}, 1, {0, 0.5f, 0}, 1, {0, 0.5f, 0}, {0, 0.25f, 0}, true},
        {"misses", {2, 2, 0}, {-2, 2, 0}, 0, {2, 2, 0}, 0, {2, 2, 0}, {-2, 2, 0}, false},
        {"stops short", {2, 0, 0}, {1, 0, 0}, 0, {2, 0, 0}, 0, {2, 0, 0}, {1, 0, 0}, false},
    };
    for (const Case& c : cases) {
        const CHit e = IntersectSegmentBox(c.p0, c.p1, unit);
        EXPECT_EQ(e.hit, c.enters) << c.name;
        ExpectNear(e.point, c.entry);
        const CHitPair clip = ClipSegmentBox(c.p0, c.p1, unit);
        EXPECT_EQ(clip.flags, c.clipFlags) << c.name;
        ExpectNear(clip.first, c.clipFirst);
        ExpectNear(clip.second, c.clipSecond);
        EXPECT_EQ(TestSegmentBox(c.p0, c.p1, unit), c.overlaps) << c.name;
        const CBoundingBox aabb{C3DVector(-0.5f, -0.5f, -0.5f), C3DVector(0.5f, 0.5f, 0.5f)};
        EXPECT_EQ(TestSegmentAABB(c.p0, c.p1, aabb), c.overlaps) << c.name;
    }
}

TEST(Box, SegmentAABBShortcutsAndCrossAxes) {
    const CBoundingBox box{C3DVector(0, 0, 0), C3DVector(1, 1, 1)};
    EXPECT_TRUE(TestSegmentAABB(C3DVector(0.2f, 0.2f, 0.2f), C3DVector(0.8f, 0.9f, 0.1f), box));
    EXPECT_FALSE(TestSegmentAABB(C3DVector(2, -5, 0.5f), C3DVector(3, 5, 0.5f), box));  // both beyond max.x
    // A diagonal passing the corner (1, 1, z) by a hair.
    EXPECT_FALSE(TestSegmentAABB(C3DVector(2.001f, 0, 0.5f), C3DVector(0, 2.001f, 0.5f), box));
    EXPECT_TRUE(TestSegmentAABB(C3DVector(1.999f, 0, 0.5f), C3DVector(0, 1.999f, 0.5f), box));
    // The same diagonal against the oriented form.
    const COrientedBox obox = Cube(C3DVector(0.5f, 0.5f, 0.5f), 0.5f);
    EXPECT_FALSE(TestSegmentBox(C3DVector(2.001f, 0, 0.5f), C3DVector(0, 2.001f, 0.5f), obox));
    EXPECT_TRUE(TestSegmentBox(C3DVector(1.999f, 0, 0.5f), C3DVector(0, 1.999f, 0.5f), obox));
}

TEST(Box, SweptSphere) {
    const COrientedBox unit = Cube(C3DVector(), 0.5f);
    struct Case {
        const char* name;
        C3DVector p0, p1;
        uint32_t flags;
        C3DVector first, second;
    } cases[] = {
        {"starts inside", {0.1f, 0, 0}, {3, 0, 0}, kHitInside, {0.1f, 0, 0}, {0.1f, 0, 0}},
        {"starts overlapping", {0.7f, 0.1f, 0}, {3, 0, 0}, kHitOverlap, {1.0f, 0.1f, 0}, {0.5f, 0.1f, 0}},
        {"hits +x", {3, 0.2f, 0}, {0, 0.2f, 0}, kHitFace, {1.0f, 0.2f, 0}, {0.5f, 0.2f, 0}},
        {"hits -y", {0.1f, -4, 0.1f}, {0.1f, 4, 0.1f}, kHitFace, {0.1f, -1.0f, 0.1f}, {0.1f, -0.5f, 0.1f}},
        {"misses", {3, 2, 0}, {-3, 2, 0}, 0, {-3, 2, 0}, {-3, 2, 0}},
        {"stops short", {3, 0, 0}, {1.5f, 0, 0}, 0, {1.5f, 0, 0}, {1.5f, 0, 0}},
    };
    for (const Case& c : cases) {
        const CHitPair r = SweepSphereBox(c.p0, c.p1, 0.5f, unit);
        EXPECT_EQ(r.flags, c.flags) << c.name;
        ExpectNear(r.first, c.first);
        ExpectNear(r.second, c.second);
    }
}

// Separation checked independently: the eight corners of both boxes projected
// on each of the fifteen candidate axes.
struct Rng {
    uint32_t state = 12345;
    float Next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    }
};

TEST(Box, BoxBoxAgainstCornerProjections) {
    Rng rng;
    int soleSeparator[15] = {};
    int checked = 0;
    for (int iter = 0; iter < 20000; ++iter) {
        const float a[3] = {0.2f + rng.Next(), 0.2f + rng.Next(), 0.2f + rng.Next()};
        const float b[3] = {0.2f + rng.Next(), 0.2f + rng.Next(), 0.2f + rng.Next()};
        const CQuaternion q(C3DVector(rng.Next() - 0.5f, rng.Next() - 0.5f, rng.Next() - 0.5f), 6.3f * rng.Next());
        CMatrix3x3 r;
        r.SetQuaternion(q);
        const C3DVector t((rng.Next() - 0.5f) * 6, (rng.Next() - 0.5f) * 6, (rng.Next() - 0.5f) * 6);

        C3DVector axes[15];
        const C3DVector ea[3] = {C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1)};
        for (int i = 0; i < 3; ++i) axes[i] = ea[i];
        for (int j = 0; j < 3; ++j) axes[3 + j] = r.GetColumn(j);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) axes[6 + 3 * i + j] = Cross(ea[i], r.GetColumn(j));
        int separating = 0, which = -1;
        bool ambiguous = false;
        for (int k = 0; k < 15; ++k) {
            const float len = Length(axes[k]);
            if (len < 1e-3f) {
                ambiguous = true;
                break;
            }
            const C3DVector l = axes[k] * (1.0f / len);
            float minA = 1e30f, maxA = -1e30f, minB = 1e30f, maxB = -1e30f;
            for (int c = 0; c < 8; ++c) {
                const float sx = (c & 1) ? 1.0f : -1.0f, sy = (c & 2) ? 1.0f : -1.0f, sz = (c & 4) ? 1.0f : -1.0f;
                const float pa = Dot(C3DVector(sx * a[0], sy * a[1], sz * a[2]), l);
                const C3DVector cb = t + r.GetColumn(0) * (sx * b[0]) + r.GetColumn(1) * (sy * b[1]) +
                                     r.GetColumn(2) * (sz * b[2]);
                const float pb = Dot(cb, l);
                minA = std::min(minA, pa);
                maxA = std::max(maxA, pa);
                minB = std::min(minB, pb);
                maxB = std::max(maxB, pb);
            }
            const float gap = std::max(minB - maxA, minA - maxB);
            if (std::fabs(gap) < 1e-3f) ambiguous = true;
            if (gap > 0.0f) {
                ++separating;
                which = k;
            }
        }
        if (ambiguous) continue;
        ++checked;
        EXPECT_EQ(TestBoxBox(a, b, r, t), separating == 0) << "iteration " << iter;
        if (separating == 1) ++soleSeparator[which];
    }
    EXPECT_GT(checked, 15000);
    for (int k = 0; k < 15; ++k) EXPECT_GT(soleSeparator[k], 0) << "axis " << k << " never separated alone";
}

TEST(Box, BoxBoxTouchingAndThroughFrames) {
    const float unit[3] = {0.5f, 0.5f, 0.5f};
    const CMatrix3x3 identity;
    EXPECT_TRUE(TestBoxBox(unit, unit, identity, C3DVector(1.0f, 0, 0)));
    EXPECT_FALSE(TestBoxBox(unit, unit, identity, C3DVector(1.0001f, 0, 0)));

    // Two unit cubes in frames: B's frame turned 45 degrees about z and scaled 2.
    CFrame fa(CFrame::s_pRootFrame, C3DVector(10, 0, 0), CQuaternion(), 1.0f);
    CFrame fb(CFrame::s_pRootFrame, C3DVector(12, 0, 0), CQuaternion(C3DVector(0, 0, 1), 0.785398f), 2.0f);
    const COrientedBox box = Cube(C3DVector(), 0.5f);
    // B reaches sqrt(2) back along x from x = 12: 10.586 < 10.5? no; they are apart.
    EXPECT_FALSE(TestBoxBoxFrames(&fa, box, &fb, box));
    fb.SetPosition(CFrame::s_pRootFrame, C3DVector(11.8f, 0, 0));  // B's corner reaches 10.386
    EXPECT_TRUE(TestBoxBoxFrames(&fa, box, &fb, box));
    EXPECT_TRUE(TestBoxBoxFrames(&fb, box, &fa, box));
}

TEST(Box, PlaneLists) {
    // The unit cube as six inward planes.
    const CPlane cube[6] = {
        {C3DVector(1, 0, 0), -0.5f}, {C3DVector(-1, 0, 0), -0.5f}, {C3DVector(0, 1, 0), -0.5f},
        {C3DVector(0, -1, 0), -0.5f}, {C3DVector(0, 0, 1), -0.5f}, {C3DVector(0, 0, -1), -0.5f},
    };
    EXPECT_TRUE(PointInPlanes(C3DVector(0.5f, 0, 0), cube));
    EXPECT_FALSE(PointInPlanes(C3DVector(0.51f, 0, 0), cube));
    EXPECT_TRUE(SphereInsidePlanes(C3DVector(0.1f, 0, 0), 0.4f, cube));
    EXPECT_FALSE(SphereInsidePlanes(C3DVector(0.11f, 0, 0), 0.4f, cube));
    EXPECT_TRUE(SphereTouchesPlanes(C3DVector(0.9f, 0, 0), 0.4f, cube));
    EXPECT_FALSE(SphereTouchesPlanes(C3DVector(0.91f, 0, 0), 0.4f, cube));
    EXPECT_TRUE(PointInPlanes(C3DVector(99, 99, 99), std::span<const CPlane>()));
}

}  // namespace
