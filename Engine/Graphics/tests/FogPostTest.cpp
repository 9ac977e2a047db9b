// The fog pass on the GPU device: without the sky of the environment's sky
// mode it copies the picture unfogged, with one it fogs, the sky box's fog
// rising from its start to its density at its end; and the camera
// displacement it hands the shader is zero on the first moving frame; the
// sun alone runs it, and it adds the sun's mask unless the mask was left empty; under the dome's sky it is drawn
// as a grid whose corners read the sky.
#include "Graphics/environment/Environment.h"
#include "Graphics/environment/SkyBox.h"
#include "Graphics/environment/SkyDome.h"
#include "Graphics/gfx/techniques/environment/SkyDomeTechnique.h"
#include "Renderer/EffectRegistry.h"
#include "Graphics/gfx/techniques/environment/SunTechnique.h"
#include "Graphics/gfx/techniques/post/FogPostEffect.h"
#include "Graphics/gfx/techniques/post/PostParticleEffects.h"
#include "PostChainFixture.h"

namespace {

constexpr int kFogPostW = 32, kFogPostH = 16;

class FogPostTest : public PostChainFixture {
protected:
    void SetUp() override {
        start(kFogPostW, kFogPostH, {new FogPostEffect()});
        const matrix_t projection = perspective(1.0f, 1000.0f);
        renderer_->setProjectionMatrix(&projection);
    }
    void TearDown() override {
        for (float& f : FogPostTechnique::cam_motion_factor_) f = 0.0f;
        PostEffectEngine::last_screen_linear_depth_ = nullptr;
        SunTechnique::sun_mask_texture_ = nullptr;
        SunTechnique::mask_empty_ = false;
        PostChainFixture::TearDown();
    }
    FogPostTechnique* fog() { return technique<FogPostTechnique>("FogPostTechnique(QS_MEDIUM)"); }
    // The value the last pass gave one of the fog program's switches; -1 without it.
    float fogSwitch(const char* name) {
        FogPostTechnique* t = fog();
        const auto* v =
            t && t->getShader() ? dynamic_cast<ShaderVariable<float>*>(t->getShader()->lookupVariable(name)) : nullptr;
        return v && v->get() ? *v->get() : -1.0f;
    }
    void cameraAt(float x) {
        matrix_t m;
        m.m[12] = x;
        renderer_->setCameraMatrix(&m);
    }
    // A grey picture at half the linear depth, under a dense white fog.
    void foggyScene() {
        setSource(std::vector<Rgb>(kFogPostW * kFogPostH, Rgb{0.5f, 0.5f, 0.5f}));
        PostEffectEngine::last_screen_linear_depth_ = source_;
        setSource(std::vector<Rgb>(kFogPostW * kFogPostH, Rgb{0.2f, 0.4f, 0.6f}));
        EffectParams& p = effect(FogPostEffect::kName)->getEffectParams();
        p.Set(FogPostEffect::kColor, Point3D(1, 1, 1));
        p.Set(FogPostEffect::kDensity, 0.1f);
        p.Set(FogPostEffect::kStart, 0.0f);
        p.Set(FogPostEffect::kMaxAmount, 1.0f);
    }
};

TEST_F(FogPostTest, WithoutItsSkyThePassCopiesThePicture) {
    ASSERT_NE(fog(), nullptr);
    foggyScene();
    EffectParams& params = effect(FogPostEffect::kName)->getEffectParams();
    params.Set(FogPostEffect::kDensity, 0.0f);
    Environment environment;
    environment.SetSkyRenderMode(Environment::SKY_BOX);
    EXPECT_FALSE(effect(FogPostEffect::kName)->hasImpact()) << "the chain skips it";
    // Applied by name, as the environment-map capture does, it copies.
    const std::vector<uint8_t> copied = apply(FogPostEffect::kName);
    ASSERT_EQ(copied.size(), size_t(kFogPostW * kFogPostH * 3));
    EXPECT_TRUE(fog()->copiedWithoutSky());
    for (size_t i = 0; i < copied.size(); i += 3) {
        ASSERT_NEAR(copied[i], 51, 1) << i;
        ASSERT_NEAR(copied[i + 1], 102, 1) << i;
        ASSERT_NEAR(copied[i + 2], 153, 1) << i;
    }
    // The sky box lays its own fog: colour times multiplier, whole from its end distance on.
    ref_ptr<Sky::SkyBox> box(new Sky::SkyBox());
    box->setFogColor(Point3D(1.0f, 0.8f, 0.6f));
    box->setFogColorMult(1.0f);
    box->setFogDensity(1.0f);
    box->setFogStartDistance(0.0f);
    box->setFogEndDistance(400.0f);
    EXPECT_TRUE(effect(FogPostEffect::kName)->hasImpact());
    const std::vector<uint8_t> fogged = apply(FogPostEffect::kName);
    EXPECT_FALSE(fog()->copiedWithoutSky());
    ASSERT_EQ(fogged.size(), copied.size());
    const size_t centre = (8 * kFogPostW + 4) * 3;
    EXPECT_NEAR(fogged[centre], 255, 2) << "the far picture turns to the sky box's fog colour";
    EXPECT_NEAR(fogged[centre + 1], 204, 2);
    // The effect's own fog needs no sky.
    box = nullptr;
    params.Set(FogPostEffect::kDensity, 0.1f);
    EXPECT_GT(apply(FogPostEffect::kName)[centre + 2], 240);
    EXPECT_FALSE(fog()->copiedWithoutSky());
}

// The sky box's density is the share of its fog colour at its end distance and beyond, reached from its start
// distance by the power of its fade-out curve: the picture at half the linear depth lies 502 units away (planes 1
// and 1000), the sky on the far plane 1000.
TEST_F(FogPostTest, TheSkyBoxsFogRisesFromItsStartToItsDensityAtItsEnd) {
    ASSERT_NE(fog(), nullptr);
    foggyScene();
    effect(FogPostEffect::kName)->getEffectParams().Set(FogPostEffect::kDensity, 0.0f);
    Environment environment;
    environment.SetSkyRenderMode(Environment::SKY_BOX);
    ref_ptr<Sky::SkyBox> box(new Sky::SkyBox());
    box->setFogColor(Point3D(1.0f, 0.8f, 0.6f));
    box->setFogColorMult(1.0f);
    // No ground fog: the picture's lower half lies below height 0, where it would thicken.
    box->setGroundFogScale(0.0f);
    struct Case {
        const char* what;
        float depth, density, start, end, curve;
        int red, green;  // of the picture (0.2, 0.4, 0.6) fogged
    };
    const Case cases[] = {
        {"half way to the end: half the density", 0.5f, 0.5f, 0.0f, 1000.0f, 1.0f, 102, 128},
        {"a curve of 2 squares the share", 0.5f, 0.5f, 0.0f, 1000.0f, 2.0f, 77, 115},
        {"before the start: no fog", 0.5f, 0.5f, 600.0f, 1000.0f, 1.0f, 51, 102},
        {"past the end: the density, no more", 0.5f, 0.1f, 0.0f, 400.0f, 1.0f, 71, 112},
        {"a density over 1 fogs no more than wholly", 0.5f, 3.0f, 0.0f, 400.0f, 1.0f, 255, 204},
        {"the sky on the far plane, past the end, takes the density", 1.0f, 0.05f, 0.0f, 800.0f, 1.0f, 61, 107},
    };
    for (const Case& c : cases) {
        setSource(std::vector<Rgb>(kFogPostW * kFogPostH, Rgb{c.depth, c.depth, c.depth}));
        PostEffectEngine::last_screen_linear_depth_ = source_;
        setSource(std::vector<Rgb>(kFogPostW * kFogPostH, Rgb{0.2f, 0.4f, 0.6f}));
        box->setFogDensity(c.density);
        box->setFogStartDistance(c.start);
        box->setFogEndDistance(c.end);
        box->setFogFadeoutCurveFactor(c.curve);
        const std::vector<uint8_t> fogged = apply(FogPostEffect::kName);
        ASSERT_EQ(fogged.size(), size_t(kFogPostW * kFogPostH * 3)) << c.what;
        EXPECT_FALSE(fog()->copiedWithoutSky()) << c.what;
        const size_t centre = (8 * kFogPostW + 4) * 3;
        EXPECT_NEAR(fogged[centre], c.red, 2) << c.what;
        EXPECT_NEAR(fogged[centre + 1], c.green, 2) << c.what;
        EXPECT_NEAR(fogged[centre + 2], 153, 2) << c.what;
        // The ramp and the ground fog are the program's switches: off, the program goes without them.
        EXPECT_EQ(fogSwitch("UseFogEnd"), 1.0f) << c.what;
        EXPECT_EQ(fogSwitch("UseGroundFog"), 0.0f) << c.what;
    }
    // Without an end past the start the fog is exponential in the distance, the ramp's switch off.
    box->setFogStartDistance(100.0f);
    box->setFogEndDistance(100.0f);
    apply(FogPostEffect::kName);
    EXPECT_EQ(fogSwitch("UseFogEnd"), 0.0f);
}

// The camera stands at height 0 looking level (a 90-degree view, planes 1 and 1000); the picture at half the
// linear depth lies 500.5 units away, so its top row lies some 470 units up and its bottom row as far down. The sky
// box's ground fog scale g thickens the fog below height 0 to min(density + g, 1) t (t = 0.5005 here) and leaves
// it as it was high up; its use-fog-colour flag picks its own fog colour or, without it, the horizon's.
TEST_F(FogPostTest, TheSkyBoxsGroundFogThickensItLowDownAndItsColourFlagPicksTheColour) {
    ASSERT_NE(fog(), nullptr);
    foggyScene();
    effect(FogPostEffect::kName)->getEffectParams().Set(FogPostEffect::kDensity, 0.0f);
    Environment environment;
    environment.SetSkyRenderMode(Environment::SKY_BOX);
    environment.SetHorizontColor(RGB_float{0.0f, 0.0f, 1.0f});
    ref_ptr<Sky::SkyBox> box(new Sky::SkyBox());
    box->setFogColor(Point3D(1.0f, 0.8f, 0.6f));
    box->setFogColorMult(1.0f);
    box->setFogStartDistance(0.0f);
    box->setFogEndDistance(1000.0f);
    box->setFogFadeoutCurveFactor(1.0f);
    struct Case {
        const char* what;
        float density, ground;
        bool ownColour;
        int top[3], bottom[3];  // the picture (0.2, 0.4, 0.6) fogged, in the top and bottom rows
    };
    const Case cases[] = {
        {"no ground fog: alike high and low", 0.25f, 0.0f, true, {76, 115, 153}, {76, 115, 153}},
        {"ground fog 0.5: three times the fog low down", 0.25f, 0.5f, true, {76, 115, 153}, {128, 140, 153}},
        {"ground fog past the whole: no more than the ramp", 0.75f, 0.5f, true, {128, 140, 153}, {153, 153, 153}},
        {"without its own colour the horizon's", 0.5f, 0.0f, false, {38, 77, 179}, {38, 77, 179}},
        {"ground fog in the horizon's colour", 0.25f, 0.5f, false, {45, 89, 166}, {32, 64, 191}},
    };
    for (const Case& c : cases) {
        box->setFogDensity(c.density);
        box->setGroundFogScale(c.ground);
        box->useFogColor(c.ownColour);
        const std::vector<uint8_t> fogged = apply(FogPostEffect::kName);
        ASSERT_EQ(fogged.size(), size_t(kFogPostW * kFogPostH * 3)) << c.what;
        EXPECT_FALSE(fog()->copiedWithoutSky()) << c.what;
        const size_t top = 4 * 3, bottom = ((kFogPostH - 1) * kFogPostW + 4) * 3;
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(fogged[top + k], c.top[k], 2) << c.what << ", top, channel " << k;
            EXPECT_NEAR(fogged[bottom + k], c.bottom[k], 2) << c.what << ", bottom, channel " << k;
        }
        EXPECT_EQ(fogSwitch("UseGroundFog"), c.ground > 0.0f ? 1.0f : 0.0f) << c.what;
    }
}

