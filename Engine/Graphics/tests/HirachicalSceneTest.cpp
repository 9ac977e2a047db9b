// The bounding-volume hierarchy of decals: bulk builds split at the median of
// the cheapest axis, single insertions, removal with collapsing, point and
// camera queries, and clearing that deletes the items.
#include <gtest/gtest.h>

#include <cmath>
#include <list>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "Graphics/DecalObject.h"
#include "Graphics/HirachicalScene.h"
#include "Graphics/cameras/AbstractCamera.h"

namespace {

// A square item on the ground plane that covers its box, or nothing.
class Patch {
public:
    Patch(const AABB& box, float far, bool covers = true, int* deaths = nullptr)
        : box_(box), far_(far), covers_(covers), deaths_(deaths) {}
    // Counts the deletion where a counter was given; the counter must outlive the patch.
    virtual ~Patch() {
        if (deaths_ != nullptr) ++*deaths_;
    }
    const AABB& getBound() const { return box_; }
    float getFarDistance() const { return far_; }
    // With covers_ false the box still admits the point but the patch refuses it, which shows
    // whether a query asks the item as well as its box.
    bool contains(float x, float z) const { return covers_ && hirachical_scene::admits(box_, x, z); }

private:
    AABB box_;
    float far_;
    bool covers_;
    int* deaths_;
};

using Scene = HirachicalScene<Patch*>;
using Node = Scene::Node;

// The height runs from 0 to 1. With the default half, square(5, 5) spans 4 to 6 in both x and z.
AABB square(float x, float z, float half = 1.0f) {
    return AABB(Point3D(x - half, 0.0f, z - half), Point3D(x + half, 1.0f, z + half));
}

class HirachicalSceneTest : public ::testing::Test {
protected:
    // The patch belongs to the fixture and lives until the test ends. When owned_ grows it moves
    // the unique_ptrs, not the patches, so pointers handed out earlier stay valid.
    Patch* make(float x, float z, float far = 100.0f, bool covers = true, float half = 1.0f) {
        owned_.push_back(std::make_unique<Patch>(square(x, z, half), far, covers, &deaths_));
        return owned_.back().get();
    }
    // The items of a subtree, depth first, first child before second.
    static void leaves(const Node* node, std::vector<Patch*>& out) {
        // Covers the null root of a scene without a tree as well as the missing children of a
        // leaf.
        if (node == nullptr) return;
        if (node->getItem() != nullptr) out.push_back(node->getItem());
        leaves(node->getFirstChild(), out);
        leaves(node->getSecondChild(), out);
    }
    // Every inner node's box and far distance cover its children's.
    static void checkCovering(const Node* node) {
        if (node == nullptr || node->isLeaf()) return;
        // A failed ASSERT leaves only this call of the recursion; the callers go on with their
        // other children.
        ASSERT_NE(node->getSecondChild(), nullptr);
        ASSERT_EQ(node->getItem(), nullptr);
        for (const Node* child : {node->getFirstChild(), node->getSecondChild()}) {
            if (child->getBound().IsValid()) {
                EXPECT_TRUE(hirachical_scene::encloses(node->getBound(), child->getBound()));
            }
            // With box and distance both covered at each level, a node that fails either test can
            // be skipped together with its whole subtree.
            EXPECT_GE(node->getFarDistance(), child->getFarDistance());
            checkCovering(child);
        }
    }

