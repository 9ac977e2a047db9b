/*
 * Drives the vehicle manager and the vehicle physics model through a real PhysX scene, a reference
 * Direct3D device and a temporary media folder, and checks what comes out of them. The fixture
 * brings up file access, renderer, resources and physics engine in dependency order; a test then
 * opens the scene, makes the manager, loads cars and, where it needs the manager to move them,
 * registers them. Time passes either through whole frames, which step physics and manager
 * together, or through a direct update of one model, which isolates a single step of its logic.
 * The manager instance, the shared vehicle materials and the debug charts are static state, so the
 * order of set-up and tear-down matters from one test to the next.
 */
#include <gtest/gtest.h>

#include <d3d9_platform.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Asset/ms3d/M3DScene.h"
#include "ReferenceDevice.h"
#include "Kernel/Thread.h"
#include "Kernel/Win32ThreadOS.h"
#include "Physic/PhysicEngine.h"
#include "FileIO/Settings.h"
#include "Vehicle/VehicleBase.h"
#include "Vehicle/VehicleManager.h"
#include "Vehicle/VehiclePhysicModel.h"
#include "Renderer/AbstractPrimitives.h"
#include "RendererDX9/RendererXBox.h"
#include "Vehicle/VehicleDebugChart.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"
#include "VehiclePhysics/tests/TestCarWheels.h"
#include "VehiclePhysics/tests/VehicleFrames.h"

using namespace physx;

namespace {

// Height of the ground's upper face. The height checks compare a chassis at rest against this
// value, so ground and expectations move together.
constexpr float kManagerGroundTop = -0.7f;
// One frame at 60 Hz, about 16.67, in milliseconds as frameMoveWithTime and updateManaged take it.
// onSubstep is given seconds instead, such as 1/240.
constexpr float kManagerFrameMs = 1000.0f / 60.0f;

// A closed box as OBJ text: eight corners and twelve triangles, 1.8 wide, 0.5 high and 4.0 long
// with its length along z. The half height of 0.25 and the front face at z = 2 come back in the
// tests' numbers.
const char* const kManagerHull =
    "v -0.9 -0.25 -2.0\nv 0.9 -0.25 -2.0\nv -0.9 0.25 -2.0\nv 0.9 0.25 -2.0\n"
    "v -0.9 -0.25 2.0\nv 0.9 -0.25 2.0\nv -0.9 0.25 2.0\nv 0.9 0.25 2.0\n"
    "f 1 3 4\nf 1 4 2\nf 5 6 8\nf 5 8 7\nf 1 2 6\nf 1 6 5\nf 3 7 8\nf 3 8 4\nf 1 5 7\nf 1 7 3\nf 2 4 8\nf 2 8 6\n";

// Owns the engine objects a vehicle needs and frees them after each test. The constructor part
// makes no scene and no manager, so that a test can leave either out or write media files before
// the scene reads them.
class VehicleManagerFixture : public ::testing::Test {
protected:
    // The order follows the dependencies: file mapping before any model is read, renderer before
    // the resource engine, physics engine last. If the renderer assertion fails, gtest skips the
    // test body but still runs TearDown, where the later pointers are still null and deleting them
    // does nothing.
    void SetUp() override {
        previous_os_ = Thread::getThreadOSInterface();
        // The thread interface is a process-wide setting, so the former one is kept and handed
        // back in TearDown before os_ dies with the fixture.
        Thread::setThreadOSInterface(&os_);
        io_ = new IOEngine();
        IOEngine::instance_ = io_;
        plain_ = new DefaultIOInterface(io_, 3);
        folder_.write("media/models/sandbox/hull.obj", kManagerHull);
        // Maps the media prefix onto the temporary folder, so a path such as
        // models/sandbox/hull.obj is read from media/models/sandbox/hull.obj in there.
        io_->addInterfaceMapping(IOInterfaceMappingDesc(IO_MEDIA_PREFIX, folder_ / "media/", plain_, '\\'));
        // The chassis hull is cooked from its model, read through the mesh loader on a device.
        renderer_ = vehicle_test::startReferenceRenderer();
        ASSERT_NE(renderer_, nullptr);
        resources_ = new ResourceEngine();
        scene_ = new M3DScene();
        engine_ = new PhysicEngine();
    }
    // Undoes the set-up from the top down: cars, manager, ground, physics engine, then resources,
    // renderer and file access. A test's local car references are already gone, because the body
    // has returned before this runs.
    void TearDown() override {
        // Drops the fixture's references first, so that a model held by nothing else goes while
        // the manager and the physics engine still exist.
        cars_.clear();
        delete manager_;
        manager_ = nullptr;
        // Null in a test that opened no scene. The actor was created by the SDK for this fixture,
        // so it is released here while the physics engine is still alive.
        if (ground_) ground_->release();
        delete engine_;
        scene_ = nullptr;
        delete resources_;
        // Takes whatever renderer_ points at by now, which may be a device the test put in place
        // of the first one.
        vehicle_test::stopReferenceRenderer(renderer_);
        plain_ = nullptr;
        IOEngine::instance_ = nullptr;
        delete io_;
        Thread::setThreadOSInterface(previous_os_);
    }

    // Opens the scene and lays a static floor in it. The material path is relative to the media
    // folder and may stay empty. A failed assertion leaves this helper, not the test that called
    // it.
    void withScene(const std::string& materials = "") {
        ASSERT_TRUE(engine_->createScene(materials, ""));
        // The box is 1 in half height and centred 1 below the ground top, which puts its upper
        // face exactly at -0.7.
        ground_ = PhysicEngine::getSDK()->createRigidStatic(PxTransform(PxVec3(0.0f, kManagerGroundTop - 1.0f, 0.0f)));
        ground_->createShape(PxBoxGeometry(500.0f, 1.0f, 500.0f), *engine_->getDefaultMaterial()->getPxMaterial());
        PhysicEngine::getScene()->addActor(*ground_);
    }
    // With a scene already open, Init leaves the manager with one tyre type and one surface type;
    // without a scene both lists stay empty. Tests that want friction or driving therefore call
    // withScene first.
    void withManager() {
        manager_ = new VehicleManager();
        manager_->Init("");
    }

