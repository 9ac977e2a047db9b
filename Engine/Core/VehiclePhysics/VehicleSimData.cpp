/*
 * Turns a car's description records into the structures the PhysX vehicle SDK simulates. The wheel
 * function writes one wheel's data into a container the caller owns, so it is called once per
 * wheel index. The drive function starts from the SDK's default objects, overwrites what the
 * description supplies and returns the result by value, taking its differential from the helper
 * between them. Nothing is kept between calls.
 */
#include "VehiclePhysics/VehicleSimData.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Kernel/Log.h"

using namespace physx;

namespace {
constexpr float kPi = 3.1415927f;
constexpr float kCamberScale = 0.1f;
constexpr float kDefaultUpRatio = 0.65f;
constexpr float kDefaultDownRatio = 0.5f;
constexpr float kNeutralUpRatio = 0.15f;
constexpr float kSideSplit = 0.5f;
constexpr float kBias = 1.3f;
constexpr PxU32 kBestClutchAccuracy = 1;
constexpr PxU32 kClutchIterations = 5;
constexpr float kEngineInertia = 1.0f;
}  // namespace

void fillVehicleWheelSimData(const VehicleWheelDesc& d, PxU32 i, PxU32 tireType, float chassisMass, PxU32 wheelCount,
                             const Point3D& c, PxVehicleWheelsSimData& data) {
    PxVehicleWheelData wheel;
    wheel.mRadius = d.radius;
    wheel.mWidth = d.wheel_width;
    wheel.mMass = d.wheel_mass;
    // Moment of inertia of a solid disc about its axle: a 20 kg wheel of radius 0.5 gives 0.5 x 20
    // x 0.25 = 2.5.
    wheel.mMOI = 0.5f * d.wheel_mass * d.radius * d.radius;
    wheel.mDampingRate = d.wheel_damping;
    wheel.mMaxBrakeTorque = d.brake_torque;
    wheel.mMaxHandBrakeTorque = d.handbraking_enabled ? d.max_handbrake_torque : 0.0f;
    // The description gives the steering limit as a fraction of a half turn: 0.25 becomes 0.785
    // radians, or 45 degrees.
    wheel.mMaxSteer = d.steering_enabled ? d.max_steer_angle * kPi : 0.0f;
    wheel.mToeAngle = d.toe_angle;

    PxVehicleTireData tire;
    tire.mLatStiffX = d.lateral_stiff_x;
    tire.mLatStiffY = d.lateral_stiff_y * VEHICLE_DEGREES_PER_RADIAN;
    tire.mLongitudinalStiffnessPerUnitGravity = d.lon_stiffness * VEHICLE_LONGITUDINAL_STIFFNESS_SCALE;
    tire.mCamberStiffnessPerUnitGravity = d.tire_camber_stiffness * VEHICLE_DEGREES_PER_RADIAN * kCamberScale;
    // Three (slip, friction) points, copied in the order given; nothing here sorts them.
    tire.mFrictionVsSlipGraph[0][0] = d.slip_friction_slip_0;
    tire.mFrictionVsSlipGraph[0][1] = d.slip_friction_friction_0;
    tire.mFrictionVsSlipGraph[1][0] = d.slip_friction_slip_1;
    tire.mFrictionVsSlipGraph[1][1] = d.slip_friction_friction_1;
    tire.mFrictionVsSlipGraph[2][0] = d.slip_friction_slip_2;
    tire.mFrictionVsSlipGraph[2][1] = d.slip_friction_friction_2;
    tire.mType = tireType;

    PxVehicleSuspensionData suspension;
    suspension.mSpringStrength = d.spring_strength;
    suspension.mSpringDamperRate = d.spring_damper_rate;
    suspension.mMaxCompression = d.spring_max_compression;
    suspension.mMaxDroop = d.spring_max_droop;
    // With a chassis of 1500, four wheels and a relative mass of 1, each spring carries 375. The
    // count must not be zero, and the four shares add up to the chassis mass only when the
    // relative masses average 1.
    suspension.mSprungMass = d.spring_relative_sprung_mass * chassisMass / static_cast<float>(wheelCount);

    data.setWheelData(i, wheel);
    data.setTireData(i, tire);
    data.setSuspensionData(i, suspension);
    const Point3D& t = d.suspension_travel_dir;
    // A zero vector has no direction, so the one already in the data stays.
    if (t.x * t.x + t.y * t.y + t.z * t.z > 0.0f) data.setSuspTravelDirection(i, PxVec3(t.x, t.y, t.z));
    const Point3D& p = d.initial_position;
    data.setWheelCentreOffset(i, PxVec3(p.x - c.x, p.y - c.y, p.z - c.z));
    // Only x and z are shifted by the centre of mass here; the height is taken from the
    // description as an offset already relative to it.
    data.setSuspForceAppPointOffset(i, PxVec3(p.x - c.x, d.suspension_force_app_offset, p.z - c.z));
    data.setTireForceAppPointOffset(i, PxVec3(p.x - c.x, d.tire_force_app_offset, p.z - c.z));
}

