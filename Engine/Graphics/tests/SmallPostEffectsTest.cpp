// The low quality's single pass, the edge detection, the light cones, the
// light performance view and the software anti-aliasing on the GPU device:
// what each draws, the chain's region and the effect target's viewport
// given back, and when each has nothing to do.
#include <d3d9.h>
#include <d3d9_platform.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "RendererDX9/RenderTargetXBox.h"
#include "RendererDX9/Texture2XBox.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/gfx/PerformanceSettings.h"
#include "Graphics/gfx/techniques/post/SmallPostEffects.h"
#include "Graphics/tests/PostChainFixture.h"

namespace {

// Side of the square picture and targets. It is even, so the black and white halves meet exactly
// between columns 15 and 16.
constexpr int kSmallPostEffectsSize = 32;

// Stands for the spot-light cones: in their stage, each draw fills the
// device's viewport with one colour and is counted.
class ConeProbeTechnique : public Technique {
public:
    // Registering in kConeStage is what makes LightConePostEffect play this probe when it draws
    // that stage.
    ConeProbeTechnique() : Technique(QS_ALL, 0, static_cast<TechniqueStage>(LightConePostEffect::kConeStage)) {}
    void Init() override {}
    void Begin() override {}
    void FillBuffer(const GeoChunk*, const EffectParams&) override {
        ++draws_;
        // A Clear without rectangles is still confined to the device's viewport, so the filled
        // area shows which viewport was set. The colour is ARGB: red 255, green 128, blue 0.
        Texture2XBox::dx_dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF8000u, 1.0f, 0);
    }
    void End() override {}
    bool IsSupportedByHardware() override { return true; }
    // Static, so tests can read the count without finding the registered instance; startWith()
    // sets it back to 0.
    static inline int draws_ = 0;
};

class ConeProbeEffect : public Effect {
public:
    ConeProbeEffect() : Effect(0) {}
    Effect* Clone() override { return new ConeProbeEffect(); }
    const char* GetName() const override { return "ConeProbeEffect"; }
    void DefineTechniques() override { AddTechnique(new ConeProbeTechnique(), "ConeProbeTechnique", TT_FORWARD); }
};

// Each test calls startWith() first, then prepares a source picture or an effect target as it
// needs, and runs the effect through apply() or directly.
class SmallPostEffectsTest : public PostChainFixture {
protected:
    // The engine and its render mode are set before the effects are handed to start(), because the
    // mode decides which techniques an effect offers: the cone effect has none in forward mode.
    void startWith(ERenderMode mode) {
        graphics_ = std::make_unique<GraphicsEngine>();
        graphics_->setRenderMode(mode);
        ConeProbeTechnique::draws_ = 0;
        start(kSmallPostEffectsSize, kSmallPostEffectsSize,
              {new AllInOnePostEffect(), new EdgeDetectionPostEffect(), new LightConePostEffect(),
               new ConeProbeEffect(), new LightPerformancePostEffect(), new SoftwareAntiAliasing()});
    }
    // The statics outlive a test, so they are put back here for the next one. Both references to
    // the effect target, the one in Tools() and the fixture's own, are dropped before the base
    // tears down, and the engine goes last.
    void TearDown() override {
        EdgeDetectionTechnique::source_texture_ = nullptr;
        EdgeDetectionTechnique::region_ = Point4D(0, 0, 0, 0);
        EdgeDetectionTechnique::option_ = 0;
        LightPerformancePostTechnique::enable_.fill(1.0f);
        // Tools() is checked first because teardown also runs for a test that stopped early.
        if (Effect::Tools()) Effect::Tools()->setEffectRenderTarget(ref_ptr<AbstractRenderTarget>());
        effect_target_ = nullptr;
        PostChainFixture::TearDown();
        graphics_.reset();
    }
    // Left half black, right half white.
    void halves() {
        std::vector<Rgb> colours(kSmallPostEffectsSize * kSmallPostEffectsSize);
        for (int i = 0; i < kSmallPostEffectsSize * kSmallPostEffectsSize; ++i)
            colours[i] = (i % kSmallPostEffectsSize) < kSmallPostEffectsSize / 2 ? Rgb{0, 0, 0} : Rgb{1, 1, 1};
        // Pixels are stored row by row, so i % 32 is the column: 0 to 15 are black, 16 to 31
        // white.
        setSource(colours);
    }
    // Needs startWith() first, for the renderer and Tools(). A failed ASSERT here leaves only this
    // helper; the calling test carries on.
    void makeEffectTarget() {
        RenderTargetDesc desc("effect_target");
        desc.width = kSmallPostEffectsSize;
        desc.height = kSmallPostEffectsSize;
        desc.num_textures = 2;
        desc.resolve = true;
        effect_target_ = renderer_->createRenderTarget();
        ASSERT_TRUE(effect_target_ && effect_target_->create(desc));
        renderer_->beginScene();
        effect_target_->bind(false);
        // Starts as opaque black, so a column the cones did not touch reads back as red 0.
        effect_target_->clearColor(0.0f, 0.0f, 0.0f, 1.0f);
        effect_target_->unbind(true);
        renderer_->endScene(false);
        Effect::Tools()->setEffectRenderTarget(effect_target_);
    }

