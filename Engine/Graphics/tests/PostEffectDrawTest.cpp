// The chain's own effects drawn on the GPU device: the copy, the linear depth
// and the fog, each checked against its formula on the pixels read back, and
// the post technique base they share.
#include <d3d9_platform.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "FileIO/PlainIOEngine.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/EffectTools.h"
#include "RendererDX9/RendererXBox.h"
#include "Renderer/Shader.h"
#include "Renderer/Texture2.h"
#include "Renderer/VertexElement.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/techniques/post/DefaultPostEffect.h"
#include "Graphics/gfx/techniques/post/FogPostEffect.h"
#include "Graphics/gfx/techniques/post/DefaultPostTechnique.h"
#include "Graphics/gfx/techniques/post/LinearDepthPostEffect.h"
#include "Graphics/gfx/techniques/post/PostParticleEffects.h"
#include "TestSupport/TempFolder.h"

namespace {

// Both sides divide by 4 and by 16 without remainder: a quarter is 16 by 12 and a sixteenth 4 by
// 3, which keeps the expected pixel constants exact.
constexpr int kPostEffectDrawWidth = 64;
constexpr int kPostEffectDrawHeight = 48;
constexpr float kNear = 1.0f;
constexpr float kFar = 100.0f;

// Sets up a renderer, the three effects and two colour targets of back-buffer size for every test.
// Much of what the effects read is static (the technique type, the last screen textures, the
// viewport region, the particle mark), so TearDown puts it back and tests can run in any order.
class PostEffectDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The chain draws in the forward technique type, whatever an earlier test left current.
        Effect::setEffectType(Effect::TT_FORWARD);
        // Drops whatever effects an earlier test left registered before this fixture registers its
        // own.
        gfx::Shutdown();
        ref_ptr<IODirectInterface> plain = createPlainIOEngine();
        IOEngine* io = IOEngine::getInstance();
        io->addInterfaceMapping(IOInterfaceMappingDesc(
            "korvanemedia:/", std::string(TARVISK_TEST_SOURCE_DIR) + "/../../Korvane/media/", plain, 0));
        io->addInterfaceMapping(IOInterfaceMappingDesc(IO_PMEDIA_PREFIX, folder_.path() + "/", plain, 0));
        // The renderer has to exist before gfx::Init() below, because techniques create their
        // shaders and targets through the current renderer.
        renderer_ = std::make_unique<RendererXBox>();
        ASSERT_TRUE(renderer_->initialize(kPostEffectDrawWidth, kPostEffectDrawHeight, nullptr, false, 1024,
                                          AbstractRenderer::TEXTURE_QUALITY_HIGH, false, false, false));
        gfx::SetEffectTechniqueQualityType(QS_MEDIUM);
        gfx::Register(new DefaultPostEffect());
        gfx::Register(new LinearDepthPostEffect());
        gfx::Register(new FogPostEffect());
        gfx::Init();
        // Only the scene target has a depth buffer, which the fog and linear depth passes read.
        // post_ is handed to the tools as the chain's intermediate target, and some tests also use
        // it as a plain source picture.
        scene_ = target("scene", true);
        post_ = target("post", false);
        ASSERT_TRUE(scene_ && post_);
        Effect::tools_->setPostEffectRenderTarget(post_);
        // Uses the same near and far planes as hardwareDepth(), so a depth value written by a test
        // maps back to the view distance it was computed from.
        renderer_->setPerspective(60.0f, float(kPostEffectDrawWidth) / kPostEffectDrawHeight, kNear, kFar);
    }
    void TearDown() override {
        // The static references go first, then the targets, then the registry with the shaders and
        // targets its techniques hold, and the renderer last of these, so that no graphics
        // resource outlives the device it was made on.
        PostEffectEngine::last_screen_color_ = nullptr;
        PostEffectEngine::last_screen_depth_ = nullptr;
        PostEffectEngine::last_screen_linear_depth_ = nullptr;
        PostEffectEngine::sh_view_port_region_ = Point4D(0.0f, 0.0f, 1.0f, 1.0f);
        scene_ = nullptr;
        post_ = nullptr;
        gfx::Shutdown();
        renderer_.reset();
        IOEngine::deleteInstance();
        FogPostEffect::setUseEffectTarget(true);
        PostParticleTechnique::particles_drawn_ = false;
    }
    // The frame ended with the post effects run over the scene cleared to (0.2, 0.4, 0.6).
    void endFrameOverBlueGrey() {
        // The caller must have begun the scene already; this helper ends it. The texels can be
        // read once it returns.
        scene_->bind(true);
        scene_->clear(0.2f, 0.4f, 0.6f, 1.0f);
        engine_.renderPostEffects(scene_.get(), ViewportDesc{0, 0, 1, 1, 0, 1});
        scene_->unbind(true);
        renderer_->endScene(false);
    }
    // Returns null when the target cannot be made or created, so callers assert on the result
    // before using it.
    ref_ptr<AbstractRenderTarget> target(const char* name, bool depth) {
        RenderTargetDesc desc(name);
        desc.width = kPostEffectDrawWidth;
        desc.height = kPostEffectDrawHeight;
        desc.has_depth = depth;
        desc.resolve = true;
        ref_ptr<AbstractRenderTarget> t = renderer_->createRenderTarget();
        return t && t->create(desc) ? t : nullptr;
    }
    // Texel (x, y) of a target's colour texture as red, green, blue, alpha in 0..255.
    static void texel(AbstractRenderTarget* t, int x, int y, int out[4]) {
        // Render-target texels are read back through the texture's DDS form:
        // a 128-byte header, then rows of B, G, R, A.
        constexpr size_t kDdsHeader = 128;
        ref_ptr<Texture2> texture = t->getTexture(0);
        unsigned size = 0;
        std::unique_ptr<unsigned char[]> bytes(texture ? texture->getFileInMemory(Texture::FILE_DDS, size) : nullptr);
        ASSERT_NE(bytes, nullptr);
        // For 64 by 48 pixels this is at least 128 + 12288 = 12416 bytes. The check keeps the
        // pointer arithmetic below inside the buffer for coordinates within the target.
        ASSERT_GE(size, kDdsHeader + size_t(kPostEffectDrawWidth) * kPostEffectDrawHeight * 4);
        // Rows follow each other without padding: texel (5, 5) starts at 128 + (5 * 64 + 5) * 4 =
        // 1428.
        const unsigned char* p = bytes.get() + kDdsHeader + (size_t(y) * kPostEffectDrawWidth + x) * 4;
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
        out[3] = p[3];
    }
    // The hardware depth of view distance z under the fixture's projection.
    static float hardwareDepth(float z) { return kFar * (z - kNear) / (z * (kFar - kNear)); }
    // Fills the bound target's depth buffer with one value.
    void clearDepthTo(float d) { renderer_->getDevice()->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, d, 0); }
    static LinearDepthPostTechnique* linearDepthTechnique() {
        return dynamic_cast<LinearDepthPostTechnique*>(gfx::GetTechnique(LinearDepthPostEffect::kTechniqueName));
    }
    // False when the effect is not registered, has no forward technique, has one of another type,
    // or its shader did not load.
    static bool loaded(const char* name) {
        Effect* e = gfx::GetEffect(name);
        auto* t = e ? dynamic_cast<DefaultPostTechnique*>(e->getSupportedTechnique(Effect::TT_FORWARD)) : nullptr;
        return t && t->isLoaded();
    }

    // The folder is declared first and so destroyed last. engine_ is constructed before SetUp
    // registers the effects, which is why tests that run the chain call init() themselves.
    TempFolder folder_{"tarvisk_post_draw"};
    std::unique_ptr<RendererXBox> renderer_;
    ref_ptr<AbstractRenderTarget> scene_, post_;
    PostEffectEngine engine_;
};

