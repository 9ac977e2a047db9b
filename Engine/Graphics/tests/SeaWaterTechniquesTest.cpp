// The sea's water techniques: which one the effect offers per render mode and
// quality, the values Begin and FillBuffer hand the shader, the depth planes
// the scene depth is read back with, and on the GL device the deferred water
// drawn from above over a scene deeper and nearer than the water, tested
// against the bound scene depth, and without the rings the sea leaves out.
#include <d3d9_platform.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Renderer/Texture2.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/environment/SeaWaterLevel.h"
#include "Graphics/environment/SkyBox.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/gfx/techniques/environment/SeaWaterTechniques.h"
#include "FloorViewFixture.h"

namespace {

template <class T>
T valueOf(const Shader& shader, const char* name) {
    const auto* variable = dynamic_cast<const ShaderVariable<T>*>(shader.lookupVariable(name));
    EXPECT_NE(variable, nullptr) << name;
    return variable && variable->get() ? *variable->get() : T();
}

TEST(SeaWaterDepthPlanes, ThePlanesComeFromTheProjectionAndFallBackWithoutOne) {
    struct Case {
        float near_plane, far_plane;
    };
    for (const Case c : {Case{1.0f, 20.0f}, Case{0.5f, 3000.0f}, Case{0.1f, 1000.0f}}) {
        matrix_t p;
        const float a = c.far_plane / (c.far_plane - c.near_plane);
        p.set(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, a, 1, 0, 0, -c.near_plane * a, 0);
        const Point2D got = SeaWaterTechniqueBase::depthPlanes(&p);
        EXPECT_NEAR(got.x, c.near_plane, 1e-3f * c.near_plane);
        EXPECT_NEAR(got.y, c.far_plane, 1e-3f * c.far_plane);
    }
    const Point2D none = SeaWaterTechniqueBase::depthPlanes(nullptr);
    EXPECT_EQ(none.x, 0.1f);
    EXPECT_EQ(none.y, 1000.0f);
    matrix_t flat;  // an orthographic or broken projection
    EXPECT_EQ(SeaWaterTechniqueBase::depthPlanes(&flat).y, 1000.0f);
}

TEST(SeaWaterSectors, ASectorIsDrawnWhenAnyOfItsPlaneCanLieInTheView) {
    // From 10 units over the water, looking along +z with a 90-degree view; depth 0 at 1 unit, 1 at 1000.
    const float a = 1000.0f / 999.0f;
    matrix_t view;
    view.set(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, a, 1, 0, -10, -a, 0);
    const auto square = [](float x0, float x1, float z0, float z1) {
        return std::vector<Point3D>{Point3D(x0, 0, z0), Point3D(x1, 0, z0), Point3D(x1, 0, z1), Point3D(x0, 0, z1)};
    };
    matrix_t ahead;
    ahead.identity();
    ahead.m[14] = 60.0f;
    matrix_t identity;
    identity.identity();
    struct Case {
        const char* what;
        std::vector<Point3D> hull;
        const matrix_t* model;
        bool seen;
    };
    const Case cases[] = {
        {"ahead", square(-5, 5, 20, 40), &identity, true},
        {"behind", square(-5, 5, -40, -20), &identity, false},
        {"behind, moved ahead by the model", square(-5, 5, -40, -20), &ahead, true},
        {"far to the right", square(100, 120, 5, 10), &identity, false},
        {"far to the left", square(-120, -100, 5, 10), &identity, false},
        {"under the camera, below the view", square(-1, 1, 1.5f, 2), &identity, false},
        {"around the camera", square(-50, 50, -50, 50), &identity, true},
        {"across the view's side", square(20, 60, 30, 40), &identity, true},
        {"no outline", {}, &identity, false},
    };
    SeaWaterLevelDeferredTechnique technique;
    for (const Case& c : cases) EXPECT_EQ(technique.sectorInView(c.hull, *c.model, view), c.seen) << c.what;
}

class SeaWaterForwardTest : public FloorViewFixture {
protected:
    SeaWaterForwardTest() : FloorViewFixture("sea_water_forward_cache") {}
};

TEST_F(SeaWaterForwardTest, TheForwardModeOffersTheFullWaterAndAtTheLowestQualityTheSimpleOne) {
    struct Case {
        ETechniqueQualityType quality;
        SeaWaterTechniqueBase::Kind kind;
        TechniqueStage stage;
    };
    for (const Case& c : {Case{QS_MEDIUM, SeaWaterTechniqueBase::FULL, TS_SEA_LEVEL},
                          Case{QS_LOW, SeaWaterTechniqueBase::LOW, TS_STAGE_10}}) {
        SeaWaterLevelEffect effect;
        effect.Init(c.quality);
        const auto* chosen = dynamic_cast<SeaWaterTechniqueBase*>(effect.getSupportedTechnique(Effect::TT_FORWARD));
        ASSERT_NE(chosen, nullptr) << c.quality;
        EXPECT_EQ(chosen->getKind(), c.kind);
        EXPECT_EQ(chosen->getTechniqueStage(), c.stage);
        EXPECT_EQ(chosen->GetPriority(), 10);
        EXPECT_EQ(effect.getSupportedTechnique(Effect::TT_DEFERRED), nullptr);
        EXPECT_STREQ(effect.GetName(), "SeaWaterLevelEffect");
        EXPECT_EQ(effect.GetEffectComponentMask(),
                  VertexElement::COMPONENT_POSITION | VertexElement::COMPONENT_TEXCOORD0);
        gfx::Shutdown();
    }
}

TEST_F(SeaWaterForwardTest, BeginAndFillBufferHandTheEnvironmentAndTheSeaValuesToTheShader) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    Environment environment;
    environment.SetDiffuseColor(Point3D(0.7f, 0.6f, 0.5f));
    environment.SetAmbientColor(Point3D(0.1f, 0.2f, 0.3f));
    environment.SetSunLightDirectionDynamic(Point3D(0.0f, -0.6f, 0.8f));
    environment.update(1.5707964f + 0.2f);
    environment.SetSkyRenderMode(Environment::SKY_BOX);
    SeaWaterLevelTechnique technique;
    technique.Init();
    ASSERT_TRUE(technique.getShader());
    const Shader& shader = *technique.getShader();
    // Made with their documented starting values.
    EXPECT_FLOAT_EQ(valueOf<float>(shader, "HeightScale"), 0.01f);
    EXPECT_TRUE(valueOf<Point3D>(shader, "ShallowWaterColor").compare(Point3D(0.0f, 0.05f, 0.23f)));
    EXPECT_FLOAT_EQ(valueOf<float>(shader, "TerrainSize"), 2048.0f);
    matrix_t camera;
    camera.set(1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 12.0f, 30.0f, -7.0f, 1);
    renderer_->resetView();
    renderer_->setCameraMatrix(&camera);
    renderer_->setPerspective(60.0f, 1.0f, 2.0f, 500.0f);
    ref_ptr<AbstractRenderTarget> out = filled("sea", 0, 0, 0, 0);
    renderer_->beginScene();
    out->bind(false);
    technique.Begin();
    EXPECT_TRUE(valueOf<Point3D>(shader, "DirFromLight").compare(Point3D(0.0f, 0.6f, -0.8f)));
    EXPECT_TRUE(valueOf<Point3D>(shader, "LightColor").compare(Point3D(0.7f, 0.6f, 0.5f)));
    EXPECT_TRUE(valueOf<Point3D>(shader, "AmbientLightColor").compare(Point3D(0.1f, 0.2f, 0.3f)));
    // After sunset the sea's sky and foam dim with the dome.
    EXPECT_FLOAT_EQ(valueOf<float>(shader, "SkyNightShare"), environment.GetSkyNightShare());
    EXPECT_LT(valueOf<float>(shader, "SkyNightShare"), 0.5f);
    const Point4D eye = valueOf<Point4D>(shader, "CameraPosition");
    EXPECT_EQ(eye.x, 12.0f);
    EXPECT_EQ(eye.y, 30.0f);
    EXPECT_EQ(eye.w, 1.0f);
    const Point4D screen = valueOf<Point4D>(shader, "ScreenResolution");
    EXPECT_EQ(screen.x, static_cast<float>(kSize));
    EXPECT_EQ(screen.y, static_cast<float>(kSize));
    const Point3D planes = valueOf<Point3D>(shader, "LinearDepthParams");
    EXPECT_NEAR(planes.x, 2.0f, 1e-3f);
    EXPECT_NEAR(planes.y, 500.0f, 0.5f);
    EXPECT_EQ(planes.z, valueOf<float>(shader, "Timer"));
    EXPECT_FLOAT_EQ(valueOf<float>(shader, "TerrainSize"), AbstractTerrain::terrain_world_size_);

