#include "engine/math3d/ground_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/math3d/mesh_fixtures.h"

namespace ground_mesh_test {

using mesh_test::LogCapture;

struct Geometry {
    std::vector<C3DVector> vertices;
    std::vector<uint16_t> indices;

    // A grid of unit squares in the plane z = 0 from (x0, y0), two faces per
    // square; squares listed in skip are left out. Its vertices are its own:
    // grids added side by side meet through duplicated vertices.
    void AddGrid(int nx, int ny, float x0, float y0, std::vector<std::pair<int, int>> skip = {}) {
        const uint16_t base = static_cast<uint16_t>(vertices.size());
        for (int j = 0; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i) vertices.emplace_back(x0 + i, y0 + j, 0.0f);
        auto at = [&](int i, int j) { return static_cast<uint16_t>(base + j * (nx + 1) + i); };
        for (int j = 0; j < ny; ++j) {
            for (int i = 0; i < nx; ++i) {
                if (std::find(skip.begin(), skip.end(), std::make_pair(i, j)) != skip.end()) continue;
                indices.insert(indices.end(), {at(i, j), at(i + 1, j), at(i, j + 1)});
                indices.insert(indices.end(), {at(i, j + 1), at(i + 1, j), at(i + 1, j + 1)});
            }
        }
    }
    CGroundMesh Build() const {
        CGroundMesh ground;
        EXPECT_TRUE(ground.Build(vertices.data(), static_cast<uint32_t>(vertices.size()), indices.data(),
                                 static_cast<uint32_t>(indices.size())));
        return ground;
    }
};

void ExpectVector(const C3DVector& actual, const C3DVector& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

float PathLength(const CGroundPath& path) {
    float total = 0;
    for (size_t i = 1; i < path.points.size(); ++i) total += Length(path.points[i] - path.points[i - 1]);
    return total;
}

// The link rule tested on every pair (i, j >= i), appending in that order.
std::vector<std::vector<uint16_t>> LinkAllPairs(const std::vector<uint16_t>& idx) {
    const size_t n = idx.size() / 3;
    std::vector<std::vector<uint16_t>> out(n);
    auto single = [&](size_t f) { return idx[3 * f] == idx[3 * f + 1] && idx[3 * f + 1] == idx[3 * f + 2]; };
    auto uses = [&](size_t f, uint16_t v) { return idx[3 * f] == v || idx[3 * f + 1] == v || idx[3 * f + 2] == v; };
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) {
            bool linked = (single(i) && uses(j, idx[3 * i])) || (single(j) && uses(i, idx[3 * j]));
            for (int a = 0; a < 3 && !linked; ++a) {
                for (int b = 0; b < 3 && !linked; ++b) {
                    const uint16_t a0 = idx[3 * i + a], a1 = idx[3 * i + (a + 1) % 3];
                    const uint16_t b0 = idx[3 * j + b], b1 = idx[3 * j + (b + 1) % 3];
                    linked = (a0 == b0 && a1 == b1) || (a0 == b1 && a1 == b0);
                }
            }
            if (linked) {
                out[i].push_back(static_cast<uint16_t>(j));
                out[j].push_back(static_cast<uint16_t>(i));
            }
        }
    }
    return out;
}

TEST(GroundMesh, NeighboursAreTheFacesSharingAnEdge) {
    std::mt19937 random(42);
    std::uniform_int_distribution<int> vertex(0, 9);
    Geometry g;
    for (int v = 0; v < 10; ++v) g.vertices.emplace_back(float(v), float(v % 3), 0.0f);
    for (int f = 0; f < 80; ++f) {
        const uint16_t a = uint16_t(vertex(random));
        if (f % 9 == 0) {
            g.indices.insert(g.indices.end(), {a, a, a});  // a single-vertex face
        } else {
            g.indices.insert(g.indices.end(), {a, uint16_t(vertex(random)), uint16_t(vertex(random))});
        }
    }
    const CGroundMesh ground = g.Build();
    const auto expected = LinkAllPairs(g.indices);
    ASSERT_EQ(ground.FaceCount(), expected.size());
    for (size_t f = 0; f < expected.size(); ++f) EXPECT_EQ(ground.faces[f].neighbours, expected[f]) << "face " << f;

    // A square's two faces share the diagonal; faces meeting at one corner
    // only do not link, nor do faces meeting through duplicated vertices.
    Geometry seam;
    seam.AddGrid(1, 1, 0, 0);
    seam.AddGrid(1, 1, 1, 0);
    const CGroundMesh split = seam.Build();
    EXPECT_EQ(split.faces[1].neighbours, std::vector<uint16_t>{0});
    EXPECT_FALSE(split.IsNeighbour(1, 2));
    EXPECT_FALSE(split.SharesEdge(0, 0));
    EXPECT_FALSE(split.SharesEdge(0, 1));  // already linked
}

