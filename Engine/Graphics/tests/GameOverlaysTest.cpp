// The game-event overlays (impact, shake and shot, power-up and video, under
// water and speed blur, rewind): their courses stepped frame by frame against
// the closed forms, their tables per viewport, and each drawn on the GPU
// device over a picture (PNGs into $TARVISK_OVERLAY_PNG_DIR when set).
#include <d3d9_platform.h>
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "FileIO/PlainIOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/EffectTools.h"
#include "RendererDX9/RendererXBox.h"
#include "Renderer/Texture2.h"
#include "RendererDX9/ImageLoaderDX.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/techniques/post/CameraShakePostEffects.h"
#include "Graphics/gfx/techniques/post/ImpactPostEffects.h"
#include "Graphics/gfx/techniques/post/OfferTechnique.h"
#include "Graphics/gfx/techniques/post/OverlaySupport.h"
#include "Graphics/gfx/techniques/post/PowerupVideoPostEffects.h"
#include "Graphics/gfx/techniques/post/RewindPostEffect.h"
#include "Graphics/gfx/techniques/post/UnderWaterPostEffects.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"
#include "win32/win32_render_rand.h"

namespace {

// Side in pixels of the renderer, the output target and the source pictures alike, so one source
// texel falls on one output pixel. The 16-pixel squares of the pattern and the sample point of
// centre() are laid out for 64.
constexpr int kGameOverlaysSize = 64;

// Channels run from 0 to 1. Alpha is dropped: sources are written opaque and the read-back skips
// the fourth byte.
struct Rgb {
    float r, g, b;
};
using Picture = std::vector<Rgb>;

// Brings the engine up and down around each test, because the overlays keep their state in static
// tables indexed by viewport and in techniques that live in the effect registry. Tests either step
// a technique by hand with chosen times or run a whole effect with applyOver().
class GameOverlaysTest : public ::testing::Test {
protected:
    // The order matters: the file mappings must exist before anything is loaded, the renderer
    // before the resource engine, and both before gfx::Init, which loads the techniques' shaders
    // and textures. A fatal failure in here skips the test body, but TearDown still runs.
    void SetUp() override {
        Effect::setEffectType(Effect::TT_FORWARD);
        gfx::Shutdown();
        files_ = createPlainIOEngine();
        IOEngine::getInstance()->addInterfaceMapping(IOInterfaceMappingDesc(
            "korvanemedia:/", std::string(TARVISK_TEST_SOURCE_DIR) + "/../../Korvane/media/", files_, 0));
        // The overlays' media come from a folder of the test's own.
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc(IO_MEDIA_PREFIX, mediaRoot() + "/", files_, '/'));
        // The cache prefix points into the test's own temporary folder too, so nothing is read
        // from or written to a cache that another run has filled.
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc(IO_PMEDIA_PREFIX, media_.root().string() + "/cache/", files_, '/'));
        renderer_ = std::make_unique<RendererXBox>();
        ASSERT_TRUE(renderer_->initialize(kGameOverlaysSize, kGameOverlaysSize, nullptr, false, 1024,
                                          AbstractRenderer::TEXTURE_QUALITY_HIGH, false, false, false));
        // Tests that draw, or that need a technique with its shader loaded, skip when this is
        // false. The pure timing tests run on either kind of device.
        gl_ = platform::d3d9::deviceKind(renderer_->getDevice()) == platform::d3d9::DeviceKind::Gl;
        resources_ = std::make_unique<ResourceEngine>();
        resources_->addLoader(new ImageLoaderDX());
        // Texture failures are reported once and then remembered. Forgetting them here lets a test
        // count the messages from zero whatever ran before it.
        overlay_support::forgetFailures();
        // The shot's bounce and the noise frames draw from the render generator: each test starts it afresh.
        crt_render_srand(1);
        gfx::SetEffectTechniqueQualityType(QS_MEDIUM);
        // The effects have to be registered before gfx::Init below, and effect() finds them
        // afterwards by name. The speed blur is registered like the rest although its technique is
        // never offered.
        for (Effect* e : std::initializer_list<Effect*>{
                 new ImpactCamPostEffect(), new ImpactRgbShiftPostEffect(), new CameraShakePostEffect(),
                 new CameraShotPostEffect(), new PowerupPostEffect(), new VideoPostEffect(), new UnderWaterPostEffect(),
                 new RiderSpeedBlurPostEffect(), new RewindPostEffect()})
            gfx::Register(e);
        gfx::Init();
        RenderTargetDesc desc("overlay_out");
        desc.width = kGameOverlaysSize;
        desc.height = kGameOverlaysSize;
        desc.has_depth = false;
        desc.resolve = true;
        out_ = renderer_->createRenderTarget();
        ASSERT_TRUE(out_ && out_->create(desc));
    }
    // Undoes SetUp in reverse: the target, the effects, the resources, the renderer and last the
    // file system. The static switches go back to their idle values, but the per-viewport tables
    // are not touched here, so a test that writes an entry should put it back to zero itself.
    void TearDown() override {
        // The tools are missing when SetUp stopped before gfx::Init, hence the check. Going back
        // to viewport 0 matters because a test may fail between job(1) and its closing job(0).
        if (Effect::Tools()) Effect::Tools()->setCurrentJobIndex(0);
        // These statics point at textures and a target of this test's device, so they are cleared
        // while the renderer still exists and cannot lead the next test to them.
        PostEffectEngine::last_screen_color_ = nullptr;
        PostEffectEngine::last_screen_depth_ = nullptr;
        PostEffectEngine::current_target_ = nullptr;
        VideoPostEffect::active_ = false;
        CameraShakePostEffect::horizontal_ = false;
        CameraShotPostEffect::still_ = false;
        RewindPostEffect::rewind_speed_ = 0.0f;
        RewindPostEffect::rewind_paused_ = 0;
        RiderSpeedBlurPostEffect::rider_speed_ = 0.0f;
        out_ = nullptr;
        gfx::Shutdown();
        overlay_support::forgetFailures();
        resources_.reset();
        renderer_.reset();
        IOEngine::deleteInstance();
    }

    // Called from SetUp and not from a constructor, so the derived fixture's override takes
    // effect; during base construction the base version would run.
    virtual std::string mediaRoot() const { return media_.root().string(); }
    // Chooses the viewport whose table entry the effects look at next. It needs the tools, so it
    // can be called only after SetUp has finished.
    static void job(int index) { Effect::Tools()->setCurrentJobIndex(index); }
    template <class T>
    static T* technique(const char* name) {
        // Gives null both for an unknown name and for a technique of another type, so a test can
        // check the type and the registration with one pointer.
        return dynamic_cast<T*>(gfx::GetTechnique(name));
    }
    // The cast is unchecked: the name must belong to a PostEffect.
    static PostEffect* effect(const char* name) { return static_cast<PostEffect*>(gfx::GetEffect(name)); }

    // A picture of the colour the function gives per pixel.
    ref_ptr<Texture2> picture(const std::function<Rgb(int, int)>& at) {
        // Filling with 255 makes the alpha opaque, since the loop writes only the other three
        // bytes. The bytes live in a member because the texture description points at them, and
        // because a test may read back the last picture made; the next call overwrites them.
        texels_.assign(static_cast<size_t>(kGameOverlaysSize * kGameOverlaysSize * 4), 255);
        for (int y = 0; y < kGameOverlaysSize; ++y) {
            for (int x = 0; x < kGameOverlaysSize; ++x) {
                const Rgb c = at(x, y);
                unsigned char* t = &texels_[static_cast<size_t>((y * kGameOverlaysSize + x) * 4)];
                // Texels in B, G, R, A order.
                t[0] = static_cast<unsigned char>(c.b * 255.0f + 0.5f);
                // Adding 0.5 rounds to the nearest step instead of down: 0.3 gives 76.5 + 0.5 =
                // 77. The channels must stay within 0 to 1, or the conversion to a byte no longer
                // holds the value.
                t[1] = static_cast<unsigned char>(c.g * 255.0f + 0.5f);
                t[2] = static_cast<unsigned char>(c.r * 255.0f + 0.5f);
            }
        }
        TextureDesc d("overlay picture");
        d.width = kGameOverlaysSize;
        d.height = kGameOverlaysSize;
        d.levels[0].row_pitch = kGameOverlaysSize * 4;
        d.levels[0].data = texels_.data();
        d.levels[0].size = static_cast<uint32_t>(texels_.size());
        return resources_->createRawTexture(d);
    }
    // Coloured squares of 16 pixels with a white cross through the middle.
    ref_ptr<Texture2> pattern() {
        return picture([](int x, int y) {
            // The cross is three pixels wide: with a side of 64 it covers columns and rows 31, 32
            // and 33.
            if (std::abs(x - kGameOverlaysSize / 2) < 2 || std::abs(y - kGameOverlaysSize / 2) < 2) return Rgb{1, 1, 1};
            // Neighbouring squares differ in colour both across and down. At (40, 40) the sum is 2
            // + 2 = 4, and 4 % 3 = 1 picks the green.
            const int cell = (x / 16 + y / 16) % 3;
            return cell == 0 ? Rgb{0.8f, 0.2f, 0.1f} : cell == 1 ? Rgb{0.1f, 0.6f, 0.3f} : Rgb{0.2f, 0.3f, 0.9f};
        });
    }
    ref_ptr<Texture2> plain(Rgb c) {
        // In a picture of one colour, reading a shifted texel gives the same value, so the tests
        // can predict the result of the colour arithmetic exactly, whatever distortion the overlay
        // adds.
        return picture([c](int, int) { return c; });
    }

    // The effect applied over the source into the output target, read back.
    Picture applyOver(const char* name, const ref_ptr<Texture2>& source, const char* png = nullptr) {
        // One call is one frame of the overlay: apply() also runs the technique's course, so a
        // second call sees the state one step further on. The viewport is the one last chosen with
        // job().
        renderer_->beginScene();
        out_->bind(false);
        out_->clear(0.0f, 0.0f, 0.0f, 1.0f);
        // The overlay reads its picture from this static and draws into whatever target is bound,
        // which is why the output is bound first.
        PostEffectEngine::last_screen_color_ = source;
        effect(name)->apply();
        out_->unbind(true);
        renderer_->endScene(false);
        Picture picture(static_cast<size_t>(kGameOverlaysSize * kGameOverlaysSize));
        unsigned size = 0;
        std::unique_ptr<unsigned char[]> dds(out_->getTexture(0)->getFileInMemory(Texture::FILE_DDS, size));
        // The size expected is 128 + 64 x 64 x 4 = 16512 bytes. With no data at all the function
        // returns a black picture, so the caller's comparisons fail in an orderly way instead of
        // reading through null.
        EXPECT_TRUE(dds && size >= 128u + kGameOverlaysSize * kGameOverlaysSize * 4u);
        if (!dds) return picture;
        for (size_t i = 0; i < picture.size(); ++i) {
            // Rows of B, G, R, A after a 128-byte header.
            const unsigned char* p = dds.get() + 128 + i * 4;
            // Swaps blue and red back into place. Pixel (40, 40) is index 2600, so its bytes start
            // at 128 + 10400 = 10528.
            picture[i] = Rgb{p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f};
        }
        if (png) dump(picture, png);
        return picture;
    }
    static void dump(const Picture& picture, const char* name) {
        // Without the variable nothing is written, so the pictures are an aid for looking at and
        // no test depends on them.
        const char* folder = std::getenv("TARVISK_OVERLAY_PNG_DIR");
        if (!folder) return;
        std::vector<unsigned char> rgba;
        for (const Rgb& c : picture) {
            for (float v : {c.r, c.g, c.b}) rgba.push_back(static_cast<unsigned char>(v * 255.0f + 0.5f));
            rgba.push_back(255);
        }
        const std::string path = std::string(folder) + "/" + name + ".png";
        stbi_write_png(path.c_str(), kGameOverlaysSize, kGameOverlaysSize, 4, rgba.data(), kGameOverlaysSize * 4);
    }
    static const Rgb& centre(const Picture& p) {
        // Pixel (40, 40), not the exact middle: 32 would lie on the white cross, while 40 is
        // inside the square that spans 32 to 47, well away from its edges.
        return p[static_cast<size_t>((kGameOverlaysSize / 2 + 8) * kGameOverlaysSize + kGameOverlaysSize / 2 + 8)];
    }
    static void expectNear(const Rgb& got, const Rgb& want, const std::string& what) {
        // The tolerance is two and a half steps of an 8-bit channel, about 0.0098. It absorbs the
        // rounding of the source to bytes and of the result to bytes, but not a wrong factor.
        EXPECT_NEAR(got.r, want.r, 2.5f / 255.0f) << what;
        EXPECT_NEAR(got.g, want.g, 2.5f / 255.0f) << what;
        EXPECT_NEAR(got.b, want.b, 2.5f / 255.0f) << what;
    }
    // Mean absolute difference of two pictures over the three channels.
    static float difference(const Picture& a, const Picture& b) {
        double sum = 0.0;
        // Walks the first picture's size, so both must come from the same fixture and hold the
        // same number of pixels. A result of 0.01 means an average change of about 2.6 steps of
        // 255 per channel.
        for (size_t i = 0; i < a.size(); ++i)
            sum += std::fabs(a[i].r - b[i].r) + std::fabs(a[i].g - b[i].g) + std::fabs(a[i].b - b[i].b);
        return static_cast<float>(sum / (3.0 * a.size()));
    }

    // Being a member, the folder exists before SetUp maps the media prefix to it. It starts
    // without the overlays' textures, which is what makes the techniques fall back to the default
    // one.
    TempFolder media_{"overlay_media"};
    ref_ptr<IODirectInterface> files_;
    std::unique_ptr<RendererXBox> renderer_;
    std::unique_ptr<ResourceEngine> resources_;
    ref_ptr<AbstractRenderTarget> out_;
    // The bytes of the picture made last, in B, G, R, A order.
    std::vector<unsigned char> texels_;
    bool gl_ = false;
};