TEST_F(FogPostTest, TheSunAloneRunsThePassWhichAddsTheSunsMaskToTheUnfoggedPicture) {
    ASSERT_NE(fog(), nullptr);
    foggyScene();
    effect(FogPostEffect::kName)->getEffectParams().Set(FogPostEffect::kDensity, 0.0f);
    Environment environment;
    environment.SetSkyRenderMode(Environment::SKY_BOX);
    environment.setRenderSun(true);
    // A sky box that lays no fog of its own, nor ground fog.
    ref_ptr<Sky::SkyBox> box(new Sky::SkyBox());
    box->setFogDensity(0.0f);
    box->setGroundFogScale(0.0f);
    EXPECT_FALSE(effect(FogPostEffect::kName)->hasImpact()) << "no sun effect, no sun";
    gfx::Register(new SunEffect());
    EXPECT_TRUE(effect(FogPostEffect::kName)->hasImpact());
    // A mask of an even (0.2, 0.1, 0) as the sun technique would leave it.
    ref_ptr<AbstractRenderTarget> mask = renderer_->createRenderTarget();
    RenderTargetDesc desc("mask");
    desc.width = desc.height = 16;
    ASSERT_TRUE(mask->create(desc));
    mask->bind(false);
    mask->clearColor(0.2f, 0.1f, 0.0f, 1.0f);
    mask->unbind(false);
    SunTechnique::sun_mask_texture_ = ref_ptr<Texture>(mask->getTexture(0).get());
    const std::vector<uint8_t> withSun = apply(FogPostEffect::kName);
    ASSERT_EQ(withSun.size(), size_t(kFogPostW * kFogPostH * 3));
    for (size_t i = 0; i < withSun.size(); i += 3) {
        ASSERT_NEAR(withSun[i], 51 + 51, 2) << i;
        ASSERT_NEAR(withSun[i + 1], 102 + 26, 2) << i;
        ASSERT_NEAR(withSun[i + 2], 153, 2) << i;
    }
    // A mask its technique left empty (the sun black or off the view) is not read: whatever its texels, the
    // picture is the unfogged one.
    SunTechnique::mask_empty_ = true;
    const std::vector<uint8_t> emptyMask = apply(FogPostEffect::kName);
    ASSERT_EQ(emptyMask.size(), withSun.size());
    for (size_t i = 0; i < emptyMask.size(); i += 3) {
        ASSERT_NEAR(emptyMask[i], 51, 1) << i;
        ASSERT_NEAR(emptyMask[i + 1], 102, 1) << i;
        ASSERT_NEAR(emptyMask[i + 2], 153, 1) << i;
    }
    SunTechnique::mask_empty_ = false;
    // With the sun switched off the mask is not added.
    environment.setRenderSun(false);
    EXPECT_NEAR(apply(FogPostEffect::kName)[0], 51, 1);
}

