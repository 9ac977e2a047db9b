// The deferred lighting engine's recording: the record lists it fills per
// camera, the draw commands it queues between the opening and closing
// passes with their block parameters, and the material identifiers.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Renderer/EffectRegistry.h"
#include "Renderer/RenderProfiler.h"
#include "RendererDX9/RendererXBox.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/gfx/PostEffect.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/cameras/PositionCamera.h"
#include "Graphics/gfx/DeferredLightingEngine.h"
#include "Graphics/gfx/LightScene.h"
#include "Graphics/gfx/LightingEffect.h"
#include "Graphics/gfx/SpotLight.h"
#include "Scene/FrameClock.h"

namespace {

// Stands in for a light technique: queues, never draws.
class QueueTechnique : public Technique {
public:
    // The stage lies between the opening and closing stages, inside the range pulled() asks for,
    // so commands queued on this technique turn up in its list.
    QueueTechnique() : Technique(QS_MEDIUM, 0, TS_DEFERRED_LIGHTS) {}
    void Init() override {}
    void Begin() override {}
    void FillBuffer(const GeoChunk*, const EffectParams&) override {}
    void End() override {}
    // Claims support whatever the device, because pulled() identifies an effect's commands through
    // its supported deferred technique.
    bool IsSupportedByHardware() override { return true; }
};

// The whole-screen draws the lighting pass made: effect name and the light it was given.
std::vector<std::pair<std::string, Light*>>& screenDraws() {
    // A function-local static outlives the effects and their clones, so a test can read the draws
    // after the pass. It also outlives the test, which is why the pass fixture clears it in both
    // SetUp and TearDown.
    static std::vector<std::pair<std::string, Light*>> draws;
    return draws;
}

// One class plays all the light effects. The name it is built with decides which slot of the
// engine it fills and how its draws are labelled.
class QueueLightEffect : public DefaultLightingEffect {
public:
    explicit QueueLightEffect(const std::string& name) : name_(name) {}
    Effect* Clone() override { return new QueueLightEffect(name_); }
    const char* GetName() const override { return name_.c_str(); }
    // Registered under the deferred type, the same type pulled() looks it up by.
    void DefineTechniques() override { AddTechnique(new QueueTechnique(), name_ + "Queue", TT_DEFERRED); }
    // Answers true without touching a technique, so a caller that checks the result goes on to
    // renderLighting(), where the draw is noted.
    bool beginLighting() override { return true; }
    // Keeps the bare light pointer for identity checks against the engine's own sun and camera
    // light. It holds no reference, so the entry is meaningful only while that light exists.
    void renderLighting() override { screenDraws().emplace_back(name_, getLight()); }

private:
    std::string name_;
};

// Looks along -z from the point with a wide lens.
ref_ptr<AbstractCamera> cameraAt(const Point3D& at, float nearPlane = 0.5f) {
    ref_ptr<AbstractCamera> camera(new PositionCamera(Point3D(0.0f, 0.0f, 0.0f)));
    camera->setPerspective(120.0f, 1.0f, nearPlane, 5000.0f);
    matrix_t m;
    m.setTrans(at);
    camera->SetCameraMatrix(m);
    // Comes after setPerspective() because the frustum is worked out from the projection; computed
    // earlier it would not match this lens and near plane.
    camera->CalculateFrustumFromProjectionMatrix();
    return camera;
}

// Compares by distance with a small tolerance, so colours and directions that went through float
// arithmetic still match.
bool deferredLightingEngineSame(const Point3D& a, const Point3D& b) { return (a - b).mag() < 1e-6f; }

// One queued draw, with its parameter block held by value so that it can be inspected after
// pulled() has dropped the chunks it came from.
struct Command {
    std::string owner;
    EffectParams params;
};

// Gives each test a newly initialised graphics registry and the forward technique type. A test
// registers its effects, starts the engine, adds lights to the scene, records cameras and reads
// back the queue.
class DeferredLightingEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Shut down first, so that nothing registered before this test is carried into it.
        gfx::Shutdown();
        gfx::Init();
        Effect::setEffectType(Effect::TT_FORWARD);
    }
    void TearDown() override {
        Effect::setEffectType(Effect::TT_FORWARD);
        // The engine goes while the registry holding its effects and passes is still up;
        // gfx::Shutdown() comes after it.
        engine_ = nullptr;
        gfx::Shutdown();
    }

    // Call this before startEngine(), which looks for the effects. Naming one in skip leaves that
    // effect out, to show how the engine copes with a missing one.
    void registerEffects(const std::string& skip = std::string()) {
        for (const char* name : DeferredLightingEngine::kEffectNames) {
            // skip is a std::string, so this compares the text and not the pointers.
            if (skip != name) gfx::Register(new QueueLightEffect(name));
        }
    }
    void startEngine() {
        engine_ = new DeferredLightingEngine();
        engine_->Init("");
    }
    // Records one camera as a deferred job would. The engine ignores a camera under the forward
    // type, so the type is switched for the call and then set to forward, whatever it was before.
    void record(const ref_ptr<AbstractCamera>& camera) {
        Effect::setEffectType(Effect::TT_DEFERRED);
        engine_->UpdateFromCamera(camera.get());
        Effect::setEffectType(Effect::TT_FORWARD);
    }
    // Every queued command of the lighting stages, in stage then queue order, named by its effect or pass.
    std::vector<Command> pulled() {
        // A chunk knows its technique but not its effect, so this reverse table turns the
        // technique pointer back into a name.
        std::map<const Technique*, std::string> owners;
        for (const char* name : DeferredLightingEngine::kEffectNames) {
            // An effect left out through skip is not found here and gets no entry.
            if (Effect* e = gfx::GetEffect(name)) owners[e->getSupportedTechnique(Effect::TT_DEFERRED)] = name;
        }
        owners[gfx::GetTechnique(PreDeferredShadingTechnique::kName)] = "pre";
        owners[gfx::GetTechnique(PostDeferredShadingTechnique::kName)] = "post";
        DrawCommandChunkMap stages;
        gfx::PullDrawCommands(TS_PRE_DEFERRED, TS_POST_DEFERRED, stages);
        std::vector<Command> out;
        for (auto& [stage, chunks] : stages) {
            for (DrawCommandChunk& chunk : chunks) {
                // A chunk may come without a command list, and the loop below dereferences it.
                if (!chunk.commands) continue;
                for (uint32_t i = 0; i < chunk.commands->size(); ++i) {
                    // A command of an unknown technique is kept as "?" and not dropped, so the
                    // tests that check the total number of commands still notice it. The count()
                    // check also keeps operator[] from adding an empty name to the table.
                    out.push_back(
                        {owners.count(chunk.technique) ? owners[chunk.technique] : "?", (*chunk.commands)[i].params});
                }
            }
        }
        return out;
    }
    // Keeps the relative order, so with two cameras index 0 is the first camera's command and
    // index 1 the second's.
    static std::vector<Command> of(const std::vector<Command>& all, const std::string& owner) {
        std::vector<Command> out;
        for (const Command& c : all) {
            if (c.owner == owner) out.push_back(c);
        }
        return out;
    }

    // The engine is not handed this scene, yet it finds the lights added here, so the scene has to
    // exist before a camera is recorded. Being declared before engine_, it is also destroyed after
    // it.
    LightScene scene_;
    ref_ptr<DeferredLightingEngine> engine_;
};

