/*
 * Checks the 3D vector type. Arithmetic must return new values and leave its operands unchanged.
 * Equality must compare each component exactly, with signed zeros counted as equal. Normalising
 * must divide by the length and map the zero vector to itself.
 */
#include "engine/base/vector.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Vector, ArithmeticLeavesOperandsAlone) {
    const C3DVector a(1.0f, 2.0f, 3.0f);
    const C3DVector b(0.5f, -4.0f, 8.0f);
    EXPECT_EQ(a + b, C3DVector(1.5f, -2.0f, 11.0f));
    EXPECT_EQ(a - b, C3DVector(0.5f, 6.0f, -5.0f));
    EXPECT_EQ(a * -2.0f, C3DVector(-2.0f, -4.0f, -6.0f));
    EXPECT_EQ(a, C3DVector(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(Cross(C3DVector(1, 0, 0), C3DVector(0, 1, 0)), C3DVector(0, 0, 1));
    EXPECT_FLOAT_EQ(Dot(a, b), 0.5f - 8.0f + 24.0f);
}

TEST(Vector, EqualityIsExact) {
    const float one = 1.0f;
    // The float just above 1.0, so each unequal case differs by one unit in the last place in a
    // single component, and == must still see it.
    const float nextOne = std::nextafter(one, 2.0f);
    struct Case {
        C3DVector a, b;
        bool equal;
    } cases[] = {
        {{0.0f, 0.0f, 0.0f}, {-0.0f, -0.0f, -0.0f}, true},
        {{1.0f, 2.0f, 3.0f}, {1.0f, 2.0f, 3.0f}, true},
        {{one, 0.0f, 0.0f}, {nextOne, 0.0f, 0.0f}, false},
        {{0.0f, one, 0.0f}, {0.0f, nextOne, 0.0f}, false},
        {{0.0f, 0.0f, one}, {0.0f, 0.0f, nextOne}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << c.a.x << " " << c.b.x;
}

TEST(Vector, NormalizedHasUnitLengthAndZeroStaysZero) {
    // (3, 0, 4) has length 5, so the unit vector expected is (0.6, 0, 0.8).
    const C3DVector n = C3DVector(3.0f, 0.0f, 4.0f).GetNormalized();
    EXPECT_FLOAT_EQ(n.x, 0.6f);
    EXPECT_FLOAT_EQ(n.z, 0.8f);
    EXPECT_EQ(C3DVector().GetNormalized(), C3DVector());
}

}  // namespace
