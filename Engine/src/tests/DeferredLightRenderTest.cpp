// The light techniques on the GPU device: a G-buffer of a flat, white,
// upward-facing floor seen from above, lit by point-shaped lights through
// the shipped effect file, against the light formulas evaluated here.
#include <d3d9_platform.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "Core/FileIO/DefaultIOInterface.h"
#include "Core/FileIO/IOEngine.h"
#include "Core/Renderer/EffectRegistry.h"
#include "Core/Renderer/EffectTools.h"
#include "Core/Renderer/RendererDX9/src/RenderTargetXBox.h"
#include "Core/Renderer/RendererDX9/src/RendererXBox.h"
#include "Engine/GraphicsEngine.h"
#include "Engine/Scene3D.h"
#include "Engine/environment/Environment.h"
#include "Engine/gfx/CascadedShadowMaps.h"
#include "Engine/gfx/DeferredLightRecords.h"
#include "Engine/gfx/LightProbe.h"
#include "Engine/gfx/ShadowMapEngine.h"
#include "Engine/gfx/SpotLight.h"
#include "Engine/gfx/techniques/lights/LightEffects.h"
#include "FloorViewFixture.h"

namespace {

class DeferredLightRenderTest : public FloorViewFixture {
protected:
    DeferredLightRenderTest() : FloorViewFixture("deferred_light_cache") {}
    void SetUp() override {
        // The light techniques draw on the deferred path only; the graphics
        // engine's own renderer is made first, so the fixture's is the current one.
        graphics_ = std::make_unique<GraphicsEngine>();
        graphics_->setRenderMode(RENDER_MODE_DEFERRED);
        FloorViewFixture::SetUp();
        DeferredLightRecords::setCurrent(&records_);
    }
    void TearDown() override {
        DeferredLightRecords::setCurrent(nullptr);
        FloorViewFixture::TearDown();
        graphics_.reset();
    }

    std::unique_ptr<GraphicsEngine> graphics_;

    // The G-buffer of the floor y = 0; returns the stored depth.
    float floorGBuffer() {
        const float stored = viewFloorFromAbove();
        DeferredGBuffer::gbuffer_texture_0 = filled("albedo", 1.0f, 1.0f, 1.0f, 0.2f)->getTexture(0);
        DeferredGBuffer::gbuffer_texture_1 = filled("normal", 0.5f, 1.0f, 0.5f, 0.0f)->getTexture(0);
        DeferredGBuffer::gbuffer_texture_2 = filled("surface", 0.0f, 1.0f, 0.0f, 0.0f)->getTexture(0);
        DeferredGBuffer::gbuffer_depth_texture = filled("depth", stored, stored, stored, stored)->getTexture(0);
        return stored;
    }

    // The world point under pixel (x, y), as the lighting pass reconstructs
    // it: a full-screen quad samples pixel x at x / width (pixel centres at
    // whole coordinates, the Direct3D 9 rule).
    Point3D worldAt(int x, int y, float depth) const {
        matrix_t inverse = *renderer_->getViewProjectionMatrix();
        inverse.invert();
        const float u = static_cast<float>(x) / kSize;
        const float v = static_cast<float>(y) / kSize;
        const Point4D w = inverse * Point4D(u * 2.0f - 1.0f, 1.0f - v * 2.0f, depth, 1.0f);
        return Point3D(w.x / w.w, w.y / w.w, w.z / w.w);
    }

    // Draws one camera's block of a light list with the effect into a black target.
    ref_ptr<AbstractRenderTarget> draw(LightingEffect& effect, const DeferredLightRecords::CameraBlocks& blocks,
                                       DeferredLightRecords::List list) {
        ref_ptr<AbstractRenderTarget> out = filled("light", 0.0f, 0.0f, 0.0f, 0.0f);
        effect.Init(QS_MEDIUM);
        Technique* t = effect.getSupportedTechnique(Effect::TT_DEFERRED);
        EXPECT_TRUE(t && t->IsSupportedByHardware());
        if (!t || !t->IsSupportedByHardware()) return out;
        EffectParams params;
        params.Set(EffectParams::FLOAT_PARAM_0, static_cast<float>(blocks[list].start));
        params.Set(EffectParams::FLOAT_PARAM_2, 1.0f);
        params.Set(EffectParams::FLOAT_PARAM_3, static_cast<float>(blocks[list].count));
        renderer_->beginScene();
        out->bind(false);
        t->Begin();
        t->FillBuffer(nullptr, params);
        t->End();
        out->unbind(false);
        renderer_->endScene(false);
        return out;
    }

