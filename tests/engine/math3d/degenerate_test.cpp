// Outside data reaches these queries through scene files: not-a-number,
// infinite, huge and zero inputs must give some result, never a fault.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/math3d/box.h"
#include "engine/math3d/box_fit.h"
#include "engine/math3d/closest.h"
#include "engine/math3d/cube_view.h"
#include "engine/math3d/distance.h"
#include "engine/math3d/intersect.h"
#include "engine/math3d/relative.h"
#include "engine/math3d/screen_bounds.h"
#include "engine/math3d/sphere.h"

namespace {

TEST(Degenerate, QueriesSurviveAnyValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {0.0f, 1.0f, -1.0f, nan, inf, -inf, 3.0e38f, 1e-30f};
    std::vector<C3DVector> vectors;
    for (float v : values) {
        vectors.emplace_back(v, v, v);
        vectors.emplace_back(v, 0.5f, -0.25f);
    }
    CCamera camera;
    camera.SetCenter(320, 240);
    camera.SetViewport(CRectangle::FromLTRB(0, 0, 639, 479));
    CCubeView cube(64);
    CFrame frame;
    CMeshFace face;
    face.plane.normal = C3DVector(0, 1, 0);
    for (const C3DVector& a : vectors) {
        for (const C3DVector& b : vectors) {
            const C3DVector c(1, 2, 3);
            float s = 0, t = 0, r = 0;
            (void)IntersectRayTriangle(a, b, c, a, b, 3);
            (void)IntersectSegmentFace(a, b, face, 3);
            (void)IntersectLinePlaneEq(a, b, c, 1.0f);
            (void)ClosestPointsSegmentSegment(a, b, c, a);
            (void)ClosestPointsLineLine(a, b, c, C3DVector());
            (void)PointTriangleDistanceSq(a, CTriangleParam::FromVertices(b, c, b), s, t);
            (void)DistanceSegmentTriangle(CSegmentParam{a, b}, CTriangleParam::FromVertices(c, b, a), r, s, t);
            (void)ComputeBarycentric(a, b, c, b);
            (void)SweepSphereFace(a, b, 1.0f, face);
            (void)SweepSphereEdgeLine(a, b, c, a, 1.0f);
            const COrientedBox box(a, C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1), b.x, b.y, 1);
            (void)SweepSphereBox(c, b, 0.5f, box);
            (void)ClipSegmentBox(a, b, box);
            (void)TestSegmentBox(a, b, box);
            (void)SphereBoxContact(b, 1.0f, box, 12);
            (void)camera.ClassifySphere(a, b.x);
            frame.SetPosition(CFrame::s_pRootFrame, a);
            frame.SetScale(CFrame::s_pRootFrame, b.y);
            (void)ComputeBoxScreenBounds(camera, &frame, box);
            (void)ComputeSphereScreenBounds(camera, &frame, b, 1.0f);
            (void)ProjectFramePoint(camera, &frame, b);
            camera.m_frame.SetRotation(CFrame::s_pRootFrame, CQuaternion(a.x, a.y, b.z, 1.0f));
            (void)cube.Pick(camera, 320, 240);
            (void)ComputeVisibleViewRect(camera, cube.m_camera);
        }
    }
    const std::vector<C3DVector> cloud(vectors.begin(), vectors.end());
    (void)ComputeBestBox(cloud);
    SUCCEED();
}

}  // namespace