TEST_F(DeferredLightingEngineTest, StartUpFindsTheEffectsAndRegistersBothPasses) {
    registerEffects("ShadowDebugLightingEffect");
    startEngine();
    EXPECT_STREQ(engine_->GetType(), "DeferredLightingEngine");
    EXPECT_TRUE(engine_->compareType(typeid(DeferredLightingEngine)));
    for (int i = 0; i < DeferredLightingEngine::NUM_EFFECTS; ++i) {
        // The cast relies on the slots being numbered in the order of kEffectNames; the failure
        // message below indexes the names the same way.
        const auto slot = static_cast<DeferredLightingEngine::LightEffectSlot>(i);
        // Two booleans are compared: a slot must be filled exactly when it is not the one whose
        // effect was skipped.
        EXPECT_EQ(engine_->getLightEffect(slot) != nullptr, slot != DeferredLightingEngine::EFFECT_SHADOW_DEBUG)
            << DeferredLightingEngine::kEffectNames[i];
    }
    Technique* pre = gfx::GetTechnique(PreDeferredShadingTechnique::kName);
    Technique* post = gfx::GetTechnique(PostDeferredShadingTechnique::kName);
    ASSERT_NE(pre, nullptr);
    ASSERT_NE(post, nullptr);
    EXPECT_EQ(pre->getTechniqueStage(), TS_PRE_DEFERRED);
    EXPECT_EQ(post->getTechniqueStage(), TS_POST_DEFERRED);
    EXPECT_EQ(pre->GetQuality(), QS_MEDIUM);
    EXPECT_EQ(pre->GetPriority(), 10);
    // The shared pointer leads to the engine's own record lists and not to a copy.
    EXPECT_EQ(DeferredLightRecords::current(), &engine_->getRecords());
    // Without a renderer there is no shadow target, and the engine's own lights still exist.
    EXPECT_FALSE(engine_->getSpotShadowTarget());
    EXPECT_NE(engine_->getSunLight(), nullptr);
    EXPECT_NE(engine_->getCameraLight(), nullptr);
    ref_ptr<Texture2> map;
    // Asking for a map while there is no shadow target is allowed and leaves the reference empty.
    engine_->getSpotLightShadowMap(map, 0);
    EXPECT_FALSE(map);
}

