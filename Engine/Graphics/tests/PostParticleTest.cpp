// The particles drawn inside the post chain on the GPU device: the blur
// target's size and texel constants, the glow passes only in frames with
// glowing particles, the depth the particles test against, and the
// refractive particles drawn over a copy of the picture.
#include "Renderer/EffectTools.h"
#include "Graphics/gfx/techniques/post/PostParticleEffects.h"
#include "Graphics/gfx/techniques/post/PostViewports.h"
#include "PostChainFixture.h"
#include "Graphics/tools/RefractiveQuadTechnique.h"
#include "SceneTestSupport.h"

namespace {

using refractive_quad::RefractiveQuadTechnique;
using scenetest::calls;
using scenetest::countCalls;
using scenetest::fakeChunk;
using scenetest::StageEffect;

// A glowing particle: stage 23, drawing the chain's source picture.
class GlowingQuadTechnique : public Technique {
public:
    GlowingQuadTechnique() : Technique(QS_MEDIUM, 10, static_cast<TechniqueStage>(23)) { num_passes_ = 1; }
    void Init() override {
        shader_ = DefaultPostTechnique::createPostShader(AbstractRenderer::getCurrentRenderer(),
                                                         DefaultPostTechnique::kBlitTechnique);
    }
    void Begin() override {}
    void FillBuffer(const GeoChunk*, const EffectParams&) override {
        if (!shader_) return;
        ShaderTextureStage* stage = shader_->getTextureStage("screentex");
        postchain::drawPass(*shader_, [&] { postchain::assign(stage, PostEffectEngine::last_screen_color_.get()); });
    }
    void End() override {}
    bool IsSupportedByHardware() override { return true; }

private:
    ref_ptr<Shader> shader_;
};

class GlowingQuadEffect : public Effect {
public:
    GlowingQuadEffect() : Effect(1u) {}
    Effect* Clone() override { return new GlowingQuadEffect(); }
    const char* GetName() const override { return "glowing_quad"; }
    void DefineTechniques() override { AddTechnique(new GlowingQuadTechnique(), "glowing_quad", TT_FORWARD); }
};

class RefractiveQuadEffect : public Effect {
public:
    RefractiveQuadEffect() : Effect(1u) {}
    Effect* Clone() override { return new RefractiveQuadEffect(); }
    const char* GetName() const override { return "refractive_quad"; }
    void DefineTechniques() override { AddTechnique(new RefractiveQuadTechnique(), "refractive_quad", TT_FORWARD); }
};

class PostParticleTest : public PostChainFixture {
protected:
    void begin(int w, int h) {
        start(w, h,
              {new PostParticleEffect(), new RefractiveParticlePostEffect(), new StageEffect("stage23", 23),
               new StageEffect("stage24", 24), new StageEffect("stage25", 25), new StageEffect("stage31", 31),
               new GlowingQuadEffect(), new RefractiveQuadEffect()});
        calls().clear();
        RenderTargetDesc desc("post_particle_effect_target");
        desc.width = static_cast<uint32_t>(w);
        desc.height = static_cast<uint32_t>(h);
        desc.has_depth = true;
        desc.resolve = true;
        effect_target_ = renderer_->createRenderTarget();
        ASSERT_TRUE(effect_target_ && effect_target_->create(desc));
        Effect::Tools()->setEffectRenderTarget(effect_target_);
        Effect::Tools()->setActiveViewportCount(1);
    }
    void TearDown() override {
        gfx::ClearDrawCommands();
        if (Effect::Tools()) {
            Effect::Tools()->setRecordedRenderJob(nullptr);
            Effect::Tools()->setEffectRenderTarget(ref_ptr<AbstractRenderTarget>());
            Effect::Tools()->setParticleDepthTexture(ref_ptr<Texture>());
            Effect::Tools()->setActiveViewportCount(1);
        }
        effect_target_ = nullptr;
        PostEffectEngine::use_post_particles_ = 1;
        PostChainFixture::TearDown();
    }
    static void queue(const char* effect) { gfx::GetEffect(effect)->addDrawCommand(fakeChunk(), EffectParams()); }
    PostParticleTechnique* particles() { return technique<PostParticleTechnique>(PostParticleEffect::kTechniqueName); }

