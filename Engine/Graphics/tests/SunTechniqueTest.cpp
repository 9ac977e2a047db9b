// The sun technique on the GL device: its targets, the mask it publishes
// (the sun where the sky shows, nothing where the scene stands in front or
// where the sun is black or off the view, a mask then cleared rather than drawn), and the sky
// entities that publish the sun and draw its quad through the sun effect.
#include <d3d9_platform.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Renderer/EffectRegistry.h"
#include "Renderer/Texture2.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/environment/SkyDome.h"
#include "Graphics/environment/SkyGeometry.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/techniques/environment/SunTechnique.h"
#include "FloorViewFixture.h"

namespace {

class SunTechniqueTest : public FloorViewFixture {
protected:
    SunTechniqueTest() : FloorViewFixture("sun_technique_cache", true) {}

    void TearDown() override {
        SunTechnique::sun_mask_texture_ = nullptr;
        SunTechnique::sun_color_ = Point3D(0, 0, 0);
        SunTechnique::sun_size_ = 0.0f;
        SunTechnique::mask_empty_ = false;
        PostEffectEngine::last_screen_depth_ = nullptr;
        dome_ = nullptr;
        FloorViewFixture::TearDown();
    }

    // A camera at the origin looking straight up, the sun straight above it.
    void lookUp() {
        matrix_t camera;
        camera.set(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1);
        renderer_->resetView();
        renderer_->setCameraMatrix(&camera);
        renderer_->setPerspective(60.0f, 1.0f, kNear, kFar);
        SunTechnique::sun_position_ = Point3D(0, 1000, 0);
        SunTechnique::sun_size_ = 1000.0f;
    }

    // The sun pass over a scene of the given depth everywhere; the centre of the published mask.
    Point3D maskCentre(SunTechnique& technique, float sceneDepth) {
        PostEffectEngine::last_screen_depth_ = filled("depth", sceneDepth, sceneDepth, sceneDepth, 1.0f)->getTexture(0);
        ref_ptr<AbstractRenderTarget> scene = filled("scene", 0, 0, 0, 0);
        renderer_->beginScene();
        scene->bind(false);
        technique.Begin();
        technique.FillBuffer(nullptr, EffectParams());
        if (technique.isBegun() && !SunTechnique::sunIsBlack() && !SunTechnique::mask_empty_) quad_->drawRange(0, 4);
        technique.End();
        EXPECT_TRUE(scene->isBound());
        scene->unbind(false);
        renderer_->endScene(false);
        EXPECT_EQ(SunTechnique::sun_mask_texture_.get(), technique.getMaskTarget()->getTexture(1).get());
        const DWORD c = platform::d3d9::surfacePixel(
            static_cast<RenderTargetXBox*>(technique.getMaskTarget())->getColorBuffer(1), 64, 64);
        return Point3D(static_cast<float>((c >> 16) & 0xFF), static_cast<float>((c >> 8) & 0xFF),
                       static_cast<float>(c & 0xFF)) /
               255.0f;
    }

