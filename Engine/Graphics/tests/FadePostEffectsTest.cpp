// The fading overlays drawn on the GPU device: the gray-out and the flash
// checked on the pixels read back against their formulas, and the fades of
// the flash and the shutter stepped frame by frame.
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
#include "Renderer/Texture2.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/techniques/post/FadePostEffects.h"

namespace {

// Targets are square at this size, so a readback holds at least 16 * 16 * 4 = 1024 bytes of texels
// after its header. The whole image has one colour, so a small target is enough.
constexpr int kFadePostEffectsSize = 16;

// Builds a renderer and a fresh set of registered effects for each test. The amounts the effects
// work from sit in static tables with one slot per viewport, so they outlive the renderer and a
// test can write them directly.
class FadePostEffectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Effect::setEffectType(Effect::TT_FORWARD);
        gfx::Shutdown();
        ref_ptr<IODirectInterface> files = createPlainIOEngine();
        // The mapping goes in before the renderer starts, so that paths under this prefix resolve
        // to the media folder, found relative to the test source directory.
        IOEngine::getInstance()->addInterfaceMapping(IOInterfaceMappingDesc(
            "korvanemedia:/", std::string(TARVISK_TEST_SOURCE_DIR) + "/../../Korvane/media/", files, 0));
        renderer_ = std::make_unique<RendererXBox>();
        ASSERT_TRUE(renderer_->initialize(kFadePostEffectsSize, kFadePostEffectsSize, nullptr, false, 1024,
                                          AbstractRenderer::TEXTURE_QUALITY_HIGH, false, false, false));
        gfx::SetEffectTechniqueQualityType(QS_MEDIUM);
        // The fixture keeps no pointer to the effects. Tests look them up, and their techniques,
        // by name once Init has run.
        gfx::Register(new GrayPostEffect());
        gfx::Register(new CameraFlashPostEffect());
        gfx::Register(new CamShutDownPostEffect());
        gfx::Init();
        source_ = makeTarget("fade_source");
        out_ = makeTarget("fade_out");
        ASSERT_TRUE(source_ && out_);
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after a fatal assertion in SetUp, so the tools may not
        // exist yet. Index 0 is put back because some tests draw without choosing a viewport
        // first.
        if (Effect::Tools()) Effect::Tools()->setCurrentJobIndex(0);
        // This static would otherwise still refer to the source target's texture after the test.
        // It and both targets are let go before the renderer that created them.
        PostEffectEngine::last_screen_color_ = nullptr;
        source_ = nullptr;
        out_ = nullptr;
        gfx::Shutdown();
        renderer_.reset();
        IOEngine::deleteInstance();
        std::fill(std::begin(GrayPostEffect::gray_amount_), std::end(GrayPostEffect::gray_amount_), 0.0f);
    }
    // Returns null both when the renderer gives no target and when create refuses the description;
    // SetUp asserts on the result.
    ref_ptr<AbstractRenderTarget> makeTarget(const char* name) {
        RenderTargetDesc desc(name);
        desc.width = kFadePostEffectsSize;
        desc.height = kFadePostEffectsSize;
        desc.has_depth = false;
        desc.resolve = true;
        ref_ptr<AbstractRenderTarget> t = renderer_->createRenderTarget();
        return t && t->create(desc) ? t : nullptr;
    }
    // Applies the effect over a source of one colour; the centre pixel of the result in 0..255.
    void applyOver(const char* effect, const float rgb[3], int got[3]) {
        renderer_->beginScene();
        source_->bind(false);
        source_->clear(rgb[0], rgb[1], rgb[2], 1.0f);
        source_->unbind(true);
        out_->bind(false);
        // Black serves as a marker: if the effect drew nothing, the pixel would read 0, 0, 0,
        // which is far from what any of the colours used here should give.
        out_->clear(0.0f, 0.0f, 0.0f, 1.0f);
        // The effect takes its input picture from this static, so it is set before apply, and only
        // after the source has been unbound as a render target.
        PostEffectEngine::last_screen_color_ = source_->getTexture(0);
        static_cast<PostEffect*>(gfx::GetEffect(effect))->apply();
        out_->unbind(true);
        renderer_->endScene(false);
        // Render-target texels come back in DDS form: a 128-byte header, rows of B, G, R, A.
        unsigned size = 0;
        std::unique_ptr<unsigned char[]> dds(out_->getTexture(0)->getFileInMemory(Texture::FILE_DDS, size));
        ASSERT_TRUE(dds && size >= 128u + kFadePostEffectsSize * kFadePostEffectsSize * 4u);
        // Row 8, column 8: 128 + (8 * 16 + 8) * 4 = byte 672. The rows are taken as tightly
        // packed.
        const unsigned char* p =
            dds.get() + 128 + ((kFadePostEffectsSize / 2) * kFadePostEffectsSize + kFadePostEffectsSize / 2) * 4;
        // Swaps the stored B, G, R order so that got lines up with the rgb argument channel by
        // channel.
        got[0] = p[2];
        got[1] = p[1];
        got[2] = p[0];
    }
    // The job index picks the viewport slot that hasImpact and fade work on.
    static void job(int index) { Effect::Tools()->setCurrentJobIndex(index); }
    template <class T>
    static T* technique(const char* name) {
        // Gives null when the registered technique is of another type, unlike the unchecked cast
        // in effect below.
        return dynamic_cast<T*>(gfx::GetTechnique(name));
    }
    static PostEffect* effect(const char* name) { return static_cast<PostEffect*>(gfx::GetEffect(name)); }

    std::unique_ptr<RendererXBox> renderer_;
    ref_ptr<AbstractRenderTarget> source_, out_;
};

