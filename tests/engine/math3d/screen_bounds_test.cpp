/*
 * Checks screen-space bounds of boxes, spheres, single points and whole camera views. Every test
 * uses the same camera from MakeCamera: centre (320, 240), viewport 0..639 by 0..479 and far plane
 * 100, looking along +z with the near plane at z = 1. Objects sit in frames under the root, and
 * box rectangles are expected one pixel wider than their projected corners on each side.
 */
#include "engine/math3d/screen_bounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace screen_bounds_test {

constexpr float kPi = std::numbers::pi_v<float>;

CCamera MakeCamera() {
    CCamera cam;
    cam.SetCenter(320, 240);
    cam.SetViewport(CRectangle::FromLTRB(0, 0, 639, 479));
    cam.SetFar(100.0f);
    return cam;
}

COrientedBox Cube(float half) {
    return COrientedBox(C3DVector(), C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1), half, half, half);
}

TEST(ScreenBounds, BoxBehindInsideAndCut) {
    CCamera cam = MakeCamera();
    const float fx = 640.0f / (2.0f * std::tan(38.0f * kPi / 180.0f));
    CFrame object(CFrame::s_pRootFrame, C3DVector(0, 0, -10), CQuaternion(), 1.0f);

    // At z = -10 the box is behind the camera: not visible, an empty rect, and the nearest inverse
    // depth left at the lowest float.
    CScreenBounds b = ComputeBoxScreenBounds(cam, &object, Cube(1));
    EXPECT_EQ(b.visible, 0);
    EXPECT_EQ(b.rect, CRectangle());
    EXPECT_EQ(b.nearestInverseDepth, -3.4028235e38f);

    // Wholly inside: the nearest face at z = 9.
    object.SetPosition(CFrame::s_pRootFrame, C3DVector(0, 0, 10));
    b = ComputeBoxScreenBounds(cam, &object, Cube(1));
    EXPECT_EQ(b.visible, 1);
    EXPECT_NEAR(b.nearestInverseDepth, 1.0f / 9.0f, 1e-7f);
    // Corners at x = +-1 on the face z = 9 project to 320 +- fx / 9; truncating, then stepping one
    // pixel outward, gives each edge.
    EXPECT_EQ(b.rect.left, static_cast<int>(320 - fx / 9) - 1);
    EXPECT_EQ(b.rect.right, static_cast<int>(320 + fx / 9) + 1);
    EXPECT_EQ(b.rect.top, static_cast<int>(240 - fx / 9) - 1);
    EXPECT_EQ(b.rect.bottom, static_cast<int>(240 + fx / 9) + 1);
    // The rect-only call must agree with the fuller bounds call.
    const CViewRect v = ComputeBoxScreenRect(cam, &object, Cube(1));
    EXPECT_EQ(v.visible, 1);
    EXPECT_EQ(v.rect, b.rect);

    // Cut by the near plane (z = 1): the cut at x = +-1 reaches +-fx pixels.
    object.SetPosition(CFrame::s_pRootFrame, C3DVector(0, 0, 1.5f));
    b = ComputeBoxScreenBounds(cam, &object, Cube(1));
    EXPECT_EQ(b.visible, 1);
    // The box spans z 0.5 to 2.5, so the nearest depth is clamped to the near plane and its
    // inverse is exactly 1.
    EXPECT_EQ(b.nearestInverseDepth, 1.0f);
    EXPECT_NEAR(b.rect.left, static_cast<int>(320 - fx) - 1, 1);
    EXPECT_NEAR(b.rect.right, static_cast<int>(320 + fx) + 1, 1);

    // A scaled frame doubles the box.
    object.SetPosition(CFrame::s_pRootFrame, C3DVector(0, 0, 20));
    object.SetScale(CFrame::s_pRootFrame, 2.0f);
    b = ComputeBoxScreenBounds(cam, &object, Cube(1));
    // Scale 2 makes the half size 2, so the nearest face is at 20 - 2 = 18.
    EXPECT_NEAR(b.nearestInverseDepth, 1.0f / 18.0f, 1e-7f);
}

