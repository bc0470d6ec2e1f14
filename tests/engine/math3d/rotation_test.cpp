/*
 * Checks the rotation helpers: axis-angle, Euler and look-at forms of CMatrix3x3 and CQuaternion,
 * conversion between them, slerp with and without extra spins, and quaternion exp and log. Most
 * tests build one rotation two ways and compare, or convert and convert back. Quaternions are
 * compared with ExpectSameRotation where either sign may come back, and component by component
 * where the sign is fixed.
 */
#include "engine/math3d/rotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace rotation_test {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kHalfRoot2 = 0.70710677f;

void ExpectNear(const C3DVector& a, const C3DVector& b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

void ExpectNear(const CQuaternion& a, const CQuaternion& b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
    EXPECT_NEAR(a.w, b.w, tol);
}

// q and -q describe the same rotation, so for unit quaternions the check is that the absolute dot
// product is 1, not that components match.
void ExpectSameRotation(const CQuaternion& a, const CQuaternion& b, float tol = 1e-5f) {
    EXPECT_NEAR(std::fabs(Dot(a, b)), 1.0f, tol)
        << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x << ", " << b.y << ", " << b.z
        << ", " << b.w << ")";
}

// Each column must have dot 1 with itself and 0 with the others: unit length and mutually
// perpendicular.
void ExpectOrthonormal(const CMatrix3x3& m) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(Dot(m.GetColumn(i), m.GetColumn(j)), i == j ? 1.0f : 0.0f, 1e-6f) << i << j;
}

TEST(Rotation, AxisAngleMatrixAndQuaternionAgree) {
    struct Case {
        C3DVector axis;
        float angle;
        C3DVector v, expected;
    } cases[] = {
        {{0, 0, 1}, kPi / 2, {1, 0, 0}, {0, 1, 0}},
        {{0, 0, 3}, kPi / 2, {1, 0, 0}, {0, 1, 0}},  // the axis need not be unit
        {{1, 0, 0}, kPi / 2, {0, 1, 0}, {0, 0, 1}},
        {{0, 1, 0}, kPi / 2, {0, 0, 1}, {1, 0, 0}},
        {{1, 1, 1}, 2 * kPi / 3, {1, 0, 0}, {0, 1, 0}},
        {{0, 0, 1}, -kPi, {1, 2, 3}, {-1, -2, 3}},
    };
    // Each case is checked three ways, the matrix's axis-angle form, the quaternion, and the
    // matrix built from that quaternion, which must match the first to 1e-6. The (1, 1, 1) case
    // turns 120 degrees, cycling x to y; the -pi case negates x and y and keeps z.
    for (const Case& c : cases) {
        CMatrix3x3 m;
        m.SetAxisAngle(c.axis, c.angle);
        ExpectNear(m.TransformVector(c.v), c.expected);
        const CQuaternion q(c.axis, c.angle);
        ExpectNear(RotateVector(q, c.v), c.expected);
        CMatrix3x3 fromQ;
        fromQ.SetQuaternion(q);
        for (int k = 0; k < 9; ++k) EXPECT_NEAR(fromQ.m[k], m.m[k], 1e-6f);
    }
}

TEST(Rotation, TinyAxisGivesIdentity) {
    // Zero or tiny axes must give exactly the identity for any angle; the third axis here has
    // length about 8.5e-8.
    for (const C3DVector& axis : {C3DVector(0, 0, 0), C3DVector(1e-8f, 0, 0), C3DVector(0, 6e-8f, 6e-8f)})
        EXPECT_EQ(CQuaternion(axis, 1.234f), CQuaternion(0, 0, 0, 1));
    // Just above 2^-23 it is a rotation again.
    EXPECT_NE(CQuaternion(C3DVector(0, 0, 1.3e-7f), 1.0f), CQuaternion(0, 0, 0, 1));
}

