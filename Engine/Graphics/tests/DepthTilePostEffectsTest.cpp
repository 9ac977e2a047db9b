// The depth reductions on the GPU device: the farthest depth per texel of the
// bound target, with the texel of that target; the tile image of nearest and
// farthest depth through its four halving targets, its fixed sizes and
// texels, the tile target kept across a second Init, the chain's target bound
// again after, and nothing drawn without a target, a shader or the deferred path.
#include <d3d9_platform.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "RendererDX9/RenderTargetXBox.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/gfx/LightingEffect.h"
#include "Graphics/gfx/techniques/post/DepthTilePostEffects.h"
#include "Graphics/tests/PostChainFixture.h"

namespace {

class DepthTilePostEffectsTest : public PostChainFixture {
protected:
    // The graphics engine is made before the fixture's renderer, so that one stays current.
    void startWith(ERenderMode mode, int width, int height) {
        // The render mode is set before start because the tile effect decides by it whether to
        // offer a technique at all, as the forward-path test shows.
        graphics_ = std::make_unique<GraphicsEngine>();
        graphics_->setRenderMode(mode);
        start(width, height, {new DownscaleDepthPostEffect(), new GenerateDepthTilePostEffect()});
    }
    // The G-buffer textures are static and were made by the fixture's renderer, so they are let go
    // before the base class takes that renderer down. The graphics engine was made first and goes
    // last.
    void TearDown() override {
        DeferredGBuffer::release();
        PostChainFixture::TearDown();
        graphics_.reset();
    }
    // A one-channel float texture standing for the scene depth.
    ref_ptr<Texture2> depthPicture(int w, int h, const std::vector<float>& depth) {
        TextureDesc::Level levels[TextureDesc::kMaxLevels];
        // One float of four bytes per texel, rows packed without padding. The one level filled in
        // is the one level passed on; the other entries of the array stay unused.
        levels[0].row_pitch = w * 4;
        levels[0].data = depth.data();
        levels[0].size = static_cast<int32_t>(depth.size() * 4);
        return renderer_->createTexture(Texture::FORMAT_R32F, Texture::DATA_TYPE_DEFAULT, Texture::TARGET_2D, w, h,
                                        levels, 1, "scene depth", false);
    }
    // The (r, g) floats of a two-channel float target's texture, row-major.
    static std::vector<float> floatTexels(Texture2& texture, int w, int h) {
        unsigned size = 0;
        std::unique_ptr<unsigned char[]> dds(texture.getFileInMemory(Texture::FILE_DDS, size));
        std::vector<float> out;
        const size_t bytes = static_cast<size_t>(w) * h * 8;
        // A DDS file opens with 128 bytes, its four-byte mark and a 124-byte header, and the
        // texels follow. Each texel is two floats, 8 bytes, so a 37 x 21 tile image needs 128 +
        // 6216 bytes. A failed or short read returns an empty vector, which is why callers check
        // the size before they index.
        if (!dds || size < 128u + bytes) return out;
        out.resize(static_cast<size_t>(w) * h * 2);
        std::memcpy(out.data(), dds.get() + 128, bytes);
        return out;
    }
    static Point4D variable(const ref_ptr<Shader>& shader, const char* name) {
        // A missing shader, an unknown name, a variable of another type and one without a value
        // all give -1 in each part. No texel size is negative, so the comparison that follows
        // fails instead of the test crashing on a null pointer.
        auto* v = shader ? dynamic_cast<ShaderVariable<Point4D>*>(shader->lookupVariable(name)) : nullptr;
        return v && v->get() ? *v->get() : Point4D(-1, -1, -1, -1);
    }
    // Draw calls counted by the device itself. A test reads the count before and after a step to
    // show that the step drew nothing.
    UINT draws() const { return platform::d3d9::drawCount(renderer_->getDevice()); }