TEST_F(DeferredLightingEngineTest, OnlyTheDeferredTechniqueTypeRecordsLights) {
    registerEffects();
    startEngine();
    scene_.addLight(new PointLight(Point3D(0, 0, -20), 5.0f, Point3D(1, 1, 1), false), false);
    // Called directly, under the forward type SetUp chose, and not through record(). The temporary
    // camera lives until the end of the statement, long enough for the raw pointer.
    engine_->UpdateFromCamera(cameraAt(Point3D()).get());
    // Under the forward type even the opening and closing passes are not queued.
    EXPECT_TRUE(pulled().empty());
    EXPECT_EQ(engine_->getPointLightData(), nullptr);
    record(cameraAt(Point3D()));
    EXPECT_NE(engine_->getPointLightData(), nullptr);
    EXPECT_EQ(engine_->getInvolvedLights().size(), 1u);
}

TEST_F(DeferredLightingEngineTest, ACameraWithoutLightsStillOpensAndClosesThePass) {
    registerEffects();
    startEngine();
    record(cameraAt(Point3D()));
    const std::vector<Command> all = pulled();
    // An assertion that stops the test, since the lines below index both entries.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].owner, "pre");
    EXPECT_EQ(all[1].owner, "post");
    EXPECT_EQ(engine_->getPointLightData(), nullptr);
    EXPECT_EQ(engine_->getSpotLightData(), nullptr);
}

TEST_F(DeferredLightingEngineTest, EachLightTypeGetsOneCommandWithItsBlock) {
    registerEffects();
    startEngine();
    engine_->volume_test_enabled_ = false;
    scene_.addLight(new PointLight(Point3D(0, 0, -20), 5.0f, Point3D(1, 1, 1), false), false);
    scene_.addLight(new PointLight(Point3D(3, 0, -30), 5.0f, Point3D(1, 0, 0), false), false);
    matrix_t pose;
    pose.setTrans(Point3D(0, 5, -25));
    scene_.addLight(new SpotLight(pose, 10.0f, Point3D(1, 1, 1), 20.0f, 40.0f, false, false, false, 0.5f, 1.0f, false,
                                  "", Light::AXIS_FORWARD),
                    false);
    scene_.addLight(new AmbientBlobLight(Point3D(0, 0, -15), 4.0f, Point3D(0.5f, 0.5f, 0.5f)), false);
    record(cameraAt(Point3D()));
    const std::vector<Command> all = pulled();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all.front().owner, "pre");
    EXPECT_EQ(all.back().owner, "post");

    const std::vector<Command> points = of(all, "PointLightEffect");
    // Two point lights share one command. Parameter 3 carries the number of lights, here 2, and
    // parameter 0 the index of the first record to read, 0 because no camera was recorded before.
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].params.Get(EffectParams::FLOAT_PARAM_0), 0.0f);
    EXPECT_EQ(points[0].params.Get(EffectParams::FLOAT_PARAM_2), 0.0f);
    EXPECT_EQ(points[0].params.Get(EffectParams::FLOAT_PARAM_3), 2.0f);
    EXPECT_EQ(of(all, "SpotLightEffect").size(), 1u);
    EXPECT_EQ(of(all, "AmbientBlobLightEffect").size(), 1u);
    const std::vector<Command> cones = of(all, "SpotLightConeEffect");
    ASSERT_EQ(cones.size(), 1u);
    // The cone command has two starting points: parameter 0 counts in the cone list and parameter
    // 2 in the spot light records. Both lists were empty before this camera.
    EXPECT_EQ(cones[0].params.Get(EffectParams::FLOAT_PARAM_1), 0.0f);
    EXPECT_EQ(cones[0].params.Get(EffectParams::FLOAT_PARAM_2), 0.0f);
    EXPECT_EQ(cones[0].params.Get(EffectParams::FLOAT_PARAM_3), 1.0f);
    // No other effect has lights, so none gets a command; the shadowed spots never do.
    for (const char* idle : {"SpotLightShadowEffect", "HemisphereLightEffect", "CylinderLightEffect",
                             "AmbientBlobCylinderLightEffect", "VolumePointLightEffect", "LightProbeLightEffect",
                             "DirectionalLightingEffect", "AmbientLightEffect", "CameraPointLightEffect"}) {
        EXPECT_TRUE(of(all, idle).empty()) << idle;
    }
    // One spot light takes six records in the spot list and one entry in the cone list.
    EXPECT_EQ(engine_->getRecords().size(DeferredLightRecords::SPOT_LIGHTS), 6u);
    EXPECT_EQ(engine_->getRecords().size(DeferredLightRecords::SPOT_CONES), 1u);
    EXPECT_TRUE(engine_->getSpotShadowRecords().empty());
}

