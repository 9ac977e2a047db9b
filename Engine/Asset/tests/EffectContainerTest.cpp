// Instance effect containers: their instances are drawn with the container's
// effect and parameter block, and keep their own settings afterwards.
#include <gtest/gtest.h>

#include "Asset/src/ms3d/M3DInstanceEffectContainer.h"
#include "Core/Renderer/Effect.h"
#include "Core/Renderer/Technique.h"
#include "SceneTestSupport.h"

namespace {

class EffectContainerTest : public TriangleBaseFixture {
protected:
    void SetUp() override {
        TriangleBaseFixture::SetUp();
        effect_ = new NamedEffect("PlainEffect");
        effect_->overwriteSupportedTechnique(&technique_, Effect::TT_FORWARD);
    }
    void TearDown() override {
        effect_ = nullptr;
        TriangleBaseFixture::TearDown();
    }

    RecordingTechnique technique_{"RecordingTechnique"};
    ref_ptr<Effect> effect_;
};

}  // namespace

TEST_F(EffectContainerTest, DrawsEveryInstanceWithItsEffectAndBlock) {
    ref_ptr<M3DBase> base =
        makeTriangleBase({MeshSpec{soup(5, 1, 2.0f, 1.0f), matrix_t()}, MeshSpec{soup(5, 2, 2.0f, 1.0f), matrix_t()}});
    ref_ptr<M3DInstanceEffectContainer> container(new M3DInstanceEffectContainer());
    EXPECT_EQ(container->getType(), M3D_SCENE_OBJECT_EFFECT_CONTAINER);
    EXPECT_TRUE(container->callUpdate());
    EXPECT_EQ(container->getGridID(), M3DSceneObject::kNoGridCell);
    std::vector<ref_ptr<M3DInstance>> insts;
    for (int i = 0; i < 3; ++i) {
        insts.emplace_back(new M3DInstance(base));
        matrix_t pose;
        pose.setTrans(Point3D(i * 10.0f, 0, 0));
        insts.back()->setPose(pose);
        insts.back()->setUniform0f(static_cast<float>(i));
        container->addInstance(insts.back());
    }
    insts[1]->setInvisible(true);
    AABB expected;
    for (const auto& i : insts) expected.ExpandBy(i->getBound());
    EXPECT_EQ(container->getBound(), expected);
    container->getEffectParams().Set(EffectParams::FLOAT_PARAM_0, 42.0f);
    container->setEffect(effect_.get());
    container->createRenderCommands(5.0f, 50.0f);
    effect_->executeDrawCommands();
    // Two meshes each of the two visible instances.
    ASSERT_EQ(technique_.draws.size(), 4u);
    for (size_t d = 0; d < technique_.draws.size(); ++d) {
        const EffectParams& p = technique_.draws[d].second;
        EXPECT_EQ(p.Get(EffectParams::FLOAT_PARAM_0), 42.0f) << d;
        const auto* owner = dynamic_cast<M3DInstance*>(static_cast<LitObject*>(p.Get(EffectParams::VOID_PARAM_0)));
        ASSERT_NE(owner, nullptr) << d;
        EXPECT_NE(owner, insts[1].get());
        EXPECT_EQ(p.Get(EffectParams::FLOAT_PARAM_2), owner->getUniform0f()) << d;
    }
    for (const auto& i : insts) {
        EXPECT_EQ(i->getEffectOverride(), nullptr);
        EXPECT_EQ(i->getParamsOverlay(), nullptr);
    }
    M3DInstance* out[4];
    int count = 0;
    container->getM3DInstances(out, 4, count, 0, 100);
    EXPECT_EQ(count, 3);
    EXPECT_TRUE(container->removeInstance(insts[0].get()));
    EXPECT_FALSE(container->removeInstance(insts[0].get()));
    EXPECT_EQ(container->getInstances().size(), 2u);
}

TEST_F(EffectContainerTest, ClosestHitOverItsInstances) {
    ref_ptr<M3DBase> base = makeTriangleBase({MeshSpec{soup(60, 3, 4.0f, 2.0f), matrix_t()}});
    ref_ptr<M3DInstanceEffectContainer> container(new M3DInstanceEffectContainer());
    std::vector<IndexedTriangle> all;
    for (int i = 0; i < 3; ++i) {
        ref_ptr<M3DInstance> inst(new M3DInstance(base));
        matrix_t pose;
        pose.setTrans(Point3D(i * 6.0f, 0, 0));
        inst->setPose(pose);
        inst->getTriangles(all, nullptr);
        container->addInstance(inst);
    }
    std::mt19937 rng(2);
    int hits = 0;
    for (int r = 0; r < 2000; ++r) {
        const Ray ray = randomRay(rng, 15.0f);
        const BruteRayHit expected = bruteClosest(all, ray);
        Point3D hit, normal;
        ASSERT_EQ(container->raycast(ray, hit, normal), expected.hit) << r;
        EXPECT_EQ(container->raycast(ray), expected.hit) << r;
        if (!expected.hit) continue;
        ++hits;
        EXPECT_NEAR(std::sqrt(hit.dist2(ray.origin)), std::sqrt(expected.d2), 1e-2f) << r;
    }
    EXPECT_GT(hits, 100);
}

TEST_F(EffectContainerTest, CustomColoursReachEveryDrawAsNineFloats) {
    ref_ptr<M3DBase> base = makeTriangleBase({MeshSpec{soup(5, 1, 2.0f, 1.0f), matrix_t()}});
    ref_ptr<M3DInstanceEffectContainer> container(new M3DInstanceEffectContainer());
    container->addInstance(ref_ptr<M3DInstance>(new M3DInstance(base)));
    container->setEffect(effect_.get());
    container->setColorSettings(Point3D(255.0f, 51.0f, 0.0f), Point3D(0.0f, 102.0f, 0.0f), Point3D(0.0f, 0.0f, 25.5f));
    container->createRenderCommands(5.0f, 50.0f);
    effect_->executeDrawCommands();
    ASSERT_EQ(technique_.draws.size(), 1u);
    const auto* block = static_cast<const float*>(technique_.draws[0].second.Get(EffectParams::VOID_PARAM_1));
    ASSERT_NE(block, nullptr);
    const float expected[9] = {1.0f, 0.2f, 0.0f, 0.0f, 0.4f, 0.0f, 0.0f, 0.0f, 0.1f};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(block[i], expected[i], 1e-6f) << i;
    EXPECT_TRUE(container->getCustomColor(0).compare(Point3D(1.0f, 0.2f, 0.0f), 1e-6f));
}
