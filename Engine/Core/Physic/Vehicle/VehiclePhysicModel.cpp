/*
 * Builds a four-wheel PhysX vehicle from its descriptions and drives it frame by frame.
 * loadFromDesc makes the chassis actor, the wheel data and the drive; updateManaged then applies
 * stored contacts, reads the wheel results, sets damping and spin limits, shifts gears and smooths
 * the inputs, while OnPhysicSubstep adds drag and down force. OnModifyContact records chassis
 * contacts under contact_mutex_, and processContactInfo turns them into push-out and speed loss at
 * the next update. The drive refers to the actor, so it is freed first wherever both go.
 */
#include "Core/Physic/Vehicle/VehiclePhysicModel.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "Core/FileIO/IOEngine.h"
#include "Core/Kernel/Log.h"
#include "Core/Physic/PhysicEngine.h"
#include "Core/Physic/PhysicContact.h"
#include "Core/Physic/PhysicMaterialManager.h"
#include "Core/Physic/Vehicle/VehicleManager.h"
#include "Core/Physic/Vehicle/VehicleSimData.h"

using namespace physx;

// Compared with debug_name_, so the name given to the constructor also selects behaviour: it picks
// the dominance group and switches off the gear, engine and input handling in updateManaged.
const char* const VehiclePhysicModel::NETWORK_DRIVER = "network";
const char* const VehiclePhysicModel::WHEEL_MATERIAL_NAME = "vehicle_wheel_material";
const char* const VehiclePhysicModel::CHASSIS_MATERIAL_NAME = "vehicle_chassis_material";
const char* const VehiclePhysicModel::WRECKED_MATERIAL_NAME = "vehicle_wrecked_material";
// Shared by the vehicles of a scene. createMaterials fills them, releaseMaterials empties them
// when the scene goes, and the next load with physics fetches them again.
ref_ptr<PhysicMaterial> VehiclePhysicModel::g_wheel_material_;
ref_ptr<PhysicMaterial> VehiclePhysicModel::g_chassis_material_;
ref_ptr<PhysicMaterial> VehiclePhysicModel::g_chassis_wrecked_material_;

namespace {
constexpr float kWheelShapeRadius = 0.2f;
constexpr float kMillisecondsToSeconds = 0.001f;
constexpr float kNeutralClutchStrength = 2.0f;
constexpr float kQuadraticDampingScale = 0.001f;
// Quadratic damping is defined per 30 ms frame; OnPhysicSubstep scales it to the real length of
// the step.
constexpr float kDampingFrameMs = 30.0f;
constexpr float kSecondsToMilliseconds = 1000.0f;
constexpr PxU32 kVelocityIterations = 255;
constexpr PxU32 kPositionIterations = 4;
// A car in the air lands once every wheel has touched for at most this long.
constexpr float kLandingAirTimeMs = 10.0f;
// Chassis contacts are handled by the model at this speed (m/s) and above, while the car is this upright.
constexpr float kContactHandlingSpeed = 10.0f;
constexpr float kContactHandlingUpright = 0.6f;
constexpr float kPushOut = 0.04f;
constexpr float kReboundShare = 0.5f;
constexpr uint32_t kHandledContactEvents = 130;
constexpr float kEngineReactionTorque = 75.0f;
constexpr float kSteerTorqueSmoothing = 0.75f;
constexpr float kSteerTorqueMaxFrameMs = 320.0f;
constexpr float kSteerTorqueFrameMs = 30.0f;
constexpr float kFixedPoseTolerance = 0.005f;
constexpr float kFixedPoseTorque = 3000.0f;
constexpr float kFixedPoseDamping = 1.0f;
constexpr float kFactorMinSpeed = 1.0f;

// Rows are the axes, the last row the position (row vectors, as the renderer keeps them).
matrix_t matrixOf(const PxTransform& t) {
    // Rotating the unit vectors gives the body's axes in world space; written as rows they form
    // the layout that transformOf reads back.
    const PxVec3 x = t.q.rotate(PxVec3(1, 0, 0)), y = t.q.rotate(PxVec3(0, 1, 0)), z = t.q.rotate(PxVec3(0, 0, 1));
    matrix_t m;
    m.set(x.x, x.y, x.z, 0.0f, y.x, y.y, y.z, 0.0f, z.x, z.y, z.z, 0.0f, t.p.x, t.p.y, t.p.z, 1.0f);
    return m;
}
PxTransform transformOf(const matrix_t& m) {
    // Rotation matrix R with R(r, c) = m(c, r) for row-vector axes.
    const float r00 = m(0, 0), r11 = m(1, 1), r22 = m(2, 2);
    // For a rotation the trace equals 4w² - 1, so a positive trace means w is larger than one half
    // and good to divide by. Otherwise the largest diagonal entry chooses x, y or z as the
    // divisor. The identity has trace 3, s = 4 and w = 1; a half turn about x has the diagonal 1,
    // -1, -1, trace -1, s = 4 and x = 1.
    const float trace = r00 + r11 + r22;
    PxQuat q;
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = PxQuat((m(1, 2) - m(2, 1)) / s, (m(2, 0) - m(0, 2)) / s, (m(0, 1) - m(1, 0)) / s, 0.25f * s);
    } else if (r00 > r11 && r00 > r22) {
        const float s = std::sqrt(1.0f + r00 - r11 - r22) * 2.0f;
        q = PxQuat(0.25f * s, (m(1, 0) + m(0, 1)) / s, (m(2, 0) + m(0, 2)) / s, (m(1, 2) - m(2, 1)) / s);
    } else if (r11 > r22) {
        const float s = std::sqrt(1.0f + r11 - r00 - r22) * 2.0f;
        q = PxQuat((m(1, 0) + m(0, 1)) / s, 0.25f * s, (m(2, 1) + m(1, 2)) / s, (m(2, 0) - m(0, 2)) / s);
    } else {
        const float s = std::sqrt(1.0f + r22 - r00 - r11) * 2.0f;
        q = PxQuat((m(2, 0) + m(0, 2)) / s, (m(2, 1) + m(1, 2)) / s, 0.25f * s, (m(0, 1) - m(1, 0)) / s);
    }
    // PhysX expects unit quaternions in a pose; this takes out rounding and small errors in the
    // matrix.
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (n > 0.0f) q = PxQuat(q.x / n, q.y / n, q.z / n, q.w / n);
    return PxTransform(PxVec3(m(3, 0), m(3, 1), m(3, 2)), q);
}