    Environment environment_;
    ref_ptr<Sky::SkyDome> dome_;
    ref_ptr<VertexBuffer> quad_;
};

TEST_F(SunTechniqueTest, TheMaskHoldsTheSunWhereTheSkyShowsAndNothingElsewhere) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    quad_ = sky_geometry::buildSunQuad("sun");
    SunTechnique technique;
    technique.Init();
    ASSERT_TRUE(technique.getShader());
    ASSERT_NE(technique.getDepthTarget(), nullptr);
    ASSERT_TRUE(technique.isReady());
    ASSERT_NE(technique.getMaskTarget(), nullptr);
    EXPECT_EQ(technique.getMaskTarget()->getDesc().width, 128u);
    EXPECT_EQ(technique.getMaskTarget()->getDesc().num_textures, 2);
    EXPECT_EQ(technique.getDepthTarget()->getDesc().height, 128u);
    EXPECT_STREQ(technique.getMaskTarget()->getDesc().name, "sun_masky_target_");
    EXPECT_STREQ(technique.getDepthTarget()->getDesc().name, "linear_depth_target_");
    lookUp();
    struct Case {
        Point3D colour;
        float depth;
        bool sun;
    };
    // Dim enough that the disc and its glow stay below white.
    const Case cases[] = {{Point3D(0.6f, 0.48f, 0.3f), 1.0f, true},
                          {Point3D(0.6f, 0.48f, 0.3f), 0.5f, false},
                          {Point3D(0.0f, 0.0f, 0.0f), 1.0f, false}};
    for (const Case& c : cases) {
        SunTechnique::sun_color_ = c.colour;
        const Point3D got = maskCentre(technique, c.depth);
        if (c.sun) {
            // The disc's centre, blurred with its rim: the sun's colour, a little dimmed.
            EXPECT_GT(got.x, 0.3f);
            EXPECT_NEAR(got.y / got.x, 0.8f, 0.05f);
            EXPECT_NEAR(got.z / got.x, 0.5f, 0.05f);
        } else {
            EXPECT_LT(got.x + got.y + got.z, 3.0f / 255.0f) << c.depth;
        }
    }
}

// Every texel of the published mask as the surface stores it.
std::vector<DWORD> maskTexels(SunTechnique& technique) {
    IDirect3DSurface9* mask = static_cast<RenderTargetXBox*>(technique.getMaskTarget())->getColorBuffer(1);
    std::vector<DWORD> texels;
    for (UINT y = 0; y < SunTechnique::kMaskSize; ++y)
        for (UINT x = 0; x < SunTechnique::kMaskSize; ++x) texels.push_back(platform::d3d9::surfacePixel(mask, x, y));
    return texels;
}

TEST_F(SunTechniqueTest, ABlackSunLeavesTheMaskAsItsPassesWouldWithoutDrawingThem) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    quad_ = sky_geometry::buildSunQuad("sun");
    SunTechnique technique;
    technique.Init();
    ASSERT_TRUE(technique.isReady());
    lookUp();
    // Far too dim to reach a step of the mask: drawn, it gives what a black sun must give.
    SunTechnique::sun_color_ = Point3D(1e-12f, 0.0f, 0.0f);
    EXPECT_FALSE(SunTechnique::sunIsBlack());
    maskCentre(technique, 1.0f);
    const std::vector<DWORD> drawn = maskTexels(technique);
    EXPECT_NE(drawn.front(), 0u) << "the blur leaves its alpha on every texel";
    // A bright sun in the mask before the black one, and the depth image the passes reduce marked.
    SunTechnique::sun_color_ = Point3D(0.6f, 0.48f, 0.3f);
    EXPECT_GT(maskCentre(technique, 1.0f).x, 0.3f);
    ASSERT_NE(maskTexels(technique), drawn);
    AbstractRenderTarget* depth = technique.getDepthTarget();
    const auto reduced = [depth] {
        const DWORD bits =
            platform::d3d9::surfacePixel(static_cast<RenderTargetXBox*>(depth)->getColorBuffer(0), 64, 64);
        float value = 0.0f;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    };
    EXPECT_EQ(reduced(), 1.0f) << "the sky shows over the whole reduced depth";
    depth->bind(false);
    depth->clearColor(0.25f, 0.0f, 0.0f, 0.0f);
    depth->unbind(false);
    const float marked = reduced();
    ASSERT_LT(marked, 0.5f);
    SunTechnique::sun_color_ = Point3D(0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(SunTechnique::sunIsBlack());
    EXPECT_LT(maskCentre(technique, 1.0f).x, 1.0f / 255.0f);
    EXPECT_EQ(maskTexels(technique), drawn);
    EXPECT_EQ(reduced(), marked) << "the sky's depth is not reduced for a black sun";
}