// The same with the game's own media.
class GameOverlaysShippedMediaTest : public GameOverlaysTest {
protected:
    // Points the media prefix at the source tree, so the overlays find their real noise and normal
    // maps there instead of the default texture.
    std::string mediaRoot() const override { return std::string(TARVISK_TEST_SOURCE_DIR) + "/../../Tarvisk/media"; }
};

// Ties the registry together: each effect must hand out, for forward rendering, the very technique
// object that is registered under the expected name. Of the overlays listed, just the RGB shift is
// enabled from the start.
TEST_F(GameOverlaysTest, EachOverlayOffersItsOneRegisteredTechnique) {
    if (!gl_) GTEST_SKIP() << "no GPU device: " << platform::d3d9::glStartFailure();
    struct Case {
        const char* effect;
        const char* technique;
        bool enabled;
    };
    for (const Case& c :
         {Case{"ImpactCamPostEffect", "ImpactCamPostTechnique", false},
          Case{"ImpactRgbShiftPostEffect", "ImpactRgbShiftPostTechnique", true},
          Case{"CameraShakePostEffect", "CameraShakeTechnique", false},
          Case{"CameraShotPostEffect", "CameraShotTechnique", false},
          Case{"PowerupPostEffect", "PowerupPostTechnique", false}, Case{"VideoPostEffect", "VideoTechnique", false},
          Case{"UnderWaterPostEffect", "UnderWaterPostTechnique", false},
          Case{"RewindPostEffect", "RewindTechnique", false}}) {
        SCOPED_TRACE(c.effect);
        PostEffect* e = effect(c.effect);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->GetName(), c.effect);
        auto* t = dynamic_cast<DefaultPostTechnique*>(gfx::GetTechnique(c.technique));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(e->getSupportedTechnique(Effect::TT_FORWARD), t);
        EXPECT_EQ(t->GetQuality(), QS_MEDIUM);
        EXPECT_EQ(t->GetPriority(), 0);
        EXPECT_EQ(e->isEnabled(), c.enabled);
        EXPECT_TRUE(e->needBufferAccess());
        EXPECT_FALSE(e->bindDepthBuffer());
        // Clone hands over ownership, so the copy is held by a unique_ptr and deleted at the end
        // of the round.
        std::unique_ptr<Effect> copy(e->Clone());
        EXPECT_STREQ(copy->GetName(), c.effect);
    }
    // The rewind draws with a shader of its own; every other one with the base's.
    EXPECT_TRUE(technique<RewindTechnique>("RewindTechnique")->hasRewindShader());
    // The base class's shader stays empty for the rewind, so a check of getShader() or isLoaded()
    // in the style of the others would not tell whether it can draw.
    EXPECT_FALSE(technique<RewindTechnique>("RewindTechnique")->getShader());
    for (const char* name :
         {"ImpactCamPostTechnique", "ImpactRgbShiftPostTechnique", "CameraShakeTechnique", "CameraShotTechnique",
          "PowerupPostTechnique", "VideoTechnique", "UnderWaterPostTechnique"})
        EXPECT_TRUE(technique<DefaultPostTechnique>(name)->isLoaded()) << name;
}

