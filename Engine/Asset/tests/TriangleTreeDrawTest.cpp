/*
 * Checks what a triangle tree queues when it draws itself, and how it behaves when it is grown by
 * single insertions. The drawing test first measures what one link and one box cost in queued
 * lines, then expects each level setting to add a certain number of both. The insertion test runs
 * on a thread with a small stack and hands its findings back in a struct, which is read once the
 * thread has been joined. There the tree's answers are compared with a plain loop over the same
 * triangles.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <cfloat>
#include <memory>
#include <random>
#include <vector>

#include "Renderer/AbstractPrimitives.h"

#include "MeshTestSupport.h"

#include "Asset/ms3d/M3DBoundNodeTriangleClass.h"

namespace {

using Tree = M3DBoundNodeTriangleClass;

// A right triangle with legs of 1, flat in z. Callers space them 10 apart on x, so their boxes
// never overlap.
IndexedTriangle triangleTreeDrawAt(float x, int32_t index) {
    IndexedTriangle t;
    t.p0 = Point3D(x, 0, 0);
    t.p1 = Point3D(x + 1, 0, 0);
    t.p2 = Point3D(x, 1, 0);
    t.index = index;
    return t;
}

class TriangleTreeDrawTest : public MeshFileFixture {
protected:
    // The batch keeps growing over a test, so one draw's cost is the difference in size before and
    // after it.
    size_t linesFor(const Tree& tree, int levels) {
        AbstractPrimitives* p = renderer_->getPrimitivesRenderer();
        const size_t before = p->recordingBatch().lines_.size();
        tree.debugDraw(p, levels);
        return p->recordingBatch().lines_.size() - before;
    }
};

// The costs are measured instead of written down, so the test holds if the primitives renderer
// draws a link or a box with another number of lines. Four separate triangles give a full tree of
// three inner nodes and four leaves.
TEST_F(TriangleTreeDrawTest, LevelsSelectLinksAndBoxes) {
    ASSERT_NE(renderer_->getPrimitivesRenderer(), nullptr);
    std::vector<IndexedTriangle> four = {triangleTreeDrawAt(0, 0), triangleTreeDrawAt(10, 1), triangleTreeDrawAt(20, 2),
                                         triangleTreeDrawAt(30, 3)};
    Tree root(nullptr);
    root.addContentContainer(four);
    AbstractPrimitives* p = renderer_->getPrimitivesRenderer();
    // What one link and one box cost in queued lines.
    size_t before = p->recordingBatch().lines_.size();
    p->drawVector(Point3D(0, 0, 0), Point3D(1, 0, 0), RGBA_float(0, 0, 1, 1), 1.0f);
    const size_t link = p->recordingBatch().lines_.size() - before;
    before = p->recordingBatch().lines_.size();
    p->drawAABB(root.getBound(), RGBA_float(0, 1, 0, 1), false);
    const size_t box = p->recordingBatch().lines_.size() - before;
    ASSERT_GT(link, 0u);
    ASSERT_GT(box, 0u);
    // Level 0: the root's box alone.
    EXPECT_EQ(linesFor(root, 0), box);
    // Level 1: two links, then the two children's boxes.
    EXPECT_EQ(linesFor(root, 1), 2 * link + 2 * box);
    // Everything: three nodes of two links each and four leaf boxes.
    EXPECT_EQ(linesFor(root, -1), 6 * link + 4 * box);
    const auto& lines = p->recordingBatch().lines_;
    ASSERT_FALSE(lines.empty());
    // The last draw was the full one, so the last line queued carries the yellow that the tree
    // uses, not the blue or green of the two measurements.
    EXPECT_EQ(lines.back().colour, RGBA_float(1, 1, 0, 1));
}

// Filled by the thread and owned by the test, which must keep it alive until the join.
struct ManyResult {
    size_t content = 0;
    int depth = 0;
    int mismatches = 0;
};

void* insertMany(void* arg) {
    auto* result = static_cast<ManyResult*>(arg);
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> pos(-500.0f, 500.0f);
    std::uniform_real_distribution<float> off(-2.0f, 2.0f);
    std::vector<IndexedTriangle> tris;
    Tree root(nullptr);
    for (int i = 0; i < 100000; ++i) {
        // The centres spread 500 to each side in x and z but only 50 in y, with corners at most 2
        // away. The rays below start at y = 100, above everything, and lean by at most 0.2 for
        // each unit they fall.
        const Point3D c(pos(rng), pos(rng) * 0.1f, pos(rng));
        IndexedTriangle t;
        t.p0 = c + Point3D(off(rng), off(rng), off(rng));
        t.p1 = c + Point3D(off(rng), off(rng), off(rng));
        t.p2 = c + Point3D(off(rng), off(rng), off(rng));
        t.index = i;
        tris.push_back(t);
        // Triangles go in one at a time, so the tree's shape depends on their order; the copy in
        // tris is the reference for the rays.
        root.addContent(t);
    }
    std::vector<IndexedTriangle> content;
    root.getContent(content);
    result->content = content.size();
    result->depth = root.getDepth();
    for (int r = 0; r < 100; ++r) {
        Ray ray{Point3D(pos(rng), 100.0f, pos(rng)), Point3D(off(rng) * 0.1f, -1.0f, off(rng) * 0.1f)};
        bool any = false;
        for (const IndexedTriangle& t : tris) any = any || RayTriangle::fromIndexed(t).hitsTriangle(ray);
        // Compares hit or miss alone, which needs no rule for equal distances.
        if (any != root.raycast(ray)) ++result->mismatches;
    }
    return nullptr;
}

TEST(TriangleTreeInsertionTest, HundredThousandInsertionsOnASmallStack) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    ManyResult result;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, insertMany, &result), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(result.content, 100000u);
    // Each leaf holds one triangle and the root counts as level 1. Since 2^16 = 65536 is fewer
    // than 100000, even a perfectly balanced tree needs 17 splits, which makes 18 levels.
    EXPECT_GT(result.depth, 17);
    EXPECT_EQ(result.mismatches, 0);
}

}  // namespace
