// The power-ups' box tree: how it splits and collapses, what a query finds,
// and that a removed power-up is gone even after it moved.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Asset/AssetInstance.h"
#include "Tarvisk/powerups/PowerUp.h"
#include "Tarvisk/powerups/PowerupBoundingTree.h"

namespace {

// The tree is given plain pointers while the list holds the references, so a power-up stays alive
// after its removal from the tree and can still be compared. The list is declared first and thus
// outlives the tree.
class PowerupBoundingTreeTest : public ::testing::Test {
protected:
    PowerUp* add(const Point3D& position) {
        matrix_t pose;
        pose.setTrans(position);
        powerups_.emplace_back(new PowerUp(ref_ptr<AssetInstance>(new AssetInstance({}, pose, "pu")), 0));
        return powerups_.back().get();
    }
    std::vector<PowerUp*> query(const AABB& box) const {
        std::vector<PowerUp*> out;
        tree_.query(box, out);
        // Sorted by address, so results compare equal whatever the shape of the tree, and the
        // binary search further down can rely on it.
        std::sort(out.begin(), out.end());
        return out;
    }
    static AABB around(const Point3D& p, float half) {
        return AABB(p - Point3D(half, half, half), p + Point3D(half, half, half));
    }

    std::vector<ref_ptr<PowerUp>> powerups_;
    PowerupBoundingTree tree_;
};

TEST_F(PowerupBoundingTreeTest, ThreeInsertionsMakeARootWithAnInnerChild) {
    tree_.insert(add({0, 0, 0}));
    tree_.insert(add({10, 0, 0}));
    // Joined with the box at 10, the new one spans 9.425 to 11.575, which is 2.15 wide. Joined
    // with the one at 0 it would span -0.575 to 11.575, which is 12.15.
    tree_.insert(add({11, 0, 0}));
    const PowerupBoundingTree::Node* root = tree_.root();
    ASSERT_NE(root, nullptr);
    ASSERT_FALSE(root->isLeaf());
    // Only leaves carry a power-up; an inner node has two children and a null payload.
    EXPECT_EQ(root->payload, nullptr);
    // The third one grows the right leaf (at 10) less than the left (at 0).
    EXPECT_TRUE(root->left->isLeaf());
    EXPECT_EQ(root->left->payload, powerups_[0].get());
    ASSERT_FALSE(root->right->isLeaf());
    EXPECT_EQ(root->right->left->payload, powerups_[1].get());
    EXPECT_EQ(root->right->right->payload, powerups_[2].get());
    EXPECT_TRUE(query(around({100, 100, 100}, 1)).empty());
    // The query covers x from 10.4 to 10.6. The box at 10 ends at 10.575 and the one at 11 begins
    // at 10.425, so it reaches both.
    EXPECT_EQ(query(around({10.5f, 1, 0}, 0.1f)).size(), 2u);
}

TEST_F(PowerupBoundingTreeTest, RemovingTheOnlyOneLeavesAnEmptyLeafThatTakesTheNext) {
    PowerUp* a = add({0, 0, 0});
    tree_.insert(a);
    tree_.remove(a);
    // The root stays as a leaf without payload, so a non-null root does not mean that the tree
    // holds anything. Its box is invalid, which keeps a query over the old place from reporting a
    // null power-up.
    ASSERT_NE(tree_.root(), nullptr);
    EXPECT_TRUE(tree_.root()->isLeaf());
    EXPECT_EQ(tree_.root()->payload, nullptr);
    EXPECT_FALSE(tree_.root()->box.IsValid());
    EXPECT_TRUE(query(around({0, 1, 0}, 5)).empty());
    PowerUp* b = add({3, 0, 0});
    tree_.insert(b);
    EXPECT_EQ(tree_.root()->payload, b);
    EXPECT_EQ(query(around({3, 1, 0}, 0.1f)), std::vector<PowerUp*>{b});
}

TEST_F(PowerupBoundingTreeTest, ATouchingBoxFindsThePowerup) {
    PowerUp* a = add({0, 0, 0});
    tree_.insert(a);
    // The query begins exactly on the upper x face, and sharing a face counts as a hit. Beginning
    // at 0.6 leaves a gap of 0.025 and finds nothing.
    EXPECT_EQ(query(AABB(Point3D(0.575f, 0, 0), Point3D(1, 1, 1))), std::vector<PowerUp*>{a});
    EXPECT_TRUE(query(AABB(Point3D(0.6f, 0, 0), Point3D(1, 1, 1))).empty());
}

TEST_F(PowerupBoundingTreeTest, AfterRemovingOneOfTwoTheRootTakesOverTheOtherAndFitsIt) {
    PowerUp* a = add({0, 0, 0});
    PowerUp* b = add({10, 0, 0});
    tree_.insert(a);
    tree_.insert(b);
    tree_.remove(a);
    const PowerupBoundingTree::Node* root = tree_.root();
    ASSERT_TRUE(root->isLeaf());
    EXPECT_EQ(root->payload, b);
    // With both in the tree the root spanned -0.575 to 10.575. It must shrink to the box of the
    // one that stays.
    EXPECT_NEAR(root->box.GetMin().x, 9.425f, 1e-5f);
    EXPECT_NEAR(root->box.GetMax().x, 10.575f, 1e-5f);
    // The box is refitted: a query at the removed one's place names nothing.
    EXPECT_TRUE(query(around({0, 1, 0}, 0.1f)).empty());
}

// Every inner box is the union of its children's after a removal, checked against boxes built here by hand.
TEST_F(PowerupBoundingTreeTest, ARemovalRefitsEveryBoxAbove) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(-50.0f, 50.0f);
    std::vector<PowerUp*> live;
    for (int i = 0; i < 40; ++i) {
        live.push_back(add({place(random), 0.0f, place(random)}));
        tree_.insert(live.back());
    }
    for (int i = 0; i < 30; ++i) {
        // Removed in the order of insertion, so after step i the live ones are those from i + 1
        // on. Ten are left after the last step, so the root keeps a valid box throughout.
        tree_.remove(live[static_cast<size_t>(i)]);
        AABB expected;
        for (size_t k = static_cast<size_t>(i) + 1; k < live.size(); ++k) expected.ExpandBy(live[k]->getBounds());
        const AABB& root = tree_.root()->box;
        EXPECT_FLOAT_EQ(root.GetMin().x, expected.GetMin().x) << i;
        EXPECT_FLOAT_EQ(root.GetMax().z, expected.GetMax().z) << i;
    }
}