    // Declared before owned_, so it is destroyed after it: the patches still count their deaths
    // here while owned_ goes away.
    int deaths_ = 0;
    std::vector<std::unique_ptr<Patch>> owned_;
};

TEST_F(HirachicalSceneTest, EmptyAndSingleItemScenes) {
    Scene scene;
    std::list<Patch*> found;
    // The returned bool says whether there was anything to search, not whether something was
    // found. It is false here and for the empty root leaf below, but true for the misses further
    // down, where the list stays empty.
    EXPECT_FALSE(scene.query(0.0f, 0.0f, found));
    scene.insertList({});
    ASSERT_NE(scene.getRoot(), nullptr);
    EXPECT_TRUE(scene.getRoot()->isLeaf());
    EXPECT_EQ(scene.getRoot()->getItem(), nullptr);
    EXPECT_EQ(scene.getCount(), 0);
    EXPECT_FALSE(scene.query(0.0f, 0.0f, found));
    EXPECT_FALSE(scene.remove(make(0, 0)));
    Patch* one = make(5, 5);
    scene.insertList({one});
    EXPECT_EQ(scene.getCount(), 1);
    EXPECT_EQ(scene.getRoot()->getItem(), one);
    EXPECT_TRUE(scene.getRoot()->getBound() == one->getBound());
    // The box's edge is admitted; NaN never is.
    EXPECT_TRUE(scene.query(6.0f, 4.0f, found));
    // The patch at (5, 5) spans 4 to 6, so (6, 4) is exactly its corner.
    EXPECT_EQ(found, std::list<Patch*>{one});
    found.clear();
    EXPECT_TRUE(scene.query(6.01f, 4.0f, found));
    EXPECT_TRUE(found.empty());
    EXPECT_TRUE(scene.query(std::nanf(""), 5.0f, found));
    EXPECT_TRUE(found.empty());
}

TEST_F(HirachicalSceneTest, BulkBuildSplitsAtTheMedianOfTheCheapestAxis) {
    // Spread along z, so a z split costs least: the first child holds the low half.
    std::vector<Patch*> items;
    // The factor 3 shuffles the input: z comes as 0, 30, 60, 20, 50, 10, 40, so list order alone
    // cannot give the right halves.
    for (int k = 0; k < 7; ++k) items.push_back(make(0.0f, 10.0f * static_cast<float>((k * 3) % 7)));
    Scene scene;
    scene.insertList(items);
    EXPECT_EQ(scene.getCount(), 7);
    std::vector<Patch*> first, second;
    leaves(scene.getRoot()->getFirstChild(), first);
    leaves(scene.getRoot()->getSecondChild(), second);
    // Seven items split at 7 / 2 = 3: z of 0, 10 and 20 go first, 30 to 60 second.
    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(second.size(), 4u);
    for (Patch* p : first) EXPECT_LT(p->getBound().GetCenter().z, 30.0f);
    for (Patch* p : second) EXPECT_GE(p->getBound().GetCenter().z, 30.0f);
    checkCovering(scene.getRoot());
    // Identical centres keep the list order, the first half in the first child.
    std::vector<Patch*> same;
    for (int k = 0; k < 4; ++k) same.push_back(make(3.0f, 3.0f));
    Scene stacked;
    stacked.insertList(same);
    std::vector<Patch*> order;
    leaves(stacked.getRoot(), order);
    EXPECT_EQ(order, same);
    // leaves() appends, so the vector is emptied in the same expression that passes it on.
    leaves(stacked.getRoot()->getFirstChild(), first = {});
    EXPECT_EQ(first, (std::vector<Patch*>{same[0], same[1]}));
}

TEST_F(HirachicalSceneTest, InsertingIntoAFullLeafSplitsIt) {
    Scene scene;
    Patch* a = make(0, 0, 30.0f);
    Patch* b = make(50, 0, 80.0f);
    scene.insert(a);
    scene.insert(b);
    const Node* root = scene.getRoot();
    EXPECT_EQ(root->getItem(), nullptr);
    // The item already in the leaf moves to the first child and the new one becomes the second.
    EXPECT_EQ(root->getFirstChild()->getItem(), a);
    EXPECT_EQ(root->getSecondChild()->getItem(), b);
    // The larger of 30 and 80; the box likewise reaches to b's edge at 50 + 1.
    EXPECT_FLOAT_EQ(root->getFarDistance(), 80.0f);
    EXPECT_FLOAT_EQ(root->getBound().GetMax().x, 51.0f);
    // A third item near a goes down the side that grows least.
    Patch* c = make(2, 0);
    // c spans x from 1 to 3. Taking it in widens a's box by 2 but b's by 48, so it joins a, whose
    // leaf splits in turn.
    scene.insert(c);
    std::vector<Patch*> first;
    leaves(scene.getRoot()->getFirstChild(), first);
    EXPECT_EQ(first, (std::vector<Patch*>{a, c}));
    EXPECT_EQ(scene.getCount(), 3);
    checkCovering(scene.getRoot());
}

TEST_F(HirachicalSceneTest, RemovalCollapsesTheParentAndNeverDeletes) {
    Scene scene;
    Patch* a = make(0, 0);
    Patch* b = make(50, 0);
    Patch* c = make(52, 0);
    // Three items split 1 to 2, so a is alone in the first child while b and c share an inner
    // node. Removing a therefore collapses the root onto an inner node, and removing c later
    // collapses it onto a leaf.
    scene.insertList({a, b, c});
    ASSERT_TRUE(scene.remove(a));
    EXPECT_EQ(scene.getCount(), 2);
    EXPECT_EQ(deaths_, 0);
    // The sibling's children moved up into the root.
    std::vector<Patch*> all;
    leaves(scene.getRoot(), all);
    EXPECT_EQ(all, (std::vector<Patch*>{b, c}));
    EXPECT_EQ(scene.getRoot()->getFirstChild()->getItem(), b);
    // A second removal of the same item is refused and must leave the count alone.
    EXPECT_FALSE(scene.remove(a));
    EXPECT_EQ(scene.getCount(), 2);
    ASSERT_TRUE(scene.remove(c));
    EXPECT_EQ(scene.getRoot()->getItem(), b);
    EXPECT_TRUE(scene.getRoot()->isLeaf());
    ASSERT_TRUE(scene.remove(b));
    EXPECT_EQ(scene.getCount(), 0);
    EXPECT_FALSE(scene.remove(b));
    std::list<Patch*> found;
    // With the last item gone the scene answers like one that was never filled.
    EXPECT_FALSE(scene.query(50.0f, 0.0f, found));
}

TEST_F(HirachicalSceneTest, PointQueriesMatchABruteForceScan) {
    // The fixed seed makes a failure repeatable with the same build.
    std::mt19937 random(45u);
    std::uniform_real_distribution<float> where(0.0f, 200.0f), size(0.5f, 8.0f);
    std::vector<Patch*> bulk, single;
    // Every third patch is inserted singly, the other 200 in bulk, so the tree mixes both ways of
    // building. Every fifth covers nothing and must never be found.
    for (int k = 0; k < 300; ++k) {
        Patch* p = make(where(random), where(random), 100.0f, k % 5 != 0, size(random));
        (k % 3 == 0 ? single : bulk).push_back(p);
    }
    Scene scene;
    scene.insertList(bulk);
    for (Patch* p : single) scene.insert(p);
    // Take a few out again.
    std::set<Patch*> removed;
    for (int k = 0; k < 300; k += 7) {
        // owned_[k] is the k-th patch made, since this test makes no others. The steps of 7 take
        // out 43 of the 300 and reach both groups.
        ASSERT_TRUE(scene.remove(owned_[k].get()));
        removed.insert(owned_[k].get());
    }
    checkCovering(scene.getRoot());
    EXPECT_EQ(scene.getCount(), 300 - static_cast<int>(removed.size()));
    for (int q = 0; q < 500; ++q) {
        const float x = where(random), z = where(random);
        std::list<Patch*> found;
        ASSERT_TRUE(scene.query(x, z, found));
        // A multiset, so that an item reported twice fails the comparison.
        std::multiset<Patch*> expected;
        for (auto& p : owned_) {
            if (!removed.count(p.get()) && p->contains(x, z)) expected.insert(p.get());
        }
        EXPECT_EQ(std::multiset<Patch*>(found.begin(), found.end()), expected) << x << " " << z;
    }
}

class Camera : public AbstractCamera {
public:
    Camera() : AbstractCamera("decal_camera") {}
    // Does nothing, so the camera keeps the matrix it is given.
    void FrameMove(const FrameContext&) override {}
};

// The camera at the origin looking along +z, 90 degrees wide.
ref_ptr<Camera> hirachicalSceneLookingAlongZ() {
    ref_ptr<Camera> camera = new Camera();
    matrix_t m;
    // The matrix's forward axis points against the view, so -z here looks along +z. Sideways is
    // turned with it, because turning one axis alone would mirror the view.
    m.setForward(Point3D(0.0f, 0.0f, -1.0f));
    m.setSideways(Point3D(-1.0f, 0.0f, 0.0f));
    camera->SetCameraMatrix(m);
    camera->setPerspective(90.0f, 1.0f, 1.0f, 1000.0f);
    return camera;
}

TEST_F(HirachicalSceneTest, VisibleItemsAreInViewAndWithinTheirFarDistance) {
    ref_ptr<Camera> camera = hirachicalSceneLookingAlongZ();
    // At 90 degrees the view reaches as far sideways as it is deep, so side, at x = -15 and z =
    // 20, is inside. behind has a far distance of 500, so only the view can rule it out.
    Patch* near = make(0, 20, 50.0f);
    Patch* far = make(0, 200, 50.0f);      // beyond its own far distance
    Patch* behind = make(0, -20, 500.0f);  // out of view
    Patch* wide = make(0, 300, 1000.0f);   // far, but drawn far
    Patch* side = make(-15, 20, 50.0f);    // in view at the left
    Scene scene;
    scene.insertList({near, far, behind, wide, side});
    std::list<Patch*> seen;
    scene.queryVisible(camera.get(), scene.getFarDistanceScale(), seen);
    EXPECT_EQ(std::set<Patch*>(seen.begin(), seen.end()), (std::set<Patch*>{near, wide, side}));
    // A larger far scale brings the far one in.
    seen.clear();
    // The scale multiplies each item's own far distance: 50 * 10 = 500 now exceeds the roughly 200
    // to far, while behind stays out of view.
    scene.queryVisible(camera.get(), 10.0f, seen);
    EXPECT_EQ(std::set<Patch*>(seen.begin(), seen.end()), (std::set<Patch*>{near, far, wide, side}));
}

// A decal that records the fades it is drawn with.
class RecordingDecal : public DecalObject {
public:
    RecordingDecal(float z0, float z1) {
        getDescription().bound_.ExpandBy(AABB(Point3D(-2, 0, z0), Point3D(2, 1, z1)));
    }
    // Records the call in place of drawing, one entry in each vector per call.
    void createRenderCommands(int pass, float f) override {
        passes_.push_back(pass);
        fades_.push_back(f);
    }
    std::vector<int> passes_;
    std::vector<float> fades_;
};

TEST(DecalSceneQueryTest, VisibleDecalsAreDrawnWithTheirFadeAndCollectedAsLeaves) {
    ref_ptr<Camera> camera = hirachicalSceneLookingAlongZ();
    // The fade is the distance to the box's near side over the decal's far distance, here 300: 20
    // / 300 for near and 450 / 300 = 1.5 for far. The scale is the limit on it, so 1.0 leaves far
    // out and 2.0 lets it in.
    RecordingDecal near(20.0f, 24.0f), behind(-60.0f, -50.0f), far(450.0f, 460.0f);
    HirachicalScene<DecalObject*> scene;
    scene.insertList({&near, &behind, &far});
    scene.drawVisibleDecals(camera.get(), 1.0f);
    EXPECT_EQ(near.fades_, std::vector<float>{20.0f / 300.0f});
    EXPECT_EQ(near.passes_, std::vector<int>{0});
    EXPECT_TRUE(behind.fades_.empty());
    EXPECT_TRUE(far.fades_.empty());
    // Twice the far distance reaches the far one, at a fade beyond 1.
    scene.drawVisibleDecals(camera.get(), 2.0f);
    // An ASSERT, because the next line indexes the vector.
    ASSERT_EQ(far.fades_.size(), 1u);
    EXPECT_FLOAT_EQ(far.fades_[0], 450.0f / 300.0f);
    std::vector<const HirachicalScene<DecalObject*>::Node*> leaves;
    // The vector receives pointers to the scene's own nodes, so they are read before the scene is
    // cleared.
    scene.collectVisibleDecals(camera.get(), 2.0f, leaves);
    std::set<DecalObject*> collected;
    for (const auto* leaf : leaves) {
        EXPECT_TRUE(leaf->isLeaf());
        collected.insert(leaf->getItem());
    }
    EXPECT_EQ(collected, (std::set<DecalObject*>{&near, &far}));
    // An empty scene draws and collects nothing.
    HirachicalScene<DecalObject*> empty;
    // Emptied first, so that the check below sees only what the empty scene adds.
    leaves.clear();
    empty.collectVisibleDecals(camera.get(), 2.0f, leaves);
    empty.drawVisibleDecals(camera.get(), 2.0f);
    EXPECT_TRUE(leaves.empty());
    // The decals live on the stack, so the scene must let go of them without deleting them.
    scene.clear(false);
}

TEST_F(HirachicalSceneTest, ClearDeletesEveryItem) {
    // A counter of its own, since these patches come from plain new and clear(true) deletes them.
    // Patches from make() would be deleted a second time by owned_.
    int deaths = 0;
    auto* scene = new Scene();
    std::vector<Patch*> items;
    for (int k = 0; k < 9; ++k) items.push_back(new Patch(square(k * 3.0f, 0.0f), 10.0f, true, &deaths));
    scene->insertList(items);
    scene->insert(new Patch(square(100.0f, 0.0f), 10.0f, true, &deaths));
    scene->clear(true);
    // Nine from the bulk build and one inserted singly.
    EXPECT_EQ(deaths, 10);
    // Clearing leaves no root at all, unlike insertList with an empty list, which leaves an empty
    // leaf.
    EXPECT_EQ(scene->getRoot(), nullptr);
    EXPECT_EQ(scene->getCount(), 0);
    // A cleared scene takes items again.
    Patch* again = make(1, 1);
    scene->insert(again);
    EXPECT_EQ(scene->getRoot()->getItem(), again);
    // Destroying the scene without clear(true) leaves its items alive. It is on the heap so that
    // it can go before deaths_ is checked; the patch still belongs to owned_.
    delete scene;
    EXPECT_EQ(deaths_, 0);
}

}  // namespace
