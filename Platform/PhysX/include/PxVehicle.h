// The vehicle part of the physics stand-in: wheel, tyre and suspension data,
// the four-wheel drive (engine, clutch, gears, automatic box, differential,
// Ackermann steering), suspension rays through a batch query, and the update
// that turns them into forces on the chassis body. Platform/README.md gives
// the equations. Values are checked where they are set: a rejected value is
// reported through the foundation's error callback and the old one is kept.
#pragma once

#include <vector>

#include "PxBatchQuery.h"
#include "PxPhysics.h"

namespace physx {

class PxSerializationRegistry;

// Opens the vehicle part for a physics object; false (reported) without one or when already open.
bool PxInitVehicleSDK(PxPhysics& physics, PxSerializationRegistry* registry = nullptr);
void PxCloseVehicleSDK(PxSerializationRegistry* registry = nullptr);
// Unit, perpendicular vectors; others are reported and ignored.
void PxVehicleSetBasisVectors(const PxVec3& up, const PxVec3& forward);
struct PxVehicleUpdateMode {
    enum Enum { eVELOCITY_CHANGE = 0, eACCELERATION = 1 };
};
void PxVehicleSetUpdateMode(PxVehicleUpdateMode::Enum mode);

// Up to N (x, y) pairs, x ascending; y is interpolated linearly and held past the ends.
template <PxU32 N>
class PxFixedSizeLookupTable {
public:
    PxFixedSizeLookupTable() = default;
    PxFixedSizeLookupTable(const float* pairs, PxU32 count) {
        for (PxU32 i = 0; i < count && i < N; ++i) addPair(pairs[2 * i], pairs[2 * i + 1]);
    }
    // A pair beyond N is dropped and false returned.
    bool addPair(float x, float y) {
        if (mNbDataPairs >= N) return false;
        mDataPairs[2 * mNbDataPairs] = x;
        mDataPairs[2 * mNbDataPairs + 1] = y;
        ++mNbDataPairs;
        return true;
    }
    float getYVal(float x) const {
        if (mNbDataPairs == 0) return 0.0f;
        if (x <= mDataPairs[0]) return mDataPairs[1];
        for (PxU32 i = 1; i < mNbDataPairs; ++i) {
            const float x0 = mDataPairs[2 * (i - 1)], x1 = mDataPairs[2 * i];
            if (x <= x1) {
                const float y0 = mDataPairs[2 * (i - 1) + 1], y1 = mDataPairs[2 * i + 1];
                return x1 > x0 ? y0 + (y1 - y0) * (x - x0) / (x1 - x0) : y1;
            }
        }
        return mDataPairs[2 * (mNbDataPairs - 1) + 1];
    }
    PxU32 getNbDataPairs() const { return mNbDataPairs; }
    float getX(PxU32 i) const { return mDataPairs[2 * i]; }
    float getY(PxU32 i) const { return mDataPairs[2 * i + 1]; }
    void clear() { mNbDataPairs = 0; }

