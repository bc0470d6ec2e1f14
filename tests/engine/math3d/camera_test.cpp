#include "engine/math3d/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/scene3d/records.h"

namespace camera_test {

constexpr float kPi = std::numbers::pi_v<float>;

void ExpectNear(const C3DVector& a, const C3DVector& b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// 640 x 480 at 76 degrees, centred, full viewport, near 1, far 100.
CCamera MakeScreenCamera() {
    CCamera cam;
    cam.SetCenter(320, 240);
    cam.SetViewport(CRectangle::FromLTRB(0, 0, 639, 479));
    cam.SetFar(100.0f);
    return cam;
}

TEST(Camera, Defaults) {
    const CCamera cam;
    const float tan38 = std::tan(38.0f * kPi / 180.0f);  // 0.781286
    EXPECT_NEAR(cam.m_focalX, 640.0f / (2.0f * tan38), 1e-3f);
    EXPECT_NEAR(cam.m_focalX, 409.6f, 0.05f);
    EXPECT_EQ(cam.m_focalY, cam.m_focalX);  // 640 x 480 at 4:3: square pixels
    EXPECT_NEAR(cam.m_nearWindowRight, 0.7813f, 1e-4f);
    EXPECT_NEAR(cam.m_nearWindowLeft, -0.7813f, 1e-4f);
    EXPECT_NEAR(cam.m_nearWindowBottom, 0.5860f, 1e-4f);
    EXPECT_EQ(cam.m_near, 1.0f);
    EXPECT_EQ(cam.m_far, 32000.0f);
    EXPECT_EQ(cam.GetMode(), kCameraPerspective);
    EXPECT_TRUE(cam.m_name.empty());
    EXPECT_FALSE(cam.m_mirrored);
    EXPECT_FALSE(cam.m_clipPlaneEnabled);
    EXPECT_EQ(cam.m_frame.GetParent(), CFrame::s_pRootFrame);
    EXPECT_NEAR(cam.m_depthScale, 32000.0f / 31999.0f, 1e-6f);
}

TEST(Camera, SettersAndDerivedValues) {
    CCamera cam;
    struct {
        float given, stored;
    } nears[] = {{0.5f, 1.0f}, {2.0f, 2.0f}, {-3.0f, 1.0f}, {1.0f, 1.0f}};
    for (const auto& n : nears) {
        cam.SetNear(n.given);
        EXPECT_EQ(cam.m_near, n.stored) << n.given;
    }

    const float focal = cam.m_focalX;
    cam.SetFieldOfView(kPi / 2, -1, 7, 7, 7);  // width -1: the size is kept
    EXPECT_EQ(cam.m_width, 640);
    EXPECT_EQ(cam.m_height, 480);
    EXPECT_EQ(cam.m_aspectWidth, 4);
    EXPECT_NEAR(cam.m_focalX, 320.0f, 1e-3f);
    EXPECT_NE(cam.m_focalX, focal);

    // A wide screen shown at 4:3 has pixels taller than wide.
    cam.SetFieldOfView(kPi / 2, 800, 480, 4, 3);
    EXPECT_NEAR(cam.m_focalX, 400.0f, 1e-3f);
    EXPECT_NEAR(cam.m_focalY, 400.0f * (800.0f / 480.0f) / (4.0f / 3.0f), 1e-2f);

    // Orthographic focal length: 1 / (2 tan(fov / 2)).
    cam.SetFlags(kCameraOrthographic);
    EXPECT_NEAR(cam.m_focalX, 0.5f, 1e-6f);
}

TEST(Camera, ProjectUnprojectRoundTrip) {
    CCamera cam = MakeScreenCamera();
    const C3DVector points[] = {{0, 0, 10}, {1.5f, -2, 7}, {-30, 12, 80}, {0.25f, 0.5f, 1}};
    for (const C3DVector& p : points) {
        const C3DVector s = cam.Project(p);
        EXPECT_NEAR(s.z, 1.0f / p.z, 1e-7f);
        ExpectNear(cam.Unproject(s), p, 1e-4f * p.z);
    }
    // Hand check: the screen centre is the axis; y grows downwards.
    ExpectNear(cam.Project(C3DVector(0, 0, 5)), C3DVector(320, 240, 0.2f));
    EXPECT_GT(cam.Project(C3DVector(0, 1, 5)).y, 240.0f);

    cam.SetFlags(kCameraOrthographic);
    for (const C3DVector& p : points) ExpectNear(cam.Unproject(cam.Project(p)), p, 1e-4f * p.z);
    cam.SetFlags(3);  // not a mode
    EXPECT_EQ(cam.Project(C3DVector(1, 2, 3)), C3DVector(0, 0, 0));
    EXPECT_EQ(cam.Unproject(C3DVector(1, 2, 3)), C3DVector(0, 0, 0));
}

TEST(Camera, ClassifyPoint) {
    const CCamera cam = MakeScreenCamera();
    // The left edge slope worked by hand: (0 - 320 - 1) / focal.
    EXPECT_NEAR(cam.m_slopeLeft, -321.0f / cam.m_focalX, 1e-7f);
    const float onLeft = 10.0f * cam.m_slopeLeft;
    const float onBottom = 10.0f * cam.m_slopeBottom;
    const float onTop = 10.0f * cam.m_slopeTop;
    struct Case {
        C3DVector p;
        uint32_t bits;
    } cases[] = {
        {{0, 0, 10}, 0},
        {{0, 0, 1}, 0},  // on the near plane: not beyond it
        {{0, 0, 0.99f}, kClipNear},
        {{0, 0, 100}, 0},
        {{0, 0, 100.01f}, kClipFar},
        {{onLeft, 0, 10}, 0},  // on a side plane: not beyond it
        {{onLeft - 0.01f, 0, 10}, kClipLeft},
        {{-onLeft + 0.01f, 0, 10}, kClipRight},
        {{0, onBottom, 10}, 0},
        {{0, onBottom + 0.01f, 10}, kClipBottom},
        {{0, onTop, 10}, 0},
        {{0, onTop - 0.01f, 10}, kClipTop},
        // Behind the camera the planes are still tested as they stand.
        {{-100, -100, -5}, kClipNear | kClipLeft | kClipTop},
        {{100, 100, -5}, kClipNear | kClipRight | kClipBottom},
        {{-200, -150, 200}, kClipFar | kClipLeft | kClipTop},
        {{-100, -100, 200}, kClipFar},
    };
    for (const Case& c : cases) EXPECT_EQ(cam.ClassifyPoint(c.p), c.bits) << c.p.x << " " << c.p.y << " " << c.p.z;

    CCamera ortho = MakeScreenCamera();
    ortho.SetFlags(kCameraOrthographic);
    ortho.SetFocal(10, 10);  // 10 pixels per unit
    EXPECT_EQ(ortho.ClassifyPoint(C3DVector(-32.0f, 0, 5)), 0u);
    EXPECT_EQ(ortho.ClassifyPoint(C3DVector(-32.1f, 0, 5)), kClipLeft);
    EXPECT_EQ(ortho.ClassifyPoint(C3DVector(0, 24.0f, 0.5f)), kClipNear | kClipBottom);
}

TEST(Camera, ClassifySphere) {
    const CCamera cam = MakeScreenCamera();
    const float leftX = 20.0f * cam.m_slopeLeft;  // left plane at depth 20
    const float cosLeft = -cam.m_normalLeft.x;    // distance per unit of x at fixed depth
    struct Case {
        C3DVector c;
        float r;
        uint32_t bits;
    } cases[] = {
        {{0, 0, 20}, 1, 0},
        {{0, 0, 1.5f}, 0.5f, kClipNear},       // touches the near plane: counts
        {{0, 0, 1.5f}, 0.4f, 0},
        // Centre behind the near plane, reaching past it: near the apex it
        // crosses every side plane.
        {{0, 0, 0.5f}, 1, kClipNear | kClipLeft | kClipRight | kClipTop | kClipBottom},
        {{0, 0, 0.5f}, 0.5f, kClipOutside},    // reaches the near plane exactly: outside
        {{0, 0, -5}, 2, kClipOutside},
        {{0, 0, 99}, 2, kClipFar},
        {{0, 0, 103}, 2, kClipOutside},
        {{0, 0, 101}, 2, kClipFar},            // centre beyond far, reaching back
        {{0, 0, 50}, 60, kClipNear | kClipFar | kClipLeft | kClipRight | kClipTop | kClipBottom},
        {{leftX - 2.0f / cosLeft, 0, 20}, 1.9f, kClipOutside},
        {{leftX - 2.0f / cosLeft, 0, 20}, 2.1f, kClipLeft},
        {{leftX + 2.0f / cosLeft, 0, 20}, 1.9f, 0},
        {{leftX + 2.0f / cosLeft, 0, 20}, 2.1f, kClipLeft},
        // Behind the near plane and reaching past it, then tested against the sides.
        {{-3, 0, 0.5f}, 1, kClipOutside},
        {{-1.2f, 0, 0.9f}, 0.4f, kClipNear | kClipLeft},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cam.ClassifySphere(c.c, c.r), c.bits) << c.c.x << " " << c.c.y << " " << c.c.z << " r " << c.r;
}

TEST(Camera, ClassifyBox) {
    const CCamera cam = MakeScreenCamera();
    const COrientedBox unit(C3DVector(), C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1), 1, 1, 1);
    const float leftX = 20.0f * cam.m_slopeLeft;
    auto at = [](const C3DVector& t) {
        CRelativeTransform r;
        r.translation = t;
        return r;
    };
    const COrientedBox small(C3DVector(), C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1), 0.1f, 0.1f,
                             0.1f);
    struct Case {
        const COrientedBox* box;
        C3DVector centre;
        uint32_t bits;
    } cases[] = {
        {&unit, {0, 0, 20}, 0},
        {&unit, {leftX - 3, 0, 20}, kClipOutside},  // wholly left of the left plane
        {&unit, {leftX, 0, 20}, kClipLeft},         // straddles it
        {&unit, {leftX + 3, 0, 20}, 0},
        {&small, {0, 0, 1.05f}, kClipNear},
        {&small, {0, 0, 0.95f}, kClipNear},
        {&small, {0, 0, 0.85f}, kClipOutside},
        {&unit, {0, 0, 1.5f}, kClipNear | kClipLeft | kClipRight | kClipTop | kClipBottom},  // at the apex
        {&unit, {0, 0, -1.0f}, kClipOutside},  // reaches z = 0: not past the near plane
        {&unit, {0, 0, 99.5f}, kClipFar},
        {&unit, {0, 0, 101.5f}, kClipOutside},
        {&unit, {0, 0, 100.5f}, kClipFar},
        {&unit, {leftX - 3, 0, 1.5f}, kClipOutside},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cam.ClassifyBox(at(c.centre), *c.box), c.bits) << c.centre.x << " " << c.centre.z;

