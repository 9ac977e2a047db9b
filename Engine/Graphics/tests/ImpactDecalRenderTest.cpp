// The untextured impact decal on the GPU device, over a flat floor seen from
// above whose depth is known: the decal marks the floor only inside its
// radius around the impact, and nothing where its sphere meets no surface.
#include <d3d9_platform.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/ManagedTexture2.h"
#include "RendererDX9/RenderTargetXBox.h"
#include "RendererDX9/RendererXBox.h"
#include "Graphics/gfx/LightingEffect.h"
#include "Graphics/gfx/techniques/assets/ImpactDecalEffects.h"
#include "FloorViewFixture.h"

namespace {

// 90 degrees across 64 pixels at the floor's distance: pixels per world unit.
constexpr float kPixelsPerUnit = FloorViewFixture::kSize / (2.0f * FloorViewFixture::kEyeHeight);

// The translation sits in the last row, so x lands in element 12 of the matrix. The defaults test
// below relies on that when it reads m[12] back as 1 for a centre at (1, 2, 3).
matrix_t sphereAt(const Point3D& c, float scale) {
    matrix_t m;
    m.set(scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, scale, 0, c.x, c.y, c.z, 1);
    return m;
}

// Each test checks gl_ before it touches the device and then calls floorDepth, because the depth
// texture is a global that has to hold the floor before a decal is drawn.
class ImpactDecalRenderTest : public FloorViewFixture {
protected:
    ImpactDecalRenderTest() : FloorViewFixture("impact_decal_cache") {}

    // The depth of the floor y = 0 as the lighting pass reads it.
    void floorDepth() {
        // Seen from straight above, the whole floor lies at one depth, so a single value repeated
        // in the four channels can stand for every pixel.
        const float stored = viewFloorFromAbove();
        DeferredGBuffer::gbuffer_depth_texture = filled("depth", stored, stored, stored, stored)->getTexture(0);
    }

    // Draws one decal over a white colour target.
    ref_ptr<AbstractRenderTarget> drawDecal(const matrix_t& model, const Point3D& impact, float radius) {
        // White is the brightest value a pixel can hold, so anything the decal does shows as
        // darkening, and a pixel it left alone still reads exactly 1.
        ref_ptr<AbstractRenderTarget> out = filled("colour", 1.0f, 1.0f, 1.0f, 1.0f);
        ImpactDecalEffect effect;
        effect.Init(QS_MEDIUM);
        auto* t = static_cast<ImpactDecalTechnique*>(effect.getSupportedTechnique(Effect::TT_FORWARD));
        // ASSERT_TRUE returns without a value and can't be used in a function that returns one.
        // The failure is recorded here, and the next line hands back the untouched white target so
        // that the caller can go on without a null technique.
        EXPECT_TRUE(t && t->isLoaded());
        if (!t || !t->isLoaded()) return out;
        EffectParams params;
        // The parameter is built from the address of model, so the matrix must live until drawPass
        // has returned. Callers may pass a temporary, which lasts to the end of their full
        // expression.
        params.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&model, 1});
        params.Set(EffectParams::POINT3D_PARAM_0, impact);
        params.Set(EffectParams::FLOAT_PARAM_3, radius);
        // Full strength. Left out, the fade counts as 0 and the decal leaves no mark, which
        // AFadedOutDecalLeavesTheFloor checks.
        params.Set(EffectParams::FLOAT_PARAM_2, 1.0f);
        drawPass(out, t, params);
        return out;
    }

    // Averages the three colour bytes and ignores the fourth. White gives 765 / 765, exactly 1,
    // which is why the tests may compare with EXPECT_EQ; a single byte lower by one already gives
    // 764 / 765.
    static float brightness(const ref_ptr<AbstractRenderTarget>& t, int x, int y) {
        const DWORD c = pixelOf(t, x, y);
        return static_cast<float>(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)) / (3.0f * 255.0f);
    }
};