    float mDataPairs[2 * N] = {};
    PxU32 mNbDataPairs = 0;
};

class PxVehicleWheelData {
public:
    float mRadius = 0.0f;
    float mWidth = 0.0f;
    float mMass = 20.0f;
    float mMOI = 0.0f;
    float mDampingRate = 0.25f;
    float mMaxBrakeTorque = 1500.0f;
    float mMaxHandBrakeTorque = 0.0f;
    float mMaxSteer = 3.1415927f / 3.0f;
    float mToeAngle = 0.0f;
    bool isValid() const;
};

class PxVehicleSuspensionData {
public:
    float mSpringStrength = 0.0f;
    float mSpringDamperRate = 0.0f;
    float mMaxCompression = 0.3f;
    float mMaxDroop = 0.1f;
    float mSprungMass = 0.0f;
    float mCamberAtRest = 0.0f;
    float mCamberAtMaxCompression = 0.0f;
    float mCamberAtMaxDroop = 0.0f;
    bool isValid() const;
};

class PxVehicleTireData {
public:
    float mLatStiffX = 2.0f;
    float mLatStiffY = 0.3125f * 57.295776f;
    float mLongitudinalStiffnessPerUnitGravity = 1000.0f;
    float mCamberStiffnessPerUnitGravity = 0.1f * 57.295776f;
    // Friction against longitudinal slip: (slip, friction) of the zero-slip, peak and sliding points.
    float mFrictionVsSlipGraph[3][2] = {{0.0f, 1.0f}, {0.1f, 1.0f}, {1.0f, 1.0f}};
    PxU32 mType = 0;
    bool isValid() const;
};

// Per-wheel data of one vehicle, by wheel index (4W drive: front left, front right, rear left, rear right).
class PxVehicleWheelsSimData {
public:
    // Null, reported, for no wheels or more than 20.
    static PxVehicleWheelsSimData* allocate(PxU32 nbWheels);
    void free();
    PxVehicleWheelsSimData& operator=(const PxVehicleWheelsSimData& other) = default;

    void setChassisMass(float mass);
    void setWheelData(PxU32 id, const PxVehicleWheelData& data);
    void setTireData(PxU32 id, const PxVehicleTireData& data);
    void setSuspensionData(PxU32 id, const PxVehicleSuspensionData& data);
    // Normalised when set; a zero or non-finite direction is refused.
    void setSuspTravelDirection(PxU32 id, const PxVec3& dir);
    // Relative to the chassis centre of mass, in chassis axes.
    void setWheelCentreOffset(PxU32 id, const PxVec3& offset);
    void setSuspForceAppPointOffset(PxU32 id, const PxVec3& offset);
    void setTireForceAppPointOffset(PxU32 id, const PxVec3& offset);
    void setSceneQueryFilterData(PxU32 id, const PxFilterData& data);
    // The actor shape that follows the wheel's pose; -1 for none.
    void setWheelShapeMapping(PxU32 id, PxI32 shapeId);
    // Wheels below the threshold forward speed take more internal steps per update.
    void setSubStepCount(float thresholdLongitudinalSpeed, PxU32 lowForwardSpeedSubStepCount,
                         PxU32 highForwardSpeedSubStepCount);
    void setMinLongSlipDenominator(float minLongSlipDenominator);
    // A disabled wheel casts no ray, gets no forces and no drive torque, and its speed is held at 0.
    void disableWheel(PxU32 id);
    void enableWheel(PxU32 id);
    bool getIsWheelDisabled(PxU32 id) const;

    PxU32 getNbWheels() const { return nb_wheels_; }
    float getChassisMass() const { return chassis_mass_; }
    const PxVehicleWheelData& getWheelData(PxU32 id) const { return wheels_[id].wheel; }
    const PxVehicleTireData& getTireData(PxU32 id) const { return wheels_[id].tire; }
    const PxVehicleSuspensionData& getSuspensionData(PxU32 id) const { return wheels_[id].suspension; }
    const PxVec3& getSuspTravelDirection(PxU32 id) const { return wheels_[id].travel_dir; }
    const PxVec3& getWheelCentreOffset(PxU32 id) const { return wheels_[id].centre_offset; }
    const PxVec3& getSuspForceAppPointOffset(PxU32 id) const { return wheels_[id].susp_app_offset; }
    const PxVec3& getTireForceAppPointOffset(PxU32 id) const { return wheels_[id].tire_app_offset; }
    PxFilterData getSceneQueryFilterData(PxU32 id) const { return wheels_[id].query_filter; }
    PxI32 getWheelShapeMapping(PxU32 id) const { return wheels_[id].shape_mapping; }
    float getMinLongSlipDenominator() const { return min_long_slip_denominator_; }

