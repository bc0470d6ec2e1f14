#include "engine/math3d/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

void ExpectMatrixNear(const CMatrix& a, const CMatrix& b, float tol = 1e-5f) {
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(a[k], b[k], tol) << "element " << k;
}

C4DVector Divided(const C4DVector& v) { return C4DVector(v.x / v.w, v.y / v.w, v.z / v.w, 1.0f); }

TEST(Matrix, ConstructorsPlaceElements) {
    EXPECT_EQ(CMatrix(), CMatrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
    // Sixteen values list the columns: value 1 is row 1 of column 0 (float 4),
    // value 4 is row 0 of column 1 (float 1).
    const CMatrix m(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    EXPECT_EQ(m(1, 0), 1.0f);
    EXPECT_EQ(m[4], 1.0f);
    EXPECT_EQ(m[1], 4.0f);
    EXPECT_EQ(m[12], 3.0f);

    // A frame's world matrix: rotation transposed and scaled, translation in row 3.
    CMatrix3x3 quarterZ;
    quarterZ.SetAxisAngle(C3DVector(0, 0, 1), std::numbers::pi_v<float> / 2);
    const CMatrix world(quarterZ, C3DVector(5, 6, 7), 2.0f);
    const C3DVector p = world.TransformPoint(C3DVector(1, 0, 0));
    EXPECT_NEAR(p.x, 5.0f, 1e-5f);
    EXPECT_NEAR(p.y, 8.0f, 1e-5f);
    EXPECT_NEAR(p.z, 7.0f, 1e-5f);
    EXPECT_EQ(world[3], 0.0f);
    EXPECT_EQ(world[15], 1.0f);
}

TEST(Matrix, ProductAppliesTheArgumentFirst) {
    const CMatrix ta(C3DVector(1, 2, 3));
    const CMatrix tb(C3DVector(10, 20, 30));
    EXPECT_EQ(ta.Multiply(CMatrix()), ta);
    EXPECT_EQ(CMatrix().Multiply(ta), ta);
    EXPECT_EQ(ta.Multiply(tb).TransformPoint(C3DVector(0, 0, 0)), C3DVector(11, 22, 33));

    // translate then scale: B.Multiply(A) is A B, A acting first.
    const CMatrix scale(2.0f);
    EXPECT_EQ(scale.Multiply(ta).TransformPoint(C3DVector(0, 0, 0)), C3DVector(2, 4, 6));
    EXPECT_EQ(ta.Multiply(scale).TransformPoint(C3DVector(0, 0, 0)), C3DVector(1, 2, 3));

    // Rotate (axis, angle) turns x towards y about +z, and is applied first.
    CMatrix r = ta;
    r.Rotate(C3DVector(0, 0, 5), std::numbers::pi_v<float> / 2);
    const C3DVector p = r.TransformPoint(C3DVector(1, 0, 0));
    EXPECT_NEAR(p.x, 1.0f, 1e-6f);
    EXPECT_NEAR(p.y, 3.0f, 1e-6f);
    EXPECT_NEAR(p.z, 3.0f, 1e-6f);
    CMatrix byQuaternion = ta;
    byQuaternion.Rotate(CQuaternion(0, 0, 0.70710677f, 0.70710677f));
    ExpectMatrixNear(byQuaternion, r);
    CMatrix translated = scale;
    translated.Translate(C3DVector(1, 2, 3));
    EXPECT_EQ(translated.TransformPoint(C3DVector(0, 0, 0)), C3DVector(2, 4, 6));
}

struct ProjectionCase {
    unsigned kind;
    // Non-zero elements: index, value.
    std::initializer_list<std::pair<int, float>> elements;
};

TEST(Matrix, ProjectionKinds) {
    // Bounds l = -1, t = -3, r = 3, b = 1, n = 2, f = 6; values worked by hand.
    const ProjectionCase cases[] = {
        {9, {{0, 1}, {5, -1}, {8, -0.5f}, {9, -0.5f}, {10, 1.5f}, {11, 1}, {14, -3}}},
        {33, {{0, 1}, {5, -1}, {8, -0.5f}, {9, -0.5f}, {10, 1.5f}, {11, 1}, {14, -3}}},
        {5, {{0, 1}, {5, -1}, {8, -0.5f}, {9, -0.5f}, {10, 2}, {11, 1}, {14, -6}}},
        {73, {{0, 1}, {5, -1}, {8, -0.5f}, {9, -0.5f}, {10, 1}, {11, 1}, {14, -2}}},
        {17, {{0, 1}, {5, 1}, {8, 0.5f}, {9, -0.5f}, {10, 1.5f}, {11, 1}, {14, -3}}},
        {10, {{0, 0.5f}, {5, -0.5f}, {10, 0.25f}, {12, -0.5f}, {13, -0.5f}, {14, -0.5f}, {15, 1}}},
        {34, {{0, 0.5f}, {5, -0.5f}, {10, -0.5f}, {12, -0.5f}, {13, -0.5f}, {14, -2}, {15, 1}}},
        {6, {{0, 0.4f}, {5, -0.4f}, {10, 0.5f}, {12, -0.6f}, {13, -0.6f}, {14, -2}, {15, 1}}},
        {18, {{0, 0.5f}, {5, 0.5f}, {10, 0.25f}, {12, -0.5f}, {13, 0.5f}, {14, -0.75f}, {15, 1}}},
        {0, {}},
        {1, {}},
        {2, {}},
        {12, {}},
    };
    for (const ProjectionCase& c : cases) {
        const CMatrix m(-1, -3, 3, 1, 2, 6, c.kind);
        float expected[16] = {};
        for (const auto& [index, value] : c.elements) expected[index] = value;
        for (int k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(m[k], expected[k]) << "kind " << c.kind << " element " << k;
    }
}

TEST(Matrix, ProjectionsMapDepthsAndPixels) {
    // The overlay form: pixel centre to the origin, top row to +1.
    const CMatrix overlay(0, 0, 640, 480, 0, 1, 10);
    EXPECT_EQ(overlay.TransformVector4(C4DVector(320, 240, 0.5f, 1)), C4DVector(0, 0, 0.5f, 1));
    EXPECT_EQ(overlay.TransformVector4(C4DVector(0, 0, 0, 1)), C4DVector(-1, 1, 0, 1));

    const CMatrix perspective(-1, -1, 1, 1, 2, 50, 9);
    EXPECT_NEAR(Divided(perspective.TransformVector4(C4DVector(0, 0, 2, 1))).z, 0.0f, 1e-6f);
    EXPECT_NEAR(Divided(perspective.TransformVector4(C4DVector(0, 0, 50, 1))).z, 1.0f, 1e-6f);

    const CMatrix infinite(-1, -1, 1, 1, 2, 50, 73);
    EXPECT_NEAR(Divided(infinite.TransformVector4(C4DVector(0, 0, 2, 1))).z, 0.0f, 1e-6f);
    for (float z : {3.0f, 50.0f, 1e4f, 1e6f}) {
        const float depth = Divided(infinite.TransformVector4(C4DVector(0, 0, z, 1))).z;
        EXPECT_LT(depth, 1.0f) << z;
        EXPECT_GT(depth, 0.0f) << z;
    }
}

TEST(Matrix, InvertGeneralRigidAndPivoted) {
    CMatrix3x3 r;
    r.SetAxisAngle(C3DVector(1, 2, 3), 0.7f);
    const CMatrix rigid(r, C3DVector(4, -5, 6), 1.0f);
    // The rigid inverse: transpose of the rotation, translation -t R^T.
    CMatrix expected;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) expected(i, j) = r(i, j);
    const C3DVector t = expected.TransformDirection(C3DVector(-4, 5, -6));
    expected[12] = t.x;
    expected[13] = t.y;
    expected[14] = t.z;
    ExpectMatrixNear(rigid.Invert(), expected);

    const CMatrix cases[] = {
        // A permutation: the first pivot is zero until the rows are swapped.
        CMatrix(0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1),
        CMatrix(2, 0, 1, 3, 1, 4, 0, 1, 0, 1, 5, 2, 1, 1, 1, 6),
        CMatrix(-1, 8, -5, 1, 0, -6, 4, 2, 2, 2, 0, 1, 0, 1, 3, -3),
    };
    for (const CMatrix& m : cases) ExpectMatrixNear(m.Multiply(m.Invert()), CMatrix(), 1e-5f);
}

TEST(Matrix, SingularInvertsToIdentity) {
    CMatrix zeroRow(C3DVector(1, 2, 3));
    for (int j = 0; j < 4; ++j) zeroRow(2, j) = 0.0f;
    CMatrix zeroColumn;
    for (int i = 0; i < 4; ++i) zeroColumn(i, 0) = 0.0f;
    const CMatrix equalRows(1, 1, 3, 4, 2, 2, 5, 6, 3, 3, 7, 8, 4, 4, 9, 1);
    CMatrix lastPivot;  // rank 3: only the last pivot is zero
    lastPivot[15] = 0.0f;
    const CMatrix all0(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (const CMatrix& m : {zeroRow, zeroColumn, equalRows, lastPivot, all0}) EXPECT_EQ(m.Invert(), CMatrix());
}

}  // namespace