TEST_F(SunTechniqueTest, ASunOffTheViewLeavesTheMaskAsABlackOneDoesAndMarksItEmpty) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    quad_ = sky_geometry::buildSunQuad("sun");
    SunTechnique technique;
    technique.Init();
    ASSERT_TRUE(technique.isReady());
    lookUp();
    SunTechnique::sun_color_ = Point3D(0.0f, 0.0f, 0.0f);
    maskCentre(technique, 1.0f);
    EXPECT_TRUE(SunTechnique::mask_empty_) << "a black sun's mask holds nothing";
    const std::vector<DWORD> black = maskTexels(technique);
    // The view is 60 degrees wide; the sun's quad reaches about 3 degrees either way of its centre at 1000 away.
    struct Case {
        const char* what;
        Point3D position;
        bool off;
    };
    const float edge = 1000.0f * std::tan(30.5f * 3.14159265f / 180.0f);
    const float beyond = 1000.0f * std::tan(40.0f * 3.14159265f / 180.0f);
    const Case cases[] = {{"straight ahead", Point3D(0, 1000, 0), false},
                          {"over the view's edge", Point3D(edge, 1000, 0), false},
                          {"over the view's top edge", Point3D(0, 1000, edge), false},
                          {"beside the view", Point3D(beyond, 1000, 0), true},
                          {"beside the view on the other side", Point3D(-beyond, 1000, -beyond), true},
                          {"square to the view", Point3D(1000, 0, 0), true},
                          {"behind the camera", Point3D(0, -1000, 0), true}};
    SunTechnique::sun_color_ = Point3D(0.6f, 0.48f, 0.3f);
    for (const Case& c : cases) {
        SunTechnique::sun_position_ = c.position;
        maskCentre(technique, 1.0f);
        EXPECT_EQ(SunTechnique::mask_empty_, c.off) << c.what;
        if (c.off) {
            EXPECT_EQ(maskTexels(technique), black) << c.what;
        } else {
            EXPECT_NE(maskTexels(technique), black) << c.what << ": the drawn sun shows in the mask";
        }
    }
}

// The quad's corners under a projection whose w is the point's z: the clip square is |x|, |y| <= z, and the
// quad (corners 0.1 either way of its centre, size 2) is off it only while wholly past one side or behind.
TEST(SunQuadOffViewTest, TheQuadIsOffOnlyWhollyPastOneSideOrBehindTheCamera) {
    matrix_t projection;
    projection.set(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0);
    const float kept = SunTechnique::sun_size_;
    const Point3D keptPosition = SunTechnique::sun_position_;
    SunTechnique::sun_size_ = 2.0f;
    struct Case {
        Point3D centre;
        bool off;
    };
    const Case cases[] = {
        {Point3D(0.0f, 0.0f, 1.0f), false},  {Point3D(1.05f, 0.0f, 1.0f), false}, {Point3D(1.2f, 0.0f, 1.0f), true},
        {Point3D(-1.2f, 0.0f, 1.0f), true},  {Point3D(0.0f, 1.2f, 1.0f), true},   {Point3D(0.0f, -1.05f, 1.0f), false},
        {Point3D(1.2f, 1.2f, 1.0f), true},   {Point3D(1.2f, -1.2f, 1.0f), true},  {Point3D(0.0f, 0.0f, -1.0f), true},
        {Point3D(0.0f, 0.0f, 0.05f), false}, {Point3D(-1.2f, 0.0f, 0.05f), true}, {Point3D(0.0f, 1.2f, 0.05f), true},
    };
    for (const Case& c : cases) {
        SunTechnique::sun_position_ = c.centre;
        EXPECT_EQ(SunTechnique::sunQuadOffView(projection, Point3D(0, 0, 0), Point3D(1, 0, 0), Point3D(0, 1, 0)), c.off)
            << c.centre.x << " " << c.centre.y << " " << c.centre.z;
    }
    // Spread along z, two corners lie behind the camera, moved past the right, upper and far sides: the quad is
    // off only while its corners in front are past one of those too.
    SunTechnique::sun_position_ = Point3D(0.0f, 0.0f, 0.05f);
    EXPECT_FALSE(SunTechnique::sunQuadOffView(projection, Point3D(0, 0, 0), Point3D(1, 0, 0), Point3D(0, 0, 1)));
    SunTechnique::sun_position_ = Point3D(0.5f, 0.0f, 0.05f);
    EXPECT_TRUE(SunTechnique::sunQuadOffView(projection, Point3D(0, 0, 0), Point3D(1, 0, 0), Point3D(0, 0, 1)));
    SunTechnique::sun_position_ = Point3D(-0.5f, 0.0f, 0.05f);
    EXPECT_FALSE(SunTechnique::sunQuadOffView(projection, Point3D(0, 0, 0), Point3D(1, 0, 0), Point3D(0, 0, 1)));
    // The camera's position moves the quad with it.
    SunTechnique::sun_position_ = Point3D(1.2f, 0.0f, 1.0f);
    EXPECT_FALSE(
        SunTechnique::sunQuadOffView(projection, Point3D(-1.2f, 0.0f, 0.0f), Point3D(1, 0, 0), Point3D(0, 1, 0)));
    SunTechnique::sun_size_ = kept;
    SunTechnique::sun_position_ = keptPosition;
}