    // Stand-in internals.
    struct Wheel {
        PxVehicleWheelData wheel;
        PxVehicleTireData tire;
        PxVehicleSuspensionData suspension;
        PxVec3 travel_dir{0.0f, -1.0f, 0.0f};
        PxVec3 centre_offset;
        PxVec3 susp_app_offset;
        PxVec3 tire_app_offset;
        PxFilterData query_filter;
        PxI32 shape_mapping = -1;
        bool disabled = false;
    };
    bool checkId(PxU32 id, const char* call) const;
    std::vector<Wheel> wheels_;
    PxU32 nb_wheels_ = 0;
    float chassis_mass_ = 1500.0f;
    float threshold_speed_ = 5.0f;
    PxU32 low_speed_substeps_ = 3;
    PxU32 high_speed_substeps_ = 1;
    float min_long_slip_denominator_ = 4.0f;
};

class PxVehicleEngineData {
public:
    static constexpr PxU32 eMAX_NB_ENGINE_TORQUE_CURVE_ENTRIES = 8;
    PxVehicleEngineData() {
        mTorqueCurve.addPair(0.0f, 0.8f);
        mTorqueCurve.addPair(0.33f, 1.0f);
        mTorqueCurve.addPair(1.0f, 0.8f);
    }
    // Normalised torque against normalised engine speed.
    PxFixedSizeLookupTable<eMAX_NB_ENGINE_TORQUE_CURVE_ENTRIES> mTorqueCurve;
    float mMOI = 1.0f;
    float mPeakTorque = 500.0f;
    float mMaxOmega = 600.0f;
    float mDampingRateFullThrottle = 0.15f;
    float mDampingRateZeroThrottleClutchEngaged = 2.0f;
    float mDampingRateZeroThrottleClutchDisengaged = 0.35f;
    bool isValid() const;
};

class PxVehicleGearsData {
public:
    enum Enum { eREVERSE = 0, eNEUTRAL, eFIRST, eSECOND, eTHIRD, eFOURTH, eFIFTH, eSIXTH, eGEARSRATIO_COUNT = 32 };
    PxVehicleGearsData() {
        const float defaults[] = {-4.0f, 0.0f, 4.0f, 2.0f, 1.5f, 1.1f, 1.0f};
        for (PxU32 i = 0; i < 7; ++i) mRatios[i] = defaults[i];
    }
    float getGearRatio(PxU32 gear) const { return mRatios[gear]; }
    void setGearRatio(PxU32 gear, float ratio) { mRatios[gear] = ratio; }
    // Reverse below or at 0, neutral 0, forward gears above 0; 3 to 32 ratios; positive final ratio.
    bool isValid() const;
    float mRatios[eGEARSRATIO_COUNT] = {};
    float mFinalRatio = 4.0f;
    PxU32 mNbRatios = 7;
    float mSwitchTime = 0.5f;
};

class PxVehicleAutoBoxData {
public:
    PxVehicleAutoBoxData() {
        for (PxU32 i = 0; i < PxVehicleGearsData::eGEARSRATIO_COUNT; ++i) {
            mUpRatios[i] = 0.65f;
            mDownRatios[i] = 0.5f;
        }
        mUpRatios[PxVehicleGearsData::eNEUTRAL] = 0.15f;
        mDownRatios[PxVehicleGearsData::eREVERSE] = 2.0f;
    }
    // Seconds between two shifts of the automatic box; kept in the reverse slot of the down ratios.
    void setLatency(float latency) { mDownRatios[PxVehicleGearsData::eREVERSE] = latency; }
    float getLatency() const { return mDownRatios[PxVehicleGearsData::eREVERSE]; }
    float getUpRatios(PxU32 gear) const { return mUpRatios[gear]; }
    void setUpRatios(PxU32 gear, float ratio) { mUpRatios[gear] = ratio; }
    float getDownRatios(PxU32 gear) const { return mDownRatios[gear]; }
    void setDownRatios(PxU32 gear, float ratio) { mDownRatios[gear] = ratio; }
    bool isValid() const;
    float mUpRatios[PxVehicleGearsData::eGEARSRATIO_COUNT];
    float mDownRatios[PxVehicleGearsData::eGEARSRATIO_COUNT];
};

class PxVehicleClutchData {
public:
    // Torque per unit of speed difference (rad/s) between engine and gearbox.
    float mStrength = 10.0f;
    PxU32 mAccuracyMode = 1;
    PxU32 mEstimateIterations = 5;
    bool isValid() const;
};

class PxVehicleDifferential4WData {
public:
    enum Enum {
        eDIFF_TYPE_LS_4WD = 0,
        eDIFF_TYPE_LS_FRONTWD,
        eDIFF_TYPE_LS_REARWD,
        eDIFF_TYPE_OPEN_4WD,
        eDIFF_TYPE_OPEN_FRONTWD,
        eDIFF_TYPE_OPEN_REARWD,
        eMAX_NB_DIFF_TYPES
    };
    float mFrontRearSplit = 0.45f;
    float mFrontLeftRightSplit = 0.5f;
    float mRearLeftRightSplit = 0.5f;
    float mCentreBias = 1.3f;
    float mFrontBias = 1.3f;
    float mRearBias = 1.3f;
    PxU32 mType = eDIFF_TYPE_LS_4WD;
    bool isValid() const;
};

class PxVehicleAckermannGeometryData {
public:
    float mAccuracy = 1.0f;
    float mFrontWidth = 0.0f;
    float mRearWidth = 0.0f;
    float mAxleSeparation = 0.0f;
    bool isValid() const;
};

class PxVehicleDriveSimData {
public:
    void setEngineData(const PxVehicleEngineData& engine);
    const PxVehicleEngineData& getEngineData() const { return engine_; }
    void setGearsData(const PxVehicleGearsData& gears);
    const PxVehicleGearsData& getGearsData() const { return gears_; }
    void setClutchData(const PxVehicleClutchData& clutch);
    const PxVehicleClutchData& getClutchData() const { return clutch_; }
    void setAutoBoxData(const PxVehicleAutoBoxData& autobox);
    const PxVehicleAutoBoxData& getAutoBoxData() const { return autobox_; }

protected:
    PxVehicleEngineData engine_;
    PxVehicleGearsData gears_;
    PxVehicleClutchData clutch_;
    PxVehicleAutoBoxData autobox_;
};

class PxVehicleDriveSimData4W : public PxVehicleDriveSimData {
public:
    void setDiffData(const PxVehicleDifferential4WData& diff);
    const PxVehicleDifferential4WData& getDiffData() const { return diff_; }
    void setAckermannGeometryData(const PxVehicleAckermannGeometryData& ackermann);
    const PxVehicleAckermannGeometryData& getAckermannGeometryData() const { return ackermann_; }

private:
    PxVehicleDifferential4WData diff_;
    PxVehicleAckermannGeometryData ackermann_;
};

struct PxVehicleDrive4WControl {
    enum Enum {
        eANALOG_INPUT_ACCEL = 0,
        eANALOG_INPUT_BRAKE,
        eANALOG_INPUT_HANDBRAKE,
        eANALOG_INPUT_STEER_LEFT,
        eANALOG_INPUT_STEER_RIGHT,
        eMAX_NB_DRIVE4W_ANALOG_INPUTS
    };
};
struct PxVehicleDrive4WWheelOrder {
    enum Enum { eFRONT_LEFT = 0, eFRONT_RIGHT, eREAR_LEFT, eREAR_RIGHT };
};

// Rise and fall rates of smoothed analog inputs, in input units per second.
struct PxVehiclePadSmoothingData {
    float mRiseRates[16] = {};
    float mFallRates[16] = {};
};
typedef PxVehiclePadSmoothingData PxVehicleKeySmoothingData;

// What changes while the wheels roll: speeds, angles, and the last hit of each wheel's ray.
class PxVehicleWheelsDynData {
public:
    void setToRestState();
    void setWheelRotationSpeed(PxU32 id, float speed);
    float getWheelRotationSpeed(PxU32 id) const;
    void setWheelRotationAngle(PxU32 id, float angle);
    float getWheelRotationAngle(PxU32 id) const;
    PxU32 getNbWheelRotationSpeed() const { return static_cast<PxU32>(wheels_.size()); }

