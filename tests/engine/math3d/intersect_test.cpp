#include "engine/math3d/intersect.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const C3DVector kV0(0, 0, 0), kV1(1, 0, 0), kV2(0, 1, 0);  // normal +z

struct TriangleCase {
    const char* name;
    C3DVector s, e;
    uint32_t flags;
    uint32_t segmentFlags;  // result of the segment form
    uint32_t lineFlags;     // result of the line form
    C3DVector point;        // the hit point (when either form hits)
};

TEST(Intersect, SegmentAndLineAgainstTriangle) {
    const TriangleCase cases[] = {
        {"down, front", {0.25f, 0.25f, 1}, {0.25f, 0.25f, -1}, 1, 9, 9, {0.25f, 0.25f, 0}},
        {"down, both", {0.25f, 0.25f, 1}, {0.25f, 0.25f, -1}, 3, 9, 9, {0.25f, 0.25f, 0}},
        {"down, back only", {0.25f, 0.25f, 1}, {0.25f, 0.25f, -1}, 2, 0, 0, {}},
        {"up, back", {0.25f, 0.25f, -1}, {0.25f, 0.25f, 1}, 2, 10, 10, {0.25f, 0.25f, 0}},
        {"up, front only", {0.25f, 0.25f, -1}, {0.25f, 0.25f, 1}, 1, 0, 0, {}},
        {"ends on the face", {0.25f, 0.25f, 1}, {0.25f, 0.25f, 0}, 3, 9, 9, {0.25f, 0.25f, 0}},
        {"stops short", {0.25f, 0.25f, 1}, {0.25f, 0.25f, 0.001f}, 3, 0, 9, {0.25f, 0.25f, 0}},
        {"crossing behind the start", {0.25f, 0.25f, 1}, {0.25f, 0.25f, 2}, 3, 0, 10, {0.25f, 0.25f, 0}},
        {"on the hypotenuse", {0.5f, 0.5f, 1}, {0.5f, 0.5f, -1}, 3, 9, 9, {0.5f, 0.5f, 0}},
        {"on a vertex", {1, 0, 1}, {1, 0, -1}, 3, 9, 9, {1, 0, 0}},
        {"a hair past a vertex", {1.0000001f, 0, 1}, {1.0000001f, 0, -1}, 3, 0, 0, {}},
        {"in the plane", {-1, 0.2f, 0}, {2, 0.2f, 0}, 3, 0, 0, {}},
        {"beside", {2, 2, 1}, {2, 2, -1}, 3, 0, 0, {}},
    };
    for (const TriangleCase& c : cases) {
        const CFlagHit seg = IntersectRayTriangle(c.s, c.e, kV0, kV1, kV2, c.flags);
        const CFlagHit line = IntersectLineTriangle(c.s, c.e, kV0, kV1, kV2, c.flags);
        EXPECT_EQ(seg.flags, c.segmentFlags) << c.name;
        EXPECT_EQ(line.flags, c.lineFlags) << c.name;
        EXPECT_EQ(TestSegmentTriangle(c.s, c.e, kV0, kV1, kV2, c.flags), c.segmentFlags != 0) << c.name;
        EXPECT_EQ(TestLineTriangle(c.s, c.e, kV0, kV1, kV2, c.flags), c.lineFlags != 0) << c.name;
        EXPECT_EQ(seg.point, c.segmentFlags ? c.point : c.s) << c.name;
        EXPECT_EQ(line.point, c.lineFlags ? c.point : c.s) << c.name;
    }
}

