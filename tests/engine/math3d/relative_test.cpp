/*
 * Checks the helpers that carry transforms and boxes from one frame's space into another's,
 * against hand-worked numbers. Each test builds frames under the root frame from a position, a
 * quaternion and a uniform scale. In every call the target frame comes first and the source frame
 * second, so (root, &b) places B in world terms.
 */
#include "engine/math3d/relative.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace relative_test {

constexpr float kPi = std::numbers::pi_v<float>;

void ExpectNear(const C3DVector& a, const C3DVector& b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

TEST(Relative, TransformKinds) {
    CFrame f(CFrame::s_pRootFrame, C3DVector(4, 5, 6), CQuaternion(C3DVector(1, 1, 0), 0.7f), 3.0f);
    // A frame relative to itself cancels out to zero translation, identity matrix and unit scale,
    // whatever its own placement.
    CRelativeTransform self = ComputeRelativeTransform(&f, &f, kRelativeFull);
    ExpectNear(self.translation, C3DVector(0, 0, 0));
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(self.rotation.m[k], CMatrix3x3().m[k], 1e-6f);
    EXPECT_FLOAT_EQ(self.scale, 1.0f);

    CFrame b(CFrame::s_pRootFrame, C3DVector(1, 2, 3), CQuaternion(C3DVector(0, 0, 1), kPi / 2), 2.0f);
    const CRelativeTransform full = ComputeRelativeTransform(CFrame::s_pRootFrame, &b, kRelativeFull);
    ExpectNear(full.translation, C3DVector(1, 2, 3));
    const float quarter[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    // In the full kind the scale is folded into the matrix, so each element is twice the quarter
    // turn about z, and it is also reported in scale.
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(full.rotation.m[k], 2 * quarter[k], 1e-6f);
    EXPECT_FLOAT_EQ(full.scale, 2.0f);
    // A point of B maps as the frame places it.
    ExpectNear(full.rotation.TransformVector(C3DVector(1, 0, 0)) + full.translation, C3DVector(1, 4, 3));

    // The rotation kind keeps only the turn, with no translation and no scale in either the matrix
    // or the scale field.
    const CRelativeTransform rot = ComputeRelativeTransform(CFrame::s_pRootFrame, &b, kRelativeRotation);
    ExpectNear(rot.translation, C3DVector(0, 0, 0));
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(rot.rotation.m[k], quarter[k], 1e-6f);
    EXPECT_EQ(rot.scale, 1.0f);

    // A kind of 5 is neither mode, and the test expects an exact identity result for it.
    const CRelativeTransform other = ComputeRelativeTransform(CFrame::s_pRootFrame, &b, 5);
    EXPECT_EQ(other.translation, C3DVector(0, 0, 0));
    EXPECT_EQ(other.scale, 1.0f);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(other.rotation.m[k], CMatrix3x3().m[k]);

    // Between two arbitrary frames: the same as going through the world.
    const CRelativeTransform ab = ComputeRelativeTransform(&f, &b, kRelativeFull);
    const C3DVector p(0.3f, -1.2f, 2.0f);
    // ab takes points of b into f's space, so it must equal b-to-root followed by root-to-f.
    ExpectNear(ab.rotation.TransformVector(p) + ab.translation, f.TransformFromRoot(b.TransformToRoot(p)), 1e-5f);
}

TEST(Relative, AxisAlignedBoxesBetweenFrames) {
    CFrame f(CFrame::s_pRootFrame, C3DVector(), CQuaternion(C3DVector(0, 1, 0), kPi / 4), 1.0f);
    const CBoundingBox box{C3DVector(-1, -1, -1), C3DVector(1, 1, 1)};
    const CBoundingBox world = TransformBoxToWorld(&f, box);
    const float r2 = std::sqrt(2.0f);
    ExpectNear(world.min, C3DVector(-r2, -1, -r2));
    ExpectNear(world.max, C3DVector(r2, 1, r2));

    CFrame g(CFrame::s_pRootFrame, C3DVector(10, 0, 0), CQuaternion(), 2.0f);
    // The world box is shifted by g's position and halved by its scale, so x 8..12 becomes -1..1
    // and z 0..4 becomes 0..2.
    const CBoundingBox local = TransformBoxToLocal(&g, CBoundingBox{C3DVector(8, -2, 0), C3DVector(12, 2, 4)});
    ExpectNear(local.min, C3DVector(-1, -1, 0));
    ExpectNear(local.max, C3DVector(1, 1, 2));
    // The cube goes from f's space into g's: the turned world box above, minus 10 in x, then
    // halved on every axis.
    const CBoundingBox between = TransformBoxBetweenFrames(&g, &f, box);
    ExpectNear(between.min, C3DVector((-r2 - 10) / 2, -0.5f, -r2 / 2));
    ExpectNear(between.max, C3DVector((r2 - 10) / 2, 0.5f, r2 / 2));
}

TEST(Relative, OrientedBoxesBetweenFrames) {
    CFrame f(CFrame::s_pRootFrame, C3DVector(1, 2, 3), CQuaternion(C3DVector(0, 0, 1), kPi / 2), 2.0f);
    const COrientedBox flat(C3DVector(1, 0, 0), C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1), 1, 2, 0);
    // Centre (1, 0, 0) turns to (0, 1, 0), doubles and moves by (1, 2, 3); radius is the length of
    // the extent vector (2, 4, 2).
    const COrientedBox world = TransformOrientedBoxToWorld(&f, flat);
    ExpectNear(world.centre, C3DVector(1, 4, 3));
    ExpectNear(world.axis[0], C3DVector(0, 1, 0));
    EXPECT_FLOAT_EQ(world.extent[0], 2.0f);
    EXPECT_FLOAT_EQ(world.extent[1], 4.0f);
    EXPECT_FLOAT_EQ(world.extent[2], 2.0f);  // 0 counts as 1, times the scale
    EXPECT_NEAR(world.radius, std::sqrt(4.0f + 16.0f + 4.0f), 1e-5f);

    const COrientedBox back = TransformOrientedBoxToLocal(&f, world);
    ExpectNear(back.centre, flat.centre);
    ExpectNear(back.axis[0], flat.axis[0]);
    EXPECT_FLOAT_EQ(back.extent[1], 2.0f);

    CFrame g(CFrame::s_pRootFrame, C3DVector(0, 0, 0), CQuaternion(), 0.5f);
    // g sits at the origin with scale 0.5, so f's world result is doubled on the way in: centre
    // (2, 8, 6), first extent 4.
    const COrientedBox between = TransformOrientedBoxBetweenFrames(&g, &f, flat);
    ExpectNear(between.centre, world.centre * 2.0f);
    EXPECT_FLOAT_EQ(between.extent[0], 4.0f);
}

TEST(Relative, ModelBoxSkipsEmptyParts) {
    CFrame reference(CFrame::s_pRootFrame, C3DVector(), CQuaternion(), 1.0f);
    CFrame partA(CFrame::s_pRootFrame, C3DVector(10, 0, 0), CQuaternion(), 1.0f);
    CFrame partB(CFrame::s_pRootFrame, C3DVector(0, 0, 0), CQuaternion(), 1.0f);
    CFrame partC(CFrame::s_pRootFrame, C3DVector(0, 5, 0), CQuaternion(), 2.0f);
    CFrame* parts[] = {&partA, &partB, &partC};
    const uint16_t counts[] = {0, 2, 1};  // A has none: B's vertices come first
    const C3DVector vertices[] = {C3DVector(-1, 0, 0), C3DVector(1, 1, 1), C3DVector(0, 1, 0)};
    // The counts walk the vertices in order: B takes (-1, 0, 0) and (1, 1, 1), and C takes (0, 1,
    // 0), which lands at (0, 7, 0). Bounds x -1..1, y 0..7 and z 0..1 give the centre and extents
    // below.
    const COrientedBox box = ComputeModelBox(&reference, parts, counts, vertices);
    ExpectNear(box.centre, C3DVector(0, 3.5f, 0.5f));
    EXPECT_FLOAT_EQ(box.extent[0], 1.0f);
    EXPECT_FLOAT_EQ(box.extent[1], 3.5f);
    EXPECT_FLOAT_EQ(box.extent[2], 0.5f);
    ExpectNear(box.axis[2], C3DVector(0, 0, 1));
}

}  // namespace relative_test