    std::unique_ptr<GraphicsEngine> graphics_;
    ref_ptr<AbstractRenderTarget> effect_target_;
};

TEST_F(SmallPostEffectsTest, TheSinglePassCountsWhileFogOrBloomIsAsked) {
    startWith(RENDER_MODE_DEFERRED);
    PerformanceSettings* settings = graphics_->getPerformanceSettings();
    ASSERT_NE(settings, nullptr);
    // The expected impact is fog or bloom: either one is enough, and only with both off is the
    // pass idle.
    struct Case {
        bool fog, bloom, impact;
    } cases[] = {{true, true, true}, {true, false, true}, {false, true, true}, {false, false, false}};
    for (const Case& c : cases) {
        settings->setUseFogPostEffect(c.fog);
        settings->setUseBloomEffect(c.bloom);
        EXPECT_EQ(effect(AllInOnePostEffect::kName)->hasImpact(), c.impact) << c.fog << c.bloom;
    }
}

TEST_F(SmallPostEffectsTest, TheSinglePassKeepsAPictureWithoutBrightParts) {
    startWith(RENDER_MODE_DEFERRED);
    std::vector<Rgb> colours(kSmallPostEffectsSize * kSmallPostEffectsSize);
    // Red rises by column and green by row, since i / 32 is an integer division. Both end at 31 /
    // 50 = 0.62, which keeps the picture free of bright parts for bloom to spread.
    for (int i = 0; i < kSmallPostEffectsSize * kSmallPostEffectsSize; ++i)
        colours[i] = Rgb{(i % kSmallPostEffectsSize) / 50.0f, (i / kSmallPostEffectsSize) / 50.0f, 0.3f};
    setSource(colours);
    auto* t = technique<AllInOnePostTechnique>(AllInOnePostEffect::kTechniqueName);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->getShader());
    const std::vector<uint8_t> rgb = apply(AllInOnePostEffect::kName);
    ASSERT_EQ(rgb.size(), size_t(kSmallPostEffectsSize * kSmallPostEffectsSize * 3));
    for (int i = 0; i < kSmallPostEffectsSize * kSmallPostEffectsSize; ++i) {
        // One step out of 255 is allowed for rounding to bytes. Blue is constant and is not
        // compared.
        EXPECT_NEAR(rgb[i * 3], colours[i].r * 255.0f, 1.0f) << i;
        EXPECT_NEAR(rgb[i * 3 + 1], colours[i].g * 255.0f, 1.0f) << i;
    }
}

