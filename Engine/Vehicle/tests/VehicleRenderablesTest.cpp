// A car's models: loaded from their renderable descriptions through the
// resource engine into the M3D scene, shown plain or blurred, posed after the
// chassis actor and its wheel shapes, faded, dirtied and hidden.
#include <gtest/gtest.h>

#include <d3d9_platform.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Asset/ms3d/M3DScene.h"
#include "Asset/tests/SceneTestSupport.h"
#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/Thread.h"
#include "Kernel/Win32ThreadOS.h"
#include "Physic/PhysicContact.h"
#include "Physic/PhysicEngine.h"
#include "Physic/PhysicMaterialManager.h"
#include "Physic/RaycastManager.h"
#include "Vehicle/VehicleManager.h"
#include "Vehicle/VehiclePhysicModel.h"
#include "Vehicle/VehicleWheel.h"
#include "VehiclePhysics/tests/TestCarWheels.h"
#include "RendererDX9/RendererXBox.h"
#include "RendererDX9/tests/ReferenceRenderer.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/environment/Environment.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "ParticleModule/VertexTrailManager.h"
#include "Graphics/TerrainMaterialManager.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"
#include "win32/win32_crt.h"
#include "win32/win32_render_rand.h"
#include "VehiclePhysics/tests/VehicleFrames.h"

using namespace physx;

namespace {

// Height of the ground plane's top face. SetUp centres a box of half height 1 at this value minus
// 1, that is at -1.7, so its upper face lands at -0.7; flatHeightField() measures from the same
// value.
constexpr float kGroundTop = -0.7f;
// One step of a 60 Hz frame in milliseconds, about 16.67. Both frames() and the direct
// updateManaged() calls use it, so a hand-made update is as long as a simulated one.
constexpr float kFrameMs = 1000.0f / 60.0f;

// A box of the given half sizes as OBJ text.
std::string box(float hx, float hy, float hz) {
    // The bits of i pick the corner's signs: bit 0 for x, bit 1 for y, bit 2 for z. OBJ counts
    // vertices from 1, so corner i is vertex i + 1; i = 5 gives (hx, -hy, hz) as vertex 6.
    std::string obj;
    for (int i = 0; i < 8; ++i) {
        obj += "v " + std::to_string((i & 1) ? hx : -hx) + " " + std::to_string((i & 2) ? hy : -hy) + " " +
               std::to_string((i & 4) ? hz : -hz) + "\n";
    }
    // Twelve triangles, two for each side, wound counter-clockwise seen from outside. The indices
    // rely on the corner order above: 1 3 2 and 2 3 4 share the side at -hz, so changing the bit
    // order would turn or tear the faces.
    return obj +
           "f 1 3 2\nf 2 3 4\nf 5 6 7\nf 6 8 7\nf 1 2 5\nf 2 6 5\nf 3 7 4\nf 4 7 8\nf 1 5 3\nf 3 5 7\nf 2 4 6\n"
           "f 4 8 6\n";
}

// Builds a description with one level for each inner list; the paths in a list share that level's
// distance band. The bands are 50 wide and adjoin: the first level covers 0 to 50, the second 50
// to 100. An empty outer list gives a description without levels.
VehicleRenderableDesc renderable(std::vector<std::vector<std::string>> levels) {
    VehicleRenderableDesc d;
    float near = 0.0f;
    for (auto& paths : levels) {
        VehicleRenderableLodDesc level;
        level.near_distance = near;
        level.far_distance = near + 50.0f;
        level.model_paths = paths;
        d.levels.push_back(level);
        near += 50.0f;
    }
    return d;
}

// Builds a whole small engine for each test: files in a temporary folder, resource loading, a
// scene, physics with a ground plane, and a vehicle manager. Most engine parts are raw pointers
// that TearDown deletes in a set order, while cars are counted references that a test and cars_
// share. Tests get a car from car(), register it themselves if the manager should update it, and
// step it with frames().
class VehicleRenderablesFixture : public ::testing::Test {
protected:
    // The order matters: the thread interface and device kind are set before the renderer starts,
    // and the file storage is mapped before anything loads. A failed ASSERT leaves SetUp early
    // with the later pointers still null. The test body is then skipped, but TearDown still runs
    // and has to cope with those nulls.
    void SetUp() override {
        previous_os_ = Thread::getThreadOSInterface();
        Thread::setThreadOSInterface(&os_);
        platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Reference);
        renderer_ = new RendererXBox();
        ASSERT_TRUE(reference_renderer::start(*renderer_));
        io_ = new IOEngine();
        // The instance pointer is set by hand here and cleared by hand in TearDown, before the
        // engine it names is deleted.
        IOEngine::instance_ = io_;
        plain_ = new DefaultIOInterface(io_, 3);
        // The collision model, separate from the visible body. Its half height of 0.25 is the
        // figure the light ray test adds to the actor's height to find the hull's top.
        folder_.write("media/models/sandbox/hull.obj", box(0.9f, 0.25f, 2.0f));
        folder_.write("media/models/sandbox/body.obj", box(1.0f, 0.5f, 2.2f));
        folder_.write("media/models/sandbox/body_far.obj", box(1.0f, 0.5f, 2.2f));
        // A box stands in for a round wheel: half sizes of 0.35 in y and z match the 0.35 radius
        // that the tests take off the wheel's centre, and 0.12 is half the width along the axle.
        folder_.write("media/models/sandbox/wheel.obj", box(0.12f, 0.35f, 0.35f));
        folder_.write("media/models/sandbox/wheel_blur.obj", box(0.12f, 0.35f, 0.35f));
        folder_.write("media/models/sandbox/spring.obj", box(0.05f, 0.2f, 0.05f));
        // Maps the media prefix onto the temporary folder, so a path such as
        // models/sandbox/body.obj is found at media/models/sandbox/body.obj inside it. Tests can
        // therefore add a file with folder_.write() and load it at once.
        io_->addInterfaceMapping(IOInterfaceMappingDesc(IO_MEDIA_PREFIX, folder_ / "media/", plain_, '\\'));
        resources_ = new ResourceEngine();
        scene_ = new M3DScene();
        engine_ = new PhysicEngine();
        ASSERT_TRUE(engine_->createScene("", ""));
        // The plane is a static box made straight through the SDK, without a wrapper from the
        // engine. The trigger test counts on that when it expects a null other actor.
        ground_ = PhysicEngine::getSDK()->createRigidStatic(PxTransform(PxVec3(0.0f, kGroundTop - 1.0f, 0.0f)));
        ground_->createShape(PxBoxGeometry(500.0f, 1.0f, 500.0f), *engine_->getDefaultMaterial()->getPxMaterial());
        PhysicEngine::getScene()->addActor(*ground_);
        manager_ = new VehicleManager();
        manager_->Init("");
    }
    // Takes things down roughly in reverse: first the cars, then the manager, the ground and the
    // physics engine that their actors live in, then the scene, the resources, the file storage
    // and the renderer. The thread interface goes back last, as the earlier steps may still use
    // it.
    void TearDown() override {
        cars_.clear();
        delete manager_;
        // The ground is a bare PhysX pointer, so it needs an explicit release while its SDK still
        // exists. It is null when SetUp stopped before creating it.
        if (ground_) ground_->release();
        delete engine_;
        scene_ = nullptr;
        delete resources_;
        plain_ = nullptr;
        IOEngine::instance_ = nullptr;
        delete io_;
        delete renderer_;
        platform::d3d9::clearDeviceKind();
        Thread::setThreadOSInterface(previous_os_);
    }