    // A box turned 45 degrees about y reaches sqrt(2) along z.
    CRelativeTransform turned = at(C3DVector(0, 0, 98.8f));
    EXPECT_EQ(cam.ClassifyBox(turned, unit), 0u);
    turned.rotation.SetAxisAngle(C3DVector(0, 1, 0), kPi / 4);
    EXPECT_EQ(cam.ClassifyBox(turned, unit), kClipFar);
    turned.translation.z = 98.5f;
    EXPECT_EQ(cam.ClassifyBox(turned, unit), 0u);

    // Orthographic: the box's bounding sphere scaled by the transform.
    CCamera ortho = MakeScreenCamera();
    ortho.SetFlags(kCameraOrthographic);
    ortho.SetFocal(10, 10);
    CRelativeTransform far = at(C3DVector(-33.0f, 0, 10));
    far.scale = 0.5f;  // radius sqrt(3) / 2 < 1 unit: stays outside
    EXPECT_EQ(ortho.ClassifyBox(far, unit), kClipOutside);
    far.scale = 1.0f;
    EXPECT_EQ(ortho.ClassifyBox(far, unit), kClipLeft);

    CCamera none = MakeScreenCamera();
    none.SetFlags(0);
    EXPECT_EQ(none.ClassifyBox(at(C3DVector(0, 0, -50)), unit), 0u);
}

