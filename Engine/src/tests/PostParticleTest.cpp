// The particles drawn inside the post chain on the GPU device: the blur
// target's size and texel constants, the glow passes only in frames with
// glowing particles, the depth the particles test against, and the
// refractive particles drawn over a copy of the picture.
#include "Core/Renderer/EffectTools.h"
#include "Engine/gfx/techniques/post/PostParticleEffects.h"
#include "Engine/gfx/techniques/post/PostViewports.h"
#include "PostChainFixture.h"
#include "SceneTestSupport.h"

namespace {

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
    // Ignores the chunk it is given, so a command queued with a fake chunk still draws. The source
    // picture is looked up at draw time, which means the picture set last before the apply is the
    // one that shows.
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

class PostParticleTest : public PostChainFixture {
protected:
    // Starts the chain with the two effects under test plus one recording effect per stage, then
    // hands the shared tools an effect target as large as the back buffer. The recorded calls are
    // cleared after the start so that counts begin at zero. A failed assertion here only leaves
    // this method; the calling test runs on.
    void begin(int w, int h) {
        start(w, h,
              {new PostParticleEffect(), new RefractiveParticlePostEffect(), new StageEffect("stage23", 23),
               new StageEffect("stage24", 24), new StageEffect("stage25", 25), new StageEffect("stage31", 31),
               new GlowingQuadEffect()});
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
    // Queued commands, the tools' textures and the particle switch are shared state, so they are
    // reset here or they would reach the next test. The tools are checked first because this can
    // run a second time, after a test that has already called it itself. The target is released
    // before the base fixture tears down.
    void TearDown() override {
        gfx::ClearDrawCommands();
        if (Effect::Tools()) {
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

// The target size is the back buffer divided by 16 and rounded down: 1280x720 gives 80x45, and
// 1000x600 gives 62x37 from 62.5 and 37.5. The constants are half a texel and then a whole texel
// of that rounded size: 0.5/80 = 0.00625 and 1/80 = 0.0125 across, 0.5/45 = 0.0111 and 1/45 =
// 0.0222 down.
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
        // Each case starts a chain of its own, so the previous one is taken down inside the loop.
        // The test framework calls this once more after the body.
        TearDown();
    }
}

TEST_F(PostParticleTest, GlowPassesRunOnlyWithGlowingParticlesAndLateStagesAlwaysDraw) {
    begin(32, 16);
    PostEffect* e = effect(PostParticleEffect::kName);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->hasImpact());
    EXPECT_FALSE(e->needBufferAccess());
    // With the switch off the effect reports no impact; it goes back on before the passes below
    // are run.
    PostEffectEngine::use_post_particles_ = 0;
    EXPECT_FALSE(e->hasImpact());
    PostEffectEngine::use_post_particles_ = 1;
    // A frame without glowing particles: the target is cleared, no blur.
    effect_target_->bind(false);
    // The target is filled with light grey first, so the zeros read back later can only come from
    // the effect's own clear.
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
    // The apply uses up the queued commands; any left over would be drawn again in the next frame.
    EXPECT_EQ(gfx::CountDrawCommands(23, 25), 0u);
}

TEST_F(PostParticleTest, GlowingParticlesGetABlurredGlowAroundThem) {
    const int w = 128, h = 64;
    begin(w, h);
    // A bright square in the middle of a black picture, drawn as a glowing particle.
    std::vector<Rgb> picture(static_cast<size_t>(w * h), Rgb{0.0f, 0.0f, 0.0f});
    // The square covers columns 56 to 71 and rows 24 to 39, centred on (64, 32). At a sixteenth of
    // 128x64 the blur target is only 8x4 texels, so one blurred texel spans 16 pixels and the glow
    // reaches well outside the square.
    for (int y = 24; y < 40; ++y)
        for (int x = 56; x < 72; ++x) picture[static_cast<size_t>(y * w + x)] = Rgb{0.9f, 0.9f, 0.9f};
    setSource(picture);
    queue("glowing_quad");
    apply(PostParticleEffect::kName);
    EXPECT_EQ(particles()->getGlowPassesDrawn(), 4);
    const std::vector<uint8_t> got = readBack(*effect_target_->getTexture(0));
    ASSERT_EQ(got.size(), size_t(w * h * 3));
    // Reads the first of a pixel's three bytes; the picture is grey, so one channel is enough.
    auto at = [&](int x, int y) { return int(got[static_cast<size_t>(y * w + x) * 3]); };
    // 0.9 of 255 is 229.5, so 229 is the particle's own brightness rounded down, and the added
    // glow may only raise it.
    EXPECT_GE(at(64, 32), 229) << "the particle itself, with its glow added";
    // Far away only the blur's rounding guard shows (at most 1).
    EXPECT_LE(at(4, 4), 1) << "far from it nothing glows";
    EXPECT_LE(at(124, 60), 1);
    // Column 52 lies four pixels left of the square and row 20 four pixels above it, so light
    // there comes from the blur alone. The margin of 4 keeps it clear of the rounding guard.
    EXPECT_GT(at(52, 32), at(4, 4) + 4) << "the glow reaches past the particle";
    EXPECT_GT(at(64, 20), at(4, 4) + 4);
}

TEST_F(PostParticleTest, ParticlesTestAgainstTheEffectTargetsDepthOnlyWithOneViewport) {
    begin(32, 16);
    // Only the identity of this texture is compared, so its format and contents do not matter.
    ref_ptr<Texture2> sceneDepth = renderer_->createTexture(Texture::FORMAT_RGBA8_DEFAULT, Texture::DATA_TYPE_DEFAULT,
                                                            Texture::TARGET_2D, 32, 16, nullptr, 1, "depth", false);
    PostEffectEngine::last_screen_depth_ = sceneDepth;
    apply(PostParticleEffect::kName);
    EXPECT_EQ(Effect::Tools()->getParticleDepthTexture().get(), effect_target_->getDepthTexture().get());
    // With a second viewport the effect target's depth is no longer used and the particles get the
    // scene's depth instead.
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
    // A command of another stage must not wake this effect; only stage 31 makes it report an
    // impact.
    queue("stage24");
    EXPECT_FALSE(e->hasImpact());
    queue("stage31");
    EXPECT_TRUE(e->hasImpact());
    setSource(std::vector<Rgb>(32 * 16, Rgb{0.2f, 0.6f, 0.4f}));
    out_->setViewport(ViewportDesc{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f});
    // The region differs from the full viewport set on the output just before, so the width check
    // after the apply would notice a viewport that was left changed.
    PostEffectEngine::sh_view_port_region_ = Point4D(0.5f, 0.0f, 0.5f, 1.0f);
    const std::vector<uint8_t> got = apply(RefractiveParticlePostEffect::kName);
    EXPECT_EQ(countCalls("draw31"), 1u);
    EXPECT_EQ(countCalls("draw24"), 0u);
    // Drawing used up the stage 31 command, so the effect is idle again until a new one is queued.
    EXPECT_FALSE(e->hasImpact());
    EXPECT_FLOAT_EQ(out_->getViewport().width, 1.0f) << "the viewport is restored";
    ASSERT_EQ(got.size(), size_t(32 * 16 * 3));
    // Looks at the green byte of the pixel in column 5, row 8: 0.6 * 255 = 153.
    EXPECT_NEAR(got[(8 * 32 + 5) * 3 + 1], 153, 1) << "the picture is copied";
}

}  // namespace
