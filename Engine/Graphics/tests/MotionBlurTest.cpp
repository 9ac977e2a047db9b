// The motion blur on the GPU device: its tables, the camera-jump test at
// exactly 0.05 and 0.15, the motion vector over the first frames (none on
// the first), the technique choice at 0.5, a smeared picture, and when the
// camera motion blur stands back.
#include "Graphics/gfx/techniques/post/DepthOfField.h"
#include "Graphics/gfx/techniques/post/MotionBlurPostEffect.h"
#include "PostChainFixture.h"

namespace {

// Drives three post effects through a small picture of 128 by 64 pixels and checks both their
// static per-viewport tables and the bytes that come out. The tests write strengths and parameters
// straight into the tables, place the camera with cameraAt, and then call apply, hasImpact or a
// static predicate. Calls to apply build on each other, because the motion is the step from the
// camera position kept last time to the present one. The tables outlive a test, so TearDown clears
// them before the base fixture goes.
constexpr int kMotionBlurW = 128, kMotionBlurH = 64;

class MotionBlurTest : public PostChainFixture {
protected:
    void SetUp() override {
        start(kMotionBlurW, kMotionBlurH,
              {new MotionBlurPostEffect(), new CameraMotionBlurPostEffect(), new DepthOfField()});
    }
    void TearDown() override {
        MotionBlurTechnique::resetViewports();
        DepthOfField::resetViewports();
        // A leftover amount such as 0.02 would let the camera motion blur work in the next test.
        std::fill(std::begin(CameraMotionBlurTechnique::amount_), std::end(CameraMotionBlurTechnique::amount_), 0.0f);
        PostChainFixture::TearDown();
    }
    MotionBlurTechnique* blur() { return technique<MotionBlurTechnique>(MotionBlurPostEffect::kTechniqueName); }
    void cameraAt(float x, float y, float z) {
        matrix_t m;
        m.m[12] = x;
        m.m[13] = y;
        m.m[14] = z;
        renderer_->setCameraMatrix(&m);
    }
    // Stripes of four columns over a depth of 0.5 everywhere.
    void stripedSource() {
        std::vector<Rgb> depth(kMotionBlurW * kMotionBlurH, Rgb{0.5f, 0.5f, 0.5f});
        setSource(depth);
        // The depth has to be taken over here, because the next setSource call replaces source_
        // with the stripes.
        PostEffectEngine::last_screen_depth_ = source_;
        std::vector<Rgb> stripes(kMotionBlurW * kMotionBlurH);
        // Column 5 gives 5 / 4 = 1, which is odd and so white; column 9 gives 2 and is black.
        for (int i = 0; i < kMotionBlurW * kMotionBlurH; ++i)
            stripes[size_t(i)] = (i % kMotionBlurW) / 4 % 2 ? Rgb{1, 1, 1} : Rgb{0, 0, 0};
        setSource(stripes);
    }
};

TEST_F(MotionBlurTest, ConstructionResetsTheFourEntryTables) {
    // A different entry is dirtied in each table, so a reset that covers only viewport 0 would
    // fail the loop below.
    MotionBlurTechnique::blur_strength_[3] = 0.7f;
    MotionBlurTechnique::blur_params_[1] = Point4D(1, 2, 3, 4);
    MotionBlurTechnique::last_camera_position_[2] = Point3D(5, 5, 5);
    // The constructor itself clears the static tables, so values a test writes must come after the
    // last technique is built.
    delete new MotionBlurTechnique();
    for (int v = 0; v < kPostViewports; ++v) {
        EXPECT_EQ(MotionBlurTechnique::blur_strength_[v], 0.0f);
        EXPECT_EQ(MotionBlurTechnique::depth_blur_factor_[v], 0.125f);
        EXPECT_EQ(MotionBlurTechnique::blur_params_[v].z, 10000.0f);
        EXPECT_EQ(MotionBlurTechnique::blur_params_[v].x, 0.0f);
        EXPECT_FALSE(MotionBlurTechnique::fade_reset_[v]);
        EXPECT_EQ(MotionBlurTechnique::last_camera_position_[v].x, 0.0f);
    }
    EXPECT_FALSE(MotionBlurTechnique::hasCameraJumped(4, Point3D(9, 9, 9))) << "outside the tables";
}

TEST_F(MotionBlurTest, TheCameraJumpsOnlyPastBothThresholds) {
    struct Case {
        float strength, distance;
        bool moved;
    };
    for (const Case& c : {Case{0.05f, 1.0f, false}, Case{0.0501f, 1.0f, true}, Case{1.0f, 0.15f, false},
                          Case{1.0f, 0.1501f, true}, Case{0.0f, 0.0f, false}}) {
        MotionBlurTechnique::blur_strength_[1] = c.strength;
        // Set again for each case, since hasCameraMoved stores the position it is given and the
        // next distance would otherwise start there.
        MotionBlurTechnique::last_camera_position_[1] = Point3D(10, 0, 0);
        job(1);
        EXPECT_EQ(MotionBlurPostEffect::hasCameraMoved(Point3D(10 + c.distance, 0, 0)), c.moved)
            << c.strength << " " << c.distance;
        // The position is stored even when the answer is false: the first case, with strength
        // 0.05, still ends at 11.
        EXPECT_FLOAT_EQ(MotionBlurTechnique::last_camera_position_[1].x, 10 + c.distance) << "the position is kept";
    }
    // Without "UseMotionBlur" (no engine here) the effect stands back and keeps the table as it was.
    MotionBlurTechnique::blur_strength_[0] = 1.0f;
    job(0);
    cameraAt(50, 0, 0);
    // Strength 1 and a distance of 50 exceed both limits, so the false answer comes from the
    // switch alone.
    EXPECT_FALSE(effect(MotionBlurPostEffect::kName)->hasImpact());
    EXPECT_EQ(MotionBlurTechnique::last_camera_position_[0].x, 0.0f);
}

TEST_F(MotionBlurTest, TheMotionVectorStartsAtZeroFollowsTheDisplacementAndKeepsItsDirectionWhenStill) {
    ASSERT_TRUE(blur() && blur()->isLoaded());
    stripedSource();
    MotionBlurTechnique::blur_strength_[0] = 0.8f;
    cameraAt(3, 0, 7);
    apply(MotionBlurPostEffect::kName);
    EXPECT_EQ(blur()->getCameraMotionVec().w, 0.0f) << "no motion on the first frame";
    // Two units along z give the direction (0, 0, 1); the length 2 is cut to 0.5 and times the
    // strength 0.8 makes w = 0.4.
    cameraAt(3, 0, 9);
    apply(MotionBlurPostEffect::kName);
    EXPECT_FLOAT_EQ(blur()->getCameraMotionVec().z, 1.0f);
    EXPECT_FLOAT_EQ(blur()->getCameraMotionVec().w, 0.8f * 0.5f) << "the speed is limited to 0.5";
    // A step of 0.0005 along x is too short to turn the direction, yet w still follows it: 0.8 *
    // 0.0005 = 0.0004.
    cameraAt(3.0005f, 0, 9);
    apply(MotionBlurPostEffect::kName);
    EXPECT_FLOAT_EQ(blur()->getCameraMotionVec().z, 1.0f) << "standing still keeps the direction";
    EXPECT_NEAR(blur()->getCameraMotionVec().w, 0.8f * 0.0005f, 1e-6);
    EXPECT_FLOAT_EQ(*blur()->getMotionBlurFactor()->get(), 1.0f) << "one viewport, fully faded in";
}

TEST_F(MotionBlurTest, AHalfSelectsTheCameraBlurAndAboveItTheHorizontalSmear) {
    MotionBlurTechnique::blur_params_[0].x = 0.5f;
    EXPECT_FALSE(MotionBlurTechnique::usesHorizontal(0));
    MotionBlurTechnique::blur_params_[0].x = 0.5001f;
    EXPECT_TRUE(MotionBlurTechnique::usesHorizontal(0));

    stripedSource();
    MotionBlurTechnique::blur_strength_[0] = 1.0f;
    MotionBlurTechnique::blur_params_[0] = Point4D(1.0f, 0.1f, 0.0f, 0.0f);
    cameraAt(0, 0, 0);
    // The first pass has no motion and only records where the camera starts; the second one sees
    // the step of 5 and smears.
    apply(MotionBlurPostEffect::kName);
    cameraAt(0, 0, 5);
    const std::vector<uint8_t> got = apply(MotionBlurPostEffect::kName);
    ASSERT_EQ(got.size(), size_t(kMotionBlurW * kMotionBlurH * 3));
    // A smear over 0.05 of the width (6.4 pixels) averages the four-pixel stripes.
    int sharp = 0;
    // The last 8 columns are left out, a little more than the 6.4 pixels the smear spans.
    for (int y = 0; y < kMotionBlurH; ++y)
        for (int x = 0; x < kMotionBlurW - 8; ++x) {
            // One channel is enough, as the stripes are black and white.
            const int v = got[size_t(y * kMotionBlurW + x) * 3];
            if (v == 0 || v == 255) ++sharp;
        }
    // A span of 6.4 pixels is wider than a stripe of 4, so it takes in both colours and no pixel
    // stays at 0 or 255.
    EXPECT_EQ(sharp, 0);
}

TEST_F(MotionBlurTest, TheCameraMotionBlurStandsBackWhileMotionBlurOrDepthOfFieldWorks) {
    struct Case {
        float amount, blurStrength, dofStrength;
        bool works;
    };
    // The amount counts by its size, so -0.02 works like 0.02 while 0.01 is too small. Either of
    // the other strengths stops the effect at 0.06, and a motion blur strength of exactly 0.05
    // does not.
    for (const Case& c : {Case{0.02f, 0, 0, true}, Case{-0.02f, 0, 0, true}, Case{0.01f, 0, 0, false},
                          Case{0.02f, 0.06f, 0, false}, Case{0.02f, 0.05f, 0, true}, Case{0.02f, 0, 0.06f, false}}) {
        CameraMotionBlurTechnique::amount_[0] = c.amount;
        MotionBlurTechnique::blur_strength_[0] = c.blurStrength;
        DepthOfField::viewport_strength_[0] = c.dofStrength;
        EXPECT_EQ(effect(CameraMotionBlurPostEffect::kName)->hasImpact(), c.works)
            << c.amount << " " << c.blurStrength << " " << c.dofStrength;
    }
}

}  // namespace