    // Gives each of the shared test wheels a plain model and a suspension model of one level.
    // Without the flag the blurred description stays empty, which leads to a null blurred
    // container on the wheel rather than an empty one.
    static std::vector<VehicleWheelDesc> wheels(bool blurred) {
        std::vector<VehicleWheelDesc> list = testCarWheels();
        for (VehicleWheelDesc& w : list) {
            w.wheel_model = renderable({{"models/sandbox/wheel.obj"}});
            if (blurred) w.wheel_model_blurred = renderable({{"models/sandbox/wheel_blur.obj"}});
            w.suspension_model = renderable({{"models/sandbox/spring.obj"}});
        }
        return list;
    }
    // Loads a car from a description and keeps a second reference in cars_, so it lives until
    // TearDown even after the test's own reference is gone. The car is not registered with the
    // manager; a test that wants frames() to update it must do that and unregister it at the end.
    ref_ptr<VehiclePhysicModel> car(bool blurred, VehicleRenderableDesc chassis) {
        ref_ptr<VehiclePhysicModel> m = new VehiclePhysicModel("human");
        VehiclePhysicModelDesc d;
        d.chassis_actor_desc.collision_mass = 1500.0f;
        d.chassis_actor_desc.collision_model_path = "models/sandbox/hull.obj";
        // One reverse ratio, a zero for neutral, then five forward gears.
        d.engine_desc.gear_ratios = {-4.0f, 0.0f, 4.0f, 2.0f, 1.5f, 1.1f, 1.0f};
        d.chassis_model = chassis;
        // The wheels change to their blurred models above this speed, so the tests drive at 10 or
        // 30 to be clearly past it.
        d.blurred_wheels_switch_speed = 5.0f;
        // Read at load time, so a test that wants an offset has to set chassis_y_offset_ before it
        // calls car().
        d.chassis_y_offset = chassis_y_offset_;
        std::vector<VehicleWheelDesc> w = wheels(blurred);
        VehicleControlDesc control;
        std::vector<VehicleTriggerDesc> triggers;
        // A non-fatal check, because an ASSERT cannot be used in a function that returns a value.
        // The trigger list is passed empty, so a loaded car starts with no triggers.
        EXPECT_TRUE(m->loadFromDesc(d, w, control, triggers, VehicleLoadingConfig()));
        cars_.push_back(m);
        return m;
    }
    // A flat 4 x 4 height field of 20 m cells just above the plane's top, which the wheels then stand on; in the
    // scene, for the test to release. Null where the field is refused.
    PxRigidStatic* flatHeightField() {
        PxHeightField* field = flatHeightField4x4();
        EXPECT_NE(field, nullptr);
        if (!field) return nullptr;
        // A height field extends from its corner along +x and +z, so the actor is moved back by 30
        // m on both axes to bring the origin inside it. Lifting it 1 mm over the plane makes it
        // the first surface met from above.
        PxRigidStatic* terrainActor =
            PhysicEngine::getSDK()->createRigidStatic(PxTransform(PxVec3(-30.0f, kGroundTop + 0.001f, -30.0f)));
        terrainActor->createShape(PxHeightFieldGeometry(field, 0, 1.0f, 20.0f, 20.0f),
                                  *engine_->getDefaultMaterial()->getPxMaterial());
        // Gives up the creating reference; the shape's geometry holds its own, so the field lives
        // as long as the shape does.
        field->release();
        PhysicEngine::getScene()->addActor(*terrainActor);
        return terrainActor;
    }
    void frames(int count) { runVehicleFrames(*engine_, *manager_, count, kFrameMs); }
    // A null container counts as not being in the scene, so the check also works after the models
    // were released.
    bool inScene(const ref_ptr<M3DInstanceEffectContainer>& c) const { return c && scene_->hasInstance(c.get()); }

    // The folder and the thread interface are plain members, so they are destroyed after TearDown
    // has finished with the engines that use them.
    TempFolder folder_{"vehicle_renderables"};
    Win32ThreadOS os_;
    ThreadOSInterface* previous_os_ = nullptr;
    RendererXBox* renderer_ = nullptr;
    IOEngine* io_ = nullptr;
    ref_ptr<IODirectInterface> plain_;
    ResourceEngine* resources_ = nullptr;
    ref_ptr<M3DScene> scene_;
    PhysicEngine* engine_ = nullptr;
    VehicleManager* manager_ = nullptr;
    PxRigidStatic* ground_ = nullptr;
    std::vector<ref_ptr<VehiclePhysicModel>> cars_;
    float chassis_y_offset_ = 0.0f;
};

