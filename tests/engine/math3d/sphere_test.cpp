#include "engine/math3d/sphere.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/math3d/camera.h"

namespace sphere_test {

void ExpectNear(const C3DVector& a, const C3DVector& b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// The face (0,0,0), (0,0,1), (1,0,0): normal +y, edge planes pointing inwards.
CMeshFace MakeFace() {
    const float r = 1.0f / std::sqrt(2.0f);
    CMeshFace face;
    face.vertices[0] = C3DVector(0, 0, 0);
    face.vertices[1] = C3DVector(0, 0, 1);
    face.vertices[2] = C3DVector(1, 0, 0);
    face.plane = CPlane{C3DVector(0, 1, 0), 0.0f};
    face.edges[0] = CPlane{C3DVector(1, 0, 0), 0.0f};   // x >= 0
    face.edges[1] = CPlane{C3DVector(-r, 0, -r), -r};   // x + z <= 1
    face.edges[2] = CPlane{C3DVector(0, 0, 1), 0.0f};   // z >= 0
    return face;
}

TEST(Sphere, SurfacesDoNotCount) {
    EXPECT_FALSE(PointInSphere(C3DVector(1, 0, 0), C3DVector(0, 0, 0), 1.0f));
    EXPECT_TRUE(PointInSphere(C3DVector(0.999f, 0, 0), C3DVector(0, 0, 0), 1.0f));
    EXPECT_FALSE(SpheresOverlap(C3DVector(0, 0, 0), 1.0f, C3DVector(3, 0, 0), 2.0f));
    EXPECT_TRUE(SpheresOverlap(C3DVector(0, 0, 0), 1.0f, C3DVector(2.99f, 0, 0), 2.0f));
    const CHitValue depth = SphereSphereDepth(C3DVector(0, 0, 0), 1.0f, C3DVector(2.5f, 0, 0), 2.0f);
    EXPECT_FLOAT_EQ(depth.value, 0.5f);
    EXPECT_EQ(depth.hit, 1);
    EXPECT_EQ(SphereSphereDepth(C3DVector(0, 0, 0), 1.0f, C3DVector(3, 0, 0), 2.0f).hit, 0);
}

TEST(Sphere, LineThroughSphere) {
    const C3DVector o(0, 0, 0);
    CHit hit = IntersectLineSphere(C3DVector(-5, 0, 0), C3DVector(5, 0, 0), o, 1.0f);
    EXPECT_EQ(hit.hit, 1);
    ExpectNear(hit.point, C3DVector(-1, 0, 0));
    ExpectNear(IntersectLineSphere(C3DVector(5, 0, 0), C3DVector(-5, 0, 0), o, 1.0f).point, C3DVector(1, 0, 0));
    hit = IntersectLineSphere(C3DVector(-5, 1, 0), C3DVector(5, 1, 0), o, 1.0f);  // touches only
    EXPECT_EQ(hit.hit, 0);
    EXPECT_EQ(hit.point, C3DVector(-5, 1, 0));
    EXPECT_EQ(IntersectLineSphere(C3DVector(0.5f, 0, 0), C3DVector(0.5f, 0, 0), o, 1.0f).hit, 0);  // no direction

    const CHitPair both = IntersectLineSphereBoth(C3DVector(-5, 0, 0), C3DVector(5, 0, 0), o, 1.0f);
    EXPECT_EQ(both.flags, 1u);
    ExpectNear(both.first, C3DVector(1, 0, 0));
    ExpectNear(both.second, C3DVector(-1, 0, 0));
}

TEST(Sphere, SweepAgainstEdgeLine) {
    // A sphere of radius 1 falling along x = 0.5, z = -0.5 past the x axis:
    // it touches the line when its centre is sqrt(0.75) above it.
    const CHit hit =
        SweepSphereEdgeLine(C3DVector(0.5f, 5, -0.5f), C3DVector(0.5f, -5, -0.5f), C3DVector(1, 0, 0), C3DVector(0, 0, 0), 1);
    EXPECT_EQ(hit.hit, 1);
    ExpectNear(hit.point, C3DVector(0.5f, std::sqrt(0.75f), -0.5f));
    const CHitPair both =
        SweepSphereEdgeLineBoth(C3DVector(0.5f, 5, -0.5f), C3DVector(0.5f, -5, -0.5f), C3DVector(1, 0, 0), C3DVector(0, 0, 0), 1);
    EXPECT_EQ(both.flags, 1u);
    ExpectNear(both.first, C3DVector(0.5f, std::sqrt(0.75f), -0.5f));
    ExpectNear(both.second, C3DVector(0.5f, -std::sqrt(0.75f), -0.5f));
    // Passing farther than the radius: no contact.
    EXPECT_EQ(SweepSphereEdgeLine(C3DVector(0.5f, 5, -2), C3DVector(0.5f, -5, -2), C3DVector(1, 0, 0),
                                  C3DVector(0, 0, 0), 1)
                  .hit,
              0);
}

TEST(Sphere, SweepAgainstFace) {
    const CMeshFace face = MakeFace();
    const float h = std::sqrt(0.75f);
    struct Case {
        const char* name;
        C3DVector p0, p1;
        uint32_t flags;
        C3DVector centre, contact;
    } cases[] = {
        {"onto the face", {0.2f, 5, 0.2f}, {0.2f, -5, 0.2f}, kHitFace, {0.2f, 1, 0.2f}, {0.2f, 0, 0.2f}},
        {"starts behind", {0.2f, -1, 0.2f}, {0.2f, -5, 0.2f}, 0, {0.2f, -1, 0.2f}, {0.2f, -1, 0.2f}},
        {"moves away", {0.2f, 5, 0.2f}, {0.2f, 6, 0.2f}, 0, {0.2f, 5, 0.2f}, {0.2f, 5, 0.2f}},
        {"stops short", {0.2f, 5, 0.2f}, {0.2f, 2, 0.2f}, 0, {0.2f, 5, 0.2f}, {0.2f, 5, 0.2f}},
        {"past edge z = 0", {0.5f, 5, -0.5f}, {0.5f, -5, -0.5f}, kHitEdge, {0.5f, h, -0.5f}, {0.5f, 0, 0}},
        {"past vertex 0", {-0.5f, 5, -0.5f}, {-0.5f, -5, -0.5f}, kHitVertex, {-0.5f, std::sqrt(0.5f), -0.5f},
         {0, 0, 0}},
        {"far outside", {-3, 5, -3}, {-3, -5, -3}, 0, {-3, 5, -3}, {-3, 5, -3}},
    };
    for (const Case& c : cases) {
        const CHitPair r = SweepSphereFace(c.p0, c.p1, 1.0f, face);
        EXPECT_EQ(r.flags, c.flags) << c.name;
        ExpectNear(r.first, c.centre);
        ExpectNear(r.second, c.contact);
    }
}

TEST(Sphere, RestingContactWithFace) {
    const CMeshFace face = MakeFace();
    struct Case {
        const char* name;
        C3DVector centre;
        uint32_t flags, expected;
        C3DVector point;
    } cases[] = {
        {"behind, front only", {0.2f, -0.5f, 0.2f}, kHitFront | kHitFace, 0, {0.2f, -0.5f, 0.2f}},
        {"behind, both sides", {0.2f, -0.5f, 0.2f}, kHitFront | kHitBack | kHitFace, kHitBack | kHitFace,
         {0.2f, 0, 0.2f}},
        {"in front", {0.2f, 0.5f, 0.2f}, kHitFront | kHitFace, kHitFront | kHitFace, {0.2f, 0, 0.2f}},
        {"too far", {0.2f, 1.5f, 0.2f}, kHitFront | kHitFace, 0, {0.2f, 1.5f, 0.2f}},
        {"over an edge", {0.5f, 0.5f, -0.3f}, kHitFront | kHitEdge | kHitFace, kHitFront | kHitEdge, {0.5f, 0, 0}},
        {"over an edge, no edges", {0.5f, 0.5f, -0.3f}, kHitFront | kHitFace, 0, {0.5f, 0.5f, -0.3f}},
        {"interior, no faces", {0.2f, 0.5f, 0.2f}, kHitFront | kHitEdge, 0, {0.2f, 0.5f, 0.2f}},
    };
    for (const Case& c : cases) {
        const CFlagHit r = SphereFaceContact(c.centre, 1.0f, face, c.flags, 0.0f);
        EXPECT_EQ(r.flags, c.expected) << c.name;
        ExpectNear(r.point, c.point);
    }
}

TEST(Sphere, SilhouetteCosine) {
    CCamera camera;
    CFrame object(CFrame::s_pRootFrame, C3DVector(0, 0, 2), CQuaternion(), 1.0f);
    CHitValue v = SphereSilhouetteCosine(camera, &object, C3DVector(0, 0, 0), 1.0f);
    EXPECT_EQ(v.hit, 1);
    EXPECT_NEAR(v.value, std::sqrt(3.0f) / 2, 1e-6f);
    // Twice as far in a frame scaled by two: the same angle.
    object.SetPosition(CFrame::s_pRootFrame, C3DVector(0, 0, 4));
    object.SetScale(CFrame::s_pRootFrame, 2.0f);
    v = SphereSilhouetteCosine(camera, &object, C3DVector(0, 0, 0), 1.0f);
    EXPECT_NEAR(v.value, std::sqrt(3.0f) / 2, 1e-6f);
    // A radius of 0 counts as 1.
    EXPECT_NEAR(SphereSilhouetteCosine(camera, &object, C3DVector(0, 0, 0), 0.0f).value, std::sqrt(3.0f) / 2, 1e-6f);
    // The camera inside the sphere.
    v = SphereSilhouetteCosine(camera, &object, C3DVector(0, 0, -2), 1.5f);
    EXPECT_EQ(v.hit, 0);
    EXPECT_EQ(v.value, 0.0f);

    v = PointSphereSilhouetteCosine(C3DVector(1, 1, 1), C3DVector(1, 1, 3), 1.0f);
    EXPECT_NEAR(v.value, std::sqrt(3.0f) / 2, 1e-6f);
    EXPECT_EQ(PointSphereSilhouetteCosine(C3DVector(1, 1, 1), C3DVector(1, 1, 2), 1.0f).hit, 0);
}

}  // namespace sphere_test