// A path under the media root: no parent steps, no absolute path, no storage prefix or drive.
bool isMediaRelative(const std::string& path) {
    if (path.empty() || path[0] == '/' || path[0] == '\\' || path.find(':') != std::string::npos) return false;
    std::string part;
    // Runs one step past the end so that the last part is tested too: "cars/.." is refused, while
    // "cars/..hull.obj" passes, as a part must equal ".." exactly.
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/' || path[i] == '\\') {
            if (part == "..") return false;
            part.clear();
        } else {
            part += path[i];
        }
    }
    return true;
}

// The vertex positions of an OBJ text ("v x y z" lines), scaled; the "C" locale reads the numbers.
std::vector<PxVec3> objPoints(const std::string& text, float scale) {
    std::vector<PxVec3> points;
    std::istringstream lines(text);
    lines.imbue(std::locale::classic());
    std::string line;
    while (std::getline(lines, line)) {
        // The blank after the v keeps normals (vn) and texture coordinates (vt) from being read as
        // points. Faces are ignored as well, since the hull is built from points alone.
        if (line.size() < 2 || line[0] != 'v' || (line[1] != ' ' && line[1] != '\t')) continue;
        std::istringstream in(line.substr(2));
        in.imbue(std::locale::classic());
        float x, y, z;
        // A line with fewer than three numbers, or with one that is not finite, is skipped
        // silently. "v 1 2 3" at scale 0.5 gives (0.5, 1, 1.5).
        if (in >> x >> y >> z && std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) {
            points.emplace_back(x * scale, y * scale, z * scale);
        }
    }
    return points;
}
}  // namespace