TEST_F(VehicleRenderablesFixture, ARenderableLoadsFromTheMediaStorageOnly) {
    VehicleLoadingConfig config;
    EXPECT_FALSE(VehiclePhysicModel::loadMorphRenderable(1.0f, "", "", config));
    EXPECT_FALSE(VehiclePhysicModel::loadMorphRenderable(1.0f, "models/sandbox/missing.obj", "", config));
    // The capture starts after the first two failures, so the message it finds must come from the
    // path that climbs out of the storage.
    LogCapture log;
    EXPECT_FALSE(VehiclePhysicModel::loadMorphRenderable(1.0f, "../outside/wheel.obj", "", config));
    EXPECT_TRUE(log.has({"leaves the media storage"}));
    ref_ptr<M3DInstance> wheel = VehiclePhysicModel::loadMorphRenderable(1.0f, "models/sandbox/wheel.obj", "", config);
    ASSERT_TRUE(wheel);
    EXPECT_EQ(wheel->getUniform0f(), 0.0f);
    EXPECT_EQ(wheel->getUniform1f(), 1.0f);
}

TEST_F(VehicleRenderablesFixture, AContainerTakesTheLevelsFromTheFirstAskedForAndTheLastBeyondIt) {
    // Two models in the first level and one in the second. Starting at level 0 gives 2 + 1 = 3
    // instances and starting at level 1 gives 1. Starting at 5, past the end, falls back to the
    // last level and also gives 1 instead of an empty container.
    const VehicleRenderableDesc desc =
        renderable({{"models/sandbox/body.obj", "models/sandbox/wheel.obj"}, {"models/sandbox/body_far.obj"}});
    struct Case {
        int32_t firstLod;
        size_t instances;
    } cases[] = {{0, 3}, {1, 1}, {5, 1}};
    for (const Case& c : cases) {
        VehicleLoadingConfig config;
        config.first_lod = c.firstLod;
        ref_ptr<M3DInstanceEffectContainer> container = VehiclePhysicModel::buildRenderableContainer(desc, config);
        ASSERT_TRUE(container);
        ASSERT_EQ(container->getInstances().size(), c.instances) << c.firstLod;
        // Instances are added level by level, so in all three cases the last one is body_far.obj
        // with the second band, 50 to 100.
        const ref_ptr<M3DInstance>& last = container->getInstances().back();
        EXPECT_EQ(last->getLODDistanceNear(), 50.0f);
        EXPECT_EQ(last->getLODDistanceFar(), 100.0f);
        EXPECT_FALSE(last->readFlag(M3DI_POSES_ON_SET_POSE));
        EXPECT_TRUE(last->readFlag(M3DI_DRAW_FROM_POSE_COPY));
    }
    // A description without levels yields a null container, not an empty one.
    EXPECT_FALSE(VehiclePhysicModel::buildRenderableContainer(VehicleRenderableDesc(), VehicleLoadingConfig()));
}

TEST_F(VehicleRenderablesFixture, TheCarShowsItsModelsAndPosesTheWheelsAfterTheirShapes) {
    ref_ptr<VehiclePhysicModel> m = car(true, renderable({{"models/sandbox/body.obj"}}));
    manager_->registerVehicle(m);
    ASSERT_TRUE(m->getChassisModelContainer());
    EXPECT_TRUE(inScene(m->getChassisModelContainer()));
    EXPECT_FALSE(m->isInvisible());
    frames(30);
    // Read after the last frame, so it is the pose the wheels were placed with.
    const PxTransform pose = m->getNxActorRiding()->getGlobalPose();
    for (size_t i = 0; i < 4; ++i) {
        VehicleWheel& w = *m->getWheel(i);
        ASSERT_NE(w.getWheelModel(0), nullptr);
        EXPECT_TRUE(inScene(w.getStandardWheelModelContainer()));
        EXPECT_TRUE(inScene(w.getSuspensionContainer()));
        // At rest the plain models show.
        EXPECT_EQ(w.getWheelModelContainer(), w.getStandardWheelModelContainer());
        EXPECT_TRUE(w.getBlurredWheelModelContainer()->isInvisible());
        // The shape's pose is relative to the actor, so the product is the wheel's pose in the
        // world. The expected place is thus worked out from physics alone and compared with what
        // the model shows.
        const PxTransform wheelPose = pose * w.wheel_shape_->getLocalPose();
        const matrix_t& shown = w.getWheelModel(0)->getPose();
        // Row 3 of the matrix holds the translation, with x, y and z in columns 0 to 2; the later
        // tests read poses the same way.
        EXPECT_NEAR(shown(3, 0), wheelPose.p.x, 1e-4f);
        EXPECT_NEAR(shown(3, 1), wheelPose.p.y, 1e-4f);
        EXPECT_NEAR(shown(3, 2), wheelPose.p.z, 1e-4f);
        // The tyre's lowest point lies a radius below the wheel's centre; a wheel at rest turns no revolutions.
        EXPECT_NEAR(w.tire_lowest_point_.y, wheelPose.p.y - 0.35f, 1e-3f);
        EXPECT_NEAR(w.wheel_rpm_, 0.0f, 1.0f);
        // The suspension parts stretch by the jounce: 1 at full droop, 0 at full compression.
        const float morph = 1.0f - (0.1f + w.suspension_jounce_) / 0.4f;
        EXPECT_NEAR(w.getSuspensionModel(0)->getMorph(), morph, 1e-5f);
    }
    // Fast enough, the blurred models take over with the plain ones' effect values.
    m->setAlpha(0.5f);
    m->getNxActorRiding()->setLinearVelocity(PxVec3(0.0f, 0.0f, 10.0f));
    // Updates the car directly without a physics step, so the velocity just set cannot be slowed
    // by tyres or ground before the wheels read it.
    m->updateManaged(kFrameMs);
    VehicleWheel& front = *m->getWheel(0);
    EXPECT_EQ(front.getWheelModelContainer(), front.getBlurredWheelModelContainer());
    EXPECT_TRUE(front.getStandardWheelModelContainer()->isInvisible());
    EXPECT_EQ(front.getWheelModelContainer()->getEffectParams().Get(VehiclePhysicModel::ALPHA_PARAM), 0.5f);
    // The car moves straight along its own z axis, so the wheel's heading and its motion agree
    // almost exactly.
    EXPECT_GT(front.forward_alignment_, 0.99f);
    // A disabled wheel hides both lists; enabled again, the speed picks its list.
    m->disableWheel(0);
    m->updateManaged(kFrameMs);
    EXPECT_TRUE(front.getStandardWheelModelContainer()->isInvisible());
    EXPECT_TRUE(front.getBlurredWheelModelContainer()->isInvisible());
    m->enableWheel(0);
    m->getNxActorRiding()->setLinearVelocity(PxVec3(0.0f, 0.0f, 10.0f));
    m->updateManaged(kFrameMs);
    EXPECT_FALSE(front.getBlurredWheelModelContainer()->isInvisible());
    manager_->unregisterVehicle(m);
    // Releasing takes everything out of the scene.
    const ref_ptr<M3DInstanceEffectContainer> chassis = m->getChassisModelContainer();
    const ref_ptr<M3DInstanceEffectContainer> plain = front.getStandardWheelModelContainer();
    m->releaseRenderables();
    EXPECT_FALSE(inScene(chassis));
    EXPECT_FALSE(inScene(plain));
    EXPECT_FALSE(m->getChassisModelContainer());
    // A car without a chassis container reports itself as invisible, although nobody hid it.
    EXPECT_TRUE(m->isInvisible());
}

