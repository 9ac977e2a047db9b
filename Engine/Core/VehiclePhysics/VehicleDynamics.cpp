/*
 * Runs one four-wheeled car on the PhysX vehicle SDK: it builds a chassis body and a drive from a
 * description, then feeds and reads them every frame. loadFromDesc has to succeed with physics on
 * first, since updateManaged does nothing without both. In a frame the motor, brake, handbrake and
 * steering inputs pass through gear logic and smoothing into the drive, while the wheel query
 * results flow into the wheel states, which decide damping and whether the car is airborne.
 * Contacts met during the simulation are queued under a mutex and worked off at the start of the
 * next managed frame. Three materials are static and shared between cars.
 */
#include "VehiclePhysics/VehicleDynamics.h"

#include <algorithm>
#include <cmath>

#include "FileIO/IOEngine.h"
#include "Kernel/Log.h"
#include "Physic/PhysicContact.h"
#include "Physic/PhysicEngine.h"
#include "Physic/PhysicMaterialManager.h"
#include "Physic/PhysicPose.h"
#include "Physic/RaycastManager.h"
#include "VehiclePhysics/VehicleSimData.h"
#include "VehiclePhysics/VehicleSimulation.h"

using namespace physx;

// A car whose debug name equals this gets its own dominance group, and updateManaged leaves its
// gears, engine data and pedal and steering inputs alone.
const char* const VehicleDynamics::NETWORK_DRIVER = "network";
const char* const VehicleDynamics::WHEEL_MATERIAL_NAME = "vehicle_wheel_material";
const char* const VehicleDynamics::CHASSIS_MATERIAL_NAME = "vehicle_chassis_material";
const char* const VehicleDynamics::WRECKED_MATERIAL_NAME = "vehicle_wrecked_material";
// Shared by all cars and dropped when the scene is deleted; the next createMaterials call fetches
// them again.
ref_ptr<PhysicMaterial> VehicleDynamics::g_wheel_material_;
ref_ptr<PhysicMaterial> VehicleDynamics::g_chassis_material_;
ref_ptr<PhysicMaterial> VehicleDynamics::g_chassis_wrecked_material_;

namespace {
// Size of the spheres that only carry the wheel poses. They do not collide, so the tyre's real
// radius comes from the wheel description.
constexpr float kWheelShapeRadius = 0.2f;
constexpr float kMillisecondsToSeconds = 0.001f;
// Clutch strength while there is no throttle, so the engine is coupled less firmly than with the
// description's default of 10.
constexpr float kNeutralClutchStrength = 2.0f;
constexpr float kQuadraticDampingScale = 0.001f;
// Quadratic damping is expressed per 30 millisecond frame; a 10 millisecond substep applies a
// third of it.
constexpr float kDampingFrameMs = 30.0f;
constexpr float kSecondsToMilliseconds = 1000.0f;
// 255 is the most PhysX accepts for either iteration count.
constexpr PxU32 kVelocityIterations = 255;
constexpr PxU32 kPositionIterations = 4;
// A car in the air lands once every wheel has touched for at most this long.
constexpr float kLandingAirTimeMs = 10.0f;
constexpr float kRadiansToTurns = 0.15915494f;
constexpr float kRadiansToDegrees = 180.0f * 0.31830987f;
constexpr float kMinNormalLength = 1e-4f;
// The light ray: from a little above the car, where it will be in two frames, a kilometre towards the sun.
constexpr float kLitValue = 1.0f, kShadowedValue = 0.2f;
constexpr float kLightRayLead = 2.0f, kLightRayLift = 0.2f, kLightRayLength = 1000.0f;
constexpr int32_t kLightRayFilter = -2;
constexpr int32_t kLightRayQueryType = 2;
// Chassis contacts are handled by the model at this speed (m/s) and above, while the car is this upright.
constexpr float kContactHandlingSpeed = 10.0f;
// The height of the car's up axis, so the cosine of its lean: 0.6 allows about 53 degrees from
// vertical.
constexpr float kContactHandlingUpright = 0.6f;
// Metres the car is moved along the contact normal for each queued contact point.
constexpr float kPushOut = 0.04f;
// Part of the speed lost into the wall that is also taken off the speed along it.
constexpr float kReboundShare = 0.5f;
constexpr uint32_t kHandledContactEvents = 130;
constexpr float kEngineReactionTorque = 75.0f;
// Share of the old steering torque kept after 30 milliseconds while the torque grows.
constexpr float kSteerTorqueSmoothing = 0.75f;
// Longer frames count as this long, so after a hitch about 5 percent of the old torque still
// remains (0.75 to the power 10.7).
constexpr float kSteerTorqueMaxFrameMs = 320.0f;
constexpr float kSteerTorqueFrameMs = 30.0f;
constexpr float kFixedPoseTolerance = 0.005f;
constexpr float kFixedPoseTorque = 3000.0f;
constexpr float kFixedPoseDamping = 1.0f;
// Below this speed the forward and reverse factors are both zero, which keeps the jitter of a
// standing car out of them.
constexpr float kFactorMinSpeed = 1.0f;
}  // namespace

namespace {
// Looks a material up by name and falls back to the engine's default with a warning, so a missing
// asset does not stop a car from loading. Without a physics engine the result is null, which
// callers have to check.
ref_ptr<PhysicMaterial> sharedMaterial(const char* name) {
    PhysicEngine* engine = PhysicEngine::getInstance();
    if (!engine) return nullptr;
    PhysicMaterialManager* manager = engine->getPhysicMaterialManager();
    ref_ptr<PhysicMaterial> m = manager ? manager->getMaterial(name) : nullptr;
    if (!m.valid()) {
        LOG_WARNING(Log::PHYSX, std::string("the physic material \"") + name +
                                    "\" is missing; vehicles use the default material in its place");
        m = engine->getDefaultMaterial();
    }
    return m;
}
}  // namespace

void VehicleDynamics::createMaterials() {
    // Cheap to call for every car: once all three are held nothing happens, and if one is missing
    // all three are fetched again.
    if (g_wheel_material_.valid() && g_chassis_material_.valid() && g_chassis_wrecked_material_.valid()) return;
    // The materials go with the scene that made them.
    if (PhysicEngine* engine = PhysicEngine::getInstance()) engine->addOnSceneDeleteCallback(&releaseMaterials);
    g_wheel_material_ = sharedMaterial(WHEEL_MATERIAL_NAME);
    g_chassis_material_ = sharedMaterial(CHASSIS_MATERIAL_NAME);
    g_chassis_wrecked_material_ = sharedMaterial(WRECKED_MATERIAL_NAME);
    // The wrecked chassis bounces by the livelier of the two materials.
    if (g_chassis_wrecked_material_.valid() && g_chassis_wrecked_material_->getName() == WRECKED_MATERIAL_NAME) {
        // The name test above matters: after a fallback this pointer is the engine's default
        // material, and changing its combine mode would alter every other body that uses it.
        g_chassis_wrecked_material_->getPxMaterial()->setRestitutionCombineMode(PxCombineMode::eMAX);
    }
}

void VehicleDynamics::releaseMaterials() {
    g_wheel_material_ = nullptr;
    g_chassis_material_ = nullptr;
    g_chassis_wrecked_material_ = nullptr;
}

// The ray object is made here because updateWheels reads its last result before it queues a new
// ray.
VehicleDynamics::VehicleDynamics(const std::string& name)
    : PhysicModel(PHYT_Vehicle, "VehiclePhysicModel"), light_ray_(new RaycastQuery()), debug_name_(name) {
    setContactReportMode(CONTACT_REPORT_POINTS);
}