    // The scene, the manager and a car registered with it, settled on the ground for 30 frames.
    void settledCar(ref_ptr<VehiclePhysicModel>& m) {
        // The car goes out through the parameter because gtest's fatal assertions need a function
        // that returns void. Callers wrap the call in ASSERT_NO_FATAL_FAILURE, so a failed load
        // ends the test as well.
        withScene();
        withManager();
        m = car();
        ASSERT_TRUE(loaded_);
        manager_->registerVehicle(m);
        frames(30);
    }
    static std::vector<VehicleWheelDesc> wheels(size_t count = 4) { return testCarWheels(count); }
    // A car that can be loaded as it stands; tests change single fields of it.
    static VehiclePhysicModelDesc model(const std::string& path = "models/sandbox/hull.obj") {
        VehiclePhysicModelDesc d;
        d.chassis_actor_desc.collision_mass = 1500.0f;
        d.chassis_actor_desc.collision_model_path = path;
        // PhysX gear order: reverse at index 0, neutral at 1, first at 2. The seven ratios thus
        // give five forward gears, the number getNumGears is expected to return.
        d.engine_desc.gear_ratios = {-4.0f, 0.0f, 4.0f, 2.0f, 1.5f, 1.1f, 1.0f};
        return d;
    }
    // Loads a model and moves it to the wanted place, but does not register it: the test chooses
    // whether the manager or a direct updateManaged call drives it. Success is left in loaded_
    // rather than returned, since some tests need the model of a refused load.
    ref_ptr<VehiclePhysicModel> car(const std::string& driver = "human", const PxVec3& at = PxVec3(0.0f),
                                    std::vector<VehicleWheelDesc> w = wheels(), VehiclePhysicModelDesc d = model()) {
        ref_ptr<VehiclePhysicModel> m = new VehiclePhysicModel(driver);
        VehicleControlDesc control;
        std::vector<VehicleTriggerDesc> triggers;
        loaded_ = m->loadFromDesc(d, w, control, triggers, VehicleLoadingConfig());
        // A refused load leaves no actor, and then there is nothing to place.
        if (m->getNxActorRiding()) m->getNxActorRiding()->setGlobalPose(PxTransform(at));
        cars_.push_back(m);
        return m;
    }
    // Needs both the scene and the manager, since it dereferences their pointers.
    void frames(int count) { runVehicleFrames(*engine_, *manager_, count, kManagerFrameMs); }

