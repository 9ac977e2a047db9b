/*
 * Simulates wheeled vehicles whose chassis is a Bullet rigid body: suspension, tyres, steering,
 * gearbox, clutch, engine and differential, with graphs of the results. Settings pass through
 * checking setters into sim data objects, and a car's setup copies these and binds the car to its
 * actor. For each frame PxVehicleSuspensionRaycasts stores the ground hits in the cars' dynamic
 * data, and PxVehicleUpdates then turns the hits into contacts, steps wheel, engine and chassis
 * speeds in substeps and writes the outcome to the body, the wheel shapes and the query results.
 * The basis vectors, the update mode and the open state are shared by all vehicles, so the SDK
 * must be opened and given its basis before the first update. A telemetry call wraps the update of
 * one vehicle and keeps a rolling window of samples for the graphs.
 */
#include "PxVehicle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "SceneData.h"

namespace physx {

namespace {
// Upper limit shared by the wheel data, the four-wheel-drive car and the telemetry, so that any
// car which can be allocated can also be recorded.
constexpr PxU32 kMaxWheels = 20;
// Ray results are handed out in blocks of this size, and it is also the number of driven wheels of
// a car, which come first in the wheel order.
constexpr PxU32 kWheelsPerBlock = 4;
constexpr float kPxVehiclePi = 3.14159265f;
// One full turn; the update wraps the rolling angle of a wheel with it.
constexpr float kTwoPi = 2.0f * kPxVehiclePi;
// The lateral slip is an arctangent, so this is the limit of its graph on both sides.
constexpr float kHalfPi = 0.5f * kPxVehiclePi;
// Wheel speed (rad/s) below which a brake acts as a full lock rather than by its torque alone.
constexpr float kBrakeLockSpeed = 0.01f;
// Forward speed (m/s) below which the lateral slip angle stops growing with the sideways speed.
constexpr float kMinLateralSlipDenominator = 0.5f;
// A hit plane seen this edge-on by the suspension line gives no contact.
constexpr float kMinLineAgainstNormal = 1e-3f;
constexpr float kBasisTolerance = 1e-3f;
// Wheel speed (rad/s) a limited-slip differential takes for a slower wheel below it, so that wheels nearly at rest
// do not count as slipping against each other.
constexpr float kBiasMinSpeed = 1.0f;

// Settings shared by all vehicles. A non-null physics pointer marks the SDK as open; up and
// forward are expressed in the chassis frame and are rotated by the actor's pose before use in the
// world.
struct SdkState {
    std::mutex mutex;
    PxPhysics* physics = nullptr;
    PxVec3 up{0.0f, 1.0f, 0.0f};
    PxVec3 forward{0.0f, 0.0f, 1.0f};
    PxVehicleUpdateMode::Enum mode = PxVehicleUpdateMode::eVELOCITY_CHANGE;
};
// The state is built on the first call, and C++ makes that construction safe between threads, so
// it does not depend on the order in which static objects are initialised.
SdkState& sdk() {
    static SdkState state;
    return state;
}

void report(PxErrorCode::Enum code, const char* message) { standin::reportError(code, message); }

bool pxVehicleFinite(float v) { return std::isfinite(v); }
// The finite test is needed beside the comparison, because positive infinity is also greater than
// zero.
bool positive(float v) { return std::isfinite(v) && v > 0.0f; }
bool nonNegative(float v) { return std::isfinite(v) && v >= 0.0f; }

btVector3 pxVehicleBt(const PxVec3& v) { return btVector3(v.x, v.y, v.z); }
PxVec3 pxVehiclePx(const btVector3& v) { return PxVec3(v.x(), v.y(), v.z()); }
btTransform pxVehicleBt(const PxTransform& t) {
    return btTransform(btQuaternion(t.q.x, t.q.y, t.q.z, t.q.w), btVector3(t.p.x, t.p.y, t.p.z));
}

// False for a null actor and for actors that are not rigid dynamics. The type test has to come
// before the cast, since the kinematic flag exists on dynamics alone.
bool pxVehicleIsKinematic(const PxRigidActor* a) {
    return a && a->getType() == PxActorType::eRIGID_DYNAMIC &&
           (static_cast<const PxRigidDynamic*>(a)->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0;
}

// Solves a dense n x n system in place by Gaussian elimination with partial pivoting.
bool solveDense(std::vector<double>& a, std::vector<double>& b, size_t n) {
    for (size_t c = 0; c < n; ++c) {
        // The largest entry of the column becomes the pivot. This keeps the factors below at a
        // magnitude of one or less and so limits the growth of rounding errors.
        size_t pivot = c;
        for (size_t r = c + 1; r < n; ++r) {
            if (std::fabs(a[r * n + c]) > std::fabs(a[pivot * n + c])) pivot = r;
        }
        // A column with no usable pivot counts as singular. By then a and b may be partly
        // overwritten, so a caller must not read b after a false result.
        if (std::fabs(a[pivot * n + c]) < 1e-12) return false;
        if (pivot != c) {
            for (size_t k = 0; k < n; ++k) std::swap(a[c * n + k], a[pivot * n + k]);
            std::swap(b[c], b[pivot]);
        }
        for (size_t r = c + 1; r < n; ++r) {
            const double f = a[r * n + c] / a[c * n + c];
            // A zero factor changes nothing. Undriven wheels share no terms with the engine or
            // other wheels, so this shortcut is often taken.
            if (f == 0.0) continue;
            for (size_t k = c; k < n; ++k) a[r * n + k] -= f * a[c * n + k];
            b[r] -= f * b[c];
        }
    }
    // Back substitution from the last row upwards; each row uses the unknowns already solved after
    // it, and b ends up holding the solution. The decrement inside the condition lets the unsigned
    // counter stop after row zero.
    for (size_t c = n; c-- > 0;) {
        double s = b[c];
        for (size_t k = c + 1; k < n; ++k) s -= a[c * n + k] * b[k];
        b[c] = s / a[c * n + c];
    }
    return true;
}

// Friction factor of the tyre's graph at a longitudinal slip magnitude; the graph starts at zero slip.
float graphFriction(const PxVehicleTireData& t, float slip) {
    const float f0 = t.mFrictionVsSlipGraph[0][1];
    const float s1 = t.mFrictionVsSlipGraph[1][0], f1 = t.mFrictionVsSlipGraph[1][1];
    const float s2 = t.mFrictionVsSlipGraph[2][0], f2 = t.mFrictionVsSlipGraph[2][1];
    if (slip <= 0.0f) return f0;
    // Linear between the points: with (0, 1.0), (0.1, 1.2) and (1.0, 0.8) a slip of 0.05 gives
    // 1.1, and any slip from 1.0 up gives 0.8. Tyre data accepted by isValid has 0 < s1 < s2, so
    // neither division is by zero.
    if (slip < s1) return f0 + (f1 - f0) * slip / s1;
    if (slip < s2) return f1 + (f2 - f1) * (slip - s1) / (s2 - s1);
    return f2;
}

// Moves a wheel shape without taking its actor out of the world.
void placeWheelShape(PxRigidActor& actor, PxU32 index, const PxTransform& pose) {
    // The index is not checked here; updateVehicle compares the mapping with the actor's shape
    // count before it calls.
    PxShape* shape = actor.shapes_[index];
    shape->local_pose_ = pose;
    const auto& seen = actor.bullet_shapes_;
    // bullet_shapes_ lists the shape indices that are present in Bullet's body, so the position
    // found in that list is the child index in the compound, which can differ from the shape
    // index.
    const auto child = std::find(seen.begin(), seen.end(), index);
    // A wheel shape that meets nothing is not in Bullet's body at all.
    if (child == seen.end()) return;
    if (actor.compound_) {
        // The final false leaves the compound's bounds out of date. updateVehicle recalculates
        // them once after the last wheel instead of once per wheel.
        static_cast<btCompoundShape*>(actor.compound_)
            ->updateChildTransform(static_cast<int>(child - seen.begin()), pxVehicleBt(actor.shapePoseInBody(pose)),
                                   false);
    } else {
        // Without a compound there is no child transform to move, so the collision is rebuilt
        // after the new pose has been stored in the shape.
        actor.rebuildCollision();
    }
}
}  // namespace

// Opens the SDK once; a second call before PxCloseVehicleSDK fails and leaves the first physics
// object and the present settings in place.
bool PxInitVehicleSDK(PxPhysics& physics, PxSerializationRegistry*) {
    std::lock_guard<std::mutex> lock(sdk().mutex);
    if (sdk().physics) {
        report(PxErrorCode::eINVALID_OPERATION, "PxInitVehicleSDK: the vehicle SDK is already open");
        return false;
    }
    sdk().physics = &physics;
    // Opening resets the basis and the mode, so PxVehicleSetBasisVectors and
    // PxVehicleSetUpdateMode have to be called after it; what they set earlier is lost here.
    sdk().up = PxVec3(0.0f, 1.0f, 0.0f);
    sdk().forward = PxVec3(0.0f, 0.0f, 1.0f);
    sdk().mode = PxVehicleUpdateMode::eVELOCITY_CHANGE;
    return true;
}
// Clears the physics pointer, which makes PxVehicleUpdates refuse to run. Vehicles are not touched
// and stay with their owners.
void PxCloseVehicleSDK(PxSerializationRegistry*) {
    std::lock_guard<std::mutex> lock(sdk().mutex);
    sdk().physics = nullptr;
}
void PxVehicleSetBasisVectors(const PxVec3& up, const PxVec3& forward) {
    // The sideways axis is computed as up cross forward and is a unit vector only if these two are
    // unit and perpendicular. With the default basis it is (1, 0, 0). A refused pair leaves the
    // former basis in force.
    if (!up.isFinite() || !forward.isFinite() || std::fabs(up.magnitude() - 1.0f) > kBasisTolerance ||
        std::fabs(forward.magnitude() - 1.0f) > kBasisTolerance || std::fabs(up.dot(forward)) > kBasisTolerance) {
        report(PxErrorCode::eINVALID_PARAMETER, "PxVehicleSetBasisVectors: the vectors must be unit and perpendicular");
        return;
    }
    std::lock_guard<std::mutex> lock(sdk().mutex);
    sdk().up = up;
    sdk().forward = forward;
}
// The mode is read once at the start of PxVehicleUpdates, so a change takes effect from the next
// such call.
void PxVehicleSetUpdateMode(PxVehicleUpdateMode::Enum mode) {
    std::lock_guard<std::mutex> lock(sdk().mutex);
    sdk().mode = mode;
}

// Checks.
bool PxVehicleWheelData::isValid() const {
    return positive(mRadius) && positive(mWidth) && positive(mMass) && positive(mMOI) && nonNegative(mDampingRate) &&
           nonNegative(mMaxBrakeTorque) && nonNegative(mMaxHandBrakeTorque) && nonNegative(mMaxSteer) &&
           mMaxSteer < kPxVehiclePi * 0.5f && pxVehicleFinite(mToeAngle);
}
// The sprung mass must be above zero because tyre loads are divided by the rest load built from
// it. Zero travel is allowed in either direction; camberAt then falls back to the camber at rest.
bool PxVehicleSuspensionData::isValid() const {
    return positive(mSpringStrength) && nonNegative(mSpringDamperRate) && nonNegative(mMaxCompression) &&
           nonNegative(mMaxDroop) && positive(mSprungMass) && pxVehicleFinite(mCamberAtRest) &&
           pxVehicleFinite(mCamberAtMaxCompression) && pxVehicleFinite(mCamberAtMaxDroop);
}
// The second and third slip values must rise strictly from zero, since graphFriction divides by
// the gaps between them. The slip of the first point just has to be non-negative, because the
// graph is read as starting at zero.
bool PxVehicleTireData::isValid() const {
    if (!positive(mLatStiffX) || !positive(mLatStiffY) || !positive(mLongitudinalStiffnessPerUnitGravity) ||
        !nonNegative(mCamberStiffnessPerUnitGravity)) {
        return false;
    }
    for (const auto& point : mFrictionVsSlipGraph) {
        if (!nonNegative(point[0]) || !nonNegative(point[1])) return false;
    }
    return mFrictionVsSlipGraph[1][0] > 0.0f && mFrictionVsSlipGraph[2][0] > mFrictionVsSlipGraph[1][0];
}
// The torque curve needs at least one point, with x values that do not fall; equal neighbours
// pass. The top speed must be above zero because engine speeds are divided by it to look up the
// curve and the gear thresholds.
bool PxVehicleEngineData::isValid() const {
    if (mTorqueCurve.getNbDataPairs() == 0 || !positive(mMOI) || !nonNegative(mPeakTorque) || !positive(mMaxOmega) ||
        !nonNegative(mDampingRateFullThrottle) || !nonNegative(mDampingRateZeroThrottleClutchEngaged) ||
        !nonNegative(mDampingRateZeroThrottleClutchDisengaged)) {
        return false;
    }
    for (PxU32 i = 0; i < mTorqueCurve.getNbDataPairs(); ++i) {
        if (!pxVehicleFinite(mTorqueCurve.getX(i)) || !pxVehicleFinite(mTorqueCurve.getY(i))) return false;
        if (i > 0 && mTorqueCurve.getX(i) < mTorqueCurve.getX(i - 1)) return false;
    }
    return true;
}
// At least three ratios are required: reverse, neutral and one forward gear. Neutral must be
// exactly zero because the update recognises an open driveline by a total ratio of zero. Reverse
// may not be positive, and forward ratios must be.
bool PxVehicleGearsData::isValid() const {
    if (mNbRatios < 3 || mNbRatios > eGEARSRATIO_COUNT || !positive(mFinalRatio) || !nonNegative(mSwitchTime)) {
        return false;
    }
    if (!pxVehicleFinite(mRatios[eREVERSE]) || mRatios[eREVERSE] > 0.0f || mRatios[eNEUTRAL] != 0.0f) return false;
    for (PxU32 i = eFIRST; i < mNbRatios; ++i) {
        if (!positive(mRatios[i])) return false;
    }
    return true;
}
// Checks the thresholds of all possible gears, including those beyond the number of ratios the
// car's gearbox really has.
bool PxVehicleAutoBoxData::isValid() const {
    for (PxU32 i = 0; i < PxVehicleGearsData::eGEARSRATIO_COUNT; ++i) {
        if (!nonNegative(mUpRatios[i]) || !nonNegative(mDownRatios[i])) return false;
    }
    return true;
}
// Zero strength is valid and leaves engine and wheels uncoupled in every gear.
bool PxVehicleClutchData::isValid() const { return nonNegative(mStrength); }
// Shares lie between 0 and 1. A bias is a ratio of the faster to the slower speed, so it cannot be
// below 1; the separate finite test refuses infinity, and NaN already fails the comparison.
bool PxVehicleDifferential4WData::isValid() const {
    const auto share = [](float v) { return std::isfinite(v) && v >= 0.0f && v <= 1.0f; };
    return share(mFrontRearSplit) && share(mFrontLeftRightSplit) && share(mRearLeftRightSplit) && mCentreBias >= 1.0f &&
           mFrontBias >= 1.0f && mRearBias >= 1.0f && pxVehicleFinite(mCentreBias) && pxVehicleFinite(mFrontBias) &&
           pxVehicleFinite(mRearBias) && mType < eMAX_NB_DIFF_TYPES;
}
// Zero widths or a zero axle separation pass; steerAngles then leaves out the correction that
// would need them. Accuracy runs from 0 for no correction to 1 for the full geometry.
bool PxVehicleAckermannGeometryData::isValid() const {
    return std::isfinite(mAccuracy) && mAccuracy >= 0.0f && mAccuracy <= 1.0f && nonNegative(mFrontWidth) &&
           nonNegative(mRearWidth) && nonNegative(mAxleSeparation);
}

// Wheels sim data.
PxVehicleWheelsSimData* PxVehicleWheelsSimData::allocate(PxU32 nbWheels) {
    if (nbWheels == 0 || nbWheels > kMaxWheels) {
        report(PxErrorCode::eINVALID_PARAMETER, "PxVehicleWheelsSimData::allocate: 1 to 20 wheels");
        return nullptr;
    }
    // The caller owns the new object and ends it with free. A car's setup copies the data, so the
    // object may be freed once setup has returned.
    auto* data = new PxVehicleWheelsSimData();
    data->nb_wheels_ = nbWheels;
    data->wheels_.resize(nbWheels);
    return data;
}
// Deletes the object itself, so it may be called just on a pointer from allocate. The copy held
// inside a car belongs to the car and must not be freed this way.
void PxVehicleWheelsSimData::free() { delete this; }
// The call argument is the whole message that is reported for a bad index, not merely the name of
// the function.
bool PxVehicleWheelsSimData::checkId(PxU32 id, const char* call) const {
    if (id < nb_wheels_) return true;
    report(PxErrorCode::eINVALID_PARAMETER, call);
    return false;
}
// Changes the stored number alone: the sprung masses of the wheels are not rescaled, and the
// update takes the chassis mass from the actor.
void PxVehicleWheelsSimData::setChassisMass(float mass) {
    if (!positive(mass)) {
        report(PxErrorCode::eINVALID_PARAMETER, "PxVehicleWheelsSimData::setChassisMass: the mass must be positive");
        return;
    }
    chassis_mass_ = mass;
}
// As in the setters that follow, the index and the values are checked before anything is written,
// so a refused call leaves the wheel's former data whole.
void PxVehicleWheelsSimData::setWheelData(PxU32 id, const PxVehicleWheelData& data) {
    if (!checkId(id, "PxVehicleWheelsSimData::setWheelData: no such wheel")) return;
    if (!data.isValid()) {
        report(PxErrorCode::eINVALID_PARAMETER,
               "PxVehicleWheelsSimData::setWheelData: radius, width, mass and inertia must be positive and finite");
        return;
    }
    wheels_[id].wheel = data;
}
void PxVehicleWheelsSimData::setTireData(PxU32 id, const PxVehicleTireData& data) {
    if (!checkId(id, "PxVehicleWheelsSimData::setTireData: no such wheel")) return;
    if (!data.isValid()) {
        report(PxErrorCode::eINVALID_PARAMETER, "PxVehicleWheelsSimData::setTireData: invalid tyre data");
        return;
    }
    wheels_[id].tire = data;
}
void PxVehicleWheelsSimData::setSuspensionData(PxU32 id, const PxVehicleSuspensionData& data) {
    if (!checkId(id, "PxVehicleWheelsSimData::setSuspensionData: no such wheel")) return;
    if (!data.isValid()) {
        report(PxErrorCode::eINVALID_PARAMETER,
               "PxVehicleWheelsSimData::setSuspensionData: spring and sprung mass must be positive and finite");
        return;
    }
    wheels_[id].suspension = data;
}
void PxVehicleWheelsSimData::setSuspTravelDirection(PxU32 id, const PxVec3& dir) {
    if (!checkId(id, "PxVehicleWheelsSimData::setSuspTravelDirection: no such wheel")) return;
    // A zero vector has no direction and could not be normalised below.
    if (!dir.isFinite() || dir.magnitude() <= 0.0f) {
        report(PxErrorCode::eINVALID_PARAMETER, "PxVehicleWheelsSimData::setSuspTravelDirection: invalid direction");
        return;
    }
    // Stored at unit length, because compression, droop and jounce are used as distances along
    // this direction. It points from the chassis towards the road.
    wheels_[id].travel_dir = dir.getNormalized();
}
// The offset is measured in the chassis frame from the centre of mass, not from the actor's
// origin, and gives the wheel centre at zero jounce.
void PxVehicleWheelsSimData::setWheelCentreOffset(PxU32 id, const PxVec3& offset) {
    if (!checkId(id, "PxVehicleWheelsSimData::setWheelCentreOffset: no such wheel")) return;
    if (!offset.isFinite()) {
        report(PxErrorCode::eINVALID_PARAMETER, "PxVehicleWheelsSimData::setWheelCentreOffset: not finite");
        return;
    }
    wheels_[id].centre_offset = offset;
}
// The point is relative to the centre of mass. It affects the torque of the suspension force on
// the chassis, not the size of the force.
void PxVehicleWheelsSimData::setSuspForceAppPointOffset(PxU32 id, const PxVec3& offset) {
    if (!checkId(id, "PxVehicleWheelsSimData::setSuspForceAppPointOffset: no such wheel")) return;
    if (!offset.isFinite()) {
        report(PxErrorCode::eINVALID_PARAMETER, "PxVehicleWheelsSimData::setSuspForceAppPointOffset: not finite");
        return;
    }
    wheels_[id].susp_app_offset = offset;
}
// Also relative to the centre of mass. The nearer its height is to the centre of mass, the less
// sideways tyre forces roll the chassis.
void PxVehicleWheelsSimData::setTireForceAppPointOffset(PxU32 id, const PxVec3& offset) {
    if (!checkId(id, "PxVehicleWheelsSimData::setTireForceAppPointOffset: no such wheel")) return;
    if (!offset.isFinite()) {
        report(PxErrorCode::eINVALID_PARAMETER, "PxVehicleWheelsSimData::setTireForceAppPointOffset: not finite");
        return;
    }
    wheels_[id].tire_app_offset = offset;
}
// Handed to the scene query with this wheel's suspension ray, where the filtering reads it.
void PxVehicleWheelsSimData::setSceneQueryFilterData(PxU32 id, const PxFilterData& data) {
    if (!checkId(id, "PxVehicleWheelsSimData::setSceneQueryFilterData: no such wheel")) return;
    wheels_[id].query_filter = data;
}
void PxVehicleWheelsSimData::setWheelShapeMapping(PxU32 id, PxI32 shapeId) {
    if (!checkId(id, "PxVehicleWheelsSimData::setWheelShapeMapping: no such wheel")) return;
    // All negative values become -1, meaning that no shape follows the wheel. The upper bound
    // cannot be checked here, as the actor is not known; the update compares it with the actor's
    // shape count.
    wheels_[id].shape_mapping = shapeId < 0 ? -1 : shapeId;
}
void PxVehicleWheelsSimData::setSubStepCount(float threshold, PxU32 low, PxU32 high) {
    // A count of zero is refused because the time step is divided by it.
    if (!nonNegative(threshold) || low == 0 || high == 0) {
        report(PxErrorCode::eINVALID_PARAMETER, "PxVehicleWheelsSimData::setSubStepCount: invalid counts");
        return;
    }
    // Forward speeds below the threshold use the low-speed count. With a threshold of 5, counts 3
    // and 1 and a step of 0.03 s, a car at 4 m/s takes three substeps of 0.01 s and one at 6 m/s
    // takes a single step of 0.03 s.
    threshold_speed_ = threshold;
    low_speed_substeps_ = low;
    high_speed_substeps_ = high;
}
// Lower limit for the speed that longitudinal slip is divided by; it keeps the slip finite at
// standstill. With a value of 4, a wheel surface moving at 2 m/s under a standing car has a slip
// of 0.5.
void PxVehicleWheelsSimData::setMinLongSlipDenominator(float value) {
    if (!positive(value)) {
        report(PxErrorCode::eINVALID_PARAMETER, "PxVehicleWheelsSimData::setMinLongSlipDenominator: must be positive");
        return;
    }
    min_long_slip_denominator_ = value;
}
// A disabled wheel keeps its data and its place in the ray results, but it casts no ray, has no
// contact, receives no drive torque and is held at zero speed.
void PxVehicleWheelsSimData::disableWheel(PxU32 id) {
    if (checkId(id, "PxVehicleWheelsSimData::disableWheel: no such wheel")) wheels_[id].disabled = true;
}
void PxVehicleWheelsSimData::enableWheel(PxU32 id) {
    if (checkId(id, "PxVehicleWheelsSimData::enableWheel: no such wheel")) wheels_[id].disabled = false;
}
// An index out of range is reported and answered with false, the same answer as for a running
// wheel.
bool PxVehicleWheelsSimData::getIsWheelDisabled(PxU32 id) const {
    return checkId(id, "PxVehicleWheelsSimData::getIsWheelDisabled: no such wheel") && wheels_[id].disabled;
}

// Drive sim data.
void PxVehicleDriveSimData::setEngineData(const PxVehicleEngineData& engine) {
    if (!engine.isValid()) {
        report(PxErrorCode::eINVALID_PARAMETER, "PxVehicleDriveSimData::setEngineData: invalid engine data");
        return;
    }
    engine_ = engine;
}
// The gear index checks use a count kept in the dynamic data, which setup and setToRestState
// refresh. If the number of gears of a car already set up changes, one of these has to run before
// the new count applies there.
void PxVehicleDriveSimData::setGearsData(const PxVehicleGearsData& gears) {
    if (!gears.isValid()) {
        report(PxErrorCode::eINVALID_PARAMETER, "PxVehicleDriveSimData::setGearsData: invalid gear ratios");
        return;
    }
    gears_ = gears;
}
void PxVehicleDriveSimData::setClutchData(const PxVehicleClutchData& clutch) {
    if (!clutch.isValid()) {
        report(PxErrorCode::eINVALID_PARAMETER, "PxVehicleDriveSimData::setClutchData: invalid clutch strength");
        return;
    }
    clutch_ = clutch;
}
void PxVehicleDriveSimData::setAutoBoxData(const PxVehicleAutoBoxData& autobox) {
    if (!autobox.isValid()) {
        report(PxErrorCode::eINVALID_PARAMETER, "PxVehicleDriveSimData::setAutoBoxData: invalid ratios");
        return;
    }
    autobox_ = autobox;
}
void PxVehicleDriveSimData4W::setDiffData(const PxVehicleDifferential4WData& diff) {
    if (!diff.isValid()) {
        report(PxErrorCode::eINVALID_PARAMETER, "PxVehicleDriveSimData4W::setDiffData: invalid differential");
        return;
    }
    diff_ = diff;
}
void PxVehicleDriveSimData4W::setAckermannGeometryData(const PxVehicleAckermannGeometryData& ackermann) {
    if (!ackermann.isValid()) {
        report(PxErrorCode::eINVALID_PARAMETER, "PxVehicleDriveSimData4W::setAckermannGeometryData: invalid data");
        return;
    }
    ackermann_ = ackermann;
}

// Dynamic data.
void PxVehicleWheelsDynData::setToRestState() {
    for (Wheel& w : wheels_) {
        w.speed = 0.0f;
        w.angle = 0.0f;
        w.steer = 0.0f;
        w.jounce = 0.0f;
        // With no earlier contact the next update gives the damper zero speed, so the jump from
        // the reset jounce to the real one causes no damping force.
        w.had_contact = false;
    }
}
// An invalid index or speed is reported and changes nothing, while the matching getter returns
// zero for a bad index without a report.
void PxVehicleWheelsDynData::setWheelRotationSpeed(PxU32 id, float speed) {
    if (id >= wheels_.size() || !pxVehicleFinite(speed)) {
        report(PxErrorCode::eINVALID_PARAMETER,
               "PxVehicleWheelsDynData::setWheelRotationSpeed: invalid wheel or speed");
        return;
    }
    wheels_[id].speed = speed;
}
float PxVehicleWheelsDynData::getWheelRotationSpeed(PxU32 id) const {
    return id < wheels_.size() ? wheels_[id].speed : 0.0f;
}
// Any finite angle is accepted; the next update brings it back within one turn.
void PxVehicleWheelsDynData::setWheelRotationAngle(PxU32 id, float angle) {
    if (id >= wheels_.size() || !pxVehicleFinite(angle)) {
        report(PxErrorCode::eINVALID_PARAMETER,
               "PxVehicleWheelsDynData::setWheelRotationAngle: invalid wheel or angle");
        return;
    }
    wheels_[id].angle = angle;
}
float PxVehicleWheelsDynData::getWheelRotationAngle(PxU32 id) const {
    return id < wheels_.size() ? wheels_[id].angle : 0.0f;
}

// Leaves the car in neutral with no gear change under way. The choice of automatic gears and the
// gear count are not reset here.
void PxVehicleDriveDynData::setToRestState() {
    for (float& a : analog_) a = 0.0f;
    gear_up_ = gear_down_ = false;
    current_gear_ = target_gear_ = PxVehicleGearsData::eNEUTRAL;
    engine_speed_ = 0.0f;
    switch_time_ = 0.0f;
    autobox_time_ = 0.0f;
}
void PxVehicleDriveDynData::setAnalogInput(PxU32 type, float value) {
    if (type >= PxVehicleDrive4WControl::eMAX_NB_DRIVE4W_ANALOG_INPUTS || !pxVehicleFinite(value)) {
        report(PxErrorCode::eINVALID_PARAMETER, "PxVehicleDriveDynData::setAnalogInput: invalid input");
        return;
    }
    // Inputs have no negative half, which is why steering uses separate left and right inputs
    // whose difference the update takes.
    analog_[type] = std::clamp(value, 0.0f, 1.0f);
}
float PxVehicleDriveDynData::getAnalogInput(PxU32 type) const {
    return type < PxVehicleDrive4WControl::eMAX_NB_DRIVE4W_ANALOG_INPUTS ? analog_[type] : 0.0f;
}
void PxVehicleDriveDynData::forceGearChange(PxU32 gear) {
    if (gear >= nb_gears_) {
        report(PxErrorCode::eINVALID_PARAMETER, "PxVehicleDriveDynData::forceGearChange: no such gear");
        return;
    }
    // Setting both gears together skips the switch time, so the driveline is never opened for this
    // change.
    current_gear_ = target_gear_ = gear;
    switch_time_ = 0.0f;
}
void PxVehicleDriveDynData::startGearChange(PxU32 gear) {
    if (gear >= nb_gears_) {
        report(PxErrorCode::eINVALID_PARAMETER, "PxVehicleDriveDynData::startGearChange: no such gear");
        return;
    }
    // Sets the goal alone; updateGears makes the change once the switch time has passed, and until
    // then no torque reaches the wheels. Asking for the present gear cancels a change under way.
    target_gear_ = gear;
}

// Vehicles.
float PxVehicleWheels::computeForwardSpeed() const {
    if (!actor_) return 0.0f;
    const PxTransform pose = actor_->getGlobalPose();
    // Signed projection on the chassis's forward axis, so driving backwards gives a negative
    // speed.
    return actor_->getLinearVelocity().dot(pose.q.rotate(sdk().forward));
}
float PxVehicleWheels::computeSidewaysSpeed() const {
    if (!actor_) return 0.0f;
    const PxTransform pose = actor_->getGlobalPose();
    // Positive towards up cross forward, which is the chassis's x axis in the default basis.
    return actor_->getLinearVelocity().dot(pose.q.rotate(sdk().up.cross(sdk().forward)));
}

// The wheel count is fixed here and setup must be given exactly that many wheels. Until setup
// succeeds the car has no actor, and PxVehicleUpdates skips it with a report.
PxVehicleDrive4W* PxVehicleDrive4W::allocate(PxU32 nbWheels) {
    if (nbWheels < kWheelsPerBlock || nbWheels > kMaxWheels) {
        report(PxErrorCode::eINVALID_PARAMETER, "PxVehicleDrive4W::allocate: a four-wheel drive has 4 to 20 wheels");
        return nullptr;
    }
    auto* v = new PxVehicleDrive4W();
    v->allocated_wheels_ = nbWheels;
    return v;
}
void PxVehicleDrive4W::free() { delete this; }
bool PxVehicleDrive4W::setup(PxPhysics* physics, PxRigidDynamic* vehActor, const PxVehicleWheelsSimData& wheelsData,
                             const PxVehicleDriveSimData4W& driveData, PxU32 nbNonDrivenWheels) {
    if (!physics || !vehActor) {
        report(PxErrorCode::eINVALID_PARAMETER, "PxVehicleDrive4W::setup: no physics or no actor");
        return false;
    }
    // The driven wheels are the first four, so a six-wheeled car needs sim data for six wheels and
    // a non-driven count of 2.
    if (wheelsData.getNbWheels() != allocated_wheels_ || allocated_wheels_ != kWheelsPerBlock + nbNonDrivenWheels) {
        report(PxErrorCode::eINVALID_PARAMETER,
               "PxVehicleDrive4W::setup: the wheels must be the four driven wheels and the non-driven ones");
        return false;
    }
    // From here on nothing fails, so an unsuccessful setup leaves the car as it was. The actor is
    // kept by pointer and has to outlive its use by the car; both sets of sim data are copied.
    actor_ = vehActor;
    type_ = PxVehicleTypes::eDRIVE4W;
    nb_non_driven_ = nbNonDrivenWheels;
    mWheelsSimData = wheelsData;
    mDriveSimData = driveData;
    mWheelsDynData.wheels_.assign(allocated_wheels_, PxVehicleWheelsDynData::Wheel());
    mDriveDynData.nb_gears_ = driveData.getGearsData().mNbRatios;
    // Hits of an earlier actor must not be used, so the wheels count as airborne until the
    // suspension rays have been cast again.
    raycast_done_ = false;
    setToRestState();
    return true;
}
void PxVehicleDrive4W::setToRestState() {
    mWheelsDynData.setToRestState();
    mDriveDynData.setToRestState();
    // Reads the gear count again, so that the checks in the gear change calls follow gear data
    // changed since setup.
    mDriveDynData.nb_gears_ = mDriveSimData.getGearsData().mNbRatios;
}

// Friction pairs.
PxVehicleDrivableSurfaceToTireFrictionPairs* PxVehicleDrivableSurfaceToTireFrictionPairs::allocate(
    PxU32 maxNbTireTypes, PxU32 maxNbSurfaceTypes) {
    if (maxNbTireTypes == 0 || maxNbSurfaceTypes == 0 || maxNbSurfaceTypes > eMAX_NB_SURFACE_TYPES) {
        report(PxErrorCode::eINVALID_PARAMETER,
               "PxVehicleDrivableSurfaceToTireFrictionPairs::allocate: 1 or more tyre types, 1 to 256 surface types");
        return nullptr;
    }
    auto* p = new PxVehicleDrivableSurfaceToTireFrictionPairs();
    // These are upper limits for setup, which may be called with fewer types and which creates the
    // friction table itself.
    p->max_tire_types_ = maxNbTireTypes;
    p->max_surface_types_ = maxNbSurfaceTypes;
    return p;
}
void PxVehicleDrivableSurfaceToTireFrictionPairs::setup(PxU32 nbTireTypes, PxU32 nbSurfaceTypes,
                                                        const PxMaterial** materials,
                                                        const PxVehicleDrivableSurfaceType* types) {
    if (nbTireTypes > max_tire_types_ || nbSurfaceTypes > max_surface_types_ || !materials || !types) {
        report(PxErrorCode::eINVALID_PARAMETER,
               "PxVehicleDrivableSurfaceToTireFrictionPairs::setup: more types than allocated, or no materials");
        return;
    }
    // All entries are checked before any member changes, so a bad entry leaves the former table
    // intact. A type must be below the number of surface types because it becomes a row of the
    // table.
    for (PxU32 i = 0; i < nbSurfaceTypes; ++i) {
        if (!materials[i] || types[i].mType >= nbSurfaceTypes) {
            report(PxErrorCode::eINVALID_PARAMETER,
                   "PxVehicleDrivableSurfaceToTireFrictionPairs::setup: a missing material or a type out of range");
            return;
        }
    }
    nb_tire_types_ = nbTireTypes;
    nb_surface_types_ = nbSurfaceTypes;
    // The materials are kept as pointers and compared by address in getSurfaceType.
    materials_.assign(materials, materials + nbSurfaceTypes);
    surface_types_.clear();
    for (PxU32 i = 0; i < nbSurfaceTypes; ++i) surface_types_.push_back(types[i].mType);
    // All pairs start with a friction of 1. Values from setTypePairFriction must therefore be set
    // after this call, and a further setup discards them.
    friction_.assign(static_cast<size_t>(nbTireTypes) * nbSurfaceTypes, 1.0f);
}
void PxVehicleDrivableSurfaceToTireFrictionPairs::release() { delete this; }
void PxVehicleDrivableSurfaceToTireFrictionPairs::setTypePairFriction(PxU32 surfaceType, PxU32 tireType, float value) {
    if (surfaceType >= nb_surface_types_ || tireType >= nb_tire_types_ || !nonNegative(value)) {
        report(PxErrorCode::eINVALID_PARAMETER,
               "PxVehicleDrivableSurfaceToTireFrictionPairs::setTypePairFriction: type out of range or bad value");
        return;
    }
    // One row per surface with one entry per tyre type: with 3 tyre types, surface 2 and tyre 1
    // are at index 2 * 3 + 1 = 7.
    friction_[static_cast<size_t>(surfaceType) * nb_tire_types_ + tireType] = value;
}
float PxVehicleDrivableSurfaceToTireFrictionPairs::getTypePairFriction(PxU32 surfaceType, PxU32 tireType) const {
    // Types outside the table give zero, which means no grip, and nothing is reported.
    if (surfaceType >= nb_surface_types_ || tireType >= nb_tire_types_) return 0.0f;
    return friction_[static_cast<size_t>(surfaceType) * nb_tire_types_ + tireType];
}
PxU32 PxVehicleDrivableSurfaceToTireFrictionPairs::getSurfaceType(const PxMaterial* material) const {
    for (size_t i = 0; i < materials_.size(); ++i) {
        // The first match wins if a material was listed twice. A material that was not listed, or
        // a null one, falls through to surface type 0.
        if (materials_[i] == material) return surface_types_[i];
    }
    return 0;
}

// Suspension rays.
void PxVehicleSuspensionRaycasts(PxBatchQuery* batchQuery, PxU32 nbVehicles, PxVehicleWheels** vehicles,
                                 PxU32 nbSceneQueryResults, PxRaycastQueryResult* sceneQueryResults,
                                 const bool* vehiclesToRaycast) {
    if (!batchQuery || (nbVehicles > 0 && !vehicles) || (nbSceneQueryResults > 0 && !sceneQueryResults)) {
        report(PxErrorCode::eINVALID_PARAMETER, "PxVehicleSuspensionRaycasts: missing batch query or buffers");
        return;
    }
    // The batch writes into the buffer it was created with, while the code below reads the array
    // it was given. The two must be the same memory, with room for the number of results stated.
    if (batchQuery->getUserMemory().userRaycastResultBuffer != sceneQueryResults ||
        batchQuery->getUserMemory().raycastResultBufferSize < nbSceneQueryResults) {
        report(PxErrorCode::eINVALID_PARAMETER,
               "PxVehicleSuspensionRaycasts: the results must be the batch query's own result buffer");
        return;
    }
    // One ray to be cast: its wheel and the place in the result buffer where the caller expects
    // its result.
    struct Cast {
        PxVehicleWheels* vehicle;
        PxU32 wheel;
        PxU32 result;
    };
    std::vector<Cast> casts;
    PxU32 next = 0;
    bool shortage = false;
    for (PxU32 v = 0; v < nbVehicles; ++v) {
        PxVehicleWheels* vehicle = vehicles[v];
        // A vehicle skipped here or by the selection takes up no results and keeps the hits of its
        // last cast, which the update then uses again.
        if (!vehicle || !vehicle->actor_) continue;
        if (vehiclesToRaycast && !vehiclesToRaycast[v]) continue;
        const PxVehicleWheelsSimData& sim = vehicle->mWheelsSimData;
        const PxU32 n = sim.getNbWheels();
        // Rounds up to whole blocks: 6 wheels give (6 + 3) / 4 = 2 blocks, so they occupy 8
        // results and leave two of them empty.
        const PxU32 blocks = (n + kWheelsPerBlock - 1) / kWheelsPerBlock;
        for (PxU32 block = 0; block < blocks; ++block) {
            if (next + kWheelsPerBlock > nbSceneQueryResults) {
                shortage = true;
                // Wheels without room for a result are marked as hitting nothing, so no old hit is
                // used for them. Blocks of the same vehicle that did fit are still cast, and since
                // next stays where it is, later vehicles run short too.
                for (PxU32 w = block * kWheelsPerBlock; w < n; ++w) vehicle->mWheelsDynData.wheels_[w].has_hit = false;
                break;
            }
            for (PxU32 k = 0; k < kWheelsPerBlock; ++k) {
                const PxU32 w = block * kWheelsPerBlock + k;
                if (w >= n) break;
                // A disabled wheel leaves a gap in its block, so the results of the wheels after
                // it keep their places.
                if (sim.wheels_[w].disabled) {
                    vehicle->mWheelsDynData.wheels_[w].has_hit = false;
                    continue;
                }
                casts.push_back(Cast{vehicle, w, next + k});
            }
            next += kWheelsPerBlock;
        }
        // Also set after a shortage, because the wheels that were left out have been marked as
        // having no hit.
        vehicle->raycast_done_ = true;
    }
    if (shortage) {
        report(PxErrorCode::eINVALID_PARAMETER,
               "PxVehicleSuspensionRaycasts: not enough results for all wheels; the others cast no ray");
    }
    // The batch fills its buffer in cast order, so the casts are issued in result order with gaps kept empty.
    PxU32 issued = 0;
    std::vector<PxU32> slotOfCast(casts.size());
    for (size_t c = 0; c < casts.size(); ++c) {
        const Cast& cast = casts[c];
        const PxVehicleWheelsSimData::Wheel& data = cast.vehicle->mWheelsSimData.wheels_[cast.wheel];
        const PxTransform pose = cast.vehicle->actor_->getGlobalPose();
        // The wheel offsets are relative to the centre of mass, so the ray is built from its
        // position in the world.
        const PxVec3 com = pose.transform(cast.vehicle->actor_->getCMassLocalPose().p);
        const PxVec3 dir = pose.q.rotate(data.travel_dir);
        // The line starts where the wheel centre would be at full compression and reaches the
        // tyre's lowest point at full droop. With compression 0.1, droop 0.2 and radius 0.35 it
        // starts 0.1 above the rest centre and is 0.65 long.
        const PxVec3 start = com + pose.q.rotate(data.centre_offset) - dir * data.suspension.mMaxCompression;
        const float length = data.suspension.mMaxCompression + data.suspension.mMaxDroop + data.wheel.mRadius;
        // No touching hits are requested, so the blocking hit is the one used. The prefilter flag
        // lets the batch's filter decide which shapes count, for example to leave out the car's
        // own.
        batchQuery->raycast(start, dir, length, 0, PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE,
                            PxQueryFilterData(data.query_filter,
                                              PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER),
                            nullptr);
        slotOfCast[c] = issued++;
    }
    batchQuery->execute();
    // Results sit packed at the front; move them to their blocks, last first.
    for (size_t c = casts.size(); c-- > 0;) {
        // A target is at or after its source, so going backwards never overwrites a result still
        // to be moved. Two cars of three wheels have targets 0, 1, 2, 4, 5, 6 and sources 0 to 5:
        // 5 moves to 6, then 4 to 5, then 3 to 4.
        if (slotOfCast[c] != casts[c].result) sceneQueryResults[casts[c].result] = sceneQueryResults[slotOfCast[c]];
    }
    for (const Cast& cast : casts) {
        const PxRaycastQueryResult& r = sceneQueryResults[cast.result];
        PxVehicleWheelsDynData::Wheel& dyn = cast.vehicle->mWheelsDynData.wheels_[cast.wheel];
        // The hit is copied into the car, so the update does not need the query buffer.
        dyn.has_hit = r.hasBlock;
        if (r.hasBlock) {
            dyn.hit_point = r.block.position;
            dyn.hit_normal = r.block.normal;
            // Kept as plain pointers until the next cast. The hit actor and shape must stay alive
            // for as long as updates use this hit.
            dyn.hit_actor = r.block.actor;
            dyn.hit_shape = r.block.shape;
        } else {
            dyn.hit_actor = nullptr;
            dyn.hit_shape = nullptr;
        }
    }
}

// The update.
namespace {
// Working data of one wheel during one update. The contact geometry is filled in once, while load,
// slip and forces are replaced in each substep, so the values reported at the end are those of the
// last substep.
struct WheelStep {
    bool contact = false;
    PxVec3 centre, dir, lineStart;
    float lineLength = 0.0f;
    // Travel from the rest position: positive when the spring is compressed, negative when the
    // wheel hangs lower.
    float jounce = 0.0f;
    PxVec3 point, normal;
    // Unit vectors in the contact plane along and across the steered wheel; tyre forces are
    // expressed along these two.
    PxVec3 longDir, latDir;
    PxVec3 groundVelocity;
    // The part of the spring force that presses on the road along its normal; friction limits are
    // derived from this and not from springForce.
    float load = 0.0f;
    float springForce = 0.0f;
    // Final factor, the product of pairFriction and the tyre's slip graph.
    float friction = 0.0f;
    float pairFriction = 0.0f;
    // This value marks a wheel that has no surface; the query results report it for wheels in the
    // air.
    PxU32 surface = 0xFFFFFFFFu;
    const PxMaterial* material = nullptr;
    float steer = 0.0f;
    float longSlip = 0.0f, latSlip = 0.0f;
    float vLong = 0.0f, vLat = 0.0f;
    float jounceSpeed = 0.0f;
    float fx = 0.0f, fy = 0.0f;
    float camber = 0.0f;
    float side = 1.0f;  // +1 for a wheel on the sideways axis' side of the chassis, -1 on the other
};

// Sideways force of a leaned tyre, towards the side its top leans to, growing with the load.
float camberThrust(const PxVehicleWheelsSimData::Wheel& data, const WheelStep& s, float g) {
    if (s.camber == 0.0f) return 0.0f;
    const float restLoad = data.suspension.mSprungMass * g;
    // Proportional to lean and to load relative to rest: with stiffness 1000, g 10, camber 0.02
    // and twice the rest load the thrust is 400. The side factor mirrors it, so equal cambers on
    // the two sides push in opposite directions.
    return s.side * data.tire.mCamberStiffnessPerUnitGravity * g * s.camber * (s.load / restLoad);
}

PxVec3 pointVelocity(const PxRigidActor* actor, const PxVec3& point) {
    // Static ground, or no actor at all, counts as standing still.
    if (!actor || actor->getType() != PxActorType::eRIGID_DYNAMIC) return PxVec3(0.0f);
    const btRigidBody* b = actor->body_;
    // Bullet expects the point as an offset from the body's centre of mass, in world orientation,
    // and adds the part due to rotation.
    return pxVehiclePx(b->getVelocityInLocalPoint(pxVehicleBt(point) - b->getCenterOfMassPosition()));
}

// Steer angles of the wheels, with the Ackermann correction on the two front wheels.
void steerAngles(const PxVehicleDrive4W& car, float steerInput, std::vector<float>& steer) {
    const PxVehicleWheelsSimData& sim = car.mWheelsSimData;
    const PxU32 n = sim.getNbWheels();
    steer.assign(n, 0.0f);
    for (PxU32 i = 0; i < n; ++i) steer[i] = steerInput * sim.wheels_[i].wheel.mMaxSteer;
    const PxVehicleAckermannGeometryData& ack = car.mDriveSimData.getAckermannGeometryData();
    const float base = steer[PxVehicleDrive4WWheelOrder::eFRONT_LEFT];
    // An almost straight wheel is skipped because the turn radius would tend to infinity. Front
    // wheels with different steer limits keep their own angles, as there is no common base angle
    // to correct.
    if (ack.mAccuracy > 0.0f && ack.mAxleSeparation > 0.0f && ack.mFrontWidth > 0.0f && std::fabs(base) > 1e-6f &&
        steer[PxVehicleDrive4WWheelOrder::eFRONT_RIGHT] == base) {
        // The turn's centre lies on the rear axle's line; the inner wheel turns further.
        const float radius = ack.mAxleSeparation / std::tan(std::fabs(base));
        // With separation 2.5, width 1.5 and a base of 0.4 rad the radius is about 5.91, the inner
        // angle 0.451 and the outer 0.359. The lower bound keeps the inner angle below a quarter
        // turn when the turn's centre would fall inside the front track.
        const float inner = std::atan(ack.mAxleSeparation / std::max(radius - 0.5f * ack.mFrontWidth, 1e-3f));
        const float outer = std::atan(ack.mAxleSeparation / (radius + 0.5f * ack.mFrontWidth));
        const float sign = base > 0.0f ? 1.0f : -1.0f;
        // A positive angle turns towards the side where the sideways axis points.
        const PxU32 leftSide = sim.wheels_[PxVehicleDrive4WWheelOrder::eFRONT_LEFT].centre_offset.x >
                                       sim.wheels_[PxVehicleDrive4WWheelOrder::eFRONT_RIGHT].centre_offset.x
                                   ? PxVehicleDrive4WWheelOrder::eFRONT_LEFT
                                   : PxVehicleDrive4WWheelOrder::eFRONT_RIGHT;
        const PxU32 rightSide = leftSide == PxVehicleDrive4WWheelOrder::eFRONT_LEFT
                                    ? PxVehicleDrive4WWheelOrder::eFRONT_RIGHT
                                    : PxVehicleDrive4WWheelOrder::eFRONT_LEFT;
        // The sides were found from the wheels' x offsets and not from their indices, so the inner
        // wheel is right even if the two front wheels are placed the other way round.
        const PxU32 innerWheel = base > 0.0f ? leftSide : rightSide;
        const PxU32 outerWheel = base > 0.0f ? rightSide : leftSide;
        // Accuracy blends between the plain and the geometric angle: at 0.5 the base of 0.4 with
        // an inner angle of 0.451 gives 0.4255. The sign is put back because the geometry used the
        // magnitude of the base.
        steer[innerWheel] = base + ack.mAccuracy * (sign * inner - base);
        steer[outerWheel] = base + ack.mAccuracy * (sign * outer - base);
    }
    // Toe comes last. Added earlier, opposite toe on the front wheels would make their angles
    // unequal and switch the correction off.
    for (PxU32 i = 0; i < n; ++i) steer[i] += sim.wheels_[i].wheel.mToeAngle;
}

// One limited-slip pair: while the faster wheel turns no more than bias times the slower one the pair keeps its
// split; beyond that the faster wheel's share passes to the slower one, the whole of it at twice the bias.
void biasPair(float speedA, float speedB, float bias, float& shareA, float& shareB) {
    const float a = std::fabs(speedA), b = std::fabs(speedB);
    // The floor on the slower speed also prevents a division by zero: at speeds 1.2 and 0 with a
    // bias of 1.5 nothing is moved.
    const float fast = std::max(a, b), slow = std::max(std::min(a, b), kBiasMinSpeed);
    if (fast <= bias * slow) return;
    // Speeds 20 and 10 at bias 1.5 give (2 - 1.5) / 1.5 = 1/3, so two shares of 0.25 become about
    // 0.167 and 0.333. What one side loses the other gains, so the sum is kept.
    const float moved = std::min((fast / slow - bias) / bias, 1.0f);
    float& fastShare = a >= b ? shareA : shareB;
    float& slowShare = a >= b ? shareB : shareA;
    const float given = fastShare * moved;
    fastShare -= given;
    slowShare += given;
}

bool isLimitedSlip(PxU32 type) {
    return type == PxVehicleDifferential4WData::eDIFF_TYPE_LS_4WD ||
           type == PxVehicleDifferential4WData::eDIFF_TYPE_LS_FRONTWD ||
           type == PxVehicleDifferential4WData::eDIFF_TYPE_LS_REARWD;
}

// Torque shares of the four driven wheels at the wheels' present speeds.
void driveSplits(const PxVehicleDrive4W& car, std::vector<float>& split) {
    // Called at the start of each substep, because the limited-slip types depend on wheel speeds
    // that the previous substep changed.
    const PxVehicleWheelsSimData& sim = car.mWheelsSimData;
    split.assign(sim.getNbWheels(), 0.0f);
    const PxVehicleDifferential4WData& d = car.mDriveSimData.getDiffData();
    // Four-wheel-drive types keep this split between the axles; the single-axle types replace it
    // by 1 or 0 below.
    float front = d.mFrontRearSplit;
    switch (d.mType) {
    case PxVehicleDifferential4WData::eDIFF_TYPE_LS_FRONTWD:
    case PxVehicleDifferential4WData::eDIFF_TYPE_OPEN_FRONTWD: front = 1.0f; break;
    case PxVehicleDifferential4WData::eDIFF_TYPE_LS_REARWD:
    case PxVehicleDifferential4WData::eDIFF_TYPE_OPEN_REARWD: front = 0.0f; break;
    default: break;
    }
    split[PxVehicleDrive4WWheelOrder::eFRONT_LEFT] = front * d.mFrontLeftRightSplit;
    split[PxVehicleDrive4WWheelOrder::eFRONT_RIGHT] = front * (1.0f - d.mFrontLeftRightSplit);
    split[PxVehicleDrive4WWheelOrder::eREAR_LEFT] = (1.0f - front) * d.mRearLeftRightSplit;
    split[PxVehicleDrive4WWheelOrder::eREAR_RIGHT] = (1.0f - front) * (1.0f - d.mRearLeftRightSplit);
    for (PxU32 i = 0; i < kWheelsPerBlock; ++i) {
        // The share of a disabled wheel is dropped and not given to the others, so the shares can
        // add up to less than 1.
        if (sim.wheels_[i].disabled) split[i] = 0.0f;
    }
    if (!isLimitedSlip(d.mType)) return;
    using Order = PxVehicleDrive4WWheelOrder;
    const PxVehicleWheelsDynData& dyn = car.mWheelsDynData;
    const auto speed = [&](PxU32 i) { return std::fabs(dyn.wheels_[i].speed); };
    const auto enabled = [&](PxU32 i) { return !sim.wheels_[i].disabled; };
    // The centre first, between the axles' mean speeds; then each axle between its wheels.
    float frontShare = split[Order::eFRONT_LEFT] + split[Order::eFRONT_RIGHT];
    float rearShare = split[Order::eREAR_LEFT] + split[Order::eREAR_RIGHT];
    // With one axle undriven there is nothing to balance at the centre, and the divisions by the
    // former shares below need both to be above zero.
    if (frontShare > 0.0f && rearShare > 0.0f) {
        const float before[2] = {frontShare, rearShare};
        // An axle's speed is the mean of its running wheels; a disabled wheel stands still and would not count.
        const auto axleSpeed = [&](PxU32 l, PxU32 r) {
            const int running = (enabled(l) ? 1 : 0) + (enabled(r) ? 1 : 0);
            return running ? ((enabled(l) ? speed(l) : 0.0f) + (enabled(r) ? speed(r) : 0.0f)) / running : 0.0f;
        };
        biasPair(axleSpeed(Order::eFRONT_LEFT, Order::eFRONT_RIGHT), axleSpeed(Order::eREAR_LEFT, Order::eREAR_RIGHT),
                 d.mCentreBias, frontShare, rearShare);
        // Scaling both wheels by the same ratio passes on the centre's shift without changing the
        // split between left and right.
        split[Order::eFRONT_LEFT] *= frontShare / before[0];
        split[Order::eFRONT_RIGHT] *= frontShare / before[0];
        split[Order::eREAR_LEFT] *= rearShare / before[1];
        split[Order::eREAR_RIGHT] *= rearShare / before[1];
    }
    // An axle with a disabled wheel is left alone: that wheel stands still, would count as the
    // slower one and would draw torque to itself.
    if (enabled(Order::eFRONT_LEFT) && enabled(Order::eFRONT_RIGHT)) {
        biasPair(speed(Order::eFRONT_LEFT), speed(Order::eFRONT_RIGHT), d.mFrontBias, split[Order::eFRONT_LEFT],
                 split[Order::eFRONT_RIGHT]);
    }
    if (enabled(Order::eREAR_LEFT) && enabled(Order::eREAR_RIGHT)) {
        biasPair(speed(Order::eREAR_LEFT), speed(Order::eREAR_RIGHT), d.mRearBias, split[Order::eREAR_LEFT],
                 split[Order::eREAR_RIGHT]);
    }
}

// Camber of a wheel at a jounce: the rest value at zero, moving linearly to the value at full compression or droop.
float camberAt(const PxVehicleSuspensionData& s, float jounce) {
    // With 0 at rest, -0.05 at full compression and a travel of 0.1, a jounce of 0.05 gives
    // -0.025. Zero travel has no slope to follow and yields the rest value, which also avoids
    // dividing by zero.
    if (jounce >= 0.0f) {
        return s.mMaxCompression > 0.0f ? s.mCamberAtRest + (s.mCamberAtMaxCompression - s.mCamberAtRest) *
                                                                std::min(jounce / s.mMaxCompression, 1.0f)
                                        : s.mCamberAtRest;
    }
    return s.mMaxDroop > 0.0f
               ? s.mCamberAtRest + (s.mCamberAtMaxDroop - s.mCamberAtRest) * std::min(-jounce / s.mMaxDroop, 1.0f)
               : s.mCamberAtRest;
}

// Gear changes of one update: a switch under way, the digital shift inputs and the automatic box.
void updateGears(PxVehicleDrive4W& car, float dt) {
    PxVehicleDriveDynData& dyn = car.mDriveDynData;
    const PxVehicleGearsData& gears = car.mDriveSimData.getGearsData();
    const PxVehicleAutoBoxData& box = car.mDriveSimData.getAutoBoxData();
    const PxVehicleEngineData& engine = car.mDriveSimData.getEngineData();
    // A change under way blocks all other gear logic. With a switch time of 0.5 s and steps of
    // 0.125 s, the gear engages in the fourth update that counts time; a switch time of zero still
    // needs one such update.
    if (dyn.current_gear_ != dyn.target_gear_) {
        dyn.switch_time_ += dt;
        if (dyn.switch_time_ >= gears.mSwitchTime) {
            dyn.current_gear_ = dyn.target_gear_;
            dyn.switch_time_ = 0.0f;
            dyn.autobox_time_ = 0.0f;
        }
        return;
    }
    dyn.switch_time_ = 0.0f;
    // Up is tested before down and wins if both are set. The flags are not cleared here, so an
    // input left on moves one gear further after each completed change.
    if (dyn.gear_up_ && dyn.current_gear_ + 1 < gears.mNbRatios) {
        dyn.target_gear_ = dyn.current_gear_ + 1;
        return;
    }
    if (dyn.gear_down_ && dyn.current_gear_ > PxVehicleGearsData::eREVERSE) {
        dyn.target_gear_ = dyn.current_gear_ - 1;
        return;
    }
    if (!dyn.use_auto_gears_) return;
    // Time since the last completed change or automatic shift, compared with the latency below so
    // that the box does not hunt between two gears.
    dyn.autobox_time_ += dt;
    const float ratio = dyn.engine_speed_ / engine.mMaxOmega;
    const PxU32 g = dyn.current_gear_;
    // The automatic box does not leave reverse; that takes a shift input or a gear change call.
    if (g == PxVehicleGearsData::eREVERSE) return;
    if (g == PxVehicleGearsData::eNEUTRAL) {
        // Leaving neutral depends on engine speed alone and does not wait for the latency.
        if (ratio > box.getUpRatios(PxVehicleGearsData::eNEUTRAL)) dyn.target_gear_ = PxVehicleGearsData::eFIRST;
        return;
    }
    if (dyn.autobox_time_ < box.getLatency()) return;
    // With an up ratio of 0.65 and a top speed of 600 rad/s the box shifts up above 390 rad/s. The
    // down branch stops at first gear, so the box does not drop into neutral by itself.
    if (ratio > box.getUpRatios(g) && g + 1 < gears.mNbRatios) {
        dyn.target_gear_ = g + 1;
        dyn.autobox_time_ = 0.0f;
    } else if (ratio < box.getDownRatios(g) && g > PxVehicleGearsData::eFIRST) {
        dyn.target_gear_ = g - 1;
        dyn.autobox_time_ = 0.0f;
    }
}

// Advances one car by dt: gears and steering, contact geometry once, then substeps that each
// compute linearised tyre forces, solve for the new engine and wheel speeds and apply the
// resulting forces, and finally the write-back. Basis and mode come as arguments because the
// caller has read them under the lock.
void updateVehicle(PxVehicleDrive4W& car, float dt, const PxVec3& gravity,
                   const PxVehicleDrivableSurfaceToTireFrictionPairs& pairs, PxVehicleWheelQueryResult* query,
                   const PxVec3& up, const PxVec3& forward, PxVehicleUpdateMode::Enum mode) {
    PxRigidDynamic* actor = car.actor_;
    if (!actor) return;
    PxVehicleWheelsSimData& sim = car.mWheelsSimData;
    PxVehicleWheelsDynData& wdyn = car.mWheelsDynData;
    PxVehicleDriveDynData& ddyn = car.mDriveDynData;
    const PxU32 n = sim.getNbWheels();
    const float g = gravity.magnitude();
    const PxTransform pose = actor->getGlobalPose();
    const PxTransform cmass = actor->getCMassLocalPose();
    const PxVec3 com = pose.transform(cmass.p);
    btRigidBody* body = actor->body_;
    const PxVec3 bodyCentre = pxVehiclePx(body->getCenterOfMassPosition());
    // A kinematic or massless chassis is not moved by the forces, though its wheels, engine and
    // query results are still computed.
    const bool dynamic = !pxVehicleIsKinematic(actor) && actor->getMass() > 0.0f;
    const float invMass = dynamic ? 1.0f / actor->getMass() : 0.0f;
    const btMatrix3x3 invInertia = body->getInvInertiaTensorWorld();
    // Local copies that the substeps advance. In velocity mode they are written to the body at the
    // end; in the other mode they serve just to predict the next substep.
    PxVec3 v = actor->getLinearVelocity();
    PxVec3 w = actor->getAngularVelocity();

    // Runs before the gear ratio is read, so a change started here opens the driveline in this
    // same update.
    updateGears(car, dt);
    // Left is positive, matching a positive steer angle about the up axis; full left together with
    // full right cancel out.
    const float steerInput = ddyn.getAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_STEER_LEFT) -
                             ddyn.getAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_STEER_RIGHT);
    const float accel = ddyn.getAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_ACCEL);
    const float brake = ddyn.getAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_BRAKE);
    const float handbrake = ddyn.getAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_HANDBRAKE);
    std::vector<float> steer, split;
    steerAngles(car, steerInput, steer);

    const PxVehicleEngineData& engine = car.mDriveSimData.getEngineData();
    const PxVehicleGearsData& gears = car.mDriveSimData.getGearsData();
    const bool switching = ddyn.current_gear_ != ddyn.target_gear_;
    const float gearRatio =
        switching || ddyn.current_gear_ >= gears.mNbRatios ? 0.0f : gears.mRatios[ddyn.current_gear_];
    // Total ratio from wheels to engine; negative in reverse, which turns the drive torque round,
    // and zero in neutral or during a gear change.
    const float G = gearRatio * gears.mFinalRatio;
    const bool engaged = G != 0.0f;
    // Zero here removes the clutch terms from the equations, so engine and wheels run on
    // independently.
    const float K = engaged ? car.mDriveSimData.getClutchData().mStrength : 0.0f;
    const float zeroThrottleDamping =
        engaged ? engine.mDampingRateZeroThrottleClutchEngaged : engine.mDampingRateZeroThrottleClutchDisengaged;
    // Blends with the throttle: damping 0.15 at full throttle and 2 at none give 0.25 * 0.15 +
    // 0.75 * 2 = 1.5375 at a quarter throttle.
    const float engineDamping = accel * engine.mDampingRateFullThrottle + (1.0f - accel) * zeroThrottleDamping;

    // Contact geometry of this update: the chassis pose is fixed while its velocities are stepped.
    std::vector<WheelStep> steps(n);
    for (PxU32 i = 0; i < n; ++i) {
        const PxVehicleWheelsSimData::Wheel& data = sim.wheels_[i];
        const PxVehicleWheelsDynData::Wheel& dyn = wdyn.wheels_[i];
        WheelStep& s = steps[i];
        s.steer = steer[i];
        s.dir = pose.q.rotate(data.travel_dir);
        s.lineStart = com + pose.q.rotate(data.centre_offset) - s.dir * data.suspension.mMaxCompression;
        s.lineLength = data.suspension.mMaxCompression + data.suspension.mMaxDroop + data.wheel.mRadius;
        // Starting value for a wheel without contact: it hangs at full droop, and the shape pose
        // and camber follow from that.
        s.jounce = -data.suspension.mMaxDroop;
        s.side = data.centre_offset.dot(up.cross(forward)) >= 0.0f ? 1.0f : -1.0f;
        s.camber = camberAt(data.suspension, s.jounce);
        if (data.disabled || !car.raycast_done_ || !dyn.has_hit) continue;
        const float facing = dyn.hit_normal.dot(s.dir);
        // The normal must point against the travel direction; flat road straight below gives -1.
        // Nearly edge-on planes would make the division below blow up, and planes seen from behind
        // are no road.
        if (facing > -kMinLineAgainstNormal) continue;
        // Finds the distance along the line at which the wheel centre is one radius above the hit
        // plane. With the line's start 0.5 above flat ground and a radius of 0.35 this is (0.35 -
        // 0.5) / -1 = 0.15; at a full compression of 0.1 the jounce is then -0.05.
        const float t =
            (dyn.hit_normal.dot(dyn.hit_point) + data.wheel.mRadius - dyn.hit_normal.dot(s.lineStart)) / facing;
        const float jounce = data.suspension.mMaxCompression - t;
        // The plane may come from an earlier cast while the car has moved on, so the reach of the
        // suspension is tested again here.
        if (jounce < -data.suspension.mMaxDroop) continue;
        s.contact = true;
        // Ground higher than full compression does not compress the spring any further.
        s.jounce = std::min(jounce, data.suspension.mMaxCompression);
        s.camber = camberAt(data.suspension, s.jounce);
        // The damper sees the jounce change since the last update, so a car at rest feels no damping.
        s.jounceSpeed = dyn.had_contact ? (s.jounce - dyn.jounce) / dt : 0.0f;
        s.normal = dyn.hit_normal;
        const PxVec3 centre = s.lineStart + s.dir * (data.suspension.mMaxCompression - s.jounce);
        s.point = centre - s.normal * data.wheel.mRadius;
        const PxQuat steerRot(s.steer, pose.q.rotate(up));
        PxVec3 along = steerRot.rotate(pose.q.rotate(forward));
        // Removes the part along the normal so that the rolling direction lies in the road's
        // plane, on slopes too.
        along -= s.normal * along.dot(s.normal);
        // If the wheel points straight along the normal nothing is left of the direction, and no
        // tyre force could be oriented, so the contact is dropped.
        if (along.normalize() <= 0.0f) {
            s.contact = false;
            continue;
        }
        s.longDir = along;
        // Normal cross rolling direction matches up cross forward, so positive lateral values
        // point to the same side as the sideways axis.
        s.latDir = s.normal.cross(along);
        s.groundVelocity = pointVelocity(dyn.hit_actor, s.point);
        // The first material stands for the whole shape; without one the pointer stays null and
        // the lookup gives surface type 0.
        if (dyn.hit_shape && !dyn.hit_shape->materials_.empty()) s.material = dyn.hit_shape->materials_[0];
        s.surface = pairs.getSurfaceType(s.material);
        s.pairFriction =
            data.tire.mType < pairs.getNbTireTypes() ? pairs.getTypePairFriction(s.surface, data.tire.mType) : 0.0f;
    }
    for (PxU32 i = 0; i < n; ++i) {
        const PxVehicleWheelsSimData::Wheel& data = sim.wheels_[i];
        steps[i].centre = steps[i].lineStart + steps[i].dir * (data.suspension.mMaxCompression - steps[i].jounce);
    }

    const float forwardSpeed = std::fabs(v.dot(pose.q.rotate(forward)));
    // The count is chosen once, from the speed at the start of the update. The speed is taken
    // without sign, so reversing uses the same threshold.
    const PxU32 substeps = forwardSpeed < sim.threshold_speed_ ? sim.low_speed_substeps_ : sim.high_speed_substeps_;
    const float h = dt / static_cast<float>(substeps);
    // Unknown 0 is the engine speed and unknown i + 1 the speed of wheel i; the rows of the matrix
    // follow the same order.
    const size_t unknowns = n + 1;
    std::vector<double> a(unknowns * unknowns), b(unknowns);
    std::vector<float> slope(n), offset(n);
    PxVec3 totalForce(0.0f), totalTorque(0.0f);

    for (PxU32 step = 0; step < substeps; ++step) {
        PxVec3 force(0.0f), torque(0.0f);
        driveSplits(car, split);
        // Suspension and the tyres' linearised longitudinal force against wheel speed.
        for (PxU32 i = 0; i < n; ++i) {
            const PxVehicleWheelsSimData::Wheel& data = sim.wheels_[i];
            WheelStep& s = steps[i];
            slope[i] = 0.0f;
            offset[i] = 0.0f;
            if (!s.contact) continue;
            // The same damper speed serves all substeps, because the chassis pose, and with it the
            // jounce, stays fixed during the update.
            const float jounceSpeed = s.jounceSpeed;
            // At zero jounce the spring carries just the sprung mass. With 400 kg, g 10, stiffness
            // 40000 and a jounce of 0.02 the force is 4000 + 800 = 4800 before damping. The lower
            // limit of zero keeps the suspension from pulling the car onto the road.
            s.springForce =
                std::max(0.0f, data.suspension.mSprungMass * g + data.suspension.mSpringStrength * s.jounce +
                                   data.suspension.mSpringDamperRate * jounceSpeed);
            s.load = s.springForce * std::max(0.0f, -s.dir.dot(s.normal));
            // Velocity of the chassis at the contact point relative to the ground, using the
            // speeds the previous substeps left, so a car carried by a moving platform has no slip
            // against it.
            const PxVec3 contactVel = v + w.cross(s.point - bodyCentre) - s.groundVelocity;
            const float vLong = contactVel.dot(s.longDir);
            const float vLat = contactVel.dot(s.latDir);
            s.vLong = vLong;
            s.vLat = vLat;
            const float denominator = std::max(std::fabs(vLong), sim.min_long_slip_denominator_);
            const float restLoad = data.suspension.mSprungMass * g;
            const float cLong = data.tire.mLongitudinalStiffnessPerUnitGravity * g;
            // Cornering stiffness grows with the load up to mLatStiffX times the rest load and
            // stays level beyond: with a limit of 2, three times the rest load counts as two.
            const float cLat = data.tire.mLatStiffY * restLoad * std::min(s.load / restLoad, data.tire.mLatStiffX);
            const float r = data.wheel.mRadius;
            const float omega = wdyn.wheels_[i].speed;
            // Positive when the wheel turns faster than it rolls, negative under braking. A speed
            // of 31 rad/s at radius 0.35 over ground at 10 m/s gives (10.85 - 10) / 10 = 0.085.
            s.longSlip = (omega * r - vLong) / denominator;
            s.latSlip = std::atan(vLat / std::max(std::fabs(vLong), kMinLateralSlipDenominator));
            s.friction = s.pairFriction * graphFriction(data.tire, std::fabs(s.longSlip));
            const float limit = s.friction * s.load;
            float fx = cLong * s.longSlip;
            float fy = -cLat * s.latSlip + camberThrust(data, s, g);
            const float magnitude = std::sqrt(fx * fx + fy * fy);
            if (magnitude > limit) {
                // Sliding: the force no longer follows the wheel speed.
                const float scale = magnitude > 0.0f ? limit / magnitude : 0.0f;
                offset[i] = fx * scale;
            } else {
                // Gripping: the force is written as slope * wheel speed + offset, so the solver
                // sees how it changes with the speed it is solving for. Treated as constant, a
                // stiff tyre could make the wheel speed overshoot and oscillate.
                slope[i] = cLong * r / denominator;
                offset[i] = -cLong * vLong / denominator;
            }
        }
        // Engine, clutch, gearbox and wheels in one implicit step.
        std::fill(a.begin(), a.end(), 0.0);
        // The engine's inertia, damping and clutch all act on the new engine speed, so they stand
        // on the diagonal. This implicit form stays stable for a stiff clutch or long substeps.
        a[0] = engine.mMOI / h + engineDamping + K;
        // The right side holds the momentum of the old speed plus the throttle torque. The curve
        // is looked up at the old speed as a fraction of the top speed, limited to 0 to 1.
        b[0] = engine.mMOI * ddyn.engine_speed_ / h +
               accel * engine.mPeakTorque *
                   engine.mTorqueCurve.getYVal(std::clamp(ddyn.engine_speed_ / engine.mMaxOmega, 0.0f, 1.0f));
        for (PxU32 i = 0; i < n; ++i) {
            const PxVehicleWheelsSimData::Wheel& data = sim.wheels_[i];
            const size_t row = i + 1;
            if (data.disabled) {
                // An equation that just says the speed is zero; it keeps the matrix solvable, and
                // since the wheel's share is zero no other row refers to it.
                a[row * unknowns + row] = 1.0;
                b[row] = 0.0;
                continue;
            }
            const float r = data.wheel.mRadius;
            const float speed = wdyn.wheels_[i].speed;
            const float brakeTorque = brake * data.wheel.mMaxBrakeTorque + handbrake * data.wheel.mMaxHandBrakeTorque;
            // The brake torque is turned into damping by dividing by the present speed, so it
            // opposes either direction and cannot spin the wheel backwards. A torque of 1000 gives
            // 50 at 20 rad/s, and 100000 at standstill, which practically locks the wheel.
            const double brakeCoefficient = brakeTorque / std::max(std::fabs(speed), kBrakeLockSpeed);
            // The speed-dependent part of the road's reaction, radius times slope, belongs on the
            // left side; the constant part goes to the right side below.
            a[row * unknowns + row] += data.wheel.mMOI / h + data.wheel.mDampingRate + brakeCoefficient + r * slope[i];
            b[row] = data.wheel.mMOI * speed / h - r * offset[i];
            if (K != 0.0f && split[i] != 0.0f) {
                // The clutch torque is K * (engine speed - G * weighted wheel speed). The wheel
                // receives it times G and its share, which gives these two matching cross terms.
                a[0 * unknowns + row] -= K * G * split[i];
                a[row * unknowns + 0] -= split[i] * G * K;
                // All driven wheels meet at the one clutch, so the speed of each enters the
                // equations of the others in proportion to their shares.
                for (PxU32 j = 0; j < n; ++j) {
                    if (split[j] != 0.0f) a[row * unknowns + j + 1] += split[i] * G * K * G * split[j];
                }
            }
        }
        // If the system cannot be solved, the engine and the enabled wheels keep the speeds they
        // had before this substep.
        if (solveDense(a, b, unknowns)) {
            // The engine neither turns backwards nor exceeds its top speed; the wheel speeds have
            // no such limit.
            ddyn.engine_speed_ = std::clamp(static_cast<float>(b[0]), 0.0f, engine.mMaxOmega);
            for (PxU32 i = 0; i < n; ++i) {
                const PxVehicleWheelsSimData::Wheel& data = sim.wheels_[i];
                float speed = static_cast<float>(b[i + 1]);
                // A brake that holds the wheel below the lock speed locks it.
                const bool braked =
                    brake * data.wheel.mMaxBrakeTorque + handbrake * data.wheel.mMaxHandBrakeTorque > 0.0f;
                if (braked && std::fabs(speed) < kBrakeLockSpeed) speed = 0.0f;
                wdyn.wheels_[i].speed = speed;
            }
        }
        // Tyre forces at the new wheel speeds, within the friction circle.
        for (PxU32 i = 0; i < n; ++i) {
            const PxVehicleWheelsSimData::Wheel& data = sim.wheels_[i];
            WheelStep& s = steps[i];
            PxVehicleWheelsDynData::Wheel& dyn = wdyn.wheels_[i];
            // Holds the wheel at zero even if the solver failed or a speed was set from outside.
            if (data.disabled) dyn.speed = 0.0f;
            // Wrapping keeps the angle small, so that float precision does not fade on long
            // drives. The sign follows the direction of rolling.
            dyn.angle = std::fmod(dyn.angle + dyn.speed * h, kTwoPi);
            if (!s.contact) {
                // Forces of a wheel in the air are cleared so that it adds nothing to the sums or
                // the reported values.
                s.springForce = s.load = 0.0f;
                s.fx = s.fy = 0.0f;
                continue;
            }
            const float vLong = s.vLong, vLat = s.vLat;
            const float denominator = std::max(std::fabs(vLong), sim.min_long_slip_denominator_);
            const float restLoad = data.suspension.mSprungMass * g;
            const float cLong = data.tire.mLongitudinalStiffnessPerUnitGravity * g;
            const float cLat = data.tire.mLatStiffY * restLoad * std::min(s.load / restLoad, data.tire.mLatStiffX);
            // The slip is computed afresh from the solved wheel speed, since the linear estimate
            // does not hold once the tyre starts or stops sliding. The ground speeds are still
            // those from the start of the substep.
            s.longSlip = (dyn.speed * data.wheel.mRadius - vLong) / denominator;
            s.friction = s.pairFriction * graphFriction(data.tire, std::fabs(s.longSlip));
            float thrust = camberThrust(data, s, g);
            float fx = cLong * s.longSlip;
            float fy = -cLat * s.latSlip + thrust;
            const float limit = s.friction * s.load;
            const float magnitude = std::sqrt(fx * fx + fy * fy);
            // Both components shrink by the same factor, which keeps the direction of the force:
            // 3000 and 4000 with a limit of 2500 become 1500 and 2000. The thrust shrinks along
            // with them because the clamp below is centred on it.
            if (magnitude > limit && magnitude > 0.0f) {
                fx *= limit / magnitude;
                fy *= limit / magnitude;
                thrust *= limit / magnitude;
            }
            // No slip force sideways larger than the one that stops the wheel's share of the chassis in this step;
            // the camber thrust does not follow the sideways speed and is kept.
            const float stop = data.suspension.mSprungMass * std::fabs(vLat) / h;
            // With 400 kg, 0.1 m/s sideways and a substep of 0.01 s the slip part is limited to
            // 4000. At zero sideways speed the thrust alone remains; without the limit a car
            // nearly at rest would be pushed past zero and shake from side to side.
            fy = std::clamp(fy, thrust - stop, thrust + stop);
            s.fx = fx;
            s.fy = fy;
            // The road pushes along its normal with the load; the tyre force lies in the road's plane.
            const PxVec3 suspensionForce = s.normal * s.load;
            // The forces act at the configured points and not at the contact point, so these
            // offsets decide how far the chassis pitches and rolls.
            const PxVec3 suspensionPoint = com + pose.q.rotate(data.susp_app_offset);
            const PxVec3 tireForce = s.longDir * fx + s.latDir * fy;
            const PxVec3 tirePoint = com + pose.q.rotate(data.tire_app_offset);
            force += suspensionForce + tireForce;
            torque += (suspensionPoint - bodyCentre).cross(suspensionForce) + (tirePoint - bodyCentre).cross(tireForce);
            // The ground takes the reaction when it is a body that moves.
            PxRigidActor* ground = dyn.hit_actor;
            // The car's own body is left out, as are static and kinematic ground. The impulse is
            // given in velocity mode, substep by substep, as force times substep length.
            if (ground && ground != actor && ground->getType() == PxActorType::eRIGID_DYNAMIC &&
                !pxVehicleIsKinematic(ground) && mode == PxVehicleUpdateMode::eVELOCITY_CHANGE) {
                ground->body_->applyImpulse(pxVehicleBt(-(suspensionForce + tireForce) * h),
                                            pxVehicleBt(s.point) - ground->body_->getCenterOfMassPosition());
                // A sleeping body would otherwise not react to the impulse.
                ground->body_->activate(true);
            }
        }
        if (dynamic) {
            // The new velocities feed the next substep's slip, while position and inertia tensor
            // stay as they were at the start; the physics step moves the body later.
            v += force * (invMass * h);
            w += pxVehiclePx(invInertia * pxVehicleBt(torque * h));
        }
        totalForce += force;
        totalTorque += torque;
    }

    // What the telemetry reads of the drive: the engine's torque at its new speed and the clutch's slip.
    ddyn.drive_torque_ = accel * engine.mPeakTorque *
                         engine.mTorqueCurve.getYVal(std::clamp(ddyn.engine_speed_ / engine.mMaxOmega, 0.0f, 1.0f));
    float drivenSpeed = 0.0f;
    // Mean speed of the driven wheels, weighted by the torque shares of the last substep.
    for (PxU32 i = 0; i < n && i < split.size(); ++i) drivenSpeed += split[i] * wdyn.wheels_[i].speed;
    // Engine speed minus the speed the wheels would impose on it: 300 rad/s against 12 * 20 gives
    // 60. With an open driveline the slip equals the engine speed.
    ddyn.clutch_slip_ = ddyn.engine_speed_ - G * drivenSpeed;

    if (dynamic) {
        if (mode == PxVehicleUpdateMode::eVELOCITY_CHANGE) {
            body->setLinearVelocity(pxVehicleBt(v));
            body->setAngularVelocity(pxVehicleBt(w));
        } else {
            // Bullet applies a force over its whole step, so the sum is averaged over the
            // substeps: 1000 and 3000 in two substeps become 2000, which gives the same impulse
            // when the physics step is as long as dt.
            body->applyCentralForce(pxVehicleBt(totalForce / static_cast<float>(substeps)));
            body->applyTorque(pxVehicleBt(totalTorque / static_cast<float>(substeps)));
        }
        // Without waking it, a sleeping chassis would ignore the new velocities or forces.
        body->activate(true);
    }

    // Wheel poses, shapes and the query results.
    for (PxU32 i = 0; i < n; ++i) {
        const PxVehicleWheelsSimData::Wheel& data = sim.wheels_[i];
        WheelStep& s = steps[i];
        PxVehicleWheelsDynData::Wheel& dyn = wdyn.wheels_[i];
        // Remembered for the damper of the next update. It must be stored after the geometry pass,
        // which compares the new jounce with the old one.
        dyn.jounce = s.jounce;
        dyn.had_contact = s.contact;
        dyn.steer = s.steer;
        dyn.tire_load = s.contact ? s.load : 0.0f;
        dyn.tire_friction = s.contact ? s.friction : 0.0f;
        dyn.long_force = s.contact ? s.fx : 0.0f;
        dyn.lat_force = s.contact ? s.fy : 0.0f;
        // The travel direction points down, so subtracting it times the jounce lifts a compressed
        // wheel. The result is in the actor's frame, which is why the centre of mass offset is
        // added.
        const PxVec3 localCentre = cmass.p + data.centre_offset - data.travel_dir * s.jounce;
        // Steered about up, leaned by the camber (a positive camber tips the wheel's top outwards), spun about
        // the axle.
        const PxQuat rotation =
            PxQuat(s.steer, up) * PxQuat(-s.side * s.camber, forward) * PxQuat(dyn.angle, up.cross(forward));
        // In a quaternion product the rightmost factor acts first: the wheel spins, then leans,
        // then steers. In another order the spin axis would not follow the lean and the steering.
        const PxTransform localPose(localCentre, rotation);
        // A mapping of -1, or one beyond the actor's shapes, moves nothing, but the pose is still
        // reported in the query result.
        if (data.shape_mapping >= 0 && static_cast<PxU32>(data.shape_mapping) < actor->shapes_.size()) {
            placeWheelShape(*actor, static_cast<PxU32>(data.shape_mapping), localPose);
        }
        // The remaining part just fills the caller's results, so a missing or shorter array skips
        // it without touching the simulation.
        if (!query || !query->wheelQueryResults || i >= query->nbWheelQueryResults) continue;
        PxWheelQueryResult& q = query->wheelQueryResults[i];
        q.suspLineStart = s.lineStart;
        q.suspLineDir = s.dir;
        q.suspLineLength = s.lineLength;
        q.isInAir = !s.contact;
        // Reported for a real contact alone: a ray may have hit something while the wheel stays
        // clear of it.
        q.tireContactActor = s.contact ? dyn.hit_actor : nullptr;
        q.tireContactShape = s.contact ? dyn.hit_shape : nullptr;
        q.tireSurfaceMaterial = s.contact ? s.material : nullptr;
        q.tireSurfaceType = s.contact ? s.surface : 0xFFFFFFFFu;
        q.tireContactPoint = s.contact ? s.point : PxVec3(0.0f);
        q.tireContactNormal = s.contact ? s.normal : PxVec3(0.0f);
        q.tireFriction = s.contact ? s.friction : 0.0f;
        q.suspJounce = s.jounce;
        q.suspSpringForce = s.contact ? s.springForce : 0.0f;
        q.tireLongitudinalDir = s.contact ? s.longDir : PxVec3(0.0f);
        q.tireLateralDir = s.contact ? s.latDir : PxVec3(0.0f);
        q.longitudinalSlip = s.contact ? s.longSlip : 0.0f;
        q.lateralSlip = s.contact ? s.latSlip : 0.0f;
        q.steerAngle = s.steer;
        q.localPose = localPose;
    }
    // placeWheelShape leaves the bounds as they were, so they are refreshed here once for all
    // wheels; with old bounds the collision detection could miss a wheel that moved outside them.
    if (actor->compound_) static_cast<btCompoundShape*>(actor->compound_)->recalculateLocalAabb();
}
}  // namespace

