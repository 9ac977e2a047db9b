// The depth of field on the GPU device: its per-viewport tables and the
// threshold that starts and stops it, the half sizes and constants of its
// targets, the camera's planes in the high-quality pass, and a picture whose
// near half stays sharp while the far half is blurred.
#include "Graphics/gfx/techniques/post/DepthOfField.h"
#include "PostChainFixture.h"

namespace {

class DepthOfFieldTest : public PostChainFixture {
protected:
    // Starts the chain with this one effect at the given size. medium, high and the effect lookups
    // are used after it, so each test calls it first. The picture test calls it once per quality.
    void open(int width, int height) { start(width, height, {new DepthOfField()}); }
    // The strength and parameter tables are static and outlive a test's chain, so they are reset
    // here. Otherwise a strength left by one test would make the effect work in the next, and the
    // test of the starting values would depend on the order of the run.
    void TearDown() override {
        DepthOfField::resetViewports();
        PostChainFixture::TearDown();
    }
    DepthOfFieldTechnique* medium() { return technique<DepthOfFieldTechnique>(DepthOfField::kTechniqueName); }
    DepthOfFieldHighQualityTechnique* high() {
        return technique<DepthOfFieldHighQualityTechnique>(DepthOfField::kHighQualityTechniqueName);
    }
    // Runs the selected technique's Begin alone, as the chain does before drawing.
    static void begin(Technique* t) { t->Begin(); }
};

// The tables take viewports 0 to 3: index 4, one past the end, and -1 are both refused with false
// rather than written.
TEST_F(DepthOfFieldTest, BothTechniquesAreOfferedAndTheTablesStartReset) {
    open(64, 32);
    ASSERT_TRUE(medium() && high());
    EXPECT_EQ(medium()->GetQuality(), QS_MEDIUM);
    EXPECT_EQ(high()->GetQuality(), QS_HIGH);
    EXPECT_EQ(effect(DepthOfField::kName)->getSupportedTechnique(Effect::TT_FORWARD), medium());
    for (int v = 0; v < kPostViewports; ++v) {
        EXPECT_EQ(DepthOfField::viewport_strength_[v], 0.0f);
        EXPECT_EQ(DepthOfField::viewport_params_[v].y, 5.0f);
        EXPECT_EQ(DepthOfField::viewport_params_[v].z, 160.0f);
    }
    EXPECT_FALSE(DepthOfField::setViewportStrength(4, 1.0f));
    EXPECT_FALSE(DepthOfField::setViewportStrength(-1, 1.0f));
}

TEST_F(DepthOfFieldTest, WorksAboveTheThresholdPerViewportAndStopsOneFrameAfterTheStrengthFalls) {
    open(64, 32);
    struct Case {
        float strength, paramsW;
        bool works;
    };
    // The threshold is 0.05 and is itself too low: 0.05 does not start the effect, 0.0501 does.
    // Either value is enough alone, the strength asked for now or the w of the parameters, which
    // holds the strength of the frame before.
    for (const Case& c :
         {Case{0.05f, 0.0f, false}, Case{0.0501f, 0.0f, true}, Case{0.0f, 0.05f, false}, Case{0.0f, 0.0501f, true}}) {
        DepthOfField::viewport_strength_[2] = c.strength;
        DepthOfField::viewport_params_[2].w = c.paramsW;
        job(2);
        EXPECT_EQ(effect(DepthOfField::kName)->hasImpact(), c.works) << c.strength << " " << c.paramsW;
        // Viewport 2 still holds its values here, so a true answer would mean that the effect read
        // the wrong viewport's entry.
        job(1);
        EXPECT_FALSE(effect(DepthOfField::kName)->hasImpact()) << "the other viewport keeps its own strength";
    }
    job(4);
    EXPECT_FALSE(effect(DepthOfField::kName)->hasImpact()) << "outside the tables";

    job(0);
    // Begin hands the shader the old w and then stores the present strength there. The first Begin
    // therefore gives the shader 0 and leaves 0.8 in the table. With the strength back at 0, that
    // 0.8 keeps the effect working for one more frame, until the second Begin stores the 0.
    DepthOfField::viewport_strength_[0] = 0.8f;
    begin(medium());
    EXPECT_FLOAT_EQ(medium()->getDofParams()->get()->w, 0.0f) << "the shader gets the previous frame's strength";
    EXPECT_FLOAT_EQ(DepthOfField::viewport_params_[0].w, 0.8f);
    DepthOfField::viewport_strength_[0] = 0.0f;
    EXPECT_TRUE(effect(DepthOfField::kName)->hasImpact());
    begin(medium());
    EXPECT_FALSE(effect(DepthOfField::kName)->hasImpact());
}

// Integer halving drops the odd pixel: 641 / 2 is 320 and 361 / 2 is 180. The constants must come
// from these truncated sizes and not from 320.5 and 180.5, with half a texel in x and y and a
// whole texel in z and w.
TEST_F(DepthOfFieldTest, OddSizesGiveTruncatedHalvesAndTheirConstants) {
    open(641, 361);
    ASSERT_TRUE(medium() && medium()->getTextureRes());
    EXPECT_EQ(medium()->getHalfWidth(), 320);
    EXPECT_EQ(medium()->getHalfHeight(), 180);
    const Point4D res = *medium()->getTextureRes()->get();
    EXPECT_FLOAT_EQ(res.x, 0.5f / 320);
    EXPECT_FLOAT_EQ(res.y, 0.5f / 180);
    EXPECT_FLOAT_EQ(res.z, 1.0f / 320);
    EXPECT_FLOAT_EQ(res.w, 1.0f / 180);
}

TEST_F(DepthOfFieldTest, HighQualityTakesTheCameraPlanesAndGivesBothPixelSizesTheValue) {
    open(640, 360);
    effect(DepthOfField::kName)->SetQuality(QS_HIGH, Effect::TT_FORWARD);
    ASSERT_TRUE(high());
    EXPECT_EQ(effect(DepthOfField::kName)->getSupportedTechnique(Effect::TT_FORWARD), high());
    const matrix_t projection = perspective(2.0f, 500.0f);
    renderer_->setProjectionMatrix(&projection);
    begin(high());
    ASSERT_TRUE(high()->getLinearDepthParams());
    // The planes are worked back from the projection matrix. The far one is allowed a wider error
    // because it comes from a small difference between floats, which loses digits.
    EXPECT_NEAR(high()->getLinearDepthParams()->get()->x, 2.0f, 1e-3);
    EXPECT_NEAR(high()->getLinearDepthParams()->get()->y, 500.0f, 0.1);
    // Both choices must give the same four numbers: the texel of the half-size target, 320 x 180,
    // in x and y, and that of the full picture, 640 x 360, in z and w.
    for (bool which : {false, true}) {
        ASSERT_TRUE(high()->getPixelSize(which));
        const Point4D p = *high()->getPixelSize(which)->get();
        EXPECT_FLOAT_EQ(p.x, 1.0f / 320);
        EXPECT_FLOAT_EQ(p.y, 1.0f / 180);
        EXPECT_FLOAT_EQ(p.z, 1.0f / 640);
        EXPECT_FLOAT_EQ(p.w, 1.0f / 360);
    }
}

// Columns alternating black and white over a picture whose upper half is at
// the near plane and lower half at the far one: only the far half is blurred.
TEST_F(DepthOfFieldTest, TheNearFieldStaysSharpAndTheFarFieldIsBlurred) {
    constexpr int w = 128, h = 64;
    for (ETechniqueQualityType quality : {QS_MEDIUM, QS_HIGH}) {
        open(w, h);
        effect(DepthOfField::kName)->SetQuality(quality, Effect::TT_FORWARD);
        std::vector<Rgb> stripes(w * h);
        for (int i = 0; i < w * h; ++i) stripes[size_t(i)] = (i % w) % 2 ? Rgb{1, 1, 1} : Rgb{0, 0, 0};
        std::vector<Rgb> depth(w * h);
        // i / w is the row, so rows 0 to 31 get depth 0, the near plane, and rows 32 to 63 get
        // depth 1, the far plane.
        for (int i = 0; i < w * h; ++i) depth[size_t(i)] = i / w < h / 2 ? Rgb{0, 0, 0} : Rgb{1, 1, 1};
        setSource(depth);
        // setSource leaves its picture in source_, so the depth has to be taken from there before
        // the stripes replace it.
        PostEffectEngine::last_screen_depth_ = source_;
        setSource(stripes);
        const matrix_t projection = perspective(1.0f, 1000.0f);
        renderer_->setProjectionMatrix(&projection);
        DepthOfField::viewport_strength_[0] = 1.0f;
        // Applied twice because the shader is given the previous frame's strength, as the
        // threshold test shows for the medium technique. The first run moves the strength of 1
        // into the parameters and the second draws with it.
        apply(DepthOfField::kName);
        const std::vector<uint8_t> got = apply(DepthOfField::kName);
        ASSERT_EQ(got.size(), size_t(w * h * 3));
        int nearChanged = 0, farSharp = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int v = got[size_t(y * w + x) * 3];
                const int want = x % 2 ? 255 : 0;
                // The four rows on each side of the border are not judged, since the blur may mix
                // the two halves there. Rows 0 to 27 may differ from their stripe by one step of
                // 255. In rows 36 to 63 each pixel must be at least 64 steps away from its own
                // stripe, which the grey of blended black and white columns, near 127, clears
                // easily.
                if (y < h / 2 - 4 && std::abs(v - want) > 1) ++nearChanged;
                if (y >= h / 2 + 4 && std::abs(v - want) < 64) ++farSharp;
            }
        EXPECT_EQ(nearChanged, 0) << "quality " << quality;
        EXPECT_EQ(farSharp, 0) << "quality " << quality;
        // Ends this pass's chain so that the next quality opens a new one. The test's own TearDown
        // follows after the last pass, so the base tear-down has to bear a second call.
        PostChainFixture::TearDown();
    }
}

}  // namespace