    // One draw with every slot set, then one with none: the unset values fall back.
    matrix_t world;
    world.setTrans(5.0f, -2.0f, 9.0f);
    matrix_t mirror;
    mirror.setTrans(1.0f, 2.0f, 3.0f);
    EffectParams set;
    set.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, Point3D(0.2f, 0.5f, 0.7f));
    set.Set(EffectParams::POINT3D_PARAM_2, Point3D(0.4f, 0.8f, 0.9f));
    const float floats[5] = {0.19f, 16.0f, 50.0f, 20.0f, 0.4f};
    const EffectParams::EFloatParam slots[5] = {EffectParams::FLOAT_PARAM_0, EffectParams::FLOAT_PARAM_1,
                                                EffectParams::FLOAT_PARAM_2, EffectParams::FLOAT_PARAM_3,
                                                EffectParams::FLOAT_PARAM_4};
    for (int i = 0; i < 5; ++i) set.Set(slots[i], floats[i]);
    matrix4_array models;
    models.matrices_ = &world;
    models.count_ = 1;
    set.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, models);
    set.Set(EffectParams::VOID_PARAM_1, &mirror);
    technique.FillBuffer(nullptr, set);
    EXPECT_FLOAT_EQ(valueOf<float>(shader, "DeepWaterDepthScale"), 0.19f);
    EXPECT_FLOAT_EQ(valueOf<float>(shader, "UVScale"), 16.0f);
    EXPECT_FLOAT_EQ(valueOf<float>(shader, "TimerScale"), 50.0f);
    EXPECT_FLOAT_EQ(valueOf<float>(shader, "WaterDepthScale"), 20.0f);
    EXPECT_FLOAT_EQ(valueOf<float>(shader, "HeightScale"), 0.4f);
    EXPECT_TRUE(valueOf<Point3D>(shader, "DeepWaterColor").compare(Point3D(0.2f, 0.5f, 0.7f)));
    EXPECT_TRUE(valueOf<matrix_t>(shader, "ModelMatrix").getTrans().compare(Point3D(5.0f, -2.0f, 9.0f)));
    EXPECT_TRUE(valueOf<matrix_t>(shader, "ModelViewReflectionMatrix").getTrans().compare(Point3D(1, 2, 3)));
    technique.FillBuffer(nullptr, EffectParams());
    EXPECT_FLOAT_EQ(valueOf<float>(shader, "UVScale"), 1.0f);
    EXPECT_FLOAT_EQ(valueOf<float>(shader, "HeightScale"), 0.01f);
    EXPECT_TRUE(valueOf<Point3D>(shader, "DeepWaterColor").compare(Point3D(0.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(valueOf<Point3D>(shader, "ShallowWaterColor").compare(Point3D(0.0f, 0.0f, 0.0f)));
    technique.End();
    out->unbind(false);
    renderer_->endScene(false);
}

class SeaWaterDeferredTest : public FloorViewFixture {
protected:
    SeaWaterDeferredTest() : FloorViewFixture("sea_water_deferred_cache", true) {}

    void TearDown() override {
        PostEffectEngine::last_screen_depth_ = nullptr;
        PostEffectEngine::last_screen_color_ = nullptr;
        sea_ = nullptr;
        FloorViewFixture::TearDown();
    }

    // The stored depth of a scene point at the distance, as a byte plane holds it.
    float storedDepth(float distance) const {
        const matrix_t& p = *renderer_->getProjectionMatrix();
        const float depth = (distance * p(2, 2) + p(3, 2)) / (distance * p(2, 3) + p(3, 3));
        return std::round(depth * 255.0f) / 255.0f;
    }
    float distanceOf(float stored) const { return kNear * kFar / (kFar - stored * (kFar - kNear)); }

    // The water at y = 0 seen from above over a scene of the given stored
    // depth and a red picture; the centre pixel, or (-1, -1, -1) when the
    // technique skipped the draw.
    Point3D drawnCentre(SeaWaterLevelDeferredTechnique& technique, float sceneDepth) {
        PostEffectEngine::last_screen_depth_ = filled("depth", sceneDepth, sceneDepth, sceneDepth, 1)->getTexture(0);
        PostEffectEngine::last_screen_color_ = filled("picture", 1, 0, 0, 1)->getTexture(0);
        ref_ptr<AbstractRenderTarget> out = filled("water", 0, 0, 0, 0);
        return drawnCentreInto(technique, out, false, nullptr);
    }

    // One draw of the sea into `out` (its depth bound, cleared to `clearDepth`, when given one); the centre
    // pixel, or (-1, -1, -1) when the technique skipped the draw.
    Point3D drawnCentreInto(SeaWaterLevelDeferredTechnique& technique, const ref_ptr<AbstractRenderTarget>& out,
                            bool withDepth, const float* clearDepth) {
        renderer_->beginScene();
        out->bind(withDepth);
        if (clearDepth) {
            out->clearColor(0, 0, 0, 0);
            renderer_->getDevice()->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, *clearDepth, 0);
        }
        technique.Begin();
        technique.FillBuffer(sea_->getWaterChunk(), sea_->getDrawParams());
        const bool drew = technique.drewLast();
        technique.End();
        out->unbind(false);
        renderer_->endScene(false);
        return drew ? pixel(out, kSize / 2, kSize / 2) : Point3D(-1, -1, -1);
    }

    // The same over a picture whose depth is the one bound for the draw, as the post-fog pass binds the
    // scene's: the water target's own depth, cleared to the stored depth. The program reads the depth the
    // draw tests against unless another is given to it.
    Point3D drawnCentreOverBoundDepth(SeaWaterLevelDeferredTechnique& technique, float boundDepth,
                                      const float* readDepth = nullptr) {
        RenderTargetDesc desc("water_over_depth");
        desc.width = kSize;
        desc.height = kSize;
        desc.has_depth = true;
        ref_ptr<AbstractRenderTarget> out = renderer_->createRenderTarget();
        EXPECT_TRUE(out->create(desc));
        targets_.push_back(out);
        PostEffectEngine::last_screen_color_ = filled("picture", 1, 0, 0, 1)->getTexture(0);
        PostEffectEngine::last_screen_depth_ =
            readDepth ? filled("depth", *readDepth, *readDepth, *readDepth, 1)->getTexture(0) : out->getDepthTexture();
        return drawnCentreInto(technique, out, true, &boundDepth);
    }

    // The water plane at y = 0 without waves, and a camera 10 units above it looking down.
    void makeSeaBelowTheCamera() {
        sea_ = new SeaWaterLevel();
        sea_->Init("");
        sea_->setLevelHeight(0.0f);
        sea_->setHeightScale(0.0f);
        matrix_t camera;
        camera.set(1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, kEyeHeight, 0, 1);
        renderer_->resetView();
        renderer_->setCameraMatrix(&camera);
        renderer_->setPerspective(90.0f, 1.0f, kNear, kFar);
        environment_.SetAmbientColor(Point3D(0.1f, 0.1f, 0.1f));
        environment_.SetSunLightDirectionDynamic(Point3D(0.0f, -1.0f, 0.0f));
    }

    // What the water shows at the centre over a scene at the distance, by the effect file's formulas.
    Point3D expectedOver(float sceneDistance) const {
        const float depth = sceneDistance - kEyeHeight;
        const Point3D deep = sea_->getWaterColorDeep(), shallow = sea_->getWaterColorShallow();
        const float d = 1.0f - std::exp(-depth * sea_->getDeepDepthScale());
        const Point3D light = environment_.GetCameraLightColor();
        const Point3D body = shallow + (deep - shallow) * d;
        const Point3D lit(body.x * (0.1f + light.x), body.y * (0.1f + light.y), body.z * (0.1f + light.z));
        const float through = std::exp(-depth / sea_->getDepthScale());
        const Point3D red(1.0f, 0.0f, 0.0f);
        Point3D c = lit + (red - lit) * through + light * 0.02f;
        return Point3D(std::min(c.x, 1.0f), std::min(c.y, 1.0f), std::min(c.z, 1.0f));
    }

    // The sea below the camera under the sky mode, and the technique made ready; false without its shader.
    bool startOverTheSea(SeaWaterLevelDeferredTechnique& technique, Environment::ESkyRenderMode mode) {
        makeSeaBelowTheCamera();
        environment_.SetSkyRenderMode(mode);
        technique.Init();
        return technique.getShader() != nullptr;
    }

    Environment environment_;
    ref_ptr<SeaWaterLevel> sea_;
};

TEST_F(SeaWaterDeferredTest, TheDeferredModeOffersOnlyTheDeferredWater) {
    SeaWaterLevelEffect effect;
    effect.Init(QS_MEDIUM);
    EXPECT_EQ(effect.getSupportedTechnique(Effect::TT_FORWARD), nullptr);
    const auto* deferred = dynamic_cast<SeaWaterTechniqueBase*>(effect.getSupportedTechnique(Effect::TT_DEFERRED));
    ASSERT_NE(deferred, nullptr);
    EXPECT_EQ(deferred->getKind(), SeaWaterTechniqueBase::DEFERRED);
    EXPECT_EQ(deferred->getTechniqueStage(), TS_SEA_LEVEL);
    EXPECT_EQ(gfx::GetTechnique(SeaWaterLevelDeferredTechnique::kKey), deferred);
}

TEST_F(SeaWaterDeferredTest, TheWaterShowsOverADeeperSceneAndHidesBehindANearerOne) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    SeaWaterLevelDeferredTechnique technique;
    ASSERT_TRUE(startOverTheSea(technique, Environment::SKY_DOME));
    // The sky behind the water, a sea bed 5 units down, and ground 5 units above the water.
    for (const float distance : {kFar, 15.0f}) {
        const float stored = distance == kFar ? 1.0f : storedDepth(distance);
        const Point3D got = drawnCentre(technique, stored);
        const Point3D want = expectedOver(distanceOf(stored));
        EXPECT_NEAR(got.x, want.x, 4.0f / 255.0f) << distance;
        EXPECT_NEAR(got.y, want.y, 4.0f / 255.0f) << distance;
        EXPECT_NEAR(got.z, want.z, 4.0f / 255.0f) << distance;
    }
    const Point3D hidden = drawnCentre(technique, storedDepth(5.0f));
    EXPECT_LT(hidden.x + hidden.y + hidden.z, 1.0f / 255.0f);
}