    // Declared first and so destroyed last, after the objects that read files from it.
    TempFolder folder_{"vehicle"};
    Win32ThreadOS os_;
    ThreadOSInterface* previous_os_ = nullptr;
    IOEngine* io_ = nullptr;
    // Cleared by hand in TearDown so that the reference is dropped before the IOEngine it was
    // built on is deleted.
    ref_ptr<IODirectInterface> plain_;
    PhysicEngine* engine_ = nullptr;
    RendererXBox* renderer_ = nullptr;
    ResourceEngine* resources_ = nullptr;
    ref_ptr<M3DScene> scene_;
    VehicleManager* manager_ = nullptr;
    PxRigidStatic* ground_ = nullptr;
    std::vector<ref_ptr<VehiclePhysicModel>> cars_;
    // Result of the latest car() call; the next call overwrites it.
    bool loaded_ = false;
};

// Without a physics scene, registration still succeeds and both the frame and the substep run
// through, yet no friction table is made.
TEST_F(VehicleManagerFixture, WithoutASceneTheManagerStaysInert) {
    withManager();
    EXPECT_EQ(VehicleManager::getInstance(), manager_);
    EXPECT_TRUE(manager_->getTireTypes().empty());
    EXPECT_TRUE(manager_->getSurfaceTypes().empty());
    ref_ptr<VehiclePhysicModel> m = new VehiclePhysicModel("human");
    EXPECT_TRUE(manager_->registerVehicle(m));
    manager_->frameMoveWithTime(kManagerFrameMs);
    manager_->onSubstep(1.0f / 240.0f);
    EXPECT_EQ(manager_->getFrictionPairs(), nullptr);
    manager_->unregisterVehicle(m);
}

// Init has already taken id 0, so the three new tyres get 1, 2 and 3. Releasing 2 empties its slot
// without closing the gap, and the next tyre gets 4. An id therefore works as an index into the
// list for as long as the manager lives.
TEST_F(VehicleManagerFixture, TyreIdsAreNeverReusedAndReleasedEntriesStayEmpty) {
    withScene();
    withManager();
    ASSERT_EQ(manager_->getTireTypes().size(), 1u);
    ref_ptr<VehicleTireType> a = manager_->createTireType(1.0f, 0.0f, 0.0f);
    ref_ptr<VehicleTireType> b = manager_->createTireType(1.0f, 0.0f, 0.0f);
    ref_ptr<VehicleTireType> c = manager_->createTireType(1.0f, 0.0f, 0.0f);
    EXPECT_EQ(a->id_, 1);
    EXPECT_EQ(b->id_, 2);
    EXPECT_EQ(c->id_, 3);
    manager_->releaseTireType(b);
    EXPECT_FALSE(manager_->getTireTypes()[2].valid());
    EXPECT_EQ(manager_->createTireType(1.0f, 0.0f, 0.0f)->id_, 4);
}

// One surface type comes from Init and seven more fill the list to eight, so the ninth request
// returns an empty reference.
TEST_F(VehicleManagerFixture, SurfaceTypesStopAtEightAndNeedAMaterial) {
    withScene();
    withManager();
    for (int i = 1; i < 8; ++i)
        EXPECT_TRUE(manager_->createDriveableSurfaceType(engine_->getDefaultMaterial()).valid());
    EXPECT_FALSE(manager_->createDriveableSurfaceType(engine_->getDefaultMaterial()).valid());
    manager_->releaseDriveableSurfaceType(manager_->getSurfaceTypes()[0]);
    LogCapture log;
    EXPECT_FALSE(manager_->createDriveableSurfaceType(nullptr).valid());
    // The message tells this refusal apart from that of a full list, which returns the same empty
    // reference.
    EXPECT_TRUE(log.has({"needs a physic material"}));
}

// The friction table is built on the first frame that has both a registered vehicle and a frame
// time above zero. It then has one surface and five tyres: the manager's own and one for each of
// the car's four wheels.
TEST_F(VehicleManagerFixture, TheFirstFrameWithACarBuildsOneSurfaceByFiveTyres) {
    withScene();
    withManager();
    manager_->frameMoveWithTime(kManagerFrameMs);
    EXPECT_EQ(manager_->getFrictionPairs(), nullptr) << "no vehicle yet";
    ref_ptr<VehiclePhysicModel> m = car();
    ASSERT_TRUE(loaded_);
    ASSERT_TRUE(manager_->registerVehicle(m));
    manager_->frameMoveWithTime(0.0f);
    EXPECT_EQ(manager_->getFrictionPairs(), nullptr) << "a frame time of 0 is skipped";
    // The tyre is changed before the table exists, so the first build must pick these values up.
    ref_ptr<VehicleTireType> tire = m->getTireTypes()[1];
    tire->base_friction_ = 2.0f;
    tire->offroad_amount_ = 0.25f;
    tire->surface_properties_.onroad_tire_friction = 1.0f;
    tire->surface_properties_.offroad_tire_friction = 0.6f;
    manager_->frameMoveWithTime(kManagerFrameMs);
    ASSERT_NE(manager_->getFrictionPairs(), nullptr);
    EXPECT_EQ(manager_->getFrictionPairs()->getNbSurfaceTypes(), 1u);
    EXPECT_EQ(manager_->getFrictionPairs()->getNbTireTypes(), 5u);
    // The on-road and off-road frictions are blended by the off-road amount and scaled by the
    // base: 2.0 * (1.0 * 0.75 + 0.6 * 0.25) = 2.0 * 0.9 = 1.8.
    EXPECT_FLOAT_EQ(manager_->getFrictionPairs()->getTypePairFriction(0, tire->id_), 1.8f);
    manager_->unregisterVehicle(m);
}

// Registering twice lists the car twice, and a single unregister takes out both entries. That is
// why the second unregister finds nothing and returns false.
TEST_F(VehicleManagerFixture, RegistrationRefusesNullAndListsRepeats) {
    withScene();
    withManager();
    LogCapture log;
    EXPECT_FALSE(manager_->registerVehicle(nullptr));
    EXPECT_TRUE(log.has({"no vehicle model"}));
    // A model that has loaded nothing is accepted too; registration asks for an object, not for a
    // finished car.
    ref_ptr<VehiclePhysicModel> m = new VehiclePhysicModel("human");
    manager_->registerVehicle(m);
    manager_->registerVehicle(m);
    EXPECT_EQ(manager_->getRegisteredVehicles().size(), 2u);
    EXPECT_TRUE(manager_->unregisterVehicle(m));
    EXPECT_TRUE(manager_->getRegisteredVehiclesConstRef().empty());
    EXPECT_FALSE(manager_->unregisterVehicle(m));
}

// Two managers must not compete for the static instance. The second one is built and initialised
// but stays empty, and neither its life nor its end may disturb the first.
TEST_F(VehicleManagerFixture, ASecondManagerWhileOneLivesIsRefusedAndTheFirstKeepsDriving) {
    withScene();
    withManager();
    // Held apart from manager_, so that it can be destroyed in mid-test while the first keeps
    // working.
    std::unique_ptr<VehicleManager> second;
    {
        // One message comes from the construction and one from Init; the capture ends with this
        // block.
        LogCapture log;
        second.reset(new VehicleManager());
        second->Init("");
        EXPECT_TRUE(log.has({"another vehicle manager exists"}));
        EXPECT_TRUE(log.has({"not the vehicle manager instance"}));
    }
    EXPECT_EQ(VehicleManager::getInstance(), manager_);
    EXPECT_TRUE(second->getSurfaceTypes().empty()) << "the refused manager opens nothing";
    EXPECT_EQ(manager_->getSurfaceTypes().size(), 1u);

    // The cars still stand on their wheels through the first manager's suspension rays.
    ref_ptr<VehiclePhysicModel> m = car();
    ASSERT_TRUE(loaded_);
    // Goes through the static instance on purpose: the car gets working suspension only if that is
    // still the first manager.
    VehicleManager::getInstance()->registerVehicle(m);
    frames(60);
    for (PxU32 i = 0; i < 4; ++i) EXPECT_FALSE(m->getWheelQueryResults()->wheelQueryResults[i].isInAir) << i;
    second.reset();
    EXPECT_EQ(VehicleManager::getInstance(), manager_) << "the refused one leaves the instance alone when it goes";
    manager_->unregisterVehicle(m);

    // Once the first is gone a new manager becomes the instance again.
    delete manager_;
    // Stored in manager_ again so that TearDown frees it.
    manager_ = new VehicleManager();
    EXPECT_EQ(VehicleManager::getInstance(), manager_);
}

// Three stages on flat ground: 90 frames to settle, 30 to prove that the car stays put, and 120,
// or two seconds, under full throttle.
TEST_F(VehicleManagerFixture, ACarSettlesOnItsWheelsAndDrivesForward) {
    withScene();
    withManager();
    ref_ptr<VehiclePhysicModel> m = car();
    ASSERT_TRUE(loaded_);
    manager_->registerVehicle(m);
    frames(90);
    PxRigidDynamic* actor = m->getNxActorRiding();
    const float restY = actor->getGlobalPose().p.y;
    for (PxU32 i = 0; i < 4; ++i) EXPECT_FALSE(m->getWheelQueryResults()->wheelQueryResults[i].isInAir) << i;
    // The limit is -0.7 + 0.35 = -0.35. A hull lying on the ground would have its origin at about
    // -0.7 + 0.25 = -0.45, so passing means that the wheels carry it.
    EXPECT_GT(restY, kManagerGroundTop + 0.35f) << "the chassis hangs on its springs, not on the ground";
    frames(30);
    // Measured from x = 0 and z = 0, where the car was put, so it also catches a car that crept
    // away while settling.
    EXPECT_LT((actor->getGlobalPose().p - PxVec3(0.0f, restY, 0.0f)).magnitude(), 0.01f) << "at rest";
    m->setMotorInput(1.0f);
    frames(120);
    EXPECT_GT(m->getPxVehicle()->computeForwardSpeed(), 3.0f);
    EXPECT_GE(m->getCurrentEngineGear(), static_cast<PxU32>(PxVehicleGearsData::eFIRST));
    manager_->unregisterVehicle(m);
}

// Ten cars need forty suspension rays at once. They stand 5 apart with hulls 1.8 wide, so they
// don't touch, and looking at the last wheel of each car shows that its whole set of rays was
// served.
TEST_F(VehicleManagerFixture, AnyNumberOfCarsGetsItsSuspensionRays) {
    withScene();
    withManager();
    for (int i = 0; i < 10; ++i) manager_->registerVehicle(car("ai", PxVec3(5.0f * i, 0.0f, 0.0f)));
    frames(30);
    for (const ref_ptr<VehiclePhysicModel>& m : cars_) {
        EXPECT_FALSE(m->getWheelQueryResults()->wheelQueryResults[3].isInAir);
        manager_->unregisterVehicle(m);
    }
}

// A refused load must leave neither an actor nor a drive, must log its reason, and must still
// allow an update of the model.
TEST_F(VehicleManagerFixture, LoadingRefusesBadWheelCountsAndPaths) {
    withScene();
    withManager();
    struct Case {
        std::vector<VehicleWheelDesc> wheels;
        std::string path;
        const char* message;
    };
    // Five of the six entries fail before a file is opened: one on its wheel count, four on the
    // path's form, be it climbing, absolute, prefixed or empty. The missing model has a
    // well-formed path and fails only on reading.
    const Case cases[] = {
        {wheels(3), "models/sandbox/hull.obj", "needs four wheels"},
        {wheels(), "../secret.obj", "not a path under the media folder"},
        {wheels(), "/etc/passwd", "not a path under the media folder"},
        {wheels(), "pmedia:/hull.obj", "not a path under the media folder"},
        {wheels(), "models/missing.obj", "cannot be read"},
        {wheels(), "", "not a path under the media folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        LogCapture log;
        ref_ptr<VehiclePhysicModel> m = car("human", PxVec3(0.0f), c.wheels, model(c.path));
        EXPECT_FALSE(loaded_);
        EXPECT_EQ(m->getNxActorRiding(), nullptr);
        EXPECT_EQ(m->getPxVehicle(), nullptr);
        EXPECT_TRUE(log.has({c.message}));
        // Runs on a model without actor or drive; getting through without a crash is the check.
        m->updateManaged(kManagerFrameMs);
    }
}

// Wheels 0 and 1 are the front pair and 2 and 3 the rear pair in PhysX's order. With a rear wheel
// gone, the split goes to 1.0, which sends all torque to the front axle; enabling the wheel brings
// back 0.45.
TEST_F(VehicleManagerFixture, DisablingARearWheelSendsTheDriveForward) {
    withScene();
    withManager();
    ref_ptr<VehiclePhysicModel> m = car();
    ASSERT_TRUE(loaded_);
    auto* drive = static_cast<PxVehicleDrive4W*>(m->getPxVehicle());
    m->disableWheel(2);
    EXPECT_EQ(drive->mDriveSimData.getDiffData().mFrontRearSplit, 1.0f);
    EXPECT_EQ(m->getNumDisabledWheels(), 1);
    // Disabling the same wheel again must not count it twice, or one enable would no longer bring
    // the count back to zero.
    m->disableWheel(2);
    EXPECT_EQ(m->getNumDisabledWheels(), 1);
    m->enableWheel(2);
    EXPECT_FLOAT_EQ(drive->mDriveSimData.getDiffData().mFrontRearSplit, 0.45f);
    EXPECT_EQ(m->getNumDisabledWheels(), 0);
    EXPECT_EQ(m->getNumGears(), 5u);
}

// The sign of the motor input picks the direction: negative drives in reverse, and the first
// positive frame already leaves that gear.
TEST_F(VehicleManagerFixture, ReverseNeutralAndTheUpShiftThrottleCut) {
    withScene();
    withManager();
    VehiclePhysicModelDesc d = model();
    // Shift speeds of the test's own, low enough for the car to reach the first up-shift within
    // the loop below.
    d.engine_desc.up_speed = {5.0f, 15.0f, 25.0f};
    d.engine_desc.down_speed = {0.0f, 3.0f};
    ref_ptr<VehiclePhysicModel> m = car("human", PxVec3(0.0f), wheels(), d);
    ASSERT_TRUE(loaded_);
    manager_->registerVehicle(m);
    auto* drive = static_cast<PxVehicleDrive4W*>(m->getPxVehicle());
    frames(30);
    m->setMotorInput(-1.0f);
    frames(30);
    EXPECT_EQ(m->getCurrentEngineGear(), static_cast<PxU32>(PxVehicleGearsData::eREVERSE));
    EXPECT_LT(drive->computeForwardSpeed(), 0.0f);
    m->setMotorInput(1.0f);
    frames(1);
    EXPECT_NE(drive->mDriveDynData.getCurrentGear(), static_cast<PxU32>(PxVehicleGearsData::eREVERSE));
    // Past the first shift the motor is cut while the up-shift lasts.
    bool cut = false;
    for (int i = 0; i < 300 && !cut; ++i) {
        m->setMotorInput(1.0f);
        frames(1);
        // The input was set to 1 just before the frame, so a zero read after it can only have been
        // put there during the frame. The loop gives the shift up to 300 frames, or five seconds,
        // to happen.
        cut = m->getMotorInput() == 0.0f;
    }
    EXPECT_TRUE(cut);
    // The model shifts gears itself, so PhysX's automatic gearbox has to stay off.
    EXPECT_FALSE(drive->mDriveDynData.getUseAutoGears());
    manager_->unregisterVehicle(m);
}

// The driver name passed to the model decides this. Even with full motor input, the accelerator
// value of the drive stays 0 and the gear stays neutral.
TEST_F(VehicleManagerFixture, ANetworkCarRunsNoGearLogicOfItsOwn) {
    withScene();
    withManager();
    ref_ptr<VehiclePhysicModel> m = car("network");
    ASSERT_TRUE(loaded_);
    manager_->registerVehicle(m);
    m->setMotorInput(1.0f);
    frames(30);
    auto* drive = static_cast<PxVehicleDrive4W*>(m->getPxVehicle());
    EXPECT_EQ(drive->mDriveDynData.getAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_ACCEL), 0.0f);
    EXPECT_EQ(m->getCurrentEngineGear(), static_cast<PxU32>(PxVehicleGearsData::eNEUTRAL));
    manager_->unregisterVehicle(m);
}

// The setters hold the brake to at most 1 and the steering to at least -1, while overdrive passes
// unclamped. The car is not registered, so just the two updateManaged calls below move the
// smoothed values, by exactly known times.
TEST_F(VehicleManagerFixture, InputsAreClampedAndSmoothedAtTheirRates) {
    withScene();
    withManager();
    ref_ptr<VehiclePhysicModel> m = car();
    ASSERT_TRUE(loaded_);
    m->setBrakeInput(3.0f);
    m->setSteerInput(-7.0f);
    m->setMotorOverdrive(4.0f);
    EXPECT_EQ(m->getBrakeInput(), 1.0f);
    EXPECT_EQ(m->getSteerInput(), -1.0f);
    EXPECT_EQ(m->getMotorOverdrive(), 4.0f);
    m->setMotorOverdrive(0.0f);
    m->setSteerInput(0.0f);
    m->updateManaged(100.0f);
    auto* drive = static_cast<PxVehicleDrive4W*>(m->getPxVehicle());
    EXPECT_FLOAT_EQ(drive->mDriveDynData.getAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_BRAKE), 0.6f)
        << "6 per second over 0.1 s";
    m->setBrakeInput(0.0f);
    m->updateManaged(50.0f);
    // Release is faster than application: 50 ms take the brake from 0.6 to 0.1, which is 10 per
    // second against 6 on the way up.
    EXPECT_FLOAT_EQ(drive->mDriveDynData.getAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_BRAKE), 0.1f);
}