TEST_F(PostEffectDrawTest, TheEffectsLoadTheirShaders) {
    // Asserted first, with the reason the device did not start, since a missing GPU device would
    // otherwise only show as effects that fail to load.
    ASSERT_EQ(platform::d3d9::deviceKind(renderer_->getDevice()), platform::d3d9::DeviceKind::Gl)
        << platform::d3d9::glStartFailure();
    EXPECT_TRUE(loaded("DefaultPostEffect"));
    EXPECT_TRUE(loaded("LinearDepthPostEffect"));
    EXPECT_TRUE(loaded("FogPostEffect"));
}

TEST_F(PostEffectDrawTest, FogOverTheFarPlaneFollowsItsFormulaAndTheResultLandsInTheSceneTarget) {
    engine_.init("");
    ASSERT_EQ(engine_.getPostEffects().size(), 2u);
    PostEffect* fog = engine_.getPostEffect("FogPostEffect");
    ASSERT_NE(fog, nullptr);
    const float density = 0.01f;
    fog->getEffectParams().Set(FogPostEffect::kDensity, density);
    // The scene has no red and the fog has nothing but red, so the red channel reads the fog
    // amount directly, while green and blue show how much of the scene is left.
    fog->getEffectParams().Set(FogPostEffect::kColor, Point3D(1.0f, 0.0f, 0.0f));
    fog->getEffectParams().Set(FogPostEffect::kStart, 20.0f);

    renderer_->beginScene();
    scene_->bind(true);
    scene_->clear(0.0f, 0.4f, 0.8f, 1.0f);
    engine_.renderPostEffects(scene_.get(), ViewportDesc{0, 0, 1, 1, 0, 1});
    // The chain draws through another target on the way, yet has to leave the scene target bound
    // for whatever the frame draws next.
    EXPECT_TRUE(scene_->isBound());
    scene_->unbind(true);
    renderer_->endScene(false);

    // The cleared depth is the far plane: the fog covers (far - start).
    const float amount = 1.0f - std::exp(-density * (kFar - 20.0f));
    // The amount is 1 - exp(-0.01 * 80), about 0.551, which gives roughly (140, 46, 92). The
    // tolerance of 2 leaves room for 8-bit rounding and the precision of the stored depth.
    const float expected[3] = {amount * 255.0f, (1.0f - amount) * 0.4f * 255.0f, (1.0f - amount) * 0.8f * 255.0f};
    int got[4];
    // The two opposite corners and the centre show that the pass covers the whole target and not
    // just part of it.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{kPostEffectDrawWidth / 2, kPostEffectDrawHeight / 2},
                               std::pair{kPostEffectDrawWidth - 1, kPostEffectDrawHeight - 1}}) {
        texel(scene_.get(), x, y, got);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], expected[c], 2.0) << "channel " << c << " at " << x << "," << y;
    }
}