TEST(Camera, ClassifyThroughFrames) {
    CCamera cam = MakeScreenCamera();
    cam.m_frame.SetPosition(CFrame::s_pRootFrame, C3DVector(100, 0, 0));
    // Camera looking down world -x: camera z = world -x.
    cam.m_frame.SetRotation(CFrame::s_pRootFrame, CQuaternion(C3DVector(0, 1, 0), -kPi / 2));
    CFrame object(CFrame::s_pRootFrame, C3DVector(80, 0, 0), CQuaternion(), 2.0f);
    const COrientedBox unit(C3DVector(), C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1), 1, 1, 1);
    EXPECT_EQ(cam.ClassifyBoxInFrame(&object, unit), 0u);
    CBoundingBox aabb{C3DVector(-1, -1, -1), C3DVector(1, 1, 1)};
    EXPECT_EQ(cam.ClassifyAABB(&object, aabb), 0u);

    object.SetPosition(CFrame::s_pRootFrame, C3DVector(99, 0, 0));  // 1 unit ahead, scaled 2
    EXPECT_EQ(cam.ClassifyBoxInFrame(&object, unit) & kClipNear, kClipNear);
    EXPECT_EQ(cam.ClassifyAABB(&object, aabb) & kClipNear, kClipNear);

    object.SetPosition(CFrame::s_pRootFrame, C3DVector(110, 0, 0));  // behind the camera
    EXPECT_EQ(cam.ClassifyBoxInFrame(&object, unit), kClipOutside);
    EXPECT_EQ(cam.ClassifyAABB(&object, aabb), kClipOutside);
}