    static Point3D pixel(const ref_ptr<AbstractRenderTarget>& t, int x, int y) {
        const DWORD c = pixelOf(t, x, y);
        return Point3D(static_cast<float>((c >> 16) & 0xFF), static_cast<float>((c >> 8) & 0xFF),
                       static_cast<float>(c & 0xFF)) /
               255.0f;
    }

    DeferredLightRecords records_;
};

// Pixels at several distances from the centre; the lights sit on the view axis, so a mirrored image reads the same.
const int kProbes[][2] = {{32, 32}, {28, 28}, {36, 36}, {24, 40}, {40, 24},
                          {32, 20}, {44, 32}, {12, 12}, {2, 61},  {33, 29}};

TEST_F(DeferredLightRenderTest, PointLightsAddTheirRadialFalloff) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    const float depth = floorGBuffer();
    const Point3D colour(1.0f, 0.5f, 0.25f);
    std::vector<ref_ptr<Light>> lights = {
        ref_ptr<Light>(new PointLight(Point3D(0.0f, 1.0f, 0.0f), 6.0f, colour, false)),
        ref_ptr<Light>(new PointLight(Point3D(0.0f, 2.0f, 0.0f), 9.0f, colour * 0.5f, false)),
    };
    // Another camera's block first, so the drawn block does not start at 0.
    records_.appendCamera(Point3D(0, kEyeHeight, 0), kNear, {lights[0]});
    const DeferredLightRecords::CameraBlocks blocks = records_.appendCamera(Point3D(0, kEyeHeight, 0), kNear, lights);
    ASSERT_EQ(blocks[DeferredLightRecords::POINT_LIGHTS].start, 2u);
    PointLightEffect effect;
    ref_ptr<AbstractRenderTarget> out = draw(effect, blocks, DeferredLightRecords::POINT_LIGHTS);
    int lit = 0;
    for (const auto& probe : kProbes) {
        const Point3D p = worldAt(probe[0], probe[1], depth);
        ASSERT_NEAR(p.y, 0.0f, 0.2f);
        Point3D expected;
        for (const auto& l : lights) expected += l->getLighting(p, Point3D(0, 1, 0));
        const Point3D got = pixel(out, probe[0], probe[1]);
        EXPECT_NEAR(got.x, std::min(expected.x, 1.0f), 2.0f / 255.0f) << probe[0] << "," << probe[1];
        EXPECT_NEAR(got.y, std::min(expected.y, 1.0f), 2.0f / 255.0f) << probe[0] << "," << probe[1];
        EXPECT_NEAR(got.z, std::min(expected.z, 1.0f), 2.0f / 255.0f) << probe[0] << "," << probe[1];
        lit += expected.x > 0.05f;
    }
    EXPECT_GE(lit, 5);
    EXPECT_NEAR(pixel(out, 2, 61).x, 0.0f, 1.0f / 255.0f);
}

TEST_F(DeferredLightRenderTest, AmbientBlobsIgnoreTheNormal) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    const float depth = floorGBuffer();
    std::vector<ref_ptr<Light>> lights = {
        ref_ptr<Light>(new AmbientBlobLight(Point3D(0, 3, 0), 7.0f, Point3D(0.8f, 0.8f, 0.8f)))};
    const DeferredLightRecords::CameraBlocks blocks = records_.appendCamera(Point3D(0, kEyeHeight, 0), kNear, lights);
    AmbientBlobLightEffect blobEffect;
    ref_ptr<AbstractRenderTarget> blobs = draw(blobEffect, blocks, DeferredLightRecords::AMBIENT_BLOBS);
    for (const auto& k : kProbes) {
        const Point3D p = worldAt(k[0], k[1], depth);
        const Point3D blob = lights[0]->getLighting(p);
        EXPECT_NEAR(pixel(blobs, k[0], k[1]).x, blob.x, 2.0f / 255.0f) << k[0] << "," << k[1];
    }
}