TEST_F(SeaWaterDeferredTest, OverTheSceneDepthItReadsAndIsTestedAgainstTheWaterShowsOnlyWhereTheSceneIsDeeper) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    SeaWaterLevelDeferredTechnique technique;
    ASSERT_TRUE(startOverTheSea(technique, Environment::SKY_DOME));
    struct Case {
        float distance;
        bool shows;
    };
    // The sky, a sea bed 5 units down, a shelf just under the surface, ground 5 units above the water.
    for (const Case c : {Case{kFar, true}, Case{15.0f, true}, Case{10.5f, true}, Case{5.0f, false}}) {
        const float stored = c.distance == kFar ? 1.0f : storedDepth(c.distance);
        const Point3D got = drawnCentreOverBoundDepth(technique, stored);
        const Point3D want = c.shows ? expectedOver(distanceOf(stored)) : Point3D(0, 0, 0);
        EXPECT_NEAR(got.x, want.x, 4.0f / 255.0f) << c.distance;
        EXPECT_NEAR(got.y, want.y, 4.0f / 255.0f) << c.distance;
        EXPECT_NEAR(got.z, want.z, 4.0f / 255.0f) << c.distance;
    }
}

TEST_F(SeaWaterDeferredTest, TheBoundDepthRejectsTheWaterBehindTheSceneBeforeItsProgramReadsTheDepth) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    SeaWaterLevelDeferredTechnique technique;
    ASSERT_TRUE(startOverTheSea(technique, Environment::SKY_DOME));
    // The program is given the sky's depth, where it would draw the water; the bound depth, ground above the
    // water, hides it all the same: the depth test, not the program's discard, is what leaves it out.
    const float sky = 1.0f;
    const Point3D hidden = drawnCentreOverBoundDepth(technique, storedDepth(5.0f), &sky);
    EXPECT_LT(hidden.x + hidden.y + hidden.z, 1.0f / 255.0f);
    const Point3D shown = drawnCentreOverBoundDepth(technique, 1.0f, &sky);
    const Point3D want = expectedOver(kFar);
    EXPECT_NEAR(shown.x, want.x, 4.0f / 255.0f);
    EXPECT_NEAR(shown.z, want.z, 4.0f / 255.0f);
}

