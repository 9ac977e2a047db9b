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
#include <string>
#include <utility>
#include <vector>

#include "Graphics/cameras/PositionCamera.h"
#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/EffectTools.h"
#include "RendererDX9/RenderTargetXBox.h"
#include "RendererDX9/RendererXBox.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/Scene3D.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/environment/SkyTopAndHorizon.h"
#include "Graphics/gfx/CascadedShadowMaps.h"
#include "Graphics/gfx/DeferredLightRecords.h"
#include "Graphics/gfx/LightProbe.h"
#include "Graphics/gfx/ShadowMapEngine.h"
#include "Graphics/gfx/SpotLight.h"
#include "Graphics/gfx/techniques/lights/LightEffects.h"
#include "FloorViewFixture.h"

namespace {

class DeferredLightRenderTest : public FloorViewFixture {
protected:
    // The light techniques draw on the deferred path only.
    DeferredLightRenderTest() : FloorViewFixture("deferred_light_cache", true) {}
    void SetUp() override {
        FloorViewFixture::SetUp();
        DeferredLightRecords::setCurrent(&records_);
    }
    void TearDown() override {
        DeferredLightRecords::setCurrent(nullptr);
        FloorViewFixture::TearDown();
    }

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

    // Draws one camera's block of a light list with the effect into a black
    // target; aux is the draw's volume-state switch.
    ref_ptr<AbstractRenderTarget> draw(LightingEffect& effect, const DeferredLightRecords::CameraBlocks& blocks,
                                       DeferredLightRecords::List list, float aux = 1.0f) {
        ref_ptr<AbstractRenderTarget> out = filled("light", 0.0f, 0.0f, 0.0f, 0.0f);
        effect.Init(QS_MEDIUM);
        Technique* t = effect.getSupportedTechnique(Effect::TT_DEFERRED);
        EXPECT_TRUE(t && t->IsSupportedByHardware());
        if (!t || !t->IsSupportedByHardware()) return out;
        EffectParams params;
        params.Set(EffectParams::FLOAT_PARAM_0, static_cast<float>(blocks[list].start));
        params.Set(EffectParams::FLOAT_PARAM_2, aux);
        params.Set(EffectParams::FLOAT_PARAM_3, static_cast<float>(blocks[list].count));
        drawPass(out, t, params);
        return out;
    }

    // One full-screen light's deferred pass with the effect (lighting the light, where one is given) into the
    // target.
    void drawScreenLight(LightingEffect& effect, const ref_ptr<AbstractRenderTarget>& out, Light* light = nullptr) {
        Effect::setEffectType(Effect::TT_DEFERRED);
        renderer_->beginScene();
        out->bind(false);
        EXPECT_TRUE(effect.beginLighting());
        if (light) effect.setLight(light);
        effect.renderLighting();
        effect.endLighting();
        out->unbind(false);
        renderer_->endScene(false);
        Effect::setEffectType(Effect::TT_FORWARD);
    }

    // The sun's deferred pass with the effect into a black target.
    ref_ptr<AbstractRenderTarget> drawSunPass(DirectionalLightingEffect& effect, DirectionalLight* sun) {
        ref_ptr<AbstractRenderTarget> out = filled("light", 0.0f, 0.0f, 0.0f, 0.0f);
        drawScreenLight(effect, out, sun);
        return out;
    }