// The fog reads the distance back from the linear depth of the scene depth.
TEST_F(PostEffectDrawTest, FogAtSeveralDistancesFollowsItsFormula) {
    engine_.init("");
    PostEffect* fog = engine_.getPostEffect("FogPostEffect");
    ASSERT_NE(fog, nullptr);
    const float density = 0.02f, start = 20.0f;
    fog->getEffectParams().Set(FogPostEffect::kDensity, density);
    fog->getEffectParams().Set(FogPostEffect::kColor, Point3D(1.0f, 0.0f, 0.0f));
    fog->getEffectParams().Set(FogPostEffect::kStart, start);
    // The first distance lies before the fog's start, so the amount is clamped to 0 and blue stays
    // 204. At 40 the amount is about 0.33 (red 84, blue 137) and at 70 about 0.63 (red 161, blue
    // 75).
    for (float z : {5.0f, 40.0f, 70.0f}) {
        renderer_->beginScene();
        scene_->bind(true);
        scene_->clear(0.0f, 0.4f, 0.8f, 1.0f);
        // Must follow clear(), which resets the depth to the far plane, and come while the scene
        // target is bound. For 40 the value written is 3900 / 3960, about 0.985.
        clearDepthTo(hardwareDepth(z));
        engine_.renderPostEffects(scene_.get(), ViewportDesc{0, 0, 1, 1, 0, 1});
        scene_->unbind(true);
        renderer_->endScene(false);
        const float amount = 1.0f - std::exp(-density * std::max(z - start, 0.0f));
        int got[4];
        texel(scene_.get(), kPostEffectDrawWidth / 2, kPostEffectDrawHeight / 3, got);
        EXPECT_NEAR(got[0], amount * 255.0f, 2.0) << z;
        EXPECT_NEAR(got[2], (1.0f - amount) * 0.8f * 255.0f, 2.0) << z;
    }
}

TEST_F(PostEffectDrawTest, WithoutDensityTheFogLeavesTheImageAlone) {
    engine_.init("");
    renderer_->beginScene();
    endFrameOverBlueGrey();
    int got[4];
    texel(scene_.get(), 5, 5, got);
    // 0.2, 0.4 and 0.6 of 255 are 51, 102 and 153: the cleared colour, unchanged by the pass.
    EXPECT_NEAR(got[0], 51, 1);
    EXPECT_NEAR(got[1], 102, 1);
    EXPECT_NEAR(got[2], 153, 1);
}

