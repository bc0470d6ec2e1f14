#include "engine/base/quaternion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quaternion_test {

constexpr float kHalfRoot2 = 0.70710677f;

void ExpectNear(const C3DVector& a, const C3DVector& b, float tol = 1e-6f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

TEST(Quaternion, HamiltonProductTable) {
    // i j = k, j i = -k, i i = -1, and the identity on either side.
    struct Case {
        CQuaternion a, b, product;
    } cases[] = {
        {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
        {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, -1, 0}},
        {{1, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, -1}},
        {{0, 0, 0, 1}, {0.1f, 0.2f, 0.3f, 0.9f}, {0.1f, 0.2f, 0.3f, 0.9f}},
        {{0.1f, 0.2f, 0.3f, 0.9f}, {0, 0, 0, 1}, {0.1f, 0.2f, 0.3f, 0.9f}},
        // (1, 2, 3, 4) (x) (5, 6, 7, 8), worked by hand.
        {{1, 2, 3, 4}, {5, 6, 7, 8}, {24, 48, 48, -6}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.a.Multiply(c.b), c.product);
    // this* (x) q, by hand: (-1, -2, -3, 4) (x) (5, 6, 7, 8).
    EXPECT_EQ(CQuaternion(1, 2, 3, 4).MultiplyConjugate(CQuaternion(5, 6, 7, 8)), CQuaternion(16, 0, 8, 70));
}

TEST(Quaternion, ConjugateProductOfUnitIsIdentity) {
    const float n = std::sqrt(0.1f * 0.1f + 0.2f * 0.2f + 0.3f * 0.3f + 0.9f * 0.9f);
    const CQuaternion q(0.1f / n, 0.2f / n, 0.3f / n, 0.9f / n);
    const CQuaternion r = q.MultiplyConjugate(q);
    EXPECT_NEAR(r.x, 0.0f, 1e-7f);
    EXPECT_NEAR(r.y, 0.0f, 1e-7f);
    EXPECT_NEAR(r.z, 0.0f, 1e-7f);
    EXPECT_NEAR(r.w, 1.0f, 1e-6f);
}

TEST(Quaternion, RotateVectorActiveAndRightFactorFirst) {
    const CQuaternion aboutZ(0, 0, kHalfRoot2, kHalfRoot2);
    const CQuaternion aboutX(kHalfRoot2, 0, 0, kHalfRoot2);
    ExpectNear(RotateVector(aboutZ, C3DVector(1, 0, 0)), C3DVector(0, 1, 0));
    ExpectNear(RotateVector(aboutX, C3DVector(0, 1, 0)), C3DVector(0, 0, 1));
    EXPECT_EQ(RotateVector(CQuaternion(), C3DVector(1, 2, 3)), C3DVector(1, 2, 3));
    // aboutZ (x) aboutX: y goes to z about x first, and z stays put about z.
    ExpectNear(RotateVector(aboutZ.Multiply(aboutX), C3DVector(0, 1, 0)), C3DVector(0, 0, 1));
    ExpectNear(RotateVector(aboutX.Multiply(aboutZ), C3DVector(0, 1, 0)), C3DVector(-1, 0, 0));
    // The inverse undoes it.
    const C3DVector v(0.3f, -2.0f, 5.0f);
    const CQuaternion q = aboutZ.Multiply(aboutX);
    ExpectNear(RotateVectorInverse(q, RotateVector(q, v)), v, 1e-5f);
    ExpectNear(RotateVectorInverse(aboutZ, C3DVector(0, 1, 0)), C3DVector(1, 0, 0));
}

}  // namespace quaternion_test