TEST_F(SmallPostEffectsTest, EdgesLieWhereThePictureChangesAndTheChainsRegionComesBack) {
    startWith(RENDER_MODE_DEFERRED);
    halves();
    auto* t = technique<EdgeDetectionTechnique>(EdgeDetectionPostEffect::kTechniqueName);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->getShader());
    // Regions are x, y, width, height as fractions of the picture. The chain's region differs from
    // the full one given to the edge detection, so a region that was not restored would show in x
    // and z.
    const Point4D chain(0.25f, 0.0f, 0.5f, 1.0f);
    PostEffectEngine::sh_view_port_region_ = chain;
    EdgeDetectionTechnique::region_ = Point4D(0, 0, 1, 1);
    const std::vector<uint8_t> rgb = apply(EdgeDetectionPostEffect::kName);
    EXPECT_EQ(PostEffectEngine::sh_view_port_region_.x, chain.x);
    EXPECT_EQ(PostEffectEngine::sh_view_port_region_.z, chain.z);
    const Point3D size = *t->getQuadScreenSizeVariable()->get();
    // The quad size is the edge detection's region in pixels, 1 * 32 each way, and not the
    // chain's, which would give a width of 16.
    EXPECT_FLOAT_EQ(size.x, kSmallPostEffectsSize);
    EXPECT_FLOAT_EQ(size.y, kSmallPostEffectsSize);
    EXPECT_FLOAT_EQ(size.z, 0.0f);
    ASSERT_EQ(rgb.size(), size_t(kSmallPostEffectsSize * kSmallPostEffectsSize * 3));
    const int row = kSmallPostEffectsSize / 2;
    for (int x = 0; x < kSmallPostEffectsSize; ++x) {
        // The step from black to white lies between columns 15 and 16, and both sides of it count
        // as edge. Everywhere else the row must be exactly 0.
        const bool boundary = x == kSmallPostEffectsSize / 2 - 1 || x == kSmallPostEffectsSize / 2;
        if (boundary) {
            EXPECT_GT(rgb[(row * kSmallPostEffectsSize + x) * 3], 200) << x;
        } else {
            EXPECT_EQ(rgb[(row * kSmallPostEffectsSize + x) * 3], 0) << x;
        }
    }
    // The shader's own region is the chain's again after the draw.
    auto* region = dynamic_cast<ShaderVariable<Point4D>*>(t->getShader()->lookupVariable("ViewportRegion"));
    // Null if the variable is missing or has another type, so this one check guards the reads
    // below.
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->get()->x, chain.x);
    EXPECT_EQ(region->get()->z, chain.z);
}

TEST_F(SmallPostEffectsTest, WithItsStaticsUntouchedTheEdgesAreLookedForInNoRegion) {
    startWith(RENDER_MODE_DEFERRED);
    halves();
    auto* t = technique<EdgeDetectionTechnique>(EdgeDetectionPostEffect::kTechniqueName);
    ASSERT_NE(t, nullptr);
    // The chain has the full region while EdgeDetectionTechnique::region_ stays all zero. The quad
    // size must therefore come out as 0, which shows the chain's region is not used in its place.
    PostEffectEngine::sh_view_port_region_ = Point4D(0, 0, 1, 1);
    apply(EdgeDetectionPostEffect::kName);
    const Point3D size = *t->getQuadScreenSizeVariable()->get();
    EXPECT_EQ(size.x, 0.0f);
    EXPECT_EQ(size.y, 0.0f);
    EXPECT_EQ(size.z, 0.0f);
    EXPECT_EQ(PostEffectEngine::sh_view_port_region_.z, 1.0f);
}