// The effect target holds the particles drawn aside: their blended colour, and in alpha what is left of the
// scene behind them. The fog pass lays it over the picture with or without fog, so dark smoke darkens.
TEST_F(PostEffectDrawTest, TheParticlesDrawnAsideGoOverThePictureWithoutFog) {
    engine_.init("");
    ref_ptr<AbstractRenderTarget> particles = target("particles", false);
    ASSERT_TRUE(particles);
    Effect::tools_->setEffectRenderTarget(particles);
    struct Case {
        const char* what;
        bool drawn;
        float particle[4];
        float expected[3];  // scene (0.2, 0.4, 0.6) under the target
    };
    // The expected colour is particle + alpha * scene. For the smoke, red is 0.05 + 0.4 * 0.2 =
    // 0.13; for the glow it is 0.5 + 1.0 * 0.2 = 0.7. The last case has the smoke's texels again
    // but is not marked as drawn, so the scene must come through untouched.
    const Case cases[] = {
        {"dark smoke leaving 40 % of the scene", true, {0.05f, 0.05f, 0.05f, 0.4f}, {0.13f, 0.21f, 0.29f}},
        {"a glow adding light over all of the scene", true, {0.5f, 0.3f, 0.0f, 1.0f}, {0.7f, 0.7f, 0.6f}},
        {"a target no pass drew into this frame", false, {0.05f, 0.05f, 0.05f, 0.4f}, {0.2f, 0.4f, 0.6f}},
    };
    for (const Case& c : cases) {
        renderer_->beginScene();
        particles->bind(false);
        particles->clear(c.particle[0], c.particle[1], c.particle[2], c.particle[3]);
        particles->unbind(true);
        // Clearing the target takes the place of a real particle pass, so the mark such a pass
        // would leave is set by hand. It has to be set before the frame's post effects run,
        // because the fog pass reads and resets it.
        PostParticleTechnique::particles_drawn_ = c.drawn;
        endFrameOverBlueGrey();
        int got[4];
        texel(scene_.get(), kPostEffectDrawWidth / 2, kPostEffectDrawHeight / 2, got);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(got[ch], c.expected[ch] * 255.0f, 2.0) << c.what << ", channel " << ch;
        // Laid once: the next frame's fog pass does not lay a target left from this one.
        EXPECT_FALSE(PostParticleTechnique::particles_drawn_) << c.what;
    }
    // Takes the local target out of the shared tools before it goes out of scope.
    Effect::tools_->setEffectRenderTarget(nullptr);
}

TEST_F(PostEffectDrawTest, BlitCopiesATargetIntoTheBoundOne) {
    engine_.init("");
    renderer_->beginScene();
    post_->bind(false);
    post_->clear(1.0f, 0.0f, 1.0f, 1.0f);
    post_->unbind(true);
    scene_->bind(true);
    // Black differs from the magenta source in red and blue, so a blit that draws nothing fails.
    // Channels of exactly 0 or 1 have exact 8-bit values, which allows comparing without a
    // tolerance.
    scene_->clear(0.0f, 0.0f, 0.0f, 1.0f);
    engine_.blitTargetToScreen(post_.get());
    scene_->unbind(true);
    renderer_->endScene(false);
    int got[4];
    texel(scene_.get(), kPostEffectDrawWidth - 3, 2, got);
    EXPECT_EQ(got[0], 255);
    EXPECT_EQ(got[1], 0);
    EXPECT_EQ(got[2], 255);
}