TEST_F(DeferredLightingEngineTest, ASecondCameraOfTheFrameAppendsAfterTheFirst) {
    registerEffects();
    startEngine();
    scene_.addLight(new PointLight(Point3D(0, 0, -20), 5.0f, Point3D(1, 1, 1), false), false);
    scene_.addLight(new PointLight(Point3D(2, 0, -40), 5.0f, Point3D(1, 1, 1), false), false);
    matrix_t pose;
    pose.setTrans(Point3D(0, 5, -25));
    scene_.addLight(new SpotLight(pose, 10.0f, Point3D(1, 1, 1), 20.0f, 40.0f, false, false, false, 0.5f, 1.0f, false,
                                  "", Light::AXIS_FORWARD),
                    false);
    // The frame step empties the record lists. Running it once before both cameras puts them in
    // the same frame, so the second one appends.
    engine_->FrameMoveNoPhysic(FrameClock::frame());
    record(cameraAt(Point3D()));
    record(cameraAt(Point3D(1, 0, 0)));
    const std::vector<Command> all = pulled();
    EXPECT_EQ(of(all, "pre").size(), 2u);
    EXPECT_EQ(of(all, "post").size(), 2u);
    const std::vector<Command> points = of(all, "PointLightEffect");
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].params.Get(EffectParams::FLOAT_PARAM_0), 0.0f);
    // Two point lights of two records each came first.
    EXPECT_EQ(points[1].params.Get(EffectParams::FLOAT_PARAM_0), 4.0f);
    EXPECT_EQ(points[1].params.Get(EffectParams::FLOAT_PARAM_2), 1.0f);
    EXPECT_EQ(points[1].params.Get(EffectParams::FLOAT_PARAM_3), 2.0f);
    const std::vector<Command> cones = of(all, "SpotLightConeEffect");
    ASSERT_EQ(cones.size(), 2u);
    // The first camera left one cone entry and six spot records, so the second camera's cones
    // start at 1 and their spot data at 6.
    EXPECT_EQ(cones[1].params.Get(EffectParams::FLOAT_PARAM_0), 1.0f);
    EXPECT_EQ(cones[1].params.Get(EffectParams::FLOAT_PARAM_2), 6.0f);
    // Two cameras, each with two lights of two records: 2 * 2 * 2 = 8.
    EXPECT_EQ(engine_->getRecords().size(DeferredLightRecords::POINT_LIGHTS), 8u);

    // The next frame starts the lists again; without the frame step they keep growing.
    engine_->FrameMoveNoPhysic(FrameClock::frame());
    record(cameraAt(Point3D()));
    // Back to one camera's share, 2 lights * 2 records = 4. The next record() follows without a
    // frame step and brings it to 8 again.
    EXPECT_EQ(engine_->getRecords().size(DeferredLightRecords::POINT_LIGHTS), 4u);
    record(cameraAt(Point3D()));
    EXPECT_EQ(engine_->getRecords().size(DeferredLightRecords::POINT_LIGHTS), 8u);
}

TEST_F(DeferredLightingEngineTest, AMissingEffectLosesOnlyItsOwnCommand) {
    registerEffects("PointLightEffect");
    startEngine();
    scene_.addLight(new PointLight(Point3D(0, 0, -20), 5.0f, Point3D(1, 1, 1), false), false);
    scene_.addLight(new AmbientBlobLight(Point3D(0, 0, -15), 4.0f, Point3D(0.5f, 0.5f, 0.5f)), false);
    record(cameraAt(Point3D()));
    const std::vector<Command> all = pulled();
    EXPECT_EQ(of(all, "AmbientBlobLightEffect").size(), 1u);
    EXPECT_EQ(of(all, "pre").size(), 1u);
    EXPECT_EQ(of(all, "post").size(), 1u);
    // The opening pass, the blob light and the closing pass: the point light leaves no command of
    // any kind, not even an unnamed one.
    EXPECT_EQ(all.size(), 3u);
    // The records are still there for a technique that might read them.
    EXPECT_EQ(engine_->getRecords().size(DeferredLightRecords::POINT_LIGHTS), 2u);
}

TEST_F(DeferredLightingEngineTest, DisabledLightsAreSkipped) {
    registerEffects();
    startEngine();
    // Held in a reference of its own so that it can be switched off before the scene gets it.
    ref_ptr<PointLight> off(new PointLight(Point3D(0, 0, -20), 5.0f, Point3D(1, 1, 1), false));
    off->setEnabled(false);
    scene_.addLight(off, false);
    record(cameraAt(Point3D()));
    EXPECT_TRUE(of(pulled(), "PointLightEffect").empty());
    // A scene with nothing but disabled lights looks like an empty one: the data pointer is null,
    // not a pointer to zero records.
    EXPECT_EQ(engine_->getPointLightData(), nullptr);
}

TEST_F(DeferredLightingEngineTest, TheInsideFlagNeedsTheCameraStrictlyWithinReach) {
    registerEffects();
    startEngine();
    // Near 0.5 and radius 10: the reach is 1.5 + 11 = 12.5.
    ref_ptr<PointLight> light(new PointLight(Point3D(0, 0, -12.5f), 10.0f, Point3D(1, 1, 1), false));
    scene_.addLight(light, false);
    struct Case {
        float z;
        bool inside;
    } cases[] = {{0.0f, false}, {-0.1f, true}};
    for (const Case& c : cases) {
        // Starts the lists again, so the record read below belongs to this case and not to the one
        // before.
        engine_->FrameMoveNoPhysic(FrameClock::frame());
        record(cameraAt(Point3D(0, 0, c.z), 0.5f));
        ASSERT_NE(engine_->getPointLightData(), nullptr);
        bool inside = false, specular = false;
        // The flags are packed into the w of the light's second record. Both come back through the
        // references; the specular one is read because the call needs it and is not checked.
        LightScene::readLightFlagsFloat(engine_->getPointLightData()[1].w, inside, specular);
        EXPECT_EQ(inside, c.inside) << c.z;
        // The returned list is dropped; the call is made for its effect on the queue.
        pulled();
    }
}