void PxVehicleUpdates(float timestep, const PxVec3& gravity, const PxVehicleDrivableSurfaceToTireFrictionPairs& pairs,
                      PxU32 nbVehicles, PxVehicleWheels** vehicles, PxVehicleWheelQueryResult* results,
                      PxVehicleConcurrentUpdateData*) {
    // Written as a negated comparison so that NaN is refused as well. Zero is refused because the
    // update divides by the time step.
    if (!(timestep > 0.0f) || !std::isfinite(timestep) || !gravity.isFinite() || (nbVehicles > 0 && !vehicles)) {
        report(PxErrorCode::eINVALID_PARAMETER, "PxVehicleUpdates: invalid time step, gravity or vehicle list");
        return;
    }
    PxVec3 up, forward;
    PxVehicleUpdateMode::Enum mode;
    {
        // The settings are copied under the lock, so all vehicles of this call use the same basis
        // and mode, and the lock is not held while they are simulated.
        std::lock_guard<std::mutex> lock(sdk().mutex);
        if (!sdk().physics) {
            report(PxErrorCode::eINVALID_OPERATION, "PxVehicleUpdates: the vehicle SDK is not open");
            return;
        }
        up = sdk().up;
        forward = sdk().forward;
        mode = sdk().mode;
    }
    for (PxU32 i = 0; i < nbVehicles; ++i) {
        PxVehicleWheels* vehicle = vehicles[i];
        // A bad entry is reported and skipped while the others still run. The type test also
        // guards the cast to PxVehicleDrive4W below.
        if (!vehicle || vehicle->getVehicleType() != PxVehicleTypes::eDRIVE4W || !vehicle->actor_) {
            report(PxErrorCode::eINVALID_PARAMETER, "PxVehicleUpdates: a vehicle is missing or not set up");
            continue;
        }
        PxVehicleWheelQueryResult* query = results ? &results[i] : nullptr;
        // This is a report and not a refusal: the car is still simulated, and the wheels beyond
        // the array get no result.
        if (query && query->wheelQueryResults && query->nbWheelQueryResults < vehicle->mWheelsSimData.getNbWheels()) {
            report(PxErrorCode::eINVALID_PARAMETER, "PxVehicleUpdates: a query result holds fewer entries than wheels");
        }
        updateVehicle(*static_cast<PxVehicleDrive4W*>(vehicle), timestep, gravity, pairs, query, up, forward, mode);
    }
}