TEST_F(DeferredLightRenderTest, SpotLightsAddTheRadialFalloffInsideTheirCone) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    const float depth = floorGBuffer();
    matrix_t pose;
    pose.setTrans(Point3D(0, 3, 0));
    ref_ptr<SpotLight> spot(new SpotLight(pose, 10.0f, Point3D(1, 1, 1), 20.0f, 40.0f, false, false, false, 0.5f, 1.0f,
                                          false, "", Light::AXIS_FORWARD));
    spot->setDirection(Point3D(0, -1, 0));
    std::vector<ref_ptr<Light>> lights = {spot};
    const DeferredLightRecords::CameraBlocks blocks = records_.appendCamera(Point3D(0, kEyeHeight, 0), kNear, lights);
    SpotLightEffect effect;
    ref_ptr<AbstractRenderTarget> out = draw(effect, blocks, DeferredLightRecords::SPOT_LIGHTS);
    const Point3D angles = spot->getAngleVector();
    int full = 0, dark = 0, edge = 0;
    for (int x = 0; x < kSize; x += 3) {
        const Point3D p = worldAt(x, 32, depth);
        // The cone fades from the inner to the outer cosine.
        Point3D toPoint = p - spot->getPosition();
        toPoint.normalize();
        const float cone = std::clamp((toPoint.dot(spot->getDirection()) - angles.y) * angles.z, 0.0f, 1.0f);
        const float expected = spot->getLighting(p, Point3D(0, 1, 0)).x * cone;
        EXPECT_NEAR(pixel(out, x, 32).x, expected, 2.0f / 255.0f) << x;
        full += cone == 1.0f;
        dark += cone == 0.0f;
        edge += cone > 0.0f && cone < 1.0f;
    }
    EXPECT_GT(full, 0);
    EXPECT_GT(dark, 0);
    EXPECT_GT(edge, 0);
}

TEST_F(DeferredLightRenderTest, TheSunLightsByTheCosineToItsDirection) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    floorGBuffer();
    ref_ptr<DirectionalLight> sun(new DirectionalLight(Point3D(0.6f, 0.8f, 0.0f), Point3D(1.0f, 0.75f, 0.5f)));
    DirectionalLightingEffect effect;
    effect.Init(QS_MEDIUM);
    ref_ptr<AbstractRenderTarget> out = filled("light", 0.0f, 0.0f, 0.0f, 0.0f);
    Effect::setEffectType(Effect::TT_DEFERRED);
    renderer_->beginScene();
    out->bind(false);
    ASSERT_TRUE(effect.beginLight());
    effect.setLight(sun.get());
    effect.fillLight();
    effect.endLight();
    out->unbind(false);
    renderer_->endScene(false);
    Effect::setEffectType(Effect::TT_FORWARD);
    const Point3D expected = sun->getLighting(Point3D(), Point3D(0, 1, 0));
    for (const auto& k : kProbes) {
        const Point3D got = pixel(out, k[0], k[1]);
        EXPECT_NEAR(got.x, expected.x, 2.0f / 255.0f);
        EXPECT_NEAR(got.y, expected.y, 2.0f / 255.0f);
        EXPECT_NEAR(got.z, expected.z, 2.0f / 255.0f);
    }
}

TEST_F(DeferredLightRenderTest, HemisphereAndCylinderLightsFallOffLikePointLights) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    const float depth = floorGBuffer();
    // The hemisphere faces the floor, so all of it lies in the lit half.
    matrix_t down;
    down.setUpward(Point3D(0, -1, 0));
    down.setTrans(Point3D(0, 1.5f, 0));
    ref_ptr<HemisphereLight> hemi(
        new HemisphereLight(down, 7.0f, Point3D(0.9f, 0.6f, 0.3f), false, Light::AXIS_UPWARD));
    // A cylinder along x above the floor lights like a point light at the
    // nearest point of its axis.
    matrix_t along;
    along.setTrans(Point3D(-2, 1, 0));
    ref_ptr<CylinderLight> cylinder(
        new CylinderLight(along, 5.0f, 4.0f, Point3D(0.5f, 0.7f, 0.9f), false, Light::AXIS_SIDEWAYS, 1.0f, 1.0f));
    std::vector<ref_ptr<Light>> lights = {hemi, cylinder};
    const DeferredLightRecords::CameraBlocks blocks = records_.appendCamera(Point3D(0, kEyeHeight, 0), kNear, lights);
    HemisphereLightEffect hemiEffect;
    ref_ptr<AbstractRenderTarget> hemis = draw(hemiEffect, blocks, DeferredLightRecords::HEMISPHERE_LIGHTS);
    CylinderLightEffect cylinderEffect;
    ref_ptr<AbstractRenderTarget> cylinders = draw(cylinderEffect, blocks, DeferredLightRecords::CYLINDER_LIGHTS);
    int litByCylinder = 0;
    for (int x = 0; x < kSize; x += 4) {
        for (int y : {24, 32, 40}) {
            const Point3D p = worldAt(x, y, depth);
            const Point3D h = hemi->getLighting(p, Point3D(0, 1, 0));
            EXPECT_NEAR(pixel(hemis, x, y).x, h.x, 2.0f / 255.0f) << x << "," << y;
            EXPECT_NEAR(pixel(hemis, x, y).z, h.z, 2.0f / 255.0f) << x << "," << y;
            const Point3D nearest(std::clamp(p.x, -2.0f, 2.0f), 1.0f, 0.0f);
            ref_ptr<PointLight> stand(new PointLight(nearest, 5.0f, cylinder->getColor(), false));
            const Point3D c = stand->getLighting(p, Point3D(0, 1, 0));
            EXPECT_NEAR(pixel(cylinders, x, y).y, c.y, 2.0f / 255.0f) << x << "," << y;
            EXPECT_NEAR(pixel(cylinders, x, y).z, c.z, 2.0f / 255.0f) << x << "," << y;
            litByCylinder += c.z > 0.1f;
        }
    }
    EXPECT_GT(litByCylinder, 10);
}