PxVehicleDifferential4WData makeVehicleDifferential(const VehicleEngineDesc& d) {
    PxVehicleDifferential4WData diff;
    diff.mFrontRearSplit = d.differential_front_rear_split;
    diff.mFrontLeftRightSplit = kSideSplit;
    diff.mRearLeftRightSplit = kSideSplit;
    diff.mCentreBias = kBias;
    diff.mFrontBias = kBias;
    diff.mRearBias = kBias;
    diff.mType = d.differential_type;
    return diff;
}

PxVehicleDriveSimData4W makeVehicleDriveSimData(const VehicleEngineDesc& d, const std::vector<Point3D>& wheels) {
    PxVehicleDriveSimData4W drive;
    const PxU32 maxGears = PxVehicleGearsData::eGEARSRATIO_COUNT;

    PxVehicleAutoBoxData box;
    // Every gear gets a default first, so a description with a short list, or none, still leaves
    // no ratio unset.
    for (PxU32 g = 0; g < maxGears; ++g) {
        box.setUpRatios(g, kDefaultUpRatio);
        box.setDownRatios(g, kDefaultDownRatio);
    }
    box.setUpRatios(PxVehicleGearsData::eNEUTRAL, kNeutralUpRatio);
    // Entry 0 is the SDK's reverse slot and entry 1 neutral, so this must follow the neutral
    // default for a listed value to win. Three entries replace reverse, neutral and first; second
    // gear upwards keeps 0.65.
    for (size_t g = 0; g < d.up_ratio.size() && g < maxGears; ++g)
        box.setUpRatios(static_cast<PxU32>(g), d.up_ratio[g]);
    for (size_t g = 0; g < d.down_ratio.size() && g < maxGears; ++g) {
        box.setDownRatios(static_cast<PxU32>(g), d.down_ratio[g]);
    }
    box.setLatency(d.latency);
    drive.setAutoBoxData(box);

    drive.setDiffData(makeVehicleDifferential(d));

    PxVehicleEngineData engine;
    engine.mMOI = kEngineInertia;
    engine.mPeakTorque = d.peak_torque;
    engine.mMaxOmega = d.max_omega;
    engine.mDampingRateFullThrottle = d.damping_rate_full_throttle;
    engine.mDampingRateZeroThrottleClutchEngaged = d.damping_rate_zero_throttle_clutch_engaged;
    engine.mDampingRateZeroThrottleClutchDisengaged = d.damping_rate_zero_throttle_clutch_disengaged;
    // A new engine record comes with the SDK's own curve points, which would otherwise stay in
    // front of the description's.
    engine.mTorqueCurve.clear();
    if (d.torque_curve.size() > PxVehicleEngineData::eMAX_NB_ENGINE_TORQUE_CURVE_ENTRIES) {
        LOG_WARNING(Log::PHYSX,
                    "the torque curve has " + std::to_string(d.torque_curve.size()) + " points; the first " +
                        std::to_string(PxVehicleEngineData::eMAX_NB_ENGINE_TORQUE_CURVE_ENTRIES) + " are used");
    }
    // The curve point is the pair held in the entry's second half; its first half is not read. A
    // full table ends the loop.
    for (const auto& point : d.torque_curve) {
        if (!engine.mTorqueCurve.addPair(point.second.first, point.second.second)) break;
    }
    drive.setEngineData(engine);

    PxVehicleGearsData gears;
    gears.mSwitchTime = d.gear_switch_time;
    // Without listed ratios the SDK's whole default gearbox stays, and the description's final
    // ratio is not used either.
    if (!d.gear_ratios.empty()) {
        if (d.gear_ratios.size() > maxGears) {
            LOG_WARNING(Log::PHYSX, "the gearbox lists " + std::to_string(d.gear_ratios.size()) +
                                        " ratios; the first " + std::to_string(maxGears) + " are used");
        }
        gears.mNbRatios = static_cast<PxU32>(std::min<size_t>(d.gear_ratios.size(), maxGears));
        for (PxU32 g = 0; g < gears.mNbRatios; ++g) gears.mRatios[g] = d.gear_ratios[g];
        gears.mFinalRatio = d.gear_final_ratio;
    }
    drive.setGearsData(gears);

    PxVehicleClutchData clutch;
    clutch.mStrength = d.clutch_strength;
    clutch.mAccuracyMode = kBestClutchAccuracy;
    clutch.mEstimateIterations = kClutchIterations;
    drive.setClutchData(clutch);

    PxVehicleAckermannGeometryData ackermann;
    ackermann.mAccuracy = d.ackermann_accuracy;
    // Fewer than four positions leave the SDK's default geometry in place.
    if (wheels.size() >= 4) {
        // Front minus rear along z: wheels at 1.4 and -1.3 are 2.7 apart.
        ackermann.mAxleSeparation = wheels[0].z - wheels[2].z;
        // Widths must come out positive whichever way x runs. Front wheels at 0.75 and -0.75
        // differ by -1.5, so the other branch subtracts the opposite way and gets 1.5. The front
        // pair decides for the rear pair too.
        if (wheels[1].x - wheels[0].x > 0.0f) {
            ackermann.mFrontWidth = wheels[1].x - wheels[0].x;
            ackermann.mRearWidth = wheels[3].x - wheels[2].x;
        } else {
            ackermann.mFrontWidth = wheels[0].x - wheels[1].x;
            ackermann.mRearWidth = wheels[2].x - wheels[3].x;
        }
    }
    drive.setAckermannGeometryData(ackermann);
    return drive;
}