// The car's alpha is the paint's fade amount; the suspension's stretch, its instances' morph value, reaches the
// draw beside it instead of being overwritten by the alpha.
TEST_F(VehicleRenderablesFixture, TheAlphaTakesTheFadeSlotAndTheSuspensionKeepsItsMorph) {
    ref_ptr<VehiclePhysicModel> m = car(true, renderable({{"models/sandbox/body.obj"}}));
    manager_->registerVehicle(m);
    frames(30);
    m->setAlpha(0.5f);
    VehicleWheel& w = *m->getWheel(0);
    ref_ptr<M3DInstanceEffectContainer> suspension = w.getSuspensionContainer();
    ASSERT_TRUE(suspension);
    ASSERT_NE(w.getSuspensionModel(0), nullptr);
    const float morph = w.getSuspensionModel(0)->getMorph();
    // Guards the test itself: were the morph also 0.5, the checks below could not tell the two
    // values apart if one had overwritten the other.
    ASSERT_NE(morph, 0.5f);
    // Records the parameters of each draw instead of drawing. It is declared before the effect
    // that points at it, so it is destroyed after that effect.
    RecordingTechnique technique("VehicleAlphaRecordingTechnique");
    ref_ptr<Effect> effect(new NamedEffect("VehicleAlphaRecordingEffect"));
    effect->overwriteSupportedTechnique(&technique, Effect::TT_FORWARD);
    suspension->setEffect(effect.get());
    // Drawing takes two steps: the container queues its commands on the effect, and the effect
    // then runs them through its technique. Without the second call the recorder would stay empty.
    suspension->createRenderCommands(5.0f, 50.0f);
    effect->executeDrawCommands();
    // Takes the test's effect off the container, which stays alive with the car after the local
    // technique has gone.
    suspension->setEffect(nullptr);
    // The loop below would pass without checking anything if there were no draws.
    ASSERT_FALSE(technique.draws.empty());
    for (const auto& draw : technique.draws) {
        EXPECT_EQ(draw.second.Get(EffectParams::FLOAT_PARAM_3), 0.5f);
        EXPECT_EQ(draw.second.Get(EffectParams::FLOAT_PARAM_4), morph);
    }
    manager_->unregisterVehicle(m);
}

TEST_F(VehicleRenderablesFixture, WithoutBlurredModelsThePlainOnesShowAtAnySpeed) {
    ref_ptr<VehiclePhysicModel> m = car(false, renderable({{"models/sandbox/body.obj"}}));
    manager_->registerVehicle(m);
    // Six times the switch speed of 5, so a car with blurred models would certainly have changed
    // over.
    m->getNxActorRiding()->setLinearVelocity(PxVec3(0.0f, 0.0f, 30.0f));
    m->updateManaged(kFrameMs);
    for (size_t i = 0; i < 4; ++i) {
        VehicleWheel& w = *m->getWheel(i);
        EXPECT_FALSE(w.getBlurredWheelModelContainer());
        EXPECT_EQ(w.getWheelModelContainer(), w.getStandardWheelModelContainer());
        EXPECT_FALSE(w.getWheelModelContainer()->isInvisible());
    }
    manager_->unregisterVehicle(m);
}

TEST_F(VehicleRenderablesFixture, AChassisWithoutALoadedModelIsKeptOutOfTheScene) {
    // A missing model file does not make the load fail: car() still expects success, and the
    // container exists but is empty. It is then left out of the scene, and asking for model 0
    // gives null instead of reading past the end.
    ref_ptr<VehiclePhysicModel> m = car(false, renderable({{"models/sandbox/missing.obj"}}));
    ASSERT_TRUE(m->getChassisModelContainer());
    EXPECT_TRUE(m->getChassisModels().empty());
    EXPECT_FALSE(inScene(m->getChassisModelContainer()));
    EXPECT_EQ(m->getChassisModel(0), nullptr);
}