// The drive refers to the actor, so it is freed first. The wheel states are owned by raw pointer
// and deleted here and on reload.
VehicleDynamics::~VehicleDynamics() {
    if (telemetry_) telemetry_->free();
    releaseDrive();
    if (actor_) ReleaseActor(actor_, true);
    // Each wheel gives its tyre type back.
    for (VehicleWheelState* w : wheel_states_) delete w;
}

// Needs a loaded description, since the buffers are sized by its wheel count. A second call
// changes nothing.
void VehicleDynamics::enablePxTelemetry() {
    if (telemetry_ || wheel_descs_.empty()) return;
    telemetry_ = PxVehicleTelemetryData::allocate(static_cast<PxU32>(wheel_descs_.size()));
    if (!telemetry_) return;
    const float xs[WHEEL_COUNT] = {0.75f, 0.25f, 0.75f, 0.25f};
    const float ys[WHEEL_COUNT] = {0.75f, 0.75f, 0.25f, 0.25f};
    std::vector<float> x(wheel_descs_.size(), 0.0f), y(wheel_descs_.size(), 0.0f);
    // Places the graphs in a two by two grid, the front wheels at height 0.75 and the rear ones at
    // 0.25. The coordinate lists cover every wheel, as PhysX reads one entry per wheel.
    for (size_t i = 0; i < x.size() && i < WHEEL_COUNT; ++i) {
        x[i] = xs[i];
        y[i] = ys[i];
    }
    telemetry_->setup(0.25f, 0.25f, 0.5f, 0.5f, x.data(), y.data(), PxVec3(255.0f, 255.0f, 255.0f),
                      PxVec3(255.0f, 0.0f, 0.0f), PxVec3(0.0f, 0.0f, 0.0f));
}

// Clearing the pointer makes a repeated call harmless and turns off the methods that test drive_.
// The actor is not freed with it.
void VehicleDynamics::releaseDrive() {
    if (drive_) drive_->free();
    drive_ = nullptr;
}

// Builds the chassis body in a fixed order: hull first, then one sphere per wheel, then filters,
// damping, mass and centre of mass. It returns false with an error logged if the model path, the
// file or the hull is unusable, and actor_ is then null.
bool VehicleDynamics::setupChassisActor(const VehicleActorDesc& d, PxU32 wheelCount) {
    if (d.collision_model_path.empty() || !IOEngine::isContainedRelativeName(d.collision_model_path)) {
        LOG_ERROR(Log::PHYSX,
                  "vehicle collision model \"" + d.collision_model_path + "\" is not a path under the media folder");
        return false;
    }
    const std::string path = std::string(IO_MEDIA_PREFIX) + d.collision_model_path;
    PhysicEngine* engine = PhysicEngine::getInstance();
    const unsigned group = engine->getActorGroupID("ActorGroup_Vehicle");
    const unsigned collisionGroup = engine->getCollisionGroupID("CollisionGroup_Vehicle");
    const ChassisHull hull = createChassisHull(
        path, d.collision_model_scale, g_chassis_material_.valid() ? g_chassis_material_ : engine->getDefaultMaterial(),
        static_cast<int32_t>(group), static_cast<int32_t>(collisionGroup));
    if (!hull.read) {
        LOG_ERROR(Log::PHYSX, "vehicle collision model \"" + path + "\" cannot be read or gives no hull");
        return false;
    }
    PxRigidActor* made = hull.actor;
    // The cast gives null for a body that is not dynamic, which is treated like a missing hull;
    // the made actor is then taken out of the scene and released so it does not linger.
    actor_ = made ? made->is<PxRigidDynamic>() : nullptr;
    if (!actor_ || actor_->getNbShapes() == 0) {
        if (made) {
            PhysicEngine::getScene()->removeActor(*made, true);
            made->release();
        }
        actor_ = nullptr;
        LOG_ERROR(Log::PHYSX, "vehicle collision model \"" + path + "\" gives no convex hull");
        return false;
    }
    AddActor(actor_, group, "Vehicle Chassis Actor");
    setupDefaultRigidDynamic(*actor_, false);
    actor_->setName("Vehicle Chassis Actor");
    PxMaterial* wheelMaterial = g_wheel_material_.valid() ? g_wheel_material_->getPxMaterial() : nullptr;
    // One sphere per wheel gives the drive a shape whose local pose it can move. They are created
    // after the hull so that wheel i ends up as shape i + 1, which loadFromDesc and enableWheel
    // count on; this also requires the hull to be a single shape. Without a wheel material no
    // spheres are made.
    for (PxU32 i = 0; i < wheelCount && wheelMaterial; ++i) {
        PxShape* s = actor_->createShape(PxSphereGeometry(kWheelShapeRadius), *wheelMaterial);
        if (s) {
            // The suspension queries hold the car up, so the spheres must neither collide nor be
            // found by queries.
            s->setFlag(PxShapeFlag::eSIMULATION_SHAPE, false);
            s->setFlag(PxShapeFlag::eSCENE_QUERY_SHAPE, false);
            s->setFlag(PxShapeFlag::eVISUALIZATION, false);
        }
    }
    // Runs after the spheres are added so that it covers every shape of the car. The filter data
    // is read, changed and written back, because the shape hands out a copy.
    for (PxU32 i = 0; i < actor_->getNbShapes(); ++i) {
        PxShape* s = nullptr;
        actor_->getShapes(&s, 1, i);
        PxFilterData f = s->getQueryFilterData();
        VehicleSimulation::setupVehicleShapeQueryFilterData(&f);
        s->setQueryFilterData(f);
    }
    setActorShapesCollisionGroup(actor_, collisionGroup);
    actor_->setDominanceGroup(static_cast<PxDominanceGroup>(
        engine->getDominanceGroupID(debug_name_ == NETWORK_DRIVER ? "DominanceGroup_Vehicle_Chassis_Network"
                                                                  : "DominanceGroup_Vehicle_Chassis_Local")));
    actor_->setLinearDamping(d.linear_damping);
    actor_->setAngularDamping(d.angular_damping);
    actor_->setMaxAngularVelocity(d.max_angular_velocity);
    setContactModifyMode(CONTACT_MODIFY_ON);
    const Point3D& inertia = d.mass_space_inertia_tensor;
    // A given inertia tensor is used as it is, so the mass has to be set separately; otherwise
    // PhysX derives the inertia from the shapes, scaled to the mass.
    if (inertia.x * inertia.x + inertia.y * inertia.y + inertia.z * inertia.z > 0.0f) {
        actor_->setMass(d.collision_mass);
        actor_->setMassSpaceInertiaTensor(PxVec3(inertia.x, inertia.y, inertia.z));
    } else {
        PxRigidBodyExt::setMassAndUpdateInertia(*actor_, d.collision_mass);
    }
    // Read only after the mass is set, because setMassAndUpdateInertia moves the centre of mass;
    // an offset applied earlier would be lost.
    const PxVec3 com = actor_->getCMassLocalPose().p;
    const Point3D& off = d.center_of_mass_offset;
    actor_->setCMassLocalPose(PxTransform(com + PxVec3(off.x, off.y, off.z)));
    actor_->setSolverIterationCounts(kPositionIterations, kVelocityIterations);
    // Keeps a fast car from passing through thin walls between two steps; it takes effect only
    // where the scene has CCD enabled too.
    actor_->setRigidBodyFlag(PxRigidBodyFlag::eENABLE_CCD, true);
    return true;
}

