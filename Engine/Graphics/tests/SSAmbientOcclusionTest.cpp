// The screen-space ambient occlusion on the GPU device: its noise texture and
// sample kernel from their formulas, the constants it hands its shader, the
// white occlusion when switched off, and a depth crevice shaded on its far side.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "Graphics/gfx/techniques/post/SSAmbientOcclusionPostEffect.h"
#include "PostChainFixture.h"

namespace {

constexpr int kSSAmbientOcclusionW = 128, kSSAmbientOcclusionH = 64;

class SSAmbientOcclusionTest : public PostChainFixture {
protected:
    void SetUp() override { start(kSSAmbientOcclusionW, kSSAmbientOcclusionH, {new SSAmbientOcclusionPostEffect()}); }
    SSAmbientOcclusionPostTechnique* ssao() {
        return technique<SSAmbientOcclusionPostTechnique>(SSAmbientOcclusionPostEffect::kTechniqueName);
    }
    // The linear depth as the chain keeps it, from one value per column.
    void linearDepth(float left, float right, int edge) {
        std::vector<Rgb> depth(kSSAmbientOcclusionW * kSSAmbientOcclusionH);
        for (int i = 0; i < kSSAmbientOcclusionW * kSSAmbientOcclusionH; ++i) {
            const float l = i % kSSAmbientOcclusionW < edge ? left : right;
            depth[size_t(i)] = Rgb{l, l, l};
        }
        setSource(depth);
        PostEffectEngine::last_screen_linear_depth_ = source_;
    }
    void TearDown() override {
        PostEffectEngine::last_screen_linear_depth_ = nullptr;
        PostChainFixture::TearDown();
    }
};

TEST_F(SSAmbientOcclusionTest, TheNoiseFollowsItsGeneratorFromTheFixedSeed) {
    uint32_t state = SSAmbientOcclusionPostTechnique::kNoiseSeed;
    const auto texels = SSAmbientOcclusionPostTechnique::noiseTexels(state);
    // The generator by hand: the state times 16807 modulo 2^32, its low 31 bits over 2^31.
    uint64_t s = 5;
    auto next = [&s] {
        s = (s * 16807u) % 4294967296ull;
        return double(s & 0x7fffffffu) / 2147483648.0;
    };
    for (int i = 0; i < 16; ++i) {
        const double d1 = next(), d2 = next();
        next();
        next();
        const double z = 2 * d2 - 1, r = std::sqrt(1 - z * z), a = 2 * std::numbers::pi * d1;
        const double want[3] = {std::cos(a) * r, std::sin(a) * r, z};
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(texels[size_t(i) * 3 + c], std::trunc((want[c] + 1) * 0.5 * 255), 1.0) << i << " " << c;
    }
    uint32_t again = SSAmbientOcclusionPostTechnique::kNoiseSeed;
    EXPECT_EQ(SSAmbientOcclusionPostTechnique::noiseTexels(again), texels) << "the first texture of a run repeats";
    EXPECT_NE(SSAmbientOcclusionPostTechnique::noiseTexels(again), texels) << "the state moves on";
}

TEST_F(SSAmbientOcclusionTest, TheKernelGrowsOverTheCornersAndLeavesTheRestZero) {
    const std::vector<Point4D> k = SSAmbientOcclusionPostTechnique::buildKernel(16, 0.004f);
    ASSERT_EQ(k.size(), 16u);
    for (size_t i = 0; i < k.size(); ++i) {
        const float s = 0.004f * std::pow(1.15f, float(i + 1));
        EXPECT_NEAR(std::fabs(k[i].x), s, 1e-6) << i;
        EXPECT_NEAR(std::fabs(k[i].z), s, 1e-6) << i;
        EXPECT_EQ(k[i].z > 0, (i % 2) == 1) << "c varies fastest";
        EXPECT_EQ(k[i].w, 1.0f);
    }
    const std::vector<Point4D> twelve = SSAmbientOcclusionPostTechnique::buildKernel(12, 0.004f);
    for (size_t i = 8; i < 12; ++i) EXPECT_EQ(twelve[i].w, 0.0f) << i;
    for (const Point4D& p : SSAmbientOcclusionPostTechnique::buildKernel(7, 0.004f)) EXPECT_EQ(p.w, 0.0f);
}

TEST_F(SSAmbientOcclusionTest, BeginHandsOnTheTexelOfEachAxisAndTheProjectionItself) {
    ASSERT_TRUE(ssao() && ssao()->isLoaded());
    EXPECT_TRUE(effect(SSAmbientOcclusionPostEffect::kName)->hasImpact()) << "no engine: on";
    const matrix_t projection = perspective(1.0f, 101.0f);
    renderer_->setProjectionMatrix(&projection);
    out_->bind(false);
    ssao()->Begin();
    out_->unbind(false);
    const Point4D texel = *ssao()->getTexelSize()->get();
    EXPECT_FLOAT_EQ(texel.x, 0.5f / kSSAmbientOcclusionW);
    EXPECT_FLOAT_EQ(texel.y, 0.5f / kSSAmbientOcclusionH);
    EXPECT_FLOAT_EQ(texel.w, 1.0f / kSSAmbientOcclusionH);
    EXPECT_EQ(ssao()->getProjection()->get()->m[14], projection.m[14]);
    EXPECT_NEAR(ssao()->getLinearDepthParams()->get()->x, 1.0f, 1e-4);
    EXPECT_NEAR(ssao()->getLinearDepthParams()->get()->y, 101.0f, 1e-2);
    ASSERT_TRUE(ssao()->getOcclusionTarget() && ssao()->getNoiseTexture());
    EXPECT_EQ(ssao()->getOcclusionTarget()->getDesc().width, unsigned(kSSAmbientOcclusionW));
}

// A crevice: the left part lies 2 units in front of the right part. Pixels
// on the right beside the step are shaded; far from it, and on the left,
// the picture stays as it was.
TEST_F(SSAmbientOcclusionTest, TheCreviceIsShadedOnItsFarSideOnly) {
    const matrix_t projection = perspective(1.0f, 101.0f);
    renderer_->setProjectionMatrix(&projection);
    linearDepth(0.02f, 0.04f, 64);
    setSource(std::vector<Rgb>(kSSAmbientOcclusionW * kSSAmbientOcclusionH, Rgb{0.8f, 0.8f, 0.8f}));
    const std::vector<uint8_t> got = apply(SSAmbientOcclusionPostEffect::kName);
    ASSERT_EQ(got.size(), size_t(kSSAmbientOcclusionW * kSSAmbientOcclusionH * 3));
    auto at = [&](int x, int y) { return int(got[size_t(y * kSSAmbientOcclusionW + x) * 3]); };
    const int plain = 204;
    EXPECT_NEAR(at(10, 32), plain, 1) << "in front of the step";
    EXPECT_NEAR(at(60, 32), plain, 1) << "in front of the step";
    EXPECT_NEAR(at(120, 32), plain, 1) << "far behind the step";
    EXPECT_LT(at(66, 32), plain - 20) << "beside the step, behind it";
}

// Ground seen aslant: its depth grows row by row and not along a row. The noise
// repeats every four pixels, as wide as the combine's box, so the shade along
// a row is even: no blocks of the noise's pattern on flat ground.
TEST_F(SSAmbientOcclusionTest, FlatGroundIsShadedEvenlyAlongEachRow) {
    const matrix_t projection = perspective(1.0f, 101.0f);
    renderer_->setProjectionMatrix(&projection);
    std::vector<Rgb> depth(kSSAmbientOcclusionW * kSSAmbientOcclusionH);
    for (int i = 0; i < kSSAmbientOcclusionW * kSSAmbientOcclusionH; ++i) {
        const float l = 0.02f + 0.0004f * static_cast<float>(kSSAmbientOcclusionH - 1 - i / kSSAmbientOcclusionW);
        depth[size_t(i)] = Rgb{l, l, l};
    }
    setSource(depth);
    PostEffectEngine::last_screen_linear_depth_ = source_;
    setSource(std::vector<Rgb>(kSSAmbientOcclusionW * kSSAmbientOcclusionH, Rgb{0.8f, 0.8f, 0.8f}));
    const std::vector<uint8_t> got = apply(SSAmbientOcclusionPostEffect::kName);
    ASSERT_EQ(got.size(), size_t(kSSAmbientOcclusionW * kSSAmbientOcclusionH * 3));
    int shaded = 0;
    for (int y = 8; y < kSSAmbientOcclusionH - 8; y += 4) {
        int low = 255, high = 0;
        for (int x = 8; x < kSSAmbientOcclusionW - 8; ++x) {
            low = std::min(low, int(got[size_t(y * kSSAmbientOcclusionW + x) * 3]));
            high = std::max(high, int(got[size_t(y * kSSAmbientOcclusionW + x) * 3]));
        }
        EXPECT_LE(high - low, 2) << "row " << y;
        shaded += high < 204 ? 1 : 0;
    }
    EXPECT_GT(shaded, 0) << "the slope is shaded at all";
}

}  // namespace