    std::unique_ptr<GraphicsEngine> graphics_;
};

// Checks the layout these shaders take: half a texel in x and y, a whole texel in z and w. A
// target 16 wide gives 0.03125 and 0.0625.
void expectTexel(const Point4D& got, float w, float h, const char* what) {
    EXPECT_FLOAT_EQ(got.x, 0.5f / w) << what;
    EXPECT_FLOAT_EQ(got.y, 0.5f / h) << what;
    EXPECT_FLOAT_EQ(got.z, 1.0f / w) << what;
    EXPECT_FLOAT_EQ(got.w, 1.0f / h) << what;
}

TEST_F(DepthTilePostEffectsTest, DownscalingWritesTheFarthestDepthOfEachBlockWithTheTexelOfTheBoundTarget) {
    startWith(RENDER_MODE_DEFERRED, 16, 8);
    // Four source texels per target texel each way; depths on whole 8-bit steps.
    constexpr int kW = 64, kH = 32;
    std::vector<float> depth(kW * kH);
    // Spreads the depths so that neighbours differ and the farthest one moves about within its
    // block. Texel 1 of the first row is 37 / 255; the first texel of the second row, i = 64, is
    // (2368 + 11) % 251 = 120, so 120 / 255. Whole steps of 1 / 255 pass through the 8-bit target
    // without being rounded to another value.
    for (int i = 0; i < kW * kH; ++i) depth[i] = static_cast<float>((i * 37 + (i / kW) * 11) % 251) / 255.0f;
    PostEffectEngine::last_screen_depth_ = depthPicture(kW, kH, depth);
    ASSERT_TRUE(PostEffectEngine::last_screen_depth_);
    auto* t = technique<DownscaleDepthPostTechnique>(DownscaleDepthPostEffect::kTechniqueName);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->getShader());
    const std::vector<uint8_t> rgb = apply(DownscaleDepthPostEffect::kName);
    ASSERT_EQ(rgb.size(), size_t(16 * 8 * 3));
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            // The expected value worked out on the CPU: the largest of the 16 source depths under
            // this target texel, since a larger depth is farther away.
            float farthest = 0.0f;
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) farthest = std::max(farthest, depth[(y * 4 + j) * kW + x * 4 + i]);
            EXPECT_NEAR(rgb[(y * 16 + x) * 3], farthest * 255.0f, 0.6f) << x << ", " << y;
        }
    }
    expectTexel(*t->getTexelSizeVariable()->get(), 16, 8, "the bound target's texel, not the source's");
}

TEST_F(DepthTilePostEffectsTest, DownscalingWithoutABoundTargetDrawsNothing) {
    startWith(RENDER_MODE_DEFERRED, 16, 8);
    PostEffectEngine::last_screen_depth_ = depthPicture(4, 4, std::vector<float>(16, 0.5f));
    // With neither the chain's current target nor one bound on the device, the pass has no size to
    // take its texel from, so it must leave without a draw.
    PostEffectEngine::current_target_ = nullptr;
    ASSERT_EQ(RenderTargetXBox::getBoundTarget(0), nullptr);
    const UINT before = draws();
    effect(DownscaleDepthPostEffect::kName)->apply();
    EXPECT_EQ(draws(), before);
}