TEST_F(GameOverlaysTest, TheSpeedBlurIsNeverOfferedAndItsValuesFollowTheSpeed) {
    EXPECT_EQ(gfx::GetTechnique("RiderSpeedBlurTechnique"), nullptr);
    // Asking for the technique must neither create nor register it, which is why the registry is
    // looked up again afterwards.
    EXPECT_EQ(findOrCreateTechnique<RiderSpeedBlurTechnique>("RiderSpeedBlurTechnique"), nullptr);
    EXPECT_EQ(gfx::GetTechnique("RiderSpeedBlurTechnique"), nullptr);
    PostEffect* blur = effect("RiderSpeedBlurPostEffect");
    EXPECT_EQ(blur->getSupportedTechnique(Effect::TT_FORWARD), nullptr);
    RiderSpeedBlurPostEffect::rider_speed_ = 2.0f;
    EXPECT_TRUE(blur->hasImpact());
    // The effect reports an impact at this speed yet has no technique, so applying it has to be
    // harmless.
    blur->apply();
    RiderSpeedBlurTechnique t;
    EXPECT_EQ(t.GetPriority(), 10);
    // The multiplier is half the speed, capped at 0.5: a speed of 0.4 gives 0.2, while 1 and 3
    // both give 0.5.
    for (const auto& [speed, mult] : {std::pair{1.0f, 0.5f}, std::pair{3.0f, 0.5f}, std::pair{0.4f, 0.2f}}) {
        RiderSpeedBlurPostEffect::rider_speed_ = speed;
        t.update();
        EXPECT_FLOAT_EQ(t.getVeloMult(), mult) << speed;
        EXPECT_EQ(t.getCameraMotion().w, 0.0f) << "no motion source";
    }
    // The inverse is the inverse of what the renderer holds.
    const matrix_t product = t.getViewProj() * t.getInvViewProj();
    // Relies on a default matrix_t being the identity.
    matrix_t identity;
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(product.m[i], identity.m[i], 1e-4f) << i;
}