    // Stand-in internals.
    struct Wheel {
        float speed = 0.0f;
        float angle = 0.0f;
        float steer = 0.0f;
        float jounce = 0.0f;
        bool had_contact = false;
        bool has_hit = false;
        // The tyre of the last update: its load, friction and force along and across the wheel.
        float tire_load = 0.0f;
        float tire_friction = 0.0f;
        float long_force = 0.0f, lat_force = 0.0f;
        PxVec3 hit_point, hit_normal;
        PxRigidActor* hit_actor = nullptr;
        PxShape* hit_shape = nullptr;
    };
    std::vector<Wheel> wheels_;
};

struct PxVehicleTypes {
    enum Enum { eDRIVE4W = 0, eDRIVENW, eDRIVETANK, eNODRIVE, eMAX_NB_VEHICLE_TYPES };
};

class PxVehicleWheels {
public:
    virtual ~PxVehicleWheels() = default;
    PxU32 getVehicleType() const { return type_; }
    PxRigidDynamic* getRigidDynamicActor() { return actor_; }
    const PxRigidDynamic* getRigidDynamicActor() const { return actor_; }
    // Chassis velocity along the forward and sideways basis vectors.
    float computeForwardSpeed() const;
    float computeSidewaysSpeed() const;
    PxU32 getNbNonDrivenWheels() const { return nb_non_driven_; }