TEST(ScreenBounds, Spheres) {
    CCamera cam = MakeCamera();
    const float fx = cam.m_focalX;
    CFrame object(CFrame::s_pRootFrame, C3DVector(0, 0, 10), CQuaternion(), 1.0f);
    CSphereScreenBounds s = ComputeSphereScreenBounds(cam, &object, C3DVector(), 1.0f);
    // Tangent points at (+-1, 0, sqrt(99)) (times 10 / 10).
    const float tangent = fx * 1.0f / std::sqrt(99.0f);
    EXPECT_NEAR(s.rect.left, static_cast<int>(320 - tangent), 1);
    EXPECT_NEAR(s.rect.right, static_cast<int>(320 + tangent), 1);
    EXPECT_NEAR(s.rect.top, static_cast<int>(240 - tangent), 1);
    EXPECT_NEAR(s.rect.bottom, static_cast<int>(240 + tangent), 1);
    // Near and far inverse depths come from the sphere's nearest and farthest z, 10 - 1 and 10 +
    // 1.
    EXPECT_FLOAT_EQ(s.nearInverseDepth, 1.0f / 9.0f);
    EXPECT_FLOAT_EQ(s.farInverseDepth, 1.0f / 11.0f);

    object.SetPosition(CFrame::s_pRootFrame, C3DVector(0, 0, 0.5f));  // contains the camera
    s = ComputeSphereScreenBounds(cam, &object, C3DVector(), 1.0f);
    // With the camera inside the sphere the rect is empty and the depths fall back to the near
    // plane (1) and the far plane (100).
    EXPECT_EQ(s.rect, CRectangle());
    EXPECT_EQ(s.nearInverseDepth, 1.0f);
    EXPECT_EQ(s.farInverseDepth, 1.0f / 100.0f);
}

TEST(ScreenBounds, FramePoints) {
    CCamera cam = MakeCamera();
    CFrame object(CFrame::s_pRootFrame, C3DVector(1, 0, 0), CQuaternion(), 2.0f);
    CHit h = ProjectFramePoint(cam, &object, C3DVector(0, 0, 5));  // world (1, 0, 10)
    EXPECT_EQ(h.hit, 1);
    // The world point (1, 0, 10) lands at x = 320 + focal / 10, and z carries its inverse depth,
    // 0.1.
    EXPECT_NEAR(h.point.x, 320 + cam.m_focalX / 10, 1e-3f);
    EXPECT_NEAR(h.point.z, 0.1f, 1e-7f);
    h = ProjectFramePoint(cam, &object, C3DVector(0, 0, -5));
    // A point behind the camera is no hit, and the local input point comes back unchanged.
    EXPECT_EQ(h.hit, 0);
    EXPECT_EQ(h.point, C3DVector(0, 0, -5));
}

TEST(ScreenBounds, ViewRectsBetweenCameras) {
    CCamera p = MakeCamera();
    CCamera same = MakeCamera();
    const CRectangle grown = ProjectViewRect(same, p, p.m_viewport);
    // Projecting a viewport through an identical camera widens it by about a pixel per side:
    // 0..639 becomes -1..640.
    EXPECT_NEAR(grown.left, -1, 1);
    EXPECT_NEAR(grown.top, -1, 1);
    EXPECT_NEAR(grown.right, 640, 1);
    EXPECT_NEAR(grown.bottom, 480, 1);
    CViewRect v = ComputeVisibleViewRect(p, same);
    EXPECT_EQ(v.visible, 1);
    EXPECT_EQ(v.rect, p.m_viewport);

    CCamera opposite = MakeCamera();
    opposite.m_frame.SetRotation(CFrame::s_pRootFrame, CQuaternion(C3DVector(0, 1, 0), kPi));
    // Turned 180 degrees about y, the camera faces away from p's view, so nothing projects and the
    // visible rect is empty.
    EXPECT_EQ(ProjectViewRect(opposite, p, p.m_viewport), CRectangle());
    v = ComputeVisibleViewRect(p, opposite);
    EXPECT_EQ(v.visible, 0);
    EXPECT_EQ(v.rect, CRectangle());

    // Q turned 45 degrees to the right sees P's screen from 7 degrees right of
    // its centre: x = 320 + focal tan 7 degrees.
    CCamera right = MakeCamera();
    right.m_frame.SetRotation(CFrame::s_pRootFrame, CQuaternion(C3DVector(0, 1, 0), kPi / 4));
    v = ComputeVisibleViewRect(p, right);
    EXPECT_EQ(v.visible, 1);
    const float edge = 320 + p.m_focalX * std::tan(7.0f * kPi / 180.0f);
    EXPECT_NEAR(v.rect.left, edge, 3);
    // Only the left edge moves; right, top and bottom stay at p's viewport limits.
    EXPECT_EQ(v.rect.right, 639);
    EXPECT_EQ(v.rect.top, 0);
    EXPECT_EQ(v.rect.bottom, 479);
}

}  // namespace screen_bounds_test