TEST_F(GameOverlaysTest, AStrongImpactBurstsThenFallsByAQuarterAFrame) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    for (const char* name : {"ImpactCamPostEffect", "ImpactRgbShiftPostEffect"}) {
        SCOPED_TRACE(name);
        const bool cam = std::string(name) == "ImpactCamPostEffect";
        float* table = cam ? ImpactCamPostEffect::impact_amount_ : ImpactRgbShiftPostEffect::impact_amount_;
        auto* t = technique<ImpactTechniqueBase>(cam ? "ImpactCamPostTechnique" : "ImpactRgbShiftPostTechnique");
        ASSERT_NE(t, nullptr);
        // The written 2 is a trigger. Begin turns it into a burst once and the frames that follow
        // run it down; if the trigger stayed in force, the burst would start at 1.5 again on each
        // frame.
        table[0] = 2.0f;
        job(1);
        EXPECT_FALSE(effect(name)->hasImpact()) << "only the viewport written";
        job(0);
        ASSERT_TRUE(effect(name)->hasImpact());
        std::vector<float> overbloom;
        for (int frame = 0; frame < 8; ++frame) {
            t->Begin();
            overbloom.push_back(t->getOverbloom());
            EXPECT_FLOAT_EQ(t->getRgbShift(), 0.5f) << "no engine clock: no decay";
            t->End();
        }
        // From 1.5 the burst loses 0.25 a frame, so it reaches zero after six steps, at the
        // seventh frame, and must then stay at zero instead of going negative.
        EXPECT_EQ(overbloom, (std::vector<float>{1.5f, 1.25f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f, 0.0f}));
        // With no current target set, the height falls back to 720.
        EXPECT_FLOAT_EQ(t->getViewportHeight(), 720.0f);
        table[0] = 0.0f;
    }
}

TEST_F(GameOverlaysTest, TheViewportHeightIsThatOfTheChainsTarget) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    auto* impact = technique<ImpactTechniqueBase>("ImpactCamPostTechnique");
    auto* shake = technique<CameraShakeTechnique>("CameraShakeTechnique");
    auto* powerup = technique<PowerupPostTechnique>("PowerupPostTechnique");
    auto* water = technique<UnderWaterPostTechnique>("UnderWaterPostTechnique");
    CameraShakePostEffect::shake_amount_[0] = 1.0f;
    for (float fraction : {0.5f, 1.0f}) {
        // The height is scaled from 720 by the viewport's share of the target and does not use the
        // target's 64 pixels: a half-height viewport gives 360.
        out_->setViewport(ViewportDesc{0.0f, 0.0f, 1.0f, fraction, 0.0f, 1.0f});
        PostEffectEngine::current_target_ = out_.get();
        impact->Begin();
        shake->begin(1.0);
        powerup->Begin();
        water->Begin();
        PostEffectEngine::current_target_ = nullptr;
        for (float height : {impact->getViewportHeight(), shake->getViewportHeight(), powerup->getViewportHeight(),
                             water->getViewportHeight()})
            EXPECT_FLOAT_EQ(height, 720.0f * fraction);
    }
    // Entries written by the test, or switched on by the under-water Begin, go back to zero,
    // because the tables outlive this test.
    CameraShakePostEffect::shake_amount_[0] = 0.0f;
    UnderWaterPostEffect::underwater_amount_[0] = 0.0f;
}

TEST_F(GameOverlaysTest, WithoutTheirShadersTheCoursesStillRunAndNothingIsDrawn) {
    // Never initialised: no shader, so nothing is drawn and no variable is touched.
    ImpactCamPostTechnique impact;
    CameraShakeTechnique shake;
    CameraShotTechnique shot;
    UnderWaterPostTechnique water;
    RewindTechnique rewind;
    job(0);
    ImpactCamPostEffect::impact_amount_[0] = 2.0f;
    impact.Begin();
    EXPECT_EQ(ImpactCamPostEffect::impact_amount_[0], 2.0f) << "no burst without the shader";
    impact.FillBuffer(nullptr, EffectParams());
    impact.decay(16.0f);
    // The decay works on the table alone and so needs no shader. From 2 the step is 2 x 0.04 =
    // 0.08, and 16 ms take off 16 x 0.08 x 0.03125 = 0.04, which leaves 1.96.
    EXPECT_LT(ImpactCamPostEffect::impact_amount_[0], 2.0f) << "the decay runs";
    EXPECT_EQ(impact.getOverbloom(), 0.0f);
    CameraShakePostEffect::shake_amount_[0] = 1.0f;
    shake.begin(3.0);
    EXPECT_EQ(shake.getTick().x, 0.0f) << "the tick stays";
    EXPECT_EQ(shake.getTickCount(0), 0u);
    // It takes a third end to finish the shake, because the strength is worked out from the time
    // of the frame before: the call at 5.1 sees the 5.0 of the previous one, which is two full
    // seconds after the start at 3.0.
    shake.end(3.0);
    shake.end(5.0);
    shake.end(5.1);
    EXPECT_EQ(CameraShakePostEffect::shake_amount_[0], 0.0f) << "ended on time";
    CameraShotPostEffect::triggerShot(0, 1.0f);
    shot.begin(1.0, 16.0f);
    EXPECT_EQ(shot.getTickCount(0), 0u);
    shot.end(1.0, 16.0f);
    shot.end(1.8, 16.0f);
    // The end compares the time of the frame before.
    shot.end(1.9, 16.0f);
    EXPECT_EQ(CameraShotPostEffect::shot_amount_[0], 0.0f) << "past its 0.7 s";
    UnderWaterPostEffect::underwater_amount_[0] = 0.3f;
    water.Begin();
    water.FillBuffer(nullptr, EffectParams());
    EXPECT_EQ(UnderWaterPostEffect::underwater_amount_[0], 0.3f) << "not latched without the shader";
    RewindPostEffect::rewind_speed_ = 1.0f;
    rewind.FillBuffer(nullptr, EffectParams());
    // Unlike the shake and the shot, whose counts stay at 0 above, the rewind counts the frame
    // even when it has nothing to draw with.
    EXPECT_EQ(rewind.getTickCount(), 1u) << "the tick advances";
    EXPECT_FALSE(rewind.hasRewindShader());
    UnderWaterPostEffect::underwater_amount_[0] = 0.0f;
    ImpactCamPostEffect::impact_amount_[0] = 0.0f;
}

TEST_F(GameOverlaysTest, TheImpactDecaysProportionallyThenLinearlyToExactlyZero) {
    // The last column follows from the formula. At 128 ms one step takes 0.04, more than the 0.001
    // left, so the result is held at zero. The RGB shift falls by 2 percent a frame for 24 frames,
    // to about 0.0616 and below the 0.0625 where its minimum step takes over, and then by 0.00125
    // a frame for 50 more: 74 together.
    struct Case {
        bool cam;
        float start;
        float frameTime;
        int framesToOff;
    };
    // 0.1 at 16 ms: steps of max(0.004, 0.01) = 0.01, 0.005 a frame; the shift's smaller step makes it last longer.
    for (const Case& c : {Case{true, 0.1f, 16.0f, 20}, Case{true, 0.001f, 128.0f, 1}, Case{false, 0.1f, 16.0f, 74}}) {
        SCOPED_TRACE(std::to_string(c.cam) + " " + std::to_string(c.start));
        float* table = c.cam ? ImpactCamPostEffect::impact_amount_ : ImpactRgbShiftPostEffect::impact_amount_;
        ImpactTechniqueBase* t =
            technique<ImpactTechniqueBase>(c.cam ? "ImpactCamPostTechnique" : "ImpactRgbShiftPostTechnique");
        table[0] = c.start;
        int frames = 0;
        // The frame limit keeps a decay that stalls from hanging the test; it would then fail on
        // the count below.
        while (table[0] > 0.0f && frames < 1000) {
            const float before = table[0];
            t->decay(c.frameTime);
            const float step = std::max(before * 0.04f, c.cam ? 0.01f : 0.0025f);
            EXPECT_FLOAT_EQ(table[0], std::max(0.0f, before - c.frameTime * step * 0.03125f)) << frames;
            ++frames;
        }
        EXPECT_EQ(frames, c.framesToOff);
        EXPECT_EQ(table[0], 0.0f);
    }
}