namespace {
// The result may be the engine's default material under its own name, so a caller that wants to
// change it has to check the name first. Without an engine the result is null.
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

void VehiclePhysicModel::createMaterials() {
    if (g_wheel_material_.valid() && g_chassis_material_.valid() && g_chassis_wrecked_material_.valid()) return;
    // The materials go with the scene that made them.
    if (PhysicEngine* engine = PhysicEngine::getInstance()) engine->addOnSceneDeleteCallback(&releaseMaterials);
    g_wheel_material_ = sharedMaterial(WHEEL_MATERIAL_NAME);
    g_chassis_material_ = sharedMaterial(CHASSIS_MATERIAL_NAME);
    g_chassis_wrecked_material_ = sharedMaterial(WRECKED_MATERIAL_NAME);
    // The wrecked chassis bounces by the livelier of the two materials.
    if (g_chassis_wrecked_material_.valid() && g_chassis_wrecked_material_->getName() == WRECKED_MATERIAL_NAME) {
        // Reached only when the named material was found. Done to the default that stands in for a
        // missing one, it would change the bounce of everything else made of the default.
        g_chassis_wrecked_material_->getPxMaterial()->setRestitutionCombineMode(PxCombineMode::eMAX);
    }
}

void VehiclePhysicModel::releaseMaterials() {
    g_wheel_material_ = nullptr;
    g_chassis_material_ = nullptr;
    g_chassis_wrecked_material_ = nullptr;
}

VehiclePhysicModel::VehiclePhysicModel(const std::string& name)
    : PhysicModel(PHYT_Vehicle, "VehiclePhysicModel"), debug_name_(name) {
    setContactReportMode(CONTACT_REPORT_POINTS);
}

VehiclePhysicModel::~VehiclePhysicModel() {
    if (telemetry_) telemetry_->free();
    releaseDrive();
    if (actor_) ReleaseActor(actor_, true);
    VehicleManager* manager = VehicleManager::getInstance();
    // With no manager left, the tyre types are simply dropped along with the vector.
    for (ref_ptr<VehicleTireType>& t : tire_types_) {
        if (manager) manager->releaseTireType(t);
    }
}

// Allocates once, and not before wheel descriptions are loaded, because the PhysX buffer is sized
// by the wheel count.
void VehiclePhysicModel::enablePxTelemetry() {
    if (telemetry_ || wheel_descs_.empty()) return;
    telemetry_ = PxVehicleTelemetryData::allocate(static_cast<PxU32>(wheel_descs_.size()));
    if (!telemetry_) return;
    const float xs[WHEEL_COUNT] = {0.75f, 0.25f, 0.75f, 0.25f};
    const float ys[WHEEL_COUNT] = {0.75f, 0.75f, 0.25f, 0.25f};
    // Graph centres, one screen quarter for each of the first four wheels. setup reads one entry
    // per wheel, so the vectors must be as long as the wheel list.
    std::vector<float> x(wheel_descs_.size(), 0.0f), y(wheel_descs_.size(), 0.0f);
    for (size_t i = 0; i < x.size() && i < WHEEL_COUNT; ++i) {
        x[i] = xs[i];
        y[i] = ys[i];
    }
    telemetry_->setup(0.25f, 0.25f, 0.5f, 0.5f, x.data(), y.data(), PxVec3(255.0f, 255.0f, 255.0f),
                      PxVec3(255.0f, 0.0f, 0.0f), PxVec3(0.0f, 0.0f, 0.0f));
}

void VehiclePhysicModel::releaseDrive() {
    if (drive_) drive_->free();
    drive_ = nullptr;
}

// Expects actor_ to be null and createMaterials to have run; every failure returns before an actor
// exists. The order of shapes is a contract: the hull is taken as shape 0 and wheel i as shape i +
// 1, which loadFromDesc and enableWheel rely on.
bool VehiclePhysicModel::setupChassisActor(const VehicleActorDesc& d, PxU32 wheelCount) {
    if (!isMediaRelative(d.collision_model_path)) {
        LOG_ERROR(Log::PHYSX,
                  "vehicle collision model \"" + d.collision_model_path + "\" is not a path under the media folder");
        return false;
    }
    const std::string path = std::string(IO_MEDIA_PREFIX) + d.collision_model_path;
    IOEngine* io = IOEngine::getInstance();
    std::string text;
    if (!io || io->readEntireFileBlocking(path, text) != IOSTATUS_OK) {
        LOG_ERROR(Log::PHYSX, "vehicle collision model \"" + path + "\" cannot be read");
        return false;
    }
    const std::vector<PxVec3> points = objPoints(text, d.collision_model_scale);
    PhysicEngine* engine = PhysicEngine::getInstance();
    const unsigned group = engine->getActorGroupID("ActorGroup_Vehicle");
    PhysicMaterial* material = g_chassis_material_.valid() ? g_chassis_material_.get() : nullptr;
    actor_ = createConvex(PxVec3(0.0f), static_cast<unsigned>(points.size()), points.data(), group, 1.0f,
                          material ? material->getPxMaterial() : nullptr);
    if (!actor_) {
        LOG_ERROR(Log::PHYSX, "vehicle collision model \"" + path + "\" gives no convex hull");
        return false;
    }
    actor_->setName("Vehicle Chassis Actor");
    PxMaterial* wheelMaterial = g_wheel_material_.valid() ? g_wheel_material_->getPxMaterial() : nullptr;
    for (PxU32 i = 0; i < wheelCount && wheelMaterial; ++i) {
        PxShape* s = actor_->createShape(PxSphereGeometry(kWheelShapeRadius), *wheelMaterial);
        if (s) {
            // The wheel spheres neither collide nor answer scene queries; they exist so that PhysX
            // can move them with the wheels through the shape mapping. Their fixed radius
            // therefore has no effect on the ride.
            s->setFlag(PxShapeFlag::eSIMULATION_SHAPE, false);
            s->setFlag(PxShapeFlag::eSCENE_QUERY_SHAPE, false);
            s->setFlag(PxShapeFlag::eVISUALIZATION, false);
        }
    }
    for (PxU32 i = 0; i < actor_->getNbShapes(); ++i) {
        PxShape* s = nullptr;
        actor_->getShapes(&s, 1, i);
        PxFilterData f = s->getQueryFilterData();
        VehicleManager::setupVehicleShapeQueryFilterData(&f);
        s->setQueryFilterData(f);
    }
    setActorShapesCollisionGroup(actor_, engine->getCollisionGroupID("CollisionGroup_Vehicle"));
    // Dominance groups let PhysX decide which of two touching bodies gives way, so network cars
    // get a group of their own.
    actor_->setDominanceGroup(static_cast<PxDominanceGroup>(
        engine->getDominanceGroupID(debug_name_ == NETWORK_DRIVER ? "DominanceGroup_Vehicle_Chassis_Network"
                                                                  : "DominanceGroup_Vehicle_Chassis_Local")));
    actor_->setLinearDamping(d.linear_damping);
    actor_->setAngularDamping(d.angular_damping);
    actor_->setMaxAngularVelocity(d.max_angular_velocity);
    setContactModifyMode(CONTACT_MODIFY_ON);
    const Point3D& inertia = d.mass_space_inertia_tensor;
    // A zero tensor means that none was given: the inertia is then computed from the shapes and
    // scaled to collision_mass. A given tensor is taken as it is, next to the mass.
    if (inertia.x * inertia.x + inertia.y * inertia.y + inertia.z * inertia.z > 0.0f) {
        actor_->setMass(d.collision_mass);
        actor_->setMassSpaceInertiaTensor(PxVec3(inertia.x, inertia.y, inertia.z));
    } else {
        PxRigidBodyExt::setMassAndUpdateInertia(*actor_, d.collision_mass);
    }
    // Read after the mass step, because setMassAndUpdateInertia also places the centre of mass. An
    // offset applied earlier would be overwritten.
    const PxVec3 com = actor_->getCMassLocalPose().p;
    const Point3D& off = d.center_of_mass_offset;
    actor_->setCMassLocalPose(PxTransform(com + PxVec3(off.x, off.y, off.z)));
    actor_->setSolverIterationCounts(kPositionIterations, kVelocityIterations);
    actor_->setRigidBodyFlag(PxRigidBodyFlag::eENABLE_CCD, true);
    return true;
}

// Can be called again on a loaded vehicle: drive, actor and tyre types of the former load are
// released and the per-wheel state is sized anew before the first check. Without physics it
// returns true with actor_ and drive_ null, and updateManaged and OnPhysicSubstep then do nothing.
bool VehiclePhysicModel::loadFromDesc(VehiclePhysicModelDesc& desc, std::vector<VehicleWheelDesc>& wheels,
                                      VehicleControlDesc& control, std::vector<VehicleTriggerDesc>&,
                                      const VehicleLoadingConfig& config) {
    releaseDrive();
    if (actor_) ReleaseActor(actor_, true);
    actor_ = nullptr;
    VehicleManager* manager = VehicleManager::getInstance();
    for (ref_ptr<VehicleTireType>& t : tire_types_) {
        if (manager) manager->releaseTireType(t);
    }
    tire_types_.clear();
    desc_ = desc;
    wheel_descs_ = wheels;
    control_ = control;
    disabled_.assign(wheels.size(), false);
    wheel_states_.assign(wheels.size(), WheelState());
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
    query_results_.assign(WHEEL_COUNT, PxWheelQueryResult());
    // query_ holds a raw pointer into query_results_, which is why both were cleared together
    // above. Resizing the vector after this point would leave the pointer dangling.
    query_.wheelQueryResults = query_results_.data();
    query_.nbWheelQueryResults = WHEEL_COUNT;

    const float mass = actor_->getMass();
    const PxVec3 c = actor_->getCMassLocalPose().p;
    // Known only once the hull is built, so it is written into the model's own copy of the
    // description.
    desc_.center_of_mass = Point3D(c.x, c.y, c.z);
    PxVehicleWheelsSimData* sim = PxVehicleWheelsSimData::allocate(WHEEL_COUNT);
    std::vector<Point3D> positions;
    for (PxU32 i = 0; i < WHEEL_COUNT; ++i) {
        const VehicleWheelDesc& w = wheels[i];
        ref_ptr<VehicleTireType> tire =
            manager ? manager->createTireType(w.base_friction, w.base_damping, w.offroad_amount) : nullptr;
        // Pushed even when null, so that entry i belongs to wheel i; updateWheels passes over the
        // null ones.
        tire_types_.push_back(tire);
        fillVehicleWheelSimData(w, i, tire.valid() ? static_cast<PxU32>(tire->id_) : 0, mass, WHEEL_COUNT,
                                Point3D(c.x, c.y, c.z), *sim);
        sim->setSceneQueryFilterData(i, PxFilterData(0, 0, 0, VehicleManager::UNDRIVABLE_SURFACE));
        // Without a wheel material there are no wheel shapes, and the test then leaves the mapping
        // unset.
        if (actor_->getNbShapes() > i + 1) sim->setWheelShapeMapping(i, static_cast<PxI32>(i + 1));
        positions.push_back(w.initial_position);
    }
    sim->setChassisMass(mass);
    const PxVehicleDriveSimData4W drive = makeVehicleDriveSimData(desc_.engine_desc, positions);
    // The ratios include reverse and neutral: 7 ratios are 5 forward gears.
    forward_gears_ = drive.getGearsData().mNbRatios - 2;
    drive_ = PxVehicleDrive4W::allocate(WHEEL_COUNT);
    const bool ok = drive_ && drive_->setup(PhysicEngine::getSDK(), actor_, *sim, drive, 0);
    // setup copies the data into the drive, so the temporary block is freed on success and failure
    // alike.
    sim->free();
    if (!ok) {
        releaseDrive();
        return false;
    }
    drive_->setToRestState();
    drive_->mDriveDynData.forceGearChange(PxVehicleGearsData::eNEUTRAL);
    current_gear_ = PxVehicleGearsData::eNEUTRAL;
    return true;
}

void VehiclePhysicModel::disableWheel(int wheel) {
    if (!drive_ || wheel < 0 || static_cast<size_t>(wheel) >= disabled_.size() || disabled_[wheel]) return;
    disabled_[wheel] = true;
    // The shape is unmapped so that PhysX no longer poses it for this wheel.
    drive_->mWheelsSimData.setWheelShapeMapping(static_cast<PxU32>(wheel), -1);
    drive_->mWheelsSimData.disableWheel(static_cast<PxU32>(wheel));
    drive_->mWheelsDynData.setWheelRotationSpeed(static_cast<PxU32>(wheel), 0.0f);
    PxVehicleDifferential4WData diff = drive_->mDriveSimData.getDiffData();
    // Wheels 0 and 1 are the front pair, 2 and 3 the rear, and a split of 1 sends all torque to
    // the front. Losing wheel 3 gives front drive, losing wheel 0 gives rear drive: the axle that
    // lost this wheel gets no torque, as PhysX demands of a disabled wheel.
    diff.mFrontRearSplit = wheel > 1 ? 1.0f : 0.0f;
    drive_->mDriveSimData.setDiffData(diff);
}

void VehiclePhysicModel::enableWheel(int wheel) {
    if (!drive_ || wheel < 0 || static_cast<size_t>(wheel) >= disabled_.size() || !disabled_[wheel]) return;
    disabled_[wheel] = false;
    drive_->mWheelsSimData.enableWheel(static_cast<PxU32>(wheel));
    // Restores the mapping of loadFromDesc, in which wheel 2 moves shape 3.
    drive_->mWheelsSimData.setWheelShapeMapping(static_cast<PxU32>(wheel), wheel + 1);
    drive_->mDriveSimData.setDiffData(makeVehicleDifferential(desc_.engine_desc));
}

int VehiclePhysicModel::getNumDisabledWheels() const {
    return static_cast<int>(std::count(disabled_.begin(), disabled_.end(), true));
}

void VehiclePhysicModel::reset() {
    steer_ = motor_ = brake_ = handbrake_ = 0.0f;
    if (drive_) {
        // PhysX does not allow a kinematic actor to be put to sleep, hence the test. A drive is
        // made only after its actor, so actor_ needs no check of its own here.
        if ((actor_->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) == 0) actor_->putToSleep();
        drive_->mDriveDynData.setEngineRotationSpeed(0.0f);
        drive_->mDriveDynData.forceGearChange(PxVehicleGearsData::eNEUTRAL);
    }
    // enableWheel returns at once for a wheel that is not disabled, so the loop can run over them
    // all.
    for (size_t i = 0; i < disabled_.size(); ++i) enableWheel(static_cast<int>(i));
}

// Has three modes: a fixed car is held in neutral, a description without up-shift speeds leaves
// shifting to PhysX, and otherwise the speed lists decide. It must run before updateManaged reads
// motor_, because it may set motor_ to zero for this frame.
void VehiclePhysicModel::updateGearShift(float frameTimeMs) {
    PxVehicleDriveDynData& dyn = drive_->mDriveDynData;
    const VehicleEngineDesc& e = desc_.engine_desc;
    if (fixed_) {
        if (dyn.getCurrentGear() != PxVehicleGearsData::eNEUTRAL) dyn.forceGearChange(PxVehicleGearsData::eNEUTRAL);
        return;
    }
    if (e.up_speed.empty()) {
        dyn.setUseAutoGears(true);
        return;
    }
    dyn.setUseAutoGears(false);
    gear_timer_ += frameTimeMs * kMillisecondsToSeconds;
    const float engine = dyn.getEngineRotationSpeed();
    const PxU32 neutral = PxVehicleGearsData::eNEUTRAL;
    // Two thresholds keep the gearbox from flickering: with 50 and 80, an engine at 60 stays in
    // neutral if it is there, and keeps its gear if it has one. They are compared without
    // conversion with the engine speed, which PhysX gives in radians per second.
    if (engine < e.rpm_to_neutral) {
        dyn.forceGearChange(neutral);
        return;
    }
    if (dyn.getCurrentGear() == neutral && engine < e.rpm_from_neutral) return;
    PxVehicleClutchData clutch = drive_->mDriveSimData.getClutchData();
    // Off the throttle a fixed strength replaces the described one; the lower the strength, the
    // more loosely engine and wheels are coupled.
    clutch.mStrength = motor_ != 0.0f ? e.clutch_strength : kNeutralClutchStrength;
    drive_->mDriveSimData.setClutchData(clutch);
    // No throttle while an up-shift lasts.
    if (gear_timer_ < e.gear_switch_time && last_shift_ == 1) motor_ = 0.0f;
    const PxU32 gear = dyn.getCurrentGear();
    // A gear that differs from its target means a change is still under way, and it has to finish
    // before the next one starts.
    if (gear == PxVehicleGearsData::eREVERSE || gear != dyn.getTargetGear()) return;
    // PhysX numbers reverse 0, neutral 1 and first 2, so k is -1 in neutral, 0 in first gear, and
    // indexes the speed lists directly. With five up-shift speeds, gear 6 (k = 4) is the highest
    // used, and gear 7 (k = 5) is sent back to 6.
    const int k = static_cast<int>(gear) - 2;
    const int n = static_cast<int>(e.up_speed.size());
    const float speed = actor_->getLinearVelocity().magnitude();
    if (k >= n) {
        dyn.startGearChange(static_cast<PxU32>(n + 1));
    } else if (k == -1 || (k < n - 1 && speed > e.up_speed[k])) {
        // From neutral this selects first gear at any road speed. Resetting the timer starts the
        // period without throttle tested above.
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

// Moves each input from its present value towards the target by rate times t and stops there: at a
// rise rate of 6 and a 16 ms frame an input climbs by 0.096. The rates are per second, so t must
// be in seconds.
void VehiclePhysicModel::smoothInputs(float t, float accel, float brake, float handbrake, float steer) {
    PxVehicleDriveDynData& dyn = drive_->mDriveDynData;
    const float rise[3] = {control_.rise_rate_accel, control_.rise_rate_brake, control_.rise_rate_handbrake};
    const float fall[3] = {control_.fall_rate_accel, control_.fall_rate_brake, control_.fall_rate_handbrake};
    const float targets[3] = {accel, brake, handbrake};
    // PhysX numbers accelerator, brake and handbrake 0, 1 and 2; the three arrays above must keep
    // that order.
    for (PxU32 i = 0; i < 3; ++i) {
        const float current = dyn.getAnalogInput(i);
        const float next = targets[i] > current ? std::min(current + rise[i] * t, targets[i])
                                                : std::max(current - fall[i] * t, targets[i]);
        dyn.setAnalogInput(i, next);
    }
    // Steering, limited by the table at the forward speed.
    const float speed = std::fabs(drive_->computeForwardSpeed());
    const auto& table = control_.steer_vs_forward_speed;
    float limit = table[0].second;
    if (speed >= table[0].first) {
        limit = table[VehicleControlDesc::STEER_TABLE_SIZE - 1].second;
        // Linear between neighbouring points: with (5, 0.75) and (30, 0.125) a speed of 17.5 gives
        // f = 0.5 and a limit of 0.4375. The two comparisons can hold together only if the speeds
        // differ, so the division is never by zero. Below the first point its value holds, past
        // the last point the last value does.
        for (int i = 0; i + 1 < VehicleControlDesc::STEER_TABLE_SIZE; ++i) {
            if (speed >= table[i].first && speed < table[i + 1].first) {
                const float f = (speed - table[i].first) / (table[i + 1].first - table[i].first);
                limit = table[i].second + f * (table[i + 1].second - table[i].second);
                break;
            }
        }
    }
    const float target = steer * limit;
    // The drive keeps left and right as two inputs; their difference is one signed value, positive
    // to the right.
    const float current = dyn.getAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_STEER_RIGHT) -
                          dyn.getAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_STEER_LEFT);
    const float riseRate = control_.rise_rate_steer_right, fallRate = control_.fall_rate_steer_right;
    float next;
    if (target == 0.0f) {
        // Centring uses the fall rate, and the clamp at 0 stops it from swinging over to the other
        // side.
        next = current > 0.0f ? std::max(current - fallRate * t, 0.0f) : std::min(current + fallRate * t, 0.0f);
    } else if (target > current) {
        // While the steering still points the other way the fall rate applies, afterwards the rise
        // rate: from -0.2 towards 0.5 with a fall rate of 5, a 20 ms frame gives -0.1.
        next = std::min(current + (current < 0.0f ? fallRate : riseRate) * t, target);
    } else {
        next = std::max(current - (current > 0.0f ? fallRate : riseRate) * t, target);
    }
    // The drive's inputs run 0 to 1 each way.
    dyn.setAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_STEER_LEFT, std::max(0.0f, -next));
    dyn.setAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_STEER_RIGHT, std::max(0.0f, next));
}