// After the frame, each wheel holds what its suspension ray found: ground time, material and
// spring force. The material's on-road friction is also passed on to the tyre, from where it
// reaches the friction table.
TEST_F(VehicleManagerFixture, WheelsTakeTheSurfaceUnderThemIntoTheirTyres) {
    withScene();
    withManager();
    ref_ptr<VehiclePhysicModel> m = car();
    ASSERT_TRUE(loaded_);
    manager_->registerVehicle(m);
    frames(60);
    for (size_t i = 0; i < 4; ++i) {
        const VehicleWheel& w = *m->getWheel(i);
        EXPECT_GT(w.time_on_ground_, 0.0f);
        EXPECT_EQ(w.time_in_air_, 0.0f);
        EXPECT_EQ(w.physic_material_.get(), engine_->getDefaultMaterial().get());
        EXPECT_GT(w.spring_force_, 0.0f);
        EXPECT_EQ(w.tire_type_.get(), m->getTireTypes()[i].get());
        EXPECT_EQ(w.surface_id_, -1);
        EXPECT_FLOAT_EQ(m->getTireTypes()[i]->surface_properties_.onroad_tire_friction,
                        engine_->getDefaultMaterial()->getOnroadTireFriction());
    }
    manager_->unregisterVehicle(m);
}

// The configured delay is in seconds while a wheel's air time counts in milliseconds. 10 frames
// make about 167 ms, under the 500 ms limit; 40 frames make about 667 ms, over it. Starting 6 up
// keeps the car falling that long, and the last 90 frames take in the landing.
TEST_F(VehicleManagerFixture, TheCarTakesOffAfterItsDelayInMillisecondsAndLandsAtOnce) {
    withScene();
    withManager();
    VehiclePhysicModelDesc d = model();
    d.switch_to_on_air_delay = 0.5f;
    d.chassis_onair_actor_desc.linear_damping = 0.3f;
    d.chassis_actor_desc.linear_damping = 0.05f;
    ref_ptr<VehiclePhysicModel> m = car("human", PxVec3(0.0f, 6.0f, 0.0f), wheels(), d);
    ASSERT_TRUE(loaded_);
    manager_->registerVehicle(m);
    frames(10);
    EXPECT_GT(m->getWheel(0)->time_in_air_, 100.0f);
    EXPECT_FALSE(m->isInAir()) << "a sixth of a second is within the delay";
    frames(30);
    EXPECT_TRUE(m->isInAir());
    // Flight swaps the chassis damping for that of the on-air description, here 0.3.
    EXPECT_FLOAT_EQ(m->getNxActorRiding()->getLinearDamping(), 0.3f);
    frames(90);
    EXPECT_FALSE(m->isInAir());
    // Back on the ground, the base damping returns with the surface's share added on top.
    EXPECT_NEAR(m->getNxActorRiding()->getLinearDamping(), 0.05f + m->getSurfaceDamping(), 1e-6f);
    manager_->unregisterVehicle(m);
}

