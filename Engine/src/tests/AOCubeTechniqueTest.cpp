// The occlusion field technique on the GPU device: the shader of each render
// mode, the box a draw without one keeps, the target's depth read between
// Begin and End and given back after, and the one technique of both passes.
#include "Core/Renderer/AbstractPrimitives.h"
#include "Core/Renderer/EffectParams.h"
#include "Engine/gfx/techniques/assets/AOCubeTechnique.h"
#include "Engine/tests/AssetSpecialFixture.h"

namespace {

using AOCubeTechniqueTest = AssetSpecialFixture;

TEST_F(AOCubeTechniqueTest, EachRenderModeLoadsItsShader) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    for (const auto& [mode, name] :
         {std::pair{RENDER_MODE_DEFERRED, "AOFieldDeferred"}, std::pair{RENDER_MODE_FORWARD, "AOField"}}) {
        // The mode is set before the technique is built and initialised, and each pass uses a new
        // technique, so no shader carries over from the other mode.
        graphics_->setRenderMode(mode);
        AOCubeTechnique technique(QS_MEDIUM);
        technique.Init();
        ASSERT_TRUE(technique.getShader()) << name;
        EXPECT_EQ(technique.getShader()->getTechniqueName(), name);
        EXPECT_EQ(technique.getTechniqueStage(), 12);
        EXPECT_EQ(technique.GetPriority(), 30);
    }
}

TEST_F(AOCubeTechniqueTest, ADrawWithoutABoxKeepsTheLastAndTheDepthComesBackAfterEnd) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    AOCubeTechnique technique(QS_MEDIUM);
    technique.Init();
    ASSERT_TRUE(technique.getShader());
    RenderTargetDesc desc("scene");
    desc.width = kSize;
    desc.height = kSize;
    desc.has_depth = true;
    ref_ptr<AbstractRenderTarget> scene = renderer_->createRenderTarget();
    ASSERT_TRUE(scene->create(desc));
    renderer_->beginScene();
    // The target is bound before `Begin`, which takes the depth texture from it. The assertion
    // that follows shows that the depth was attached, so its absence after `Begin` is the
    // technique's doing.
    scene->bind(true);
    ASSERT_TRUE(scene->isDepthBound());
    technique.Begin();
    EXPECT_FALSE(scene->isDepthBound()) << "the depth is read, not written";
    EXPECT_EQ(technique.getDepthStage()->getTexture().get(), scene->getDepthTexture().get());
    EXPECT_FLOAT_EQ(technique.getScreenSize().x, static_cast<float>(kSize));
    const matrix_t place;
    EffectParams boxed;
    // The array holds only a pointer to `place`, which therefore has to outlive the draw.
    boxed.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&place, 1});
    // The first point is the box's lower corner and the second its upper one, giving (-1, 0, -2)
    // to (1, 2, 3).
    boxed.Set(EffectParams::POINT3D_PARAM_0, Point3D(-1, 0, -2));
    boxed.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(1, 2, 3));
    GeoChunk* box = renderer_->getPrimitivesRenderer()->getUnitBoxChunk().get();
    technique.FillBuffer(box, boxed);
    EffectParams unset;
    // An invalid x marks the whole point as unset. The 5s would show up if y or z were taken on
    // their own: the lower z has to stay -2.
    unset.Set(EffectParams::POINT3D_PARAM_0, Point3D(EffectParams::INVALID_FLOAT, 5, 5));
    technique.FillBuffer(box, unset);
    EXPECT_FLOAT_EQ(technique.getBoundMin().x, -1.0f);
    EXPECT_FLOAT_EQ(technique.getBoundMin().z, -2.0f);
    EXPECT_FLOAT_EQ(technique.getBoundMax().y, 2.0f);
    technique.End();
    EXPECT_TRUE(scene->isDepthBound()) << "End binds the depth buffer again";
    EXPECT_TRUE(scene->isBound());
    scene->unbind(false);
    renderer_->endScene(false);
}

TEST_F(AOCubeTechniqueTest, BothPassesShareOneTechnique) {
    gfx::Register(new AOCubeEffect());
    gfx::Init();
    Effect* effect = gfx::GetEffect(AOCubeEffect::kName);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetEffectComponentMask(), 17u);
    // Pointers are compared, so both passes must return the very same object, not two equal ones.
    // The lookup by name, with the quality in the key, has to find that object too.
    Technique* forward = effect->getSupportedTechnique(Effect::TT_FORWARD);
    ASSERT_NE(forward, nullptr);
    EXPECT_EQ(effect->getSupportedTechnique(Effect::TT_DEFERRED), forward);
    EXPECT_EQ(gfx::GetTechnique("AOCubeTechnique(QS_MEDIUM)"), forward);
}

}  // namespace