    // The cone technique's draw of `count` spot lights from the camera's blocks, into a cleared target.
    ref_ptr<AbstractRenderTarget> drawCones(SpotLightConeTechnique& cone,
                                            const DeferredLightRecords::CameraBlocks& blocks, float count) {
        EffectParams params;
        params.Set(EffectParams::FLOAT_PARAM_0, static_cast<float>(blocks[DeferredLightRecords::SPOT_CONES].start));
        params.Set(EffectParams::FLOAT_PARAM_1, 0.0f);
        params.Set(EffectParams::FLOAT_PARAM_2, static_cast<float>(blocks[DeferredLightRecords::SPOT_LIGHTS].start));
        params.Set(EffectParams::FLOAT_PARAM_3, count);
        ref_ptr<AbstractRenderTarget> out = filled("cone", 0.0f, 0.0f, 0.0f, 0.0f);
        renderer_->beginScene();
        out->bind(false);
        cone.Begin();
        cone.FillBuffer(nullptr, params);
        cone.End();
        out->unbind(false);
        renderer_->endScene(false);
        return out;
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
    ref_ptr<AbstractRenderTarget> out = drawSunPass(effect, sun.get());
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
    environment.setAmbientColorTint(Point3D(1.0f, 0.8f, 0.5f));
    ref_ptr<PointLight> cameraLight(new PointLight(Point3D(0, 5, 0), 10000.0f, Point3D(1, 1, 1), false));
    CameraPointLightEffect cameraEffect;
    AmbientLightEffect ambientEffect;
    cameraEffect.Init(QS_MEDIUM);
    ambientEffect.Init(QS_MEDIUM);
    ref_ptr<AbstractRenderTarget> camera = filled("camera", 0.0f, 0.0f, 0.0f, 0.0f);
    ref_ptr<AbstractRenderTarget> ambient = filled("ambient", 0.0f, 0.0f, 0.0f, 0.0f);
    drawScreenLight(cameraEffect, camera, cameraLight.get());
    drawScreenLight(ambientEffect, ambient);
    for (const auto& k : kProbes) {
        const Point3D p = worldAt(k[0], k[1], depth);
        EXPECT_NEAR(pixel(camera, k[0], k[1]).x, cameraLight->getLighting(p, Point3D(0, 1, 0)).x, 2.0f / 255.0f);
        // The ambient colour under the environment's tint.
        const Point3D tint = environment.GetAmbientColorTint();
        EXPECT_NEAR(pixel(ambient, k[0], k[1]).x, 0.3f * tint.x, 2.0f / 255.0f);
        EXPECT_NEAR(pixel(ambient, k[0], k[1]).z, 0.1f * tint.z, 2.0f / 255.0f);
    }
}

// A full-screen light reads each pixel's own G-buffer texel: a checkerboard of albedo, one pixel a cell, comes out
// of the ambient light as the same checkerboard. (Read at the texels' corners, where the quad's coordinates fall,
// the pixels of one of the quad's two triangles took their up-left neighbour's texels.)
TEST_F(DeferredLightRenderTest, EachPixelIsLitFromItsOwnGBufferTexel) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    // A side whose reciprocal no float holds exactly (as 1280 and 720 have it), so a corner's coordinate is
    // rounded to either side of it.
    constexpr int kSide = 45;
    const float depth = viewFloorFromAbove();
    std::vector<ref_ptr<AbstractRenderTarget>> held;
    auto target = [&](const char* name, float r, float g, float b, float a) {
        held.push_back(gl_technique_test::filledTarget(*renderer_, name, kSide, r, g, b, a));
        return held.back();
    };
    DeferredGBuffer::gbuffer_texture_1 = target("normal", 0.5f, 1.0f, 0.5f, 0.0f)->getTexture(0);
    DeferredGBuffer::gbuffer_texture_2 = target("surface", 0.0f, 1.0f, 0.0f, 0.0f)->getTexture(0);
    DeferredGBuffer::gbuffer_depth_texture = target("depth", depth, depth, depth, depth)->getTexture(0);
    ref_ptr<AbstractRenderTarget> albedo = target("checker", 0.0f, 0.0f, 0.0f, 0.2f);
    std::vector<D3DRECT> white;
    for (LONG y = 0; y < kSide; ++y) {
        for (LONG x = (y + 1) % 2; x < kSide; x += 2) white.push_back({x, y, x + 1, y + 1});
    }
    albedo->bind(false);
    // The diffuse material's id (0.2) in alpha, as the black cells have it.
    ASSERT_EQ(renderer_->getDevice()->Clear(static_cast<DWORD>(white.size()), white.data(), D3DCLEAR_TARGET,
                                            D3DCOLOR_ARGB(51, 255, 255, 255), 1.0f, 0),
              D3D_OK);
    albedo->unbind(false);
    DeferredGBuffer::gbuffer_texture_0 = albedo->getTexture(0);
    Environment environment;
    environment.SetAmbientColor(Point3D(0.5f, 0.5f, 0.5f));
    environment.setAmbientColorTint(Point3D(1.0f, 1.0f, 1.0f));
    AmbientLightEffect ambientEffect;
    ambientEffect.Init(QS_MEDIUM);
    ref_ptr<AbstractRenderTarget> ambient = target("ambient", 0.0f, 0.0f, 0.0f, 0.0f);
    drawScreenLight(ambientEffect, ambient);
    int wrong = 0;
    std::string first;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const bool whiteCell = (x + y) % 2 == 1;
            const float red = pixel(ambient, x, y).x;
            if ((red > 0.25f) == whiteCell) continue;
            if (wrong++ == 0) {
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") reads " + std::to_string(red);
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "pixels lit from another texel, the first " << first;
}

// ---- one volume per light --------------------------------------------------------

// Each volume family with one light the camera is inside and one it is outside.
struct VolumeCase {
    const char* name;
    LightingEffect* (*effect)();
    DeferredLightRecords::List list;
    ref_ptr<Light> (*make)(const Point3D& at, float radius);
    DWORD insideCull;
    DWORD outsideCull;
    bool cylinder;
    // A sphere drawn in the lighting pass, with the scene's depth bound: its outside volumes are depth tested.
    bool depthTested;
};

matrix_t poseAt(const Point3D& at) {
    matrix_t m;
    m.setTrans(at);
    return m;
}

// Turned half round about x: its upward axis points down.
matrix_t downwardPoseAt(const Point3D& at) {
    matrix_t m = poseAt(at);
    m.setUpward(Point3D(0, -1, 0));
    m.setForward(Point3D(0, 0, -1));
    return m;
}

const VolumeCase kVolumeCases[] = {
    {"point", [] { return static_cast<LightingEffect*>(new PointLightEffect); }, DeferredLightRecords::POINT_LIGHTS,
     [](const Point3D& at, float r) { return ref_ptr<Light>(new PointLight(at, r, Point3D(1, 1, 1), false)); },
     D3DCULL_CW, D3DCULL_CCW, false, true},
    {"ambient blob", [] { return static_cast<LightingEffect*>(new AmbientBlobLightEffect); },
     DeferredLightRecords::AMBIENT_BLOBS,
     [](const Point3D& at, float r) { return ref_ptr<Light>(new AmbientBlobLight(at, r, Point3D(1, 1, 1))); },
     D3DCULL_CW, D3DCULL_CCW, false, false},
    {"hemisphere", [] { return static_cast<LightingEffect*>(new HemisphereLightEffect); },
     DeferredLightRecords::HEMISPHERE_LIGHTS,
     [](const Point3D& at, float r) {
         return ref_ptr<Light>(new HemisphereLight(downwardPoseAt(at), r, Point3D(1, 1, 1), false, Light::AXIS_UPWARD));
     },
     D3DCULL_CW, D3DCULL_CCW, false, true},
    {"volume point", [] { return static_cast<LightingEffect*>(new VolumePointLightEffect); },
     DeferredLightRecords::VOLUME_POINT_LIGHTS,
     [](const Point3D& at, float r) {
         return ref_ptr<Light>(new VolumePointLight(at, r, Point3D(1, 1, 1), false, 0.5f));
     },
     D3DCULL_CW, D3DCULL_CCW, false, false},
    {"cylinder", [] { return static_cast<LightingEffect*>(new CylinderLightEffect); },
     DeferredLightRecords::CYLINDER_LIGHTS,
     [](const Point3D& at, float r) {
         return ref_ptr<Light>(new CylinderLight(poseAt(at - Point3D(1, 0, 0)), r, 2.0f, Point3D(1, 1, 1), false,
                                                 Light::AXIS_SIDEWAYS, 1.0f, 1.0f));
     },
     D3DCULL_CCW, D3DCULL_CW, true, false},
    {"ambient-blob cylinder", [] { return static_cast<LightingEffect*>(new AmbientBlobCylinderLightEffect); },
     DeferredLightRecords::AMBIENT_BLOB_CYLINDERS,
     [](const Point3D& at, float r) {
         return ref_ptr<Light>(new AmbientBlobCylinderLight(poseAt(at - Point3D(1, 0, 0)), r, 2.0f, Point3D(1, 1, 1),
                                                            false, Light::AXIS_SIDEWAYS));
     },
     D3DCULL_CCW, D3DCULL_CW, true, false},
};

TEST_F(DeferredLightRenderTest, EachVolumeFamilyDrawsItsMeshPerLightWithTheVolumeStates) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    floorGBuffer();
    IDirect3DDevice9* device = renderer_->getDevice();
    platform::d3d9::keepDrawRecords(device, true);
    // The unit cylinder's eight sides and two caps, as against the sphere's sixteen rings.
    constexpr UINT kCylinderTriangles = 48;
    for (const VolumeCase& c : kVolumeCases) {
        SCOPED_TRACE(c.name);
        records_.reset();
        // The eye sits inside the first light's reach and far outside the second's.
        const std::vector<ref_ptr<Light>> lights = {c.make(Point3D(0, 8, 0), 4.0f), c.make(Point3D(40, 0, 0), 2.0f)};
        const DeferredLightRecords::CameraBlocks blocks =
            records_.appendCamera(Point3D(0, kEyeHeight, 0), kNear, lights);
        ASSERT_EQ(blocks[c.list].count, 2u);
        std::unique_ptr<LightingEffect> effect(c.effect());
        platform::d3d9::takeDrawRecords(device);
        draw(*effect, blocks, c.list);
        std::vector<platform::d3d9::DrawRecord> drawn = platform::d3d9::takeDrawRecords(device);
        ASSERT_EQ(drawn.size(), 2u);
        for (const auto& d : drawn) EXPECT_EQ(d.primitiveCount == kCylinderTriangles, c.cylinder);
        // Seen from inside, the far faces: where the scene's depth is bound, only a surface in front of them is
        // within the reach.
        EXPECT_EQ(drawn[0].renderStates[D3DRS_ZENABLE], static_cast<DWORD>(c.depthTested ? TRUE : FALSE));
        EXPECT_EQ(drawn[0].renderStates[D3DRS_CULLMODE], c.insideCull);
        if (c.depthTested) {
            EXPECT_EQ(drawn[0].renderStates[D3DRS_ZFUNC], static_cast<DWORD>(D3DCMP_GREATEREQUAL));
        }
        EXPECT_EQ(drawn[1].renderStates[D3DRS_ZENABLE], static_cast<DWORD>(c.depthTested ? TRUE : FALSE));
        EXPECT_EQ(drawn[1].renderStates[D3DRS_CULLMODE], c.outsideCull);
        EXPECT_EQ(drawn[1].renderStates[D3DRS_ZFUNC], static_cast<DWORD>(D3DCMP_LESSEQUAL));

        // Without the volume switch every volume keeps the states of the pass.
        gfx::Shutdown();
        std::unique_ptr<LightingEffect> again(c.effect());
        draw(*again, blocks, c.list, 0.0f);
        drawn = platform::d3d9::takeDrawRecords(device);
        ASSERT_EQ(drawn.size(), 2u);
        for (const auto& d : drawn) {
            EXPECT_EQ(d.renderStates[D3DRS_ZENABLE], static_cast<DWORD>(FALSE));
            EXPECT_EQ(d.renderStates[D3DRS_CULLMODE], static_cast<DWORD>(D3DCULL_NONE));
        }
        gfx::Shutdown();
    }
    platform::d3d9::keepDrawRecords(device, false);
}

// Seen from inside its reach, a light's volume shows one face per pixel whatever its states: the culling must keep
// those (the far faces), in a view that mirrors as in one that does not, so that the light lights the floor as it
// does drawn without the volume states.
TEST_F(DeferredLightRenderTest, AVolumeSeenFromInsideLightsAsWithoutItsStatesInEitherHandedness) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    floorGBuffer();
    matrix_t mirrored = lookDown();
    mirrored(0, 0) = -1.0f;
    const std::pair<const char*, matrix_t> kViews[] = {{"view", lookDown()}, {"mirrored view", mirrored}};
    for (const VolumeCase& c : kVolumeCases) {
        for (const auto& [viewName, view] : kViews) {
            SCOPED_TRACE(std::string(c.name) + ", " + viewName);
            renderer_->setViewMatrix(view);
            // The projection set again brings the view-projection the volumes are drawn with up to date.
            renderer_->setPerspective(90.0f, 1.0f, kNear, kFar);
            records_.reset();
            // The eye, 10 above the floor, is 4 from the light: well within its reach.
            const DeferredLightRecords::CameraBlocks blocks =
                records_.appendCamera(Point3D(0, kEyeHeight, 0), kNear, {c.make(Point3D(0, 6, 0), 8.0f)});
            ASSERT_EQ(blocks[c.list].count, 1u);
            std::unique_ptr<LightingEffect> volume(c.effect());
            ref_ptr<AbstractRenderTarget> withStates = draw(*volume, blocks, c.list, 1.0f);
            gfx::Shutdown();
            std::unique_ptr<LightingEffect> plain(c.effect());
            ref_ptr<AbstractRenderTarget> without = draw(*plain, blocks, c.list, 0.0f);
            gfx::Shutdown();
            int lit = 0, differ = 0;
            for (int y = 0; y < kSize; y += 3) {
                for (int x = 0; x < kSize; x += 3) {
                    const DWORD expected = pixelOf(without, x, y);
                    lit += (expected & 0xFFFFFF) != 0;
                    differ += pixelOf(withStates, x, y) != expected;
                }
            }
            EXPECT_GT(lit, 20);
            EXPECT_EQ(differ, 0);
        }
    }
}