TEST_F(ImpactDecalRenderTest, TheDecalMarksTheFloorOnlyInsideItsRadius) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    floorDepth();
    constexpr float kRadius = 2.0f;
    // The sphere reaches twice as far as the decal: its outer ring covers floor the decal must leave alone.
    ref_ptr<AbstractRenderTarget> out =
        drawDecal(sphereAt(Point3D(0, 0, 0), 2.0f * kRadius), Point3D(0, 0, 0), kRadius);
    int marked = 0, left = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // Half a pixel is added to measure from the pixel's centre. The sign of each axis
            // doesn't matter, since the decal is centred on the origin and only the distance is
            // used.
            const float dx = (static_cast<float>(x) + 0.5f - kSize / 2.0f) / kPixelsPerUnit;
            const float dz = (static_cast<float>(y) + 0.5f - kSize / 2.0f) / kPixelsPerUnit;
            const float d = std::sqrt(dx * dx + dz * dz);
            // Pixels from 1.2 units out to one pixel past the rim at 2 units fall into neither
            // branch: the mark is fading there, and its exact value isn't pinned down.
            const float b = brightness(out, x, y);
            // The mark is full from 0.35 of the way in and softens toward the rim.
            if (d < kRadius * 0.6f) {
                EXPECT_LT(b, 0.6f) << x << "," << y;
                ++marked;
            } else if (d > kRadius + 1.0f / kPixelsPerUnit) {
                EXPECT_EQ(b, 1.0f) << x << "," << y;
                ++left;
            }
        }
    }
    // The counters keep the loop from passing without checking anything. With a wrong pixel scale,
    // one of the two branches could stay empty and its expectations would never run.
    EXPECT_GT(marked, 20);
    EXPECT_GT(left, 3000);
    // The impact point itself is darkest.
    EXPECT_LT(brightness(out, kSize / 2, kSize / 2), 0.2f);
}

TEST_F(ImpactDecalRenderTest, ASphereThatMeetsNoSurfaceDrawsNothing) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    floorDepth();
    // The sphere spans y from 3 to 7 while the floor is at 0, so no floor point comes within the
    // radius. An effect that failed to load would also leave the target white, but drawDecal
    // reports that as a failure.
    ref_ptr<AbstractRenderTarget> out = drawDecal(sphereAt(Point3D(0, 5, 0), 2.0f), Point3D(0, 5, 0), 2.0f);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) EXPECT_EQ(brightness(out, x, y), 1.0f) << x << "," << y;
    }
}

TEST_F(ImpactDecalRenderTest, AFadedOutDecalLeavesTheFloor) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    floorDepth();
    // The draw is set up by hand because drawDecal sets the fade to 1. Sphere, impact and radius
    // match the first test, where the same centre pixel turns dark, so the missing fade is the
    // only difference.
    ImpactDecalEffect effect;
    effect.Init(QS_MEDIUM);
    auto* t = static_cast<ImpactDecalTechnique*>(effect.getSupportedTechnique(Effect::TT_FORWARD));
    ASSERT_TRUE(t && t->isLoaded());
    ref_ptr<AbstractRenderTarget> out = filled("colour", 1.0f, 1.0f, 1.0f, 1.0f);
    const matrix_t model = sphereAt(Point3D(0, 0, 0), 4.0f);
    EffectParams params;
    params.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&model, 1});
    params.Set(EffectParams::POINT3D_PARAM_0, Point3D(0, 0, 0));
    params.Set(EffectParams::FLOAT_PARAM_3, 2.0f);
    // No fade given: the decal is drawn with fade 0.
    drawPass(out, t, params);
    EXPECT_EQ(brightness(out, kSize / 2, kSize / 2), 1.0f);
}

TEST_F(ImpactDecalRenderTest, UnsetDecalParametersTakeTheirDefaults) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    floorDepth();
    ImpactDecalTextureEffect effect;
    effect.Init(QS_MEDIUM);
    auto* t = static_cast<ImpactDecalTextureTechnique*>(effect.getSupportedTechnique(Effect::TT_DEFERRED));
    ASSERT_TRUE(t && t->isLoaded());
    const matrix_t placed = sphereAt(Point3D(1, 2, 3), 2.0f);
    // Only the placement is given, so the first decal already runs on defaults for everything
    // else.
    EffectParams first;
    first.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&placed, 1});
    ref_ptr<AbstractRenderTarget> out = filled("colour", 1.0f, 1.0f, 1.0f, 1.0f);
    renderer_->beginScene();
    out->bind(false);
    t->Begin();
    t->FillBuffer(nullptr, first);
    // The second decal gives nothing at all: every value falls back, the placement stays.
    t->FillBuffer(nullptr, EffectParams());
    t->End();
    out->unbind(false);
    renderer_->endScene(false);
    // The values are read after End, so they are what the last FillBuffer left behind, that is,
    // the defaults of the empty parameter set.
    EXPECT_EQ(*t->getRadius()->get(), ImpactDecalTechnique::kDefaultRadius);
    EXPECT_EQ(*t->getAlphaFade()->get(), 0.0f);
    // The fallback is 1 on each axis, not the centre (1, 2, 3) of the placement still in force.
    const Point3D local = *t->getLocalPosition()->get();
    EXPECT_EQ(local.x, 1.0f);
    EXPECT_EQ(local.y, 1.0f);
    EXPECT_EQ(local.z, 1.0f);
    EXPECT_EQ(t->getSideVector()->get()->x, 1.0f);
    // Element 12 is the x of the first decal's centre: an empty parameter set doesn't reset the
    // model matrix.
    EXPECT_EQ(t->getModelMatrix()->get()->m[12], 1.0f);
    // No projection record: zeros, never the unset marker.
    for (float v : t->getTextureProjection()->get()->m) EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(t->getNormalStage()->getTexture().get(), nullptr);
}