TEST_F(DeferredLightRenderTest, CameraAndAmbientLightsCoverTheScreen) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    const float depth = floorGBuffer();
    Environment environment;
    environment.SetAmbientColor(Point3D(0.3f, 0.2f, 0.1f));
    ref_ptr<PointLight> cameraLight(new PointLight(Point3D(0, 5, 0), 10000.0f, Point3D(1, 1, 1), false));
    CameraPointLightEffect cameraEffect;
    AmbientLightEffect ambientEffect;
    cameraEffect.Init(QS_MEDIUM);
    ambientEffect.Init(QS_MEDIUM);
    ref_ptr<AbstractRenderTarget> camera = filled("camera", 0.0f, 0.0f, 0.0f, 0.0f);
    ref_ptr<AbstractRenderTarget> ambient = filled("ambient", 0.0f, 0.0f, 0.0f, 0.0f);
    Effect::setEffectType(Effect::TT_DEFERRED);
    renderer_->beginScene();
    camera->bind(false);
    ASSERT_TRUE(cameraEffect.beginLight());
    cameraEffect.setLight(cameraLight.get());
    cameraEffect.fillLight();
    cameraEffect.endLight();
    camera->unbind(false);
    ambient->bind(false);
    ASSERT_TRUE(ambientEffect.beginLight());
    ambientEffect.fillLight();
    ambientEffect.endLight();
    ambient->unbind(false);
    renderer_->endScene(false);
    Effect::setEffectType(Effect::TT_FORWARD);
    for (const auto& k : kProbes) {
        const Point3D p = worldAt(k[0], k[1], depth);
        EXPECT_NEAR(pixel(camera, k[0], k[1]).x, cameraLight->getLighting(p, Point3D(0, 1, 0)).x, 2.0f / 255.0f);
        EXPECT_NEAR(pixel(ambient, k[0], k[1]).x, 0.3f, 2.0f / 255.0f);
        EXPECT_NEAR(pixel(ambient, k[0], k[1]).z, 0.1f, 2.0f / 255.0f);
    }
}

// ---- the sun through its cascades ----------------------------------------------

constexpr int kCascadeTexels = 16;
const Point3D kSunColour(0.8f, 0.6f, 0.4f);

// Where, along x, the shadow of each cascade's test pattern ends, in eye heights.
constexpr float kPatternEdge[3] = {-0.2f, 0.0f, 0.2f};

// Cascade c's matrix seen from the height: x and z across one eye height
// fill its texture (u = 0.5 at the pattern's edge), and the negated depth
// is 0.5 everywhere, as a cascade's published matrix reads.
matrix_t patternMatrix(int cascade, float height) {
    matrix_t m;
    std::memset(m.m, 0, sizeof m.m);
    m(0, 0) = 1.0f / height;
    m(3, 0) = 0.5f - kPatternEdge[cascade];
    m(2, 1) = 1.0f / height;
    m(3, 1) = 0.5f;
    m(3, 2) = -0.5f;
    m(3, 3) = 1.0f;
    return m;
}

