/*
 * Checks the closest-point and distance helpers against hand-worked answers: a point against
 * segments, lines, planes and triangles, then pairs of lines and segments, then barycentric
 * coordinates and a clamp. Most tests are tables of cases run through one loop, each case carrying
 * its expected point or parameters. Degenerate inputs such as zero-length segments, zero normals,
 * collinear or single-point triangles and parallel lines are checked to give finite, defined
 * results. The tests share only the ExpectNear helper and no other state.
 */
#include "engine/math3d/closest.h"

#include <gtest/gtest.h>

#include <cmath>

namespace closest_test {

// Compares each axis on its own with a default tolerance of 1e-5, so a failure names the axis that
// is off.
void ExpectNear(const C3DVector& a, const C3DVector& b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

TEST(Closest, PointOnSegmentAndPlane) {
    const C3DVector a(0, 0, 0), b(2, 0, 0);
    EXPECT_EQ(ClosestPointOnSegment(C3DVector(5, 1, 0), a, b), C3DVector(2, 0, 0));
    EXPECT_EQ(ClosestPointOnSegment(C3DVector(-1, 3, 0), a, b), C3DVector(0, 0, 0));
    EXPECT_EQ(ClosestPointOnSegment(C3DVector(1.5f, 3, 0), a, b), C3DVector(1.5f, 0, 0));
    // A segment with both ends equal returns that one point.
    EXPECT_EQ(ClosestPointOnSegment(C3DVector(4, 4, 4), C3DVector(1, 1, 1), C3DVector(1, 1, 1)), C3DVector(1, 1, 1));
    ExpectNear(ClosestPointOnLine(C3DVector(5, 1, 0), a, b), C3DVector(5, 0, 0));
    EXPECT_FLOAT_EQ(DistancePointLineSq(C3DVector(5, 1, 0), a, b), 1.0f);
    EXPECT_FLOAT_EQ(DistancePointSegmentSq(C3DVector(5, 1, 0), a, b), 10.0f);
    EXPECT_TRUE(SphereTouchesLine(a, b, C3DVector(5, 1, 0), 1.01f));
    EXPECT_FALSE(SphereTouchesSegment(a, b, C3DVector(5, 1, 0), 1.01f));
    // The line lies exactly 1 from the centre, so the test is strict: equal distance and radius is
    // no touch.
    EXPECT_FALSE(SphereTouchesLine(a, b, C3DVector(5, 1, 0), 1.0f));  // touching does not count

    // The normal (0, 2, 0) is not unit length; with 6 this is 2y = 6, the plane y = 3, so only y
    // moves from 5 to 3.
    EXPECT_EQ(ProjectPointOnPlaneEq(C3DVector(1, 5, 2), C3DVector(0, 2, 0), 6.0f), C3DVector(1, 3, 2));
    EXPECT_EQ(ProjectPointOnPlane(C3DVector(1, 5, 2), C3DVector(0, 3, 0), C3DVector(7, 3, 9)), C3DVector(1, 3, 2));
    // A zero normal, in either form, leaves the point where it is.
    EXPECT_EQ(ProjectPointOnPlane(C3DVector(1, 5, 2), C3DVector(0, 0, 0), C3DVector(7, 3, 9)), C3DVector(1, 5, 2));
    EXPECT_EQ(ProjectPointOnPlaneEq(C3DVector(1, 5, 2), C3DVector(0, 0, 0), 3.0f), C3DVector(1, 5, 2));
}

TEST(Closest, PointTriangleRegions) {
    // Per the cases, s = 1 lands on (1, 0, 0) and t = 1 on (0, 1, 0); each case names the region
    // of the plane its point projects into.
    const CTriangleParam tri = CTriangleParam::FromVertices(C3DVector(0, 0, 0), C3DVector(1, 0, 0), C3DVector(0, 1, 0));
    struct Case {
        const char* region;
        C3DVector p;
        float sq, s, t;
    } cases[] = {
        {"above the interior", {0.25f, 0.25f, 2}, 4, 0.25f, 0.25f},
        {"beyond edge t = 0", {0.5f, -1, 0}, 1, 0.5f, 0},
        {"beyond edge s = 0", {-1, 0.5f, 0}, 1, 0, 0.5f},
        {"beyond the hypotenuse", {1, 1, 0}, 0.5f, 0.5f, 0.5f},
        {"beyond V0", {-1, -1, 0}, 2, 0, 0},
        {"beyond V1 (t < 0 side)", {2, -1, 0}, 2, 1, 0},
        {"beyond V1 (past the hypotenuse)", {3, -0.5f, 0}, 4.25f, 1, 0},
        {"beyond V2", {-0.5f, 2, 0}, 1.25f, 0, 1},
        {"beyond V2 (past the hypotenuse)", {0.2f, 3, 1}, 0.04f + 4 + 1, 0, 1},
        {"on a vertex", {1, 0, 0}, 0, 1, 0},
    };
    for (const Case& c : cases) {
        // Starting at -1 makes a routine that never writes s or t fail the checks.
        float s = -1, t = -1;
        EXPECT_NEAR(PointTriangleDistanceSq(c.p, tri, s, t), c.sq, 1e-5f) << c.region;
        EXPECT_NEAR(s, c.s, 1e-6f) << c.region;
        EXPECT_NEAR(t, c.t, 1e-6f) << c.region;
    }
    // On the hypotenuse, s + t must come out as exactly 1, not merely within a tolerance.
    float s = 0, t = 0;
    PointTriangleDistanceSq(C3DVector(1, 1, 0), tri, s, t);
    EXPECT_EQ(s + t, 1.0f);
}

TEST(Closest, FlatTrianglesStayFinite) {
    struct Case {
        CTriangleParam tri;
        C3DVector p, nearest;
    } cases[] = {
        {CTriangleParam::FromVertices(C3DVector(0, 0, 0), C3DVector(1, 0, 0), C3DVector(2, 0, 0)), {1.5f, 1, 0},
         {1.5f, 0, 0}},
        {CTriangleParam::FromVertices(C3DVector(2, 0, 0), C3DVector(0, 0, 0), C3DVector(1, 0, 0)), {0.5f, 0, 1},
         {0.5f, 0, 0}},
        {CTriangleParam::FromVertices(C3DVector(3, 3, 3), C3DVector(3, 3, 3), C3DVector(3, 3, 3)), {0, 0, 0},
         {3, 3, 3}},
    };
    for (const Case& c : cases) {
        float s = 0, t = 0;
        const float sq = PointTriangleDistanceSq(c.p, c.tri, s, t);
        // A NaN would slip through no comparison cleanly, so it is checked on its own first.
        EXPECT_FALSE(std::isnan(sq));
        EXPECT_NEAR(sq, LengthSquared(c.p - c.nearest), 1e-5f);
        ExpectNear(c.tri.PointAt(s, t), c.nearest);
        ExpectNear(ClosestPointOnTriangle(c.p, c.tri), c.nearest);
    }
}

TEST(Closest, LinePairs) {
    // Crossing lines meet in one point.
    CHitPair p = ClosestPointsLineLine(C3DVector(-1, 0, 0), C3DVector(1, 0, 0), C3DVector(0, -1, 0), C3DVector(0, 1, 0));
    ExpectNear(p.first, C3DVector(0, 0, 0));
    ExpectNear(p.second, C3DVector(0, 0, 0));
    // Skew lines.
    p = ClosestPointsLineLine(C3DVector(0, 0, 0), C3DVector(1, 0, 0), C3DVector(3, 1, 1), C3DVector(3, 1, 2));
    // The first line is the x axis and the second is vertical at x = 3, y = 1, so the closest
    // points differ only in y.
    ExpectNear(p.first, C3DVector(3, 0, 0));
    ExpectNear(p.second, C3DVector(3, 1, 0));
    // Parallel: P0 twice.
    p = ClosestPointsLineLine(C3DVector(0, 0, 0), C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(1, 1, 0));
    EXPECT_EQ(p.first, C3DVector(0, 0, 0));
    EXPECT_EQ(p.second, C3DVector(0, 0, 0));
}

TEST(Closest, SegmentPairs) {
    struct Case {
        const char* name;
        C3DVector s0, s1, t0, t1, onS, onT;
    } cases[] = {
        {"interior", {0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {1, 3, 0}, {1, 0, 0}, {1, 1, 0}},
        {"crossing", {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}},
        {"end of S", {0, 0, 0}, {1, 0, 0}, {2, -1, 1}, {2, 1, 1}, {1, 0, 0}, {2, 0, 1}},
        {"collinear overlap", {0, 0, 0}, {4, 0, 0}, {2, 0, 0}, {6, 0, 0}, {3, 0, 0}, {3, 0, 0}},
        {"collinear reversed", {0, 0, 0}, {4, 0, 0}, {6, 0, 0}, {2, 0, 0}, {3, 0, 0}, {3, 0, 0}},
        {"parallel apart", {0, 0, 0}, {1, 0, 0}, {3, 1, 0}, {5, 1, 0}, {1, 0, 0}, {3, 1, 0}},
        {"parallel covering", {0, 0, 0}, {10, 0, 0}, {4, 2, 0}, {6, 2, 0}, {5, 0, 0}, {5, 2, 0}},
        {"zero-length S", {1, 1, 1}, {1, 1, 1}, {0, 0, 0}, {2, 0, 0}, {1, 1, 1}, {1, 0, 0}},
        {"zero-length T", {0, 0, 0}, {2, 0, 0}, {5, 1, 0}, {5, 1, 0}, {2, 0, 0}, {5, 1, 0}},
    };
    for (const Case& c : cases) {
        // Attaches the case name to any failure raised inside ExpectNear.
        SCOPED_TRACE(c.name);
        const CHitPair p = ClosestPointsSegmentSegment(c.s0, c.s1, c.t0, c.t1);
        ExpectNear(p.first, c.onS);
        ExpectNear(p.second, c.onT);
    }
    // The segment runs from z = 3 down to z = 1 over the interior, so its lower end and that end's
    // foot on the triangle are nearest.
    const CHitPair st = ClosestPointsSegmentTriangle(C3DVector(0.25f, 0.25f, 3), C3DVector(0.25f, 0.25f, 1),
                                                     C3DVector(0, 0, 0), C3DVector(1, 0, 0), C3DVector(0, 1, 0));
    ExpectNear(st.first, C3DVector(0.25f, 0.25f, 1));
    ExpectNear(st.second, C3DVector(0.25f, 0.25f, 0));
}

TEST(Closest, BarycentricAndClamp) {
    // In a plane y = 2: solved in x-z.
    CBarycentric b = ComputeBarycentric(C3DVector(1, 2, 1), C3DVector(0, 2, 0), C3DVector(3, 2, 0), C3DVector(0, 2, 3));
    // u weights the second vertex and v the third; here the point (1, 1) in x-z gives 1/3 for
    // each.
    EXPECT_NEAR(b.u, 1.0f / 3, 1e-6f);
    EXPECT_NEAR(b.v, 1.0f / 3, 1e-6f);
    // In a plane z = 5: the x-z determinant is 0, solved in x-y.
    b = ComputeBarycentric(C3DVector(0.5f, 0.25f, 5), C3DVector(0, 0, 5), C3DVector(1, 0, 5), C3DVector(0, 1, 5));
    EXPECT_FLOAT_EQ(b.u, 0.5f);
    EXPECT_FLOAT_EQ(b.v, 0.25f);
    // In a plane x = 1: z-y.
    b = ComputeBarycentric(C3DVector(1, 0.5f, 0.25f), C3DVector(1, 0, 0), C3DVector(1, 0, 1), C3DVector(1, 1, 0));
    EXPECT_FLOAT_EQ(b.u, 0.25f);
    EXPECT_FLOAT_EQ(b.v, 0.5f);
    // A point triangle: no division by zero.
    b = ComputeBarycentric(C3DVector(1, 2, 3), C3DVector(1, 1, 1), C3DVector(1, 1, 1), C3DVector(1, 1, 1));
    EXPECT_EQ(b.u, 0.0f);
    EXPECT_EQ(b.v, 0.0f);

    // NaN comes back as the lower bound.
    EXPECT_EQ(Clamp(std::nanf(""), 0, 1), 0.0f);
    EXPECT_EQ(Clamp(-2, 0, 1), 0.0f);
    EXPECT_EQ(Clamp(2, 0, 1), 1.0f);
    EXPECT_EQ(Clamp(0.5f, 0, 1), 0.5f);
    C3DVector v(1, 2, 3);
    // operator*= returns the scaled vector, which is what gets compared here.
    EXPECT_EQ(v *= 2.0f, C3DVector(2, 4, 6));
}

}  // namespace closest_test