TEST_F(DeferredLightingEngineTest, DestructionReleasesTheSharedState) {
    registerEffects();
    startEngine();
    EXPECT_EQ(DeferredLightingEngine::current(), engine_.get());
    // engine_ holds the last reference, so clearing it runs the destructor, which must also reset
    // both shared pointers. TearDown clearing it once more does nothing.
    engine_ = nullptr;
    EXPECT_EQ(DeferredLightingEngine::current(), nullptr);
    EXPECT_EQ(DeferredLightRecords::current(), nullptr);
}

// The opening and closing passes over a real scene target on the default device.
class DeferredLightingPassTest : public DeferredLightingEngineTest {
protected:
    // The renderer is created between the base set-up and startEngine(), because an engine started
    // without a renderer has no spot shadow target.
    void SetUp() override {
        DeferredLightingEngineTest::SetUp();
        screenDraws().clear();
        renderer_ = std::make_unique<RendererXBox>();
        // A fatal failure here returns from SetUp, and the test body is then not run; TearDown
        // still is.
        ASSERT_TRUE(renderer_->initialize(kSize, kSize, nullptr, false, 1024, AbstractRenderer::TEXTURE_QUALITY_MEDIUM,
                                          false, false, false));
        registerEffects();
        startEngine();
    }
    void TearDown() override {
        screenDraws().clear();
        // These statics hold on to textures of the scene target, so they are let go before the
        // renderer that made them. The renderer itself is destroyed last, after the engine and the
        // registry.
        PostEffectEngine::last_screen_color_ = nullptr;
        PostEffectEngine::last_screen_depth_ = nullptr;
        DeferredLightingEngineTest::TearDown();
        renderer_.reset();
    }
    // A deferred frame begun with the scene target bound at its first texture, as a deferred job leaves it.
    void beginDeferredFrame(ref_ptr<AbstractRenderTarget>& target) {
        target = renderer_->getSceneRenderTarget();
        ASSERT_TRUE(target);
        renderer_->beginScene();
        target->setCurrentTextureIndex(0);
        target->bind(true);
        Effect::setEffectType(Effect::TT_DEFERRED);
    }
    // One pass with the scene target bound, as a deferred job leaves it.
    void runPass() {
        // Opens and closes the lighting pass directly and checks the state handed over at each
        // step: the opening publishes the target's textures and switches to the accumulation, the
        // closing returns to the first texture and the forward type.
        ref_ptr<AbstractRenderTarget> target;
        ASSERT_NO_FATAL_FAILURE(beginDeferredFrame(target));
        engine_->openLightingPass();
        EXPECT_EQ(target->getCurrentTextureIndex(), DeferredLightingEngine::kAccumulationIndex);
        EXPECT_EQ(DeferredGBuffer::gbuffer_texture_1.get(), target->getTexture(1).get());
        EXPECT_EQ(DeferredGBuffer::gbuffer_depth_texture.get(), target->getDepthTexture().get());
        EXPECT_EQ(PostEffectEngine::last_screen_depth_.get(), target->getDepthTexture().get());
        // Remembered before closing, since the closing may trade this texture with the colour
        // texture; asked for afterwards, the same index could give the other one.
        const Texture2* lit = target->getTexture(DeferredLightingEngine::kAccumulationIndex).get();
        engine_->closeLightingPass();
        EXPECT_EQ(Effect::getEffectType(), Effect::TT_FORWARD);
        EXPECT_EQ(target->getCurrentTextureIndex(), 0);
        // The lit picture is what the chain reads next, moved to the colour texture's place or copied there.
        EXPECT_EQ(PostEffectEngine::last_screen_color_.get(), lit);
        // The closing pass may already have unbound the target, so it is unbound only when needed.
        if (target->isBound()) target->unbind(false);
        renderer_->endScene(false);
    }
    static constexpr int kSize = 32;
    std::unique_ptr<RendererXBox> renderer_;
};