// Asked before the chain draws the linear depth, the pass says it may read it exactly when it will draw once the
// linear depth is there: for its fog, for the sun, and for the particles drawn aside.
TEST_F(FogPostTest, ThePassMayReadTheLinearDepthExactlyWhenItWouldDrawWithIt) {
    ASSERT_NE(fog(), nullptr);
    foggyScene();
    const ref_ptr<Texture2> linearDepth = PostEffectEngine::last_screen_linear_depth_;
    PostEffect* pass = effect(FogPostEffect::kName);
    Environment environment;
    environment.SetSkyRenderMode(Environment::SKY_BOX);
    gfx::Register(new SunEffect());
    struct Case {
        float density;
        bool sun, particles, expected;
    };
    for (const Case c : {Case{0.0f, false, false, false}, Case{0.1f, false, false, true}, Case{0.0f, true, false, true},
                         Case{0.0f, false, true, true}}) {
        SCOPED_TRACE(std::to_string(c.density) + (c.sun ? " sun" : "") + (c.particles ? " particles" : ""));
        pass->getEffectParams().Set(FogPostEffect::kDensity, c.density);
        environment.setRenderSun(c.sun);
        ref_ptr<Sky::SkyBox> box;
        if (c.sun) {
            box = new Sky::SkyBox();
            box->setFogDensity(0.0f);
            box->setGroundFogScale(0.0f);
        }
        PostParticleTechnique::particles_drawn_ = c.particles;
        PostEffectEngine::last_screen_linear_depth_ = nullptr;
        EXPECT_EQ(pass->mayReadLinearDepth(), c.expected);
        PostEffectEngine::last_screen_linear_depth_ = linearDepth;
        EXPECT_EQ(pass->hasImpact(), c.expected);
    }
    PostParticleTechnique::particles_drawn_ = false;
}