// Tears down the previous car and builds a new one, so it can be called again on the same object.
// Each false return leaves no drive behind, and updateManaged then does nothing. With physics off
// it returns true early, with descriptions and wheel states but no actor, and onLoaded is not
// called.
bool VehicleDynamics::loadFromDesc(VehiclePhysicModelDesc& desc, std::vector<VehicleWheelDesc>& wheels,
                                   VehicleControlDesc& control, std::vector<VehicleTriggerDesc>&,
                                   const VehicleLoadingConfig& config) {
    triggers_.clear();
    // The drive goes before the actor it points to.
    releaseDrive();
    if (actor_) ReleaseActor(actor_, true);
    actor_ = nullptr;
    onUnloading();
    VehicleSimulation* manager = VehicleSimulation::getInstance();
    for (VehicleWheelState* w : wheel_states_) delete w;
    wheel_states_.clear();
    tire_types_.clear();
    // Copies are kept, so later changes to the caller's records have no effect on the car.
    desc_ = desc;
    wheel_descs_ = wheels;
    control_ = control;
    for (const VehicleWheelDesc& w : wheels) wheel_states_.push_back(createWheel(w));
    in_air_ = false;
    query_results_.clear();
    query_ = PxVehicleWheelQueryResult();
    if (wheels.size() != WHEEL_COUNT) {
        LOG_ERROR(Log::PHYSX, "a vehicle needs four wheels; its description has " + std::to_string(wheels.size()));
        return false;
    }
    // Without physics nothing of the chassis, its wheels or its drive is made.
    if (!config.physics) return true;
    if (!PhysicEngine::getScene()) return false;
    createMaterials();
    if (!setupChassisActor(desc_.chassis_actor_desc, WHEEL_COUNT)) return false;
    // Sized before any address is taken: query_ and every wheel state point into this array, so it
    // must not be resized while the car lives.
    query_results_.assign(WHEEL_COUNT, PxWheelQueryResult());
    query_.wheelQueryResults = query_results_.data();
    query_.nbWheelQueryResults = WHEEL_COUNT;

    // Read back from the finished body, so the suspension data matches the mass and centre of mass
    // really in use, offset included.
    const float mass = actor_->getMass();
    const PxVec3 c = actor_->getCMassLocalPose().p;
    desc_.center_of_mass = Point3D(c.x, c.y, c.z);
    PxVehicleWheelsSimData* sim = PxVehicleWheelsSimData::allocate(WHEEL_COUNT);
    std::vector<Point3D> positions;
    for (PxU32 i = 0; i < WHEEL_COUNT; ++i) {
        const VehicleWheelDesc& w = wheels[i];
        ref_ptr<VehicleTireType> tire =
            manager ? manager->createTireType(w.base_friction, w.base_damping, w.offroad_amount) : nullptr;
        tire_types_.push_back(tire);
        wheel_states_[i]->tire_type_ = tire;
        wheel_states_[i]->query_result_ = &query_results_[i];
        // Fills in wheel i's suspension and tyre data; without a tyre type it uses type 0.
        fillVehicleWheelSimData(w, i, tire.valid() ? static_cast<PxU32>(tire->id_) : 0, mass, WHEEL_COUNT,
                                Point3D(c.x, c.y, c.z), *sim);
        sim->setSceneQueryFilterData(i, PxFilterData(0, 0, 0, VehicleSimulation::UNDRIVABLE_SURFACE));
        // Ties the wheel to its sphere so PhysX moves that shape with the suspension; the test
        // leaves the mapping alone when no spheres could be made.
        if (actor_->getNbShapes() > i + 1) sim->setWheelShapeMapping(i, static_cast<PxI32>(i + 1));
        positions.push_back(w.initial_position);
    }
    sim->setChassisMass(mass);
    const PxVehicleDriveSimData4W drive = makeVehicleDriveSimData(desc_.engine_desc, positions);
    // The ratios include reverse and neutral, so seven ratios mean five forward gears.
    forward_gears_ = drive.getGearsData().mNbRatios - 2;
    drive_ = PxVehicleDrive4W::allocate(WHEEL_COUNT);
    const bool ok = drive_ && drive_->setup(PhysicEngine::getSDK(), actor_, *sim, drive, 0);
    // The drive keeps its own copy of the wheel data, so the temporary is freed whether or not
    // setup succeeded.
    sim->free();
    if (!ok) {
        releaseDrive();
        return false;
    }
    // Starts the car standing and in neutral, with the cached gear set to match.
    drive_->setToRestState();
    drive_->mDriveDynData.forceGearChange(PxVehicleGearsData::eNEUTRAL);
    current_gear_ = PxVehicleGearsData::eNEUTRAL;
    for (PxU32 i = 0; i < WHEEL_COUNT; ++i) {
        // updateWheels takes each wheel's world pose from this shape; a wheel without one falls
        // back to the chassis pose.
        if (actor_->getNbShapes() > i + 1) {
            PxShape* shape = nullptr;
            actor_->getShapes(&shape, 1, i + 1);
            wheel_states_[i]->wheel_shape_ = shape;
        }
    }
    onLoaded(config);
    return true;
}

// Takes a lost wheel out of the simulation. An index out of range, a wheel already disabled or a
// car without a drive is ignored.
void VehicleDynamics::disableWheel(int wheel) {
    if (!drive_ || wheel < 0 || static_cast<size_t>(wheel) >= wheel_states_.size() ||
        wheel_states_[wheel]->isDisabled())
        return;
    wheel_states_[wheel]->setDisabled(true);
    // Unmapped so PhysX no longer moves the shape of a wheel that is gone.
    drive_->mWheelsSimData.setWheelShapeMapping(static_cast<PxU32>(wheel), -1);
    drive_->mWheelsSimData.disableWheel(static_cast<PxU32>(wheel));
    drive_->mWheelsDynData.setWheelRotationSpeed(static_cast<PxU32>(wheel), 0.0f);
    PxVehicleDifferential4WData diff = drive_->mDriveSimData.getDiffData();
    // A front-rear split of 1 sends all torque to the front and 0 all to the rear, so the axle
    // that lost the wheel is no longer driven: losing wheel 3 leaves front drive, losing wheel 0
    // rear drive.
    diff.mFrontRearSplit = wheel > 1 ? 1.0f : 0.0f;
    drive_->mDriveSimData.setDiffData(diff);
}

// Reverses disableWheel: the sphere is mapped again at index wheel + 1 and the differential is
// rebuilt from the description.
void VehicleDynamics::enableWheel(int wheel) {
    if (!drive_ || wheel < 0 || static_cast<size_t>(wheel) >= wheel_states_.size() ||
        !wheel_states_[wheel]->isDisabled())
        return;
    wheel_states_[wheel]->setDisabled(false);
    drive_->mWheelsSimData.enableWheel(static_cast<PxU32>(wheel));
    drive_->mWheelsSimData.setWheelShapeMapping(static_cast<PxU32>(wheel), wheel + 1);
    drive_->mDriveSimData.setDiffData(makeVehicleDifferential(desc_.engine_desc));
}

int VehicleDynamics::getNumDisabledWheels() const {
    return static_cast<int>(std::count_if(wheel_states_.begin(), wheel_states_.end(),
                                          [](const VehicleWheelState* w) { return w->isDisabled(); }));
}

void VehicleDynamics::forceEngineGearChange(PxU32 gear) {
    if (!drive_) return;
    drive_->mDriveDynData.forceGearChange(gear);
    // Updated at once, so a reader does not see the old gear until the next managed frame ends.
    current_gear_ = gear;
}