TEST_F(PostEffectDrawTest, TheCopyLeavesOnePixelLinesAndACheckerWhereTheyWere) {
    // A texture coordinate half a texel off the centre reads the neighbour under point sampling, so a copy
    // that got the half-pixel offset wrong moves every line by a pixel.
    engine_.init("");
    renderer_->beginScene();
    post_->bind(false);
    post_->clear(0.0f, 0.0f, 0.0f, 1.0f);
    // Paints a rectangle given in pixels by narrowing the viewport, which takes fractions of the
    // target, and clearing its colour. Column 17 becomes x = 17 / 64 with a width of 1 / 64.
    const auto fill = [&](int x, int y, int w, int h, float r, float g, float b) {
        post_->setViewport(ViewportDesc{float(x) / kPostEffectDrawWidth, float(y) / kPostEffectDrawHeight,
                                        float(w) / kPostEffectDrawWidth, float(h) / kPostEffectDrawHeight, 0.0f, 1.0f});
        post_->clearColor(r, g, b, 1.0f);
    };
    fill(0, 0, 1, kPostEffectDrawHeight, 1.0f, 0.0f, 0.0f);                         // the first column
    fill(kPostEffectDrawWidth - 1, 0, 1, kPostEffectDrawHeight, 0.0f, 0.0f, 1.0f);  // the last column
    fill(0, kPostEffectDrawHeight - 1, kPostEffectDrawWidth, 1, 0.0f, 1.0f, 0.0f);  // the last row
    fill(17, 0, 1, kPostEffectDrawHeight, 1.0f, 1.0f, 0.0f);
    fill(0, 11, kPostEffectDrawWidth, 1, 0.0f, 1.0f, 1.0f);
    // Eight rows of four squares: even rows start at column 32 and odd ones at 33, so each
    // square's direct neighbours are black and a shift by one pixel either way shows.
    for (int y = 24; y < 32; ++y)
        for (int x = 32 + (y & 1); x < 40; x += 2) fill(x, y, 1, 1, 1.0f, 1.0f, 1.0f);
    // Restores the full viewport, since the last fill left it one pixel wide.
    post_->setViewport(ViewportDesc{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f});
    post_->unbind(true);
    scene_->bind(true);
    // Grey occurs nowhere in the pattern, so a pixel the copy misses counts as wrong even where
    // the source is black.
    scene_->clear(0.5f, 0.5f, 0.5f, 1.0f);
    engine_.blitTargetToScreen(post_.get());
    scene_->unbind(true);
    renderer_->endScene(false);
    // lit guards against an empty source, which would copy without a single wrong pixel. The five
    // lines cover 3 * 48 + 2 * 64 - 6 crossings = 266 pixels and the checker 32 more, 298 in all,
    // above the limit of 224 checked at the end.
    int lit = 0, wrong = 0;
    for (int y = 0; y < kPostEffectDrawHeight; ++y) {
        for (int x = 0; x < kPostEffectDrawWidth; ++x) {
            int want[4], got[4];
            texel(post_.get(), x, y, want);
            texel(scene_.get(), x, y, got);
            lit += want[0] + want[1] + want[2] > 0;
            const bool same = want[0] == got[0] && want[1] == got[1] && want[2] == got[2];
            // Every differing pixel is counted, but only the first four are reported, so that a
            // copy shifted as a whole does not flood the output.
            if (!same && wrong++ < 4) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << got[0] << " " << got[1] << " " << got[2]
                              << ", the source's " << want[0] << " " << want[1] << " " << want[2];
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    // The pattern was drawn: three whole lines of the border, two across, 32 checker squares.
    EXPECT_GT(lit, 2 * kPostEffectDrawHeight + 2 * kPostEffectDrawWidth);
}

TEST_F(PostEffectDrawTest, TheSharedPixelConstantsFollowTheBackBuffer) {
    Effect* e = gfx::GetEffect("DefaultPostEffect");
    auto* t = dynamic_cast<DefaultPostTechnique*>(e->getSupportedTechnique(Effect::TT_FORWARD));
    ASSERT_TRUE(t && t->isLoaded());
    ref_ptr<Shader> shader = t->getShader();
    PostEffectEngine::initPostEffectShaderConstants(shader);
    // A variable that is missing, of another type or without a value gives (-1, -1), which none of
    // the expected positive fractions can match.
    auto value2 = [&](const char* name) {
        auto* v = dynamic_cast<ShaderVariable<Point2D>*>(shader->lookupVariable(name));
        return v && v->get() ? *v->get() : Point2D(-1, -1);
    };
    EXPECT_FLOAT_EQ(value2("PIXEL_OFFSET").x, 1.0f / kPostEffectDrawWidth);
    EXPECT_FLOAT_EQ(value2("hv_size").y, 1.0f / (kPostEffectDrawHeight / 4));
    // The 320 and 80 in these names are a quarter and a sixteenth of a 1280-pixel width, but the
    // values follow the actual back buffer: here 0.5 / 16 and 0.5 / 4.
    EXPECT_FLOAT_EQ(value2("HALF_PIXEL_OFFSET_320").x, 0.5f / (kPostEffectDrawWidth / 4));
    EXPECT_FLOAT_EQ(value2("HALF_PIXEL_OFFSET_80").x, 0.5f / (kPostEffectDrawWidth / 16));
    auto* res = dynamic_cast<ShaderVariable<Point4D>*>(shader->lookupVariable("CustomTextureRes"));
    ASSERT_TRUE(res && res->get());
    EXPECT_FLOAT_EQ(res->get()->w, 1.0f / (kPostEffectDrawHeight / 4));
}

// Shows a depth texture as grey through the common file's depth blit, so a
// depth can be read back like a colour.
class DepthShowTechnique : public DefaultPostTechnique {
public:
    // Never registered: the test that needs it creates it, calls Init() and draws with it
    // directly.
    DepthShowTechnique() : DefaultPostTechnique(QS_ALL, 0) {}
    void show(Texture2* depth) {
        Begin();
        // The depth goes into its own stage after Begin() and before the quad is drawn, as the
        // base class only supplies the screen texture. The result lands in whichever target is
        // bound.
        if (ShaderTextureStage* s = stage("depthtex")) s->takeTexture(ref_ptr<Texture>(depth));
        FillBuffer(nullptr, EffectParams());
        End();
    }

protected:
    void loadShader() override {
        shader_ = createPostShader(AbstractRenderer::getCurrentRenderer(), "FullQuadBlitDepth");
        if (shader_) PostEffectEngine::initPostEffectShaderConstants(shader_);
    }
};

// A technique whose shader cannot be made.
class ShaderlessTechnique : public DefaultPostTechnique {
public:
    ShaderlessTechnique() : DefaultPostTechnique(QS_ALL, 10) {}

protected:
    // Without a renderer no shader is made, so shader_ stays null and the base class has to cope
    // with that in Init() and in drawing.
    void loadShader() override { shader_ = createPostShader(nullptr, kBlitTechnique); }
};

TEST_F(PostEffectDrawTest, BothTechniqueTypesOfTheCopyShareOneRegisteredTechnique) {
    Effect* e = gfx::GetEffect("DefaultPostEffect");
    ASSERT_NE(e, nullptr);
    Technique* registered = gfx::GetTechnique(DefaultPostEffect::kTechniqueKey);
    ASSERT_NE(registered, nullptr);
    // The key spells out the technique's quality and priority. The checks further down hold the
    // registered object to the same two values, so the key and the technique cannot drift apart.
    EXPECT_STREQ(DefaultPostEffect::kTechniqueKey, "DefaultPostTechnique(QS_ALL,10)");
    EXPECT_EQ(e->getSupportedTechnique(Effect::TT_FORWARD), registered);
    EXPECT_EQ(e->getSupportedTechnique(Effect::TT_DEFERRED), registered);
    for (Effect::TechniqueType other : {Effect::TT_SHADOW_DEPTH, Effect::TT_TERRAIN_CACHE_0, Effect::TT_ENVIRONMENT})
        EXPECT_EQ(e->getSupportedTechnique(other), nullptr) << other;
    EXPECT_EQ(registered->getTechniqueStage(), TS_POST_EFFECT);
    EXPECT_EQ(registered->GetQuality(), QS_ALL);
    EXPECT_EQ(registered->GetPriority(), 10);
    EXPECT_EQ(e->GetEffectComponentMask(), static_cast<uint32_t>(VertexElement::COMPONENT_TEXCOORD0));
}

TEST_F(PostEffectDrawTest, TheCopyHasNoTechniqueForOtherPassesAndDrawsNothingThere) {
    engine_.init("");
    renderer_->beginScene();
    post_->bind(false);
    post_->clear(0.0f, 1.0f, 0.0f, 1.0f);
    post_->unbind(true);
    scene_->bind(true);
    scene_->clear(0.0f, 0.0f, 0.0f, 1.0f);
    // The source is green and the target black, so the green channel alone tells whether a copy
    // took place.
    Effect::setEffectType(Effect::TT_SHADOW_DEPTH);
    PostEffectEngine::last_screen_color_ = post_->getTexture(0);
    engine_.renderPostEffect("DefaultPostEffect");
    Effect::setEffectType(Effect::TT_DEFERRED);
    scene_->unbind(true);
    int got[4];
    texel(scene_.get(), 4, 4, got);
    EXPECT_EQ(got[1], 0) << "nothing is drawn for the shadow pass";
    // Bound again without a clear, so the black left by the first attempt stays unless the
    // deferred pass really draws.
    scene_->bind(true);
    engine_.renderPostEffect("DefaultPostEffect");
    // Back to the fixture's technique type, which is static and would otherwise stay deferred for
    // later drawing.
    Effect::setEffectType(Effect::TT_FORWARD);
    scene_->unbind(true);
    renderer_->endScene(false);
    texel(scene_.get(), 4, 4, got);
    EXPECT_EQ(got[1], 255) << "the deferred pass copies";
}

TEST_F(PostEffectDrawTest, TheCopyShowsTheViewportRegionOfItsSource) {
    engine_.init("");
    renderer_->beginScene();
    // Left half red, right half blue.
    post_->bind(false);
    post_->clear(0.0f, 0.0f, 1.0f, 1.0f);
    // Clearing within a half-width viewport paints only the left half red over the blue. The full
    // viewport is restored before the target is unbound.
    post_->setViewport(ViewportDesc{0.0f, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f});
    post_->clearColor(1.0f, 0.0f, 0.0f, 1.0f);
    post_->setViewport(ViewportDesc{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f});
    post_->unbind(true);
    scene_->bind(true);
    scene_->clear(0.0f, 0.0f, 0.0f, 1.0f);
    PostEffectEngine::last_screen_color_ = post_->getTexture(0);
    // The region is x, y, width, height in fractions of the source. Target column 0 then reads
    // source column 32, the first blue one, so even a slight error to the left shows red at the
    // edge.
    PostEffectEngine::sh_view_port_region_ = Point4D(0.5f, 0.0f, 0.5f, 1.0f);
    engine_.renderPostEffect("DefaultPostEffect");
    scene_->unbind(true);
    renderer_->endScene(false);
    // The right half of the source fills the whole target.
    int got[4];
    for (int x : {0, kPostEffectDrawWidth / 2, kPostEffectDrawWidth - 1}) {
        texel(scene_.get(), x, kPostEffectDrawHeight / 2, got);
        EXPECT_EQ(got[0], 0) << x;
        EXPECT_EQ(got[2], 255) << x;
    }
}

TEST_F(PostEffectDrawTest, BeginTakesTheScreenSizeAndAnEmptyScreenClearsTheStage) {
    auto* t = dynamic_cast<DefaultPostTechnique*>(gfx::GetTechnique(DefaultPostEffect::kTechniqueKey));
    ASSERT_TRUE(t && t->isLoaded());
    ASSERT_NE(t->getScreenStage(), nullptr);
    renderer_->beginScene();
    scene_->bind(true);
    PostEffectEngine::last_screen_color_ = post_->getTexture(0);
    t->Begin();
    t->FillBuffer(nullptr, EffectParams());
    t->End();
    EXPECT_EQ(t->getScreenWidth(), kPostEffectDrawWidth);
    EXPECT_EQ(t->getScreenHeight(), kPostEffectDrawHeight);
    EXPECT_EQ(t->getScreenStage()->getTexture().get(), post_->getTexture(0).get());
    // The second pass runs without a screen texture. Its stage must end up empty and not keep the
    // texture of the pass before, which would hold on to an old picture.
    PostEffectEngine::last_screen_color_ = nullptr;
    t->Begin();
    t->FillBuffer(nullptr, EffectParams());
    t->End();
    EXPECT_FALSE(t->getScreenStage()->getTexture().valid());
    scene_->unbind(true);
    renderer_->endScene(false);
}

TEST_F(PostEffectDrawTest, ReInitLoadsTheShaderAgainAndItsScreenStage) {
    auto* t = dynamic_cast<DefaultPostTechnique*>(gfx::GetTechnique(DefaultPostEffect::kTechniqueKey));
    ASSERT_TRUE(t && t->isLoaded());
    const Shader* before = t->getShader().get();
    t->ReInit();
    ASSERT_TRUE(t->isLoaded());
    EXPECT_NE(t->getShader().get(), before);
    // The stage belongs to the shader, so after a reload the technique must look it up again; the
    // stage kept from before would belong to the replaced shader.
    EXPECT_EQ(t->getScreenStage(), t->getShader()->getTextureStage("screentex"));
}

TEST_F(PostEffectDrawTest, ATechniqueWithoutShaderIsOfferedAndDrawsNothing) {
    ShaderlessTechnique t;
    t.Init();
    EXPECT_FALSE(t.isLoaded());
    EXPECT_EQ(t.getScreenStage(), nullptr);
    // Hardware support does not depend on the shader having loaded, so such a technique can still
    // be chosen and its Begin(), FillBuffer() and End() must be harmless.
    EXPECT_TRUE(t.IsSupportedByHardware());
    renderer_->beginScene();
    post_->bind(false);
    post_->clear(0.0f, 0.0f, 1.0f, 1.0f);
    post_->unbind(true);
    scene_->bind(true);
    scene_->clear(0.0f, 1.0f, 0.0f, 1.0f);
    PostEffectEngine::last_screen_color_ = post_->getTexture(0);
    t.Begin();
    t.FillBuffer(nullptr, EffectParams());
    t.End();
    scene_->unbind(true);
    renderer_->endScene(false);
    int got[4];
    texel(scene_.get(), 3, 3, got);
    // The scene keeps its own green and has none of the source's blue.
    EXPECT_EQ(got[1], 255);
    EXPECT_EQ(got[2], 0);
}

TEST_F(PostEffectDrawTest, TheLinearDepthTechniqueIsOneRegisteredInstanceForBothPasses) {
    Effect* e = gfx::GetEffect("LinearDepthPostEffect");
    ASSERT_NE(e, nullptr);
    LinearDepthPostTechnique* t = linearDepthTechnique();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(e->getSupportedTechnique(Effect::TT_FORWARD), t);
    EXPECT_EQ(e->getSupportedTechnique(Effect::TT_DEFERRED), t);
    EXPECT_EQ(t->GetQuality(), QS_MEDIUM);
    EXPECT_EQ(t->GetPriority(), 0);
    EXPECT_FALSE(static_cast<PostEffect*>(e)->needBufferAccess());
    // The technique already owns its target after gfx::Init(), before any frame is drawn, and the
    // target has the size of the back buffer.
    ASSERT_TRUE(t->getTarget().valid());
    EXPECT_STREQ(t->getTarget()->getDesc().name, "linear_depth_rendertarget_");
    EXPECT_TRUE(t->getTarget()->getDesc().has_depth);
    EXPECT_EQ(t->getTarget()->getDesc().width, static_cast<uint32_t>(kPostEffectDrawWidth));
}

// The stored linear depth is (z - near) / (far - near) of the view distance z.
TEST_F(PostEffectDrawTest, LinearDepthFollowsItsFormulaAndRebindsTheTargetWithDepth) {
    engine_.init("");
    LinearDepthPostTechnique* t = linearDepthTechnique();
    ASSERT_TRUE(t && t->isLoaded());
    DepthShowTechnique show;
    show.Init();
    ASSERT_TRUE(show.isLoaded());
    ref_ptr<Texture2> first;
    for (float z : {kNear, 25.0f, 50.0f, kFar}) {
        renderer_->beginScene();
        // Colour and depth are bound separately here so that the depth can be released before the
        // effect samples it as a texture. The effect must then bind the scene target again, this
        // time with its depth, which the two checks after the draw confirm.
        scene_->bind(false);
        scene_->bindDepth();
        clearDepthTo(hardwareDepth(z));
        scene_->unbindDepth();
        EXPECT_FALSE(scene_->isDepthBound());
        PostEffectEngine::last_screen_depth_ = scene_->getDepthTexture();
        engine_.renderPostEffect("LinearDepthPostEffect");
        EXPECT_TRUE(scene_->isBound()) << z;
        EXPECT_TRUE(scene_->isDepthBound()) << z;
        ASSERT_TRUE(PostEffectEngine::last_screen_linear_depth_.valid());
        // Keeps the first frame's texture to compare with later ones: the technique reuses one
        // target and does not create another each frame.
        if (!first) first = PostEffectEngine::last_screen_linear_depth_;
        EXPECT_EQ(PostEffectEngine::last_screen_linear_depth_.get(), first.get()) << "the same texture every frame";
        const Point4D* params = t->getLinearDepthParams()->get();
        ASSERT_NE(params, nullptr);
        EXPECT_NEAR(params->x, kNear, 1e-3);
        EXPECT_NEAR(params->y, kFar, 1e-2);
        EXPECT_EQ(params->z, 1.0f);
        EXPECT_EQ(params->w, 1.0f);
        scene_->unbind(true);
        // The linear depth is drawn as grey into post_, because texel() reads only colour targets
        // of this size.
        post_->bind(false);
        show.show(PostEffectEngine::last_screen_linear_depth_.get());
        post_->unbind(true);
        renderer_->endScene(false);
        int got[4];
        texel(post_.get(), kPostEffectDrawWidth / 3, kPostEffectDrawHeight / 2, got);
        // Hardware depth is far from linear: distance 25 is stored as about 0.970, yet the linear
        // value must be 24 / 99, about 0.242, or 62 of 255. The near plane gives 0 and the far
        // plane 255.
        EXPECT_NEAR(got[0], (z - kNear) / (kFar - kNear) * 255.0f, 1.5) << "view distance " << z;
    }
}

// A back buffer smaller than sixteen pixels, or none: every divisor is at least one pixel.
TEST(PostEffectPixelConstants, NeverDivideByZero) {
    struct Case {
        int w, h;
        float pixelX, quarterX, sixteenthY;
    };
    // In the 3 by 2 case a quarter of the width and a sixteenth of the height both round down to 0
    // and are raised to 1, giving 1 / 1 and 0.5 / 1. The 1280 by 720 case shows that ordinary
    // sizes are not affected: 1280 / 4 = 320 and 720 / 16 = 45.
    const Case cases[] = {
        {3, 2, 1.0f / 3, 1.0f, 0.5f}, {0, 0, 1.0f, 1.0f, 0.5f}, {1280, 720, 1.0f / 1280, 1.0f / 320, 0.5f / 45}};
    for (const Case& c : cases) {
        const PostEffectEngine::PixelConstants p = PostEffectEngine::pixelConstantsFor(c.w, c.h);
        EXPECT_FLOAT_EQ(p.pixel_offset.x, c.pixelX) << c.w;
        EXPECT_FLOAT_EQ(p.hv_size.x, c.quarterX) << c.w;
        EXPECT_FLOAT_EQ(p.half_pixel_offset_80.y, c.sixteenthY) << c.w;
        // The remaining components have no expected value of their own here; it is enough that
        // none of them is infinite or not a number.
        for (float v : {p.pixel_offset.y, p.hv_size.y, p.half_pixel_offset.x, p.half_pixel_offset_320.y,
                        p.custom_texture_res.z, p.custom_texture_res.w})
            EXPECT_TRUE(std::isfinite(v)) << c.w;
    }
}

}  // namespace