// Seen from inside its reach, a light's volume is tested against the scene's depth where that is bound: the floor in
// front of the far faces is lit as without the test, and a pixel whose depth holds the far plane (nothing drawn
// there, the sky) starts no fragment, though the light's program would light the G-buffer's floor there.
TEST_F(DeferredLightRenderTest, AVolumeSeenFromInsideStartsNoFragmentWhereTheBoundDepthHoldsTheFarPlane) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    const float floorDepth = floorGBuffer();
    struct Case {
        const char* name;
        LightingEffect* (*effect)();
        DeferredLightRecords::List list;
        ref_ptr<Light> (*make)();
    };
    const Case kCases[] = {
        {"point", [] { return static_cast<LightingEffect*>(new PointLightEffect); }, DeferredLightRecords::POINT_LIGHTS,
         [] { return ref_ptr<Light>(new PointLight(Point3D(0, 6, 0), 8.0f, Point3D(1, 1, 1), false)); }},
        {"hemisphere", [] { return static_cast<LightingEffect*>(new HemisphereLightEffect); },
         DeferredLightRecords::HEMISPHERE_LIGHTS,
         [] {
             return ref_ptr<Light>(new HemisphereLight(downwardPoseAt(Point3D(0, 6, 0)), 8.0f, Point3D(1, 1, 1), false,
                                                       Light::AXIS_UPWARD));
         }},
    };
    for (const Case& c : kCases) {
        for (const bool sky : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (sky ? ", far plane in the depth" : ", floor in the depth"));
            records_.reset();
            // The eye, 10 above the floor, is 4 from the light: well within its reach.
            const DeferredLightRecords::CameraBlocks blocks =
                records_.appendCamera(Point3D(0, kEyeHeight, 0), kNear, {c.make()});
            ASSERT_EQ(blocks[c.list].count, 1u);
            ref_ptr<AbstractRenderTarget> out =
                gl_technique_test::depthTarget(*renderer_, "light with depth", kSize, kSize);
            ASSERT_TRUE(out);
            std::unique_ptr<LightingEffect> effect(c.effect());
            effect->Init(QS_MEDIUM);
            Technique* t = effect->getSupportedTechnique(Effect::TT_DEFERRED);
            ASSERT_TRUE(t && t->IsSupportedByHardware());
            EffectParams params;
            params.Set(EffectParams::FLOAT_PARAM_0, static_cast<float>(blocks[c.list].start));
            params.Set(EffectParams::FLOAT_PARAM_2, 1.0f);
            params.Set(EffectParams::FLOAT_PARAM_3, 1.0f);
            renderer_->beginScene();
            out->bind(true);
            renderer_->clearColorAndDepth(0.0f, 0.0f, 0.0f, 0.0f, sky ? 1.0f : floorDepth);
            t->Begin();
            t->FillBuffer(nullptr, params);
            t->End();
            out->unbind(false);
            renderer_->endScene(false);
            int lit = 0;
            for (int y = 0; y < kSize; y += 3) {
                for (int x = 0; x < kSize; x += 3) lit += (pixelOf(out, x, y) & 0xFFFFFF) != 0;
            }
            if (sky) {
                EXPECT_EQ(lit, 0);
            } else {
                EXPECT_GT(lit, 20);
            }
            gfx::Shutdown();
        }
    }
}