TEST_F(ImpactDecalRenderTest, EachDecalReadsTheDepthItsPassKeeps) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    floorDepth();
    ref_ptr<AbstractRenderTarget> scene = gl_technique_test::depthTarget(*renderer_, "with_depth", kSize, kSize);
    ASSERT_TRUE(scene);
    targets_.push_back(scene);
    // Without a depth texture of its own, the target would give null, and the comparison further
    // down could pass on two null pointers.
    ASSERT_TRUE(scene->getDepthTexture());
    ImpactDecalEffect plain;
    ImpactDecalTextureEffect textured;
    plain.Init(QS_MEDIUM);
    textured.Init(QS_MEDIUM);
    auto* p = static_cast<ImpactDecalTechnique*>(plain.getSupportedTechnique(Effect::TT_FORWARD));
    // Held as the plain technique's type, so that one loop can run both techniques through the
    // same calls.
    auto* t = static_cast<ImpactDecalTechnique*>(textured.getSupportedTechnique(Effect::TT_DEFERRED));
    ASSERT_TRUE(p && p->isLoaded() && t && t->isLoaded());
    const matrix_t model = sphereAt(Point3D(0, 0, 0), 1.0f);
    EffectParams params;
    params.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&model, 1});
    renderer_->beginScene();
    // The target has to be bound before the techniques run, since the textured one takes its depth
    // from whatever target is bound at that time.
    scene->bind(false);
    for (ImpactDecalTechnique* technique : {p, t}) {
        technique->Begin();
        technique->FillBuffer(nullptr, params);
        technique->End();
    }
    scene->unbind(false);
    renderer_->endScene(false);
    // After the lighting: the deferred pass's depth; inside the G-buffer pass: the bound target's own.
    EXPECT_EQ(p->getDepthStage()->getTexture().get(), DeferredGBuffer::gbuffer_depth_texture.get());
    EXPECT_EQ(t->getDepthStage()->getTexture().get(), scene->getDepthTexture().get());
    // If both sources were the same texture, the two checks above would pass whichever one a
    // technique had picked.
    EXPECT_NE(p->getDepthStage()->getTexture().get(), t->getDepthStage()->getTexture().get());
}

TEST_F(ImpactDecalRenderTest, ADecalWithoutANormalTextureNeverShowsThePreviousOne) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    floorDepth();
    ref_ptr<ManagedTexture2> colour(
        new ManagedTexture2(ref_ptr<Texture>(filled("c", 1, 0, 0, 1)->getTexture(0).get())));
    ref_ptr<ManagedTexture2> normal(
        new ManagedTexture2(ref_ptr<Texture>(filled("n", 0.5f, 0.5f, 1, 1)->getTexture(0).get())));
    ImpactDecalTextureEffect effect;
    effect.Init(QS_MEDIUM);
    auto* t = static_cast<ImpactDecalTextureTechnique*>(effect.getSupportedTechnique(Effect::TT_DEFERRED));
    ASSERT_TRUE(t && t->isLoaded());
    const matrix_t model = sphereAt(Point3D(0, 0, 0), 1.0f);
    EffectParams first;
    first.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&model, 1});
    first.Set(EffectParams::TEXTURE_PARAM_0, colour.get());
    first.Set(EffectParams::TEXTURE_PARAM_6, normal.get());
    // A copy of the first decal with just the normal texture set to null, so any change in the
    // stages comes from that one parameter.
    EffectParams second = first;
    second.Set(EffectParams::TEXTURE_PARAM_6, static_cast<ManagedTexture2*>(nullptr));
    ref_ptr<AbstractRenderTarget> out = filled("colour", 1.0f, 1.0f, 1.0f, 1.0f);
    renderer_->beginScene();
    out->bind(false);
    t->Begin();
    t->FillBuffer(nullptr, first);
    // Shows that the normal stage was really filled; otherwise the null check after the second
    // decal would prove nothing.
    EXPECT_EQ(t->getNormalStage()->getTexture().get(), normal->getTexture().get());
    t->FillBuffer(nullptr, second);
    EXPECT_EQ(t->getNormalStage()->getTexture().get(), nullptr);
    // The colour stage keeps its texture, so the null normal clears its own stage and no other.
    EXPECT_EQ(t->getColorStage()->getTexture().get(), colour->getTexture().get());
    t->End();
    out->unbind(false);
    renderer_->endScene(false);
}

}  // namespace