// Stops the body, wheels and engine. A kinematic body is left alone, since PhysX accepts no
// velocities for it.
void VehicleDynamics::setToRestState() {
    if (!actor_ || !drive_) return;
    if (actor_->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) return;
    actor_->setLinearVelocity(PxVec3(0.0f));
    actor_->setAngularVelocity(PxVec3(0.0f));
    for (PxU32 i = 0; i < drive_->mWheelsSimData.getNbWheels(); ++i) {
        drive_->mWheelsDynData.setWheelRotationSpeed(i, 0.0f);
    }
    drive_->mDriveDynData.setEngineRotationSpeed(0.0f);
    linear_velocity_ = angular_velocity_ = Point3D(0.0f, 0.0f, 0.0f);
    // Comes last, as setting velocities wakes the body by default.
    actor_->putToSleep();
}

// Clears the inputs, puts the gearbox in neutral and gives back every lost wheel. Unlike
// setToRestState it leaves the body's velocity and the cached velocities as they were.
void VehicleDynamics::reset() {
    steer_ = motor_ = brake_ = handbrake_ = 0.0f;
    if (drive_) {
        if ((actor_->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) == 0) actor_->putToSleep();
        drive_->mDriveDynData.setEngineRotationSpeed(0.0f);
        drive_->mDriveDynData.forceGearChange(PxVehicleGearsData::eNEUTRAL);
    }
    for (size_t i = 0; i < wheel_states_.size(); ++i) enableWheel(static_cast<int>(i));
}

// Chooses the gear from engine and chassis speed. Needs a drive and an actor, which updateManaged
// has checked, and must run before motor_ is read, because it may cut the throttle.
void VehicleDynamics::updateGearShift(float frameTimeMs) {
    PxVehicleDriveDynData& dyn = drive_->mDriveDynData;
    const VehicleEngineDesc& e = desc_.engine_desc;
    // A car held in place stays in neutral, so revving the engine does not drive the wheels.
    if (fixed_) {
        if (dyn.getCurrentGear() != PxVehicleGearsData::eNEUTRAL) dyn.forceGearChange(PxVehicleGearsData::eNEUTRAL);
        return;
    }
    // Without a speed list PhysX shifts by itself; the neutral thresholds, clutch change and
    // throttle cut below then do not apply.
    if (e.up_speed.empty()) {
        dyn.setUseAutoGears(true);
        return;
    }
    dyn.setUseAutoGears(false);
    gear_timer_ += frameTimeMs * kMillisecondsToSeconds;
    const float engine = dyn.getEngineRotationSpeed();
    const PxU32 neutral = PxVehicleGearsData::eNEUTRAL;
    if (engine < e.rpm_to_neutral) {
        dyn.forceGearChange(neutral);
        return;
    }
    // Between the two thresholds a car in neutral waits, while a car already in gear keeps it.
    if (dyn.getCurrentGear() == neutral && engine < e.rpm_from_neutral) return;
    PxVehicleClutchData clutch = drive_->mDriveSimData.getClutchData();
    clutch.mStrength = motor_ != 0.0f ? e.clutch_strength : kNeutralClutchStrength;
    drive_->mDriveSimData.setClutchData(clutch);
    // No throttle while an up-shift lasts.
    if (gear_timer_ < e.gear_switch_time && last_shift_ == 1) motor_ = 0.0f;
    const PxU32 gear = dyn.getCurrentGear();
    // Reverse is left to updateManaged, and while a shift is under way no new one starts.
    if (gear == PxVehicleGearsData::eREVERSE || gear != dyn.getTargetGear()) return;
    // PhysX numbers reverse 0, neutral 1 and first gear 2, so k is -1 in neutral and 0 in first
    // gear, which makes it the index into the speed lists.
    const int k = static_cast<int>(gear) - 2;
    const int n = static_cast<int>(e.up_speed.size());
    const float speed = actor_->getLinearVelocity().magnitude();
    // A gear above the list is brought back to the highest it covers: with five entries that is
    // PhysX gear 6, fifth gear.
    if (k >= n) {
        dyn.startGearChange(static_cast<PxU32>(n + 1));
    } else if (k == -1 || (k < n - 1 && speed > e.up_speed[k])) {
        // Neutral always moves up to first; other gears need the speed to pass their entry. With
        // entries 10, 20, 30, second gear (k = 1) shifts up above 20, and third has nowhere to go.
        dyn.startGearChange(gear + 1);
        last_shift_ = 1;
        gear_timer_ = 0.0f;
    } else if (k > 0 && static_cast<size_t>(k) < e.down_speed.size() && speed < e.down_speed[k]) {
        // Speeds are only compared where the list has an entry: no down-shift past its end.
        dyn.startGearChange(gear - 1);
        last_shift_ = -1;
        gear_timer_ = 0.0f;
    }
}

// Moves the drive's analog inputs towards their targets at the description's rates; t is in
// seconds. No step goes past its target, so a long frame cannot overshoot.
void VehicleDynamics::smoothInputs(float t, float accel, float brake, float handbrake, float steer) {
    PxVehicleDriveDynData& dyn = drive_->mDriveDynData;
    const float rise[3] = {control_.rise_rate_accel, control_.rise_rate_brake, control_.rise_rate_handbrake};
    const float fall[3] = {control_.fall_rate_accel, control_.fall_rate_brake, control_.fall_rate_handbrake};
    const float targets[3] = {accel, brake, handbrake};
    // Inputs 0, 1 and 2 are PhysX's throttle, brake and handbrake, the same order as the three
    // arrays.
    for (PxU32 i = 0; i < 3; ++i) {
        const float current = dyn.getAnalogInput(i);
        const float next = targets[i] > current ? std::min(current + rise[i] * t, targets[i])
                                                : std::max(current - fall[i] * t, targets[i]);
        dyn.setAnalogInput(i, next);
    }
    // Steering, limited by the table at the forward speed.
    const float speed = std::fabs(drive_->computeForwardSpeed());
    const auto& table = control_.steer_vs_forward_speed;
    // Used below the table's first speed; a speed at or past the last entry takes the last factor
    // instead.
    float limit = table[0].second;
    if (speed >= table[0].first) {
        limit = table[VehicleControlDesc::STEER_TABLE_SIZE - 1].second;
        for (int i = 0; i + 1 < VehicleControlDesc::STEER_TABLE_SIZE; ++i) {
            if (speed >= table[i].first && speed < table[i + 1].first) {
                // Linear between two entries: at 17.5, halfway from 5 (0.75) to 30 (0.125), the
                // limit is 0.4375. Entries of equal speed cannot match the test above, so there is
                // no division by zero. The speeds have to rise along the table.
                const float f = (speed - table[i].first) / (table[i + 1].first - table[i].first);
                limit = table[i].second + f * (table[i + 1].second - table[i].second);
                break;
            }
        }
    }
    const float target = steer * limit;
    // PhysX keeps left and right apart; their difference gives one signed value, positive to the
    // right.
    const float current = dyn.getAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_STEER_RIGHT) -
                          dyn.getAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_STEER_LEFT);
    const float riseRate = control_.rise_rate_steer_right, fallRate = control_.fall_rate_steer_right;
    float next;
    if (target == 0.0f) {
        // With the wheel let go, steering falls back to the centre from either side and stops
        // exactly at zero.
        next = current > 0.0f ? std::max(current - fallRate * t, 0.0f) : std::min(current + fallRate * t, 0.0f);
    } else if (target > current) {
        // Steering on the far side of the centre unwinds at the fall rate first. From -0.2 towards
        // 0.3 with rates 5 and 2.5, a 0.02 second step gains 0.1 until the centre is reached, then
        // 0.05.
        next = std::min(current + (current < 0.0f ? fallRate : riseRate) * t, target);
    } else {
        next = std::max(current - (current > 0.0f ? fallRate : riseRate) * t, target);
    }
    // The drive's inputs run 0 to 1 each way.
    dyn.setAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_STEER_LEFT, std::max(0.0f, -next));
    dyn.setAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_STEER_RIGHT, std::max(0.0f, next));
}