TEST_F(DeferredLightRenderTest, UseSpecularFollowsTheFlagsOrForVolumePointsTheVolumeSide) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    floorGBuffer();
    // A specular point light the eye is outside of: the flag's bit 1 alone.
    records_.appendCamera(Point3D(0, kEyeHeight, 0), kNear,
                          {ref_ptr<Light>(new PointLight(Point3D(40, 0, 0), 2.0f, Point3D(1, 1, 1), true))});
    DeferredLightRecords::CameraBlocks blocks{};
    blocks[DeferredLightRecords::POINT_LIGHTS].count = 1;
    PointLightEffect point;
    draw(point, blocks, DeferredLightRecords::POINT_LIGHTS);
    auto* t = dynamic_cast<PointLightTechnique*>(point.getSupportedTechnique(Effect::TT_DEFERRED));
    ASSERT_TRUE(t && t->getShader());
    const auto* specular = dynamic_cast<ShaderVariable<bool>*>(t->getShader()->lookupVariable("UseSpecular"));
    ASSERT_TRUE(specular && specular->get());
    EXPECT_TRUE(*specular->get());

    // A volume point light: 1 inside, and kept when the volume switch is off.
    records_.reset();
    const DeferredLightRecords::CameraBlocks inside = records_.appendCamera(
        Point3D(0, kEyeHeight, 0), kNear,
        {ref_ptr<Light>(new VolumePointLight(Point3D(0, 8, 0), 4.0f, Point3D(1, 1, 1), false, 0.5f))});
    VolumePointLightEffect volume;
    draw(volume, inside, DeferredLightRecords::VOLUME_POINT_LIGHTS);
    auto* v = dynamic_cast<VolumePointLightTechnique*>(volume.getSupportedTechnique(Effect::TT_DEFERRED));
    ASSERT_TRUE(v && v->getShader());
    const auto* side = dynamic_cast<ShaderVariable<float>*>(v->getShader()->lookupVariable("UseSpecular"));
    ASSERT_TRUE(side && side->get());
    EXPECT_FLOAT_EQ(*side->get(), 1.0f);
    records_.reset();
    const DeferredLightRecords::CameraBlocks outside = records_.appendCamera(
        Point3D(0, kEyeHeight, 0), kNear,
        {ref_ptr<Light>(new VolumePointLight(Point3D(40, 0, 0), 2.0f, Point3D(1, 1, 1), false, 0.5f))});
    draw(volume, outside, DeferredLightRecords::VOLUME_POINT_LIGHTS, 0.0f);
    EXPECT_FLOAT_EQ(*side->get(), 1.0f);
    draw(volume, outside, DeferredLightRecords::VOLUME_POINT_LIGHTS, 1.0f);
    EXPECT_FLOAT_EQ(*side->get(), 0.0f);
}

TEST_F(DeferredLightRenderTest, AmbientBlobCylindersReadTheirRecordsAsTheyArePacked) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    const float depth = floorGBuffer();
    // Three cylinders along x above the floor, at z -5, 0 and 5, each of its own colour.
    const Point3D colours[3] = {Point3D(0.9f, 0.1f, 0.1f), Point3D(0.1f, 0.9f, 0.1f), Point3D(0.1f, 0.1f, 0.9f)};
    std::vector<ref_ptr<Light>> lights;
    for (int i = 0; i < 3; ++i) {
        lights.push_back(new AmbientBlobCylinderLight(poseAt(Point3D(-2, 1, -5.0f + 5.0f * i)), 4.0f, 4.0f, colours[i],
                                                      false, Light::AXIS_SIDEWAYS));
    }
    const DeferredLightRecords::CameraBlocks blocks = records_.appendCamera(Point3D(0, kEyeHeight, 0), kNear, lights);
    AmbientBlobCylinderLightEffect effect;
    ref_ptr<AbstractRenderTarget> out = draw(effect, blocks, DeferredLightRecords::AMBIENT_BLOB_CYLINDERS);
    int litByEach[3] = {0, 0, 0};
    for (int x = 0; x < kSize; x += 3) {
        for (int y = 0; y < kSize; y += 3) {
            const Point3D p = worldAt(x, y, depth);
            Point3D expected;
            for (int i = 0; i < 3; ++i) {
                const Point3D nearest(std::clamp(p.x, -2.0f, 2.0f), 1.0f, -5.0f + 5.0f * i);
                ref_ptr<AmbientBlobLight> stand(new AmbientBlobLight(nearest, 4.0f, colours[i]));
                const Point3D l = stand->getLighting(p);
                expected += l;
                litByEach[i] += l.magsquared() > 0.01f;
            }
            const Point3D got = pixel(out, x, y);
            EXPECT_NEAR(got.x, std::min(expected.x, 1.0f), 2.0f / 255.0f) << x << "," << y;
            EXPECT_NEAR(got.y, std::min(expected.y, 1.0f), 2.0f / 255.0f) << x << "," << y;
            EXPECT_NEAR(got.z, std::min(expected.z, 1.0f), 2.0f / 255.0f) << x << "," << y;
        }
    }
    for (int lit : litByEach) EXPECT_GT(lit, 5);
}

