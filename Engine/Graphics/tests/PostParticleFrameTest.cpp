// The post-chain particles through the graphics engine's deferred frame on the
// GPU device: squares of the test's own queued by an entity at stage 24 (drawn
// plain) and 23 (drawn with the glow) land in the effect target, the glow
// centred on its square; a quad at stage 31 shows the picture under it moved.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Renderer/EffectTools.h"
#include "Graphics/gfx/techniques/assets/AssetDefaultEffect.h"
#include "Graphics/gfx/techniques/post/PostParticleEffects.h"
#include "Graphics/gfx/techniques/post/PostViewports.h"
#include "Graphics/tests/AssetTileRender.h"
#include "Graphics/tools/RefractiveQuadTechnique.h"
#include "TestSupport/TempFolder.h"

namespace {

using namespace asset_tiles;
using refractive_quad::RefractiveQuadTechnique;

std::string mediaRoot() { return std::string(TARVISK_TEST_SOURCE_DIR) + "/../.."; }

// Draws a picture of the test's own over the bound target (the effect target, at the particle stages).
class ScreenPictureTechnique : public Technique {
public:
    explicit ScreenPictureTechnique(int stage) : Technique(QS_MEDIUM, 10, static_cast<TechniqueStage>(stage)) {
        num_passes_ = 1;
    }
    void Init() override {
        shader_ = DefaultPostTechnique::createPostShader(AbstractRenderer::getCurrentRenderer(),
                                                         DefaultPostTechnique::kBlitTechnique);
    }
    void Begin() override {}
    void FillBuffer(const GeoChunk*, const EffectParams&) override {
        if (!shader_ || !picture_) return;
        ShaderTextureStage* stage = shader_->getTextureStage("screentex");
        postchain::drawPass(*shader_, [&] { postchain::assign(stage, picture_.get()); });
    }
    void End() override {}
    bool IsSupportedByHardware() override { return true; }