    PxVehicleWheelsSimData mWheelsSimData;
    PxVehicleWheelsDynData mWheelsDynData;

    // Stand-in internals.
    PxRigidDynamic* actor_ = nullptr;
    PxU32 type_ = PxVehicleTypes::eDRIVE4W;
    PxU32 nb_non_driven_ = 0;
    bool raycast_done_ = false;
};

class PxVehicleDriveDynData {
public:
    void setToRestState();
    // Values are clamped to [0, 1]; an index out of range is reported.
    void setAnalogInput(PxU32 type, float value);
    float getAnalogInput(PxU32 type) const;
    void setGearUp(bool up) { gear_up_ = up; }
    void setGearDown(bool down) { gear_down_ = down; }
    bool getGearUp() const { return gear_up_; }
    bool getGearDown() const { return gear_down_; }
    void setUseAutoGears(bool on) { use_auto_gears_ = on; }
    bool getUseAutoGears() const { return use_auto_gears_; }
    // Sets current and target gear at once, without a switch time.
    void forceGearChange(PxU32 gear);
    // Begins a switch to the gear: the gearbox is neutral for the switch time, then in the new gear.
    void startGearChange(PxU32 gear);
    void setCurrentGear(PxU32 gear) { current_gear_ = gear; }
    PxU32 getCurrentGear() const { return current_gear_; }
    void setTargetGear(PxU32 gear) { target_gear_ = gear; }
    PxU32 getTargetGear() const { return target_gear_; }
    void setEngineRotationSpeed(float speed) { engine_speed_ = speed; }
    float getEngineRotationSpeed() const { return engine_speed_; }
    float getGearSwitchTime() const { return switch_time_; }
    float getAutoBoxSwitchTime() const { return autobox_time_; }