// Finds the engine's wrapper for a shape's PhysX material by comparing pointers. Only the shape's
// first material counts, and null means none of the known materials matches.
ref_ptr<PhysicMaterial> VehicleDynamics::materialOf(const PxShape* shape) const {
    PhysicEngine* engine = PhysicEngine::getInstance();
    if (!shape || shape->getNbMaterials() == 0 || !engine) return nullptr;
    PxMaterial* px = nullptr;
    shape->getMaterials(&px, 1);
    ref_ptr<PhysicMaterial> fallback = engine->getDefaultMaterial();
    if (fallback.valid() && fallback->getPxMaterial() == px) return fallback;
    if (PhysicMaterialManager* manager = engine->getPhysicMaterialManager()) {
        for (const auto& entry : manager->getMaterials()) {
            if (entry.second->getPxMaterial() == px) return entry.second;
        }
    }
    return nullptr;
}

// Highest world height reached by the car's shapes, wheel spheres included, and never below the
// body's origin. Boxes and convex hulls are measured by their turned corners, so the result holds
// for a car on its side or roof.
float VehicleDynamics::chassisTop() const {
    const PxTransform pose = actor_->getGlobalPose();
    float top = pose.p.y;
    std::vector<PxShape*> shapes(actor_->getNbShapes());
    actor_->getShapes(shapes.data(), static_cast<PxU32>(shapes.size()));
    for (const PxShape* shape : shapes) {
        const PxTransform at = pose * shape->getLocalPose();
        PxBoxGeometry box;
        PxSphereGeometry sphere;
        PxConvexMeshGeometry convex;
        if (shape->getBoxGeometry(box)) {
            // The three low bits of c pick the sign for each axis: c = 5 is the corner at +x, -y,
            // +z.
            for (int c = 0; c < 8; ++c) {
                const PxVec3 corner(c & 1 ? box.halfExtents.x : -box.halfExtents.x,
                                    c & 2 ? box.halfExtents.y : -box.halfExtents.y,
                                    c & 4 ? box.halfExtents.z : -box.halfExtents.z);
                top = std::max(top, at.transform(corner).y);
            }
        } else if (shape->getSphereGeometry(sphere)) {
            top = std::max(top, at.p.y + sphere.radius);
        } else if (shape->getConvexMeshGeometry(convex) && convex.convexMesh) {
            const PxVec3* points = convex.convexMesh->getVertices();
            for (PxU32 v = 0; v < convex.convexMesh->getNbVertices(); ++v)
                top = std::max(top, at.transform(points[v]).y);
        }
    }
    return top;
}

// Copies the last wheel query results into the wheel states and averages the ground's damping. It
// runs before updatePhysicParamters, which relies on the air times and surface_damping_ set here.
void VehicleDynamics::updateWheels(float frameTimeMs) {
    surface_damping_ = 0.0f;
    const PxVec3 velocity = actor_->getLinearVelocity();
    const PxVec3 direction = velocity.getNormalized();
    const PxTransform pose = actor_->getGlobalPose();
    // Shadow from the last frame's light ray, and this frame's ray queued.
    float light = kLitValue;
    PhysicEngine* physics = PhysicEngine::getInstance();
    const bool terrain = surroundings_ && surroundings_->hasTerrain();
    if (terrain) {
        // The ray is answered later, so this is the result of the one queued earlier; it has to be
        // read before light_ray_ is overwritten below.
        light = light_ray_->hit_ ? kShadowedValue : kLitValue;
        Point3D sunLight(0.0f, 0.0f, 0.0f);
        if (surroundings_->sunLightDirection(sunLight) && physics && physics->getRaycastManager()) {
            const Point3D sun = sunLight * -1.0f;
            // Rays hit the shape they start in, so the ray starts above the car's own shapes rather than inside
            // its chassis.
            PxVec3 start = pose.p + velocity * (frameTimeMs * kMillisecondsToSeconds * kLightRayLead);
            start.y = std::max(start.y, chassisTop()) + kLightRayLift;
            *light_ray_ = RaycastQuery(Point3D(start.x, start.y, start.z), sun, kLightRayLength, kLightRayFilter, 0,
                                       kLightRayQueryType, 0);
            physics->getRaycastManager()->doRaycastDeffered(light_ray_);
        }
    }
    for (size_t i = 0; i < wheel_states_.size() && i < query_results_.size(); ++i) {
        VehicleWheelState& w = *wheel_states_[i];
        const PxWheelQueryResult& q = query_results_[i];
        w.light_value_ = light;
        PxTransform wheelPose = pose;
        if (w.wheel_shape_) {
            // The old pose is saved before the new one replaces it, so the wheel's movement over
            // the frame can be told.
            w.previous_world_pose_ = w.world_pose_;
            wheelPose = pose * w.wheel_shape_->getLocalPose();
            w.world_pose_ = matrixOfPhysicPose(wheelPose);
        }
        // Revolutions per minute from radians per second.
        w.wheel_rpm_ = drive_->mWheelsDynData.getWheelRotationSpeed(static_cast<PxU32>(i)) * kRadiansToTurns * 60.0f;
        // The suspension direction points down from the wheel, so one radius along it gives the
        // tyre's lowest point.
        const PxVec3 lowest = wheelPose.p + q.suspLineDir * w.getDesc().radius;
        w.tire_lowest_point_ = Point3D(lowest.x, lowest.y, lowest.z);
        w.suspension_jounce_ = q.suspJounce;
        w.surface_id_ = -1;
        w.physic_material_ = nullptr;
        w.terrain_normal_ = Point3D(0.0f, 0.0f, 0.0f);
        // A null contact shape means the wheel touches nothing; the branches below depend on that.
        w.contact_shape_ = q.isInAir ? nullptr : q.tireContactShape;
        if (w.contact_shape_) {
            w.contact_normal_ = Point3D(q.tireContactNormal.x, q.tireContactNormal.y, q.tireContactNormal.z);
            w.contact_point_ = Point3D(q.tireContactPoint.x, q.tireContactPoint.y, q.tireContactPoint.z);
            w.spring_force_ = q.suspSpringForce;
            w.lateral_slip_ = q.lateralSlip;
            w.longitudinal_slip_ = q.longitudinalSlip;
            const auto* owner =
                q.tireContactActor ? static_cast<const PhysicActor*>(q.tireContactActor->userData) : nullptr;
            // The actor's userData is taken to be a PhysicActor or null; the cast is not checked,
            // so other code must not store anything else there.
            w.contacted_model_type_ = owner ? owner->getModelType() : PHYT_Unknown;
            w.physic_material_ = materialOf(w.contact_shape_);
            // On a height field the terrain tells the ground's normal and slope under the wheel.
            w.slope_angle_ = 0.0f;
            if (w.contact_shape_->getGeometryType() == PxGeometryType::eHEIGHTFIELD && terrain) {
                Point3D n(0.0f, 0.0f, 0.0f);
                if (surroundings_->terrainNormal(wheelPose.p.x, wheelPose.p.z, n)) {
                    const float length = n.mag();
                    if (length >= kMinNormalLength) {
                        n = n * (1.0f / length);
                        // The upward part of a unit normal is the cosine of the slope: 0.866 gives
                        // about 30 degrees. The clamp keeps rounding from handing acos a value
                        // just above 1, which would give NaN.
                        w.slope_angle_ = std::acos(std::clamp(n.y, -1.0f, 1.0f)) * kRadiansToDegrees;
                    }
                    w.terrain_normal_ = n;
                }
                // The terrain's material under the wheel names the surface and its grip.
                w.physic_material_ = nullptr;
                // The height field's own material was dropped above, so if the terrain names none
                // the tyre falls back to default properties.
                int32_t surface = -1, physicMaterial = -1;
                if (surroundings_->terrainSurface(i, Point3D(wheelPose.p.x, wheelPose.p.y, wheelPose.p.z), surface,
                                                  physicMaterial)) {
                    w.surface_id_ = surface;
                    PhysicEngine* engine = PhysicEngine::getInstance();
                    PhysicMaterialManager* manager = engine ? engine->getPhysicMaterialManager() : nullptr;
                    if (physicMaterial >= 0 && manager) {
                        w.physic_material_ = manager->getMaterialFromID(static_cast<unsigned>(physicMaterial));
                    }
                }
            }
            // The tyre's grip follows the surface; an unknown one gives the plain values.
            if (w.tire_type_.valid()) {
                w.tire_type_->surface_properties_ =
                    w.physic_material_.valid() ? w.physic_material_->getProperties() : PhysicMaterialProperties();
                surface_damping_ += w.tire_type_->getDamping();
            }
            // Wheel times add up in milliseconds, and each contact change sets the other counter
            // to zero.
            w.time_on_ground_ += frameTimeMs;
            w.time_in_air_ = 0.0f;
        } else {
            w.spring_force_ = 0.0f;
            w.lateral_slip_ = 0.0f;
            w.time_on_ground_ = 0.0f;
            w.time_in_air_ += frameTimeMs;
        }
        // Cosine between the wheel's forward axis and the car's movement: 1 rolling straight, 0
        // sliding sideways. At a standstill the direction is the zero vector, so this is 0.
        w.forward_alignment_ = wheelPose.q.rotate(PxVec3(0.0f, 0.0f, 1.0f)).dot(direction);
    }
    // Divided by all wheels, not just those on the ground: two touching wheels with 0.4 each give
    // 0.2 on a four-wheeled car.
    if (!wheel_states_.empty()) surface_damping_ /= static_cast<float>(wheel_states_.size());
    onWheelsRead();
}

