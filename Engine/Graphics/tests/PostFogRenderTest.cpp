// The post-fog pass on the GPU device: skipped while nothing is queued for
// stages 27 to 29 and no sea shows; otherwise it copies the fogged picture
// and draws the queued commands over it inside the chain's viewport.
#include "Graphics/environment/SeaWaterLevel.h"
#include "Graphics/gfx/techniques/post/PostFogRenderEffect.h"
#include "PostChainFixture.h"
#include "SceneTestSupport.h"

namespace {

using scenetest::calls;
using scenetest::countCalls;
using scenetest::fakeChunk;
using scenetest::StageEffect;

class PostFogRenderTest : public PostChainFixture {
protected:
    void SetUp() override {
        start(32, 16, {new PostFogRenderEffect(), new StageEffect("stage28", 28), new StageEffect("stage26", 26)});
        calls().clear();
    }
    void TearDown() override {
        gfx::ClearDrawCommands();
        PostChainFixture::TearDown();
    }
    static void queue(const char* effect) { gfx::GetEffect(effect)->addDrawCommand(fakeChunk(), EffectParams()); }
};

TEST_F(PostFogRenderTest, SkippedWithoutPostFogCommandsOrAShowingSea) {
    PostEffect* e = effect(PostFogRenderEffect::kName);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->bindDepthBuffer());
    EXPECT_FALSE(e->hasImpact());
    queue("stage26");
    EXPECT_FALSE(e->hasImpact()) << "stage 26 draws before the fog";
    queue("stage28");
    EXPECT_TRUE(e->hasImpact());
    gfx::ClearDrawCommands();
    EXPECT_FALSE(e->hasImpact());
    {
        ref_ptr<SeaWaterLevel> sea(new SeaWaterLevel());
        EXPECT_TRUE(e->hasImpact());
        sea->setEnabled(false);
        EXPECT_FALSE(e->hasImpact());
    }
    EXPECT_FALSE(e->hasImpact());
}

TEST_F(PostFogRenderTest, CopiesThePictureDrawsTheQueuedStagesAndRestoresTheViewport) {
    std::vector<Rgb> picture(32 * 16, Rgb{0.2f, 0.6f, 0.4f});
    setSource(picture);
    queue("stage28");
    const ViewportDesc whole{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
    out_->setViewport(whole);
    PostEffectEngine::sh_view_port_region_ = Point4D(0.5f, 0.0f, 0.5f, 1.0f);
    const std::vector<uint8_t> got = apply(PostFogRenderEffect::kName);
    EXPECT_EQ(countCalls("draw28"), 1u);
    EXPECT_EQ(countCalls("draw26"), 0u);
    EXPECT_EQ(gfx::CountDrawCommands(27, 29), 0u) << "the queue is drawn and emptied";
    auto* t = technique<PostFogRenderTechnique>(PostFogRenderEffect::kTechniqueName);
    ASSERT_NE(t, nullptr);
    EXPECT_FLOAT_EQ(t->getSavedViewport().width, 1.0f);
    EXPECT_FLOAT_EQ(out_->getViewport().x, 0.0f) << "the destination's viewport is restored";
    EXPECT_FLOAT_EQ(out_->getViewport().width, 1.0f);
    ASSERT_EQ(got.size(), size_t(32 * 16 * 3));
    EXPECT_NEAR(got[(8 * 32 + 5) * 3 + 1], 153, 1) << "the picture is copied";
}

// Over the fogged picture the chain put in the back buffer the pass draws the queued stages there and copies
// nothing: what is bound keeps its picture; anywhere else it copies the picture first.
TEST_F(PostFogRenderTest, OverTheScreenItDrawsTheQueuedStagesWithoutTheCopy) {
    PostEffect* e = effect(PostFogRenderEffect::kName);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->mayDrawOverScreen());
    struct Restore {
        ~Restore() { PostEffectEngine::over_screen_ = false; }
    } restore;
    for (bool over : {false, true}) {
        setSource(std::vector<Rgb>(32 * 16, Rgb{0.2f, 0.6f, 0.4f}));
        calls().clear();
        queue("stage28");
        PostEffectEngine::over_screen_ = over;
        const std::vector<uint8_t> got = apply(PostFogRenderEffect::kName);
        PostEffectEngine::over_screen_ = false;
        EXPECT_EQ(countCalls("draw28"), 1u) << "over " << over;
        ASSERT_EQ(got.size(), size_t(32 * 16 * 3));
        if (over) {
            EXPECT_EQ(got[(8 * 32 + 5) * 3 + 1], 0) << "what is bound (here cleared to black) keeps its picture";
        } else {
            EXPECT_NEAR(got[(8 * 32 + 5) * 3 + 1], 153, 1) << "the picture is copied";
        }
    }
}

// The copy at sizes whose texel steps are not exact in binary, as the game's are.
class PostFogRenderCopyTest : public PostChainFixture, public ::testing::WithParamInterface<std::pair<int, int>> {
protected:
    void SetUp() override {
        start(GetParam().first, GetParam().second, {new PostFogRenderEffect(), new StageEffect("stage28", 28)});
    }
    void TearDown() override {
        gfx::ClearDrawCommands();
        PostChainFixture::TearDown();
    }
};

TEST_P(PostFogRenderCopyTest, TheCopyLeavesOnePixelLinesWhereTheyWere) {
    const std::vector<Rgb> picture = linePattern();
    setSource(picture);
    gfx::GetEffect("stage28")->addDrawCommand(fakeChunk(), EffectParams());
    expectUnmoved(picture, apply(PostFogRenderEffect::kName), width_);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PostFogRenderCopyTest,
                         ::testing::Values(std::pair<int, int>{32, 16}, std::pair<int, int>{45, 27},
                                           std::pair<int, int>{640, 360}, std::pair<int, int>{1280, 720}));

}  // namespace