TEST_F(GameOverlaysTest, TheImpactSplitsTheColoursAndTheBurstBrightens) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    // A grey stays grey under any split; the burst multiplies it by 1 + 1.5.
    ImpactRgbShiftPostEffect::impact_amount_[0] = 2.0f;
    const Picture burst = applyOver("ImpactRgbShiftPostEffect", plain({0.2f, 0.1f, 0.3f}));
    expectNear(centre(burst), {0.5f, 0.25f, 0.75f}, "burst");
    // The next frame has 1.25.
    const Picture next = applyOver("ImpactRgbShiftPostEffect", plain({0.2f, 0.1f, 0.3f}));
    expectNear(centre(next), {0.45f, 0.225f, 0.675f}, "next frame");
    // On a picture: red and blue leave the white cross's edges apart.
    ImpactCamPostEffect::impact_amount_[0] = 1.0f;
    const ref_ptr<Texture2> source = pattern();
    const Picture split = applyOver("ImpactCamPostEffect", source);
    ImpactCamPostEffect::impact_amount_[0] = 0.0f;
    // The reference goes through the same effect with the amount at zero, so what differs between
    // the two pictures comes from the split and not from the path through the target.
    const Picture still = applyOver("ImpactCamPostEffect", source);
    EXPECT_GT(difference(split, still), 0.01f);
    int coloured = 0;
    for (int y = 0; y < kGameOverlaysSize; ++y) {
        const Rgb& p = split[static_cast<size_t>(y * kGameOverlaysSize + kGameOverlaysSize / 2 + 2)];
        if (std::fabs(p.r - p.b) > 0.3f) ++coloured;
    }
    EXPECT_GT(coloured, kGameOverlaysSize / 4) << "a colour fringe beside the cross";
}

TEST_F(GameOverlaysTest, AShakeTakesTheFourthPowerOfTheTimeLeft) {
    auto* t = technique<CameraShakeTechnique>("CameraShakeTechnique");
    job(1);
    // The 0.3 just starts the shake and does not scale it: one frame later the strength is 2^4 =
    // 16, and from then on it follows the clock alone.
    CameraShakePostEffect::shake_amount_[1] = 0.3f;
    // A mark on a viewport that is not shaking; the check at the end shows that running viewport 1
    // has left it alone.
    t->setTickCount(0, 7);
    // 1 ms frames from t = 5 s: after the frame of d seconds the strength is (2 - d)^4.
    const double start = 5.0;
    int frame = 0;
    for (; frame < 3000 && CameraShakePostEffect::shake_amount_[1] > 0.0f; ++frame) {
        const double now = start + frame * 0.001;
        t->begin(now);
        t->end(now);
        if (frame > 0 && CameraShakePostEffect::shake_amount_[1] > 0.0f) {
            // One frame is taken off because the strength lags by a frame. Frame 1 still has d =
            // 0, and the first frame has no earlier time to compare with, so it is left out of the
            // check.
            const double d = (frame - 1) * 0.001;
            ASSERT_NEAR(CameraShakePostEffect::shake_amount_[1], std::pow(2.0 - d, 4.0), 1e-3) << frame;
        }
    }
    // It ends once below 0.001, about 0.18 s before its two seconds are up.
    EXPECT_NEAR(frame * 0.001, 2.0 - std::pow(0.001, 0.25), 0.01);
    EXPECT_FALSE(t->isStarted(1));
    EXPECT_EQ(t->getTickCount(0), 7u) << "viewport 0 untouched";
    EXPECT_EQ(CameraShakePostEffect::shake_amount_[0], 0.0f);
    job(0);
}

TEST_F(GameOverlaysTest, AFrozenShakeKeepsItsStrengthAndTheTickWraps) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    auto* t = technique<CameraShakeTechnique>("CameraShakeTechnique");
    job(0);
    CameraShakePostEffect::shake_amount_[0] = 1.0f;
    CameraShakePostEffect::shake_paused_[0] = 1;
    // 511 is the last value of the count. Begin shows the stored count and then moves it on, so
    // the first call gives 511 and the second the wrapped 0. Without a shader the count would not
    // move at all, hence the need for a device.
    t->setTickCount(0, 511);
    t->begin(1.0);
    EXPECT_EQ(t->getTick().x, 511.0f);
    t->begin(1.5);
    EXPECT_EQ(t->getTick().x, 0.0f) << "511 then 0";
    t->end(1.5);
    EXPECT_EQ(CameraShakePostEffect::shake_amount_[0], 1.0f) << "frozen";
    // Vertical bounce: jitter z in -0.03 .. 0.07, the bounce along y.
    EXPECT_GE(t->getTick().z, -0.03f);
    // The small excess over 0.07 leaves room for float rounding at the top of the random range;
    // the same holds for the 0.05 of the horizontal bounce.
    EXPECT_LE(t->getTick().z, 0.0701f);
    EXPECT_EQ(t->getBounceDir().y, 1.0f);
    // The direction is read anew at each begin, so switching in the middle of a shake takes effect
    // on the next frame: the jitter then moves to y and the bounce to x.
    CameraShakePostEffect::horizontal_ = true;
    t->begin(1.6);
    EXPECT_GE(t->getTick().y, 0.0f);
    EXPECT_LE(t->getTick().y, 0.0501f);
    EXPECT_EQ(t->getBounceDir().x, 1.0f);
    EXPECT_EQ(t->getBounceDir().y, 0.0f);
    CameraShakePostEffect::shake_paused_[0] = 0;
    CameraShakePostEffect::shake_amount_[0] = 0.0f;
    t->end(1.6);
}