TEST(Camera, ProjectionMatrixMatchesProjectAndDepthScale) {
    CCamera cam = MakeScreenCamera();
    cam.SetNear(2.0f);
    const CMatrix m = cam.GetProjectionMatrix();
    const CMatrix expected(cam.m_nearWindowLeft, cam.m_nearWindowTop, cam.m_nearWindowRight, cam.m_nearWindowBottom,
                           2.0f, 100.0f, 9);
    EXPECT_EQ(m, expected);
    for (const C3DVector& p : {C3DVector(1, 2, 10), C3DVector(-3, 0.5f, 50)}) {
        const C4DVector c = m.TransformVector4(C4DVector(p.x, p.y, p.z, 1));
        // Depth buffer value q - q n / z.
        EXPECT_NEAR(c.z / c.w, cam.m_depthScale - cam.m_depthScaleNear / p.z, 1e-6f);
        // Clip x in [-1, 1] against the screen pixel (pixel centres aside).
        const C3DVector s = cam.Project(p);
        EXPECT_NEAR(c.x / c.w, (s.x - 320.0f) / 320.0f, 1e-3f);
        EXPECT_NEAR(c.y / c.w, -(s.y - 240.0f) / 240.0f, 1e-3f);
    }

    // Mirrored: +x goes to the left half of the screen.
    cam.m_mirrored = true;
    const C4DVector mirrored = cam.GetProjectionMatrix().TransformVector4(C4DVector(1, 0, 10, 1));
    EXPECT_LT(mirrored.x / mirrored.w, 0.0f);

    // Oblique clipping: points on the clip plane land on depth 0.
    cam.m_mirrored = false;
    cam.m_clipPlaneEnabled = true;
    const float plane[4] = {0.1f, -0.2f, 1.0f, -5.0f};  // 0.1 x - 0.2 y + z = 5
    for (int i = 0; i < 4; ++i) cam.m_clipPlane[i] = plane[i];
    const CMatrix oblique = cam.GetProjectionMatrix();
    for (const C3DVector& p : {C3DVector(0, 0, 5), C3DVector(10, 0, 4), C3DVector(0, 5, 6)}) {
        const C4DVector c = oblique.TransformVector4(C4DVector(p.x, p.y, p.z, 1));
        EXPECT_NEAR(c.z, 0.0f, 1e-5f);
        EXPECT_EQ(c.w, p.z);
    }
    const C4DVector beyond = oblique.TransformVector4(C4DVector(0, 0, 6, 1));
    EXPECT_GT(beyond.z, 0.0f);
}