TEST_F(DepthTilePostEffectsTest, TheTilesHoldTheNearestAndFarthestDepthThroughFixedSizes) {
    startWith(RENDER_MODE_DEFERRED, 32, 32);
    auto* t = technique<GenerateDepthTileTechnique>(GenerateDepthTilePostEffect::kTechniqueName);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->getShader());
    ASSERT_TRUE(t->getDualShader());
    // These sizes are constants of the technique and do not follow the 32 x 32 chain opened above.
    // Two float channels hold the nearest and the farthest depth.
    for (int i = 0; i < GenerateDepthTileTechnique::kReduceTargets; ++i) {
        ASSERT_TRUE(t->getReduceTarget(i)) << i;
        EXPECT_EQ(t->getReduceTarget(i)->getDesc().width, uint32_t(GenerateDepthTileTechnique::kReduceWidths[i]));
        EXPECT_EQ(t->getReduceTarget(i)->getDesc().height, uint32_t(GenerateDepthTileTechnique::kReduceHeights[i]));
        EXPECT_EQ(t->getReduceTarget(i)->getDesc().color_format, Texture::FORMAT_RG32F);
        EXPECT_FALSE(t->getReduceTarget(i)->getDesc().has_depth);
    }
    ASSERT_TRUE(t->getTileTarget());
    EXPECT_EQ(t->getTileTarget()->getDesc().width, 37u);
    EXPECT_EQ(t->getTileTarget()->getDesc().height, 21u);

    // A far field with one near spot; the screen size plays no part.
    constexpr int kW = 148, kH = 84;
    std::vector<float> depth(kW * kH, 0.9f);
    // The near spot is texels 21 and 22 across and 41 and 42 down. A tile covers 4 x 4 texels here
    // (148 / 37 and 84 / 21), so the spot lies wholly inside the tile over columns 20 to 23 and
    // rows 40 to 43, which is column 5, row 10.
    for (int y = 41; y < 43; ++y)
        for (int x = 21; x < 23; ++x) depth[y * kW + x] = 0.1f;
    DeferredGBuffer::gbuffer_depth_texture = depthPicture(kW, kH, depth);
    ASSERT_TRUE(DeferredGBuffer::gbuffer_depth_texture);
    // The effect type is global and picks the technique that apply runs. It is deferred just for
    // this call and put back to forward, so that later steps and tests don't inherit it.
    Effect::setEffectType(Effect::TT_DEFERRED);
    apply(GenerateDepthTilePostEffect::kName);
    Effect::setEffectType(Effect::TT_FORWARD);

    // The first pass must be given its own fixed size and not that of the 148 x 84 source or the
    // 32 x 32 screen.
    expectTexel(variable(t->getShader(), "CustomTextureRes"), 592, 333, "pass 1");
    expectTexel(variable(t->getDualShader(), "CustomTextureRes"), 37, 21, "pass 5");
    const std::vector<float> tiles = floatTexels(*t->getTileTarget()->getTexture(0), 37, 21);
    ASSERT_EQ(tiles.size(), size_t(37 * 21 * 2));
    // Each search starts at the opposite end of the depth range, so the first tile replaces both
    // values. The pairs are also checked one by one, as a tile's nearest depth may not exceed its
    // farthest.
    float nearest = 1.0f, farthest = 0.0f;
    for (size_t i = 0; i < tiles.size(); i += 2) {
        EXPECT_LE(tiles[i], tiles[i + 1]) << "tile " << i / 2;
        nearest = std::min(nearest, tiles[i]);
        farthest = std::max(farthest, tiles[i + 1]);
    }
    EXPECT_FLOAT_EQ(nearest, 0.1f);
    EXPECT_FLOAT_EQ(farthest, 0.9f);
    // Each tile covers 4 x 4 texels of this source: the one round the spot has both, a far corner the field alone.
    const int spot = (42 * 21 / kH) * 37 + (22 * 37 / kW);
    // The sum above gives row 42 * 21 / 84 = 10 and column 22 * 37 / 148 = 5, so tile 10 * 37 + 5
    // = 375, whose pair of floats is at 750 and 751.
    EXPECT_FLOAT_EQ(tiles[spot * 2], 0.1f);
    EXPECT_FLOAT_EQ(tiles[spot * 2 + 1], 0.9f);
    // Column 36, row 20 is the last tile, far from the spot, so both of its depths must be the
    // field's 0.9.
    EXPECT_FLOAT_EQ(tiles[(20 * 37 + 36) * 2], 0.9f);
    EXPECT_FLOAT_EQ(tiles[(20 * 37 + 36) * 2 + 1], 0.9f);
}