TEST_F(FogPostTest, TheFirstMovingFrameHasNoMotion) {
    ASSERT_NE(fog(), nullptr);
    foggyScene();
    struct Frame {
        float factor, x, motion;
    };
    // Standing (factor 0), first moving frame, then two moving frames, then the car slows down.
    const Frame frames[] = {{0, 0, 0}, {1, 3, 0}, {1, 5, 2}, {1, 9, 4}, {0, 10, 1}, {0, 14, 0}};
    job(1);
    for (const Frame& f : frames) {
        FogPostTechnique::cam_motion_factor_[1] = f.factor;
        cameraAt(f.x);
        apply(FogPostEffect::kName);
        EXPECT_FLOAT_EQ(fog()->getCameraMotion().x, f.motion) << "camera at " << f.x;
    }
    EXPECT_FLOAT_EQ(fog()->getCameraMotion().y, 0.0f);
}

TEST_F(FogPostTest, AMovingCarSmearsThePictureAwayFromTheCentre) {
    ASSERT_NE(fog(), nullptr);
    foggyScene();
    effect(FogPostEffect::kName)->getEffectParams().Set(FogPostEffect::kDensity, 1e-9f);
    // Columns alternating black and white in pairs.
    std::vector<Rgb> stripes(kFogPostW * kFogPostH);
    for (int i = 0; i < kFogPostW * kFogPostH; ++i)
        stripes[size_t(i)] = (i % kFogPostW) / 2 % 2 ? Rgb{1, 1, 1} : Rgb{0, 0, 0};
    setSource(stripes);
    FogPostTechnique::cam_motion_factor_[0] = 1.0f;
    cameraAt(0);
    const std::vector<uint8_t> still = apply(FogPostEffect::kName);
    cameraAt(4);
    const std::vector<uint8_t> moving = apply(FogPostEffect::kName);
    ASSERT_EQ(still.size(), size_t(kFogPostW * kFogPostH * 3));
    ASSERT_EQ(moving.size(), still.size());
    int smeared = 0;
    for (int x = 0; x < kFogPostW; ++x) {
        const size_t i = size_t((8 * kFogPostW + x) * 3);
        EXPECT_EQ(still[i], (x / 2 % 2) ? 255 : 0) << "no displacement yet, column " << x;
        if (moving[i] != still[i]) ++smeared;
    }
    EXPECT_GT(smeared, kFogPostW / 4) << "the outer columns blur into their neighbours";
    EXPECT_EQ(moving[(8 * kFogPostW + 16) * 3], still[(8 * kFogPostW + 16) * 3]) << "the centre stays";
}