    // Stand-in internals.
    float analog_[PxVehicleDrive4WControl::eMAX_NB_DRIVE4W_ANALOG_INPUTS] = {};
    bool gear_up_ = false, gear_down_ = false;
    bool use_auto_gears_ = false;
    PxU32 current_gear_ = PxVehicleGearsData::eNEUTRAL;
    PxU32 target_gear_ = PxVehicleGearsData::eNEUTRAL;
    float engine_speed_ = 0.0f;
    // The engine's torque and the clutch's slip (engine speed less the driven wheels' speed through the gears)
    // of the last update.
    float drive_torque_ = 0.0f;
    float clutch_slip_ = 0.0f;
    float switch_time_ = 0.0f;
    float autobox_time_ = 0.0f;
    PxU32 nb_gears_ = 7;
};

class PxVehicleDrive : public PxVehicleWheels {
public:
    PxVehicleDriveDynData mDriveDynData;
};

class PxVehicleDrive4W : public PxVehicleDrive {
public:
    // Null, reported, for fewer than 4 or more than 20 wheels.
    static PxVehicleDrive4W* allocate(PxU32 nbWheels);
    void free();
    // The wheel data must hold exactly 4 + nbNonDrivenWheels wheels; false, reported, otherwise.
    bool setup(PxPhysics* physics, PxRigidDynamic* vehActor, const PxVehicleWheelsSimData& wheelsData,
               const PxVehicleDriveSimData4W& driveData, PxU32 nbNonDrivenWheels);
    void release() { free(); }
    void setToRestState();

    PxVehicleDriveSimData4W mDriveSimData;

    // Stand-in internals.
    PxU32 allocated_wheels_ = 0;
};

// What the last update found for one wheel.
struct PxWheelQueryResult {
    PxVec3 suspLineStart;
    PxVec3 suspLineDir;
    float suspLineLength = 0.0f;
    bool isInAir = true;
    PxRigidActor* tireContactActor = nullptr;
    PxShape* tireContactShape = nullptr;
    const PxMaterial* tireSurfaceMaterial = nullptr;
    PxU32 tireSurfaceType = 0xFFFFFFFFu;
    PxVec3 tireContactPoint;
    PxVec3 tireContactNormal;
    float tireFriction = 0.0f;
    float suspJounce = 0.0f;
    float suspSpringForce = 0.0f;
    PxVec3 tireLongitudinalDir;
    PxVec3 tireLateralDir;
    float longitudinalSlip = 0.0f;
    float lateralSlip = 0.0f;
    float steerAngle = 0.0f;
    // The wheel's pose in the actor's frame.
    PxTransform localPose;
};
struct PxVehicleWheelQueryResult {
    PxWheelQueryResult* wheelQueryResults = nullptr;
    PxU32 nbWheelQueryResults = 0;
};

struct PxVehicleDrivableSurfaceType {
    PxU32 mType = 0;
};

// Friction of every (surface type, tyre type) pair; surfaces are matched by PhysX material.
class PxVehicleDrivableSurfaceToTireFrictionPairs {
public:
    static constexpr PxU32 eMAX_NB_SURFACE_TYPES = 256;
    // Null, reported, for no tyre types or surfaces, or more than 256 surface types.
    static PxVehicleDrivableSurfaceToTireFrictionPairs* allocate(PxU32 maxNbTireTypes, PxU32 maxNbSurfaceTypes);
    // Every pair starts at friction 1.
    void setup(PxU32 nbTireTypes, PxU32 nbSurfaceTypes, const PxMaterial** drivableSurfaceMaterials,
               const PxVehicleDrivableSurfaceType* drivableSurfaceTypes);
    void release();
    // Out of range or a non-finite or negative value is reported and ignored.
    void setTypePairFriction(PxU32 surfaceType, PxU32 tireType, float value);
    float getTypePairFriction(PxU32 surfaceType, PxU32 tireType) const;
    PxU32 getNbTireTypes() const { return nb_tire_types_; }
    PxU32 getNbSurfaceTypes() const { return nb_surface_types_; }
    // The surface type of a material; 0 for a material not in the table.
    PxU32 getSurfaceType(const PxMaterial* material) const;