TEST_F(GameOverlaysTest, AShotFadesQuadraticallyAndEndsOnTime) {
    auto* t = technique<CameraShotTechnique>("CameraShotTechnique");
    job(2);
    CameraShotPostEffect::triggerShot(2, 1.0f);
    // Viewports 4 and -1 are not valid, and the trigger must ignore them. The check of entries 0,
    // 1 and 3 near the end shows that neither lands in a neighbour's place.
    CameraShotPostEffect::triggerShot(4, 1.0f);
    CameraShotPostEffect::triggerShot(-1, 1.0f);
    EXPECT_TRUE(effect("CameraShotPostEffect")->hasImpact());
    t->begin(10.0, 16.0f);
    EXPECT_EQ(t->getFade(2), 1.0f);
    // A shot of strength 1 lasts 0.7 s, so one begun at 10 has its end at 10.7.
    EXPECT_NEAR(t->getEndTime(2), 10.7, 1e-6);
    t->end(10.0, 16.0f);
    // (1 - 16 / 1500)^2 x 0.155 / 0.7
    EXPECT_NEAR(1.0f - CameraShotPostEffect::shot_amount_[2], 0.217f, 0.001f);
    // In numbers: 16 / 1500 is 0.01067, the square of the rest is 0.9788, and times 0.155 / 0.7
    // this gives 0.2167, so about 0.783 is left after the first frame.
    EXPECT_NEAR(1.0f - CameraShotPostEffect::shot_amount_[2], std::pow(1.0 - 16.0 / 1500.0, 2) * 0.155 / 0.7, 1e-5);
    double now = 10.0;
    int frames = 1;
    while (CameraShotPostEffect::shot_amount_[2] > 0.0f && frames < 1000) {
        now += 0.016;
        t->begin(now, 16.0f);
        t->end(now, 16.0f);
        ++frames;
    }
    // The 0.7 s are an upper bound, since the fade can use up the amount sooner. The tiny margin
    // covers the error of adding 0.016 again and again.
    EXPECT_LE(now - 10.0, 0.7 + 1e-9) << "a shot of 1 lasts at most 0.7 s";
    EXPECT_FALSE(effect("CameraShotPostEffect")->hasImpact());
    // A strength below 0.001 ends at the next end.
    CameraShotPostEffect::shot_amount_[2] = 0.0005f;
    t->end(now, 16.0f);
    EXPECT_EQ(CameraShotPostEffect::shot_amount_[2], 0.0f);
    for (int i : {0, 1, 3}) EXPECT_EQ(CameraShotPostEffect::shot_amount_[i], 0.0f) << i;
    job(0);
}

TEST_F(GameOverlaysTest, APowerUpRunsDownForTwentyOneFrames) {
    auto* t = technique<PowerupPostTechnique>("PowerupPostTechnique");
    PostEffect* e = effect("PowerupPostEffect");
    job(0);
    PowerupPostEffect::powerup_fade_[0] = 1.0f;
    // A second viewport with a value of its own, which must come through the whole run unchanged
    // because fade() works on the current viewport alone.
    PowerupPostEffect::powerup_fade_[3] = 0.5f;
    int applied = 0;
    while (e->hasImpact() && applied < 100) {
        t->fade(16.0f);
        ++applied;
        if (applied == 20) {
            EXPECT_NEAR(PowerupPostEffect::powerup_fade_[0], 0.04f, 1e-5f);
        }
    }
    // The fade loses 0.003 per millisecond, so 0.048 in a 16 ms frame. After 20 frames 1 - 0.96 =
    // 0.04 is left, which still counts as an impact; the 21st frame takes it to -0.008 and ends
    // it. The value is not clamped to zero.
    EXPECT_EQ(applied, 21);
    EXPECT_NEAR(PowerupPostEffect::powerup_fade_[0], -0.008f, 1e-5f) << "stays until written again";
    EXPECT_EQ(PowerupPostEffect::powerup_fade_[3], 0.5f) << "viewports run down apart";
    // 1 ms frames follow 1 - 0.003 t.
    PowerupPostEffect::powerup_fade_[0] = 1.0f;
    for (int ms = 1; ms <= 300; ++ms) {
        t->fade(1.0f);
        ASSERT_NEAR(PowerupPostEffect::powerup_fade_[0], 1.0f - 0.003f * ms, 1e-3f) << ms;
    }
    PowerupPostEffect::powerup_fade_[0] = 0.0f;
    PowerupPostEffect::powerup_fade_[3] = 0.0f;
}

TEST_F(GameOverlaysTest, ThePowerUpGlowsOverThePicture) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    auto* t = technique<PowerupPostTechnique>("PowerupPostTechnique");
    PowerupPostEffect::powerup_fade_[0] = 0.5f;
    const Picture glow = applyOver("PowerupPostEffect", plain({0.2f, 0.2f, 0.2f}));
    // The shader gets the value as it stood when the frame began; the running down does not show
    // in this picture.
    EXPECT_FLOAT_EQ(t->getFadeValue(), 0.5f);
    // Without a second colour buffer nothing is added from it.
    const float r = std::sqrt(2.0f) * 8.5f / kGameOverlaysSize;
    // The glow adds fade x colour x (0.5 + distance) to the picture, with the colour 0.2, 0.5,
    // 0.9. With 0.5 and 0.688 the expected result is about 0.269, 0.372 and 0.510.
    expectNear(centre(glow),
               {0.2f + 0.5f * 0.2f * (0.5f + r), 0.2f + 0.5f * 0.5f * (0.5f + r), 0.2f + 0.5f * 0.9f * (0.5f + r)},
               "glow");
    applyOver("PowerupPostEffect", pattern(), "powerup");
    PowerupPostEffect::powerup_fade_[0] = 0.0f;
}

TEST_F(GameOverlaysTest, TheVideoLookJittersItsRedSplitEveryFrame) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    PostEffect* e = effect("VideoPostEffect");
    auto* t = technique<VideoTechnique>("VideoTechnique");
    for (int i = 0; i < kFadeViewports; ++i) {
        job(i);
        EXPECT_FALSE(e->hasImpact()) << i;
    }
    // A single switch for all viewports, unlike the tables of the other overlays, so the loop
    // expects an impact at each index.
    VideoPostEffect::active_ = true;
    for (int i = 0; i < kFadeViewports; ++i) {
        job(i);
        EXPECT_TRUE(e->hasImpact()) << i;
    }
    job(0);
    EXPECT_GE(t->getChromAberr().y, 0.0f);
    EXPECT_LE(t->getChromAberr().y, 0.5f);
    std::vector<float> xs;
    for (int frame = 0; frame < 5; ++frame) {
        t->Begin();
        xs.push_back(t->getChromAberr().x);
        EXPECT_GE(xs.back(), 0.0f);
        EXPECT_LE(xs.back(), 0.48f);
    }
    // After sorting, the ends are the smallest and largest values, so the check below fails only
    // if all five frames drew the same number.
    std::sort(xs.begin(), xs.end());
    EXPECT_NE(xs.front(), xs.back()) << "a new value each frame";
    const ref_ptr<Texture2> source = pattern();
    PostEffectEngine::last_screen_color_ = source;
    const Picture looked = applyOver("VideoPostEffect", source, "video");
    const Picture plainBlit = applyOver("VideoPostEffect", plain({0.4f, 0.5f, 0.6f}));
    expectNear(centre(plainBlit), {0.4f, 0.5f, 0.6f}, "a plain picture stays as it is");
    // The same source drawn again must not give the same picture, because the split has been drawn
    // anew in between.
    EXPECT_GT(difference(looked, applyOver("VideoPostEffect", source)), 0.0f);
}