PxVehicleTelemetryData* PxVehicleTelemetryData::allocate(PxU32 nbWheels) {
    if (nbWheels == 0 || nbWheels > kMaxWheels) {
        report(PxErrorCode::eINVALID_PARAMETER, "PxVehicleTelemetryData::allocate: 1 to 20 wheels");
        return nullptr;
    }
    auto* t = new PxVehicleTelemetryData();
    t->nb_wheels_ = nbWheels;
    // The graphs reach the samples through this pointer, so a copied telemetry object would have
    // graphs that still refer to the original.
    t->engine_graph_.owner_ = t;
    t->engine_graph_.type_ = PxVehicleGraph::eGRAPH_TYPE_ENGINE;
    t->wheel_graphs_.resize(nbWheels);
    for (PxU32 i = 0; i < nbWheels; ++i) {
        t->wheel_graphs_[i].owner_ = t;
        t->wheel_graphs_[i].wheel_ = i;
    }
    return t;
}
void PxVehicleTelemetryData::free() { delete this; }
void PxVehicleTelemetryData::setup(float sizeX, float sizeY, float engineX, float engineY, const float* wheelX,
                                   const float* wheelY, const PxVec3& background, const PxVec3& high,
                                   const PxVec3& low) {
    graph_size_[0] = sizeX;
    graph_size_[1] = sizeY;
    engine_graph_pos_[0] = engineX;
    engine_graph_pos_[1] = engineY;
    // The arrays must hold one entry per wheel. A null array gives an empty list, and its graphs
    // are placed at coordinate zero.
    wheel_graph_pos_x_.assign(wheelX, wheelX + (wheelX ? nb_wheels_ : 0));
    wheel_graph_pos_y_.assign(wheelY, wheelY + (wheelY ? nb_wheels_ : 0));
    background_colour_ = background;
    line_colour_high_ = high;
    line_colour_low_ = low;
    // A new layout starts with an empty history.
    samples_.clear();
    // Gives a graph its own position and the size and colours common to all of them.
    const auto place = [&](PxVehicleGraph& g, float x, float y) {
        g.pos_[0] = x;
        g.pos_[1] = y;
        g.size_[0] = sizeX;
        g.size_[1] = sizeY;
        g.background_colour_ = background;
        g.line_colour_high_ = high;
        g.line_colour_low_ = low;
    };
    place(engine_graph_, engineX, engineY);
    for (PxU32 i = 0; i < nb_wheels_; ++i) {
        place(wheel_graphs_[i], wheelX ? wheelX[i] : 0.0f, wheelY ? wheelY[i] : 0.0f);
    }
}
void PxVehicleTelemetryData::record(const Sample& sample) {
    // The samples form a rolling window: once it is full the oldest one goes, so the order stays
    // from oldest to newest.
    if (samples_.size() >= eMAX_NB_SAMPLES) samples_.erase(samples_.begin());
    samples_.push_back(sample);
}
const PxVehicleGraph& PxVehicleTelemetryData::getWheelGraph(PxU32 wheel) const {
    if (wheel >= wheel_graphs_.size()) {
        report(PxErrorCode::eINVALID_PARAMETER, "PxVehicleTelemetryData::getWheelGraph: no such wheel");
        // A reference has to be returned in any case, so a bad index gets the last graph. One
        // exists because allocate demands at least one wheel.
        return wheel_graphs_.back();
    }
    return wheel_graphs_[wheel];
}