    // Stand-in internals.
    PxU32 max_tire_types_ = 0, max_surface_types_ = 0;
    PxU32 nb_tire_types_ = 0, nb_surface_types_ = 0;
    std::vector<const PxMaterial*> materials_;
    std::vector<PxU32> surface_types_;
    std::vector<float> friction_;
};

// Casts one ray per enabled wheel of each vehicle (chosen by vehiclesToRaycast when given) from the
// wheel centre at full compression along the travel direction, over compression, droop and radius.
// Each vehicle uses whole blocks of four results; wheels beyond the result buffer are reported and
// get no ray. The batch query's result buffer must be the given one.
void PxVehicleSuspensionRaycasts(PxBatchQuery* batchQuery, PxU32 nbVehicles, PxVehicleWheels** vehicles,
                                 PxU32 nbSceneQueryResults, PxRaycastQueryResult* sceneQueryResults,
                                 const bool* vehiclesToRaycast = nullptr);

class PxVehicleTelemetryData;

// One graph of the telemetry, the engine's or a wheel's: an area of graph space with its colours, and
// channels a display turns into lines. Engine channels: engine speed, drive torque, clutch slip, the
// accelerator, brake, handbrake, steer left and steer right inputs, gear ratio and forward speed; wheel
// channels: jounce, spring force, tyre load, tyre load over the rest load, wheel speed, tyre friction,
// longitudinal slip, longitudinal force over its limit, lateral slip and lateral force over its limit.
// The stand-in draws nothing.
class PxVehicleGraph {
public:
    static constexpr PxU32 eMAX_NB_SAMPLES = 256;
    static constexpr PxU32 eMAX_NB_TITLE_CHARS = 256;
    enum GraphType { eGRAPH_TYPE_WHEEL = 0, eGRAPH_TYPE_ENGINE };
    enum {
        eCHANNEL_JOUNCE = 0,
        eCHANNEL_SUSPFORCE,
        eCHANNEL_TIRELOAD,
        eCHANNEL_NORMALIZED_TIRELOAD,
        eCHANNEL_WHEEL_OMEGA,
        eCHANNEL_TIRE_FRICTION,
        eCHANNEL_TIRE_LONG_SLIP,
        eCHANNEL_NORM_TIRE_LONG_FORCE,
        eCHANNEL_TIRE_LAT_SLIP,
        eCHANNEL_NORM_TIRE_LAT_FORCE,
        eMAX_NB_WHEEL_CHANNELS
    };
    enum {
        eCHANNEL_ENGINE_REVS = 0,
        eCHANNEL_ENGINE_DRIVE_TORQUE,
        eCHANNEL_CLUTCH_SLIP,
        eCHANNEL_ACCEL_CONTROL,
        eCHANNEL_BRAKE_CONTROL,
        eCHANNEL_HANDBRAKE_CONTROL,
        eCHANNEL_STEER_LEFT_CONTROL,
        eCHANNEL_STEER_RIGHT_CONTROL,
        eCHANNEL_GEAR_RATIO,
        eCHANNEL_FORWARD_SPEED,
        eMAX_NB_ENGINE_CHANNELS
    };
    PxU32 getGraphType() const { return type_; }
    PxU32 getNbChannels() const {
        return type_ == eGRAPH_TYPE_ENGINE ? static_cast<PxU32>(eMAX_NB_ENGINE_CHANNELS)
                                           : static_cast<PxU32>(eMAX_NB_WHEEL_CHANNELS);
    }
    // The graph's area: centred on its position, of the graph size given to the telemetry's setup.
    void getBackgroundCoords(float& xMin, float& yMin, float& xMax, float& yMax) const;
    void getBackgroundColor(PxVec3& colour) const { colour = background_colour_; }
    // eMAX_NB_SAMPLES points (x, y pairs in xy) across the area, oldest first, the newest sample on the
    // right edge (older places than there are samples count 0); y spans the channel's range from the
    // bottom to the top of the area, clamped. A point above the channel's middle value takes the high line
    // colour, others the low one. The title (at most eMAX_NB_TITLE_CHARS with its end) names the channel.
    // A channel the graph lacks is reported and gives every point at the area's lower left corner, low
    // coloured, and an empty title.
    void computeGraphChannel(PxU32 channel, float* xy, PxVec3* colours, char* title) const;