// Keeps the values of each reported contact, copied during the callback, in the order they arrive.
// Both lists grow together, so one index reads the same contact in both.
struct ContactRecorder : PhysicContactCallback {
    void OnContact(PhysicContact& c) override {
        events.push_back(c.events);
        changes.push_back(static_cast<VehicleContactInfo*>(c.extra)->velocity_change);
    }
    std::vector<uint32_t> events;
    std::vector<Point3D> changes;
};

// Plays the solver's part by hand: OnModifyContact gets a made-up contact set and records it, and
// the next updateManaged moves the car and calls the callback. Physics is not stepped in between,
// so any change of pose or velocity comes from the model.
TEST_F(VehicleManagerFixture, FastChassisContactsArePushedOutOnTheMainThread) {
    withScene();
    withManager();
    ref_ptr<VehiclePhysicModel> m = car();
    ASSERT_TRUE(loaded_);
    ContactRecorder recorder;
    m->setContactCallback(&recorder);
    PxRigidDynamic* actor = m->getNxActorRiding();
    // The set's normal points at the pair's first actor: the car is the first or the second of the pair.
    struct Case {
        float speed;
        uint8_t own_index;
    };
    // 9.9 stays under the speed from which the model handles contacts itself; 12 is over it and is
    // tried with the car on either side of the pair.
    for (const Case& c : {Case{9.9f, 0}, Case{12.0f, 0}, Case{12.0f, 1}}) {
        const float speed = c.speed;
        SCOPED_TRACE(::testing::Message() << speed << " m/s, the car is actor " << int(c.own_index));
        recorder.events.clear();
        recorder.changes.clear();
        actor->setGlobalPose(PxTransform(PxVec3(0.0f, 2.0f, 0.0f)));
        actor->setLinearVelocity(PxVec3(0.0f, 0.0f, speed));
        m->updateManaged(kManagerFrameMs);  // takes the frame's velocity
        // Set again so that the contact meets the exact test speed, whatever the update did to the
        // velocity.
        actor->setLinearVelocity(PxVec3(0.0f, 0.0f, speed));
        PxModifiableContact points[2];
        points[0].contact = PxVec3(0.0f, 2.0f, 2.0f);  // ahead, against a wall facing the car
        // The push on the car must point to -z in both cases. As the second actor it sees the
        // normal reversed, and the model has to turn it round to get the same result.
        points[0].normal = PxVec3(0.0f, 0.0f, c.own_index == 0 ? -1.0f : 1.0f);
        points[0].separation = -0.05f;
        points[0].dynamicFriction = 0.8f;
        points[1] = points[0];
        // A positive separation is a gap, so this point must add neither a push nor an event.
        points[1].separation = 0.01f;
        PxContactSet set;
        set.contacts_ = points;
        set.count_ = 2;
        PhysicContactModify modify;
        modify.contacts = &set;
        modify.own_index = c.own_index;
        EXPECT_TRUE(m->OnModifyContact(modify));
        const PxVec3 before = actor->getGlobalPose().p;
        m->updateManaged(kManagerFrameMs);
        if (speed < 10.0f) {
            EXPECT_EQ(points[0].dynamicFriction, 0.8f) << "left to the solver";
            EXPECT_TRUE(recorder.events.empty());
            continue;
        }
        EXPECT_EQ(points[0].dynamicFriction, 0.0f);
        // The penetration of 0.05 moves the car back by 0.04 along z, whichever side of the pair
        // it is on.
        EXPECT_NEAR(actor->getGlobalPose().p.z, before.z - 0.04f, 1e-5f);
        // Straight into the wall: nothing is left along it, and a zero direction gives zero speed.
        EXPECT_EQ(actor->getLinearVelocity().magnitude(), 0.0f);
        ASSERT_EQ(recorder.events.size(), 1u) << "one penetrating contact";
        EXPECT_EQ(recorder.events[0], 130u);
        // The velocity change is new minus old: 0 - 12 = -12 along z.
        EXPECT_FLOAT_EQ(recorder.changes[0].z, -12.0f);
    }
}

// Checks both directions of the conversion between the engine's matrix and the PhysX pose, then
// that a matrix with a single NaN changes nothing.
TEST_F(VehicleManagerFixture, SetActorPoseTakesRotationsAndRefusesAnyNaN) {
    withScene();
    withManager();
    ref_ptr<VehiclePhysicModel> m = car();
    ASSERT_TRUE(loaded_);
    // A quarter turn about y: the x axis becomes -z, as rows of the pose.
    matrix_t pose;
    // Each group of four numbers is one row: the images of the x, y and z axes, then the position
    // (3, 4, 5). The row layout is the reason the read-back below finds 1 at (2, 0), the x part of
    // the z axis.
    pose.set(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 3, 4, 5, 1);
    m->setActorPose(pose, false);
    const PxTransform t = m->getNxActorRiding()->getGlobalPose();
    EXPECT_NEAR(t.p.x, 3.0f, 1e-5f);
    EXPECT_NEAR(t.p.z, 5.0f, 1e-5f);
    const PxVec3 x = t.q.rotate(PxVec3(1, 0, 0));
    EXPECT_NEAR(x.z, -1.0f, 1e-5f);
    EXPECT_NEAR(m->getActorPose()(2, 0), 1.0f, 1e-5f);
    // Elements 0 and 5 belong to the rotation and 14 is the z position, so neither part can go
    // unchecked.
    for (const int index : {0, 5, 14}) {
        SCOPED_TRACE(index);
        matrix_t bad = pose;
        bad[index] = std::nanf("");
        LogCapture log;
        m->setActorPose(bad, false);
        EXPECT_TRUE(log.has({"not a number"}));
        EXPECT_NEAR(m->getNxActorRiding()->getGlobalPose().p.x, 3.0f, 1e-5f);
        EXPECT_FALSE(std::isnan(m->getActorPose()[index]));
    }
}

// The file names just the chassis material, so the wheel and wrecked ones must fall back to the
// default and say so in the log.
TEST_F(VehicleManagerFixture, SharedVehicleMaterialsComeFromTheMaterialFileOrTheDefault) {
    // Written before withScene, because the scene reads its materials as it is created.
    folder_.write("media/materials/physic_materials.xml",
                  "<MATERIALS version=\"1\"><MATERIAL name=\"vehicle_chassis_material\" static_friction=\"0.2\" "
                  "dynamic_friction=\"0.2\"/></MATERIALS>");
    withScene("materials/physic_materials.xml");
    withManager();
    // Starts before the car, since the shared materials are looked up during the load.
    LogCapture log;
    ref_ptr<VehiclePhysicModel> m = car();
    ASSERT_TRUE(loaded_);
    EXPECT_TRUE(log.has({"vehicle_wheel_material", "default material"}));
    EXPECT_TRUE(log.has({"vehicle_wrecked_material", "default material"}));
    EXPECT_FALSE(log.has({"vehicle_chassis_material\" is missing"}));
    PxShape* chassis = nullptr;
    // The chassis is the first shape on the actor; the wheel shapes come after it.
    m->getNxActorRiding()->getShapes(&chassis, 1, 0);
    PxMaterial* material = nullptr;
    chassis->getMaterials(&material, 1);
    EXPECT_EQ(material, VehiclePhysicModel::getChassisPhysicMaterial()->getPxMaterial());
    EXPECT_FLOAT_EQ(material->getDynamicFriction(), 0.2f);
    EXPECT_EQ(VehiclePhysicModel::getWheelPhysicMaterial().get(), engine_->getDefaultMaterial().get());
}