TEST_F(VehicleRenderablesFixture, DirtDrawsANewRandomOffsetOnlyWhenCleanedAndTheMaterialReachesEveryShape) {
    ref_ptr<VehiclePhysicModel> m = car(false, renderable({{"models/sandbox/body.obj"}}));
    // A reference into the container, so it shows each later setDirt() without being fetched
    // again.
    EffectParams& params = m->getChassisModelContainer()->getEffectParams();
    // Seeding with the same number twice replays the sequence: the first pass predicts the draw,
    // the second lets setDirt() make it. This holds as long as setDirt() uses the first number
    // drawn after the seed, scaled to the range 0 to 1.
    crt_render_srand(7);
    const float expected = static_cast<float>(crt_render_rand()) / static_cast<float>(CRT_RAND_MAX);
    crt_render_srand(7);
    m->setDirt(0.0f);
    EXPECT_EQ(params.Get(VehiclePhysicModel::DIRT_RANDOM_PARAM).x, expected);
    EXPECT_EQ(params.Get(VehiclePhysicModel::DIRT_RANDOM_PARAM).z, expected);
    // Any dirt above zero must leave the offset alone. A fresh draw here would give the next
    // number of the sequence, and the y check would fail.
    m->setDirt(0.5f);
    EXPECT_EQ(params.Get(VehiclePhysicModel::DIRT_RANDOM_PARAM).y, expected) << "a dirty car keeps its offset";
    EXPECT_EQ(params.Get(VehiclePhysicModel::DIRT_PARAM), 0.5f);
    m->setInvisible(true);
    EXPECT_TRUE(m->isInvisible());
    // Hiding the car reaches the wheels' suspension parts too, not just the chassis.
    EXPECT_TRUE(m->getWheel(2)->getSuspensionContainer()->isInvisible());

    ref_ptr<PhysicMaterial> wrecked = VehiclePhysicModel::getChassisPhysicMaterialWrecked();
    ASSERT_TRUE(wrecked);
    m->setChassisMaterial(wrecked);
    PxRigidDynamic* actor = m->getNxActorRiding();
    // PhysX fills an array supplied by the caller, so the vector is sized from the shape count
    // first.
    std::vector<PxShape*> shapes(actor->getNbShapes());
    actor->getShapes(shapes.data(), static_cast<PxU32>(shapes.size()));
    for (PxShape* shape : shapes) {
        PxMaterial* material = nullptr;
        // Room for a single material is enough, as the returned count of 1 confirms for each
        // shape.
        ASSERT_EQ(shape->getMaterials(&material, 1), 1u);
        EXPECT_EQ(material, wrecked->getPxMaterial());
    }
    EXPECT_EQ(m->getCurrentChassisMaterial().get(), wrecked.get());
}

