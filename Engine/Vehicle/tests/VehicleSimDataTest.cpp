/*
 * Checks how wheel and engine descriptions turn into PhysX vehicle simulation data. The wheel
 * tests start from one shared description and pass it to fillVehicleWheelSimData, which writes one
 * wheel's slot in a block the test allocates and frees. The engine tests pass a description and
 * wheel positions to makeVehicleDriveSimData and inspect the drive data it returns. Each test
 * builds its own data, so none depends on another having run.
 */
#include <gtest/gtest.h>

#include "VehiclePhysics/VehicleSimData.h"
#include "TestSupport/LogCapture.h"

using namespace physx;

namespace {

VehicleWheelDesc wheelDesc() {
    VehicleWheelDesc d;
    d.radius = 0.4f;
    d.wheel_mass = 25.0f;
    d.lateral_stiff_y = 0.5f;
    d.lon_stiffness = 2.0f;
    d.tire_camber_stiffness = 1.0f;
    d.steering_enabled = true;
    d.max_steer_angle = 0.25f;
    d.spring_relative_sprung_mass = 1.2f;
    d.initial_position = Point3D(0.8f, -0.2f, 1.4f);
    // Has length 2, so the -1 expected for the stored y shows that the direction is normalised on
    // the way in.
    d.suspension_travel_dir = Point3D(0.0f, -2.0f, 0.0f);
    return d;
}

TEST(VehicleSimData, WheelValuesTakeTheSdkScales) {
    PxVehicleWheelsSimData* data = PxVehicleWheelsSimData::allocate(4);
    // Slot 1, tire type 3, a 1600 mass shared by 4 wheels, and an offset that is subtracted from
    // the wheel position: y is -0.2 - 0.1 = -0.3 and z is 1.4 - 0.2 = 1.2.
    fillVehicleWheelSimData(wheelDesc(), 1, 3, 1600.0f, 4, Point3D(0.0f, 0.1f, 0.2f), *data);
    EXPECT_FLOAT_EQ(data->getTireData(1).mLatStiffY, 0.5f * 57.295776f);
    EXPECT_FLOAT_EQ(data->getTireData(1).mLongitudinalStiffnessPerUnitGravity, 2000.0f);
    EXPECT_FLOAT_EQ(data->getTireData(1).mCamberStiffnessPerUnitGravity, 5.7295776f);
    EXPECT_EQ(data->getTireData(1).mType, 3u);
    // A relative sprung mass of 1 means an equal share of the vehicle: 1600 / 4 = 400, times 1.2
    // gives 480.
    EXPECT_FLOAT_EQ(data->getSuspensionData(1).mSprungMass, 1.2f * 1600.0f / 4.0f);
    // The inertia of a solid cylinder about its axis, half m r squared: 0.5 * 25 * 0.16 = 2.
    EXPECT_FLOAT_EQ(data->getWheelData(1).mMOI, 0.5f * 25.0f * 0.4f * 0.4f);
    EXPECT_FLOAT_EQ(data->getWheelData(1).mMaxSteer, 0.25f * 3.1415927f);
    EXPECT_EQ(data->getWheelData(1).mMaxHandBrakeTorque, 0.0f) << "no handbrake on this wheel";
    EXPECT_FLOAT_EQ(data->getSuspTravelDirection(1).y, -1.0f);
    EXPECT_FLOAT_EQ(data->getWheelCentreOffset(1).y, -0.3f);
    EXPECT_FLOAT_EQ(data->getWheelCentreOffset(1).z, 1.2f);
    EXPECT_FLOAT_EQ(data->getSuspForceAppPointOffset(1).y, -0.3f);
    // EXPECT failures do not leave the test, so the block is released even when a check above
    // fails.
    data->free();
}

TEST(VehicleSimData, AWheelTheSdkCannotSimulateKeepsItsFormerValues) {
    PxVehicleWheelsSimData* data = PxVehicleWheelsSimData::allocate(4);
    const float before = data->getWheelData(0).mRadius;
    VehicleWheelDesc bad = wheelDesc();
    bad.radius = -1.0f;
    fillVehicleWheelSimData(bad, 0, 0, 1600.0f, 4, Point3D(), *data);
    // Compared exactly, because a rejected description must leave the slot untouched rather than
    // rewrite it.
    EXPECT_EQ(data->getWheelData(0).mRadius, before);
    data->free();
}

TEST(VehicleSimData, DriveDataComesFromTheEngineDescription) {
    VehicleEngineDesc d;
    d.gear_ratios = {-3.0f, 0.0f, 3.5f, 2.0f, 1.4f, 1.1f, 0.9f};
    d.gear_final_ratio = 3.0f;
    d.up_ratio = {0.0f, 0.2f, 0.7f};
    d.latency = 1.5f;
    d.differential_front_rear_split = 0.3f;
    // Front pair first, then the rear pair. The Ackermann checks follow from these: separation 1.4
    // + 1.3 = 2.7, front width 0.8 + 0.8, rear width 0.9 + 0.9.
    const std::vector<Point3D> wheels{{-0.8f, 0, 1.4f}, {0.8f, 0, 1.4f}, {-0.9f, 0, -1.3f}, {0.9f, 0, -1.3f}};
    const PxVehicleDriveSimData4W drive = makeVehicleDriveSimData(d, wheels);
    EXPECT_EQ(drive.getGearsData().mNbRatios, 7u);
    // The ratio count includes reverse and neutral, hence the 2 taken off.
    EXPECT_EQ(drive.getGearsData().mNbRatios - 2, 5u) << "five forward gears";
    EXPECT_EQ(drive.getGearsData().mFinalRatio, 3.0f);
    EXPECT_EQ(drive.getAutoBoxData().getUpRatios(PxVehicleGearsData::eNEUTRAL), 0.2f);
    // The description gives only three up ratios, so entry 5 keeps the SDK's default.
    EXPECT_EQ(drive.getAutoBoxData().getUpRatios(5), 0.65f);
    EXPECT_EQ(drive.getAutoBoxData().getLatency(), 1.5f);
    EXPECT_EQ(drive.getDiffData().mFrontRearSplit, 0.3f);
    EXPECT_EQ(drive.getDiffData().mFrontBias, 1.3f);
    EXPECT_EQ(drive.getEngineData().mPeakTorque, 1500.0f);
    EXPECT_EQ(drive.getEngineData().mTorqueCurve.getNbDataPairs(), 3u);
    EXPECT_FLOAT_EQ(drive.getAckermannGeometryData().mAxleSeparation, 2.7f);
    EXPECT_FLOAT_EQ(drive.getAckermannGeometryData().mFrontWidth, 1.6f);
    EXPECT_FLOAT_EQ(drive.getAckermannGeometryData().mRearWidth, 1.8f);
}

TEST(VehicleSimData, WithoutGearRatiosTheSdkDefaultsStayButTheSwitchTimeIsTaken) {
    VehicleEngineDesc d;
    d.gear_ratios.clear();
    d.gear_switch_time = 0.8f;
    const PxVehicleDriveSimData4W drive = makeVehicleDriveSimData(d, {});
    EXPECT_EQ(drive.getGearsData().mNbRatios, PxVehicleGearsData().mNbRatios);
    EXPECT_EQ(drive.getGearsData().mFinalRatio, PxVehicleGearsData().mFinalRatio);
    EXPECT_EQ(drive.getGearsData().mSwitchTime, 0.8f);
}

TEST(VehicleSimData, LongCurvesAndGearListsAreCutWithAWarning) {
    VehicleEngineDesc d;
    for (int i = 0; i < 10; ++i) d.torque_curve[i] = std::make_pair(0.1f * i, 1.0f);
    d.gear_ratios = {-4.0f, 0.0f};
    // Brings the list to 2 + 33 = 35 ratios, with the forward ones falling from 40 to 8.
    for (int i = 0; i < 33; ++i) d.gear_ratios.push_back(40.0f - i);
    // Must exist before the call below, whose warnings it is there to catch.
    LogCapture log;
    const PxVehicleDriveSimData4W drive = makeVehicleDriveSimData(d, {});
    EXPECT_EQ(drive.getEngineData().mTorqueCurve.getNbDataPairs(), 8u);
    EXPECT_EQ(drive.getGearsData().mNbRatios, 32u);
    EXPECT_TRUE(log.has({"torque curve has 10 points"}));
    EXPECT_TRUE(log.has({"35 ratios", "first 32"}));
}

}  // namespace