// With physics switched off, the description is kept but no actor, drive or shared material is
// made. The manager must still accept such a model and run a frame and a substep over it.
TEST_F(VehicleManagerFixture, WithoutPhysicsTheModelLoadsWithoutAnActor) {
    // The shared wheel, chassis and wrecked materials start empty and went with the last test's scene.
    EXPECT_FALSE(VehiclePhysicModel::getWheelPhysicMaterial());
    EXPECT_FALSE(VehiclePhysicModel::getChassisPhysicMaterial());
    EXPECT_FALSE(VehiclePhysicModel::getChassisPhysicMaterialWrecked());
    withScene();
    withManager();
    ref_ptr<VehiclePhysicModel> m = new VehiclePhysicModel("human");
    VehiclePhysicModelDesc d = model();
    std::vector<VehicleWheelDesc> w = wheels();
    VehicleControlDesc control;
    std::vector<VehicleTriggerDesc> triggers;
    VehicleLoadingConfig config;
    config.physics = false;
    EXPECT_TRUE(m->loadFromDesc(d, w, control, triggers, config));
    EXPECT_EQ(m->getNxActorRiding(), nullptr);
    EXPECT_EQ(m->getPxVehicle(), nullptr);
    EXPECT_EQ(m->getDesc().chassis_actor_desc.collision_mass, 1500.0f);
    EXPECT_FALSE(VehiclePhysicModel::getChassisPhysicMaterial()) << "a car without physics makes no material";
    manager_->registerVehicle(m);
    manager_->frameMoveWithTime(kManagerFrameMs);
    manager_->onSubstep(1.0f / 240.0f);
    manager_->unregisterVehicle(m);
}

// Runs the real sandbox files through the whole chain: configuration text to settings, settings to
// descriptions, descriptions to a car that drives. It fails when a change to the media or to the
// description readers no longer gives a working vehicle.
TEST_F(VehicleManagerFixture, TheSandboxMediaMakeACarThatDrives) {
    const std::filesystem::path media = std::filesystem::path(TARVISK_TEST_SOURCE_DIR) / "../../Tarvisk/media";
    // Copied into the temporary folder, where the media prefix points. This replaces the fixture's
    // box hull with the sandbox model.
    for (const char* file : {"materials/physic_materials.xml", "collision_groups.xml", "models/sandbox/hull.obj"}) {
        std::ifstream in(media / file);
        ASSERT_TRUE(in.good()) << file;
        std::stringstream text;
        text << in.rdbuf();
        folder_.write(std::string("media/") + file, text.str());
    }
    std::ifstream in(media / "vehicle_config/sandbox/VehicleConfig.vehicle");
    std::stringstream text;
    text << in.rdbuf();
    Settings tree;
    ASSERT_TRUE(tree.loadFromString(text.str()));
    withScene("materials/physic_materials.xml");
    withManager();
    VehiclePhysicModelDesc d = VehicleBase::createVehiclePhysicModelDesc(tree, "human");
    std::vector<VehicleWheelDesc> w = VehicleBase::createVehicleWheelDesc(tree);
    VehicleControlDesc control = VehicleBase::createVehicleControlDesc(tree);
    std::vector<VehicleTriggerDesc> triggers = VehicleBase::createVehicleTriggerDesc(tree);
    // Built here rather than through car(), because the control and trigger descriptions come from
    // the file too.
    ref_ptr<VehiclePhysicModel> m = new VehiclePhysicModel("human");
    ASSERT_TRUE(m->loadFromDesc(d, w, control, triggers, VehicleLoadingConfig()));
    EXPECT_EQ(VehiclePhysicModel::getChassisPhysicMaterial()->getName(), "vehicle_chassis_material");
    EXPECT_EQ(m->getNumGears(), 5u);
    manager_->registerVehicle(m);
    frames(60);
    for (PxU32 i = 0; i < 4; ++i) EXPECT_FALSE(m->getWheelQueryResults()->wheelQueryResults[i].isInAir) << i;
    // The driver holds the throttle: the controller sets it every frame.
    for (int i = 0; i < 180; ++i) {
        m->setMotorInput(1.0f);
        frames(1);
    }
    EXPECT_GT(m->getPxVehicle()->computeForwardSpeed(), 5.0f);
    EXPECT_GT(m->getCurrentEngineGear(), static_cast<PxU32>(PxVehicleGearsData::eFIRST));
    manager_->unregisterVehicle(m);
}

// Runs the same car twice, differing just in the list of down-shift speeds. In second gear the
// speed needed is the list's second entry: with 3.0 there, a car at 1 shifts down to first; with a
// list of one entry it stays in second.
TEST_F(VehicleManagerFixture, NoDownShiftIsReadPastTheDownSpeedList) {
    withScene();
    withManager();
    for (const bool longList : {false, true}) {
        SCOPED_TRACE(longList);
        VehiclePhysicModelDesc d = model();
        d.engine_desc.up_speed = {5.0f, 15.0f, 25.0f};
        d.engine_desc.down_speed = longList ? std::vector<float>{0.0f, 3.0f} : std::vector<float>{0.0f};
        ref_ptr<VehiclePhysicModel> m = car("human", PxVec3(0.0f), wheels(), d);
        ASSERT_TRUE(loaded_);
        auto* drive = static_cast<PxVehicleDrive4W*>(m->getPxVehicle());
        // Puts the car straight into the state the decision depends on, so a single updateManaged
        // call is enough. Physics is not stepped, so the cars of both passes can share one spot.
        drive->mDriveDynData.forceGearChange(PxVehicleGearsData::eSECOND);
        drive->mDriveDynData.setEngineRotationSpeed(450.0f);
        m->getNxActorRiding()->setLinearVelocity(PxVec3(0.0f, 0.0f, 1.0f));
        m->updateManaged(kManagerFrameMs);
        EXPECT_EQ(drive->mDriveDynData.getTargetGear(), longList ? static_cast<PxU32>(PxVehicleGearsData::eFIRST)
                                                                 : static_cast<PxU32>(PxVehicleGearsData::eSECOND));
    }
}