TEST_F(SmallPostEffectsTest, TheConesAreDrawnIntoTheEffectTargetInsideTheRegionAndItsViewportComesBack) {
    startWith(RENDER_MODE_DEFERRED);
    makeEffectTarget();
    // Held by value, so it keeps the old viewport while the effect changes the target's own.
    const ViewportDesc before = effect_target_->getViewport();
    // The probe ignores its chunk, so a null one will do; the command only has to be queued in the
    // cone stage before apply().
    gfx::GetEffect("ConeProbeEffect")->addDrawCommand(nullptr, EffectParams());
    PostEffectEngine::sh_view_port_region_ = Point4D(0.5f, 0.0f, 0.5f, 1.0f);
    renderer_->beginScene();
    // The chain's target has to be bound before the effect runs, because without one the cones are
    // not drawn. The effect switches to its own target and must bind this one again, which is
    // checked before the unbind.
    out_->bind(false);
    effect(LightConePostEffect::kName)->apply();
    EXPECT_EQ(RenderTargetXBox::getBoundTarget(0), out_.get()) << "the chain's target is bound again";
    out_->unbind(true);
    renderer_->endScene(false);
    EXPECT_EQ(ConeProbeTechnique::draws_, 1);
    const ViewportDesc after = effect_target_->getViewport();
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.max_depth, before.max_depth);
    const std::vector<uint8_t> rgb = readBack(*effect_target_->getTexture(0));
    ASSERT_EQ(rgb.size(), size_t(kSmallPostEffectsSize * kSmallPostEffectsSize * 3));
    for (int x = 0; x < kSmallPostEffectsSize; ++x) {
        const uint8_t red = rgb[(kSmallPostEffectsSize / 2 * kSmallPostEffectsSize + x) * 3];
        // The region starts at 0.5 * 32 = 16, so columns 0 to 15 keep the cleared black and 16 to
        // 31 have the probe's red. A draw that ignored the region would turn the whole row red.
        EXPECT_EQ(red, x < kSmallPostEffectsSize / 2 ? 0 : 255) << x;
    }
}

TEST_F(SmallPostEffectsTest, WithoutABoundTargetTheConesAreNotDrawn) {
    startWith(RENDER_MODE_DEFERRED);
    makeEffectTarget();
    // The same queued command as in the test above, so the missing bound target is what keeps the
    // count at 0.
    gfx::GetEffect("ConeProbeEffect")->addDrawCommand(nullptr, EffectParams());
    PostEffectEngine::current_target_ = nullptr;
    ASSERT_EQ(RenderTargetXBox::getBoundTarget(0), nullptr);
    effect(LightConePostEffect::kName)->apply();
    EXPECT_EQ(ConeProbeTechnique::draws_, 0);
}

TEST_F(SmallPostEffectsTest, OnTheForwardPathTheConeEffectHasNoTechnique) {
    startWith(RENDER_MODE_FORWARD);
    // Without a technique the effect must also not ask for buffer access, or the forward path
    // would prepare buffers for nothing.
    EXPECT_EQ(effect(LightConePostEffect::kName)->getSupportedTechnique(Effect::TT_FORWARD), nullptr);
    EXPECT_EQ(gfx::GetTechnique(LightConePostEffect::kTechniqueName), nullptr);
    EXPECT_FALSE(effect(LightConePostEffect::kName)->needBufferAccess());
}

