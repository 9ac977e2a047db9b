// The vehicle physics alone, over the physics engine and nothing above it: a box chassis, and a world told through
// surroundings of the test's own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Kernel/Thread.h"
#include "Kernel/Win32ThreadOS.h"
#include "Physic/PhysicEngine.h"
#include "Physic/PhysicMaterialManager.h"
#include "Physic/RaycastManager.h"
#include "VehiclePhysics/VehicleDynamics.h"
#include "VehiclePhysics/VehicleSimulation.h"
#include "VehiclePhysics/VehicleSurroundings.h"
#include "TestSupport/LogCapture.h"
#include "VehiclePhysics/tests/TestCarWheels.h"
#include "VehiclePhysics/tests/VehicleFrames.h"

using namespace physx;

namespace {

// A 60 Hz frame in milliseconds, about 16.67, the unit that both updateManaged and
// runVehicleFrames are given.
constexpr float kFrameMs = 1000.0f / 60.0f;
// The test wheels are centred at y -0.3 with a radius of 0.35, so their undersides start at -0.65:
// 0.05 m above this ground and within the 0.1 m of spring droop.
constexpr float kGroundTop = -0.7f;

// A car whose chassis is a box made here; with no box, its model file counts as unreadable.
class BoxCar : public VehicleDynamics {
public:
    explicit BoxCar(bool readable) : VehicleDynamics("human"), readable_(readable) {}

protected:
    // Replaces the reading of a model file: the path and the mass are ignored, and the hull
    // depends only on readable_ and the material handed in.
    ChassisHull createChassisHull(const std::string&, float, const ref_ptr<PhysicMaterial>& material, int32_t,
                                  int32_t) override {
        ChassisHull hull;
        // The hull goes back untouched, with no actor; the last test expects the load to fail on
        // it.
        if (!readable_) return hull;
        hull.read = true;
        PxRigidDynamic* actor = PhysicEngine::getSDK()->createRigidDynamic(PxTransform(PxVec3(0.0f)));
        // PhysX boxes take half extents, so this chassis is 1.8 m wide, 0.5 m high and 4 m long.
        actor->createShape(PxBoxGeometry(0.9f, 0.25f, 2.0f), *material->getPxMaterial());
        PhysicEngine::getScene()->addActor(*actor);
        hull.actor = actor;
        return hull;
    }

private:
    bool readable_;
};

// The world as the test sets it, with the questions the step asked.
struct TestSurroundings : VehicleSurroundings {
    bool hasTerrain() const override { return terrain; }
    bool sunLightDirection(Point3D& direction) const override {
        direction = sun;
        return has_sun;
    }
    bool terrainNormal(float, float, Point3D& normal) const override {
        // Two units long, so the length of 1 that the height field test expects can only come from
        // the car normalising it.
        normal = Point3D(0.0f, 2.0f, 0.0f);
        return true;
    }
    // Notes the wheel before answering, so a test can check which wheels were asked and in what
    // order. Both ids are written even when the answer is false.
    bool terrainSurface(size_t wheel, const Point3D&, int32_t& surfaceId, int32_t& physicMaterialId) override {
        asked.push_back(wheel);
        surfaceId = surface;
        physicMaterialId = physic_material;
        return has_surface;
    }
    bool terrain = true;
    bool has_sun = true;
    Point3D sun{0.0f, -1.0f, 0.0f};
    bool has_surface = true;
    int32_t surface = 7;
    int32_t physic_material = -1;
    std::vector<size_t> asked;
};

class VehicleDynamicsFixture : public ::testing::Test {
protected:
    // The order matters: the thread interface is in place before the physics engine is made, and
    // the scene exists before the simulation opens. If the scene fails, the assertion leaves SetUp
    // with simulation_ null; TearDown copes, since cars_ is then empty.
    void SetUp() override {
        previous_os_ = Thread::getThreadOSInterface();
        Thread::setThreadOSInterface(&os_);
        engine_ = std::make_unique<PhysicEngine>();
        ASSERT_TRUE(engine_->createScene("", ""));
        simulation_ = std::make_unique<VehicleSimulation>();
        simulation_->open();
    }
    // Undoes SetUp backwards: cars leave the simulation while it still exists, the ground goes
    // before the engine whose SDK made it, and the old thread interface returns once nothing here
    // needs os_.
    void TearDown() override {
        for (const ref_ptr<BoxCar>& car : cars_) simulation_->unregisterVehicle(car);
        cars_.clear();
        simulation_.reset();
        if (ground_) ground_->release();
        engine_.reset();
        Thread::setThreadOSInterface(previous_os_);
    }