TEST_F(FadePostEffectsTest, EachOverlayOffersItsOneRegisteredTechnique) {
    ASSERT_EQ(platform::d3d9::deviceKind(renderer_->getDevice()), platform::d3d9::DeviceKind::Gl)
        << platform::d3d9::glStartFailure();
    struct Case {
        const char* effect;
        const char* technique;
        ETechniqueQualityType quality;
        // Compared with isLoaded. The shutter is the odd one out: it is not loaded and needs no
        // buffer access, so its test steps and reads the value and never applies the effect.
        bool drawsItself;
        bool bufferAccess;
    };
    for (const Case& c : {Case{"GrayPostEffect", "GrayPostTechnique", QS_MEDIUM, true, true},
                          Case{"CameraFlashPostEffect", "CameraFlashPostTechnique", QS_MEDIUM, true, true},
                          Case{"CamShutDownPostEffect", "CamShutDownTechnique", QS_ALL, false, false}}) {
        PostEffect* e = effect(c.effect);
        ASSERT_NE(e, nullptr) << c.effect;
        EXPECT_STREQ(e->GetName(), c.effect);
        auto* t = dynamic_cast<DefaultPostTechnique*>(gfx::GetTechnique(c.technique));
        ASSERT_NE(t, nullptr) << c.technique;
        // Both routes must reach the same object: the effect's choice for forward rendering and
        // the lookup by technique name.
        EXPECT_EQ(e->getSupportedTechnique(Effect::TT_FORWARD), t) << c.effect;
        EXPECT_EQ(t->GetQuality(), c.quality) << c.technique;
        EXPECT_EQ(t->GetPriority(), 0) << c.technique;
        EXPECT_EQ(t->isLoaded(), c.drawsItself) << c.technique;
        EXPECT_EQ(e->needBufferAccess(), c.bufferAccess) << c.effect;
        EXPECT_FALSE(e->bindDepthBuffer()) << c.effect;
        std::unique_ptr<Effect> copy(e->Clone());
        EXPECT_STREQ(copy->GetName(), c.effect);
    }
}

TEST_F(FadePostEffectsTest, GrayIsAppliedPerViewportAndMixesTowardsTheLuminance) {
    // Different amounts in two slots show that hasImpact follows the current job index. Index 0 is
    // selected last because the drawing below uses that slot.
    GrayPostEffect::gray_amount_[0] = 0.5f;
    GrayPostEffect::gray_amount_[1] = 0.0f;
    job(1);
    EXPECT_FALSE(effect("GrayPostEffect")->hasImpact());
    job(0);
    ASSERT_TRUE(effect("GrayPostEffect")->hasImpact());
    const float rgb[3] = {0.8f, 0.2f, 0.4f};
    // For this colour y is about 0.402. At amount 0.5 red becomes 0.8 + 0.5 * (0.402 - 0.8) =
    // 0.601, or about 153; at 1.0 all channels meet at about 103.
    const float y = 0.299f * rgb[0] + 0.587f * rgb[1] + 0.114f * rgb[2];
    // The amount above 1 reaches the technique unchanged, but the picture must stop at full gray.
    // Without that limit red would come out near 99 instead of 103, outside the tolerance of 2.
    for (float amount : {0.5f, 1.0f, 1.035f}) {
        GrayPostEffect::gray_amount_[0] = amount;
        int got[3];
        applyOver("GrayPostEffect", rgb, got);
        auto* t = technique<GrayPostTechnique>("GrayPostTechnique");
        ASSERT_TRUE(t && t->getAmount() && t->getAmount()->get());
        EXPECT_FLOAT_EQ(*t->getAmount()->get(), amount);
        const float a = std::min(amount, 1.0f);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(got[c], (rgb[c] + a * (y - rgb[c])) * 255.0f, 2.0) << "channel " << c << " at " << amount;
    }
}