TEST_F(DeferredLightingPassTest, TheSunWinsOverTheCameraLightWhichWinsOverTheAmbientLight) {
    // With both switches on there is still a single whole-screen draw, the sun's; the ambient
    // effect is drawn only when both are off.
    const struct {
        bool sun, camera;
        const char* drawn;
    } cases[] = {
        {true, true, "DirectionalLightingEffect"},
        {true, false, "DirectionalLightingEffect"},
        {false, true, "CameraPointLightEffect"},
        {false, false, "AmbientLightEffect"},
    };
    for (const auto& c : cases) {
        // A new environment for each case, alive across runPass(). The engine is not given it and
        // yet follows its settings.
        Environment environment;
        environment.setDeferredSunLightEnabled(c.sun);
        environment.setDeferredCameraLightEnabled(c.camera);
        environment.SetSunLightDirectionDynamic(Point3D(0, -1, 0));
        environment.SetDiffuseColor(Point3D(0.5f, 0.4f, 0.3f));
        environment.setCameraLightColor(Point3D(0.1f, 0.2f, 0.3f));
        // Drops the previous case's draw, so the size check below counts this pass alone.
        screenDraws().clear();
        runPass();
        ASSERT_EQ(screenDraws().size(), 1u) << c.sun << c.camera;
        EXPECT_EQ(screenDraws()[0].first, c.drawn);
        if (c.sun) {
            EXPECT_EQ(screenDraws()[0].second, engine_->getSunLight());
            // The environment stores the way the light travels, (0, -1, 0), while the engine's sun
            // light points back towards the sun, so the sign is flipped to (0, 1, 0).
            EXPECT_TRUE(deferredLightingEngineSame(engine_->getSunLight()->getDirection(), Point3D(0, 1, 0)));
            EXPECT_TRUE(deferredLightingEngineSame(engine_->getSunLight()->getColor(), Point3D(0.5f, 0.4f, 0.3f)));
        } else if (c.camera) {
            EXPECT_EQ(screenDraws()[0].second, engine_->getCameraLight());
            EXPECT_TRUE(deferredLightingEngineSame(engine_->getCameraLight()->getColor(), Point3D(0.1f, 0.2f, 0.3f)));
        }
    }
}

// Stands in for a draw of the pre-fog stage (glass, impact decals), which comes after the lighting pass.
class PreFogTechnique : public Technique {
public:
    PreFogTechnique() : Technique(QS_MEDIUM, 0, TS_PREFOG) {}
    void Init() override {}
    void Begin() override {}
    // Runs once per queued command, so the counter tells whether the pre-fog stage really drew.
    void FillBuffer(const GeoChunk*, const EffectParams&) override { ++drawn; }
    void End() override {}
    bool IsSupportedByHardware() override { return true; }
    // Static because the effect creates the technique itself and the test has no instance to ask.
    // It has to be reset before each case.
    static inline int drawn = 0;
};

class PreFogEffect : public Effect {
public:
    PreFogEffect() : Effect(1u) {}
    Effect* Clone() override { return new PreFogEffect(); }
    const char* GetName() const override { return "PreFogStandIn"; }
    // Defined for the forward type, so a command has to be queued while that type is set.
    void DefineTechniques() override { AddTechnique(new PreFogTechnique(), "PreFogStandIn", TT_FORWARD); }
};

// The post chain does not draw the linear depth again over the depth the lighting pass made it of, unless the
// pre-fog stage drew after it: those draws may write depth.
TEST_F(DeferredLightingPassTest, APreFogDrawForgetsWhichDepthTheLinearDepthWasMadeOf) {
    ASSERT_TRUE(gfx::Register(new PreFogEffect()));
    Effect* preFog = gfx::GetEffect("PreFogStandIn");
    ASSERT_NE(preFog, nullptr);
    ref_ptr<AbstractRenderTarget> target = renderer_->getSceneRenderTarget();
    ASSERT_TRUE(target);
    const Texture* depth = target->getDepthTexture().get();
    ASSERT_NE(depth, nullptr);
    for (const bool draws : {false, true}) {
        SCOPED_TRACE(draws);
        PreFogTechnique::drawn = 0;
        // Planted by hand, as if the linear depth had just been made of this depth texture. The
        // pass must leave the mark alone in the first case and clear it in the second.
        PostEffectEngine::linear_depth_source_ = depth;
        if (draws) {
            Effect::setEffectType(Effect::TT_FORWARD);
            // Queued before the pass and drawn somewhere inside runPass(), as the counter below
            // confirms.
            EXPECT_TRUE(preFog->addDrawCommand(nullptr, EffectParams()));
        }
        runPass();
        EXPECT_EQ(PreFogTechnique::drawn, draws ? 1 : 0);
        EXPECT_EQ(PostEffectEngine::linear_depth_source_, draws ? nullptr : depth);
    }
    // The mark is shared with later tests and would otherwise still name a depth texture of this
    // test's renderer.
    PostEffectEngine::linear_depth_source_ = nullptr;
}

// Stands in for the copy of the lit picture over the colour texture: counts its draws.
class CompositeStandIn : public PostEffect {
public:
    CompositeStandIn() : PostEffect(1u) {}
    Effect* Clone() override { return new CompositeStandIn(); }
    // Takes the name the engine looks for. It is registered after the engine has started and is
    // still used, so the engine looks it up when it needs the copy and not at start-up.
    const char* GetName() const override { return DeferredLightingEngine::kCompositeEffect; }
    // No technique is needed, because apply() is replaced and just counts.
    void DefineTechniques() override {}
    void apply() override { ++applied; }
    static inline int applied = 0;
};