    ref_ptr<AbstractRenderTarget> effect_target_;
};

TEST_F(PostParticleTest, TheBlurTargetIsASixteenthOfTheBackBuffer) {
    struct Case {
        int w, h, tw, th;
        float params[4];
    };
    for (const Case c : {Case{1280, 720, 80, 45, {0.00625f, 0.0111f, 0.0125f, 0.0222f}},
                         Case{1000, 600, 62, 37, {0.00806f, 0.01351f, 0.01613f, 0.02703f}}}) {
        SCOPED_TRACE(c.w);
        begin(c.w, c.h);
        PostParticleTechnique* t = particles();
        ASSERT_NE(t, nullptr);
        ASSERT_TRUE(t->getBlurredTarget());
        ASSERT_TRUE(t->getBlurredTarget()->getTexture(0));
        ASSERT_TRUE(t->getBlurredTarget()->getTexture(1)) << "two buffers";
        EXPECT_EQ(t->getBlurredTarget()->getTexture(0)->getWidth(), unsigned(c.tw));
        EXPECT_EQ(t->getBlurredTarget()->getTexture(0)->getHeight(), unsigned(c.th));
        EXPECT_NEAR(t->getParams().x, c.params[0], 1e-4f);
        EXPECT_NEAR(t->getParams().y, c.params[1], 1e-4f);
        EXPECT_NEAR(t->getParams().z, c.params[2], 1e-4f);
        EXPECT_NEAR(t->getParams().w, c.params[3], 1e-4f);
        TearDown();
    }
}

TEST_F(PostParticleTest, GlowPassesRunOnlyWithGlowingParticlesAndLateStagesAlwaysDraw) {
    begin(32, 16);
    PostEffect* e = effect(PostParticleEffect::kName);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->hasImpact());
    EXPECT_FALSE(e->needBufferAccess());
    PostEffectEngine::use_post_particles_ = 0;
    EXPECT_FALSE(e->hasImpact());
    PostEffectEngine::use_post_particles_ = 1;
    // A frame without glowing particles: the target is cleared, no blur.
    effect_target_->bind(false);
    effect_target_->clear(0.8f, 0.8f, 0.8f, 1.0f);
    effect_target_->unbind(true);
    queue("stage24");
    queue("stage25");
    apply(PostParticleEffect::kName);
    EXPECT_EQ(countCalls("draw24"), 1u);
    EXPECT_EQ(countCalls("draw25"), 1u);
    EXPECT_EQ(countCalls("draw23"), 0u);
    EXPECT_EQ(particles()->getGlowPassesDrawn(), 0);
    const std::vector<uint8_t> cleared = readBack(*effect_target_->getTexture(0));
    ASSERT_EQ(cleared.size(), size_t(32 * 16 * 3));
    EXPECT_TRUE(std::all_of(cleared.begin(), cleared.end(), [](uint8_t v) { return v == 0; }));
    // With glowing particles: down-sample, two blurs and the glow.
    calls().clear();
    queue("stage23");
    queue("stage24");
    apply(PostParticleEffect::kName);
    EXPECT_EQ(countCalls("draw23"), 1u);
    EXPECT_EQ(countCalls("draw24"), 1u);
    EXPECT_EQ(particles()->getGlowPassesDrawn(), 4);
    EXPECT_EQ(gfx::CountDrawCommands(23, 25), 0u);
}

TEST_F(PostParticleTest, GlowingParticlesGetABlurredGlowAroundThem) {
    const int w = 128, h = 64;
    begin(w, h);
    // A bright square in the middle of a black picture, drawn as a glowing particle.
    std::vector<Rgb> picture(static_cast<size_t>(w * h), Rgb{0.0f, 0.0f, 0.0f});
    for (int y = 24; y < 40; ++y)
        for (int x = 56; x < 72; ++x) picture[static_cast<size_t>(y * w + x)] = Rgb{0.9f, 0.9f, 0.9f};
    setSource(picture);
    queue("glowing_quad");
    apply(PostParticleEffect::kName);
    EXPECT_EQ(particles()->getGlowPassesDrawn(), 4);
    const std::vector<uint8_t> got = readBack(*effect_target_->getTexture(0));
    ASSERT_EQ(got.size(), size_t(w * h * 3));
    auto at = [&](int x, int y) { return int(got[static_cast<size_t>(y * w + x) * 3]); };
    EXPECT_GE(at(64, 32), 229) << "the particle itself, with its glow added";
    // Far away only the blur's rounding guard shows (at most 1).
    EXPECT_LE(at(4, 4), 1) << "far from it nothing glows";
    EXPECT_LE(at(124, 60), 1);
    EXPECT_GT(at(52, 32), at(4, 4) + 4) << "the glow reaches past the particle";
    EXPECT_GT(at(64, 20), at(4, 4) + 4);
}