TEST(Intersect, SegmentAgainstMeshFace) {
    const float r = 1.0f / std::sqrt(2.0f);
    CMeshFace face;
    face.plane = CPlane{C3DVector(0, 0, 1), 0.0f};
    face.edges[0] = CPlane{C3DVector(0, 1, 0), 0.0f};   // y >= 0
    face.edges[1] = CPlane{C3DVector(-r, -r, 0), -r};   // x + y <= 1
    face.edges[2] = CPlane{C3DVector(1, 0, 0), 0.0f};   // x >= 0
    struct Case {
        const char* name;
        C3DVector s, e;
        uint32_t flags, expected;
    } cases[] = {
        {"through", {0.2f, 0.2f, 1}, {0.2f, 0.2f, -3}, 3, 9},
        {"on the edge x = 0", {0, 0.5f, 1}, {0, 0.5f, -1}, 1, 9},
        {"a hair outside", {-0.001f, 0.5f, 1}, {-0.001f, 0.5f, -1}, 3, 0},
        {"from behind", {0.2f, 0.2f, -1}, {0.2f, 0.2f, 1}, 2, 10},
        {"from behind, front only", {0.2f, 0.2f, -1}, {0.2f, 0.2f, 1}, 1, 0},
        {"ends on the plane", {0.2f, 0.2f, 1}, {0.2f, 0.2f, 0}, 3, 0},
        {"same side", {0.2f, 0.2f, 1}, {0.2f, 0.2f, 0.5f}, 3, 0},
    };
    for (const Case& c : cases) {
        const CFlagHit hit = IntersectSegmentFace(c.s, c.e, face, c.flags);
        EXPECT_EQ(hit.flags, c.expected) << c.name;
        if (c.expected) {
            EXPECT_NEAR(hit.point.z, 0.0f, 1e-6f) << c.name;
            EXPECT_NEAR(hit.point.x, c.s.x, 1e-6f) << c.name;
        } else {
            EXPECT_EQ(hit.point, c.s) << c.name;
        }
    }
}

TEST(Intersect, LinesAndSegmentsAgainstPlanes) {
    const C3DVector n(0, 0, 1);
    const C3DVector q(5, 5, 0.5f);
    struct Case {
        const char* name;
        C3DVector p0, p1;
        uint8_t line, segment;
        C3DVector point;
    } cases[] = {
        {"crossing", {1, 2, -1}, {1, 2, 1}, 1, 1, {1, 2, 0.5f}},
        {"beyond the ends", {1, 2, 1}, {1, 2, 2}, 1, 0, {1, 2, 0.5f}},
        {"one end on the plane", {1, 2, 0.5f}, {1, 2, 2}, 1, 0, {1, 2, 0.5f}},
        {"parallel", {1, 2, 1}, {3, 2, 1}, 0, 0, {}},
    };
    for (const Case& c : cases) {
        const CHit line = IntersectLinePlane(c.p0, c.p1, n, q);
        const CHit lineEq = IntersectLinePlaneEq(c.p0, c.p1, n, 0.5f);
        const CHit seg = IntersectSegmentPlane(c.p0, c.p1, n, q);
        const CHit segEq = IntersectSegmentPlaneEq(c.p0, c.p1, n, 0.5f);
        EXPECT_EQ(line.hit, c.line) << c.name;
        EXPECT_EQ(lineEq.hit, c.line) << c.name;
        EXPECT_EQ(seg.hit, c.segment) << c.name;
        EXPECT_EQ(segEq.hit, c.segment) << c.name;
        EXPECT_EQ(line.point, c.line ? c.point : c.p0) << c.name;
        EXPECT_EQ(lineEq.point, c.line ? c.point : c.p0) << c.name;
        EXPECT_EQ(seg.point, c.segment ? c.point : c.p0) << c.name;
    }
    // Nearly parallel: the plane-equation form gives up below 0.001, the
    // point-normal form does not.
    EXPECT_EQ(IntersectLinePlaneEq(C3DVector(0, 0, 0), C3DVector(1, 0, 0.0009f), n, 0.5f).hit, 0);
    EXPECT_EQ(IntersectLinePlane(C3DVector(0, 0, 0), C3DVector(1, 0, 0.0009f), n, q).hit, 1);
}

}  // namespace