void PxVehicleGraph::getBackgroundCoords(float& xMin, float& yMin, float& xMax, float& yMax) const {
    // The position is the graph's centre: a centre of 0.5 with a size of 0.2 spans 0.4 to 0.6.
    xMin = pos_[0] - 0.5f * size_[0];
    xMax = pos_[0] + 0.5f * size_[0];
    yMin = pos_[1] - 0.5f * size_[1];
    yMax = pos_[1] + 0.5f * size_[1];
}

float PxVehicleGraph::valueOf(PxU32 channel, size_t sample) const {
    // The sample index is not checked here; computeGraphChannel passes indices below the number of
    // recorded samples.
    const PxVehicleTelemetryData::Sample& s = owner_->samples_[sample];
    const auto wheelValue = [&](const std::vector<float>& values) {
        // A sample may hold fewer wheels than there are graphs if the result array was shorter;
        // the missing ones read as zero.
        return wheel_ < values.size() ? values[wheel_] : 0.0f;
    };
    // Engine and wheel channels are numbered separately, so the same number means different values
    // depending on the graph's type.
    if (type_ == eGRAPH_TYPE_ENGINE) {
        switch (channel) {
        case eCHANNEL_ENGINE_REVS: return s.engine_speed;
        case eCHANNEL_ENGINE_DRIVE_TORQUE: return s.drive_torque;
        case eCHANNEL_CLUTCH_SLIP: return s.clutch_slip;
        case eCHANNEL_ACCEL_CONTROL: return s.accel;
        case eCHANNEL_BRAKE_CONTROL: return s.brake;
        case eCHANNEL_HANDBRAKE_CONTROL: return s.handbrake;
        case eCHANNEL_STEER_LEFT_CONTROL: return s.steer_left;
        case eCHANNEL_STEER_RIGHT_CONTROL: return s.steer_right;
        case eCHANNEL_GEAR_RATIO: return s.gear_ratio;
        default: return s.forward_speed;
        }
    }
    switch (channel) {
    case eCHANNEL_JOUNCE: return wheelValue(s.jounce);
    case eCHANNEL_SUSPFORCE: return wheelValue(s.spring_force);
    case eCHANNEL_TIRELOAD: return wheelValue(s.tire_load);
    case eCHANNEL_NORMALIZED_TIRELOAD: return wheelValue(s.normalized_tire_load);
    case eCHANNEL_WHEEL_OMEGA: return wheelValue(s.wheel_speed);
    case eCHANNEL_TIRE_FRICTION: return wheelValue(s.tire_friction);
    case eCHANNEL_TIRE_LONG_SLIP: return wheelValue(s.longitudinal_slip);
    case eCHANNEL_NORM_TIRE_LONG_FORCE: return wheelValue(s.normalized_long_force);
    case eCHANNEL_TIRE_LAT_SLIP: return wheelValue(s.lateral_slip);
    default: return wheelValue(s.normalized_lat_force);
    }
}