// A view over the whole target takes the accumulated light as its colour texture without a copy (the albedo's
// texture becomes the accumulation the next clear empties); a view over part of a shared target copies its part.
TEST_F(DeferredLightingPassTest, AWholeTargetViewTakesTheLitPictureWithoutACopy) {
    ASSERT_TRUE(gfx::Register(new CompositeStandIn()));
    ASSERT_NE(Effect::Tools(), nullptr);
    // The last: a tool that reads the accumulation after the frame asks for the copy.
    const struct {
        ViewportDesc viewport;
        bool trade, copied;
    } cases[] = {
        {{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f}, true, false}, {{0.0f, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f}, true, true},
        {{0.5f, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f}, true, true},  {{0.0f, 0.5f, 1.0f, 0.5f, 0.0f, 1.0f}, true, true},
        {{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f}, false, true},
    };
    // A copy of the current viewport and not the pointer, since setViewport() below changes what
    // the pointer leads to.
    const ViewportDesc before = *Effect::Tools()->getViewport();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.viewport.x << " " << c.viewport.y << " " << c.viewport.width << " "
                                        << c.viewport.height << " trade " << c.trade);
        Effect::Tools()->setViewport(c.viewport);
        DeferredLightingEngine::trade_lit_picture_ = c.trade;
        ref_ptr<AbstractRenderTarget> target = renderer_->getSceneRenderTarget();
        ASSERT_TRUE(target);
        // Read afresh for each case, because a trade in an earlier one leaves the two textures in
        // each other's place.
        const Texture2* albedo = target->getTexture(0).get();
        const Texture2* accumulation = target->getTexture(DeferredLightingEngine::kAccumulationIndex).get();
        CompositeStandIn::applied = 0;
        runPass();
        EXPECT_EQ(CompositeStandIn::applied, c.copied ? 1 : 0);
        // After a trade, index 0 holds the former accumulation and the accumulation index the
        // former albedo. After a copy, both textures stay where they were.
        EXPECT_EQ(target->getTexture(0).get(), c.copied ? albedo : accumulation);
        EXPECT_EQ(target->getTexture(DeferredLightingEngine::kAccumulationIndex).get(),
                  c.copied ? accumulation : albedo);
        // Whichever way the picture moved, the texture at index 1 keeps its place.
        EXPECT_EQ(target->getTexture(1).get(), DeferredGBuffer::gbuffer_texture_1.get());
    }
    // The switch is static and the viewport shared, so both are put back for the tests that
    // follow.
    DeferredLightingEngine::trade_lit_picture_ = true;
    Effect::Tools()->setViewport(before);
}

TEST_F(DeferredLightingPassTest, StartUpCreatesTheSpotShadowTarget) {
    ref_ptr<AbstractRenderTarget> target = engine_->getSpotShadowTarget();
    ASSERT_TRUE(target);
    // The fixture started the engine with a renderer present, which is what makes the target exist
    // here and not in the base fixture's start-up test.
    EXPECT_EQ(target->getDesc().width, DeferredLightingEngine::kSpotShadowMapSize);
    ref_ptr<Texture2> map;
    engine_->getSpotLightShadowMap(map, 0);
    EXPECT_TRUE(map);
}

// The match is exact: a trailing space or lower case makes a name unknown, and unknown names give
// 1.0. The metallic and glass materials have that value too, so the identifier alone cannot tell
// them from an unknown name.
TEST(DeferredMaterialIdTest, NamesMapToTheirIdentifiers) {
    const struct {
        const char* name;
        float id;
    } cases[] = {
        {"EMISSIVE_MATERIAL", 0.0f},         {"DIFFUSE_MATERIAL", 0.2f},  {"DIFFUSE_TERRAIN_MATERIAL", 0.6f},
        {"DIFFUSE_METALLIC_MATERIAL", 1.0f}, {"GLASS_MATERIAL", 1.0f},    {"", 1.0f},
        {"DIFFUSE_MATERIAL ", 1.0f},         {"emissive_material", 1.0f},
    };
    // The quotes in the message make a trailing space or an empty name visible.
    for (const auto& c : cases) EXPECT_FLOAT_EQ(deferredMaterialId(c.name), c.id) << '"' << c.name << '"';
}

// Counts what the effect asks of its technique and what it is handed.
class CountingTechnique : public Technique {
public:
    explicit CountingTechnique(bool supported) : Technique(QS_MEDIUM, 0, TS_DEFERRED_LIGHTS), supported_(supported) {}
    void Init() override {}
    void Begin() override { ++begun; }
    void FillBuffer(const GeoChunk* chunk, const EffectParams& params) override {
        ++filled;
        // This and the first float describe the latest fill only, while the counters add up.
        filled_without_chunk = chunk == nullptr;
        first_float = params.Get(EffectParams::FLOAT_PARAM_0);
    }
    void End() override { ++ended; }
    bool IsSupportedByHardware() override { return supported_; }
    int begun = 0, filled = 0, ended = 0;
    bool filled_without_chunk = false;
    float first_float = 0.0f;

private:
    bool supported_;
};