TEST(GroundMesh, ProjectionGivesTheHeightUnderAPointAndItsFace) {
    Geometry g;
    g.AddGrid(2, 1, 0, 0);
    for (C3DVector& v : g.vertices) v.z = 0.5f * v.x;  // a slope rising along x
    const CGroundMesh ground = g.Build();
    struct Case {
        const char* name;
        C3DVector p;
        C3DVector expected;
        int32_t face;
    };
    const Case cases[] = {
        {"on the ground", {0.25f, 0.25f, 0.125f}, {0.25f, 0.25f, 0.125f}, 0},
        {"second square", {1.75f, 0.5f, 0.875f}, {1.75f, 0.5f, 0.875f}, 3},
        // Straight off the slope along its normal (-0.5, 0, 1).
        {"above the slope", {0.4f, 0.75f, 1.45f}, {0.9f, 0.75f, 0.45f}, 1},
        {"beyond the edge", {5, 0.5f, 2.5f}, {2, 0.5f, 1}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CGroundMesh::CProjection projection = ground.ProjectPoint(c.p);
        ExpectVector(projection.point, c.expected);
        EXPECT_EQ(projection.face, c.face);
    }
    EXPECT_EQ(CGroundMesh().ProjectPoint({1, 1, 1}).face, -1);
}

TEST(GroundMesh, EqualTotalsExpandTheFaceThatEnteredFirst) {
    // Four faces around the centre vertex 0: face 0 and face 3 are opposite,
    // faces 1 and 2 lie symmetrically between them, so both routes cost the
    // same. Face 1 enters the open list first (neighbours come in face order)
    // and the goal keeps it as its parent, whichever side it lies on.
    const std::vector<C3DVector> vertices = {{0, 0, 0}, {-1, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}};
    const std::vector<uint16_t> leftFirst = {1, 2, 0, 4, 1, 0, 2, 3, 0, 3, 4, 0};
    const std::vector<uint16_t> rightFirst = {1, 2, 0, 2, 3, 0, 4, 1, 0, 3, 4, 0};
    for (const auto& indices : {leftFirst, rightFirst}) {
        CGroundMesh ground;
        ASSERT_TRUE(ground.Build(vertices.data(), 5, indices.data(), 12));
        ASSERT_EQ(ground.faces[0].neighbours, (std::vector<uint16_t>{1, 2}));
        ++ground.searchStamp;
        ASSERT_TRUE(ground.SearchFaces(0, 3));
        EXPECT_EQ(ground.faces[3].parent, 1);
        EXPECT_EQ(ground.faces[1].parent, 0);
    }
}

TEST(GroundMesh, PathAcrossManyFacesStaysOnTheGroundAndStraightens) {
    Geometry g;
    g.AddGrid(4, 4, 0, 0);
    CGroundMesh ground = g.Build();
    const C3DVector from(0.2f, 0.2f, 0), to(3.8f, 3.7f, 0);
    const CGroundPath path = ground.FindPath(from, to);
    ASSERT_GE(path.points.size(), 3u);
    EXPECT_EQ(path.farGoal, 0);
    ExpectVector(path.points.front(), from);
    ExpectVector(path.points.back(), to);
    for (const C3DVector& p : path.points) {
        EXPECT_GE(p.x, -1e-5f);
        EXPECT_LE(p.x, 4 + 1e-5f);
        EXPECT_NEAR(p.z, 0, 1e-5f);
    }
    EXPECT_LT(PathLength(path), Length(to - from) * 1.05f);
    EXPECT_EQ(ground.searchStamp, 1);
}

TEST(GroundMesh, PathGoesAroundAHole) {
    Geometry g;
    g.AddGrid(3, 3, 0, 0, {{1, 1}});
    CGroundMesh ground = g.Build();
    const C3DVector from(0.5f, 1.5f, 0), to(2.5f, 1.5f, 0);
    const CGroundPath path = ground.FindPath(from, to);
    ASSERT_GE(path.points.size(), 3u);
    for (const C3DVector& p : path.points) {
        const bool inHole = p.x > 1 + 1e-4f && p.x < 2 - 1e-4f && p.y > 1 + 1e-4f && p.y < 2 - 1e-4f;
        EXPECT_FALSE(inHole) << p.x << " " << p.y;
    }
    EXPECT_GT(PathLength(path), 2.5f);
}

TEST(GroundMesh, PathEndCases) {
    Geometry g;
    g.AddGrid(2, 2, 0, 0);
    g.AddGrid(1, 1, 10, 10);   // an island
    g.AddGrid(1, 1, 2, 0);     // beside the grid, through duplicated vertices
    CGroundMesh ground = g.Build();
    struct Case {
        const char* name;
        C3DVector from, to;
        bool reachable;
        std::vector<C3DVector> points;  // checked when given
        uint8_t farGoal;
    };
    const Case cases[] = {
        {"ends within 0.01", {0.5f, 0.5f, 3}, {0.5f, 0.505f, 3}, true, {{0.5f, 0.5f, 3}}, 0},
        {"same face", {0.1f, 0.1f, 1}, {0.3f, 0.2f, -1}, true, {{0.1f, 0.1f, 0}, {0.3f, 0.2f, 0}}, 0},
        {"goal 10 above the ground", {0.2f, 0.2f, 0}, {1.5f, 1.5f, 10}, true, {}, 0},
        {"goal just beyond 10", {0.2f, 0.2f, 0}, {1.5f, 1.5f, 10.01f}, true, {}, 1},
        {"unreachable island", {0.2f, 0.2f, 0}, {10.5f, 10.2f, 0}, false, {}, 0},
        {"across a seam of duplicated vertices", {1.5f, 0.2f, 0}, {2.5f, 0.2f, 0}, false, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CGroundPath path = ground.FindPath(c.from, c.to);
        EXPECT_EQ(path.farGoal, c.farGoal);
        EXPECT_EQ(path.points.empty(), !c.reachable);
        if (!c.points.empty()) {
            ASSERT_EQ(path.points.size(), c.points.size());
            for (size_t i = 0; i < c.points.size(); ++i) ExpectVector(path.points[i], c.points[i]);
        }
        if (std::string(c.name).find("goal") == 0) {
            ASSERT_FALSE(path.points.empty());
            ExpectVector(path.points.back(), C3DVector(1.5f, 1.5f, 0));
        }
    }
    // An empty path tells the walker at once that it has arrived.
    const CGroundPath none = ground.FindPath({0.2f, 0.2f, 0}, {10.5f, 10.2f, 0});
    const CGroundPath::CStep step = none.ComputeNextPosition({0.2f, 0.2f, 0}, 1.0f);
    EXPECT_EQ(step.endReached, 1);
    ExpectVector(step.position, {0.2f, 0.2f, 0});
    // A one-point path holds the walker there without arriving.
    const CGroundPath::CStep still = ground.FindPath({1, 1, 0}, {1, 1, 0}).ComputeNextPosition({7, 7, 7}, 1.0f);
    EXPECT_EQ(still.endReached, 0);
    ExpectVector(still.position, {1, 1, 0});
}

TEST(GroundMesh, FollowingAPathStepByStep) {
    CGroundPath path;
    path.points = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}};
    struct Case {
        C3DVector position;
        float step;
        C3DVector expected;
        uint8_t end;
    };
    const Case cases[] = {
        {{0, 0, 0}, 3, {3, 0, 0}, 0},
        {{9, 0, 0}, 3, {10, 0, 2}, 0},        // around the corner
        {{5, 0, -2}, 0, {5, 0, 0}, 0},        // drifted off: led back onto the path
        {{-4, 0, 0}, 1, {1, 0, 0}, 0},        // behind the start: measured from the start
        {{10, 0, 9}, 5, {10, 0, 10}, 1},      // longer than the rest
        {{10, 0, 10}, 0, {10, 0, 10}, 0},     // at the end with step 0
    };
    for (const Case& c : cases) {
        const CGroundPath::CStep step = path.ComputeNextPosition(c.position, c.step);
        ExpectVector(step.position, c.expected);
        EXPECT_EQ(step.endReached, c.end);
    }
    // A walker that takes each returned point as its new position arrives
    // after the path's length divided by the step.
    C3DVector walker(0, 0, 0);
    int steps = 0;
    for (CGroundPath::CStep s{}; !s.endReached && steps < 100; ++steps) {
        s = path.ComputeNextPosition(walker, 3.0f);
        walker = s.position;
    }
    EXPECT_EQ(steps, 7);
    EXPECT_EQ(walker, C3DVector(10, 0, 10));
}