// Decides whether the car is airborne and sets damping and the spin limit to match. Taking off and
// landing use different time limits, so a short hop over a bump does not switch the handling.
void VehicleDynamics::updatePhysicParamters(float) {
    // Wheel times are milliseconds; the description's delay is seconds.
    const float takeOffMs = desc_.switch_to_on_air_delay * 1000.0f;
    if (in_air_) {
        // One wheel still in the air keeps the car airborne; all have to touch.
        in_air_ = !std::all_of(wheel_states_.begin(), wheel_states_.end(),
                               [](const VehicleWheelState* w) { return w->time_in_air_ <= kLandingAirTimeMs; });
    } else {
        // The empty test is needed because all_of is true for an empty list, which would make a
        // car without wheels fly.
        in_air_ = !wheel_states_.empty() &&
                  std::all_of(wheel_states_.begin(), wheel_states_.end(),
                              [takeOffMs](const VehicleWheelState* w) { return w->time_in_air_ >= takeOffMs; });
    }
    if (in_air_) {
        const VehicleActorDesc& a = desc_.chassis_onair_actor_desc;
        actor_->setLinearDamping(a.linear_damping);
        actor_->setAngularDamping(a.angular_damping);
        actor_->setMaxAngularVelocity(a.max_angular_velocity);
        return;
    }
    const VehicleActorDesc& a = desc_.chassis_actor_desc;
    // The ground's damping comes on top of the chassis's own, and only here: in the air just the
    // on-air value counts.
    actor_->setLinearDamping(surface_damping_ + a.linear_damping);
    actor_->setAngularDamping(a.angular_damping);
    // Drift rule: the spin limit follows how far the car moves along its sideways axis.
    const PxVec3 v = actor_->getLinearVelocity().getNormalized();
    const PxVec3 side = actor_->getGlobalPose().q.rotate(PxVec3(1.0f, 0.0f, 0.0f));
    // The value is 0 when driving straight and 1 when sliding fully sideways; the sign is dropped
    // so both sides count alike.
    actor_->setMaxAngularVelocity(maxAngularVelocityForDrift(std::fabs(v.dot(side))));
}

// Spin limit for a drift value d: y_0 below x_0, a straight line between x_0 and x_1, at most y_1
// beyond, and never above the chassis's own limit. With x 0.2 to 0.6, y 2 to 4 and a chassis limit
// of 5, d = 0.1 gives 2, 0.4 gives 3 and 0.8 gives 4.
float VehicleDynamics::maxAngularVelocityForDrift(float d) const {
    const VehicleEngineDesc& e = desc_.engine_desc;
    const float vmax = desc_.chassis_actor_desc.max_angular_velocity;
    // The line is not stopped at x_1, so this cap does it: in the example above, d = 0.8 would
    // reach 5 and is held to 4.
    const float w = d > e.max_angular_vs_drift_x_1 ? std::min(vmax, e.max_angular_vs_drift_y_1) : vmax;
    float limit;
    if (d < e.max_angular_vs_drift_x_0) {
        limit = std::min(w, e.max_angular_vs_drift_y_0);
    } else {
        const float span = e.max_angular_vs_drift_x_1 - e.max_angular_vs_drift_x_0;
        // Equal x values would divide by zero; the upper value is used then.
        const float along = span != 0.0f ? (d - e.max_angular_vs_drift_x_0) / span : 1.0f;
        limit =
            std::min(w, e.max_angular_vs_drift_y_0 + along * (e.max_angular_vs_drift_y_1 - e.max_angular_vs_drift_y_0));
    }
    return std::min(vmax, limit);
}

void VehicleDynamics::OnContact(PhysicContact& contact) {
    if (contact_callback_) contact_callback_->OnContact(contact);
}

void VehicleDynamics::OnTrigger(PhysicTrigger& trigger) {
    if (trigger_callback_) trigger_callback_->OnTrigger(trigger);
}

// The shape's userData is only compared by address with the car's own triggers and not followed,
// so a foreign trigger is simply ignored.
void VehicleDynamics::OnTriggered(PhysicTrigger& trigger) {
    if (!trigger.trigger_shape) return;
    const void* data = trigger.trigger_shape->userData;
    for (const std::unique_ptr<VehicleTrigger>& t : triggers_) {
        if (t.get() != data) continue;
        if (t->callback) t->callback->onVehicleTriggerEntered(t.get(), trigger.getOtherPhysicActor());
        return;
    }
}

// Gives the index into triggers_, the first one if names repeat, or -1. Loading clears the list,
// so an index does not outlive a reload.
int VehicleDynamics::getTriggerID(const std::string& name) const {
    for (size_t i = 0; i < triggers_.size(); ++i) {
        if (triggers_[i]->name == name) return static_cast<int>(i);
    }
    return -1;
}

