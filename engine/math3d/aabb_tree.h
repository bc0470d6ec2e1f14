// A tree of axis-aligned boxes over the triangles of one mesh, every inner
// node with two children, narrowing segment tests to the few faces whose
// boxes the segment touches.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/base/vector.h"
#include "engine/math3d/box.h"

struct CMeshRecord;

// An inner node: its box is the bounds of the vertices of its own faces.
class CAABBTreeNode {
public:
    explicit CAABBTreeNode(const CBoundingBox& b) : box(b) {}
    virtual ~CAABBTreeNode() = default;
    CAABBTreeNode(const CAABBTreeNode&) = delete;
    CAABBTreeNode& operator=(const CAABBTreeNode&) = delete;

    bool IsLeaf() const { return child[0] == nullptr; }

    CBoundingBox box;
    std::unique_ptr<CAABBTreeNode> child[2];
};

// A leaf: both children null, a list of face numbers.
class CAABBTreeLeaf : public CAABBTreeNode {
public:
    CAABBTreeLeaf(const CBoundingBox& b, std::vector<uint16_t> f) : CAABBTreeNode(b), faces(std::move(f)) {}
    std::vector<uint16_t> faces;
};

// The whole tree: its root. Deleting it deletes every node, without
// recursion, so that a deep tree cannot exhaust the stack.
class CAABBTree {
public:
    CAABBTree() = default;
    ~CAABBTree() { Reset(); }
    CAABBTree(const CAABBTree&) = delete;
    CAABBTree& operator=(const CAABBTree&) = delete;

    void Reset();
    // Depth of the deepest leaf (1 for a lone root), 0 without a tree.
    size_t Depth() const;

    std::unique_ptr<CAABBTreeNode> root;
};

// Builds the tree of the record's faces in the slot, replacing the tree it
// held. Leaves hold at most leafSize faces (at least one) and a mesh without
// faces gets one empty leaf. Indices out of range, an index array shorter than
// three per face or more faces than 16-bit numbers can name give false and one
// log line, with the slot left empty.
bool BuildAABBTree(const CMeshRecord& record, CAABBTree& slot, uint32_t leafSize);

// The state of one query; reusable.
class CAABBTreeQuery {
public:
    using Callback = std::function<void(uint16_t face)>;

    // The faces of every leaf whose box, grown by radius on all sides, the
    // segment touches, in depth-first order, child 0 first. With a callback
    // each face goes to it and the result stays empty; without one the faces
    // are appended to the result. The result is emptied first.
    void QuerySegment(const CAABBTree* slot, const C3DVector& start, const C3DVector& end, float radius,
                      const Callback& callback = nullptr);

    const std::vector<uint16_t>& Result() const { return m_result; }

private:
    const CAABBTree* m_slot = nullptr;
    std::vector<uint16_t> m_result;
    std::vector<const CAABBTreeNode*> m_stack;
};
