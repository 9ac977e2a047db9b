// How the bounding trees of models free their nodes.
#pragma once

#include <vector>

namespace bound_tree {

// Deletes the subtrees under left and right without recursion, so that a deep tree cannot exhaust the stack:
// each node taken hands its children over and is deleted childless. Both pointers are left null.
template <typename Node>
void deleteSubtrees(Node*& left, Node*& right, Node* Node::*leftOf, Node* Node::*rightOf) {
    std::vector<Node*> pending;
    if (left) pending.push_back(left);
    if (right) pending.push_back(right);
    left = right = nullptr;
    while (!pending.empty()) {
        Node* n = pending.back();
        pending.pop_back();
        if (n->*leftOf) pending.push_back(n->*leftOf);
        if (n->*rightOf) pending.push_back(n->*rightOf);
        n->*leftOf = n->*rightOf = nullptr;
        delete n;
    }
}

}  // namespace bound_tree