TEST_F(FadePostEffectsTest, TheFlashWashesTheImageTowardsWhiteByItsValue) {
    const float rgb[3] = {0.2f, 0.4f, 0.6f};
    for (float v : {1.0f, 0.5f, 0.25f}) {
        // At 0.5 red goes from 0.2 to 0.2 + 0.5 * 0.8 = 0.6, or 153; at 1.0 every channel is 255
        // whatever the source.
        CameraFlashPostEffect::flash_value_[0] = v;
        int got[3];
        applyOver("CameraFlashPostEffect", rgb, got);
        auto* t = technique<CameraFlashPostTechnique>("CameraFlashPostTechnique");
        EXPECT_FLOAT_EQ(t->getFadeValue(), v) << "no engine clock: no time passes";
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(got[c], (rgb[c] + v * (1.0f - rgb[c])) * 255.0f, 2.0) << "channel " << c << " at " << v;
    }
}

TEST_F(FadePostEffectsTest, ATriggeredFlashFadesWithTheSineDecayUnlessHeld) {
    PostEffect* flash = effect("CameraFlashPostEffect");
    auto* t = technique<CameraFlashPostTechnique>("CameraFlashPostTechnique");
    for (int i = 0; i < kFadeViewports; ++i) {
        job(i);
        EXPECT_FALSE(flash->hasImpact()) << "never triggered: viewport " << i;
        EXPECT_FALSE(CameraFlashPostEffect::flash_hold_[i]) << i;
    }
    CameraFlashPostEffect::triggerFlash(2);
    for (int i = 0; i < kFadeViewports; ++i) {
        job(i);
        EXPECT_EQ(flash->hasImpact(), i == 2) << i;
    }
    job(2);
    CameraFlashPostEffect::flash_hold_[2] = true;
    // A held flash must not move at all, hence the exact comparison after three frames.
    for (int frame = 0; frame < 3; ++frame) t->fade(50.0f);
    EXPECT_EQ(CameraFlashPostEffect::flash_value_[2], 1.0f);
    CameraFlashPostEffect::flash_hold_[2] = false;
    t->fade(50.0f);
    // The step is 50 * 0.03125 * sin(1) * 0.35, about 0.460, which leaves about 0.540. The two
    // constants multiply to 0.0109375 per ms, the rate in the closed-form test.
    EXPECT_FLOAT_EQ(CameraFlashPostEffect::flash_value_[2], 1.0f - 50.0f * 0.03125f * std::sin(1.0f) * 0.35f);
    int frames = 0;
    // The frame limit turns a fade that never ends into a failed check instead of a hang.
    while (flash->hasImpact() && frames < 10000) {
        t->fade(50.0f);
        ++frames;
    }
    // Near zero the sine is almost the value itself, so a 50 ms step only scales it by about 0.45.
    // Reaching exactly 0 therefore takes a cut-off as well as the decay.
    EXPECT_EQ(CameraFlashPostEffect::flash_value_[2], 0.0f) << "after " << frames << " frames";
    // A slot at -1 was never triggered and a slot at 0 has finished; neither has impact.
    EXPECT_EQ(CameraFlashPostEffect::flash_value_[1], -1.0f) << "other viewports untouched";
}

// dv/dt = -0.0109375 sin v has tan(v / 2) = tan(v0 / 2) e^(-0.0109375 t). Each frame steps with the sine at its
// start, so a course departs from the curve in proportion to the frame length: from full strength 1 ms frames
// stay within 2e-3 of it (1.7e-3 at most), quarter-millisecond frames within 5e-4, a weaker flash within 1e-3.
TEST_F(FadePostEffectsTest, ShortFramesFollowTheFlashsClosedForm) {
    auto* t = technique<CameraFlashPostTechnique>("CameraFlashPostTechnique");
    job(1);
    // The tables are shared: put back on every way out.
    struct Restore {
        // These initialisers read the tables when restore is constructed, so it has to be declared
        // before the first write to slot 1. The destructor also runs when ASSERT_NEAR leaves the
        // test early.
        float value = CameraFlashPostEffect::flash_value_[1];
        bool held = CameraFlashPostEffect::flash_hold_[1];
        ~Restore() {
            CameraFlashPostEffect::flash_value_[1] = value;
            CameraFlashPostEffect::flash_hold_[1] = held;
            job(0);
        }
    } restore;
    CameraFlashPostEffect::flash_hold_[1] = false;
    struct Case {
        double start;
        float frame;
        double tolerance;
    };
    for (const Case& c : {Case{1.0, 1.0f, 2e-3}, Case{1.0, 0.25f, 5e-4}, Case{0.4, 1.0f, 1e-3}}) {
        SCOPED_TRACE(testing::Message() << c.start << " with frames of " << c.frame << " ms");
        CameraFlashPostEffect::flash_value_[1] = static_cast<float>(c.start);
        // Every case covers 400 ms, in 400 or 1600 frames. By then the curve is near 0.014 from
        // full strength and 0.005 from 0.4, so it is still above zero.
        const int frames = static_cast<int>(400.0f / c.frame);
        for (int k = 1; k <= frames; ++k) {
            t->fade(c.frame);
            const double ms = k * static_cast<double>(c.frame);
            // After the first 1 ms frame from 1.0 the curve gives about 0.99082 and the stepped
            // value is about 0.99080.
            const double expected = 2.0 * std::atan(std::tan(c.start / 2.0) * std::exp(-0.0109375 * ms));
            ASSERT_NEAR(CameraFlashPostEffect::flash_value_[1], expected, c.tolerance) << ms << " ms";
        }
    }
}

