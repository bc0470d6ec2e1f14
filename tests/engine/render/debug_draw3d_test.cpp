#include "engine/render/debug_draw3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/quaternion.h"
#include "engine/math3d/aabb_tree.h"
#include "engine/render/blit.h"
#include "engine/scene3d/records.h"

using Halvane::CSurface;

namespace debug_draw3d_test {
namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// A camera at the origin looking along +z (x right, y down), focal length 40,
// centre (32, 24): a point (x, y, z) lands on (32 + 40x/z, 24 + 40y/z).
CCamera MakeCamera() {
    CCamera camera;
    camera.SetViewport(0, 0, kWidth - 1, kHeight - 1);
    camera.SetCenter(32, 24);
    camera.SetFocal(40, 40);
    camera.SetNear(1);
    return camera;
}

uint32_t At(const CSurface& s, int x, int y) { return LoadPixel(s.PixelAddress(x, y), 32); }

// Mismatching pixels, "x,y" each, for a readable failure.
std::vector<std::string> Differences(const CSurface& a, const CSurface& b) {
    std::vector<std::string> out;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (At(a, x, y) != At(b, x, y)) out.push_back(std::to_string(x) + "," + std::to_string(y));
    return out;
}

size_t LitCount(const CSurface& s) {
    size_t n = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) n += At(s, x, y) != 0;
    return n;
}

TEST(DebugDraw3D, AxesBoxAndTextThroughACamera) {
    CCamera camera = MakeCamera();
    CMemorySurface surface(kWidth, kHeight, CPixelFormat::X8R8G8B8);
    surface.VirtualLock(0);

    // A frame turned a quarter turn about y: its x axis points back toward
    // the camera and its z axis along world +x.
    CFrame frame;
    frame.SetPosition(CFrame::s_pRootFrame, C3DVector(-9.875f, -4.875f, 50));
    frame.SetRotation(CFrame::s_pRootFrame, CQuaternion(C3DVector(0, 1, 0), 3.14159265f / 2));
    DrawFrameAxes(surface, camera, &frame, "A");
    const COrientedBox box(C3DVector(10, 5.5f, 50), C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1), 5, 5,
                           5);
    const uint32_t cyan = 0xFF00FFFF;
    DrawBox3D(surface, camera, nullptr, box, cyan);
    DrawText3D(surface, camera, nullptr, C3DVector(-29.9f, 15.1f, 50), "Ok", 0xFFFFFF00u);

    // The same picture drawn in 2D at the projections worked out by hand.
    CMemorySurface expected(kWidth, kHeight, CPixelFormat::X8R8G8B8);
    expected.VirtualLock(0);
    const CPixelPoint origin{24, 20};
    DrawLine(expected, origin, {22, 19}, 0xFFFF0000u);  // x axis, now toward the camera
    DrawLine(expected, origin, {24, 28}, 0xFF00FF00u);  // y axis
    DrawLine(expected, origin, {32, 20}, 0xFF0000FFu);  // z axis, now along world x
    DrawText(expected, origin, "A", 0xFFFFFFFFu);
    // Box corners: x 5 and 15, y 0.5 and 10.5, z 45 (near face) and 55.
    const CPixelPoint nearFace[4] = {{36, 24}, {45, 24}, {45, 33}, {36, 33}};
    const CPixelPoint farFace[4] = {{35, 24}, {42, 24}, {42, 31}, {35, 31}};
    for (int k = 0; k < 4; ++k) {
        DrawLine(expected, nearFace[k], nearFace[(k + 1) % 4], cyan);
        DrawLine(expected, farFace[k], farFace[(k + 1) % 4], cyan);
        DrawLine(expected, nearFace[k], farFace[k], cyan);
    }
    DrawText(expected, {8, 36}, "Ok", 0xFFFFFF00u);

    EXPECT_EQ(Differences(surface, expected), std::vector<std::string>{});
    // A few pixels by value: alpha bits are never written.
    EXPECT_EQ(At(surface, 22, 19), 0x00FF0000u);
    EXPECT_EQ(At(surface, 24, 27), 0x0000FF00u);
    EXPECT_EQ(At(surface, 36, 24), 0x0000FFFFu);
    EXPECT_EQ(At(surface, 42, 31), 0x0000FFFFu);
    EXPECT_GT(LitCount(surface), 100u);
}