struct SunCase {
    const char* name;
    float eyeHeight;
    int job;
    // -1: no cascade holds the floor, so it is sunlit everywhere.
    int cascade;
};

class SunShadowRenderTest : public DeferredLightRenderTest, public ::testing::WithParamInterface<SunCase> {
protected:
    void TearDown() override {
        if (Effect::Tools()) Effect::Tools()->setCurrentJobIndex(0);
        scene_.reset();
        engine_.reset();
        DeferredLightRenderTest::TearDown();
    }

    // The floor y = 0 seen from the height, straight down; returns the stored depth.
    float floorFrom(float height) {
        renderer_->resetView();
        // As a render job sets it: the camera's pose, looking along its negated forward row (down).
        matrix_t pose;
        pose.setSideways(Point3D(1, 0, 0));
        pose.setUpward(Point3D(0, 0, 1));
        pose.setForward(Point3D(0, 1, 0));
        pose.setTrans(Point3D(0, height, 0));
        renderer_->setCameraMatrix(&pose);
        // Near and far planes close around the floor, so the depth's byte keeps it within a fraction of a unit.
        renderer_->setPerspective(90.0f, 1.0f, 0.9f * height, 1.1f * height);
        const matrix_t& p = *renderer_->getProjectionMatrix();
        const float exact = (height * p(2, 2) + p(3, 2)) / (height * p(2, 3) + p(3, 3));
        // A clear stores a byte per channel: the reference uses the stored value.
        const float depth = std::round(exact * 255.0f) / 255.0f;
        DeferredGBuffer::gbuffer_texture_0 = filled("albedo", 1.0f, 1.0f, 1.0f, 0.2f)->getTexture(0);
        DeferredGBuffer::gbuffer_texture_1 = filled("normal", 0.5f, 1.0f, 0.5f, 0.0f)->getTexture(0);
        DeferredGBuffer::gbuffer_texture_2 = filled("surface", 0.0f, 1.0f, 0.0f, 0.0f)->getTexture(0);
        RenderTargetDesc desc("depth");
        desc.width = kSize;
        desc.height = kSize;
        DeferredGBuffer::gbuffer_depth_texture = filled("depth", depth, depth, depth, depth)->getTexture(0);
        return depth;
    }

    // Cascades fitted once for the job (which publishes their arrays), then
    // every cascade of every job given the test pattern: its left half, below
    // u = 0.5, holds depth 0 (an occluder), its right half depth 1.
    void prepareCascades(int job, float height) {
        engine_ = std::make_unique<ShadowMapEngine>();
        ASSERT_TRUE(engine_->init(renderer_.get(), kCascadeTexels));
        scene_ = std::make_unique<Scene3D>(nullptr);
        ref_ptr<AbstractCamera> camera(new AbstractCamera("sun_shadow_test_view"));
        camera->setPerspective(90.0f, 1.0f, kNear, 100.0f);
        ASSERT_TRUE(engine_->renderShadowMapsForCamera(*scene_, Point3D(0, -1, 0), camera.get(), job));
        scene_->clearRenderJobs();
        for (int c = 0; c < 3; ++c) {
            const matrix_t m = patternMatrix(c, height);
            Effect::Tools()->setJobMatrix(job, c, &m);
        }
        ref_ptr<AbstractRenderTarget> atlas = CascadedShadowMaps::instance->getRenderer()->getTarget();
        for (int j = 0; j < CascadedShadowMapRenderer::kMaxViewports; ++j) {
            atlas->setCurrentTextureIndex(j);
            atlas->bind(false);
            for (int c = 0; c < 3; ++c) {
                const float left = c / 3.0f;
                atlas->setViewport(ViewportDesc{left, 0.0f, 1.0f / 6.0f, 1.0f, 0.0f, 1.0f});
                // Other jobs' maps shadow everything: reading one of them shows.
                atlas->clearColor(0.0f, 0.0f, 0.0f, 0.0f);
                atlas->setViewport(ViewportDesc{left + 1.0f / 6.0f, 0.0f, 1.0f / 6.0f, 1.0f, 0.0f, 1.0f});
                const float right = j == job ? 1.0f : 0.0f;
                atlas->clearColor(right, right, right, right);
            }
            atlas->setViewport(ViewportDesc{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f});
            // Resolved into the texture the light reads, as a depth job's end does.
            atlas->unbind(true);
        }
        Effect::Tools()->setCurrentJobIndex(job);
    }