TEST(Camera, SetFromRecord) {
    CCamera cam;
    CCameraRecord record;
    record.name = "Cam01";
    record.rotation = CQuaternion(C3DVector(0, 1, 0), 0.5f);
    record.position = C3DVector(1, 2, 3);
    record.fieldOfView = kPi / 3;
    record.nearDistance = 0.25f;
    record.farDistance = 5000.0f;
    cam.SetFieldOfView(1.0f, 800, 600, 16, 9);
    cam.SetFromRecord(record);
    EXPECT_EQ(cam.m_name, "Cam01");
    EXPECT_EQ(cam.m_fieldOfView, kPi / 3);
    EXPECT_EQ(cam.m_width, 800);  // the view size is kept
    EXPECT_EQ(cam.m_aspectWidth, 16);
    EXPECT_EQ(cam.m_near, 1.0f);
    EXPECT_EQ(cam.m_far, 5000.0f);
    C3DVector p;
    EXPECT_EQ(cam.m_frame.GetPosition(p, CFrame::s_pRootFrame), record.position);
    CQuaternion q;
    EXPECT_EQ(cam.m_frame.GetRotation(q, CFrame::s_pRootFrame), record.rotation);
}

TEST(Camera, FitToScreenKeepsWhatEachPixelSeesInProportion) {
    // A point seen at three quarters across and a quarter down the old
    // screen is seen at the same place of the new one.
    CCamera cam = MakeScreenCamera();
    cam.SetFieldOfView(1.2f, 640, 480, 640, 480);
    const C3DVector seen = cam.Unproject(480.0f, 120.0f, 0.01f);
    cam.FitToScreen(800, 600);
    EXPECT_EQ(cam.m_viewport, CRectangle::FromLTRB(0, 0, 799, 599));
    EXPECT_EQ(cam.m_width, 800);
    EXPECT_EQ(cam.m_aspectWidth, 800);  // the screen's own aspect follows it
    EXPECT_EQ(cam.m_fieldOfView, 1.2f);
    const C3DVector at = cam.Project(seen);
    EXPECT_NEAR(at.x, 600.0f, 1e-2f);
    EXPECT_NEAR(at.y, 150.0f, 1e-2f);
    EXPECT_EQ(cam.ClassifyPoint(cam.Unproject(790.0f, 590.0f, 0.01f)), 0u);

    // A viewport over part of the screen is scaled; a given aspect stays;
    // the same size again changes nothing.
    CCamera part = MakeScreenCamera();
    part.SetViewport(CRectangle::FromLTRB(0, 0, 319, 239));
    part.FitToScreen(1280, 960);
    EXPECT_EQ(part.m_viewport, CRectangle::FromLTRB(0, 0, 639, 479));
    EXPECT_EQ(part.m_aspectWidth, 4);
    EXPECT_EQ(part.m_centerX, 640.0f);
    const float focal = part.m_focalX;
    part.FitToScreen(1280, 960);
    EXPECT_EQ(part.m_focalX, focal);
    EXPECT_EQ(part.m_viewport, CRectangle::FromLTRB(0, 0, 639, 479));
}

}  // namespace camera_test