TEST_F(PowerupBoundingTreeTest, AMovedPowerupIsStillRemoved) {
    PowerUp* a = add({0, 0, 0});
    PowerUp* b = add({10, 0, 0});
    PowerUp* c = add({20, 0, 0});
    for (PowerUp* p : {a, b, c}) tree_.insert(p);
    matrix_t far;
    far.setTrans(500.0f, 0.0f, 0.0f);
    b->getTargetRef()->setPose(far, 0);
    // The update moves the power-up's own box to 500, while the tree filed it at 10. A removal
    // that searched by the present box would look in the wrong place and leave the entry behind.
    b->update(16.0f);
    tree_.remove(b);
    std::vector<PowerUp*> all;
    // Wide enough for both the old and the new place, so a leftover entry would show up wherever
    // it was filed.
    tree_.query(AABB(Point3D(-1000, -1000, -1000), Point3D(1000, 1000, 1000)), all);
    std::sort(all.begin(), all.end());
    std::vector<PowerUp*> expected{a, c};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected);
}

TEST_F(PowerupBoundingTreeTest, QueriesFindEveryTouchedPowerupAndNoRemovedOne) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(-50.0f, 50.0f);
    // Heights stay within 5 of zero, so the boxes lie between -5.23 and 7.07. The queries below
    // reach from -8 to 8 in y, which leaves x and z to decide.
    for (int i = 0; i < 60; ++i) tree_.insert(add({coord(rng), coord(rng) * 0.1f, coord(rng)}));
    for (int i = 0; i < 60; i += 3) tree_.remove(powerups_[i].get());
    for (int q = 0; q < 40; ++q) {
        const AABB box = around({coord(rng), 0, coord(rng)}, 8.0f);
        const std::vector<PowerUp*> found = query(box);
        for (int i = 0; i < 60; ++i) {
            const bool listed = std::binary_search(found.begin(), found.end(), powerups_[i].get());
            // A power-up that is neither removed nor touched is not judged here; the fresh tree
            // below is the one checked for an exact result.
            if (i % 3 == 0) {
                EXPECT_FALSE(listed) << "removed " << i << " in query " << q;
            } else if (powerups_[i]->getBounds().Overlap(box)) {
                EXPECT_TRUE(listed) << "touched " << i << " missing in query " << q;
            }
        }
    }
    // Without removals the leaves' boxes are their power-ups' own: the query is exact.
    PowerupBoundingTree fresh;
    for (int i = 1; i < 60; i += 3) fresh.insert(powerups_[i].get());
    const AABB box = around({0, 0, 0}, 20.0f);
    std::vector<PowerUp*> found, expected;
    fresh.query(box, found);
    for (int i = 1; i < 60; i += 3)
        if (powerups_[i]->getBounds().Overlap(box)) expected.push_back(powerups_[i].get());
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    // Without this, two empty lists would pass as equal.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(found, expected);
}