    ref_ptr<AbstractRenderTarget> drawSun() {
        ref_ptr<DirectionalLight> sun(new DirectionalLight(Point3D(0.0f, 1.0f, 0.0f), kSunColour));
        DirectionalLightingEffect effect;
        effect.Init(QS_MEDIUM);
        ref_ptr<AbstractRenderTarget> out = filled("light", 0.0f, 0.0f, 0.0f, 0.0f);
        Effect::setEffectType(Effect::TT_DEFERRED);
        renderer_->beginScene();
        out->bind(false);
        EXPECT_TRUE(effect.beginLight());
        effect.setLight(sun.get());
        effect.fillLight();
        effect.endLight();
        out->unbind(false);
        renderer_->endScene(false);
        Effect::setEffectType(Effect::TT_FORWARD);
        return out;
    }

    std::unique_ptr<ShadowMapEngine> engine_;
    std::unique_ptr<Scene3D> scene_;
};

TEST_P(SunShadowRenderTest, TheViewDepthPicksTheCascadeWhoseMapShadowsTheFloor) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    const SunCase& c = GetParam();
    const float depth = floorFrom(c.eyeHeight);
    prepareCascades(c.job, c.eyeHeight);
    ASSERT_TRUE(SunShadowLookup::current().enabled);
    ref_ptr<AbstractRenderTarget> out = drawSun();
    // One pixel of floor, so the blended texels at the pattern's edge are left out.
    const float pixelWorld = 2.0f * c.eyeHeight / kSize;
    int lit = 0, dark = 0;
    for (int x = 0; x < kSize; ++x) {
        const Point3D p = worldAt(x, kSize / 2, depth);
        ASSERT_NEAR(p.y, 0.0f, 0.05f * c.eyeHeight);
        const float edge = c.cascade < 0 ? -1e30f : kPatternEdge[c.cascade] * c.eyeHeight;
        // The pattern spans half an eye height on either side of its edge; beyond it the cascade does not reach.
        const bool inside = c.cascade < 0 || std::fabs(p.x - edge) < 0.5f * c.eyeHeight - pixelWorld;
        // Within a shadow texel of the edge the lookup blends the two sides.
        const float texelWorld = c.eyeHeight / kCascadeTexels;
        if (!inside || std::fabs(p.x - edge) < texelWorld + pixelWorld) continue;
        const bool sunlit = p.x > edge;
        const Point3D got = pixel(out, x, kSize / 2);
        EXPECT_NEAR(got.x, sunlit ? kSunColour.x : 0.0f, 2.0f / 255.0f) << c.name << " x " << p.x;
        EXPECT_NEAR(got.z, sunlit ? kSunColour.z : 0.0f, 2.0f / 255.0f) << c.name << " x " << p.x;
        (sunlit ? lit : dark) += 1;
    }
    EXPECT_GT(lit, 4) << c.name;
    if (c.cascade >= 0) {
        EXPECT_GT(dark, 4) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Cascades, SunShadowRenderTest,
                         ::testing::Values(SunCase{"near", 10.0f, 0, 0}, SunCase{"middle", 40.0f, 0, 1},
                                           SunCase{"far", 120.0f, 0, 2}, SunCase{"beyond", 300.0f, 0, -1},
                                           SunCase{"secondPlayer", 40.0f, 1, 1}),
                         [](const ::testing::TestParamInfo<SunCase>& info) {
                             return std::string(info.param.name) == "second player" ? std::string("secondPlayer")
                                                                                    : std::string(info.param.name);
                         });

TEST_F(SunShadowRenderTest, AFrameWithoutShadowViewsLeavesTheSunUnshadowed) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    floorFrom(10.0f);
    prepareCascades(0, 10.0f);
    // The maps still hold the pattern, but this frame drew none.
    engine_->skipShadowFrame();
    EXPECT_FALSE(SunShadowLookup::current().enabled);
    ref_ptr<AbstractRenderTarget> out = drawSun();
    for (const auto& k : kProbes) EXPECT_NEAR(pixel(out, k[0], k[1]).x, kSunColour.x, 2.0f / 255.0f);
}

TEST_F(SunShadowRenderTest, NoShadowMapEngineMeansNoShadow) {
    engine_.reset();
    EXPECT_FALSE(SunShadowLookup::current().enabled);
}

}  // namespace