TEST_F(VehicleRenderablesFixture, TheGeneratedSandboxModelsLoadAtTheirSizes) {
    const std::filesystem::path media = std::filesystem::path(TARVISK_TEST_SOURCE_DIR) / "../../Tarvisk/media";
    // The sizes are full extents in metres, unlike the half sizes that box() takes.
    struct Case {
        const char* file;
        Point3D size;
    } cases[] = {{"body.ms3d", Point3D(1.8f, 1.1f, 4.0f)},
                 {"wheel.ms3d", Point3D(0.25f, 0.7f, 0.7f)},
                 {"strut.ms3d", Point3D(0.08f, 0.45f, 0.08f)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Opened as binary so that no line-end conversion alters the model's bytes on their way
        // into the temporary folder. The copy is needed because models load from the mapped media
        // storage only.
        std::ifstream in(media / "models/sandbox" / c.file, std::ios::binary);
        ASSERT_TRUE(in.good());
        std::stringstream text;
        text << in.rdbuf();
        folder_.write(std::string("media/models/generated/") + c.file, text.str());
        ref_ptr<M3DInstance> model = VehiclePhysicModel::loadMorphRenderable(
            1.0f, std::string("models/generated/") + c.file, "", VehicleLoadingConfig());
        ASSERT_TRUE(model);
        // The bound is read after a pose and an update, so that it belongs to the model as placed.
        // The extents are differences of its corners, which makes them independent of where the
        // model is centred.
        model->setPose(matrix_t());
        model->update(0.0, "test");
        const AABB& bound = model->getBound();
        ASSERT_TRUE(bound.IsValid());
        EXPECT_NEAR(bound.GetMax().x - bound.GetMin().x, c.size.x, 0.01f);
        EXPECT_NEAR(bound.GetMax().y - bound.GetMin().y, c.size.y, 0.01f);
        EXPECT_NEAR(bound.GetMax().z - bound.GetMin().z, c.size.z, 0.01f);
    }
}

// Writes both calls into one string, so a single comparison checks their order and that each came
// exactly once.
struct CountingCallback : VehicleUpdateCallback {
    void onPrePhysicUpdate() override { order += "pre "; }
    void onPostPhysicUpdate() override { order += "post "; }
    std::string order;
};

TEST_F(VehicleRenderablesFixture, AnUpdateCallbackIsToldAroundTheFrameAndTakesThePosingOver) {
    ref_ptr<VehiclePhysicModel> m = car(false, renderable({{"models/sandbox/body.obj"}}));
    manager_->registerVehicle(m);
    frames(10);
    CountingCallback callback;
    m->setUpdateCallback(&callback);
    // A copy, not a reference, as the pose has to be compared after the update.
    const matrix_t before = m->getChassisModel(0)->getPose();
    // Moves the actor 4 m along x without a physics step. With the callback set, the chassis model
    // must stay behind; once it is removed, the next update brings the model to x = 4.
    m->getNxActorRiding()->setGlobalPose(PxTransform(PxVec3(4.0f, 0.0f, 0.0f)));
    m->updateManaged(kFrameMs);
    EXPECT_EQ(callback.order, "pre post ");
    EXPECT_EQ(m->getChassisModel(0)->getPose()(3, 0), before(3, 0)) << "the callback poses the models now";
    // Also needed for lifetime: the callback is a local object, and the car outlives it through
    // cars_.
    m->setUpdateCallback(nullptr);
    m->updateManaged(kFrameMs);
    EXPECT_NEAR(m->getChassisModel(0)->getPose()(3, 0), 4.0f, 1e-4f);
    manager_->unregisterVehicle(m);
}

// A terrain of no content: only its being there counts.
class BareTerrain : public AbstractTerrain {
public:
    // Registers itself as the current terrain, which is how the cars find it; the tests do not
    // pass it to them. Constructing one therefore changes what the wheels do from that moment on.
    BareTerrain() { current_terrain_ = this; }
    bool loadTerrainFromFile(const std::string&, const std::string&, const std::string&, float, bool, bool) override {
        return false;
    }
    bool loadMaterialMap(const std::string&) override { return false; }
    bool setMaterialFile(const std::string&) override { return false; }
    ENTITY_TYPE_OPERATIONS(BareTerrain)
    void Init(const char*) override {}
    void Render() override {}
    // The normal is written in any case, and the flag alone says whether it counts. The default of
    // (0, 2, 0) is deliberately readable as straight up but not of unit length, so a caller has to
    // normalise it.
    bool getNormal(float, float, Point3D& n) const override {
        n = normal_;
        return has_normal_;
    }
    // Notes the point of the latest request, which lets a test check where the lookup was made.
    ref_ptr<TerrainRenderMaterial> getRenderMaterialAt(const Point3D& p) override {
        asked_at_ = p;
        return material_;
    }
    // Hands the terrain its material manager. Without one the wheels name no surface and keep -1,
    // as the slope test expects.
    void useMaterials(TerrainMaterialManager* manager) { terrain_material_manager_ = manager; }
    Point3D normal_{0.0f, 2.0f, 0.0f};
    bool has_normal_ = false;
    ref_ptr<TerrainRenderMaterial> material_;
    Point3D asked_at_{0.0f, -100.0f, 0.0f};
};

// A terrain material with two separate numbers: the id that the wheels report as their surface,
// and the id of the physics material that sets the grip. In the tests a physics id of -1 means
// there is none.
struct GroundMaterial : TerrainRenderMaterial {
    GroundMaterial(int32_t id, int32_t physicId)
        : TerrainRenderMaterial(ref_ptr<TerrainMaterialConfig>(new TerrainMaterialConfig(id, "ground"))) {
        config_->setPhysicMaterialId(physicId);
    }
};

TEST_F(VehicleRenderablesFixture, OverATerrainTheLightRayShadesTheWheelsUnderARoof) {
    ref_ptr<VehiclePhysicModel> m = car(false, renderable({{"models/sandbox/body.obj"}}));
    manager_->registerVehicle(m);
    frames(10);
    // Without a terrain the wheels are lit and no ray goes out.
    EXPECT_EQ(m->getWheel(0)->light_value_, 1.0f);
    EXPECT_FALSE(m->getLightRay()->pending_);
    Environment environment;
    // The sun shines straight down, so the ray towards it must point straight up, with a y of 1.
    environment.SetSunLightDirectionDynamic(Point3D(0.0f, -1.0f, 0.0f));
    BareTerrain terrain;
    struct Case {
        // The open case runs first, so the roofed one also shows the light falling from 1 to 0.2
        // on the same car.
        bool roof;
        float light;
    } cases[] = {{false, 1.0f}, {true, 0.2f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.roof);
        PxRigidStatic* roof = nullptr;
        if (c.roof) {
            // The roof's underside is at 6 - 0.2 = 5.8, well above the car, and it reaches 20 m to
            // each side, so the upward ray cannot miss it.
            roof = PhysicEngine::getSDK()->createRigidStatic(PxTransform(PxVec3(0.0f, 6.0f, 0.0f)));
            roof->createShape(PxBoxGeometry(20.0f, 0.2f, 20.0f), *engine_->getDefaultMaterial()->getPxMaterial());
            PhysicEngine::getScene()->addActor(*roof);
        }
        // The first frame queues the ray, the next answers it, the one after reads the answer.
        frames(3);
        EXPECT_EQ(m->getLightRay()->direction_.y, 1.0f) << "the ray points towards the sun";
        // It starts above the hull's top, 0.25 m over the actor, not inside the car it would hit.
        EXPECT_GT(m->getLightRay()->origin_.y, m->getNxActorRiding()->getGlobalPose().p.y + 0.25f + 0.19f);
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(m->getWheel(i)->light_value_, c.light) << i;
        if (roof) roof->release();
    }
    manager_->unregisterVehicle(m);
}

// One object plays all three callback roles and only records, so a test can check who was told,
// how often and with which actor.
struct EnteredRecorder : VehicleTriggerCallback, PhysicContactCallback, PhysicTriggerCallback {
    void onVehicleTriggerEntered(VehicleTrigger* trigger, PhysicActor* other) override {
        entered.push_back(trigger);
        others.push_back(other);
    }
    void OnContact(PhysicContact&) override { ++contacts; }
    void OnTrigger(PhysicTrigger&) override { ++triggers; }
    std::vector<VehicleTrigger*> entered;
    std::vector<PhysicActor*> others;
    int contacts = 0, triggers = 0;
};

TEST_F(VehicleRenderablesFixture, TriggersAreFoundByNameAndTellTheirCallbackOnlyForTheirOwnShapes) {
    ref_ptr<VehiclePhysicModel> m = car(false, VehicleRenderableDesc());
    EXPECT_EQ(m->getNumTriggers(), 0u) << "loading adds none";
    EnteredRecorder recorder;
    // The repeated name shows how duplicates are handled: the search returns the first match, so
    // pickup gives 0, ram gives 1 and an unknown name gives -1.
    for (const char* name : {"pickup", "ram", "pickup"}) {
        auto trigger = std::make_unique<VehicleTrigger>();
        trigger->name = name;
        trigger->callback = &recorder;
        // The car owns the trigger from here on, while the callback inside it remains a plain
        // pointer to the local recorder.
        m->getTriggers().push_back(std::move(trigger));
    }
    EXPECT_EQ(m->getTriggerID("ram"), 1);
    EXPECT_EQ(m->getTriggerID("pickup"), 0);
    EXPECT_EQ(m->getTriggerID("roof"), -1);
    EXPECT_EQ(m->getTriggers()[0]->count, 1);
    EXPECT_EQ(m->getTriggers()[0]->state, 0);

    PxRigidDynamic* actor = m->getNxActorRiding();
    PxShape* triggerShape =
        actor->createShape(PxBoxGeometry(1.0f, 1.0f, 1.0f), *engine_->getDefaultMaterial()->getPxMaterial());
    ASSERT_NE(triggerShape, nullptr);
    triggerShape->setFlag(PxShapeFlag::eTRIGGER_SHAPE, true);
    PxShape* plainShape = nullptr;
    ground_->getShapes(&plainShape, 1);
    // The event is filled in by hand and passed straight to the car, so no simulation step is
    // needed to make the shapes overlap.
    PhysicTrigger event;
    event.trigger_shape = triggerShape;
    event.other_shape = plainShape;
    // A shape whose user data is no trigger of the car tells nobody.
    int foreign = 0;
    triggerShape->userData = &foreign;
    m->OnTriggered(event);
    EXPECT_TRUE(recorder.entered.empty());
    triggerShape->userData = m->getTriggers()[1].get();
    m->OnTriggered(event);
    ASSERT_EQ(recorder.entered.size(), 1u);
    EXPECT_EQ(recorder.entered[0]->name, "ram");
    EXPECT_EQ(recorder.others[0], nullptr) << "the ground has no physics wrapper";

    // Contacts and triggers go to their callbacks once set.
    PhysicContact contact;
    // Without callbacks set, both calls must pass quietly; the counts then go from 0 to 1 on the
    // second round.
    m->OnContact(contact);
    m->OnTrigger(event);
    EXPECT_EQ(recorder.contacts, 0);
    m->setContactCallback(&recorder);
    m->setTriggerCallback(&recorder);
    m->OnContact(contact);
    m->OnTrigger(event);
    EXPECT_EQ(recorder.contacts, 1);
    EXPECT_EQ(recorder.triggers, 1);
    // The shape belongs to the actor and the trigger to the car's list, so the link is cut before
    // either is torn down.
    triggerShape->userData = nullptr;
}

TEST_F(VehicleRenderablesFixture, OnAHeightFieldTheTerrainGivesTheWheelsTheirNormalAndSlope) {
    // A flat field under the plane's top, which the wheels stand on instead.
    PxRigidStatic* terrainActor = flatHeightField();
    ASSERT_NE(terrainActor, nullptr);
    BareTerrain terrain;
    terrain.has_normal_ = true;
    // The length is the square root of 8, about 2.83, and 2 / 2.83 = 0.707 is the cosine of 45
    // degrees. The field itself is flat, so this slope can come only from the terrain's answer,
    // and the angle is right only if the normal is scaled to length 1.
    terrain.normal_ = Point3D(0.0f, 2.0f, 2.0f);  // 45 degrees, not unit length
    ref_ptr<VehiclePhysicModel> m = car(false, VehicleRenderableDesc());
    manager_->registerVehicle(m);
    frames(20);
    for (size_t i = 0; i < 4; ++i) {
        const VehicleWheel& w = *m->getWheel(i);
        ASSERT_NE(w.contact_shape_, nullptr) << i;
        EXPECT_EQ(w.contact_shape_->getGeometryType(), PxGeometryType::eHEIGHTFIELD) << i;
        EXPECT_NEAR(w.slope_angle_, 45.0f, 1e-3f) << i;
        EXPECT_NEAR(w.terrain_normal_.mag(), 1.0f, 1e-5f) << i;
        EXPECT_EQ(w.surface_id_, -1) << "a terrain without a material manager names no surface";
    }
    manager_->unregisterVehicle(m);
    terrainActor->release();
}

TEST_F(VehicleRenderablesFixture, OnAHeightFieldTheTerrainMaterialUnderTheWheelGivesSurfaceAndGrip) {
    PxRigidStatic* terrainActor = flatHeightField();
    ASSERT_NE(terrainActor, nullptr);
    PhysicMaterialProperties mud;
    // On-road and off-road friction differ, so the expected 0.4 also shows which of the two ends
    // up in the tyre's on-road value.
    mud.onroad_tire_friction = 0.4f;
    mud.offroad_tire_friction = 0.3f;
    mud.onroad_tire_damping = 2.0f;
    ref_ptr<PhysicMaterial> mudMaterial = engine_->getPhysicMaterialManager()->createMaterial(mud, "mud");
    ASSERT_TRUE(mudMaterial.valid());
    const int32_t mudId = static_cast<int32_t>(engine_->getPhysicMaterialManager()->getMaterialID("mud"));
    // Declared before the terrain that refers to it, so it is destroyed after that terrain.
    TerrainMaterialManager materials;
    BareTerrain terrain;
    // The default normal points straight up, which keeps the ground level and leaves the material
    // as the one thing that varies.
    terrain.has_normal_ = true;
    terrain.useMaterials(&materials);
    ref_ptr<VehiclePhysicModel> m = car(false, VehicleRenderableDesc());
    manager_->registerVehicle(m);
    // The surface and the grip are looked up separately: a material without a physics id still
    // names its surface 3 but gives the plain friction of 1, while no material at all gives -1 and
    // the same plain friction.
    struct Case {
        const char* name;
        int32_t surface;
        int32_t physic;
        bool hasMaterial;
        int32_t expectedSurface;
        PhysicMaterial* expectedMaterial;
        float expectedFriction;
    } cases[] = {
        {"a material with a physics material", 7, mudId, true, 7, mudMaterial.get(), 0.4f},
        {"a material without one gets the plain grip", 3, -1, true, 3, nullptr, 1.0f},
        {"no material at the point", 0, 0, false, -1, nullptr, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        terrain.material_ = c.hasMaterial ? ref_ptr<TerrainRenderMaterial>(new GroundMaterial(c.surface, c.physic))
                                          : ref_ptr<TerrainRenderMaterial>();
        // The ground answers per unit cell from a cache; the cases change it under the same wheels.
        TerrainMaterialManager::clearMaterialCache();
        frames(3);
        for (size_t i = 0; i < 4; ++i) {
            const VehicleWheel& w = *m->getWheel(i);
            ASSERT_NE(w.contact_shape_, nullptr) << i;
            EXPECT_EQ(w.surface_id_, c.expectedSurface) << i;
            // Compares identity, not content, so the wheel must hold the very object made for this
            // case; in the last case both are null.
            EXPECT_EQ(w.terrain_render_material_.get(), terrain.material_.get()) << i;
            EXPECT_EQ(w.physic_material_.get(), c.expectedMaterial) << i;
            ASSERT_TRUE(w.tire_type_.valid());
            EXPECT_FLOAT_EQ(w.tire_type_->surface_properties_.onroad_tire_friction, c.expectedFriction) << i;
        }
        // The lookup is made where the last wheel stands.
        const Point3D centre = m->getWheel(3)->world_pose_.getTrans();
        EXPECT_NEAR(terrain.asked_at_.x, centre.x, 1e-3f);
        EXPECT_NEAR(terrain.asked_at_.z, centre.z, 1e-3f);
    }
    manager_->unregisterVehicle(m);
    terrainActor->release();
}

TEST_F(VehicleRenderablesFixture, TheChassisModelsSitAtTheHeightOffsetTimesTheRenderOffset) {
    // Set before car() is called, as the offset goes into the description at load time.
    chassis_y_offset_ = 0.1f;
    ref_ptr<VehiclePhysicModel> m = car(false, renderable({{"models/sandbox/body.obj"}}));
    // The pose has no rotation, so the offsets simply add up along the axes. The car is not
    // registered, so no manager update moves it between the checks.
    m->getNxActorRiding()->setGlobalPose(PxTransform(PxVec3(1.0f, 2.0f, 3.0f)));
    matrix_t offset;
    offset.setTrans(0.0f, 0.0f, 0.5f);
    // Without posing the models only the render poses move.
    m->setPoseRenderOffset(offset, false);
    // The full render pose includes the offset: 3 + 0.5 = 3.5. The physical one leaves it out and
    // stays at z = 3, but has the chassis offset: 2 + 0.1 = 2.1 in y.
    EXPECT_NEAR(m->getFullRenderPose()(3, 2), 3.5f, 1e-5f);
    EXPECT_NEAR(m->getPhysicalRenderPose()(3, 2), 3.0f, 1e-5f);
    EXPECT_NEAR(m->getPhysicalRenderPose()(3, 1), 2.1f, 1e-5f) << "raised by the chassis' height offset";
    EXPECT_NE(m->getChassisModel(0)->getPose()(3, 2), 3.5f);
    // The same offset again, this time with the flag that moves the models at once instead of
    // leaving them at their old pose.
    m->setPoseRenderOffset(offset, true);
    EXPECT_NEAR(m->getChassisModel(0)->getPose()(3, 2), 3.5f, 1e-5f);
    EXPECT_EQ(m->getPoseRenderOffset()(3, 2), 0.5f);
}

}  // namespace

TEST_F(VehicleRenderablesFixture, AWheelLeavingTheGroundBreaksItsTrackAndReleaseLetsTheTracksGo) {
    BareTerrain terrain;
    ParticleSystemEngine particles;
    ref_ptr<VertexTrailManager> trails = new VertexTrailManager();
    ref_ptr<VehiclePhysicModel> m = car(false, VehicleRenderableDesc());
    // The trail manager hands out no tracks yet, so the wheels hold none.
    for (size_t i = 0; i < 4; ++i) EXPECT_FALSE(m->getWheel(i)->terrain_track_.valid()) << i;
    manager_->registerVehicle(m);
    // It settles from its drop onto the ground first.
    frames(20);
    std::vector<ref_ptr<TerrainTrack>> tracks;
    for (size_t i = 0; i < 4; ++i) {
        // The tracks are made by hand and shared: the vector keeps one reference and the wheel
        // another, which lets the test look at a track after the wheel has dropped it.
        tracks.push_back(new TerrainTrack(300, 0.5f, nullptr, nullptr, TerrainTrack::TERRAIN_TRACK));
        m->getWheel(i)->terrain_track_ = tracks.back();
    }
    frames(10);
    for (size_t i = 0; i < 4; ++i) EXPECT_FALSE(tracks[i]->isDirty()) << "on the ground " << i;
    // Thirty metres up, the car cannot get back to the ground within the two frames that follow,
    // so the wheels lose their contact and mark their tracks.
    m->getNxActorRiding()->setGlobalPose(PxTransform(PxVec3(0.0f, 30.0f, 0.0f)));
    frames(2);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(m->getWheel(i)->contact_shape_ == nullptr) << i;
        EXPECT_TRUE(tracks[i]->isDirty()) << "in the air " << i;
    }
    manager_->unregisterVehicle(m);
    // Releasing the models gives the tracks back and lets them go.
    m->releaseRenderables();
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FALSE(m->getWheel(i)->terrain_track_.valid()) << i;
        // One reference is the vector's own, so the wheel's was really given back and nobody else
        // kept one.
        EXPECT_EQ(tracks[i]->referenceCount(), 1) << i;
    }
}