// The caller provides room for two floats and one colour per possible sample, and
// eMAX_NB_TITLE_CHARS characters for the title. All points are filled regardless of how many
// samples exist.
void PxVehicleGraph::computeGraphChannel(PxU32 channel, float* xy, PxVec3* colours, char* title) const {
    if (!xy || !colours || !title) {
        report(PxErrorCode::eINVALID_PARAMETER, "PxVehicleGraph::computeGraphChannel: a buffer is missing");
        return;
    }
    float xMin, yMin, xMax, yMax;
    getBackgroundCoords(xMin, yMin, xMax, yMax);
    if (channel >= getNbChannels() || !owner_) {
        report(PxErrorCode::eINVALID_PARAMETER, "PxVehicleGraph::computeGraphChannel: the graph has no such channel");
        // Even after an error the buffers are filled, with all points in the lower corner and an
        // empty title, so a caller that draws them finds defined values.
        for (PxU32 i = 0; i < eMAX_NB_SAMPLES; ++i) {
            xy[2 * i] = xMin;
            xy[2 * i + 1] = yMin;
            colours[i] = line_colour_low_;
        }
        title[0] = '\0';
        return;
    }
    const Channel& c = channels_[channel];
    const size_t recorded = std::min<size_t>(owner_->samples_.size(), eMAX_NB_SAMPLES);
    // While the window is not yet full, zero values take the front places. The newest sample is
    // therefore at the right edge and the line grows in from there.
    const size_t missing = eMAX_NB_SAMPLES - recorded;
    const float span = c.max - c.min;
    for (PxU32 i = 0; i < eMAX_NB_SAMPLES; ++i) {
        const float value = i < missing ? 0.0f : valueOf(channel, i - missing);
        // Position within the channel's range: with limits -1 and 1 a value of 0.5 lies at 0.75 of
        // the height. Values outside are drawn on the edge, and a range without width is drawn at
        // the bottom.
        const float share = span > 0.0f ? std::clamp((value - c.min) / span, 0.0f, 1.0f) : 0.0f;
        xy[2 * i] = xMin + (xMax - xMin) * static_cast<float>(i) / static_cast<float>(eMAX_NB_SAMPLES - 1);
        xy[2 * i + 1] = yMin + (yMax - yMin) * share;
        // The colour depends on the unclamped value; a value exactly at the middle still takes the
        // low colour.
        colours[i] = value > c.mid ? line_colour_high_ : line_colour_low_;
    }
    // Longer titles are cut to the buffer's size and still end with a terminator.
    std::snprintf(title, eMAX_NB_TITLE_CHARS, "%s", c.title);
}