TEST(Rotation, MatrixToQuaternionRoundTripsIncludingHalfTurns) {
    const CQuaternion cases[] = {
        CQuaternion(),
        CQuaternion(C3DVector(1, 2, 3), 0.5f),
        CQuaternion(C3DVector(-3, 1, 0.5f), 2.9f),
        CQuaternion(1, 0, 0, 0),                    // 180 degrees about x: trace -1
        CQuaternion(0, 1, 0, 0),                    // about y
        CQuaternion(0, 0, 1, 0),                    // about z
        CQuaternion(kHalfRoot2, kHalfRoot2, 0, 0),  // about (1, 1, 0)
        CQuaternion(C3DVector(0, 0.2f, 1), 3.14f),
    };
    // Half turns, with w = 0, sit beside general rotations. The nine-float and three-column
    // setters must give results identical to the matrix setter, not merely close.
    for (const CQuaternion& q : cases) {
        CMatrix3x3 m;
        m.SetQuaternion(q);
        CQuaternion back;
        back.SetMatrix(m);
        ExpectSameRotation(back, q);
        CQuaternion fromNine;
        fromNine.SetMatrix(m.m[0], m.m[1], m.m[2], m.m[3], m.m[4], m.m[5], m.m[6], m.m[7], m.m[8]);
        EXPECT_EQ(fromNine, back);
        CQuaternion fromAxes;
        fromAxes.SetAxes(m.GetColumn(0), m.GetColumn(1), m.GetColumn(2));
        EXPECT_EQ(fromAxes, back);
    }
}

TEST(Rotation, EulerTurnsAboutXThenYThenZ) {
    struct Case {
        float ax, ay, az;
        C3DVector v, expected;
    } cases[] = {
        // x first takes y to z, and z then stays put about z.
        {kPi / 2, 0, kPi / 2, {0, 1, 0}, {0, 0, 1}},
        // y first takes z to x, and z then takes x to y.
        {0, kPi / 2, kPi / 2, {0, 0, 1}, {0, 1, 0}},
        {kPi / 2, kPi / 2, 0, {0, 1, 0}, {1, 0, 0}},
        {0.3f, -1.1f, 2.0f, {1, 2, 3}, {0, 0, 0}},  // expected filled below
    };
    for (Case& c : cases) {
        CMatrix3x3 m;
        m.SetEuler(c.ax, c.ay, c.az);
        CQuaternion q;
        q.SetEuler(c.ax, c.ay, c.az);
        // A zero expected vector marks the case whose answer is computed here; no other case
        // expects zero, so the marker cannot collide.
        if (c.expected == C3DVector(0, 0, 0)) {
            // Compose the three axis rotations by hand.
            const CQuaternion qx(C3DVector(1, 0, 0), c.ax), qy(C3DVector(0, 1, 0), c.ay), qz(C3DVector(0, 0, 1), c.az);
            // qx is applied first and qz last, the order that SetEuler has to follow for the
            // comparison to pass.
            c.expected = RotateVector(qz, RotateVector(qy, RotateVector(qx, c.v)));
        }
        ExpectNear(m.TransformVector(c.v), c.expected);
        ExpectNear(RotateVector(q, c.v), c.expected);
        // Round trip through the matrix.
        CQuaternion back;
        back.SetMatrix(m);
        ExpectSameRotation(back, q);
    }
}

TEST(Rotation, LookAtBuildsOrthonormalAxes) {
    CMatrix3x3 m;
    m.SetLookAt(C3DVector(0, 0, 2), C3DVector(0, 1, 0));
    // Column 2 is the normalised direction; with up (0, 1, 0) the other two columns come out as
    // (-1, 0, 0) and (0, -1, 0).
    ExpectNear(m.GetColumn(0), C3DVector(-1, 0, 0));
    ExpectNear(m.GetColumn(1), C3DVector(0, -1, 0));
    ExpectNear(m.GetColumn(2), C3DVector(0, 0, 1));

    // Direction along up: up with its components rotated, (1, 0, 0), is used.
    m.SetLookAt(C3DVector(0, 1, 0), C3DVector(0, 1, 0));
    ExpectOrthonormal(m);
    ExpectNear(m.GetColumn(2), C3DVector(0, 1, 0));
    ExpectNear(m.GetColumn(0), C3DVector(0, 0, -1));

    CQuaternion q;
    q.SetLookAt(C3DVector(1, 1, 0), C3DVector(0, -1, 0));
    const float s = 1.0f / std::sqrt(2.0f);
    // The quaternion form turns local z onto the normalised direction (1, 1, 0) / sqrt 2, the up
    // vector only fixing the roll.
    ExpectNear(RotateVector(q, C3DVector(0, 0, 1)), C3DVector(s, s, 0));
}