TEST_F(VehicleRenderablesFixture, TextureStreamingSwitchesTheTexturesOfEveryModelInTheFourSlots) {
    ref_ptr<VehiclePhysicModel> m = car(false, renderable({{"models/sandbox/body.obj"}}));
    struct Slot {
        EffectParams::ETextureParam slot;
        bool used;
    } slots[] = {{EffectParams::TEXTURE_PARAM_0, true},
                 {EffectParams::TEXTURE_PARAM_2, true},
                 {EffectParams::TEXTURE_PARAM_6, true},
                 {EffectParams::TEXTURE_PARAM_4, true},
                 {EffectParams::TEXTURE_PARAM_1, false}};
    // One texture per slot on the chassis, a wheel and a suspension part.
    std::vector<M3DMesh*> meshes = {m->getChassisModel(0)->getBase()->getMesh(0),
                                    m->getWheel(1)->getWheelModelContainer()->getInstance(0)->getBase()->getMesh(0),
                                    m->getWheel(2)->getSuspensionContainer()->getInstance(0)->getBase()->getMesh(0)};
    std::vector<ref_ptr<ManagedTexture2>> textures;
    for (M3DMesh* mesh : meshes) {
        for (const Slot& s : slots) {
            // The managed texture wraps a null texture, as only its permanent flag is looked at.
            textures.push_back(new ManagedTexture2(ref_ptr<Texture>()));
            mesh->getGeoChunk()->getEffectParams().Set(s.slot, textures.back().get());
        }
    }
    // Switching streaming off makes the textures in the four used slots permanent, and switching
    // it on again takes that back. The order matters, because the second pass then starts from
    // textures that are permanent.
    for (bool on : {false, true}) {
        m->enableTextureStreaming(on);
        for (size_t i = 0; i < textures.size(); ++i) {
            // The textures were added mesh by mesh with five slots each, so i % 5 is the slot and
            // i / 5 the mesh; i = 7 is the third slot of the second mesh.
            const Slot& s = slots[i % std::size(slots)];
            EXPECT_EQ(textures[i]->isPermanent(), s.used && !on)
                << "mesh " << i / std::size(slots) << " slot " << s.slot;
        }
    }
    // The meshes live on with the car after this test's vector is gone, so their slots are emptied
    // before the textures are let go.
    for (M3DMesh* mesh : meshes) {
        for (const Slot& s : slots) mesh->getGeoChunk()->getEffectParams().Set(s.slot, nullptr);
    }
}