    // A flat ground under the car: a box, or a height field as a terrain gives.
    void withGround(bool heightField) {
        const PxMaterial& material = *engine_->getDefaultMaterial()->getPxMaterial();
        if (heightField) {
            PxHeightField* field = flatHeightField4x4();
            // A fatal assertion only returns from this helper, so ground_ stays null and TearDown
            // skips its release.
            ASSERT_NE(field, nullptr);
            // Four samples a side at 20 m spacing span 60 m from the actor's corner, so an origin
            // of -30 on x and z centres the field under the car.
            ground_ = PhysicEngine::getSDK()->createRigidStatic(PxTransform(PxVec3(-30.0f, kGroundTop, -30.0f)));
            ground_->createShape(PxHeightFieldGeometry(field, 0, 1.0f, 20.0f, 20.0f), material);
            // The shape keeps its own reference to the field; this gives up the one that creation
            // returned.
            field->release();
        } else {
            // The box is 1 m in half height, so a centre at -1.7 puts its top face at -0.7.
            ground_ = PhysicEngine::getSDK()->createRigidStatic(PxTransform(PxVec3(0.0f, kGroundTop - 1.0f, 0.0f)));
            ground_->createShape(PxBoxGeometry(500.0f, 1.0f, 500.0f), material);
        }
        PhysicEngine::getScene()->addActor(*ground_);
    }
    // Builds a car and loads it from a fixed description. Only a loaded car is registered and kept
    // in cars_, but a failed one is returned too, so callers look at loaded_ before relying on it.
    ref_ptr<BoxCar> car(VehicleSurroundings* surroundings, bool readable = true) {
        ref_ptr<BoxCar> m = new BoxCar(readable);
        m->setSurroundings(surroundings);
        std::vector<VehicleWheelDesc> wheels = testCarWheels();
        VehiclePhysicModelDesc desc;
        desc.chassis_actor_desc.collision_mass = 1500.0f;
        desc.chassis_actor_desc.collision_model_path = "models/box.obj";
        desc.engine_desc.gear_ratios = {-4.0f, 0.0f, 4.0f, 2.0f, 1.5f, 1.1f, 1.0f};
        VehicleControlDesc control;
        std::vector<VehicleTriggerDesc> triggers;
        // Holds the outcome of the latest call only; each new car overwrites it.
        loaded_ = m->loadFromDesc(desc, wheels, control, triggers, VehicleLoadingConfig());
        if (loaded_) {
            simulation_->registerVehicle(m);
            cars_.push_back(m);
        }
        return m;
    }
    // The helper fetches the last step before it returns, so the car's state can be read straight
    // afterwards.
    void frames(int count) { runVehicleFrames(*engine_, *simulation_, count, kFrameMs); }