TEST_F(SeaWaterDeferredTest, TheRingsTheSeaLeavesOutAroundTheCameraAreNotDrawn) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    SeaWaterLevelDeferredTechnique technique;
    ASSERT_TRUE(startOverTheSea(technique, Environment::SKY_DOME));
    PostEffectEngine::last_screen_depth_ = filled("depth", 1, 1, 1, 1)->getTexture(0);
    PostEffectEngine::last_screen_color_ = filled("picture", 1, 0, 0, 1)->getTexture(0);
    std::vector<Point3D> positions;
    SeaWaterLevel::buildVertexPositions(800.0f, 800.0f, positions);
    std::vector<float> reachX, reachZ;
    SeaWaterLevel::buildRingReach(positions, reachX, reachZ);
    struct Case {
        int ring;  // the rings up to this one are left out
        bool centre, corner;
    };
    // The view spans 10 units each way on the water; ring 5 reaches about 3 units, ring 20 past the view.
    ASSERT_LT(reachX[5], 5.0f);
    ASSERT_GT(reachX[20], 15.0f);
    for (const Case c : {Case{0, true, true}, Case{5, false, true}, Case{20, false, false}}) {
        EffectParams params = sea_->getDrawParams();
        params.Set(EffectParams::FLOAT_PARAM_5, static_cast<float>(SeaWaterLevel::firstIndexBeyondRing(c.ring)));
        ref_ptr<AbstractRenderTarget> out = filled("water", 0, 0, 0, 0);
        renderer_->beginScene();
        out->bind(false);
        technique.Begin();
        technique.FillBuffer(sea_->getWaterChunk(), params);
        technique.End();
        out->unbind(false);
        renderer_->endScene(false);
        const Point3D centre = pixel(out, kSize / 2, kSize / 2), corner = pixel(out, 2, 2);
        EXPECT_EQ(centre.x + centre.y + centre.z > 0.0f, c.centre) << c.ring;
        EXPECT_EQ(corner.x + corner.y + corner.z > 0.0f, c.corner) << c.ring;
    }
}

