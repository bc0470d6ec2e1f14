// A tree of oriented boxes: every node holds its box, an inner node its two
// children, a leaf the 16-bit numbers of what it contains.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/math3d/box.h"

// Deletes a tree of nodes with a `child[2]` of unique pointers without
// recursion, so that a deep tree cannot exhaust the stack.
template <class Node>
void ReleaseBoxTree(std::unique_ptr<Node>& root) {
    std::vector<std::unique_ptr<Node>> pending;
    if (root) pending.push_back(std::move(root));
    while (!pending.empty()) {
        std::unique_ptr<Node> node = std::move(pending.back());
        pending.pop_back();
        for (auto& c : node->child)
            if (c) pending.push_back(std::move(c));
    }
}

struct COBBTreeNode {
    bool IsLeaf() const { return child[0] == nullptr; }

    COrientedBox box;
    std::unique_ptr<COBBTreeNode> child[2];
    std::vector<uint16_t> entries;  // a leaf's
};

class COBBTree {
public:
    COBBTree() = default;
    ~COBBTree() { ReleaseBoxTree(root); }
    COBBTree(const COBBTree&) = delete;
    COBBTree& operator=(const COBBTree&) = delete;

    std::unique_ptr<COBBTreeNode> root;
};