    // Stand-in internals.
    struct Channel {
        float min = 0.0f, mid = 0.0f, max = 1.0f;
        const char* title = "";
    };
    float valueOf(PxU32 channel, size_t sample) const;
    const PxVehicleTelemetryData* owner_ = nullptr;
    PxU32 type_ = eGRAPH_TYPE_WHEEL;
    PxU32 wheel_ = 0;
    float pos_[2] = {};
    float size_[2] = {};
    PxVec3 background_colour_, line_colour_high_, line_colour_low_;
    Channel channels_[eMAX_NB_ENGINE_CHANNELS];
};

// What updates recorded for one vehicle: the last samples of the engine and of each wheel, and their
// graphs laid out as setup says.
class PxVehicleTelemetryData {
public:
    static constexpr PxU32 eMAX_NB_SAMPLES = PxVehicleGraph::eMAX_NB_SAMPLES;
    struct Sample {
        float engine_speed = 0.0f;
        PxU32 gear = 0;
        float drive_torque = 0.0f, clutch_slip = 0.0f, gear_ratio = 0.0f, forward_speed = 0.0f;
        float accel = 0.0f, brake = 0.0f, handbrake = 0.0f, steer_left = 0.0f, steer_right = 0.0f;
        std::vector<float> wheel_speed, jounce, spring_force, longitudinal_slip, lateral_slip;
        std::vector<float> tire_load, normalized_tire_load, tire_friction, normalized_long_force, normalized_lat_force;
    };
    // Null, reported, for no wheels or more than 20.
    static PxVehicleTelemetryData* allocate(PxU32 nbWheels);
    void free();
    void setup(float graphSizeX, float graphSizeY, float engineGraphPosX, float engineGraphPosY,
               const float* wheelGraphPosX, const float* wheelGraphPosY, const PxVec3& backgroundColour,
               const PxVec3& lineColourHigh, const PxVec3& lineColourLow);
    void clear() { samples_.clear(); }
    PxU32 getNbWheelGraphs() const { return nb_wheels_; }
    const PxVehicleGraph& getEngineGraph() const { return engine_graph_; }
    // A wheel out of range is reported and gives the last wheel's graph.
    const PxVehicleGraph& getWheelGraph(PxU32 wheel) const;
    // Oldest first, at most eMAX_NB_SAMPLES.
    const std::vector<Sample>& getSamples() const { return samples_; }

    // Stand-in internals.
    void record(const Sample& sample);
    PxU32 nb_wheels_ = 0;
    float graph_size_[2] = {};
    float engine_graph_pos_[2] = {};
    std::vector<float> wheel_graph_pos_x_, wheel_graph_pos_y_;
    PxVec3 background_colour_, line_colour_high_, line_colour_low_;
    std::vector<Sample> samples_;
    PxVehicleGraph engine_graph_;
    std::vector<PxVehicleGraph> wheel_graphs_;
    // The channels' ranges come from the first vehicle sampled.
    bool ranges_set_ = false;
};

// One vehicle's update as PxVehicleUpdates does it, with a sample of its state kept in the telemetry.
void PxVehicleUpdateSingleVehicleAndStoreTelemetryData(
    float timestep, const PxVec3& gravity,
    const PxVehicleDrivableSurfaceToTireFrictionPairs& vehicleDrivableSurfaceToTireFrictionPairs,
    PxVehicleWheels* focusVehicle, PxVehicleWheelQueryResult* vehicleWheelQueryResults,
    PxVehicleTelemetryData& telemetryData);

struct PxVehicleConcurrentUpdateData;

// One step of timestep seconds for each vehicle; results go to the matching query result when given.
void PxVehicleUpdates(float timestep, const PxVec3& gravity,
                      const PxVehicleDrivableSurfaceToTireFrictionPairs& vehicleDrivableSurfaceToTireFrictionPairs,
                      PxU32 nbVehicles, PxVehicleWheels** vehicles, PxVehicleWheelQueryResult* vehicleWheelQueryResults,
                      PxVehicleConcurrentUpdateData* vehicleConcurrentUpdates = nullptr);

}  // namespace physx