TEST_F(SunTechniqueTest, WithoutItsShadersAndTargetsThePassLeavesThePictureAndPublishesNoMask) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    SunTechnique technique;  // never initialised: no shader and no target
    EXPECT_FALSE(technique.isReady());
    ref_ptr<AbstractRenderTarget> scene = filled("scene", 0.2f, 0.4f, 0.6f, 1.0f);
    renderer_->beginScene();
    scene->bind(false);
    technique.Begin();
    EXPECT_FALSE(technique.isBegun());
    // End undoes only what Begin did: nothing here.
    technique.End();
    scene->unbind(false);
    renderer_->endScene(false);
    EXPECT_FALSE(SunTechnique::sun_mask_texture_);
    const Point3D centre = pixel(scene, kSize / 2, kSize / 2);
    EXPECT_NEAR(centre.x, 0.2f, 0.01f);
    EXPECT_NEAR(centre.y, 0.4f, 0.01f);
    EXPECT_NEAR(centre.z, 0.6f, 0.01f);
}

TEST_F(SunTechniqueTest, TheDomePublishesItsSunAndDrawsItThroughTheSunEffect) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    SunEffect effect;
    effect.Init(QS_MEDIUM);
    ASSERT_NE(dynamic_cast<SunTechnique*>(effect.getSupportedTechnique(Effect::TT_DEFERRED)), nullptr);
    EXPECT_EQ(effect.getSupportedTechnique(Effect::TT_FORWARD), effect.getSupportedTechnique(Effect::TT_ENVIRONMENT));
    EXPECT_STREQ(effect.GetName(), "SunEffect");
    gfx::Register(effect.Clone());
    gfx::Init();
    environment_.SetSunLightDirectionDynamic(Point3D(0, -1, 0));
    dome_ = new Sky::SkyDome();
    dome_->initEffects();
    lookUp();
    dome_->UpdateFromCamera(nullptr);
    PostEffectEngine::last_screen_depth_ = filled("depth", 1, 1, 1, 1)->getTexture(0);
    ref_ptr<AbstractRenderTarget> scene = filled("scene", 0, 0, 0, 0);
    renderer_->beginScene();
    scene->bind(false);
    dome_->RenderSun();
    scene->unbind(false);
    renderer_->endScene(false);
    EXPECT_TRUE(SunTechnique::sun_position_.compare(dome_->getSunPosition()));
    EXPECT_FLOAT_EQ(SunTechnique::sun_size_, dome_->getSunSize());
    EXPECT_TRUE(SunTechnique::sun_mask_texture_);
    // The camera is the renderer's own again.
    EXPECT_TRUE(renderer_->getCameraMatrix()->getTrans().compare(Point3D(0, 0, 0)));
}

}  // namespace