TEST_F(SmallPostEffectsTest, TheLightPerformanceViewDrawsEveryPassInViewportsThatAreOn) {
    startWith(RENDER_MODE_DEFERRED);
    auto* t = technique<LightPerformancePostTechnique>(LightPerformancePostEffect::kTechniqueName);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->getShader());
    ASSERT_EQ(t->getShader()->getPassCount(), 3);
    PostEffect* view = effect(LightPerformancePostEffect::kName);
    EXPECT_TRUE(view->bindDepthBuffer());
    // The device's counter keeps running, so only the difference around apply() counts this view's
    // draws.
    const UINT before = platform::d3d9::drawCount(renderer_->getDevice());
    const std::vector<uint8_t> rgb = apply(LightPerformancePostEffect::kName);
    EXPECT_EQ(platform::d3d9::drawCount(renderer_->getDevice()) - before, 3u) << "one rectangle per pass";
    // Passes count from 0, so the last of three leaves 2 behind.
    EXPECT_EQ(t->getPass(), 2u);
    ASSERT_EQ(rgb.size(), size_t(kSmallPostEffectsSize * kSmallPostEffectsSize * 3));
    // A grid line, the dark ground inside a cell, the frame at the edge.
    EXPECT_NEAR(rgb[(8 * kSmallPostEffectsSize + 16) * 3 + 1], 0.2f * 255.0f, 2.0f);
    // The byte index is (row * 32 + column) * 3 + channel. On row 8, column 16 is a grid line,
    // column 8 lies inside a cell and column 0 is the frame. The ground is 0.05 * 255 = 12.75,
    // within 2 steps.
    EXPECT_NEAR(rgb[(8 * kSmallPostEffectsSize + 8) * 3 + 1], 0.05f * 255.0f, 2.0f);
    EXPECT_NEAR(rgb[(8 * kSmallPostEffectsSize + 8) * 3], 0.05f * 255.0f, 2.0f);
    EXPECT_NEAR(rgb[(8 * kSmallPostEffectsSize) * 3], 0.55f * 255.0f, 2.0f);
    // Every viewport is on from the start; one switched off skips the view there.
    for (float on : LightPerformancePostTechnique::enable_) EXPECT_EQ(on, 1.0f);
    LightPerformancePostTechnique::enable_[1] = 0.0f;
    // job() picks the viewport that hasImpact() looks up in the table: entry 1 is off, entry 0
    // still on.
    job(1);
    EXPECT_FALSE(view->hasImpact());
    job(0);
    EXPECT_TRUE(view->hasImpact());
    // The constructor writes the shared table, so making any further instance discards switches
    // set before it.
    LightPerformancePostTechnique another;
    EXPECT_EQ(LightPerformancePostTechnique::enable_[1], 1.0f) << "a technique made resets the table";
}

TEST_F(SmallPostEffectsTest, TheSoftwareAntiAliasingKeepsItsFilesRegionAndSmoothsOnlyEdges) {
    startWith(RENDER_MODE_DEFERRED);
    auto* t = technique<SoftwareAntiAliasingTechnique>(SoftwareAntiAliasing::kTechniqueName);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->getShader());
    EXPECT_EQ(t->GetPriority(), 30);
    EXPECT_NE(t->getDepthStage(), nullptr);
    // Both lookups must find nothing, unlike the edge detection's shader, where ViewportRegion is
    // found and follows the chain.
    EXPECT_EQ(t->getShader()->lookupVariable("ViewportRegion"), nullptr) << "the region is the file's own";
    EXPECT_EQ(t->getShader()->lookupVariable("PIXEL_OFFSET"), nullptr);
    // Whatever region the chain processes, this pass draws the whole picture.
    PostEffectEngine::sh_view_port_region_ = Point4D(0.5f, 0.5f, 0.5f, 0.5f);
    halves();
    const std::vector<uint8_t> rgb = apply(SoftwareAntiAliasing::kName);
    ASSERT_EQ(rgb.size(), size_t(kSmallPostEffectsSize * kSmallPostEffectsSize * 3));
    const int row = kSmallPostEffectsSize / 2;
    // Columns 2 and 29 lie well away from the step at 15 and 16, so smoothing must leave them
    // exactly as they were.
    EXPECT_EQ(rgb[(row * kSmallPostEffectsSize + 2) * 3], 0) << "flat black stays";
    EXPECT_EQ(rgb[(row * kSmallPostEffectsSize + kSmallPostEffectsSize - 3) * 3], 255) << "flat white stays";
    // Column 16 is pure white in the source, so a value below 255 means black from its left
    // neighbour was mixed in.
    const int edge = rgb[(row * kSmallPostEffectsSize + kSmallPostEffectsSize / 2) * 3];
    EXPECT_GT(edge, 0);
    EXPECT_LT(edge, 255) << "the pixel at the edge is blended";
}

}  // namespace
