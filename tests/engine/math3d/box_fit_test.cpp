#include "engine/math3d/box_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/base/quaternion.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

float Volume(const COrientedBox& b) { return 8.0f * b.extent[0] * b.extent[1] * b.extent[2]; }

bool Contains(const COrientedBox& box, const C3DVector& p, float tol) {
    for (int i = 0; i < 3; ++i)
        if (std::fabs(Dot(p - box.centre, box.axis[i])) > box.extent[i] + tol) return false;
    return true;
}

TEST(BoxFit, BoundingAndAxisAlignedBoxes) {
    const C3DVector one[] = {C3DVector(1, 2, 3)};
    const CBoundingBox single = ComputeBoundingBox(one);
    EXPECT_EQ(single.min, C3DVector(1, 2, 3));
    EXPECT_EQ(single.max, C3DVector(1, 2, 3));
    const CBoundingBox none = ComputeBoundingBox({});
    EXPECT_EQ(none.min.x, 3.4028235e38f);
    EXPECT_EQ(none.max.x, -3.4028235e38f);

    const C3DVector flat[] = {C3DVector(0, 0, 0), C3DVector(4, 0, 0), C3DVector(4, 2, 0), C3DVector(1, 1, 0)};
    const COrientedBox box = ComputeAxisAlignedBox(flat);
    EXPECT_EQ(box.centre, C3DVector(2, 1, 0));
    EXPECT_EQ(box.extent[0], 2.0f);
    EXPECT_EQ(box.extent[1], 1.0f);
    EXPECT_EQ(box.extent[2], 0.0f);
    EXPECT_EQ(box.axis[0], C3DVector(1, 0, 0));
    EXPECT_EQ(box.axis[1], C3DVector(0, 1, 0));
    EXPECT_EQ(box.axis[2], C3DVector(0, 0, 1));
    EXPECT_FLOAT_EQ(box.radius, std::sqrt(5.0f));
    const COrientedBox empty = ComputeAxisAlignedBox({});
    EXPECT_EQ(empty.radius, 0.0f);
}

TEST(BoxFit, JacobiEigen) {
    const float diagonal[9] = {5, 0, 0, 0, -2, 0, 0, 0, 7};
    CEigenSystem e = JacobiEigen(diagonal);
    EXPECT_EQ(e.values[0], 5.0f);
    EXPECT_EQ(e.values[1], -2.0f);
    EXPECT_EQ(e.values[2], 7.0f);
    EXPECT_EQ(e.vectors[0], C3DVector(1, 0, 0));
    EXPECT_EQ(e.vectors[1], C3DVector(0, 1, 0));
    EXPECT_EQ(e.vectors[2], C3DVector(0, 0, 1));

    // Eigenvalues 1, 3, 3: the repeated pair may come in any order.
    const float repeated[9] = {2, 1, 0, 1, 2, 0, 0, 0, 3};
    e = JacobiEigen(repeated);
    const float r = 1.0f / std::sqrt(2.0f);
    int ones = 0;
    for (int k = 0; k < 3; ++k) {
        if (std::fabs(e.values[k] - 1.0f) < 1e-5f) {
            ++ones;
            EXPECT_NEAR(std::fabs(Dot(e.vectors[k], C3DVector(r, -r, 0))), 1.0f, 1e-5f);
        } else {
            EXPECT_NEAR(e.values[k], 3.0f, 1e-5f);
        }
    }
    EXPECT_EQ(ones, 1);

    // A general symmetric matrix: A v = lambda v for each pair, v orthonormal.
    const float general[9] = {4, -2, 1, -2, 3, 0.5f, 1, 0.5f, -1};
    e = JacobiEigen(general);
    for (int k = 0; k < 3; ++k) {
        const C3DVector& v = e.vectors[k];
        const C3DVector av(4 * v.x - 2 * v.y + v.z, -2 * v.x + 3 * v.y + 0.5f * v.z, v.x + 0.5f * v.y - v.z);
        EXPECT_NEAR(av.x, e.values[k] * v.x, 1e-4f);
        EXPECT_NEAR(av.y, e.values[k] * v.y, 1e-4f);
        EXPECT_NEAR(av.z, e.values[k] * v.z, 1e-4f);
        EXPECT_NEAR(Length(v), 1.0f, 1e-5f);
        EXPECT_NEAR(Dot(v, e.vectors[(k + 1) % 3]), 0.0f, 1e-5f);
    }
}

