// The G-buffer's marks on the GL device: a full-screen light drawn in parts reaches the pixels a surface wrote
// depth into and the marked ones at the far plane, each once, and none that no surface was drawn into; without
// this target's fresh marks the light is drawn whole; the far part is drawn only when something may have marked.
#include <d3d9_platform.h>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "RendererDX9/RenderTargetXBox.h"
#include "RendererDX9/RendererXBox.h"
#include "Graphics/gfx/GBufferStencil.h"
#include "Graphics/gfx/Light.h"
#include "Graphics/gfx/techniques/lights/LightEffects.h"
#include "FloorViewFixture.h"

namespace {

constexpr DWORD kRgb = 0x00FFFFFFu;
constexpr DWORD kWhite = 0x00FFFFFFu;
const ViewportDesc kWhole{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
// The columns of the G-buffer: a surface that writes depth, one drawn without (the cars' glass), nothing.
constexpr int kGlassFrom = 16, kNothingFrom = 32;
const ViewportDesc kGlassColumns{0.25f, 0.0f, 0.25f, 1.0f, 0.0f, 1.0f};

class GBufferStencilTest : public FloorViewFixture {
protected:
    GBufferStencilTest() : FloorViewFixture("gbuffer_stencil_cache", true) {}
    void TearDown() override {
        gbuffer_stencil::forget();
        FloorViewFixture::TearDown();
    }

    ref_ptr<AbstractRenderTarget> depthTarget(const char* name) {
        ref_ptr<AbstractRenderTarget> target = renderer_->createRenderTarget();
        RenderTargetDesc desc(name);
        desc.has_depth = true;
        desc.num_textures = 1;
        desc.width = kSize;
        desc.height = kSize;
        desc.color_format = Texture::FORMAT_RGBA8;
        desc.depth_format = Texture::FORMAT_DEPTH32;
        EXPECT_TRUE(target->create(desc));
        targets_.push_back(target);
        return target;
    }
    // The G-buffer pass of a view into `target`, bound and cleared (left bound): the surface's columns get a nearer
    // depth (as a depth-writing pass, which opts out of marking, leaves it), the glass's columns a colour only.
    bool drawGBuffer(const ref_ptr<AbstractRenderTarget>& target, bool useDepth = true, bool withGlass = true) {
        const ref_ptr<AbstractRenderTarget> glass = filled("glass", 1.0f, 1.0f, 1.0f, 1.0f);
        target->bind(useDepth);
        target->clear(0.0f, 0.0f, 0.0f, 0.0f);
        const bool marking = gbuffer_stencil::beginMarking(target.get());
        const D3DRECT surface{0, 0, kGlassFrom, kSize};
        renderer_->getDevice()->Clear(1, &surface, D3DCLEAR_ZBUFFER, 0, 0.5f, 0);
        if (withGlass) {
            target->setViewport(kGlassColumns);
            renderer_->drawTexturedFullScreenQuad(glass->getTexture(0).get(), false, false);
            target->setViewport(kWhole);
        }
        if (marking) gbuffer_stencil::endMarking();
        return marking;
    }
    // The sun over the bound target, whole or in the parts a draw may reach, as the lighting pass draws it; the
    // device's draws it took.
    UINT drawSun(DirectionalLightingEffect& effect, DirectionalLight* sun, bool inParts) {
        const UINT before = platform::d3d9::drawCount(renderer_->getDevice());
        const auto once = [&](const gbuffer_stencil::Part* part) {
            ASSERT_TRUE(effect.beginLighting());
            if (part) gbuffer_stencil::testPart(*part);
            effect.setLight(sun);
            effect.renderLighting();
            effect.endLighting();
        };
        if (inParts) {
            for (const gbuffer_stencil::Part part :
                 {gbuffer_stencil::Part::kDepthWritten, gbuffer_stencil::Part::kMarkedAtFar}) {
                if (gbuffer_stencil::mayReach(part)) once(&part);
            }
            gbuffer_stencil::endTesting();
        } else {
            once(nullptr);
        }
        return platform::d3d9::drawCount(renderer_->getDevice()) - before;
    }
    static DWORD rgbOf(const ref_ptr<AbstractRenderTarget>& t, int x, int y) { return pixelOf(t, x, y) & kRgb; }
    // The floor's G-buffer as the sun reads it, seen from above: a white surface facing up at the floor's depth.
    void fillFloorGBuffer() {
        const float stored = viewFloorFromAbove();
        DeferredGBuffer::gbuffer_texture_0 = filled("albedo", 1.0f, 1.0f, 1.0f, 0.2f)->getTexture(0);
        DeferredGBuffer::gbuffer_texture_1 = filled("normal", 0.5f, 1.0f, 0.5f, 0.0f)->getTexture(0);
        DeferredGBuffer::gbuffer_texture_2 = filled("surface", 0.0f, 1.0f, 0.0f, 0.0f)->getTexture(0);
        DeferredGBuffer::gbuffer_depth_texture = filled("depth", stored, stored, stored, stored)->getTexture(0);
    }
};

struct MarkCase {
    const char* name;
    bool depthBound;       // the G-buffer pass has the depth buffer bound
    bool otherMarkedLast;  // another target's G-buffer pass marked after this one's
    bool forgetBetween;    // the marks are dropped before the light
    bool testable;
};

const MarkCase kMarkCases[] = {
    {"marked, then lit", true, false, false, true},
    {"no depth buffer bound while marking", false, false, false, false},
    {"another target marked last", true, true, false, false},
    {"marks forgotten", true, false, true, false},
};

TEST_F(GBufferStencilTest, OnlyTheTargetsOwnFreshMarksLetTheLightBeDrawnInParts) {
    if (!gl_) GTEST_SKIP() << "no GL device";
    for (const MarkCase& c : kMarkCases) {
        SCOPED_TRACE(c.name);
        const ref_ptr<AbstractRenderTarget> gbuffer = depthTarget("gbuffer");
        const ref_ptr<AbstractRenderTarget> other = depthTarget("other");
        renderer_->beginScene();
        EXPECT_EQ(drawGBuffer(gbuffer, c.depthBound), c.depthBound);
        gbuffer->unbind(false);
        if (c.otherMarkedLast) {
            EXPECT_TRUE(drawGBuffer(other));
            other->unbind(false);
        }
        if (c.forgetBetween) gbuffer_stencil::forget();
        gbuffer->bind(true);
        EXPECT_EQ(gbuffer_stencil::testable(gbuffer.get()), c.testable);
        gbuffer->unbind(false);
        // Unbound, the depth buffer is no longer the one the marks are in.
        EXPECT_FALSE(gbuffer_stencil::testable(gbuffer.get()));
        renderer_->endScene(false);
        gbuffer_stencil::forget();
    }
}

TEST_F(GBufferStencilTest, TheSunInPartsLightsEveryDrawnPixelOnceAndNoOther) {
    if (!gl_) GTEST_SKIP() << "no GL device";
    // The floor's G-buffer, read by the sun in every column: only the marks and depths tell the columns apart.
    fillFloorGBuffer();
    ref_ptr<DirectionalLight> sun(new DirectionalLight(Point3D(0.0f, 1.0f, 0.0f), Point3D(0.25f, 0.5f, 0.75f)));
    DirectionalLightingEffect effect;
    effect.Init(QS_MEDIUM);
    Effect::setEffectType(Effect::TT_DEFERRED);
    const auto lit = [](const ref_ptr<AbstractRenderTarget>& whole, const ref_ptr<AbstractRenderTarget>& t, int x) {
        return rgbOf(t, x, kSize / 2) == rgbOf(whole, 2, kSize / 2);
    };
    // The reference: the sun drawn whole, everywhere.
    const ref_ptr<AbstractRenderTarget> whole = depthTarget("whole");
    renderer_->beginScene();
    whole->bind(true);
    whole->clear(0.0f, 0.0f, 0.0f, 0.0f);
    drawSun(effect, sun.get(), false);
    whole->unbind(false);
    // In parts, twice over, so that a second frame's marks are its own.
    const ref_ptr<AbstractRenderTarget> parts = depthTarget("parts");
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(drawGBuffer(parts));
        parts->clearColor(0.0f, 0.0f, 0.0f, 0.0f);
        ASSERT_TRUE(gbuffer_stencil::testable(parts.get()));
        drawSun(effect, sun.get(), true);
        parts->unbind(false);
    }
    // Once the light is done its tests are off: a draw reaches every pixel of the target.
    const ref_ptr<AbstractRenderTarget> after = depthTarget("after");
    const ref_ptr<AbstractRenderTarget> white = filled("white", 1.0f, 1.0f, 1.0f, 1.0f);
    after->bind(true);
    after->clear(0.0f, 0.0f, 0.0f, 0.0f);
    renderer_->drawTexturedFullScreenQuad(white->getTexture(0).get(), false, false);
    after->unbind(false);
    renderer_->endScene(false);
    Effect::setEffectType(Effect::TT_FORWARD);
    ASSERT_NE(rgbOf(whole, 2, kSize / 2), 0u) << "the sun lights the floor";
    EXPECT_TRUE(lit(whole, whole, kSize - 2));
    for (const int x : {0, kGlassFrom - 1}) EXPECT_TRUE(lit(whole, parts, x)) << "the surface, column " << x;
    for (const int x : {kGlassFrom, kNothingFrom - 1}) EXPECT_TRUE(lit(whole, parts, x)) << "the glass, column " << x;
    for (const int x : {kNothingFrom, kSize - 1}) EXPECT_EQ(rgbOf(parts, x, kSize / 2), 0u) << "nothing, column " << x;
    EXPECT_EQ(rgbOf(after, kSize - 2, kSize / 2), kWhite);
}

struct FarPartCase {
    const char* name;
    bool glass;  // the G-buffer pass draws the glass, which marks without writing depth
    UINT draws;  // the sun's draws in parts
};

const FarPartCase kFarPartCases[] = {
    {"the glass marked", true, 2},
    {"nothing marked", false, 1},
};

TEST_F(GBufferStencilTest, TheFarPartIsDrawnOnlyAfterADrawThatCouldMark) {
    if (!gl_) GTEST_SKIP() << "no GL device";
    fillFloorGBuffer();
    ref_ptr<DirectionalLight> sun(new DirectionalLight(Point3D(0.0f, 1.0f, 0.0f), Point3D(0.25f, 0.5f, 0.75f)));
    DirectionalLightingEffect effect;
    effect.Init(QS_MEDIUM);
    Effect::setEffectType(Effect::TT_DEFERRED);
    const ref_ptr<AbstractRenderTarget> whole = depthTarget("whole");
    renderer_->beginScene();
    whole->bind(true);
    whole->clear(0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(drawSun(effect, sun.get(), false), 1u);
    whole->unbind(false);
    // Each case twice, after the other: a frame's marking starts its own count.
    std::vector<std::pair<const FarPartCase*, ref_ptr<AbstractRenderTarget>>> drawn;
    for (int round = 0; round < 2; ++round) {
        for (const FarPartCase& c : kFarPartCases) {
            SCOPED_TRACE(c.name);
            const ref_ptr<AbstractRenderTarget> parts = depthTarget(c.name);
            ASSERT_TRUE(drawGBuffer(parts, true, c.glass));
            parts->clearColor(0.0f, 0.0f, 0.0f, 0.0f);
            ASSERT_TRUE(gbuffer_stencil::testable(parts.get()));
            EXPECT_EQ(drawSun(effect, sun.get(), true), c.draws);
            parts->unbind(false);
            drawn.emplace_back(&c, parts);
        }
    }
    renderer_->endScene(false);
    Effect::setEffectType(Effect::TT_FORWARD);
    const DWORD lit = rgbOf(whole, 2, kSize / 2);
    ASSERT_NE(lit, 0u) << "the sun lights the floor";
    for (const auto& [c, parts] : drawn) {
        SCOPED_TRACE(c->name);
        for (const int x : {0, kGlassFrom - 1})
            EXPECT_EQ(rgbOf(parts, x, kSize / 2), lit) << "the surface, column " << x;
        for (const int x : {kGlassFrom, kNothingFrom - 1}) {
            EXPECT_EQ(rgbOf(parts, x, kSize / 2), c->glass ? lit : 0u) << "the glass's columns, column " << x;
        }
        for (const int x : {kNothingFrom, kSize - 1})
            EXPECT_EQ(rgbOf(parts, x, kSize / 2), 0u) << "nothing, column " << x;
    }
}

}  // namespace