TEST_F(FogPostTest, ANewTechniqueClearsTheMotionFactorsAndThePostFogSwitchIsShared) {
    for (float& f : FogPostTechnique::cam_motion_factor_) f = 1.0f;
    delete new FogPostTechnique();
    for (float f : FogPostTechnique::cam_motion_factor_) EXPECT_EQ(f, 0.0f);
    FogPostEffect::setUseEffectTarget(false);
    EXPECT_FALSE(FogPostTechnique::render_post_fog_);
    FogPostTechnique::render_post_fog_ = true;
    EXPECT_TRUE(FogPostEffect::getUseEffectTarget());
}

}  // namespace

// The grid's lines: both edges and every step-th sky texel's centre with the last one's, in the quad's own
// coordinates, over the whole texture or the part a viewport region reads.
TEST(FogSkyGridTest, TheGridsLinesAreTheEdgesAndEveryStepthSkyTexelCentre) {
    struct Case {
        const char* what;
        float start, extent;
        int texels, step;
        std::vector<float> lines;
    };
    const Case cases[] = {
        {"the whole texture", 0.0f, 1.0f, 8, 4, {0.0f, 0.0625f, 0.5625f, 0.9375f, 1.0f}},
        {"a step past the texels", 0.0f, 1.0f, 8, 16, {0.0f, 0.0625f, 0.9375f, 1.0f}},
        {"the last centre on a step", 0.0f, 1.0f, 5, 4, {0.0f, 0.1f, 0.9f, 1.0f}},
        {"the right half", 0.5f, 0.5f, 8, 2, {0.0f, 0.125f, 0.625f, 0.875f, 1.0f}},
        {"no texels", 0.0f, 1.0f, 0, 4, {0.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        const std::vector<float> lines = FogPostTechnique::skyGridLines(c.start, c.extent, c.texels, c.step);
        ASSERT_EQ(lines.size(), c.lines.size()) << c.what;
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_NEAR(lines[i], c.lines[i], 1e-6f) << c.what << " " << i;
    }
}

// Under the dome's sky, where nothing was drawn, the pass lays the sky as read bilinearly at each pixel: drawn as
// a grid whose corners read it, the pixels between them take it within a step of eight bits, the sky's texels
// running linearly in each direction, over the whole view or a split view's region, each region keeping its grid.
TEST_F(FogPostTest, UnderTheDomesSkyThePassIsAGridThatLaysTheSky) {
    ASSERT_NE(fog(), nullptr);
    Environment environment;
    environment.SetSkyRenderMode(Environment::SKY_DOME);
    ref_ptr<Sky::SkyDome> dome(new Sky::SkyDome());
    ASSERT_EQ(Sky::SkyDome::current(), dome.get());
    constexpr int n = SkyDomeTechnique::kSkyFogSize;
    const auto red = [](float u) { return 0.1f + 0.8f * u; };
    const auto green = [](float v) { return 0.9f - 0.6f * v; };
    std::vector<uint8_t> texels;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / n, v = (static_cast<float>(y) + 0.5f) / n;
            for (float c : {0.5f, green(v), red(u), 1.0f})
                texels.push_back(static_cast<uint8_t>(std::lround(c * 255.0f)));
        }
    TextureDesc::Level levels[TextureDesc::kMaxLevels];
    levels[0].row_pitch = n * 4;
    levels[0].data = texels.data();
    levels[0].size = static_cast<int32_t>(texels.size());
    ref_ptr<Texture> sky(renderer_->createTexture(Texture::FORMAT_RGBA8_DEFAULT, Texture::DATA_TYPE_DEFAULT,
                                                  Texture::TARGET_2D, n, n, levels, 1, "sky", false));
    ASSERT_TRUE(sky);
    dome->setSkyTexture(sky);
    // All sky: the linear depth at the far plane.
    setSource(std::vector<Rgb>(kFogPostW * kFogPostH, Rgb{1.0f, 1.0f, 1.0f}));
    PostEffectEngine::last_screen_linear_depth_ = source_;
    setSource(std::vector<Rgb>(kFogPostW * kFogPostH, Rgb{0.0f, 0.0f, 0.0f}));
    // Each pixel reads the sky half a pixel on from its corner in the viewport's region, clamped at the outer
    // texel centres, as the quad's pixels do.
    const auto expectSky = [&](const Point4D& region, const char* what) {
        PostEffectEngine::sh_view_port_region_ = region;
        const std::vector<uint8_t> laid = apply(FogPostEffect::kName);
        ASSERT_EQ(laid.size(), size_t(kFogPostW * kFogPostH * 3)) << what;
        EXPECT_EQ(fogSwitch("UseSkyTexture"), 1.0f) << what;
        // More than the quad's four corners: a strip over cells of the sky's texels.
        EXPECT_GT(fog()->skyGridVertices(), 4u) << what;
        const float half = 0.5f / n;
        for (int y = 0; y < kFogPostH; ++y)
            for (int x = 0; x < kFogPostW; ++x) {
                const float u = std::clamp(region.x + static_cast<float>(x) / kFogPostW * region.z + 0.5f / kFogPostW,
                                           half, 1.0f - half);
                const float v = std::clamp(region.y + static_cast<float>(y) / kFogPostH * region.w + 0.5f / kFogPostH,
                                           half, 1.0f - half);
                const size_t at = (static_cast<size_t>(y) * kFogPostW + x) * 3;
                ASSERT_NEAR(laid[at], red(u) * 255.0f, 1.5f) << what << " " << x << ", " << y;
                ASSERT_NEAR(laid[at + 1], green(v) * 255.0f, 1.5f) << what << " " << x << ", " << y;
                ASSERT_NEAR(laid[at + 2], 128, 1) << what << " " << x << ", " << y;
            }
    };
    expectSky(Point4D(0.0f, 0.0f, 1.0f, 1.0f), "the whole view");
    EXPECT_EQ(fog()->skyGridsBuilt(), 1u);
    // Two views side by side, drawn in turn, keep a grid each.
    for (int frame = 0; frame < 2; ++frame) {
        expectSky(Point4D(0.0f, 0.0f, 0.5f, 1.0f), "the left view");
        expectSky(Point4D(0.5f, 0.0f, 0.5f, 1.0f), "the right view");
    }
    EXPECT_EQ(fog()->skyGridsBuilt(), 3u);
    PostEffectEngine::sh_view_port_region_ = Point4D(0.0f, 0.0f, 1.0f, 1.0f);
    dome->setSkyTexture(ref_ptr<Texture>());
    // Without the dome's sky the pass is the one quad again.
    environment.SetSkyRenderMode(Environment::SKY_BOX);
    ref_ptr<Sky::SkyBox> box(new Sky::SkyBox());
    box->setFogDensity(0.5f);
    box->setFogEndDistance(400.0f);
    apply(FogPostEffect::kName);
    EXPECT_EQ(fogSwitch("UseSkyTexture"), 0.0f);
}