TEST(Rotation, SlerpEndsOppositesAndNearlyEqual) {
    const CQuaternion p(C3DVector(0, 0, 1), 0.4f);
    const CQuaternion q(C3DVector(1, 1, 0), 1.7f);
    ExpectNear(QuaternionSlerp(p, q, 0.0f), p);
    ExpectNear(QuaternionSlerp(p, q, 1.0f), q);
    // The shorter arc: against -q the end point is q (that is, -(-q)).
    const CQuaternion negQ(-q.x, -q.y, -q.z, -q.w);
    ExpectNear(QuaternionSlerp(p, negQ, 1.0f), q);
    // Halfway between the identity and 90 degrees about z: 45 degrees.
    ExpectNear(QuaternionSlerp(CQuaternion(), CQuaternion(C3DVector(0, 0, 1), kPi / 2), 0.5f),
               CQuaternion(C3DVector(0, 0, 1), kPi / 4));

    // Opposite quaternions are one rotation: the blend gives p back.
    const CQuaternion negP(-p.x, -p.y, -p.z, -p.w);
    // p and -p have dot -1; the test expects p at every t, including t = 1 where the second
    // argument is -p.
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) ExpectNear(QuaternionSlerp(p, negP, t), p, 1e-6f);

    // Nearly equal (1 - cos below 1e-7): a linear blend, no division by sin 0.
    const CQuaternion near(p.x, p.y, p.z + 1e-8f, p.w);
    const CQuaternion mid = QuaternionSlerp(p, near, 0.5f);
    EXPECT_FALSE(std::isnan(mid.w));
    ExpectNear(mid, p, 1e-6f);
    const CQuaternion same = QuaternionSlerp(p, p, 0.7f);
    ExpectNear(same, p, 1e-6f);
}

TEST(Rotation, SlerpSpinsAddsHalfTurns) {
    const CQuaternion p;
    const CQuaternion q(C3DVector(0, 0, 1), kPi / 2);
    ExpectNear(QuaternionSlerpSpins(p, q, 0.5f, 0), QuaternionSlerp(p, q, 0.5f));
    // One extra spin: halfway through 90 + 360 degrees is 225 degrees.
    ExpectSameRotation(QuaternionSlerpSpins(p, q, 0.5f, 1), CQuaternion(C3DVector(0, 0, 1), 5 * kPi / 4));
    // With one spin the whole run is 450 degrees, which at t = 1 is q up to sign, hence the
    // sign-blind check.
    ExpectSameRotation(QuaternionSlerpSpins(p, q, 1.0f, 1), q);
}

TEST(Rotation, ExpAndLog) {
    EXPECT_EQ(QuaternionLog(CQuaternion()), CQuaternion(0, 0, 0, 0));
    // The w of 5 does not show in the result: a zero vector part gives exactly the identity.
    EXPECT_EQ(QuaternionExp(CQuaternion(0, 0, 0, 5)), CQuaternion(0, 0, 0, 1));
    const CQuaternion q(C3DVector(1, -2, 0.5f), 1.3f);
    const CQuaternion log = QuaternionLog(q);
    EXPECT_EQ(log.w, 0.0f);
    // For a unit quaternion of angle 1.3, the log has w 0 and a vector part of length half the
    // angle, 0.65; exp then recovers q.
    EXPECT_NEAR(std::sqrt(log.x * log.x + log.y * log.y + log.z * log.z), 0.65f, 1e-6f);
    ExpectNear(QuaternionExp(log), q);
}

}  // namespace rotation_test