// Called by PhysX during the simulation step. It takes friction off the contacts of a fast,
// upright car with all its wheels and queues the overlapping points for processContactInfo, since
// the body must not be moved or given a new velocity while the step runs.
bool VehicleDynamics::OnModifyContact(PhysicContactModify& c) {
    if (!actor_ || !c.contacts) return true;
    // The copy updateManaged stored, so the speed is that from before the step.
    const Point3D v = linear_velocity_;
    const PxVec3 up = actor_->getGlobalPose().q.rotate(PxVec3(0.0f, 1.0f, 0.0f));
    if (std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) < kContactHandlingSpeed || up.y < kContactHandlingUpright ||
        !wheel_sim_enabled_ || getNumDisabledWheels() > 0) {
        return true;
    }
    const PxVec3 position = actor_->getGlobalPose().p;
    // PhysX may call this from its worker threads, so the queue is shared between threads.
    std::lock_guard<std::mutex> lock(contact_mutex_);
    for (PxU32 i = 0; i < c.contacts->size(); ++i) {
        // The wall does not grab the car; its push-out is the model's.
        c.contacts->setDynamicFriction(i, 0.0f);
        const PxVec3 point = c.contacts->getPoint(i);
        // The set's normal points at the pair's first actor: turned round when the car is the second, so the
        // side test and the push-out always see it pointing from the other body into the car.
        const PxVec3 normal = c.own_index == 0 ? c.contacts->getNormal(i) : -c.contacts->getNormal(i);
        if ((point - position).dot(normal) > 0.0f) break;
        const float separation = c.contacts->getSeparation(i);
        // Negative separation means overlap; points that are merely close need no push-out.
        if (separation < 0.0f) {
            VehicleContactInfo info;
            info.point = Point3D(point.x, point.y, point.z);
            info.normal = Point3D(normal.x, normal.y, normal.z);
            info.separation = separation;
            contact_infos_.push_back(info);
        }
    }
    return true;
}

// Applies the queued contacts: each moves the car out, redirects its velocity along the wall and
// tells the contact callback. Points are handled in turn, so each one starts from the pose and
// velocity the last one left.
void VehicleDynamics::processContactInfo() {
    std::vector<VehicleContactInfo> infos;
    {
        // Held only for the swap, so the callbacks below run without the lock and new contacts can
        // be queued meanwhile.
        std::lock_guard<std::mutex> lock(contact_mutex_);
        infos.swap(contact_infos_);
    }
    if (!actor_) return;
    for (VehicleContactInfo& info : infos) {
        const PxVec3 n(info.normal.x, info.normal.y, info.normal.z);
        PxTransform pose = actor_->getGlobalPose();
        pose.p += n * kPushOut;
        actor_->setGlobalPose(pose);
        const PxVec3 v = actor_->getLinearVelocity();
        // The velocity without its part along the normal, which is the slide along the wall.
        const PxVec3 t = v - n * v.dot(n);
        // Removing the normal part may turn speed into lift on a tilted surface. With a normal of
        // (0.8, 0.6, 0) and a velocity of (-10, 0, 0) the slide is (-3.6, 4.8, 0); the upward 4.8
        // is cut back to 0.
        const PxVec3 w(t.x, std::min(t.y, v.y), t.z);
        const PxVec3 r = v - w;
        const float length = w.magnitude();
        // Half the speed taken away is also charged to the slide. Hitting a wall with normal (1,
        // 0, 0) at (-6, 0, 8) leaves a slide of 8 and removes 6, so the car goes on at 8 - 3 = 5
        // along z.
        const float s = length - kReboundShare * r.magnitude();
        // A car stopped dead against the wall keeps no speed, rather than a direction of zero length.
        const PxVec3 next = s > 0.0f && length > 0.0f ? w * (s / length) : PxVec3(0.0f);
        actor_->setLinearVelocity(next);
        info.velocity_change = Point3D(next.x - v.x, next.y - v.y, next.z - v.z);
        if (contact_callback_ && !getActors().empty()) {
            PhysicContact contact;
            contact.own_actor = getActors().front();
            contact.events = kHandledContactEvents;
            // Points at a local record, so the callback must copy what it wants to keep.
            contact.extra = &info;
            contact_callback_->OnContact(contact);
        }
    }
}

// Places the whole body. A single NaN refuses the pose before anything changes, as it would
// otherwise spread through the simulation.
void VehicleDynamics::setActorPose(const matrix_t& pose, bool) {
    for (int i = 0; i < 16; ++i) {
        if (std::isnan(pose[i])) {
            LOG_ERROR(Log::PHYSX, "setActorPose: a pose that is not a number is refused");
            return;
        }
    }
    if (!actor_) return;
    actor_->setGlobalPose(physicPoseOf(pose));
    // The cached pose is refreshed at once, so readers need not wait for the next managed frame.
    actor_pose_ = matrixOfPhysicPose(actor_->getGlobalPose());
    // A car held in place is held where it was put, not where it stood when the hold began.
    if (fixed_) fixed_pose_ = actor_->getGlobalPose();
}

void VehicleDynamics::setActorPosition(const Point3D& position, bool updateRenderables) {
    if (std::isnan(position.x) || std::isnan(position.y) || std::isnan(position.z)) {
        LOG_ERROR(Log::PHYSX, "setActorPosition: a position that is not a number is refused");
        return;
    }
    if (!actor_) return;
    PxTransform pose = actor_->getGlobalPose();
    pose.p = PxVec3(position.x, position.y, position.z);
    actor_->setGlobalPose(pose);
    actor_pose_ = matrixOfPhysicPose(actor_->getGlobalPose());
    // Only the position of the hold moves; its rotation stays as it was.
    if (fixed_) fixed_pose_.p = pose.p;
    onActorPlaced(updateRenderables);
}

void VehicleDynamics::setLinearVelocity(const PxVec3& v) {
    if (actor_) actor_->setLinearVelocity(v, true);
}

void VehicleDynamics::setAngularVelocity(const PxVec3& v) {
    if (actor_) actor_->setAngularVelocity(v, true);
}

// The hold pose is taken only when the hold begins, so repeating the call with true does not let a
// car that has drifted settle in a new place.
void VehicleDynamics::setFixedPose(bool on) {
    if (on && !fixed_ && actor_) fixed_pose_ = actor_->getGlobalPose();
    fixed_ = on;
}

float VehicleDynamics::getForwardFactor() const {
    const PxVec3 v(linear_velocity_.x, linear_velocity_.y, linear_velocity_.z);
    if (v.magnitude() < kFactorMinSpeed || !actor_) return 0.0f;
    const PxVec3 side = actor_->getGlobalPose().q.rotate(PxVec3(1.0f, 0.0f, 0.0f));
    return std::max(0.0f, -side.dot(v));
}

float VehicleDynamics::getReverseFactor() const {
    const PxVec3 v(linear_velocity_.x, linear_velocity_.y, linear_velocity_.z);
    if (v.magnitude() < kFactorMinSpeed || !actor_) return 0.0f;
    const PxVec3 side = actor_->getGlobalPose().q.rotate(PxVec3(1.0f, 0.0f, 0.0f));
    return std::max(0.0f, side.dot(v));
}

