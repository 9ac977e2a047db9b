/*
 * Builds trees over axis-aligned boxes and checks their shape and their point queries. The fixture
 * owns the boxes and hands the tree plain pointers to them; queries take x and z and ignore
 * height. Small hand-placed sets pin down the split rules and borders, and a large random set is
 * compared with a plain scan of every box.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "Tarvisk/players/ai/AiNodeData.h"
#include "Tarvisk/players/ai/AiNodeTree.h"

namespace {

class AiNodeTreeTest : public ::testing::Test {
protected:
    // Makes a cube reaching half to each side of the centre, so its edge is twice that long.
    AiNodeData* add(const Point3D& centre, float half) {
        nodes_.push_back(std::make_unique<AiNodeData>());
        nodes_.back()->bound_ = AABB(centre - Point3D(half, half, half), centre + Point3D(half, half, half));
        pointers_.push_back(nodes_.back().get());
        return pointers_.back();
    }

    // Each box has its own allocation, so the pointers in pointers_ stay valid while this vector
    // grows.
    std::vector<std::unique_ptr<AiNodeData>> nodes_;
    std::vector<AiNodeData*> pointers_;
};

TEST_F(AiNodeTreeTest, OneNodeIsALeafRootWithItsBox) {
    AiNodeData* only = add(Point3D(3, 4, 5), 2.0f);
    AiNodeTree tree;
    tree.build(pointers_);
    ASSERT_NE(tree.getRoot(), nullptr);
    EXPECT_EQ(tree.getRoot()->item_, only);
    EXPECT_FALSE(tree.getRoot()->left_);
    EXPECT_TRUE(tree.getRoot()->bound_ == only->getBound());
    EXPECT_FLOAT_EQ(tree.getRoot()->radius_, only->getBound().Radius());
}

TEST_F(AiNodeTreeTest, FiveNodesAlongXSplitTwoThenThree) {
    for (float x : {40.0f, 0.0f, 30.0f, 10.0f, 20.0f}) add(Point3D(x, 0, 0), 1.0f);
    std::vector<AiNodeData*> first, second;
    // Sorted by x the centres are 0, 10, 20, 30, 40, and the odd one goes to the second half. The
    // input order must stay as it was, since the checks below index pointers_ by insertion: 1 is x
    // = 0, 3 is x = 10, 4 is x = 20.
    splitNodesByKey([](const AiNodeData& n) { return n.getBound().GetCenter().x; }, pointers_, first, second);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(first[0], pointers_[1]);
    EXPECT_EQ(first[1], pointers_[3]);
    EXPECT_EQ(second[0], pointers_[4]);
    AiNodeTree tree;
    tree.build(pointers_);
    const AiNodeTreeNode* root = tree.getRoot();
    ASSERT_TRUE(root->left_ && root->right_);
    // The left box ends at 10 + 1 and the right one starts at 20 - 1.
    EXPECT_EQ(root->left_->bound_.GetMax().x, 11.0f);
    EXPECT_EQ(root->right_->bound_.GetMin().x, 19.0f);
    EXPECT_EQ(root->left_->parent_, root);
}

TEST_F(AiNodeTreeTest, EqualCostsOnEveryAxisSplitOnX) {
    // Two equal cubes: every axis splits them apart at the same cost, but
    // the y split would put the second first.
    AiNodeData* lowX = add(Point3D(0, 5, 0), 1.0f);
    add(Point3D(5, 0, 0), 1.0f);
    AiNodeTree tree;
    tree.build(pointers_);
    ASSERT_NE(tree.getRoot()->left_, nullptr);
    EXPECT_EQ(tree.getRoot()->left_->item_, lowX);
}

TEST_F(AiNodeTreeTest, BordersCountAndHeightNeverMatters) {
    AiNodeData* a = add(Point3D(0, 0, 0), 1.0f);
    AiNodeData* b = add(Point3D(1.5f, 0, 0), 1.0f);
    add(Point3D(10, 0, 10), 1.0f);
    AiNodeTree tree;
    std::vector<AiNodeData*> out;
    // A tree that was never built answers false.
    EXPECT_FALSE(tree.query(0, 0, out));
    tree.build(pointers_);
    // On x, a covers -1 to 1 and b covers 0.5 to 2.5; z = 1 is the upper border of both.
    ASSERT_TRUE(tree.query(1.0f, 1.0f, out));  // the corner of a, inside b
    std::sort(out.begin(), out.end());
    std::vector<AiNodeData*> want = {a, b};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(out, want);
    out.clear();
    // The result says whether the point is in the root box, here -1 to 11 on x and z, not whether
    // a node was found.
    ASSERT_TRUE(tree.query(5.0f, 5.0f, out));  // inside the root box, in no node's box
    EXPECT_TRUE(out.empty());
    AiNodeData high;
    high.bound_ = AABB(Point3D(0, 100, 0), Point3D(1, 101, 1));
    EXPECT_TRUE(high.contains(0.5f, 1.0f));
}

TEST_F(AiNodeTreeTest, QueriesFindWhatAScanOfEveryBoxFinds) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(-500.0f, 500.0f);
    std::uniform_real_distribution<float> size(1.0f, 20.0f);
    // The compiler chooses the order in which the arguments draw their numbers, so the boxes can
    // differ between builds; no check may rely on particular ones.
    for (int i = 0; i < 2000; ++i) add(Point3D(place(random), place(random) * 0.1f, place(random)), size(random));
    AiNodeTree tree;
    tree.build(pointers_);
    EXPECT_EQ(tree.getCount(), 2000);
    int mismatches = 0;
    size_t hits = 0;
    for (int q = 0; q < 10000; ++q) {
        const float x = place(random), z = place(random);
        std::vector<AiNodeData*> got, want;
        // Needs the root box to cover the whole query range. 2000 boxes spread over that same
        // range reach its edges, but with far fewer a point near an edge could fall outside and
        // end the test here.
        ASSERT_TRUE(tree.query(x, z, got));
        for (AiNodeData* node : pointers_)
            if (node->contains(x, z)) want.push_back(node);
        std::vector<AiNodeData*> unique = got;
        // The tree reports hits in its own order, so both lists are sorted before they are
        // compared.
        std::sort(unique.begin(), unique.end());
        std::sort(want.begin(), want.end());
        if (std::adjacent_find(unique.begin(), unique.end()) != unique.end() || unique != want) ++mismatches;
        hits += got.size();
    }
    EXPECT_EQ(mismatches, 0);
    // Boxes average about 21 units a side on a 1000 by 1000 area, giving roughly one hit per
    // query. The low floor only rules out comparing empty lists with each other.
    EXPECT_GT(hits, 1000u);  // the queries do land in boxes
}

}  // namespace