// Loading a second time into the same model must replace its actor rather than add one, so the
// number of dynamic actors stays as it was after the first load.
TEST_F(VehicleManagerFixture, ReloadingReleasesTheFormerDriveAndChassis) {
    withScene();
    withManager();
    ref_ptr<VehiclePhysicModel> m = car();
    ASSERT_TRUE(loaded_);
    const size_t actors = PhysicEngine::getScene()->getNbActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC);
    VehiclePhysicModelDesc d = model();
    std::vector<VehicleWheelDesc> w = wheels();
    VehicleControlDesc control;
    std::vector<VehicleTriggerDesc> triggers;
    ASSERT_TRUE(m->loadFromDesc(d, w, control, triggers, VehicleLoadingConfig()));
    EXPECT_EQ(PhysicEngine::getScene()->getNbActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC), actors);
    EXPECT_FALSE(manager_->getTireTypes()[1].valid()) << "the first load's tyres are released";
    // Ids are not reused: the first load took tyres 1 to 4, so the second one starts at 5.
    EXPECT_TRUE(manager_->getTireTypes()[5].valid());
}

// The car gets a push of 5 units per second, from 3 and 4 along x and z, and full throttle. Over
// the 60 frames a free car would roll metres away; the held one must stay within 0.1 and in
// neutral.
TEST_F(VehicleManagerFixture, AFixedCarStaysOnItsSpotInNeutral) {
    ref_ptr<VehiclePhysicModel> m;
    ASSERT_NO_FATAL_FAILURE(settledCar(m));
    m->setFixedPose(true);
    const PxVec3 spot = m->getNxActorRiding()->getGlobalPose().p;
    m->getNxActorRiding()->setLinearVelocity(PxVec3(3.0f, 0.0f, 4.0f));
    for (int i = 0; i < 60; ++i) {
        m->setMotorInput(1.0f);
        frames(1);
    }
    const PxVec3 p = m->getNxActorRiding()->getGlobalPose().p;
    EXPECT_LT(std::hypot(p.x - spot.x, p.z - spot.z), 0.1f);
    EXPECT_EQ(m->getCurrentEngineGear(), static_cast<PxU32>(PxVehicleGearsData::eNEUTRAL));
    auto* drive = static_cast<PxVehicleDrive4W*>(m->getPxVehicle());
    EXPECT_EQ(drive->mDriveSimData.getEngineData().mPeakTorque, 3000.0f);
    m->setFixedPose(false);
    manager_->unregisterVehicle(m);
}

// Setting a pose while the car is held must move the hold as well, or the car would be drawn back
// to its old spot.
TEST_F(VehicleManagerFixture, AFixedCarPutOnANewPoseIsHeldThere) {
    ref_ptr<VehiclePhysicModel> m;
    ASSERT_NO_FATAL_FAILURE(settledCar(m));
    const PxVec3 before = m->getNxActorRiding()->getGlobalPose().p;
    m->setFixedPose(true);
    // As the race's start does it: hold the car, then put it on its start pose.
    matrix_t start = m->getActorPose();
    // 6 and 8 along the two axes make a move of 10, so a car within 0.1 of the new spot is at
    // least 9.9 from the old one, the limit used below.
    const Point3D spot(before.x + 6.0f, before.y, before.z - 8.0f);
    start.setTrans(spot);
    m->setActorPose(start, false);
    frames(30);
    const PxVec3 p = m->getNxActorRiding()->getGlobalPose().p;
    EXPECT_LT(std::hypot(p.x - spot.x, p.z - spot.z), 0.1f) << "held on the new pose";
    EXPECT_GT(std::hypot(p.x - before.x, p.z - before.z), 9.9f) << "not pulled back to where the hold began";
    m->setFixedPose(false);
    manager_->unregisterVehicle(m);
}

// Both factors are positive lengths along one axis, and at most one of them is above zero: -5
// along x gives forward 5, and +4 gives reverse 4.
TEST_F(VehicleManagerFixture, ForwardAndReverseFactorsFollowTheNegativeSidewaysAxis) {
    withScene();
    withManager();
    ref_ptr<VehiclePhysicModel> m = car();
    ASSERT_TRUE(loaded_);
    struct Case {
        PxVec3 velocity;
        float forward, reverse;
    };
    // The last case is a slow drift of 0.5, which must count as neither direction.
    const Case cases[] = {{PxVec3(-5, 0, 0), 5, 0}, {PxVec3(4, 0, 0), 0, 4}, {PxVec3(0.5f, 0, 0), 0, 0}};
    for (const Case& c : cases) {
        // Resets the rotation too, so the car's own x axis lies on the world's, and lifts it clear
        // of the ground.
        m->getNxActorRiding()->setGlobalPose(PxTransform(PxVec3(0, 2, 0)));
        m->getNxActorRiding()->setLinearVelocity(c.velocity);
        m->updateManaged(kManagerFrameMs);
        EXPECT_NEAR(m->getForwardFactor(), c.forward, 1e-4f);
        EXPECT_NEAR(m->getReverseFactor(), c.reverse, 1e-4f);
    }
}

// The watched car takes a separate update path from the plain one, and the wheel checks show that
// both get their suspension in the same run.
TEST_F(VehicleManagerFixture, ACarWithTelemetryIsUpdatedAloneAndRecorded) {
    withScene();
    withManager();
    ref_ptr<VehiclePhysicModel> plain = car("ai", PxVec3(5.0f, 0.0f, 0.0f));
    ref_ptr<VehiclePhysicModel> watched = car();
    ASSERT_TRUE(loaded_);
    watched->enablePxTelemetry();
    ASSERT_NE(watched->getPxTelemetry(), nullptr);
    engine_->setTimeStepMethod(true);  // the game's substeps on the physics thread
    manager_->registerVehicle(plain);
    manager_->registerVehicle(watched);
    frames(10);
    // 10 frames of four substeps each make 40 samples.
    EXPECT_EQ(watched->getPxTelemetry()->getSamples().size(), 40u) << "one sample a substep";
    EXPECT_FALSE(watched->getWheelQueryResults()->wheelQueryResults[0].isInAir);
    EXPECT_FALSE(plain->getWheelQueryResults()->wheelQueryResults[0].isInAir);
    manager_->unregisterVehicle(plain);
    manager_->unregisterVehicle(watched);
}

// Settling and driving again, with the time step method switched as in the game. The limits match
// those of the default mode, so both modes must give a car that behaves alike.
TEST_F(VehicleManagerFixture, InTheGamesSubstepModeACarSettlesAndDrives) {
    withScene();
    withManager();
    engine_->setTimeStepMethod(true);
    ref_ptr<VehiclePhysicModel> m = car();
    ASSERT_TRUE(loaded_);
    manager_->registerVehicle(m);
    frames(90);
    const float restY = m->getNxActorRiding()->getGlobalPose().p.y;
    EXPECT_GT(restY, kManagerGroundTop + 0.35f);
    for (PxU32 i = 0; i < 4; ++i) EXPECT_FALSE(m->getWheelQueryResults()->wheelQueryResults[i].isInAir) << i;
    for (int i = 0; i < 120; ++i) {
        m->setMotorInput(1.0f);
        frames(1);
    }
    EXPECT_GT(m->getPxVehicle()->computeForwardSpeed(), 3.0f);
    manager_->unregisterVehicle(m);
}