namespace {
// The channels' ranges from the vehicle's own data: its first wheel's travel, sprung mass and radius, its
// engine and gears.
void setGraphRanges(PxVehicleTelemetryData& telemetry, const PxVehicleWheels& vehicle, float g) {
    using Graph = PxVehicleGraph;
    const PxVehicleWheelsSimData& sim = vehicle.mWheelsSimData;
    for (PxU32 w = 0; w < telemetry.wheel_graphs_.size(); ++w) {
        // Each graph takes the data of the wheel with its own index, limited to the last wheel of
        // the vehicle.
        const PxVehicleWheelsSimData::Wheel& data = sim.wheels_[std::min(w, sim.getNbWheels() - 1)];
        const float restLoad = data.suspension.mSprungMass * g;
        Graph::Channel* c = telemetry.wheel_graphs_[w].channels_;
        // The entries are the minimum, the middle at which the colour changes, the maximum and the
        // title. Here the middle is the rest position, so compression and droop differ in colour.
        c[Graph::eCHANNEL_JOUNCE] = {-data.suspension.mMaxDroop, 0.0f, data.suspension.mMaxCompression, "jounce"};
        c[Graph::eCHANNEL_SUSPFORCE] = {0.0f, restLoad, 2.0f * restLoad, "spring force"};
        c[Graph::eCHANNEL_TIRELOAD] = {0.0f, restLoad, 2.0f * restLoad, "tyre load"};
        c[Graph::eCHANNEL_NORMALIZED_TIRELOAD] = {0.0f, 1.0f, 2.0f, "tyre load / rest load"};
        c[Graph::eCHANNEL_TIRE_FRICTION] = {0.0f, 1.0f, 2.0f, "tyre friction"};
        c[Graph::eCHANNEL_TIRE_LONG_SLIP] = {-1.0f, 0.0f, 1.0f, "longitudinal slip"};
        c[Graph::eCHANNEL_NORM_TIRE_LONG_FORCE] = {-1.0f, 0.0f, 1.0f, "longitudinal force / limit"};
        c[Graph::eCHANNEL_TIRE_LAT_SLIP] = {-kHalfPi, 0.0f, kHalfPi, "lateral slip"};
        c[Graph::eCHANNEL_NORM_TIRE_LAT_FORCE] = {-1.0f, 0.0f, 1.0f, "lateral force / limit"};
        // A first range; it is replaced below once the gear ratios are known.
        c[Graph::eCHANNEL_WHEEL_OMEGA] = {-100.0f, 0.0f, 100.0f, "wheel speed"};
    }
    Graph::Channel* c = telemetry.engine_graph_.channels_;
    // These values serve vehicles that are not four-wheel drives and so have no engine data to
    // read.
    float maxOmega = 1000.0f, peak = 1.0f, lowRatio = 0.0f, highRatio = 1.0f, finalRatio = 1.0f;
    if (vehicle.getVehicleType() == PxVehicleTypes::eDRIVE4W) {
        const PxVehicleDriveSimData4W& drive = static_cast<const PxVehicleDrive4W&>(vehicle).mDriveSimData;
        maxOmega = drive.getEngineData().mMaxOmega;
        peak = drive.getEngineData().mPeakTorque;
        const PxVehicleGearsData& gears = drive.getGearsData();
        finalRatio = gears.mFinalRatio;
        for (PxU32 i = 0; i < gears.mNbRatios; ++i) {
            // Starting from zero, the lowest ratio ends up as that of reverse, so the gear graph
            // has room below its middle line.
            lowRatio = std::min(lowRatio, gears.mRatios[i]);
            highRatio = std::max(highRatio, gears.mRatios[i]);
        }
    }
    // The fastest wheel turns at the engine's top speed through the longest forward gear.
    float topGear = highRatio;
    if (vehicle.getVehicleType() == PxVehicleTypes::eDRIVE4W) {
        const PxVehicleGearsData& gears = static_cast<const PxVehicleDrive4W&>(vehicle).mDriveSimData.getGearsData();
        for (PxU32 i = PxVehicleGearsData::eFIRST; i < gears.mNbRatios; ++i) {
            // The smallest forward ratio turns the wheels fastest for a given engine speed.
            if (gears.mRatios[i] > 0.0f) topGear = std::min(topGear, gears.mRatios[i]);
        }
    }
    // An engine limit of 600 rad/s with a top ratio of 1 and a final ratio of 4 gives 150 rad/s at
    // the wheels. The lower bound protects the division.
    const float wheelOmega = maxOmega / std::max(topGear * finalRatio, 1e-3f);
    for (PxVehicleGraph& graph : telemetry.wheel_graphs_) {
        graph.channels_[Graph::eCHANNEL_WHEEL_OMEGA] = {-wheelOmega, 0.0f, wheelOmega, "wheel speed"};
    }
    // The speed at which a wheel of the first wheel's radius rolls at that rate: 150 rad/s with a
    // radius of 0.35 gives 52.5.
    const float topSpeed = wheelOmega * (sim.getNbWheels() ? sim.wheels_[0].wheel.mRadius : 1.0f);
    c[Graph::eCHANNEL_ENGINE_REVS] = {0.0f, 0.5f * maxOmega, maxOmega, "engine speed"};
    c[Graph::eCHANNEL_ENGINE_DRIVE_TORQUE] = {0.0f, 0.5f * peak, peak, "drive torque"};
    c[Graph::eCHANNEL_CLUTCH_SLIP] = {-maxOmega, 0.0f, maxOmega, "clutch slip"};
    c[Graph::eCHANNEL_ACCEL_CONTROL] = {0.0f, 0.5f, 1.0f, "accelerator"};
    c[Graph::eCHANNEL_BRAKE_CONTROL] = {0.0f, 0.5f, 1.0f, "brake"};
    c[Graph::eCHANNEL_HANDBRAKE_CONTROL] = {0.0f, 0.5f, 1.0f, "handbrake"};
    c[Graph::eCHANNEL_STEER_LEFT_CONTROL] = {0.0f, 0.5f, 1.0f, "steer left"};
    c[Graph::eCHANNEL_STEER_RIGHT_CONTROL] = {0.0f, 0.5f, 1.0f, "steer right"};
    c[Graph::eCHANNEL_GEAR_RATIO] = {lowRatio, 0.0f, highRatio, "gear ratio"};
    c[Graph::eCHANNEL_FORWARD_SPEED] = {-topSpeed, 0.0f, topSpeed, "forward speed"};
    // Marks the ranges as fixed, so the scale does not change from one stored sample to the next.
    telemetry.ranges_set_ = true;
}
}  // namespace

