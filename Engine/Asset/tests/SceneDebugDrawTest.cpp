// Debug drawings of the scene-object tree and of the scene's dynamic objects.
#include <gtest/gtest.h>

#include "Asset/ms3d/M3DBoundNode.h"
#include "Asset/ms3d/M3DScene.h"
#include "Renderer/AbstractPrimitives.h"
#include "SceneTestSupport.h"

namespace {

// Measures debug drawings by how many lines they add to the primitives renderer's recording batch.
// The fixture first draws one box and one vector on their own to learn what each costs, and the
// tests then expect a whole drawing to cost an exact multiple of these. Each count is a difference
// between two sizes of the same batch, so lines left by earlier draws do not disturb it.
class SceneDebugDrawTest : public TriangleBaseFixture {
protected:
    AbstractPrimitives* primitives() { return renderer_->getPrimitivesRenderer(); }
    size_t lines() { return primitives()->recordingBatch().lines_.size(); }
    size_t boxCost() {
        const size_t before = lines();
        primitives()->drawAABB(AABB(Point3D(0, 0, 0), Point3D(1, 1, 1)), RGBA_float(0, 1, 0, 1), false);
        return lines() - before;
    }
    size_t linkCost() {
        const size_t before = lines();
        primitives()->drawVector(Point3D(0, 0, 0), Point3D(1, 0, 0), RGBA_float(0, 0, 1, 1), 1.0f);
        return lines() - before;
    }
};

}  // namespace

TEST_F(SceneDebugDrawTest, TreeLevelsSelectLinksAndBoxes) {
    ASSERT_NE(primitives(), nullptr);
    std::vector<ref_ptr<BoxObject>> held;
    std::vector<M3DSceneObject*> raw;
    for (int i = 0; i < 4; ++i) {
        held.emplace_back(new BoxObject(AABB(Point3D(i * 10.0f, 0, 0), Point3D(i * 10.0f + 1, 1, 1))));
        raw.push_back(held.back().get());
    }
    M3DBoundNode root;
    root.addContent(raw);
    const size_t box = boxCost(), link = linkCost();
    ASSERT_GT(box, 0u);
    ASSERT_GT(link, 0u);
    auto drawn = [&](int levels) {
        const size_t before = lines();
        root.debugDraw(primitives(), levels);
        return lines() - before;
    };
    EXPECT_EQ(drawn(0), box);
    // One level down the root's own box is no longer drawn: its two children bring a link and a
    // box each.
    EXPECT_EQ(drawn(1), 2 * link + 2 * box);
    // Everything: three inner nodes with two links and a box each, four leaf boxes.
    EXPECT_EQ(drawn(-1), 6 * link + 3 * box + 4 * box);
    // No count is checked here; the call only has to return when given no renderer.
    root.debugDraw(nullptr, -1);
}

TEST_F(SceneDebugDrawTest, DynamicObjectsAndTheirMeshes) {
    ASSERT_NE(primitives(), nullptr);
    ref_ptr<M3DScene> scene(new M3DScene());
    ref_ptr<M3DBase> base =
        makeTriangleBase({MeshSpec{soup(4, 1, 2.0f, 1.0f), matrix_t()}, MeshSpec{soup(4, 2, 2.0f, 1.0f), matrix_t()}});
    ref_ptr<M3DInstance> inst(new M3DInstance(base));
    scene->addInstanceDynamic(inst);
    scene->addInstanceDynamic(ref_ptr<M3DSceneObject>(
        new BoxObject(AABB(Point3D(0, 0, 0), Point3D(1, 1, 1)), 0, 300, M3D_SCENE_OBJECT_EFFECT_CONTAINER)));
    // If static objects were drawn, this one would add a fifth box and the exact count below would
    // fail.
    scene->addInstanceStatic(ref_ptr<M3DSceneObject>(new BoxObject(AABB(Point3D(5, 0, 0), Point3D(6, 1, 1)))));
    // Measured before the starting count is taken, so the sample box is not part of the
    // difference.
    const size_t box = boxCost();
    const size_t before = lines();
    scene->renderAABB();
    // Two object boxes and the instance's two mesh boxes; static objects are not drawn.
    EXPECT_EQ(lines() - before, 4 * box);
}