TEST(GroundMesh, ClosestPointAndRatio) {
    const CRatioPoint past = ClosestPointAndRatioOnSegment({0, 0, 0}, {2, 0, 0}, {3, 1, 0});
    ExpectVector(past.point, {2, 0, 0});
    EXPECT_FLOAT_EQ(past.ratio, 1.5f);  // not clamped
    const CRatioPoint zero = ClosestPointAndRatioOnSegment({1, 1, 1}, {1, 1, 1}, {3, 1, 0});
    EXPECT_EQ(zero.point, C3DVector(1, 1, 1));
    EXPECT_EQ(zero.ratio, 0.0f);
    ExpectVector(InterpolateTriangle({1, 0, 0}, {2, 0, 0}, {1, 3, 0}, 0.5f, 0.5f), {1.5f, 1.5f, 0});
}

TEST(GroundMesh, BadGroundsFailWithOneLogLine) {
    const std::vector<C3DVector> vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    struct Case {
        const char* name;
        std::vector<uint16_t> indices;
        const char* reason;
    };
    const Case cases[] = {
        {"no faces", {}, "aucune face"},
        {"partial face", {0, 1, 2, 0}, "nombre d'index non multiple de 3"},
        {"index out of range", {0, 1, 3}, "index de sommet hors limites"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGroundMesh ground;
        std::vector<std::string> lines;
        {
            LogCapture log;
            EXPECT_FALSE(ground.Build(vertices.data(), 3, c.indices.data(), static_cast<uint32_t>(c.indices.size())));
            lines = log.Result();
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], std::string("Erreur( CGroundMesh \\ Build ) : sol invalide, ") + c.reason + " !");
        EXPECT_EQ(ground.FaceCount(), 0u);
        // A ground without faces gives an empty path with the far-goal flag.
        const CGroundPath path = ground.FindPath({0, 0, 0}, {1, 1, 0});
        EXPECT_TRUE(path.points.empty());
        EXPECT_EQ(path.farGoal, 1);
    }
}

TEST(GroundMesh, ExtremeCoordinatesEndTheSearch) {
    Geometry g;
    g.AddGrid(3, 3, 0, 0);
    for (C3DVector& v : g.vertices) v = v * 3e37f;  // squared distances overflow to infinity
    CGroundMesh ground = g.Build();
    // Every total is infinite, so none compares below the largest float.
    ++ground.searchStamp;
    EXPECT_TRUE(ground.SearchFaces(0, 17));
    const CGroundPath path = ground.FindPath({1e37f, 1e37f, 0}, {8e37f, 8e37f, 0});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const CGroundPath lost = ground.FindPath({nan, 0, 0}, {1, 1, 0});
    (void)lost.ComputeNextPosition({nan, nan, nan}, nan);
    (void)path.ComputeNextPosition({nan, 0, 0}, std::numeric_limits<float>::infinity());
}

}  // namespace ground_mesh_test