// The glow lies where its particle is drawn: the centre of the glow the pass adds is the particle's centre, within
// half a texel of the blur target in each direction.
TEST_F(PostParticleTest, TheGlowIsCentredOnItsParticle) {
    const int w = 512, h = 256;
    begin(w, h);
    // A square off the picture's centre, dim enough that particle and glow never saturate.
    const int left = 160, top = 64, side = 64;
    std::vector<Rgb> picture(static_cast<size_t>(w * h), Rgb{0.0f, 0.0f, 0.0f});
    for (int y = top; y < top + side; ++y)
        for (int x = left; x < left + side; ++x) picture[static_cast<size_t>(y * w + x)] = Rgb{0.5f, 0.5f, 0.5f};
    setSource(picture);
    // The particle alone, as it lands in the effect target.
    renderer_->beginScene();
    effect_target_->bind(false);
    effect_target_->clear(0.0f, 0.0f, 0.0f, 1.0f);
    queue("glowing_quad");
    gfx::ExecuteDrawCommands(PostParticleTechnique::kGlowStage, PostParticleTechnique::kGlowStage, false);
    effect_target_->unbind(true);
    renderer_->endScene(false);
    const std::vector<uint8_t> particle = readBack(*effect_target_->getTexture(0));
    // The particle with its glow.
    queue("glowing_quad");
    apply(PostParticleEffect::kName);
    ASSERT_EQ(particles()->getGlowPassesDrawn(), 4);
    const std::vector<uint8_t> withGlow = readBack(*effect_target_->getTexture(0));
    ASSERT_EQ(particle.size(), size_t(w * h * 3));
    ASSERT_EQ(withGlow.size(), particle.size());
    // Centres of the particle and of what the pass added, less the blur's rounding guard far away.
    const int guard = withGlow[static_cast<size_t>((h - 1) * w + (w - 1)) * 3];
    double pSum = 0, pX = 0, pY = 0, gSum = 0, gX = 0, gY = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y * w + x) * 3;
            const double p = particle[i], g = std::max(0, int(withGlow[i]) - int(particle[i]) - guard);
            pSum += p, pX += p * (x + 0.5), pY += p * (y + 0.5);
            gSum += g, gX += g * (x + 0.5), gY += g * (y + 0.5);
        }
    }
    ASSERT_GT(pSum, 0.0);
    ASSERT_GT(gSum, pSum * 0.2) << "the pass adds a glow";
    EXPECT_NEAR(pX / pSum, left + side / 2, 1.0) << "the particle is drawn where the picture has it";
    EXPECT_NEAR(pY / pSum, top + side / 2, 1.0);
    const Point4D& texel = particles()->getParams();
    const double texelX = w * texel.z, texelY = h * texel.w;  // pixels of the picture to one blur texel
    EXPECT_NEAR((gX / gSum - pX / pSum) / texelX, 0.0, 0.5) << "across";
    EXPECT_NEAR((gY / gSum - pY / pSum) / texelY, 0.0, 0.5) << "down";
    // Read at the centre of each pixel it adds to, the glow keeps its place to a tenth of a pixel.
    EXPECT_NEAR(gX / gSum, pX / pSum, 0.1) << "across, in pixels";
    EXPECT_NEAR(gY / gSum, pY / pSum, 0.1) << "down, in pixels";
}

TEST_F(PostParticleTest, ParticlesTestAgainstTheEffectTargetsDepthOnlyWithOneViewport) {
    begin(32, 16);
    ref_ptr<Texture2> sceneDepth = renderer_->createTexture(Texture::FORMAT_RGBA8_DEFAULT, Texture::DATA_TYPE_DEFAULT,
                                                            Texture::TARGET_2D, 32, 16, nullptr, 1, "depth", false);
    PostEffectEngine::last_screen_depth_ = sceneDepth;
    apply(PostParticleEffect::kName);
    EXPECT_EQ(Effect::Tools()->getParticleDepthTexture().get(), effect_target_->getDepthTexture().get());
    Effect::Tools()->setActiveViewportCount(2);
    apply(PostParticleEffect::kName);
    EXPECT_EQ(Effect::Tools()->getParticleDepthTexture().get(), sceneDepth.get());
}

