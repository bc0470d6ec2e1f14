#include "engine/math3d/cube_view.h"

#include <gtest/gtest.h>

#include <cmath>

namespace cube_view_test {

void ExpectNear(const C3DVector& a, const C3DVector& b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// A 640 x 480 viewer at the root origin.
CCamera MakeViewer(const CQuaternion& rotation) {
    CCamera viewer;
    viewer.SetCenter(320, 240);
    viewer.SetViewport(CRectangle::FromLTRB(0, 0, 639, 479));
    viewer.m_frame.SetRotation(CFrame::s_pRootFrame, rotation);
    return viewer;
}

TEST(CubeView, FaceOrientations) {
    const CCubeView cube(512);
    struct {
        C3DVector x, y, z;
    } faces[6] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},   {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},  {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    };
    for (int i = 0; i < 6; ++i) {
        ExpectNear(RotateVector(cube.m_faces[i], C3DVector(1, 0, 0)), faces[i].x);
        ExpectNear(RotateVector(cube.m_faces[i], C3DVector(0, 1, 0)), faces[i].y);
        ExpectNear(RotateVector(cube.m_faces[i], C3DVector(0, 0, 1)), faces[i].z);
    }
    EXPECT_EQ(cube.m_currentFace, -1);
    EXPECT_EQ(cube.m_camera.m_centerX, 256.0f);
    EXPECT_EQ(cube.m_camera.m_viewport, CRectangle(0, 511, 511, 0));
    EXPECT_NEAR(cube.m_camera.m_fieldOfView * 180.0f / 3.14159265f, 90.224f, 1e-3f);
}

TEST(CubeView, SelectFaceTouchesTheFrameOnlyOnChange) {
    CCubeView cube(256);
    cube.m_camera.m_frame.UpdateWorld();
    CCamera& cam = cube.SelectFace(0);
    EXPECT_EQ(&cam, &cube.m_camera);
    EXPECT_FALSE(cube.m_camera.m_frame.m_worldValid);  // set although face 0 is the identity
    EXPECT_EQ(cube.m_currentFace, 0);
    cube.m_camera.m_frame.UpdateWorld();
    cube.SelectFace(0);
    EXPECT_TRUE(cube.m_camera.m_frame.m_worldValid);
    cube.SelectFace(3);
    EXPECT_EQ(cube.m_currentFace, 3);
    CQuaternion q;
    ExpectNear(RotateVector(cube.m_camera.m_frame.GetRotation(q, CFrame::s_pRootFrame), C3DVector(0, 0, 1)),
               C3DVector(0, 1, 0));
    cube.SelectFace(7);  // no such face: nothing happens
    EXPECT_EQ(cube.m_currentFace, 3);
}

TEST(CubeView, PickScreenCentreOfEachFace) {
    for (uint32_t n : {512u, 511u}) {
        CCubeView cube(n);
        const int32_t c = static_cast<int32_t>(n / 2.0f);  // 256, or 255.5 truncated
        for (int face = 0; face < 6; ++face) {
            CCamera viewer = MakeViewer(cube.m_faces[face]);
            const CCubeFacePoint hit = cube.Pick(viewer, 320, 240);
            EXPECT_EQ(hit.face, face) << n;
            EXPECT_EQ(hit.x, c) << n << " face " << face;
            EXPECT_EQ(hit.y, c) << n << " face " << face;
            EXPECT_EQ(cube.m_currentFace, face);
        }
    }
}

TEST(CubeView, PickOnBordersGoesToTheLowestFace) {
    CCubeView cube(512);
    struct Case {
        C3DVector direction;
        int face;
        int32_t x, y;
    } cases[] = {
        {{1, 0, 1}, 0, 511, 256},    // between +z (0) and +x (5): right edge of face 0
        {{-1, 0, 1}, 0, 0, 256},     // between +z (0) and -x (4): left edge of face 0
        {{-1, 0, -1}, 1, 511, 256},  // between -z (1) and -x (4)
        {{0, -1, 1}, 0, 256, 0},     // between +z (0) and up (2): top edge of face 0
        {{1, -1, 0}, 2, 511, 256},   // between up (2) and +x (5)
        {{1, 1, 0}, 3, 511, 256},    // between down (3) and +x (5)
    };
    for (const Case& c : cases) {
        CQuaternion look;
        look.SetLookAt(c.direction, std::fabs(c.direction.y) > 0.0f && c.direction.x == 0.0f ? C3DVector(0, 0, -1)
                                                                                            : C3DVector(0, -1, 0));
        CCamera viewer = MakeViewer(look);
        const CCubeFacePoint hit = cube.Pick(viewer, 320, 240);
        EXPECT_EQ(hit.face, c.face) << c.direction.x << " " << c.direction.y << " " << c.direction.z;
        EXPECT_NEAR(hit.x, c.x, 1) << c.direction.x << " " << c.direction.y << " " << c.direction.z;
        EXPECT_NEAR(hit.y, c.y, 1) << c.direction.x << " " << c.direction.y << " " << c.direction.z;
    }
}

TEST(CubeView, PickWithoutAnyFaceReturnsTheInput) {
    CCubeView cube(512);
    CCamera viewer = MakeViewer(CQuaternion());
    viewer.SetFlags(4);  // cannot unproject: the point is the viewer's origin
    const CCubeFacePoint miss = cube.Pick(viewer, 17, 33);
    EXPECT_EQ(miss.face, -1);
    EXPECT_EQ(miss.x, 17);
    EXPECT_EQ(miss.y, 33);
    EXPECT_EQ(cube.m_currentFace, 5);
}

}  // namespace cube_view_test