TEST_F(FadePostEffectsTest, ANearlyFadedFlashEndsAtZeroOnTheNextFrame) {
    job(0);
    // The sine step alone would take off only 16 * 0.0109375 = 17.5 percent and leave about
    // 0.0004, so an exact zero shows the cut-off at work.
    CameraFlashPostEffect::flash_value_[0] = 0.0005f;
    ASSERT_TRUE(effect("CameraFlashPostEffect")->hasImpact());
    technique<CameraFlashPostTechnique>("CameraFlashPostTechnique")->fade(16.0f);
    EXPECT_EQ(CameraFlashPostEffect::flash_value_[0], 0.0f);
    EXPECT_FALSE(effect("CameraFlashPostEffect")->hasImpact());
}

TEST_F(FadePostEffectsTest, TheShutterRunsToExactlyItsEndAndStays) {
    PostEffect* shut = effect("CamShutDownPostEffect");
    auto* t = technique<CamShutDownTechnique>("CamShutDownTechnique");
    job(0);
    // The idle value 2 lies outside the 0 to 1 range the shutter runs through, so it cannot be
    // confused with either end.
    EXPECT_EQ(CamShutDownPostEffect::shutdown_value_[0], 2.0f);
    EXPECT_FALSE(shut->hasImpact());
    struct Case {
        bool closing;
        float start;
        float end;
    };
    // The step is proportional to the sine of the value, so a run starting at 0 would never move;
    // the rising one starts at 0.01.
    for (const Case& c : {Case{false, 0.01f, 1.0f}, Case{true, 1.0f, 0.0f}}) {
        CamShutDownPostEffect::setShutDown(0, c.closing);
        EXPECT_EQ(CamShutDownPostEffect::shutdown_value_[0], c.start) << c.closing;
        EXPECT_EQ(CamShutDownPostEffect::shutdown_closing_[0], c.closing);
        t->fade(50.0f);
        const float step = 50.0f * 0.03125f * std::sin(c.start) * 0.1f;
        EXPECT_FLOAT_EQ(CamShutDownPostEffect::shutdown_value_[0], c.closing ? c.start - step : c.start + step);
        // From 0.01 at 50 ms a frame the first step is about 0.0016.
        if (!c.closing) {
            EXPECT_NEAR(CamShutDownPostEffect::shutdown_value_[0] - c.start, 0.0016f, 0.0001f);
        }
        // The end is compared exactly. A rising step near 1 is about 0.13 and would overshoot,
        // while a falling one shrinks with the value, so both ends need the value set to the
        // limit.
        for (int frame = 0; frame < 5000 && CamShutDownPostEffect::shutdown_value_[0] != c.end; ++frame) t->fade(50.0f);
        EXPECT_EQ(CamShutDownPostEffect::shutdown_value_[0], c.end) << c.closing;
        t->fade(50.0f);
        t->FillBuffer(nullptr, EffectParams());
        EXPECT_EQ(t->getCurrent(), c.end) << "it stays";
        // Unlike the flash, the shutter keeps its impact at both ends, even at 0.
        EXPECT_TRUE(shut->hasImpact()) << c.closing;
    }
}

TEST_F(FadePostEffectsTest, ViewportNumbersOutsideTheTablesChangeNothing) {
    CameraFlashPostEffect::triggerFlash(4);
    CameraFlashPostEffect::triggerFlash(-1);
    CamShutDownPostEffect::setShutDown(7, true);
    // Every slot is checked, so a bad number that was wrapped or clamped onto a valid viewport
    // would show up too.
    for (int i = 0; i < kFadeViewports; ++i) {
        EXPECT_EQ(CameraFlashPostEffect::flash_value_[i], -1.0f) << i;
        EXPECT_EQ(CamShutDownPostEffect::shutdown_value_[i], 2.0f) << i;
    }
}

}  // namespace