std::vector<C3DVector> BoxSurface(const CQuaternion& q, const C3DVector& half, int steps) {
    std::vector<C3DVector> points;
    for (int i = 0; i <= steps; ++i)
        for (int j = 0; j <= steps; ++j)
            for (int k = 0; k <= steps; ++k) {
                if (i != 0 && i != steps && j != 0 && j != steps && k != 0 && k != steps) continue;
                const C3DVector p(half.x * (2.0f * i / steps - 1), half.y * (2.0f * j / steps - 1),
                                  half.z * (2.0f * k / steps - 1));
                points.push_back(RotateVector(q, p) + C3DVector(5, -3, 2));
            }
    return points;
}

TEST(BoxFit, TriangulationIsRepeatable) {
    const std::vector<C3DVector> points = BoxSurface(CQuaternion(C3DVector(1, 2, 3), 0.4f), C3DVector(3, 2, 1), 4);
    const std::vector<CSurfaceTriangle> first = ComputeSurfaceTriangles(points);
    const std::vector<CSurfaceTriangle> second = ComputeSurfaceTriangles(points);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, second);
    for (const CSurfaceTriangle& t : first)
        for (uint32_t index : t) EXPECT_LT(index, points.size());
    EXPECT_TRUE(ComputeSurfaceTriangles({}).empty());
}

TEST(BoxFit, TooManyBoundaryFacesGiveNoTriangles) {
    // Points on a sphere, then its centre: the centre's cavity is bounded by
    // every hull face, far more than 451.
    std::vector<C3DVector> points;
    const int count = 400;
    for (int i = 0; i < count; ++i) {
        const float y = 1.0f - 2.0f * (i + 0.5f) / count;
        const float rr = std::sqrt(1.0f - y * y);
        const float phi = i * 2.3999632f;
        points.emplace_back(rr * std::cos(phi), y, rr * std::sin(phi));
    }
    points.emplace_back(0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(ComputeSurfaceTriangles(points).empty());
    // The fitted box then falls back to the axis-aligned one.
    const COrientedBox best = ComputeBestBox(points);
    const COrientedBox aligned = ComputeAxisAlignedBox(points);
    EXPECT_EQ(best.centre, aligned.centre);
    EXPECT_EQ(best.extent[0], aligned.extent[0]);
}

TEST(BoxFit, FittedBoxFollowsATurnedBox) {
    const CQuaternion q(C3DVector(0, 0, 1), kPi / 6);
    const std::vector<C3DVector> points = BoxSurface(q, C3DVector(4, 2, 1), 6);
    const COrientedBox fitted = FitOrientedBox(points);
    const COrientedBox aligned = ComputeAxisAlignedBox(points);
    for (const C3DVector& p : points) EXPECT_TRUE(Contains(fitted, p, 1e-3f));
    // The surface triangles include some inner ones, so the axes are close to,
    // not exactly on, the box's own: within a few per cent of its volume.
    EXPECT_GT(Volume(fitted), 63.99f);
    EXPECT_LT(Volume(fitted), 68.0f);
    EXPECT_GT(Volume(aligned), 120.0f);
    const COrientedBox best = ComputeBestBox(points);
    EXPECT_EQ(Volume(best), Volume(fitted));
}

TEST(BoxFit, CubeCornersKeepTheCubesExtents) {
    std::vector<C3DVector> corners;
    for (int c = 0; c < 8; ++c) corners.emplace_back((c & 1) ? 1.0f : -1.0f, (c & 2) ? 3.0f : 1.0f, (c & 4) ? 1.0f : -1.0f);
    const COrientedBox best = ComputeBestBox(corners);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(best.extent[i], 1.0f, 1e-4f);
        const C3DVector& a = best.axis[i];
        EXPECT_NEAR(std::max({std::fabs(a.x), std::fabs(a.y), std::fabs(a.z)}), 1.0f, 1e-4f);
    }
    for (const C3DVector& p : corners) EXPECT_TRUE(Contains(best, p, 1e-4f));
}

}  // namespace