TEST_F(DeferredLightRenderTest, TheConeSkipsASpotWhoseConeSwitchIsBelowOne) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    floorGBuffer();
    std::vector<ref_ptr<Light>> lights;
    for (int i = 0; i < 2; ++i) {
        ref_ptr<SpotLight> spot(new SpotLight(poseAt(Point3D(0, 3, 0)), 6.0f + 2.0f * i, Point3D(1, 1, 1), 10.0f,
                                              20.0f + 10.0f * i, false, false, true, 0.5f, 1.0f, false, "",
                                              Light::AXIS_FORWARD));
        spot->setDirection(Point3D(0, -1, 0));
        lights.push_back(spot);
    }
    const DeferredLightRecords::CameraBlocks blocks = records_.appendCamera(Point3D(0, kEyeHeight, 0), kNear, lights);
    // The first spot's cone switch is lowered to a half.
    const_cast<Point4D*>(records_.getData(DeferredLightRecords::SPOT_LIGHTS))[5].w = 0.5f;
    SpotLightConeEffect effect;
    effect.Init(QS_MEDIUM);
    auto* cone = dynamic_cast<SpotLightConeTechnique*>(effect.getSupportedTechnique(Effect::TT_DEFERRED));
    ASSERT_NE(cone, nullptr);
    ASSERT_TRUE(cone->getShader());
    IDirect3DDevice9* device = renderer_->getDevice();
    platform::d3d9::keepDrawRecords(device, true);
    platform::d3d9::takeDrawRecords(device);
    ref_ptr<AbstractRenderTarget> out = drawCones(*cone, blocks, 2.0f);
    EXPECT_EQ(platform::d3d9::takeDrawRecords(device).size(), 1u);
    platform::d3d9::keepDrawRecords(device, false);
    // The drawn cone is the second light's: its range and its own cone record's angle.
    const auto* length = dynamic_cast<ShaderVariable<float>*>(cone->getShader()->lookupVariable("ConeLength"));
    const auto* radius = dynamic_cast<ShaderVariable<float>*>(cone->getShader()->lookupVariable("ConeRadius"));
    ASSERT_TRUE(length && length->get() && radius && radius->get());
    EXPECT_FLOAT_EQ(*length->get(), 8.0f);
    EXPECT_NEAR(*radius->get(), std::tan(30.0f * 0.017453292f) * 8.0f, 1e-4f);
}

// A probe pass into a target of the given width; the scratch target starts grey.
class LightProbeRenderTest : public DeferredLightRenderTest {
protected:
    struct Result {
        Point3D drawn;
        Point3D scratch;
        bool pass_left_open = true;
    };

    ref_ptr<AbstractRenderTarget> wide(const char* name, uint32_t width, float grey) {
        RenderTargetDesc desc(name);
        desc.width = width;
        desc.height = 4;
        // Wider than the device's own depth buffer: each brings its own.
        desc.has_depth = true;
        ref_ptr<AbstractRenderTarget> t = renderer_->createRenderTarget();
        EXPECT_TRUE(t->create(desc));
        t->bind(false);
        t->clearColor(grey, grey, grey, 1.0f);
        t->unbind(false);
        targets_.push_back(t);
        return t;
    }

    // The middle of the target, under the probe.
    static Point3D at(const ref_ptr<AbstractRenderTarget>& t) {
        const DWORD c = pixelOf(t, t->getDesc().width / 2, 2);
        return Point3D(static_cast<float>((c >> 16) & 0xFF), static_cast<float>((c >> 8) & 0xFF),
                       static_cast<float>(c & 0xFF)) /
               255.0f;
    }

    Result drawProbes(uint32_t width, float count) {
        Result r;
        gfx::GetNumEffects();
        ref_ptr<AbstractRenderTarget> scratch = wide("probe scratch", 1000, 0.5f);
        Effect::Tools()->setPostEffectRenderTarget(scratch);
        ref_ptr<AbstractRenderTarget> out = wide("probe out", width, 0.0f);
        LightProbeLightEffect effect;
        effect.Init(QS_MEDIUM);
        auto* t = dynamic_cast<LightProbeLightTechnique*>(effect.getSupportedTechnique(Effect::TT_DEFERRED));
        EXPECT_TRUE(t && t->getShader() && t->getBlitShader());
        if (!t || !t->getShader()) return r;
        EffectParams params;
        params.Set(EffectParams::FLOAT_PARAM_0, 0.0f);
        params.Set(EffectParams::FLOAT_PARAM_2, 1.0f);
        params.Set(EffectParams::FLOAT_PARAM_3, count);
        renderer_->beginScene();
        out->bind(true);
        t->Begin();
        t->FillBuffer(nullptr, params);
        r.pass_left_open = t->getShader()->isInPass();
        t->End();
        out->unbind(false);
        renderer_->endScene(false);
        Effect::Tools()->setPostEffectRenderTarget(nullptr);
        r.drawn = at(out);
        r.scratch = at(scratch);
        return r;
    }
};