class PlainLightEffect : public LightingEffect {
public:
    PlainLightEffect() : LightingEffect(kLightComponentMask) {}
    Effect* Clone() override { return new PlainLightEffect(); }
    const char* GetName() const override { return "PlainLightEffect"; }
    // With no technique defined, beginLighting() has nothing to run until the test hands one over;
    // the using line below makes UseTechnique() callable for that.
    void DefineTechniques() override {}
    using Effect::UseTechnique;
};

TEST(LightingEffect, AnImmediateLightRunsTheCurrentTechniqueOnlyWhenItIsSupported) {
    // There is no fixture here to reset the shared type, so it is saved now and restored at the
    // end.
    const Effect::TechniqueType previous = Effect::getEffectType();
    Effect::setEffectType(Effect::TT_DEFERRED);
    for (const bool supported : {true, false}) {
        // Declared before the effect and therefore destroyed after it, so the effect's pointer to
        // it stays valid for as long as the effect exists.
        CountingTechnique technique(supported);
        PlainLightEffect effect;
        EXPECT_FALSE(effect.beginLighting()) << "no technique yet";
        effect.UseTechnique(&technique, Effect::TT_DEFERRED);
        EXPECT_EQ(effect.beginLighting(), supported);
        // Called even when beginLighting() has just returned false, to show that the fill itself
        // does not check for support, while Begin and End do depend on it.
        effect.renderLighting();
        effect.endLighting();
        EXPECT_EQ(technique.begun, supported ? 1 : 0);
        EXPECT_EQ(technique.ended, supported ? 1 : 0);
        // The fill is the caller's to skip; it gets the effect's own, empty block and no chunk.
        EXPECT_EQ(technique.filled, 1);
        EXPECT_TRUE(technique.filled_without_chunk);
        // An empty block answers with the invalid marker and not with zero, so a technique can
        // tell an unset parameter from a real 0.
        EXPECT_EQ(technique.first_float, EffectParams::INVALID_FLOAT);
    }
    Effect::setEffectType(previous);
}

TEST(LightingEffect, LightDataAndParametersAreKeptForTheTechnique) {
    PlainLightEffect effect;
    // Starts at -1 so that the 0 expected below has to come from the call.
    int32_t value = -1;
    EXPECT_EQ(effect.getLightData(value), LightingEffect::LightData(nullptr, 0u)) << "cleared by the constructor";
    EXPECT_EQ(value, 0);
    // The contents do not matter; the effect is checked for handing back the same array and count.
    const Point4D records[3];
    effect.setLightData(LightingEffect::LightData(records, 3u), 7);
    EXPECT_EQ(effect.getLightData(value), LightingEffect::LightData(records, 3u));
    EXPECT_EQ(value, 7);
    int32_t a = -1, b = -1, c = -1;
    effect.getLightParams(a, b, c);
    // All three start at -1, so a call that wrote nothing would give -3.
    EXPECT_EQ(a + b + c, 0);
    effect.setLightParams(4, 5, 6);
    effect.getLightParams(a, b, c);
    EXPECT_EQ(a, 4);
    EXPECT_EQ(b, 5);
    EXPECT_EQ(c, 6);
    ref_ptr<PointLight> light = new PointLight(Point3D(0, 0, -20), 5.0f, Point3D(1, 1, 1), false);
    EXPECT_EQ(effect.getLight(), nullptr);
    effect.setLight(light.get());
    EXPECT_EQ(effect.getLight(), light.get());
}

TEST_F(DeferredLightingPassTest, TheOpeningAndClosingTechniquesTimeTheLightingPass) {
    FrameProfiler profiler;
    profiler.createQueries();
    profiler.setVisible(true);
    // Ending a frame with this number makes the profiler measure the next one; the assertion below
    // makes sure of it, since the states checked later depend on measuring.
    profiler.endFrame(FrameProfiler::kMeasureEvery);
    ASSERT_TRUE(profiler.isMeasuring());
    ref_ptr<AbstractRenderTarget> target;
    ASSERT_NO_FATAL_FAILURE(beginDeferredFrame(target));
    // The techniques are built locally and begun by hand, without the engine's queue. They still
    // reach the profiler above, although it is not passed to them.
    PreDeferredShadingTechnique pre;
    PostDeferredShadingTechnique post;
    // The timing state goes from 0, not begun, to 1 while the pass is open and to 2 once it is
    // closed, so the opening technique has to begin first.
    EXPECT_EQ(profiler.passTiming(FrameProfiler::PS_LIGHTING_PASS).state, 0);
    pre.Begin();
    EXPECT_EQ(profiler.passTiming(FrameProfiler::PS_LIGHTING_PASS).state, 1) << "begun by the opening technique";
    post.Begin();
    EXPECT_EQ(profiler.passTiming(FrameProfiler::PS_LIGHTING_PASS).state, 2) << "ended by the closing one";
    if (target->isBound()) target->unbind(false);
    renderer_->endScene(false);
}

}  // namespace