TEST_F(GameOverlaysTest, UnderWaterLatchesItsViewportAndTintsTowardsTheSea) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    auto* t = technique<UnderWaterPostTechnique>("UnderWaterPostTechnique");
    PostEffect* e = effect("UnderWaterPostEffect");
    UnderWaterPostEffect::underwater_amount_[1] = 0.3f;
    job(0);
    EXPECT_FALSE(e->hasImpact());
    job(1);
    ASSERT_TRUE(e->hasImpact());
    const float depth = 0.5f;
    const ref_ptr<Texture2> depthPicture = plain({depth, depth, depth});
    PostEffectEngine::last_screen_depth_ = depthPicture;
    const Rgb c{0.8f, 0.6f, 0.2f};
    // Sets a known starting point for the intensity, which otherwise depends on the frames run
    // before.
    t->setIntensity(0.0f);
    const Picture tinted = applyOver("UnderWaterPostEffect", plain(c));
    // Any amount above zero counts as being under water: the written 0.3 becomes a full 1 once the
    // overlay has been drawn.
    EXPECT_EQ(UnderWaterPostEffect::underwater_amount_[1], 1.0f) << "latched on";
    EXPECT_EQ(UnderWaterPostEffect::underwater_amount_[0], 0.0f);
    // The tint grows with depth: 0.3 + 0.4 x 0.5 = 0.5, halfway to the sea colour. The source 0.8,
    // 0.6, 0.2 therefore ends at 0.425, 0.45, 0.3.
    const float k = 0.3f + 0.4f * depth;
    expectNear(centre(tinted), {c.r + k * (0.05f - c.r), c.g + k * (0.3f - c.g), c.b + k * (0.4f - c.b)}, "tint");
    UnderWaterPostEffect::underwater_amount_[1] = 0.0f;
    job(0);
}

TEST_F(GameOverlaysTest, TheUnderWaterIntensityTurnsAtOneAndAtZero) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    auto* t = technique<UnderWaterPostTechnique>("UnderWaterPostTechnique");
    EXPECT_FALSE(t->isIntensityFalling());
    // Starts just beyond the upper end, so the very next Begin has to turn the course round and
    // step down; the negative value below does the same at the lower end.
    t->setIntensity(1.004f);
    t->Begin();
    EXPECT_TRUE(t->isIntensityFalling());
    EXPECT_LE(t->getIntensity(), 1.004f);
    t->setIntensity(-0.002f);
    t->Begin();
    EXPECT_FALSE(t->isIntensityFalling());
    EXPECT_GE(t->getIntensity(), -0.002f);
    float low = 1.0f, high = 0.0f;
    bool turned = false;
    for (int frame = 0; frame < 3000; ++frame) {
        const bool before = t->isIntensityFalling();
        t->Begin();
        turned = turned || before != t->isIntensityFalling();
        low = std::min(low, t->getIntensity());
        high = std::max(high, t->getIntensity());
    }
    EXPECT_TRUE(turned);
    // The course turns only after it has passed an end, so it may overshoot slightly. The bounds
    // of 0.01 allow for that but not for a course that runs on.
    EXPECT_GE(low, -0.01f);
    EXPECT_LE(high, 1.01f);
    UnderWaterPostEffect::underwater_amount_[0] = 0.0f;
}

TEST_F(GameOverlaysTest, RewindShowsTheDirectionOnceAndLeavesTheCallersSpeed) {
    auto* t = technique<RewindTechnique>("RewindTechnique");
    PostEffect* e = effect("RewindPostEffect");
    EXPECT_FALSE(e->hasImpact());
    RewindPostEffect::rewind_speed_ = std::nanf("");
    // Holds because the test is for being different from 0, and a NaN compares unequal to
    // everything.
    EXPECT_TRUE(e->hasImpact()) << "a NaN is not 0";
    RewindPostEffect::rewind_speed_ = -2.0f;
    ASSERT_TRUE(e->hasImpact());
    t->advance(16.0f);
    // For the speed of -2 the first frame carries the direction flag in y and the size of the
    // speed, without its sign, in z. The flag is gone on the second frame while the size stays.
    // The w part is the frame time x 0.01, so 16 ms give 0.16.
    EXPECT_EQ(t->getTick().y, 1.0f);
    EXPECT_EQ(t->getTick().z, 2.0f);
    EXPECT_FLOAT_EQ(t->getTick().w, 0.16f);
    EXPECT_EQ(RewindPostEffect::rewind_speed_, -2.0f) << "the caller's value is its own";
    t->advance(16.0f);
    EXPECT_EQ(t->getTick().y, 0.0f);
    EXPECT_EQ(t->getTick().z, 2.0f);
    EXPECT_GE(t->getParams().z, 0.0f);
    EXPECT_LT(t->getParams().z, 1.0f);
    EXPECT_GE(t->getNoiseIndex(), 0);
    EXPECT_LT(t->getNoiseIndex(), RewindTechnique::kNoiseFrames);
    // Here too the stored count is shown before it moves on, and it wraps after 511.
    t->setTickCount(511);
    t->advance(16.0f);
    EXPECT_EQ(t->getTick().x, 511.0f);
    t->advance(16.0f);
    EXPECT_EQ(t->getTick().x, 0.0f) << "511 then 0";
}

TEST_F(GameOverlaysTest, APausedRewindHoldsItsNoiseFrameAndALoadKeepsFourFrames) {
    auto* t = technique<RewindTechnique>("RewindTechnique");
    RewindPostEffect::rewind_paused_ = 1;
    // The speed is still 0, so the pause alone is enough to keep the overlay on.
    EXPECT_TRUE(effect("RewindPostEffect")->hasImpact());
    const unsigned tick = t->getTickCount();
    const int frame = t->getNoiseIndex();
    for (int i = 0; i < 5; ++i) t->advance(16.0f);
    // While paused, a fixed 0.1 stands in for the speed, and both the noise frame and the count
    // hold still over the five calls.
    EXPECT_EQ(t->getTick().z, 0.1f);
    EXPECT_EQ(t->getNoiseIndex(), frame);
    EXPECT_EQ(t->getTickCount(), tick);
    EXPECT_EQ(t->getNoiseTextureCount(), 4u);
    // Loading a second time must replace the four frames. If they were added to the old ones the
    // count would be 8 and the noise index would no longer cover them.
    t->Init();
    EXPECT_EQ(t->getNoiseTextureCount(), 4u) << "a new load replaces the frames";
    RewindPostEffect::rewind_paused_ = 0;
}