TEST_F(LightProbeRenderTest, ProbesAreDrawnOnlyOnTargetsAThousandPixelsWide) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    floorGBuffer();
    float sh[3][9] = {};
    sh[0][0] = sh[1][0] = sh[2][0] = 1.5f;
    // Small enough that its volume's far side lies before the far plane.
    ref_ptr<LightProbe> probe(new LightProbe(Point3D(), 8.0f, nullptr));
    probe->setIrradianceFromSH(sh);
    records_.appendCamera(Point3D(0, kEyeHeight, 0), kNear, {probe});

    const Result narrow = drawProbes(999, 1.0f);
    EXPECT_FALSE(narrow.pass_left_open);
    EXPECT_NEAR(narrow.drawn.x, 0.0f, 1.0f / 255.0f);
    EXPECT_NEAR(narrow.scratch.x, 0.5f, 1.0f / 255.0f);

    const Result wideEnough = drawProbes(1000, 1.0f);
    EXPECT_FALSE(wideEnough.pass_left_open);
    // The floor's upward normal reads the probe's constant band: the blend divides by the one probe.
    const Point3D irradiance = probe->getLighting(Point3D(), Point3D(0, 1, 0));
    EXPECT_NEAR(wideEnough.drawn.x, std::min(irradiance.x, 1.0f), 2.0f / 255.0f);
    EXPECT_GT(wideEnough.drawn.x, 0.1f);
    EXPECT_NEAR(wideEnough.scratch.x, std::min(irradiance.x, 1.0f), 2.0f / 255.0f);

    // An empty block still ends the pass its Begin opened.
    EXPECT_FALSE(drawProbes(1000, 0.0f).pass_left_open);
}

// The probes' blit draws its scratch target at that target's own half texel. The other full-screen passes of
// its effect file share the screen's half texel and upload it once, so a copy of the screen after a probe pass
// still takes every pixel from its own texel.
TEST_F(LightProbeRenderTest, AScreenCopyAfterTheProbesBlitMovesNoPixel) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    floorGBuffer();
    // Red counts the columns, green the rows: any shift shows. Texels are stored blue, green, red, alpha.
    std::vector<uint8_t> texels(static_cast<size_t>(4 * kSize * kSize));
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            uint8_t* t = &texels[static_cast<size_t>(4 * (y * kSize + x))];
            t[0] = 0;
            t[1] = static_cast<uint8_t>(y * 4);
            t[2] = static_cast<uint8_t>(x * 4);
            t[3] = 255;
        }
    }
    TextureDesc::Level levels[TextureDesc::kMaxLevels];
    levels[0].row_pitch = 4 * kSize;
    levels[0].data = texels.data();
    levels[0].size = static_cast<int32_t>(texels.size());
    ref_ptr<Texture2> pattern = renderer_->createTexture(Texture::FORMAT_RGBA8_DEFAULT, Texture::DATA_TYPE_DEFAULT,
                                                         Texture::TARGET_2D, kSize, kSize, levels, 1, "pattern", false);
    ASSERT_TRUE(pattern);
    AbstractPrimitives* primitives = renderer_->getPrimitivesRenderer();
    ASSERT_NE(primitives, nullptr);
    // The copied pixels that did not come from their own texel.
    const auto movedPixels = [&] {
        ref_ptr<AbstractRenderTarget> out = filled("copy", 0.0f, 0.0f, 0.0f, 1.0f);
        renderer_->beginScene();
        out->bind(false);
        primitives->drawTexturedFullScreenQuad(pattern, false, false);
        out->unbind(false);
        renderer_->endScene(false);
        int moved = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const DWORD c = pixelOf(out, x, y);
                if (static_cast<int>((c >> 16) & 0xFF) != x * 4 || static_cast<int>((c >> 8) & 0xFF) != y * 4) ++moved;
            }
        }
        return moved;
    };
    EXPECT_EQ(movedPixels(), 0) << "before the probes";

    float sh[3][9] = {};
    sh[0][0] = sh[1][0] = sh[2][0] = 1.5f;
    ref_ptr<LightProbe> probe(new LightProbe(Point3D(), 8.0f, nullptr));
    probe->setIrradianceFromSH(sh);
    records_.appendCamera(Point3D(0, kEyeHeight, 0), kNear, {probe});
    const Result drawn = drawProbes(1000, 1.0f);
    ASSERT_GT(drawn.drawn.x, 0.1f) << "the probe was blitted";
    EXPECT_EQ(movedPixels(), 0) << "after the probes";
}

// The probe on its own: along a row across its middle, the floor inside the probe's radius takes the probe's
// irradiance for the upward normal (one probe: the blit divides by one), and the floor beyond it nothing.
TEST_F(LightProbeRenderTest, AProbeLightsTheFloorInsideItsRadiusAndNothingBeyond) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    const float depth = floorGBuffer();
    float sh[3][9] = {};
    sh[0][0] = sh[1][0] = sh[2][0] = 1.5f;
    constexpr float kRadius = 3.0f;
    ref_ptr<LightProbe> probe(new LightProbe(Point3D(), kRadius, nullptr));
    probe->setIrradianceFromSH(sh);
    records_.appendCamera(Point3D(0, kEyeHeight, 0), kNear, {probe});
    const float lit = std::min(probe->getLighting(Point3D(), Point3D(0, 1, 0)).x, 1.0f);
    ASSERT_GT(lit, 0.1f);

    gfx::GetNumEffects();
    constexpr uint32_t kWidth = 1000;
    ref_ptr<AbstractRenderTarget> scratch = wide("probe scratch", kWidth, 0.5f);
    Effect::Tools()->setPostEffectRenderTarget(scratch);
    ref_ptr<AbstractRenderTarget> out = wide("probe out", kWidth, 0.0f);
    LightProbeLightEffect effect;
    effect.Init(QS_MEDIUM);
    auto* t = dynamic_cast<LightProbeLightTechnique*>(effect.getSupportedTechnique(Effect::TT_DEFERRED));
    ASSERT_TRUE(t && t->getShader() && t->getBlitShader());
    EffectParams params;
    params.Set(EffectParams::FLOAT_PARAM_0, 0.0f);
    params.Set(EffectParams::FLOAT_PARAM_2, 1.0f);
    params.Set(EffectParams::FLOAT_PARAM_3, 1.0f);
    renderer_->beginScene();
    out->bind(true);
    t->Begin();
    t->FillBuffer(nullptr, params);
    t->End();
    out->unbind(false);
    renderer_->endScene(false);
    Effect::Tools()->setPostEffectRenderTarget(nullptr);

    // Pixel x of the wide target reads the G-buffer at u = x / width; the middle row reads v = 1/2.
    int inside = 0, beyond = 0;
    for (uint32_t x = 0; x < kWidth; x += 10) {
        matrix_t inverse = *renderer_->getViewProjectionMatrix();
        inverse.invert();
        const float u = static_cast<float>(x) / kWidth;
        const Point4D w = inverse * Point4D(u * 2.0f - 1.0f, 0.0f, depth, 1.0f);
        const Point3D floor(w.x / w.w, w.y / w.w, w.z / w.w);
        const float distance = floor.mag();
        const float got = pixel(out, static_cast<int>(x), 2).x;
        if (distance < 0.9f * kRadius) {
            EXPECT_NEAR(got, lit, 2.0f / 255.0f) << x;
            ++inside;
        } else if (distance > 1.1f * kRadius) {
            EXPECT_NEAR(got, 0.0f, 1.0f / 255.0f) << x;
            ++beyond;
        }
    }
    EXPECT_GT(inside, 5);
    EXPECT_GT(beyond, 5);
}

