#include "engine/math3d/aabb_tree.h"

#include "engine/math3d/obb_tree.h"

#include <climits>
#include <cstdlib>
#include <utility>

#include "engine/base/log.h"
#include "engine/math3d/box_fit.h"
#include "engine/math3d/collision_mesh.h"
#include "engine/scene3d/records.h"

namespace {

// The split directions in order of preference; not normalised.
const C3DVector kSplitDirections[9] = {
    C3DVector(1, 0, 0), C3DVector(0, 1, 0),  C3DVector(0, 0, 1),  C3DVector(1, 1, 0),  C3DVector(1, -1, 0),
    C3DVector(1, 0, 1), C3DVector(1, 0, -1), C3DVector(0, 1, 1), C3DVector(0, 1, -1),
};

struct CBuildItem {
    std::unique_ptr<CAABBTreeNode>* target;
    CBoundingBox box;
    std::vector<uint16_t> faces;
};

C3DVector Centroid(const CMeshRecord& r, uint16_t face) {
    const size_t c = size_t{face} * 3;
    return (r.vertices[r.indices[c]] + r.vertices[r.indices[c + 1]] + r.vertices[r.indices[c + 2]]) * 0.33333334f;
}

// Splits one item into its two children's items, or makes it a leaf.
void BuildNode(const CMeshRecord& r, CBuildItem& item, uint32_t leafSize, std::vector<CBuildItem>& pending) {
    std::vector<uint16_t>& faces = item.faces;
    if (faces.size() <= leafSize) {
        *item.target = std::make_unique<CAABBTreeLeaf>(item.box, std::move(faces));
        return;
    }
    std::vector<C3DVector> centroids;
    centroids.reserve(faces.size());
    C3DVector sum;
    for (uint16_t f : faces) {
        centroids.push_back(Centroid(r, f));
        sum = sum + centroids.back();
    }
    const C3DVector mean = sum * (1.0f / static_cast<float>(faces.size()));

    int best = -1;
    int bestImbalance = INT_MAX;
    for (int d = 0; d < 9; ++d) {
        int back = 0;
        int front = 0;
        for (const C3DVector& c : centroids) {
            if (Dot(c - mean, kSplitDirections[d]) < 0.0f) ++back;
            else ++front;
        }
        const int imbalance = std::abs(back - front);
        if (imbalance < bestImbalance) {
            bestImbalance = imbalance;
            best = d;
        }
    }

    std::vector<uint16_t> lists[2];
    std::vector<C3DVector> points[2];
    size_t backCount = 0;
    for (const C3DVector& c : centroids)
        if (Dot(c - mean, kSplitDirections[best]) < 0.0f) ++backCount;
    const bool split = backCount != 0 && backCount != faces.size();
    for (size_t i = 0; i < faces.size(); ++i) {
        const int side = split ? (Dot(centroids[i] - mean, kSplitDirections[best]) < 0.0f ? 0 : 1)
                               : static_cast<int>(i % 2);
        lists[side].push_back(faces[i]);
        const size_t c = size_t{faces[i]} * 3;
        for (int k = 0; k < 3; ++k) points[side].push_back(r.vertices[r.indices[c + k]]);
    }

    auto node = std::make_unique<CAABBTreeNode>(item.box);
    CAABBTreeNode* raw = node.get();
    *item.target = std::move(node);
    // Child 1 is pushed first so that child 0 is built first.
    for (int side = 1; side >= 0; --side)
        pending.push_back(CBuildItem{&raw->child[side], ComputeBoundingBox(points[side]), std::move(lists[side])});
}

}  // namespace

void CAABBTree::Reset() { ReleaseBoxTree(root); }

size_t CAABBTree::Depth() const {
    size_t deepest = 0;
    std::vector<std::pair<const CAABBTreeNode*, size_t>> pending;
    if (root) pending.emplace_back(root.get(), 1);
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (depth > deepest) deepest = depth;
        for (const auto& c : node->child)
            if (c) pending.emplace_back(c.get(), depth + 1);
    }
    return deepest;
}

bool BuildAABBTree(const CMeshRecord& r, CAABBTree& slot, uint32_t leafSize) {
    slot.Reset();
    const char* fault = nullptr;
    if (r.faceCount > kMaxMeshElements) fault = "trop de faces";
    else if (r.indices.size() < size_t{r.faceCount} * 3) fault = "index manquants";
    else {
        for (size_t c = 0; c < size_t{r.faceCount} * 3; ++c) {
            if (r.indices[c] >= r.vertices.size()) {
                fault = "index de sommet hors limites";
                break;
            }
        }
    }
    if (fault != nullptr) {
        LogMessage("Erreur( CAABBTree \\ Build ) : maillage %s invalide, %s !", r.name.c_str(), fault);
        return false;
    }
    // A leaf size of 0 could never be reached by splitting a single face.
    if (leafSize == 0) leafSize = 1;

    std::vector<CBuildItem> pending;
    CBuildItem first{&slot.root, ComputeBoundingBox(r.vertices), {}};
    first.faces.reserve(r.faceCount);
    for (uint32_t f = 0; f < r.faceCount; ++f) first.faces.push_back(static_cast<uint16_t>(f));
    pending.push_back(std::move(first));
    while (!pending.empty()) {
        CBuildItem item = std::move(pending.back());
        pending.pop_back();
        BuildNode(r, item, leafSize, pending);
    }
    return true;
}

void CAABBTreeQuery::QuerySegment(const CAABBTree* slot, const C3DVector& start, const C3DVector& end, float radius,
                                  const Callback& callback) {
    m_slot = slot;
    m_result.clear();
    if (slot == nullptr || !slot->root) return;
    const C3DVector grow(radius, radius, radius);
    m_stack.clear();
    m_stack.push_back(slot->root.get());
    while (!m_stack.empty()) {
        const CAABBTreeNode* node = m_stack.back();
        m_stack.pop_back();
        const CBoundingBox grown{node->box.min - grow, node->box.max + grow};
        if (!TestSegmentAABB(start, end, grown)) continue;
        if (!node->IsLeaf()) {
            m_stack.push_back(node->child[1].get());
            m_stack.push_back(node->child[0].get());
            continue;
        }
        const auto& faces = static_cast<const CAABBTreeLeaf*>(node)->faces;
        if (callback) {
            for (uint16_t f : faces) callback(f);
        } else {
            m_result.insert(m_result.end(), faces.begin(), faces.end());
        }
    }
}