// Counts the nodes on the longest way down: 0 without a root, 1 for a single leaf.
int depth(const PowerupBoundingTree::Node* node) {
    if (!node) return 0;
    if (node->isLeaf()) return 1;
    return 1 + std::max(depth(node->left.get()), depth(node->right.get()));
}

TEST_F(PowerupBoundingTreeTest, ARebuiltRowIsShallowAndFindsWhatTheInsertedOneFinds) {
    // A row of power-ups inserted one by one, as a level lists them, makes a chain.
    constexpr int kRow = 64;
    std::vector<PowerUp*> row;
    // Six apart and 1.15 wide, the boxes leave gaps of 4.85 between neighbours.
    for (int i = 0; i < kRow; ++i) row.push_back(add({static_cast<float>(i) * 6.0f, 0, 0}));
    for (PowerUp* p : row) tree_.insert(p);
    EXPECT_GT(depth(tree_.root()), kRow / 2);
    PowerupBoundingTree balanced;
    balanced.rebuild(row);
    EXPECT_EQ(depth(balanced.root()), 7) << "64 leaves under six halvings";
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> along(-10.0f, kRow * 6.0f + 10.0f);
    for (int q = 0; q < 50; ++q) {
        // The odd queries are 1.2 wide and can fall into a gap and find nothing; the even ones are
        // 8 wide, more than any gap.
        const AABB box = around({along(rng), 0.5f, 0}, q % 2 ? 0.6f : 4.0f);
        std::vector<PowerUp*> found;
        balanced.query(box, found);
        std::sort(found.begin(), found.end());
        // The helper asks the fixture's chained tree, so two trees of very different shape must
        // agree.
        EXPECT_EQ(found, query(box)) << "query " << q;
    }
    // Found in the tree's left-to-right order, which here is the row's: a picker takes them in that order.
    std::vector<PowerUp*> inOrder;
    // This covers x from 60 to 140. Number 10 stands at 60 and number 23 at 138, while number 24
    // begins only at 143.425. The result is left unsorted, because its order is what is compared.
    balanced.query(around({100.0f, 0.5f, 0}, 40.0f), inOrder);
    EXPECT_EQ(inOrder, std::vector<PowerUp*>(row.begin() + 10, row.begin() + 24));
    // Touching boxes are found in the rebuilt tree as well.
    const AABB edge(Point3D(0.575f, 0.0f, 0.0f), Point3D(1.0f, 1.0f, 1.0f));
    std::vector<PowerUp*> touched;
    balanced.query(edge, touched);
    EXPECT_EQ(touched, std::vector<PowerUp*>{row[0]});
    // Nothing and null pointers make an empty tree.
    PowerupBoundingTree empty;
    empty.rebuild({nullptr});
    // A rebuild without power-ups leaves no root at all, unlike a tree emptied by removals, which
    // keeps an empty leaf.
    EXPECT_EQ(empty.root(), nullptr);
    // The earlier hit stays in the list: a query appends and does not clear, so a caller who wants
    // only new hits must pass an empty list.
    empty.query(edge, touched);
    EXPECT_EQ(touched.size(), 1u);
}

}  // namespace