// The sun pass adds the sky's two-colour ambient by the normal's height, so a face the sun does not reach is
// lit by the sky rather than left black.
TEST_F(DeferredLightRenderTest, TheSunPassAddsTheSkysAmbientWhereTheSunDoesNotReach) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    Environment environment;
    SimpleSkyGradient& gradient = environment.getSkyGradient();
    gradient.setAmbientCol(Point3D(0.5f, 0.6f, 0.8f));
    gradient.setAmbientColMult(0.5f);
    gradient.setAmbientColSide(Point3D(0.4f, 0.3f, 0.2f));
    gradient.setAmbientColSideMult(1.0f);
    gradient.setAmbientColTint(Point3D(1.0f, 0.5f, 1.0f));
    const SkyTopAndHorizon sky = ambientSkyTopAndHorizon(gradient);
    EXPECT_TRUE(sky.top.compare(Point3D(0.25f, 0.15f, 0.4f), 1e-6f));
    EXPECT_TRUE(sky.horizon.compare(Point3D(0.4f, 0.15f, 0.2f), 1e-6f));
    struct Case {
        float normal_g;  // the stored normal's green: 1 faces up, 0.5 faces sideways
        Point3D expected;
    };
    const Case cases[] = {{1.0f, sky.top}, {0.5f, (sky.top + sky.horizon) * 0.5f}};
    for (const Case& c : cases) {
        viewFloorFromAbove();
        DeferredGBuffer::gbuffer_texture_0 = filled("albedo", 1.0f, 1.0f, 1.0f, 0.2f)->getTexture(0);
        DeferredGBuffer::gbuffer_texture_1 =
            filled("normal", 0.5f, c.normal_g, c.normal_g < 1.0f ? 1.0f : 0.5f, 0.0f)->getTexture(0);
        DeferredGBuffer::gbuffer_texture_2 = filled("surface", 0.0f, 1.0f, 0.0f, 0.0f)->getTexture(0);
        DeferredGBuffer::gbuffer_depth_texture = filled("depth", 0.5f, 0.5f, 0.5f, 0.5f)->getTexture(0);
        // The sun shines from below: it reaches neither face.
        ref_ptr<DirectionalLight> sun(new DirectionalLight(Point3D(0.0f, -1.0f, 0.0f), Point3D(1.0f, 1.0f, 1.0f)));
        DirectionalLightingEffect effect;
        effect.Init(QS_MEDIUM);
        ref_ptr<AbstractRenderTarget> out = drawSunPass(effect, sun.get());
        for (const auto& k : kProbes) {
            const Point3D got = pixel(out, k[0], k[1]);
            EXPECT_NEAR(got.x, c.expected.x, 2.0f / 255.0f) << c.normal_g;
            EXPECT_NEAR(got.y, c.expected.y, 2.0f / 255.0f) << c.normal_g;
            EXPECT_NEAR(got.z, c.expected.z, 2.0f / 255.0f) << c.normal_g;
        }
    }
}

TEST_F(DeferredLightRenderTest, SunAndCameraLightShareOnePassOnTheSecondShader) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    const float depth = floorGBuffer();
    Environment environment;
    environment.setDeferredCameraLightEnabled(true);
    environment.setCameraLightColor(Point3D(0.25f, 0.25f, 0.25f));
    ref_ptr<DirectionalLight> sun(new DirectionalLight(Point3D(0.6f, 0.8f, 0.0f), Point3D(0.5f, 0.4f, 0.3f)));
    // The camera light sits at the camera.
    matrix_t camera = lookDown();
    camera.invert();
    renderer_->setCameraMatrix(&camera);
    DirectionalLightingEffect effect;
    effect.Init(QS_MEDIUM);
    auto* t = dynamic_cast<DirectionalLightingTechnique*>(effect.getSupportedTechnique(Effect::TT_DEFERRED));
    ASSERT_TRUE(t && t->getSecondShader());
    EXPECT_EQ(t->passShader(), t->getSecondShader().get());
    IDirect3DDevice9* device = renderer_->getDevice();
    platform::d3d9::keepDrawRecords(device, true);
    platform::d3d9::takeDrawRecords(device);
    ref_ptr<AbstractRenderTarget> out = drawSunPass(effect, sun.get());
    EXPECT_EQ(platform::d3d9::takeDrawRecords(device).size(), 1u);
    platform::d3d9::keepDrawRecords(device, false);
    ref_ptr<PointLight> cameraLight(
        new PointLight(Point3D(0, kEyeHeight, 0), 10000.0f, environment.GetCameraLightColor(), false));
    // The floor faces straight up, so the sky's ambient is its top colour.
    const Point3D sky = ambientSkyTopAndHorizon(environment.getSkyGradient()).top;
    for (const auto& k : kProbes) {
        const Point3D p = worldAt(k[0], k[1], depth);
        const Point3D expected =
            sun->getLighting(p, Point3D(0, 1, 0)) + cameraLight->getLighting(p, Point3D(0, 1, 0)) + sky;
        EXPECT_NEAR(pixel(out, k[0], k[1]).x, expected.x, 2.0f / 255.0f) << k[0] << "," << k[1];
        EXPECT_NEAR(pixel(out, k[0], k[1]).z, expected.z, 2.0f / 255.0f) << k[0] << "," << k[1];
    }
}