TEST_F(DepthTilePostEffectsTest, TheChainsTargetIsBoundAgainAfterTheTiles) {
    startWith(RENDER_MODE_DEFERRED, 32, 32);
    DeferredGBuffer::gbuffer_depth_texture = depthPicture(8, 8, std::vector<float>(64, 0.5f));
    renderer_->beginScene();
    // The tile passes bind targets of their own, so the chain's target is bound first and must be
    // the bound one again when apply returns. Otherwise the effects after it in the chain would
    // draw into a tile target.
    out_->bind(false);
    Effect::setEffectType(Effect::TT_DEFERRED);
    effect(GenerateDepthTilePostEffect::kName)->apply();
    Effect::setEffectType(Effect::TT_FORWARD);
    EXPECT_EQ(RenderTargetXBox::getBoundTarget(0), out_.get());
    out_->unbind(true);
    renderer_->endScene(false);
}

TEST_F(DepthTilePostEffectsTest, ASecondInitKeepsTheTilesAndMakesTheHalvingTargetsAnew) {
    startWith(RENDER_MODE_DEFERRED, 32, 32);
    auto* t = technique<GenerateDepthTileTechnique>(GenerateDepthTilePostEffect::kTechniqueName);
    ASSERT_NE(t, nullptr);
    DeferredGBuffer::gbuffer_depth_texture = depthPicture(8, 8, std::vector<float>(64, 0.25f));
    Effect::setEffectType(Effect::TT_DEFERRED);
    apply(GenerateDepthTilePostEffect::kName);
    Effect::setEffectType(Effect::TT_FORWARD);
    AbstractRenderTarget* tiles = t->getTileTarget().get();
    AbstractRenderTarget* firstHalving = t->getReduceTarget(0).get();
    ASSERT_NE(tiles, nullptr);
    // The tiles are not drawn again after this call, so the 0.25 read below can come just from the
    // apply before it. The source has one depth throughout, which makes nearest and farthest
    // equal.
    t->ReInit();
    EXPECT_EQ(t->getTileTarget().get(), tiles);
    EXPECT_NE(t->getReduceTarget(0).get(), firstHalving);
    const std::vector<float> kept = floatTexels(*t->getTileTarget()->getTexture(0), 37, 21);
    ASSERT_EQ(kept.size(), size_t(37 * 21 * 2));
    EXPECT_FLOAT_EQ(kept[0], 0.25f);
    EXPECT_FLOAT_EQ(kept[1], 0.25f);
}

TEST_F(DepthTilePostEffectsTest, OnTheForwardPathTheTileEffectHasNoTechniqueAndMakesNoTargets) {
    startWith(RENDER_MODE_FORWARD, 32, 32);
    Effect* tiles = effect(GenerateDepthTilePostEffect::kName);
    ASSERT_NE(tiles, nullptr);
    // In forward mode the technique is not registered at all, so switching the effect type to
    // deferred later can't bring it in.
    EXPECT_EQ(tiles->getSupportedTechnique(Effect::TT_FORWARD), nullptr);
    EXPECT_EQ(tiles->getSupportedTechnique(Effect::TT_DEFERRED), nullptr);
    EXPECT_EQ(gfx::GetTechnique(GenerateDepthTilePostEffect::kTechniqueName), nullptr);
    // The downscaling does not depend on the path.
    EXPECT_NE(effect(DownscaleDepthPostEffect::kName)->getSupportedTechnique(Effect::TT_FORWARD), nullptr);
}

TEST_F(DepthTilePostEffectsTest, TilesWithoutTheirShadersOrTargetsDrawNothing) {
    startWith(RENDER_MODE_DEFERRED, 32, 32);
    DeferredGBuffer::gbuffer_depth_texture = depthPicture(8, 8, std::vector<float>(64, 0.5f));
    // Made directly and not through the effect, so it has neither shaders nor targets. FillBuffer
    // has to notice this and return before it issues a draw.
    GenerateDepthTileTechnique unloaded;  // never initialised
    const UINT before = draws();
    unloaded.FillBuffer(nullptr, EffectParams());
    EXPECT_EQ(draws(), before);
    EXPECT_FALSE(unloaded.getTileTarget());
}

}  // namespace