    static inline ref_ptr<Texture2> picture_;

private:
    ref_ptr<Shader> shader_;
};

class FrameQuadsEffect : public Effect {
public:
    FrameQuadsEffect() : Effect(1u) {}
    Effect* Clone() override { return new FrameQuadsEffect(); }
    const char* GetName() const override { return "frame_quads"; }
    void DefineTechniques() override {
        AddTechnique(new ScreenPictureTechnique(23), "frame_square_23", TT_FORWARD);
        AddTechnique(new ScreenPictureTechnique(24), "frame_square_24", TT_DEFERRED);
        AddTechnique(new RefractiveQuadTechnique(), "frame_refraction_31", TT_DEFERRED_REFLECTION);
    }
};

// Queues the frame's quads in the colour pass of the view, as the particles are queued.
class QuadEntity : public AbstractEntity {
public:
    ENTITY_TYPE_OPERATIONS(QuadEntity)
    QuadEntity() : AbstractEntity("post_particle_quads", static_cast<ERenderStage>(6)) {}
    void Init(const char*) override {}
    void Render() override {
        if (Effect::getEffectType() != Effect::TT_DEFERRED || !chunk_) return;
        for (Technique* t : queued_) t->addDrawCommand(chunk_, EffectParams());
    }
    std::vector<Technique*> queued_;
    const GeoChunk* chunk_ = nullptr;
};

void registerFrame() {
    gfx::Register(new AssetDefaultEffect());
    gfx::Register(new PostParticleEffect());
    gfx::Register(new RefractiveParticlePostEffect());
    gfx::Register(new FrameQuadsEffect());
}

class PostParticleFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        session_ = std::make_unique<TileSession>(true, folder_.root() / "frames", registerFrame, mediaRoot());
        ASSERT_TRUE(session_->ok()) << session_->failure();
        quads_ = new QuadEntity();
        quads_->chunk_ = session_->chunkOf(Shape::Box);
        ASSERT_TRUE(session_->graphics()->addEntity(ref_ptr<AbstractEntity>(quads_.get())));
        sphere_.technique = techniqueOf(gfx::GetEffect(AssetDefaultEffect::kName), Effect::TT_DEFERRED, QS_MEDIUM);
        sphere_.shape = Shape::Sphere;
        ASSERT_NE(sphere_.technique, nullptr);
    }
    void TearDown() override {
        // The frames' particle pass leaves its "drawn this frame" mark for a fog pass that may not have come.
        PostParticleTechnique::particles_drawn_ = false;
        ScreenPictureTechnique::picture_ = nullptr;
        quads_ = nullptr;
        session_.reset();
        Effect::setEffectType(Effect::TT_FORWARD);
    }
    // One frame with the named quads queued; the presented picture.
    TileImage frame(std::vector<const char*> quads) {
        quads_->queued_.clear();
        for (const char* key : quads) quads_->queued_.push_back(gfx::GetTechnique(key));
        TileImage image;
        EXPECT_TRUE(session_->render(sphere_, image));
        return image;
    }
    // Colour texture 0 of the effect target as red bytes, row by row.
    static std::vector<int> effectTargetRed(int& width, int& height) {
        ref_ptr<AbstractRenderTarget> target = Effect::Tools()->getEffectRenderTarget();
        std::vector<int> red;
        if (!target) return red;
        width = static_cast<int>(target->getDesc().width);
        height = static_cast<int>(target->getDesc().height);
        unsigned size = 0;
        std::unique_ptr<unsigned char[]> dds(target->getTexture(0)->getFileInMemory(Texture::FILE_DDS, size));
        const size_t pixels = static_cast<size_t>(width) * height;
        if (!dds || size < 128u + pixels * 4u) return red;
        // A 128-byte header, then rows of B, G, R, A.
        for (size_t i = 0; i < pixels; ++i) red.push_back(dds[128 + i * 4 + 2]);
        return red;
    }

    TempFolder folder_;
    std::unique_ptr<TileSession> session_;
    ref_ptr<QuadEntity> quads_;
    TileRequest sphere_;
};

TEST_F(PostParticleFrameTest, AGlowingSquareGlowsAroundWhereItIsDrawn) {
    // A grey square in the middle of the screen.
    const int size = TileView::kSize, left = size / 3, side = size / 3;
    std::vector<Point3D> texels(static_cast<size_t>(size * size), Point3D(0, 0, 0));
    for (int y = left; y < left + side; ++y)
        for (int x = left; x < left + side; ++x) texels[static_cast<size_t>(y * size + x)] = Point3D(0.5f, 0.5f, 0.5f);
    ref_ptr<ManagedTexture2> square = session_->textureOf(size, size, texels);
    ASSERT_TRUE(square);
    ScreenPictureTechnique::picture_ = dynamic_cast<Texture2*>(square->getTexture().get());
    ASSERT_TRUE(ScreenPictureTechnique::picture_);
    // Late (stage 24): the square alone; glowing (stage 23): with its glow.
    frame({"frame_square_24"});
    int w = 0, h = 0;
    const std::vector<int> plain = effectTargetRed(w, h);
    frame({"frame_square_23"});
    const std::vector<int> glowing = effectTargetRed(w, h);
    ASSERT_EQ(plain.size(), static_cast<size_t>(w * h));
    ASSERT_EQ(glowing.size(), plain.size());
    const int guard = glowing[0];
    double pSum = 0, pX = 0, pY = 0, gSum = 0, gX = 0, gY = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y * w + x);
            const double p = plain[i], g = std::max(0, glowing[i] - plain[i] - guard);
            pSum += p, pX += p * (x + 0.5), pY += p * (y + 0.5);
            gSum += g, gX += g * (x + 0.5), gY += g * (y + 0.5);
        }
    }
    ASSERT_GT(pSum, 0.0) << "the square lands in the effect target";
    ASSERT_GT(gSum, pSum * 0.2) << "the glow is added";
    EXPECT_NEAR(pX / pSum, w / 2.0, 1.0);
    EXPECT_NEAR(pY / pSum, h / 2.0, 1.0);
    // One texel of the blur target, a sixteenth of the screen, in pixels of the effect target.
    const double texel = static_cast<double>(w) / (size / 16);
    EXPECT_NEAR((gX / gSum - pX / pSum) / texel, 0.0, 0.5) << "across, in blur texels";
    EXPECT_NEAR((gY / gSum - pY / pSum) / texel, 0.0, 0.5) << "down, in blur texels";
}