TEST_F(GameOverlaysShippedMediaTest, EveryOverlayChangesThePicture) {
    if (!gl_) GTEST_SKIP() << "no GPU device";
    PostEffectEngine::last_screen_depth_ = plain({0.9f, 0.9f, 0.9f});
    // Must be the last picture made before the loop below: that loop reads the fixture's bytes,
    // which the depth picture above has filled as well.
    const ref_ptr<Texture2> source = pattern();
    // The picture as made, from its texels (B, G, R, A).
    Picture original;
    for (size_t i = 0; i + 3 < texels_.size(); i += 4)
        original.push_back(Rgb{texels_[i + 2] / 255.0f, texels_[i + 1] / 255.0f, texels_[i] / 255.0f});
    dump(original, "source");
    struct Case {
        const char* effect;
        const char* png;
        std::function<void()> start;
    };
    auto* shake = technique<CameraShakeTechnique>("CameraShakeTechnique");
    auto* shot = technique<CameraShotTechnique>("CameraShotTechnique");
    const Case cases[] = {
        {"ImpactRgbShiftPostEffect", "impact_rgb_shift", [] { ImpactRgbShiftPostEffect::impact_amount_[0] = 0.8f; }},
        {"ImpactCamPostEffect", "impact_cam", [] { ImpactCamPostEffect::impact_amount_[0] = 0.8f; }},
        {"UnderWaterPostEffect", "underwater", [] { UnderWaterPostEffect::underwater_amount_[0] = 1.0f; }},
        {"CameraShakePostEffect", "shake",
         [shake] {
             // A strong shake and a fixed count, so that the picture is clearly displaced and does
             // not depend on how many frames ran before.
             CameraShakePostEffect::shake_amount_[0] = 8.0f;
             shake->setTickCount(0, 1);
         }},
        {"CameraShotPostEffect", "shot",
         [shot] {
             CameraShotPostEffect::triggerShot(0, 1.0f);
             shot->setTickCount(0, 3);
         }},
        {"RewindPostEffect", "rewind", [] { RewindPostEffect::rewind_speed_ = -1.0f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        c.start();
        // Each effect is started just before it is applied. Earlier overlays may still be active,
        // but applyOver() draws only the one named, so they do not mix.
        ASSERT_TRUE(effect(c.effect)->hasImpact());
        const Picture drawn = applyOver(c.effect, source, c.png);
        // The comparison is with the bytes of the source and not with a read-back, so the margin
        // of 0.01 has to lie above the rounding to 8 bits.
        EXPECT_GT(difference(drawn, original), 0.01f);
    }
    ImpactRgbShiftPostEffect::impact_amount_[0] = 0.0f;
    ImpactCamPostEffect::impact_amount_[0] = 0.0f;
    UnderWaterPostEffect::underwater_amount_[0] = 0.0f;
    CameraShakePostEffect::shake_amount_[0] = 0.0f;
    CameraShotPostEffect::shot_amount_[0] = 0.0f;
}

TEST_F(GameOverlaysTest, BrokenOverlayTexturesGiveTheDefaultTextureSaidOnce) {
    // Only the first byte is 255 and the rest are zero, so the picture is not really white. That
    // does not matter here: it just has to decode.
    const unsigned char white[4 * 4 * 4] = {255};
    std::filesystem::create_directories(media_.root() / "terrain");
    const std::string good = (media_.root() / "terrain" / "good.png").string();
    ASSERT_NE(stbi_write_png(good.c_str(), 4, 4, 4, white, 16), 0);
    std::ifstream in(good, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Half of a valid file: it begins like a PNG and then breaks off. Together with the text file
    // and the missing one this covers three different ways to fail.
    std::ofstream(media_.root() / "terrain" / "cut.png", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    std::ofstream(media_.root() / "terrain" / "text.jpg") << "this is not an image";
    ref_ptr<Texture> loaded = overlay_support::loadTexture("terrain/good.png");
    ASSERT_TRUE(loaded);
    // The intact file guards the rest of the test: if nothing at all could be loaded from the
    // folder, the failures below would prove nothing.
    EXPECT_FALSE(resources_->isDefaultTexture(loaded.get()));
    for (const char* name : {"terrain/cut.png", "terrain/text.jpg", "terrain/missing.png"}) {
        SCOPED_TRACE(name);
        LogCapture log;
        // Three loads of one name must give the default texture each time, never null, but leave a
        // single message in the log, since the failure is remembered by name.
        for (int i = 0; i < 3; ++i) {
            ref_ptr<Texture> texture = overlay_support::loadTexture(name);
            ASSERT_TRUE(texture);
            EXPECT_TRUE(resources_->isDefaultTexture(texture.get()));
        }
        EXPECT_EQ(log.count(std::string("\"") + name + "\" did not load"), 1u);
    }
    // The overlays' own textures, absent from this folder, are the default one.
    auto* cam = technique<ImpactCamPostTechnique>("ImpactCamPostTechnique");
    ASSERT_TRUE(cam && cam->getNoiseTexture());
    // A texture must be there on any device, but whether it is the default one is checked only on
    // the GPU device.
    EXPECT_TRUE(resources_->isDefaultTexture(cam->getNoiseTexture().get()) || !gl_);
}

TEST_F(GameOverlaysShippedMediaTest, EveryOverlayTextureIsShipped) {
    LogCapture log;
    // The names must match the files exactly, including the upper-case extension of the last one,
    // which matters on file systems that tell case apart.
    for (const char* name : {"terrain/perlin.png", "terrain/noise.jpg", "terrain/vhs_noise1.png",
                             "terrain/vhs_noise2.png", "terrain/vhs_noise3.png", "terrain/vhs_noise4.png",
                             "terrain/water/water_normal1.jpg", "terrain/macro_detail_normal.PNG"}) {
        ref_ptr<Texture> texture = overlay_support::loadTexture(name);
        ASSERT_TRUE(texture) << name;
        EXPECT_FALSE(resources_->isDefaultTexture(texture.get())) << name;
    }
    EXPECT_EQ(log.count("did not load"), 0u);
    auto* water = technique<UnderWaterPostTechnique>("UnderWaterPostTechnique");
    // Checks the texture the technique took when it was initialised, and not just that the file
    // can be loaded by name.
    EXPECT_FALSE(resources_->isDefaultTexture(water->getWaterNormalTexture().get()));
}

}  // namespace