// A chart that keeps what the displays feed it: each curve's and level's last value, and the last step.
class RecordedChart : public VehicleDebugChart {
public:
    // Curves and levels share one map, so its size counts distinct names, and feeding a name again
    // replaces its value.
    void plot(const std::string& name, float value, float, const RGBA_float&) override { values[name] = value; }
    void level(const std::string& name, float value, float, const RGBA_float&) override { values[name] = value; }
    void advanceAndDraw(float frameTimeMs) override { last_step = frameTimeMs; }
    std::map<std::string, float> values;
    // Negative until the chart is first drawn, which tells a step of 0 from no drawing at all.
    float last_step = -1.0f;
};

// Has the signature the chart's maker needs; the five numbers don't matter to a chart that just
// records.
std::unique_ptr<VehicleDebugChart> makeRecordedChart(float, float, float, float, float) {
    return std::make_unique<RecordedChart>();
}

// The value last fed to a chart's curve or level of the name; NaN when there is none.
float chartValue(VehicleDebugChart* chart, const std::string& name) {
    // Null for a missing chart as well as for one of another kind. Both give NaN, which equals
    // nothing, so the expectation that asked fails instead of passing by chance.
    auto* recorded = dynamic_cast<RecordedChart*>(chart);
    if (!recorded) return std::nanf("");
    auto it = recorded->values.find(name);
    return it == recorded->values.end() ? std::nanf("") : it->second;
}

size_t chartEntries(VehicleDebugChart* chart) {
    auto* recorded = dynamic_cast<RecordedChart*>(chart);
    return recorded ? recorded->values.size() : 0u;
}

// Checks the numbers fed to the charts and the lines fed to the primitive renderer, not pixels.
TEST_F(VehicleManagerFixture, TheDebugDisplaysChartTheGearFromReverseAndTheYawWithoutAFrameTime) {
    // The charts want a device of their own size in place of the fixture's small one.
    vehicle_test::stopReferenceRenderer(renderer_);
    platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Reference);
    // Stored in the fixture's member so that TearDown stops this device in place of the first one.
    renderer_ = new RendererXBox();
    RendererXBox* renderer = renderer_;
    ASSERT_TRUE(renderer->initialize(800, 600, nullptr, false, 1024, AbstractRenderer::TEXTURE_QUALITY_MEDIUM, false,
                                     false, false));
    withScene();
    withManager();
    ref_ptr<VehiclePhysicModel> m = car();
    ASSERT_TRUE(loaded_);
    manager_->registerVehicle(m);
    frames(5);
    // The charts are made by the maker installed at their first use and kept for the program's life.
    const VehicleDebugChart::Maker previousMaker = VehicleDebugChart::installedMaker();
    VehicleDebugChart::installMaker(&makeRecordedChart);
    // Puts the former maker back when the test ends, also when an assertion leaves it early.
    struct RestoreMaker {
        VehicleDebugChart::Maker maker;
        ~RestoreMaker() { VehicleDebugChart::installMaker(maker); }
    } restore{previousMaker};
    PxVehicleDriveDynData& dyn = static_cast<PxVehicleDrive4W*>(m->getPxVehicle())->mDriveDynData;
    struct Shown {
        PxU32 gear;
        float chart;
    } shown[] = {{PxVehicleGearsData::eNEUTRAL, 0.0f},
                 {PxVehicleGearsData::eREVERSE, -1.0f},
                 {PxVehicleGearsData::eSECOND, 2.0f}};
    // The chart shows the PhysX gear index less one: neutral 1 becomes 0, reverse 0 becomes -1 and
    // second 3 becomes 2.
    for (const Shown& s : shown) {
        dyn.forceGearChange(s.gear);
        m->drawDebugEngineFunction();
        EXPECT_EQ(chartValue(VehiclePhysicModel::getEngineDebugChart(), "gear"), s.chart) << s.gear;
    }
    // One board for every call and every car: seven curves made on the first call, fed afterwards.
    VehicleDebugChart* engineBoard = VehiclePhysicModel::getEngineDebugChart();
    ASSERT_NE(dynamic_cast<RecordedChart*>(engineBoard), nullptr);
    EXPECT_EQ(chartEntries(engineBoard), 7u);
    EXPECT_EQ(chartValue(engineBoard, "rpm"), dyn.getEngineRotationSpeed());
    ref_ptr<VehiclePhysicModel> other = car("human", PxVec3(5.0f, 0.0f, 0.0f));
    other->drawDebugEngineFunction();
    EXPECT_EQ(VehiclePhysicModel::getEngineDebugChart(), engineBoard);
    EXPECT_EQ(chartEntries(engineBoard), 7u);

    // No game engine here, so no frame time: the yaw change stays 0 rather than dividing by it.
    m->getNxActorRiding()->setAngularVelocity(PxVec3(0.0f, 0.8f, 0.0f));
    m->drawDebugTireFunction();
    VehicleDebugChart* tireBoard = VehiclePhysicModel::getTireDebugChart();
    ASSERT_NE(dynamic_cast<RecordedChart*>(tireBoard), nullptr);
    EXPECT_EQ(chartEntries(tireBoard), 3u + 4u + 1u);
    // The chart scales yaw by 10 and shifts it by 50, so 0.8 shows as 58.
    EXPECT_FLOAT_EQ(chartValue(tireBoard, "AngV"), 0.8f * 10.0f + 50.0f);
    // 50 is the shifted zero: no yaw change.
    EXPECT_EQ(chartValue(tireBoard, "AngV Acc"), 50.0f);
    // At rest the drift amount is 0, under the first zone: the limit is the first curve value, held to the maximum.
    const float limit = m->maxAngularVelocityForDrift(0.0f);
    EXPECT_FLOAT_EQ(chartValue(tireBoard, "MaxAngV"), limit * 10.0f + 50.0f);
    // Drawn once, with the frame's step: none here.
    EXPECT_EQ(dynamic_cast<RecordedChart*>(tireBoard)->last_step, 0.0f);
    m->drawRPMAndGears();

    // The manager's view: per wheel a spoke of the wheel's radius starting half the wheel's width out from its
    // centre, then three marks of 12 lines per wheel.
    renderer->getPrimitivesRenderer()->clearPrimitives();
    manager_->drawDebug();
    const auto& lines3D = renderer->getPrimitivesRenderer()->recordingBatch().lines_;
    // 4 spokes and 4 * 3 * 12 = 144 mark lines make 148, with the spokes at the front of the
    // batch.
    ASSERT_EQ(lines3D.size(), 4u + 4u * 3u * 12u);
    PxShape* shapes[5];
    ASSERT_EQ(m->getNxActorRiding()->getShapes(shapes, 5), 5u);
    for (PxU32 i = 0; i < 4; ++i) {
        const Point3D from = lines3D[i].from, to = lines3D[i].to;
        // The actor's pose times the shape's local pose gives the wheel's centre in the world; i +
        // 1 steps over the chassis shape.
        const PxVec3 centre = (m->getNxActorRiding()->getGlobalPose() * shapes[i + 1]->getLocalPose()).p;
        const Point3D offset(from.x - centre.x, from.y - centre.y, from.z - centre.z);
        // Half of the wheel's width of 0.25 is 0.125; the spoke's own length is the radius, 0.35.
        EXPECT_NEAR(offset.mag(), 0.25f * 0.5f, 1e-4f) << i;
        EXPECT_NEAR((to - from).mag(), 0.35f, 1e-4f) << i;
    }
    manager_->unregisterVehicle(m);
}

}  // namespace