TEST(DebugDraw3D, PointsAreSeenFromTheCameraFrame) {
    // Turned half a turn about y at z = 100, the camera sees the world point
    // (x, y, z) where the fixed camera sees (-x, y, 100 - z).
    CCamera turned = MakeCamera();
    turned.m_frame.SetPosition(CFrame::s_pRootFrame, C3DVector(0, 0, 100));
    turned.m_frame.SetRotation(CFrame::s_pRootFrame, CQuaternion(C3DVector(0, 1, 0), 3.14159265f));
    CCamera fixed = MakeCamera();
    CMemorySurface seen(kWidth, kHeight, CPixelFormat::X8R8G8B8);
    CMemorySurface expected(kWidth, kHeight, CPixelFormat::X8R8G8B8);
    seen.VirtualLock(0);
    expected.VirtualLock(0);
    const C3DVector axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    DrawBox3D(seen, turned, nullptr, COrientedBox({-10.2f, 5.5f, 48}, axes[0], axes[1], axes[2], 5, 5, 5), 0xFFFFFFFFu);
    DrawBox3D(expected, fixed, nullptr, COrientedBox({10.2f, 5.5f, 52}, axes[0], axes[1], axes[2], 5, 5, 5),
              0xFFFFFFFFu);
    EXPECT_EQ(Differences(seen, expected), std::vector<std::string>{});
    EXPECT_GT(LitCount(seen), 40u);
}

TEST(DebugDraw3D, NothingNearerThanTheNearPlane) {
    CCamera camera = MakeCamera();
    struct Case {
        const char* name;
        C3DVector framePosition;
        bool drawn;
    };
    const Case cases[] = {
        {"in front", {0, 0, 50}, true},
        {"behind the camera", {0, 0, -50}, false},
        {"origin behind the near plane", {0, 0, 0.5f}, false},
        {"one axis end behind the camera", {0, 0, -5}, false},  // z end at +5, origin behind
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMemorySurface surface(kWidth, kHeight, CPixelFormat::X8R8G8B8);
        surface.VirtualLock(0);
        CFrame frame;
        frame.SetPosition(CFrame::s_pRootFrame, c.framePosition);
        DrawFrameAxes(surface, camera, &frame, "Label");
        EXPECT_EQ(LitCount(surface) != 0, c.drawn);
        // A line with one end rejected is left out entirely.
        CMemorySurface line(kWidth, kHeight, CPixelFormat::X8R8G8B8);
        line.VirtualLock(0);
        DrawLine3D(line, camera, &frame, C3DVector(0, 0, 0), CFrame::s_pRootFrame, C3DVector(1, 1, 40), 0xFFFFFFFFu);
        EXPECT_EQ(LitCount(line) != 0, c.drawn);
    }
}