    Win32ThreadOS os_;
    ThreadOSInterface* previous_os_ = nullptr;
    std::unique_ptr<PhysicEngine> engine_;
    std::unique_ptr<VehicleSimulation> simulation_;
    PxRigidStatic* ground_ = nullptr;
    std::vector<ref_ptr<BoxCar>> cars_;
    bool loaded_ = false;
};

TEST_F(VehicleDynamicsFixture, ACarDrivesOnThePhysicsAloneWithoutSurroundings) {
    withGround(false);
    ref_ptr<BoxCar> m = car(nullptr);
    ASSERT_TRUE(loaded_);
    ASSERT_EQ(m->getWheelStates().size(), 4u);
    m->setMotorInput(1.0f);
    // Two seconds of driving at 60 frames a second.
    frames(120);
    EXPECT_GT(m->getLinearVelocity().mag(), 1.0f) << "the drive moves the car";
    for (const VehicleWheelState* w : m->getWheelStates()) {
        EXPECT_NE(w->contact_shape_, nullptr) << "the suspension rays find the ground";
        EXPECT_EQ(w->light_value_, 1.0f) << "with no world told, the car is lit";
    }
    EXPECT_FALSE(m->getLightRay()->pending_) << "and casts no shadow ray";
}

TEST_F(VehicleDynamicsFixture, TheShadowRayFollowsTheSunTheSurroundingsTell) {
    withGround(false);
    struct Case {
        const char* name;
        bool terrain;
        bool sun;
        bool ray;
    } cases[] = {
        {"a terrain with a sun", true, true, true},
        {"a terrain without a sun", true, false, false},
        {"no terrain", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSurroundings world;
        world.terrain = c.terrain;
        world.has_sun = c.sun;
        // Already unit length (0.36 + 0.64 = 1), so the expected ray is the plain negation,
        // whether or not the car normalises it.
        world.sun = Point3D(0.6f, -0.8f, 0.0f);
        ref_ptr<BoxCar> m = car(&world);
        ASSERT_TRUE(loaded_);
        // A single direct update with no physics step after it, so a ray that was asked for is
        // still pending when checked.
        m->updateManaged(kFrameMs);
        EXPECT_EQ(m->getLightRay()->pending_, c.ray);
        if (c.ray) {
            // Towards the sun, against the direction its light travels.
            EXPECT_FLOAT_EQ(m->getLightRay()->direction_.x, -0.6f);
            EXPECT_FLOAT_EQ(m->getLightRay()->direction_.y, 0.8f);
        }
        // The car points at `world`, which ends with this pass of the loop, so it leaves the
        // simulation first. Taking it out of cars_ as well keeps TearDown from unregistering it a
        // second time.
        simulation_->unregisterVehicle(m);
        cars_.pop_back();
        frames(1);
    }
}

TEST_F(VehicleDynamicsFixture, OnAHeightFieldTheSurfaceTheSurroundingsNameGivesTheTyresTheirGrip) {
    withGround(true);
    PhysicMaterialProperties mud;
    mud.onroad_tire_friction = 0.4f;
    mud.offroad_tire_friction = 0.3f;
    ref_ptr<PhysicMaterial> mudMaterial = engine_->getPhysicMaterialManager()->createMaterial(mud, "mud");
    ASSERT_TRUE(mudMaterial.valid());
    const int32_t mudId = static_cast<int32_t>(engine_->getPhysicMaterialManager()->getMaterialID("mud"));
    TestSurroundings world;
    // Without a sun no shadow ray is cast, which leaves the surface questions as the subject.
    world.has_sun = false;
    ref_ptr<BoxCar> m = car(&world);
    ASSERT_TRUE(loaded_);
    struct Case {
        const char* name;
        bool has_surface;
        int32_t physic;
        int32_t expected_surface;
        PhysicMaterial* expected_material;
        float expected_friction;
    } cases[] = {
        {"a surface with a physic material", true, mudId, 7, mudMaterial.get(), 0.4f},
        {"a surface naming none gets the plain grip", true, -1, 7, nullptr, 1.0f},
        {"no surface at the point", false, mudId, -1, nullptr, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.has_surface = c.has_surface;
        world.physic_material = c.physic;
        // These frames bring the case's surface to the wheels but also ask the surroundings
        // themselves; hence the list is cleared before the one update whose questions are counted.
        frames(3);
        world.asked.clear();
        m->updateManaged(kFrameMs);
        EXPECT_EQ(world.asked, (std::vector<size_t>{0, 1, 2, 3})) << "each wheel on the height field is asked";
        for (const VehicleWheelState* w : m->getWheelStates()) {
            ASSERT_NE(w->contact_shape_, nullptr);
            EXPECT_EQ(w->surface_id_, c.expected_surface);
            EXPECT_EQ(w->physic_material_.get(), c.expected_material);
            EXPECT_NEAR(w->terrain_normal_.y, 1.0f, 1e-6f) << "the normal told is made unit length";
            ASSERT_TRUE(w->tire_type_.valid());
            EXPECT_FLOAT_EQ(w->tire_type_->surface_properties_.onroad_tire_friction, c.expected_friction);
        }
    }
}

TEST_F(VehicleDynamicsFixture, AChassisModelThatCannotBeReadLeavesTheCarWithoutAnActor) {
    // Must exist before the car is made, since the message is logged during the load.
    LogCapture log;
    ref_ptr<BoxCar> m = car(nullptr, false);
    EXPECT_FALSE(loaded_);
    EXPECT_EQ(m->getNxActorRiding(), nullptr);
    EXPECT_TRUE(log.has({"models/box.obj", "cannot be read"}));
    // Called by hand, because a car that failed to load was never registered and the simulation
    // would not step it.
    m->updateManaged(kFrameMs);
    EXPECT_EQ(m->getPxVehicle(), nullptr) << "its frame work does nothing";
}

}  // namespace
