// Mesh instances as lit objects: each keeps its own handle in the light
// scene, moves it with its bound, and its draws point at it as a LitObject.
#include <gtest/gtest.h>

#include <memory>

#include "Renderer/Effect.h"
#include "Renderer/Technique.h"
#include "Graphics/gfx/Light.h"
#include "Graphics/gfx/LightListCache.h"
#include "Graphics/gfx/LightScene.h"
#include "SceneTestSupport.h"

namespace {

class LitInstanceTest : public TriangleBaseFixture {
protected:
    void SetUp() override {
        TriangleBaseFixture::SetUp();
        saved_handles_ = LightScene::isLightHandleEnabled();
        saved_version_ = LightScene::lit_version_;
        LightScene::enableLightHandles(true);
    }
    void TearDown() override {
        lights_.reset();
        LightScene::enableLightHandles(saved_handles_);
        LightScene::lit_version_ = saved_version_;
        Effect::setEffectType(Effect::TT_FORWARD);
        TriangleBaseFixture::TearDown();
    }

    // A base of small triangles around the origin (within 2 units).
    ref_ptr<M3DBase> smallBase() { return makeTriangleBase({MeshSpec{soup(20, 7, 1.5f, 0.5f), matrix_t()}}); }

    static matrix_t at(const Point3D& p) {
        matrix_t m;
        m.setTrans(p);
        return m;
    }

    std::unique_ptr<LightScene> lights_;
    bool saved_handles_ = true;
    int32_t saved_version_ = 0;
};

}  // namespace

TEST_F(LitInstanceTest, HandleFollowsTheBoundAndFindsTheLightsThere) {
    lights_ = std::make_unique<LightScene>();
    lights_->addLight(ref_ptr<Light>(new PointLight(Point3D(100, 0, 0), 4.0f, Point3D(1, 1, 1), false)), false);
    lights_->buildStaticLightScene();

    ref_ptr<M3DInstance> inst(new M3DInstance(smallBase()));
    EXPECT_TRUE(inst->readFlag(M3DI_LIT_OBJECT_HANDLE));
    LitObjectHandle* handle = inst->getLitObjectHandle();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->bound_, inst->getBound());
    EXPECT_TRUE(LightListCache::getLights(*handle).empty()) << "the light is far from the origin";

    inst->setPose(at(Point3D(100, 0, 0)));
    EXPECT_EQ(inst->getLitObjectHandle(), handle) << "the same handle is kept and moved";
    EXPECT_EQ(handle->bound_, inst->getBound());
    EXPECT_GT(handle->bound_.GetMin().x, 90.0f);
    // A new static light scene makes the cache refill from the moved bound.
    lights_->buildStaticLightScene();
    EXPECT_EQ(LightListCache::getLights(*handle).size(), 1u);

    // Dropping the flag deletes the handle at the next bound change.
    inst->clearFlag(M3DI_LIT_OBJECT_HANDLE);
    inst->setPose(at(Point3D(0, 0, 0)));
    EXPECT_EQ(inst->getLitObjectHandle(), nullptr);
}

TEST_F(LitInstanceTest, DrawsPointAtTheInstanceAsALitObject) {
    lights_ = std::make_unique<LightScene>();
    lights_->addLight(ref_ptr<Light>(new PointLight(Point3D(0, 0, 0), 5.0f, Point3D(1, 1, 1), false)), false);
    lights_->buildStaticLightScene();
    RecordingTechnique technique("LitRecordingTechnique");
    ref_ptr<Effect> effect(new NamedEffect("LitPlainEffect"));
    effect->overwriteSupportedTechnique(&technique, Effect::TT_FORWARD);

    ref_ptr<M3DInstance> inst(new M3DInstance(smallBase()));
    inst->setEffectOverride(effect.get());
    inst->createRenderCommands(1.0f, 10.0f);
    effect->executeDrawCommands();
    ASSERT_EQ(technique.draws.size(), 1u);
    // What a technique does: it knows only that the pointer is a LitObject.
    auto* lit = static_cast<LitObject*>(technique.draws[0].second.Get(EffectParams::VOID_PARAM_0));
    ASSERT_NE(lit, nullptr);
    EXPECT_EQ(lit, static_cast<LitObject*>(inst.get()));
    EXPECT_EQ(dynamic_cast<M3DInstance*>(lit), inst.get());
    ASSERT_NE(lit->getLitObjectHandle(), nullptr);
    EXPECT_EQ(lit->getLitObjectHandle(), inst->getLitObjectHandle());
    EXPECT_EQ(LightListCache::getLights(*lit->getLitObjectHandle()).size(), 1u);
}

TEST_F(LitInstanceTest, NoHandleWhileHandlesAreOffOrNoLightSceneExists) {
    {
        LightScene::enableLightHandles(false);
        ref_ptr<M3DInstance> inst(new M3DInstance(smallBase()));
        EXPECT_FALSE(inst->readFlag(M3DI_LIT_OBJECT_HANDLE));
        EXPECT_EQ(inst->getLitObjectHandle(), nullptr);
        // Asked for by hand while handles are off: the flag is dropped again.
        inst->raiseFlag(M3DI_LIT_OBJECT_HANDLE);
        inst->updateBounds();
        EXPECT_FALSE(inst->readFlag(M3DI_LIT_OBJECT_HANDLE));
        EXPECT_EQ(inst->getLitObjectHandle(), nullptr);
    }
    LightScene::enableLightHandles(true);
    ref_ptr<M3DInstance> inst(new M3DInstance(smallBase()));
    EXPECT_TRUE(inst->readFlag(M3DI_LIT_OBJECT_HANDLE));
    EXPECT_EQ(inst->getLitObjectHandle(), nullptr) << "no light scene to make it";
    lights_ = std::make_unique<LightScene>();
    inst->setPose(at(Point3D(3, 0, 0)));
    ASSERT_NE(inst->getLitObjectHandle(), nullptr) << "made at the first bound change with a light scene";
    EXPECT_EQ(inst->getLitObjectHandle()->bound_, inst->getBound());
}