// One managed frame, with the time in milliseconds. Contacts and the hold correct the body first,
// then wheels are read, damping is set and the inputs go to the drive; the velocities, engine
// speed and gear are cached at the end for others to read.
void VehicleDynamics::updateManaged(float frameTimeMs) {
    if (!actor_ || !drive_) return;
    processContactInfo();
    if (fixed_) {
        PxTransform pose = actor_->getGlobalPose();
        // Only the ground plane is held: height is left free so the car can settle on its
        // suspension. Shifts up to 5 millimetres are ignored, which avoids setting the pose every
        // frame.
        const float dx = pose.p.x - fixed_pose_.p.x, dz = pose.p.z - fixed_pose_.p.z;
        if (std::sqrt(dx * dx + dz * dz) > kFixedPoseTolerance) {
            pose.p.x = fixed_pose_.p.x;
            pose.p.z = fixed_pose_.p.z;
            actor_->setGlobalPose(pose);
            for (PxU32 i = 0; i < drive_->mWheelsSimData.getNbWheels(); ++i) {
                drive_->mWheelsDynData.setWheelRotationAngle(i, 0.0f);
                drive_->mWheelsDynData.setWheelRotationSpeed(i, 0.0f);
            }
        }
    }
    // Runs before the inputs are read, so values the callback sets count in this same frame.
    if (update_callback_) update_callback_->onPrePhysicUpdate();
    PxVehicleDriveDynData& dyn = drive_->mDriveDynData;
    actor_pose_ = matrixOfPhysicPose(actor_->getGlobalPose());
    onFrameStarted();
    const bool kinematic = (actor_->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0;
    // Done every frame, so a car put to sleep by reset or setToRestState is awake again after its
    // next managed frame.
    if (!kinematic && actor_->isSleeping()) actor_->wakeUp();
    updateWheels(frameTimeMs);
    // Steer yaw torque, smoothed while it grows.
    if (!kinematic && !wheel_descs_.empty() && wheel_descs_[0].steer_torque != 0.0f) {
        const float target = wheel_descs_[0].steer_torque * steer_;
        if (std::fabs(target) > std::fabs(steer_torque_)) {
            const float g =
                std::pow(kSteerTorqueSmoothing, std::min(frameTimeMs, kSteerTorqueMaxFrameMs) / kSteerTorqueFrameMs);
            // Frame-rate independent smoothing: a 30 millisecond frame keeps 75 percent of the old
            // value and takes 25 percent of the target, and two 15 millisecond frames come to the
            // same. A smaller target is taken over at once.
            steer_torque_ = (1.0f - g) * target + g * steer_torque_;
        } else {
            steer_torque_ = target;
        }
        actor_->addTorque(actor_->getGlobalPose().q.rotate(PxVec3(0.0f, steer_ * std::fabs(steer_torque_), 0.0f)));
    }
    if (!skip_update_physic_parameters_) updatePhysicParamters(frameTimeMs);
    if (debug_name_ != NETWORK_DRIVER) {
        // Goes first because it may set motor_ to zero during an up-shift, and the throttle below
        // must see that.
        updateGearShift(frameTimeMs);
        float accel = 0.0f, brake = 0.0f;
        if (motor_ < 0.0f) {
            // A negative motor input means reverse: the gear is forced and the amount becomes
            // throttle, as the drive's inputs are not negative.
            dyn.forceGearChange(PxVehicleGearsData::eREVERSE);
            brake = std::max(brake_, 0.0f);
            accel = -motor_;
        } else {
            if (motor_ > 0.0f && dyn.getCurrentGear() == PxVehicleGearsData::eREVERSE) {
                // Forward throttle leaves reverse through neutral, from where the gear logic can
                // pick first gear.
                dyn.forceGearChange(PxVehicleGearsData::eNEUTRAL);
            }
            brake = brake_;
            accel = motor_;
            motor_load_ = motor_;
        }
        PxVehicleEngineData engine = drive_->mDriveSimData.getEngineData();
        const VehicleEngineDesc& e = desc_.engine_desc;
        float base = dyn.getCurrentGear() == PxVehicleGearsData::eNEUTRAL ? e.neutral_engine_torque : e.peak_torque;
        if (fixed_) base = kFixedPoseTorque;
        // Overdrive scales the torque: a base of 1500, a factor of 1.0 and an overdrive of 0.5
        // give 2250. In neutral or while held, another base is used.
        const float peak = (e.overdrive_torque_factor * overdrive_ + 1.0f) * base;
        // The same inputs give exactly the same number, so the engine data is rewritten only after
        // a change.
        if (peak != engine.mPeakTorque) {
            engine.mPeakTorque = peak;
            engine.mMaxOmega = (e.overdrive_max_omega_factor * overdrive_ + 1.0f) * e.max_omega;
            engine.mDampingRateZeroThrottleClutchDisengaged =
                fixed_ ? kFixedPoseDamping : e.damping_rate_zero_throttle_clutch_disengaged;
            drive_->mDriveSimData.setEngineData(engine);
        }
        smoothInputs(frameTimeMs * kMillisecondsToSeconds, accel, brake, handbrake_, steer_);
    }
    const PxVec3 v = actor_->getLinearVelocity();
    // OnModifyContact and the forward and reverse factors work from this copy, not from the live
    // body.
    linear_velocity_ = Point3D(v.x, v.y, v.z);
    const PxVec3 w = actor_->getAngularVelocity();
    angular_velocity_ = Point3D(w.x, w.y, w.z);
    // The engine's reaction: a change of its speed rolls the chassis about its length.
    engine_speed_change_ = dyn.getEngineRotationSpeed() - engine_speed_;
    // An engine that gains 4 radians per second within the frame gives a torque of 300 about the
    // car's own length axis; one that slows rolls it the other way.
    actor_->addTorque(
        actor_->getGlobalPose().q.rotate(PxVec3(0.0f, 0.0f, kEngineReactionTorque * engine_speed_change_)));
    engine_speed_ = dyn.getEngineRotationSpeed();
    current_gear_ = dyn.getCurrentGear();
    if (update_callback_) update_callback_->onPostPhysicUpdate();
    onFrameFinished(update_callback_ != nullptr);
}

// Forces that depend on speed are added per physics substep, so they follow the speed as it
// changes within a frame. They are velocity changes, so the car's mass does not matter.
void VehicleDynamics::OnPhysicSubstep(float seconds) {
    if (!actor_ || (actor_->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC)) return;
    const VehicleActorDesc& d = in_air_ ? desc_.chassis_onair_actor_desc : desc_.chassis_actor_desc;
    const PxVec3 v = actor_->getLinearVelocity();
    if (d.quadratic_damping > 0.0f) {
        // The share of speed kept per 30 milliseconds. At 20 m/s with a damping of 1 it is 1 /
        // 1.4, about 0.71, so a 15 millisecond substep takes off half of the missing 0.29, about
        // 2.9 m/s.
        const float keep = 1.0f / (v.magnitudeSquared() * kQuadraticDampingScale * d.quadratic_damping + 1.0f);
        actor_->addForce(v * (keep - 1.0f) * (seconds * kSecondsToMilliseconds / kDampingFrameMs),
                         PxForceMode::eVELOCITY_CHANGE);
    }
    if (d.speed_down_force != 0.0f) {
        const PxVec3 up = actor_->getGlobalPose().q.rotate(PxVec3(0.0f, 1.0f, 0.0f));
        // Pushes towards the car's own underside, not straight down, so on a banked road it
        // presses the car onto the surface. At 30 m/s a factor of 0.1 adds 0.03 m/s in a 10
        // millisecond substep.
        actor_->addForce(-up * (v.magnitude() * d.speed_down_force * seconds), PxForceMode::eVELOCITY_CHANGE);
    }
}

// Gives every shape of the body this one material, wheel spheres included, and keeps a reference
// to it. A null material or a car without an actor changes nothing.
void VehicleDynamics::setChassisMaterial(ref_ptr<PhysicMaterial> material) {
    if (!material || !actor_) return;
    PxMaterial* px = material->getPxMaterial();
    std::vector<PxShape*> shapes(actor_->getNbShapes());
    actor_->getShapes(shapes.data(), static_cast<PxU32>(shapes.size()));
    for (PxShape* shape : shapes) shape->setMaterials(&px, 1);
    chassis_material_ = material;
}