TEST_F(SeaWaterDeferredTest, FromBelowTheSurfaceTheWaterIsNotDrawn) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    SeaWaterLevelDeferredTechnique technique;
    ASSERT_TRUE(startOverTheSea(technique, Environment::SKY_DOME));
    struct Case {
        float level;
        bool drawn;
    };
    for (const Case c : {Case{kEyeHeight + 5.0f, false}, Case{kEyeHeight - 0.5f, true}, Case{0.0f, true}}) {
        sea_->setLevelHeight(c.level);
        const Point3D got = drawnCentre(technique, 1.0f);
        EXPECT_EQ(got.x >= 0.0f, c.drawn) << c.level;
    }
}

TEST_F(SeaWaterDeferredTest, WithTheSkyBoxModeButNoSkyBoxTheDrawIsSkipped) {
    if (!gl_) GTEST_SKIP() << "no GL device: " << platform::d3d9::glStartFailure();
    SeaWaterLevelDeferredTechnique technique;
    ASSERT_TRUE(startOverTheSea(technique, Environment::SKY_BOX));
    const Point3D got = drawnCentre(technique, 1.0f);
    EXPECT_EQ(got.x, -1.0f);
    // With a box its fog values reach the shader.
    ref_ptr<Sky::SkyBox> box = new Sky::SkyBox();
    box->setFogDensity(0.5f);
    const Point3D drawn = drawnCentre(technique, 1.0f);
    EXPECT_GE(drawn.x, 0.0f);
    EXPECT_FLOAT_EQ(valueOf<float>(*technique.getShader(), "FogDensity"), 0.5f);
    EXPECT_EQ(valueOf<Point4D>(*technique.getShader(), "FogColor").w, 1.0f);
}

}  // namespace