void PxVehicleUpdateSingleVehicleAndStoreTelemetryData(float timestep, const PxVec3& gravity,
                                                       const PxVehicleDrivableSurfaceToTireFrictionPairs& pairs,
                                                       PxVehicleWheels* vehicle, PxVehicleWheelQueryResult* results,
                                                       PxVehicleTelemetryData& telemetry) {
    // The wheel counts must agree so that each graph has its wheel's entry in the samples. The
    // null test comes first because the count is read through the pointer.
    if (!vehicle || vehicle->mWheelsSimData.getNbWheels() != telemetry.getNbWheelGraphs()) {
        report(PxErrorCode::eINVALID_PARAMETER,
               "PxVehicleUpdateSingleVehicleAndStoreTelemetryData: no vehicle, or telemetry for another wheel count");
        return;
    }
    // The query results are needed for the sample even when the caller keeps none.
    std::vector<PxWheelQueryResult> own(vehicle->mWheelsSimData.getNbWheels());
    PxVehicleWheelQueryResult ownResult{own.data(), static_cast<PxU32>(own.size())};
    // The caller's results are used if they have an array behind them; otherwise the local ones
    // are filled and discarded on return.
    PxVehicleWheelQueryResult* used = results && results->wheelQueryResults ? results : &ownResult;
    PxVehicleUpdates(timestep, gravity, pairs, 1, &vehicle, used);
    const float g = gravity.magnitude();
    // The ranges come from the first vehicle stored in this telemetry, with the rest loads
    // computed at the gravity of that call.
    if (!telemetry.ranges_set_) setGraphRanges(telemetry, *vehicle, g);
    PxVehicleTelemetryData::Sample sample;
    sample.forward_speed = vehicle->computeForwardSpeed();
    // For other vehicle types the engine and control fields keep the values a new sample starts
    // with.
    if (vehicle->getVehicleType() == PxVehicleTypes::eDRIVE4W) {
        const auto* car = static_cast<PxVehicleDrive4W*>(vehicle);
        const PxVehicleDriveDynData& drive = car->mDriveDynData;
        sample.engine_speed = drive.getEngineRotationSpeed();
        sample.gear = drive.getCurrentGear();
        sample.drive_torque = drive.drive_torque_;
        sample.clutch_slip = drive.clutch_slip_;
        const PxVehicleGearsData& gears = car->mDriveSimData.getGearsData();
        sample.gear_ratio = sample.gear < gears.mNbRatios ? gears.mRatios[sample.gear] : 0.0f;
        sample.accel = drive.getAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_ACCEL);
        sample.brake = drive.getAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_BRAKE);
        sample.handbrake = drive.getAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_HANDBRAKE);
        sample.steer_left = drive.getAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_STEER_LEFT);
        sample.steer_right = drive.getAnalogInput(PxVehicleDrive4WControl::eANALOG_INPUT_STEER_RIGHT);
    }
    // Stops at the shorter of the two counts, so that a small result array from the caller is not
    // read past its end.
    for (PxU32 i = 0; i < vehicle->mWheelsSimData.getNbWheels() && i < used->nbWheelQueryResults; ++i) {
        const PxWheelQueryResult& q = used->wheelQueryResults[i];
        const PxVehicleWheelsDynData::Wheel& dyn = vehicle->mWheelsDynData.wheels_[i];
        const float restLoad = vehicle->mWheelsSimData.wheels_[i].suspension.mSprungMass * g;
        // The largest force the tyre could transmit in the last substep. Forces are recorded as
        // fractions of it: 1500 against a limit of 2500 gives 0.6, and a wheel in the air, with a
        // limit of zero, gives 0.
        const float limit = dyn.tire_friction * dyn.tire_load;
        sample.wheel_speed.push_back(vehicle->mWheelsDynData.getWheelRotationSpeed(i));
        sample.jounce.push_back(q.suspJounce);
        sample.spring_force.push_back(q.suspSpringForce);
        sample.longitudinal_slip.push_back(q.longitudinalSlip);
        sample.lateral_slip.push_back(q.lateralSlip);
        sample.tire_load.push_back(dyn.tire_load);
        // Without gravity the rest load is zero, and the ratio is then recorded as zero instead of
        // being divided out.
        sample.normalized_tire_load.push_back(restLoad > 0.0f ? dyn.tire_load / restLoad : 0.0f);
        sample.tire_friction.push_back(dyn.tire_friction);
        sample.normalized_long_force.push_back(limit > 0.0f ? dyn.long_force / limit : 0.0f);
        sample.normalized_lat_force.push_back(limit > 0.0f ? dyn.lat_force / limit : 0.0f);
    }
    telemetry.record(sample);
}

}  // namespace physx