TEST_F(PostParticleTest, RefractiveParticlesDrawOverACopyOnlyInFramesThatQueuedThem) {
    begin(32, 16);
    PostEffect* e = effect(RefractiveParticlePostEffect::kName);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->needBufferAccess());
    EXPECT_FALSE(e->hasImpact());
    queue("stage24");
    EXPECT_FALSE(e->hasImpact());
    queue("stage31");
    EXPECT_TRUE(e->hasImpact());
    setSource(std::vector<Rgb>(32 * 16, Rgb{0.2f, 0.6f, 0.4f}));
    out_->setViewport(ViewportDesc{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f});
    PostEffectEngine::sh_view_port_region_ = Point4D(0.5f, 0.0f, 0.5f, 1.0f);
    const std::vector<uint8_t> got = apply(RefractiveParticlePostEffect::kName);
    EXPECT_EQ(countCalls("draw31"), 1u);
    EXPECT_EQ(countCalls("draw24"), 0u);
    EXPECT_FALSE(e->hasImpact());
    EXPECT_FLOAT_EQ(out_->getViewport().width, 1.0f) << "the viewport is restored";
    ASSERT_EQ(got.size(), size_t(32 * 16 * 3));
    EXPECT_NEAR(got[(8 * 32 + 5) * 3 + 1], 153, 1) << "the picture is copied";
}

// The copy at sizes whose texel steps are not exact in binary, as the game's are.
class PostParticleCopyTest : public PostParticleTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(PostParticleCopyTest, TheRefractiveCopyLeavesOnePixelLinesWhereTheyWere) {
    begin(GetParam().first, GetParam().second);
    const std::vector<Rgb> picture = linePattern();
    setSource(picture);
    queue("stage31");
    expectUnmoved(picture, apply(RefractiveParticlePostEffect::kName), width_);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PostParticleCopyTest,
                         ::testing::Values(std::pair<int, int>{45, 27}, std::pair<int, int>{640, 360}));

}  // namespace

namespace {

// With the render thread on, the frame's particles are in the recorded job being played, and the live queues hold
// what the main thread already queues for the next frame: the passes draw the recording and leave the rest.
TEST_F(PostParticleTest, InAPlayedBackJobThePassesDrawItsRecordedParticles) {
    begin(32, 16);
    for (const char* stage : {"stage23", "stage24", "stage25", "stage31"}) queue(stage);
    RecordedRenderJob recorded;
    gfx::PullDrawCommands(PostParticleTechnique::kGlowStage, RefractiveParticlePostEffect::kStage,
                          recorded.getStages());
    Effect::Tools()->setRecordedRenderJob(&recorded);
    queue("stage24");
    PostEffect* refractive = effect(RefractiveParticlePostEffect::kName);
    ASSERT_NE(refractive, nullptr);
    EXPECT_TRUE(refractive->hasImpact()) << "the recording queued a refractive particle";
    apply(PostParticleEffect::kName);
    EXPECT_EQ(countCalls("draw23"), 1u);
    EXPECT_EQ(particles()->getGlowPassesDrawn(), 4);
    EXPECT_EQ(countCalls("draw24"), 1u) << "only the recorded one";
    EXPECT_EQ(countCalls("draw25"), 1u);
    EXPECT_EQ(gfx::CountDrawCommands(24, 24), 1u) << "the next frame's particle stays queued";
    setSource(std::vector<Rgb>(32 * 16, Rgb{0.2f, 0.6f, 0.4f}));
    apply(RefractiveParticlePostEffect::kName);
    EXPECT_EQ(countCalls("draw31"), 1u);
    EXPECT_FALSE(refractive->hasImpact());
    Effect::Tools()->setRecordedRenderJob(nullptr);
}

}  // namespace

namespace {

// The refractive pass copies the picture and lets its particle bend what lies under it: inside the particle the
// picture shows what lies further on, outside it is the picture unchanged.
TEST_F(PostParticleTest, ARefractiveParticleShiftsThePictureUnderItAndOnlyThere) {
    const int w = 64, h = 16;
    begin(w, h);
    // A ramp across the picture: red is the column's place.
    std::vector<Rgb> picture(static_cast<size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) picture[static_cast<size_t>(y * w + x)] = Rgb{(x * 4 + 2) / 255.0f, 0.5f, 0.0f};
    setSource(picture);
    queue("refractive_quad");
    ASSERT_TRUE(effect(RefractiveParticlePostEffect::kName)->hasImpact());
    const std::vector<uint8_t> got = apply(RefractiveParticlePostEffect::kName);
    ASSERT_EQ(got.size(), size_t(w * h * 3));
    const int shift = static_cast<int>(w * RefractiveQuadTechnique::kShift);
    for (int x : {0, 5, 20, 31, 32, 40, 63}) {
        SCOPED_TRACE(x);
        const int from = x < w / 2 ? x + shift : x;
        EXPECT_NEAR(got[static_cast<size_t>(8 * w + x) * 3], from * 4 + 2, 1);
        EXPECT_NEAR(got[static_cast<size_t>(8 * w + x) * 3 + 1], 128, 1);
    }
}

}  // namespace