TEST_F(DeferredLightRenderTest, TheShadowDebugViewIsOneFullScreenPassOrTheCascadeSpheres) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    floorGBuffer();
    ShadowDebugLightingEffect effect;
    effect.Init(QS_MEDIUM);
    auto* t = dynamic_cast<ShadowDebugLightingTechnique*>(effect.getSupportedTechnique(Effect::TT_DEFERRED));
    ASSERT_TRUE(t && t->getShader() && t->getProjectionShader());
    IDirect3DDevice9* device = renderer_->getDevice();
    platform::d3d9::keepDrawRecords(device, true);
    ref_ptr<AbstractRenderTarget> out = filled("debug", 0.0f, 0.0f, 0.0f, 0.0f);
    for (bool cascades : {false, true}) {
        ShadowDebugLightingTechnique::cascade_debug_ = cascades;
        platform::d3d9::takeDrawRecords(device);
        renderer_->beginScene();
        out->bind(false);
        t->Begin();
        t->FillBuffer(nullptr, EffectParams());
        t->End();
        out->unbind(false);
        renderer_->endScene(false);
        // No cascaded shadow set here: the sphere view has nothing to draw.
        EXPECT_EQ(platform::d3d9::takeDrawRecords(device).size(), cascades ? 0u : 1u);
        EXPECT_FALSE(t->getShader()->isInPass());
        EXPECT_FALSE(t->getProjectionShader()->isInPass());
    }
    ShadowDebugLightingTechnique::cascade_debug_ = false;
    platform::d3d9::keepDrawRecords(device, false);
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

struct DeferredLightRenderSunCase {
    const char* name;
    float eyeHeight;
    int job;
    // -1: no cascade holds the floor, so it is sunlit everywhere.
    int cascade;
};

class SunShadowRenderTest : public DeferredLightRenderTest,
                            public ::testing::WithParamInterface<DeferredLightRenderSunCase> {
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
        ref_ptr<AbstractCamera> camera(new PositionCamera(Point3D(0.0f, 0.0f, 0.0f)));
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
        return drawSunPass(effect, sun.get());
    }

    std::unique_ptr<ShadowMapEngine> engine_;
    std::unique_ptr<Scene3D> scene_;
};

TEST_P(SunShadowRenderTest, TheViewDepthPicksTheCascadeWhoseMapShadowsTheFloor) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    const DeferredLightRenderSunCase& c = GetParam();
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
                         ::testing::Values(DeferredLightRenderSunCase{"near", 10.0f, 0, 0},
                                           DeferredLightRenderSunCase{"middle", 40.0f, 0, 1},
                                           DeferredLightRenderSunCase{"far", 120.0f, 0, 2},
                                           DeferredLightRenderSunCase{"beyond", 300.0f, 0, -1},
                                           DeferredLightRenderSunCase{"secondPlayer", 40.0f, 1, 1}),
                         [](const ::testing::TestParamInfo<DeferredLightRenderSunCase>& info) {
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

// The visible cone on its own: one spot straight down the view axis, its cone mesh reaching below the floor,
// so that from above its outline is the base circle. Inside, each pixel glows by the cone's formula at the
// point of its view ray nearest the light, C intensity spot(P) fade^(1 / falloff) with fade = 1 - along /
// range (the light packs half its falloff into the cone record); outside the outline nothing is drawn.
TEST_F(DeferredLightRenderTest, TheVisibleConeGlowsByItsFormulaInsideItsOutlineAndNowhereElse) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    const float depth = floorGBuffer();
    const Point3D light(0, 3, 0);
    ref_ptr<SpotLight> spot(new SpotLight(poseAt(light), 8.0f, Point3D(1, 1, 1), 20.0f, 30.0f, false, false, true, 0.5f,
                                          1.0f, false, "", Light::AXIS_FORWARD));
    spot->setDirection(Point3D(0, -1, 0));
    const DeferredLightRecords::CameraBlocks blocks = records_.appendCamera(Point3D(0, kEyeHeight, 0), kNear, {spot});
    SpotLightConeEffect effect;
    effect.Init(QS_MEDIUM);
    auto* cone = dynamic_cast<SpotLightConeTechnique*>(effect.getSupportedTechnique(Effect::TT_DEFERRED));
    ASSERT_NE(cone, nullptr);
    ASSERT_TRUE(cone->getShader());
    ref_ptr<AbstractRenderTarget> out = drawCones(*cone, blocks, 1.0f);

    // The outline's radius in pixels: the base circle (range along the axis, radius range tan(outer)) projected.
    const float range = spot->getRange();
    const Point3D rim = light + Point3D(range * std::tan(30.0f * 0.017453292f), -range, 0.0f);
    const Point4D clip = *renderer_->getViewProjectionMatrix() * Point4D(rim.x, rim.y, rim.z, 1.0f);
    const float outline = std::fabs(clip.x / clip.w) * 0.5f * kSize;
    ASSERT_GT(outline, 4.0f);
    ASSERT_LT(outline, kSize / 2.0f - 2.0f);

    const Point3D eye(0, kEyeHeight, 0);
    const Point3D angles = spot->getAngleVector();
    const float exponent = 1.0f / (0.5f * spot->getConeVisualizationFalloff());
    int inside = 0, outside = 0, glowing = 0;
    for (int y = 0; y < kSize; y += 2) {
        for (int x = 0; x < kSize; x += 2) {
            const float fromMiddle = std::hypot(x - kSize / 2.0f, y - kSize / 2.0f);
            const float got = pixel(out, x, y).x;
            if (fromMiddle > 1.1f * outline + 1.0f) {
                EXPECT_NEAR(got, 0.0f, 1.0f / 255.0f) << x << ", " << y;
                ++outside;
                continue;
            }
            // The mesh is a polygon inside the circle: its edge pixels are left out.
            if (fromMiddle > 0.85f * outline) continue;
            Point3D ray = worldAt(x, y, depth) - eye;
            const float length = ray.mag();
            ray.normalize();
            const float t = std::clamp((light - eye).dot(ray), 0.0f, length);
            const Point3D air = eye + ray * t;
            Point3D fromLight = air - light;
            const float along = std::max(0.0f, fromLight.dot(spot->getDirection()));
            const float fade = std::max(0.0f, 1.0f - along / range);
            float inCone = 1.0f;
            if (fromLight.mag() > 0.0f) {
                fromLight.normalize();
                inCone = std::clamp((fromLight.dot(spot->getDirection()) - angles.y) * angles.z, 0.0f, 1.0f);
            }
            const float expected =
                std::min(1.0f, spot->getColor().x * spot->getConeIntensity() * inCone * std::pow(fade, exponent));
            EXPECT_NEAR(got, expected, 2.0f / 255.0f) << x << ", " << y;
            ++inside;
            glowing += got > 0.05f;
        }
    }
    EXPECT_GT(inside, 20);
    EXPECT_GT(outside, 20);
    EXPECT_GT(glowing, 0);
}