// The glow draws into the effect target, half the screen's size, at that target's half texel; the later
// full-screen passes of its effect file (the fog, the copies) keep the screen's, so a frame after a glowing one
// is the frame before it, pixel for pixel.
TEST_F(PostParticleFrameTest, AFrameAfterAGlowIsTheFrameBeforeIt) {
    const int size = TileView::kSize;
    std::vector<Point3D> texels(static_cast<size_t>(size * size), Point3D(0, 0, 0));
    for (int y = size / 3; y < 2 * size / 3; ++y)
        for (int x = size / 3; x < 2 * size / 3; ++x)
            texels[static_cast<size_t>(y * size + x)] = Point3D(0.5f, 0.5f, 0.5f);
    ref_ptr<ManagedTexture2> square = session_->textureOf(size, size, texels);
    ASSERT_TRUE(square);
    ScreenPictureTechnique::picture_ = dynamic_cast<Texture2*>(square->getTexture().get());
    ASSERT_TRUE(ScreenPictureTechnique::picture_);
    // The first frame of a session differs from the later ones, whatever they draw.
    frame({"frame_square_24"});
    const TileImage before = frame({"frame_square_24"});
    int w = 0, h = 0;
    ASSERT_FALSE(effectTargetRed(w, h).empty());
    ASSERT_LT(w, before.width) << "the effect target is smaller than the screen";
    frame({"frame_square_23"});
    const TileImage after = frame({"frame_square_24"});
    ASSERT_EQ(after.width, before.width);
    ASSERT_EQ(after.height, before.height);
    ASSERT_FALSE(before.rgba.empty());
    int differing = 0;
    for (size_t i = 0; i < before.rgba.size(); ++i) differing += before.rgba[i] != after.rgba[i] ? 1 : 0;
    EXPECT_EQ(differing, 0) << "of " << before.rgba.size() << " channels";
}

TEST_F(PostParticleFrameTest, ARefractiveQuadShowsThePictureUnderItMoved) {
    const TileImage plain = frame({});
    const TileImage bent = frame({"frame_refraction_31"});
    ASSERT_EQ(plain.width, TileView::kSize);
    ASSERT_EQ(bent.width, plain.width);
    ASSERT_EQ(bent.height, plain.height);
    const int w = plain.width, shift = static_cast<int>(w * RefractiveQuadTechnique::kShift);
    auto red = [](const TileImage& image, int x, int y) { return image.at(x, y).x * 255.0f; };
    double moved = 0, unmoved = 0, outside = 0;
    for (int y = 0; y < plain.height; ++y) {
        for (int x = 0; x < w / 2; ++x) {
            moved += std::fabs(red(bent, x, y) - red(plain, x + shift, y));
            unmoved += std::fabs(red(bent, x, y) - red(plain, x, y));
        }
        for (int x = w / 2; x < w; ++x) outside = std::fmax(outside, std::fabs(red(bent, x, y) - red(plain, x, y)));
    }
    EXPECT_GT(unmoved, 0.0) << "the sphere's edge lies under the quad";
    EXPECT_LT(moved, unmoved * 0.25) << "under the quad the picture is the one an eighth further on";
    EXPECT_LE(outside, 1.0) << "beside it the picture is unchanged";
}

}  // namespace
