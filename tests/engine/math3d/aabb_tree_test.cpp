#include "engine/math3d/aabb_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/math3d/intersect.h"
#include "engine/scene3d/records.h"
#include "tests/engine/math3d/mesh_fixtures.h"

namespace {

using mesh_test::LogCapture;
using mesh_test::MakeRecord;

// A triangle whose centroid is exactly c (in the plane z = c.z) when c has
// whole coordinates.
void AddTriangle(std::vector<C3DVector>& vertices, std::vector<uint16_t>& indices, const C3DVector& c) {
    const uint16_t base = static_cast<uint16_t>(vertices.size());
    vertices.push_back(c + C3DVector(-1, -1, 0));
    vertices.push_back(c + C3DVector(2, -1, 0));
    vertices.push_back(c + C3DVector(-1, 2, 0));
    indices.insert(indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2)});
}

CMeshRecord RecordOfCentroids(const std::vector<C3DVector>& centroids) {
    std::vector<C3DVector> vertices;
    std::vector<uint16_t> indices;
    for (const C3DVector& c : centroids) AddTriangle(vertices, indices, c);
    return MakeRecord(vertices, indices);
}

std::vector<uint16_t> FacesOf(const CAABBTreeNode* node) {
    std::vector<uint16_t> out;
    std::vector<const CAABBTreeNode*> stack{node};
    while (!stack.empty()) {
        const CAABBTreeNode* n = stack.back();
        stack.pop_back();
        if (n->IsLeaf()) {
            const auto& f = static_cast<const CAABBTreeLeaf*>(n)->faces;
            out.insert(out.end(), f.begin(), f.end());
        } else {
            stack.push_back(n->child[1].get());
            stack.push_back(n->child[0].get());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(AABBTree, SplitChoices) {
    struct Case {
        const char* name;
        std::vector<C3DVector> centroids;
        std::vector<uint16_t> child0;
        std::vector<uint16_t> child1;
    };
    const Case cases[] = {
        {"x balances", {{-1, 0, 0}, {1, 0, 0}, {-2, 5, 0}, {2, 5, 0}}, {0, 2}, {1, 3}},
        {"x ties with y and wins", {{-1, -1, 0}, {-1, 1, 0}, {1, -1, 0}, {1, 1, 0}}, {0, 1}, {2, 3}},
        {"y balances better than x", {{0, -1, 0}, {1, 1, 0}, {2, -1, 0}, {9, 1, 0}}, {0, 2}, {1, 3}},
        {"z when x and y cannot split", {{0, 0, -1}, {0, 0, 1}, {0, 0, 2}, {0, 0, -2}}, {0, 3}, {1, 2}},
        {"diagonal (1, 1, 0) balances", {{-1, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1}, {2, 3}},
        {"a centroid on the mean goes to child 1", {{-1, 0, 0}, {0, 0, 0}, {1, 0, 0}}, {0}, {1, 2}},
        {"coincident centroids are dealt alternately", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, {0, 2}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAABBTree tree;
        ASSERT_TRUE(BuildAABBTree(RecordOfCentroids(c.centroids), tree, 1));
        ASSERT_TRUE(tree.root);
        ASSERT_FALSE(tree.root->IsLeaf());
        EXPECT_EQ(FacesOf(tree.root->child[0].get()), c.child0);
        EXPECT_EQ(FacesOf(tree.root->child[1].get()), c.child1);
    }
}

TEST(AABBTree, LeavesAndBoxes) {
    // One face: a single leaf whose box covers every vertex, used or not.
    CMeshRecord one = MakeRecord({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {0, 1, 2});
    CAABBTree tree;
    ASSERT_TRUE(BuildAABBTree(one, tree, 1));
    ASSERT_TRUE(tree.root->IsLeaf());
    EXPECT_EQ(static_cast<CAABBTreeLeaf*>(tree.root.get())->faces, std::vector<uint16_t>{0});
    EXPECT_EQ(tree.root->box.max, C3DVector(5, 5, 5));

    // Every leaf holds one face, and a child's box is the bounds of its own faces.
    const CMeshRecord two = RecordOfCentroids({{-10, 0, 0}, {10, 0, 0}});
    ASSERT_TRUE(BuildAABBTree(two, tree, 1));
    EXPECT_EQ(tree.Depth(), 2u);
    EXPECT_EQ(tree.root->child[0]->box.min, C3DVector(-11, -1, 0));
    EXPECT_EQ(tree.root->child[0]->box.max, C3DVector(-8, 2, 0));

    // A leaf size of 0 is taken as 1 rather than splitting forever.
    ASSERT_TRUE(BuildAABBTree(two, tree, 0));
    EXPECT_EQ(tree.Depth(), 2u);
    // A larger leaf size keeps faces together.
    ASSERT_TRUE(BuildAABBTree(two, tree, 2));
    EXPECT_EQ(tree.Depth(), 1u);

    // No faces: one empty leaf; with no vertices its box is inverted and
    // rejects every finite segment.
    ASSERT_TRUE(BuildAABBTree(MakeRecord({}, {}), tree, 1));
    ASSERT_TRUE(tree.root->IsLeaf());
    EXPECT_EQ(tree.root->box.min.x, kFloatMax);
    EXPECT_EQ(tree.root->box.max.x, -kFloatMax);
    CAABBTreeQuery query;
    query.QuerySegment(&tree, {-1e30f, -1e30f, -1e30f}, {1e30f, 1e30f, 1e30f}, 1.0f);
    EXPECT_TRUE(query.Result().empty());
}

TEST(AABBTree, QueryGrowsBoxesAndReportsThroughCallbackOrResult) {
    const CMeshRecord record = RecordOfCentroids({{0, 0, 0}, {5, 0, 0}});
    CAABBTree tree;
    ASSERT_TRUE(BuildAABBTree(record, tree, 1));
    CAABBTreeQuery query;
    // Passes 0.05 beside face 0's box (max x = 2).
    const C3DVector s(2.05f, 0, 1), e(2.05f, 0, -1);
    query.QuerySegment(&tree, s, e, 0.0f);
    EXPECT_TRUE(query.Result().empty());
    query.QuerySegment(&tree, s, e, 0.1f);
    EXPECT_EQ(query.Result(), std::vector<uint16_t>{0});
    // Candidates come depth first, child 0 first, with no distance order.
    query.QuerySegment(&tree, {6, 0, 0}, {-1, 0, 0}, 0.0f);
    EXPECT_EQ(query.Result(), (std::vector<uint16_t>{0, 1}));

    std::vector<uint16_t> called;
    query.QuerySegment(&tree, {6, 0, 0}, {-1, 0, 0}, 0.0f, [&](uint16_t f) { called.push_back(f); });
    EXPECT_EQ(called, (std::vector<uint16_t>{0, 1}));
    EXPECT_TRUE(query.Result().empty());

    // No tree: nothing, and the callback is never called.
    CAABBTree none;
    called.clear();
    query.QuerySegment(&none, {6, 0, 0}, {-1, 0, 0}, 0.0f, [&](uint16_t f) { called.push_back(f); });
    query.QuerySegment(nullptr, {6, 0, 0}, {-1, 0, 0}, 0.0f, [&](uint16_t f) { called.push_back(f); });
    EXPECT_TRUE(called.empty());
}

// The nearest hit of the segment among the given faces: (distance along it, face).
std::pair<float, int> NearestHit(const CMeshRecord& r, const C3DVector& s, const C3DVector& e,
                                 const std::vector<uint16_t>& faces) {
    std::pair<float, int> best{2.0f, -1};
    for (uint16_t f : faces) {
        const CFlagHit hit = IntersectRayTriangle(s, e, r.vertices[r.indices[3 * f]], r.vertices[r.indices[3 * f + 1]],
                                                  r.vertices[r.indices[3 * f + 2]], 3);
        if (hit.flags == 0) continue;
        const float along = LengthSquared(hit.point - s);
        if (along < best.first || best.second < 0) best = {along, f};
    }
    return best;
}

TEST(AABBTree, SegmentQueryFindsTheSameFirstHitAsEveryFace) {
    std::mt19937 random(20261214);
    std::uniform_real_distribution<float> where(-10.0f, 10.0f);
    std::uniform_real_distribution<float> offset(-1.0f, 1.0f);
    std::vector<C3DVector> vertices;
    std::vector<uint16_t> indices;
    for (int f = 0; f < 600; ++f) {
        const C3DVector c(where(random), where(random), where(random));
        for (int k = 0; k < 3; ++k) {
            indices.push_back(static_cast<uint16_t>(vertices.size()));
            vertices.push_back(c + C3DVector(offset(random), offset(random), offset(random)));
        }
    }
    const CMeshRecord record = MakeRecord(vertices, indices);
    CAABBTree tree;
    ASSERT_TRUE(BuildAABBTree(record, tree, 1));
    std::vector<uint16_t> all(record.faceCount);
    for (uint16_t f = 0; f < all.size(); ++f) all[f] = f;

    CAABBTreeQuery query;
    int hits = 0;
    for (int i = 0; i < 400; ++i) {
        const C3DVector s(where(random), where(random), where(random));
        const C3DVector e(where(random), where(random), where(random));
        query.QuerySegment(&tree, s, e, 0.0001f);
        const auto expected = NearestHit(record, s, e, all);
        const auto actual = NearestHit(record, s, e, query.Result());
        ASSERT_EQ(actual.second, expected.second) << "segment " << i;
        hits += expected.second >= 0;
        // Each face is reported at most once.
        std::vector<uint16_t> sorted = query.Result();
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    }
    EXPECT_GT(hits, 50);  // the comparison saw enough real hits to mean something
}

TEST(AABBTree, NonFiniteVerticesStillGiveOneFacePerLeaf) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<C3DVector> centroids;
    for (int i = 0; i < 40; ++i) {
        const float special[] = {nan, inf, -inf, 3e38f, float(i)};
        centroids.emplace_back(special[i % 5], special[(i / 5) % 5], float(i % 3));
    }
    CAABBTree tree;
    ASSERT_TRUE(BuildAABBTree(RecordOfCentroids(centroids), tree, 1));
    std::vector<uint16_t> faces = FacesOf(tree.root.get());
    ASSERT_EQ(faces.size(), centroids.size());
    for (uint16_t f = 0; f < faces.size(); ++f) EXPECT_EQ(faces[f], f);
    size_t leaves = 0;
    std::vector<const CAABBTreeNode*> stack{tree.root.get()};
    while (!stack.empty()) {
        const CAABBTreeNode* n = stack.back();
        stack.pop_back();
        if (n->IsLeaf()) {
            ++leaves;
        } else {
            stack.push_back(n->child[0].get());
            stack.push_back(n->child[1].get());
        }
    }
    EXPECT_EQ(leaves, centroids.size());
    CAABBTreeQuery query;
    query.QuerySegment(&tree, {nan, 0, 0}, {inf, -inf, 1}, nan);
    query.QuerySegment(&tree, {-1e38f, 0, 0}, {1e38f, 0, 0}, 0.0f);
}

TEST(AABBTree, BadRecordsFailWithOneLogLine) {
    struct Case {
        const char* name;
        CMeshRecord record;
        const char* reason;
    };
    CMeshRecord outOfRange = RecordOfCentroids({{0, 0, 0}, {1, 0, 0}});
    outOfRange.indices[5] = 6;
    CMeshRecord shortIndices = RecordOfCentroids({{0, 0, 0}, {1, 0, 0}});
    shortIndices.indices.pop_back();
    CMeshRecord tooMany = MakeRecord({{0, 0, 0}}, std::vector<uint16_t>(65537 * 3, 0));
    const Case cases[] = {
        {"index out of range", outOfRange, "index de sommet hors limites"},
        {"short index array", shortIndices, "index manquants"},
        {"too many faces", tooMany, "trop de faces"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAABBTree tree;
        ASSERT_TRUE(BuildAABBTree(RecordOfCentroids({{0, 0, 0}}), tree, 1));
        std::vector<std::string> lines;
        {
            LogCapture log;
            EXPECT_FALSE(BuildAABBTree(c.record, tree, 1));
            lines = log.Result();
        }
        EXPECT_FALSE(tree.root);  // the old tree is gone as well
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], std::string("Erreur( CAABBTree \\ Build ) : maillage Mesh invalide, ") + c.reason + " !");
    }
}

}  // namespace