TEST(DebugDraw3D, TreeLeavesAndOtherShapes) {
    CCamera camera = MakeCamera();
    CMeshRecord record;
    record.vertices = {{-10, -5, 40}, {-6, -5, 40}, {-10, -1, 44}, {6, 2, 40}, {10, 2, 40}, {6, 6, 44}};
    record.indices = {0, 1, 2, 3, 4, 5};
    record.vertexCount = 6;
    record.faceCount = 2;
    record.cornerCount = 6;
    CAABBTree tree;
    ASSERT_TRUE(BuildAABBTree(record, tree, 1));

    CMemorySurface surface(kWidth, kHeight, CPixelFormat::X8R8G8B8);
    surface.VirtualLock(0);
    DrawAABBTree3D(surface, camera, nullptr, tree, 0xFF00FF00u);
    CMemorySurface expected(kWidth, kHeight, CPixelFormat::X8R8G8B8);
    expected.VirtualLock(0);
    for (const CAABBTreeNode* leaf : {tree.root->child[0].get(), tree.root->child[1].get()}) {
        DrawAABB3D(expected, camera, nullptr, leaf->box, 0xFFFF0000u);
        DrawText3D(expected, camera, nullptr, (leaf->box.min + leaf->box.max) * 0.5f, "1", 0xFFFFFFFFu);
    }
    EXPECT_EQ(Differences(surface, expected), std::vector<std::string>{});
    EXPECT_GT(LitCount(surface), 20u);

    // A tree of oriented boxes: its leaves only, whatever the colour asked.
    COBBTree boxes;
    boxes.root = std::make_unique<COBBTreeNode>();
    boxes.root->box = COrientedBox(C3DVector(0, 0, 42), C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1), 12, 8, 3);
    const float r = 1.0f / std::sqrt(2.0f);
    const COrientedBox leafBoxes[2] = {
        COrientedBox(C3DVector(-7, -3, 42), C3DVector(r, r, 0), C3DVector(-r, r, 0), C3DVector(0, 0, 1), 2, 1, 1),
        COrientedBox(C3DVector(8, 4, 42), C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1), 2, 2, 2)};
    for (int i = 0; i < 2; ++i) {
        boxes.root->child[i] = std::make_unique<COBBTreeNode>();
        boxes.root->child[i]->box = leafBoxes[i];
        boxes.root->child[i]->entries.assign(size_t(i) + 2, uint16_t(i));
    }
    CMemorySurface obbSurface(kWidth, kHeight, CPixelFormat::X8R8G8B8);
    obbSurface.VirtualLock(0);
    DrawOBBTree3D(obbSurface, camera, nullptr, boxes, 0xFF00FF00u);
    CMemorySurface obbExpected(kWidth, kHeight, CPixelFormat::X8R8G8B8);
    obbExpected.VirtualLock(0);
    DrawBox3D(obbExpected, camera, nullptr, leafBoxes[0], 0xFFFF0000u);
    DrawText3D(obbExpected, camera, nullptr, leafBoxes[0].centre, "2", 0xFFFFFFFFu);
    DrawBox3D(obbExpected, camera, nullptr, leafBoxes[1], 0xFFFF0000u);
    DrawText3D(obbExpected, camera, nullptr, leafBoxes[1].centre, "3", 0xFFFFFFFFu);
    EXPECT_EQ(Differences(obbSurface, obbExpected), std::vector<std::string>{});
    EXPECT_GT(LitCount(obbSurface), 20u);

    // Polygons with vertex numbers beyond the array skip those edges.
    const std::vector<C3DVector> vertices = {{-4.9f, -4.9f, 50}, {5.1f, -4.9f, 50}, {5.1f, 5.1f, 50}};
    const std::vector<CDebugPolygon> polygons = {{0, 1, 2}, {0, 7}, {}};
    CMemorySurface polygonSurface(kWidth, kHeight, CPixelFormat::X8R8G8B8);
    polygonSurface.VirtualLock(0);
    DrawPolygons3D(polygonSurface, camera, nullptr, vertices, polygons, 0xFFFFFFFFu);
    CMemorySurface triangle(kWidth, kHeight, CPixelFormat::X8R8G8B8);
    triangle.VirtualLock(0);
    DrawLine(triangle, {28, 20}, {36, 20}, 0xFFFFFFFFu);
    DrawLine(triangle, {36, 20}, {36, 28}, 0xFFFFFFFFu);
    DrawLine(triangle, {36, 28}, {28, 20}, 0xFFFFFFFFu);
    EXPECT_EQ(Differences(polygonSurface, triangle), std::vector<std::string>{});

    // Another camera in front of this one shows its axes and volume.
    CCamera other = MakeCamera();
    other.SetFar(20);
    other.m_frame.SetPosition(CFrame::s_pRootFrame, C3DVector(0, 0, 30));
    CMemorySurface frustum(kWidth, kHeight, CPixelFormat::X8R8G8B8);
    frustum.VirtualLock(0);
    DrawCameraFrustum3D(frustum, camera, other, 0xFF808080u);
    EXPECT_GT(LitCount(frustum), 50u);
    // The lines from its origin to the far corners are drawn last.
    EXPECT_EQ(At(frustum, 32, 24), 0x00808080u);
}

TEST(DebugDraw3D, ExtremeValuesDrawNothingOutsideTheSurface) {
    CCamera camera = MakeCamera();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {0.0f, 1.0f, -1e30f, 1e30f, nan, inf, -inf, 3e38f};
    CMemorySurface surface(kWidth, kHeight, CPixelFormat::X8R8G8B8);
    surface.VirtualLock(0);
    CFrame frame;
    for (float v : values) {
        for (float w : values) {
            const C3DVector a(v, w, 50), b(w, 1, v);
            DrawLine3D(surface, camera, nullptr, a, b, 0xFFFFFFFFu);
            DrawPoint3D(surface, camera, nullptr, b, 0xFFFFFFFFu);
            DrawSphere3D(surface, camera, nullptr, a, w, 0xFFFFFFFFu);
            DrawNormal3D(surface, camera, nullptr, b, a, 0xFFFFFFFFu);
            DrawPlane3D(surface, camera, nullptr, CPlane{b, v}, 0xFFFFFFFFu);
            frame.SetPosition(CFrame::s_pRootFrame, b);
            DrawFrameAxes(surface, camera, &frame, "x");
        }
    }
    SUCCEED();  // the sanitizers watch every write
}

}  // namespace
}  // namespace debug_draw3d_test