// Finds the engine's material by comparing PxMaterial pointers, the default first and then the
// manager's list. Just the first material of the shape is looked at, so a shape with several
// counts as made of that one. Null means that no match was found.
ref_ptr<PhysicMaterial> VehiclePhysicModel::materialOf(const PxShape* shape) const {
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

void VehiclePhysicModel::updateWheels(float frameTimeMs) {
    surface_damping_ = 0.0f;
    for (size_t i = 0; i < wheel_states_.size() && i < query_results_.size(); ++i) {
        WheelState& w = wheel_states_[i];
        const PxWheelQueryResult& q = query_results_[i];
        w.material = nullptr;
        // A wheel counts as grounded only if PhysX reports contact and also names the shape; if
        // either is missing it is treated as airborne.
        w.contact_shape = q.isInAir ? nullptr : q.tireContactShape;
        if (w.contact_shape) {
            w.spring_force = q.suspSpringForce;
            w.lateral_slip = q.lateralSlip;
            w.longitudinal_slip = q.longitudinalSlip;
            w.material = materialOf(w.contact_shape);
            // The tyre's grip follows the surface; an unknown one gives the plain values.
            if (i < tire_types_.size() && tire_types_[i].valid()) {
                tire_types_[i]->surface_properties_ =
                    w.material.valid() ? w.material->getProperties() : PhysicMaterialProperties();
                surface_damping_ += tire_types_[i]->getDamping();
            }
            w.time_on_ground += frameTimeMs;
            w.time_in_air = 0.0f;
        } else {
            w.spring_force = 0.0f;
            w.lateral_slip = 0.0f;
            w.time_on_ground = 0.0f;
            w.time_in_air += frameTimeMs;
        }
    }
    // Averaged over all wheels, the airborne ones included: two wheels with a damping of 0.4 and
    // two in the air give 0.2.
    if (!wheel_states_.empty()) surface_damping_ /= static_cast<float>(wheel_states_.size());
}

void VehiclePhysicModel::updatePhysicParamters(float) {
    // Wheel times are milliseconds; the description's delay is seconds.
    const float takeOffMs = desc_.switch_to_on_air_delay * 1000.0f;
    // Take-off and landing use different limits, so a short bump does not toggle the state. With a
    // delay of 0.2 s every wheel must have been without contact for 200 ms; a single touching
    // wheel, whose time is 0, prevents take-off.
    if (in_air_) {
        in_air_ = !std::all_of(wheel_states_.begin(), wheel_states_.end(),
                               [](const WheelState& w) { return w.time_in_air <= kLandingAirTimeMs; });
    } else {
        in_air_ = !wheel_states_.empty() &&
                  std::all_of(wheel_states_.begin(), wheel_states_.end(),
                              [takeOffMs](const WheelState& w) { return w.time_in_air >= takeOffMs; });
    }
    if (in_air_) {
        const VehicleActorDesc& a = desc_.chassis_onair_actor_desc;
        actor_->setLinearDamping(a.linear_damping);
        actor_->setAngularDamping(a.angular_damping);
        actor_->setMaxAngularVelocity(a.max_angular_velocity);
        return;
    }
    const VehicleActorDesc& a = desc_.chassis_actor_desc;
    // The surface part was computed by updateWheels, which therefore has to run first; it counts
    // on the ground only.
    actor_->setLinearDamping(surface_damping_ + a.linear_damping);
    actor_->setAngularDamping(a.angular_damping);
    // Drift rule: the spin limit follows how far the car moves along its sideways axis.
    const VehicleEngineDesc& e = desc_.engine_desc;
    const PxVec3 v = actor_->getLinearVelocity().getNormalized();
    const PxVec3 side = actor_->getGlobalPose().q.rotate(PxVec3(1.0f, 0.0f, 0.0f));
    // v has unit length, so d is the sideways share of the motion: 0 when driving straight, 1 in a
    // full sideways slide. A standing car has a zero vector and gives 0.
    const float d = std::fabs(v.dot(side));
    const float vmax = a.max_angular_velocity;
    // With points (0.2, 2) and (0.6, 4) and vmax 5, d = 0.1 gives 2 and d = 0.4 gives 3, halfway
    // between. At d = 0.8 the line would reach 5, but w is now 4 and caps it.
    const float w = d > e.max_angular_vs_drift_x_1 ? std::min(vmax, e.max_angular_vs_drift_y_1) : vmax;
    float limit;
    if (d < e.max_angular_vs_drift_x_0) {
        limit = std::min(w, e.max_angular_vs_drift_y_0);
    } else {
        const float span = e.max_angular_vs_drift_x_1 - e.max_angular_vs_drift_x_0;
        const float along = span != 0.0f ? (d - e.max_angular_vs_drift_x_0) / span : 1.0f;
        limit =
            std::min(w, e.max_angular_vs_drift_y_0 + along * (e.max_angular_vs_drift_y_1 - e.max_angular_vs_drift_y_0));
    }
    actor_->setMaxAngularVelocity(std::min(vmax, limit));
}

// PhysX calls this in the middle of a simulation step, possibly on a worker thread, so pose and
// velocity are not written here but left to processContactInfo. The speed tested is the copy from
// the last updateManaged. A car that is slow, tilted by more than about 53 degrees (up.y below
// 0.6) or short of a wheel leaves its contacts to PhysX unchanged.
bool VehiclePhysicModel::OnModifyContact(PhysicContactModify& c) {
    if (!actor_ || !c.contacts) return true;
    const Point3D v = linear_velocity_;
    const PxVec3 up = actor_->getGlobalPose().q.rotate(PxVec3(0.0f, 1.0f, 0.0f));
    if (std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) < kContactHandlingSpeed || up.y < kContactHandlingUpright ||
        !wheel_sim_enabled_ || getNumDisabledWheels() > 0) {
        return true;
    }
    const PxVec3 position = actor_->getGlobalPose().p;
    std::lock_guard<std::mutex> lock(contact_mutex_);
    for (PxU32 i = 0; i < c.contacts->size(); ++i) {
        // The wall does not grab the car; its push-out is the model's.
        c.contacts->setDynamicFriction(i, 0.0f);
        const PxVec3 point = c.contacts->getPoint(i);
        const PxVec3 normal = c.contacts->getNormal(i);
        // The push-out moves the car along the normal, so the normal must point from the obstacle
        // back towards the car: with the car at the origin and a wall at x = 1, the normal (-1, 0,
        // 0) gives -1 and is kept. The first normal that points outward ends the walk through this
        // contact set.
        if ((point - position).dot(normal) > 0.0f) break;
        const float separation = c.contacts->getSeparation(i);
        // Negative separation means penetration; points that are still apart cause no push-out.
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

void VehiclePhysicModel::processContactInfo() {
    std::vector<VehicleContactInfo> infos;
    {
        std::lock_guard<std::mutex> lock(contact_mutex_);
        // Swapping holds the lock only for a moment, so the loop and the contact callback below
        // run without blocking the recording side.
        infos.swap(contact_infos_);
    }
    if (!actor_) return;
    for (VehicleContactInfo& info : infos) {
        const PxVec3 n(info.normal.x, info.normal.y, info.normal.z);
        PxTransform pose = actor_->getGlobalPose();
        // Applied for each stored point, so three points on one wall move the car by 0.12.
        pose.p += n * kPushOut;
        actor_->setGlobalPose(pose);
        const PxVec3 v = actor_->getLinearVelocity();
        const PxVec3 t = v - n * v.dot(n);
        // The velocity along the wall, its vertical part held to no more than the present one, so
        // that a sloping normal cannot throw the car upwards.
        const PxVec3 w(t.x, std::min(t.y, v.y), t.z);
        const PxVec3 r = v - w;
        const float length = w.magnitude();
        // Half of the speed lost into the wall is also taken off the speed along it. With n = (-1,
        // 0, 0) and v = (6, 0, 8), w is (0, 0, 8) and r is (6, 0, 0), so s = 8 - 3 = 5 and the car
        // goes on at (0, 0, 5). A second point with the same normal then finds r = 0 and takes
        // nothing more.
        const float s = length - kReboundShare * r.magnitude();
        // A car stopped dead against the wall keeps no speed, rather than a direction of zero length.
        const PxVec3 next = s > 0.0f && length > 0.0f ? w * (s / length) : PxVec3(0.0f);
        actor_->setLinearVelocity(next);
        info.velocity_change = Point3D(next.x - v.x, next.y - v.y, next.z - v.z);
        if (contact_callback_ && !getActors().empty()) {
            PhysicContact contact;
            contact.own_actor = getActors().front();
            contact.events = kHandledContactEvents;
            // Points into the local list, so it is valid only during the call; a receiver must
            // copy what it wants to keep.
            contact.extra = &info;
            contact_callback_->OnContact(contact);
        }
    }
}

void VehiclePhysicModel::setActorPose(const matrix_t& pose, bool) {
    // Tested before anything is written, so a refused pose leaves the actor and actor_pose_ as
    // they were.
    for (int i = 0; i < 16; ++i) {
        if (std::isnan(pose[i])) {
            LOG_ERROR(Log::PHYSX, "setActorPose: a pose that is not a number is refused");
            return;
        }
    }
    if (!actor_) return;
    actor_->setGlobalPose(transformOf(pose));
    // Read back from the actor, so that actor_pose_ holds the normalized rotation in use and not
    // the matrix passed in.
    actor_pose_ = matrixOf(actor_->getGlobalPose());
}

void VehiclePhysicModel::setFixedPose(bool on) {
    // Stored only on the change from off to on; repeated calls keep the first position instead of
    // following a car that has crept away.
    if (on && !fixed_ && actor_) fixed_pose_ = actor_->getGlobalPose();
    fixed_ = on;
}

float VehiclePhysicModel::getForwardFactor() const {
    const PxVec3 v(linear_velocity_.x, linear_velocity_.y, linear_velocity_.z);
    if (v.magnitude() < kFactorMinSpeed || !actor_) return 0.0f;
    const PxVec3 side = actor_->getGlobalPose().q.rotate(PxVec3(1.0f, 0.0f, 0.0f));
    return std::max(0.0f, -side.dot(v));
}

float VehiclePhysicModel::getReverseFactor() const {
    const PxVec3 v(linear_velocity_.x, linear_velocity_.y, linear_velocity_.z);
    if (v.magnitude() < kFactorMinSpeed || !actor_) return 0.0f;
    const PxVec3 side = actor_->getGlobalPose().q.rotate(PxVec3(1.0f, 0.0f, 0.0f));
    return std::max(0.0f, side.dot(v));
}

// The order matters: contacts come first, so that the pose and velocity read afterwards include
// the push-out; wheels come before damping, and gears before the inputs.
void VehiclePhysicModel::updateManaged(float frameTimeMs) {
    if (!actor_ || !drive_) return;
    processContactInfo();
    if (fixed_) {
        PxTransform pose = actor_->getGlobalPose();
        // Only x and z are held, so the car can still settle on its suspension. Creep of up to
        // 0.005 is tolerated; beyond that the car is put back and its wheels are stopped.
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
    PxVehicleDriveDynData& dyn = drive_->mDriveDynData;
    actor_pose_ = matrixOf(actor_->getGlobalPose());
    const bool kinematic = (actor_->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0;
    // A resting body would otherwise fall asleep in PhysX and drop out of the simulation.
    if (!kinematic && actor_->isSleeping()) actor_->wakeUp();
    updateWheels(frameTimeMs);
    // Steer yaw torque, smoothed while it grows.
    if (!kinematic && !wheel_descs_.empty() && wheel_descs_[0].steer_torque != 0.0f) {
        const float target = wheel_descs_[0].steer_torque * steer_;
        // At 30 ms g is 0.75, so a target of 100 is approached from 0 as 25, then 43.75. The 320
        // ms cap keeps g at about 0.05 or more, so even a very long frame does not jump the whole
        // way. A target that is no larger in size is taken at once.
        if (std::fabs(target) > std::fabs(steer_torque_)) {
            const float g =
                std::pow(kSteerTorqueSmoothing, std::min(frameTimeMs, kSteerTorqueMaxFrameMs) / kSteerTorqueFrameMs);
            steer_torque_ = (1.0f - g) * target + g * steer_torque_;
        } else {
            steer_torque_ = target;
        }
        // The direction comes from steer_, which also scales the torque a second time: a
        // steer_torque of 100 at half steer has the target 50 and, once that is reached, applies
        // 25.
        actor_->addTorque(actor_->getGlobalPose().q.rotate(PxVec3(0.0f, steer_ * std::fabs(steer_torque_), 0.0f)));
    }
    updatePhysicParamters(frameTimeMs);
    if (debug_name_ != NETWORK_DRIVER) {
        updateGearShift(frameTimeMs);
        float accel = 0.0f, brake = 0.0f;
        if (motor_ < 0.0f) {
            // Comes after updateGearShift, so it overrides a neutral chosen there. The drive's
            // accelerator input has no sign, so the size of motor_ is passed and the gear gives
            // the direction.
            dyn.forceGearChange(PxVehicleGearsData::eREVERSE);
            brake = std::max(brake_, 0.0f);
            accel = -motor_;
        } else {
            if (motor_ > 0.0f && dyn.getCurrentGear() == PxVehicleGearsData::eREVERSE) {
                // updateGearShift does not shift up out of reverse, so the car is put in neutral
                // here, from where a later frame can pick first gear.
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
        // Overdrive adds to a factor of one: a torque factor of 0.5 at overdrive_ 1 raises a base
        // of 600 to 900.
        const float peak = (e.overdrive_torque_factor * overdrive_ + 1.0f) * base;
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
    // This copy, not the actor, is what OnModifyContact and the forward and reverse factors read.
    linear_velocity_ = Point3D(v.x, v.y, v.z);
    // The engine's reaction: a change of its speed rolls the chassis about its length.
    engine_speed_change_ = dyn.getEngineRotationSpeed() - engine_speed_;
    // addTorque expects world space, hence the rotation. An engine that gained 2 radians per
    // second since the last update gives a torque of 150 about the car's own z axis.
    actor_->addTorque(
        actor_->getGlobalPose().q.rotate(PxVec3(0.0f, 0.0f, kEngineReactionTorque * engine_speed_change_)));
    engine_speed_ = dyn.getEngineRotationSpeed();
    current_gear_ = dyn.getCurrentGear();
}

void VehiclePhysicModel::OnPhysicSubstep(float seconds) {
    // PhysX accepts no forces on a kinematic body.
    if (!actor_ || (actor_->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC)) return;
    const VehicleActorDesc& d = in_air_ ? desc_.chassis_onair_actor_desc : desc_.chassis_actor_desc;
    const PxVec3 v = actor_->getLinearVelocity();
    if (d.quadratic_damping > 0.0f) {
        // keep is the share of speed left after 30 ms. At speed 20 and a quadratic_damping of 1 it
        // is 1 / 1.4, about 0.714, a loss of 5.7; a 10 ms substep takes a third of that, about
        // 1.9. The velocity-change mode makes the result independent of mass.
        const float keep = 1.0f / (v.magnitudeSquared() * kQuadraticDampingScale * d.quadratic_damping + 1.0f);
        actor_->addForce(v * (keep - 1.0f) * (seconds * kSecondsToMilliseconds / kDampingFrameMs),
                         PxForceMode::eVELOCITY_CHANGE);
    }
    if (d.speed_down_force != 0.0f) {
        const PxVec3 up = actor_->getGlobalPose().q.rotate(PxVec3(0.0f, 1.0f, 0.0f));
        // Presses along the car's own down axis, harder with speed: at speed 20, a factor of 0.5
        // and a 10 ms step it adds 0.1 to the velocity.
        actor_->addForce(-up * (v.magnitude() * d.speed_down_force * seconds), PxForceMode::eVELOCITY_CHANGE);
    }
}
