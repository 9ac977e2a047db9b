// The vehicle SDK's data made from the description records: per-wheel wheel,
// tyre and suspension data, and the four-wheel drive's engine, gears,
// automatic box, clutch, differential and Ackermann data.
#pragma once

#include <vector>

#include "VehiclePhysics/VehicleDesc.h"
#include "PxPhysicsAPI.h"

// Scale of the descriptions' lateral and camber stiffnesses (per degree) to the SDK's (per radian).
constexpr float VEHICLE_DEGREES_PER_RADIAN = 57.295776f;
// Scale of the descriptions' longitudinal stiffness to the SDK's stiffness per unit gravity.
constexpr float VEHICLE_LONGITUDINAL_STIFFNESS_SCALE = 1000.0f;

// Fills wheel i of the data: sprung mass = relative sprung mass x chassis mass / wheel count, offsets
// relative to the centre of mass; the SDK refuses (and reports) values it cannot simulate.
void fillVehicleWheelSimData(const VehicleWheelDesc& desc, physx::PxU32 wheel, physx::PxU32 tireType, float chassisMass,
                             physx::PxU32 wheelCount, const Point3D& centreOfMass, physx::PxVehicleWheelsSimData& data);

// The drive data of an engine description; the wheel positions (front left, front right, rear left,
// rear right) give the Ackermann geometry. Torque curves beyond 8 points and gear lists beyond 32 ratios
// are cut, with a warning.
physx::PxVehicleDriveSimData4W makeVehicleDriveSimData(const VehicleEngineDesc& desc,
                                                       const std::vector<Point3D>& wheelPositions);

// The differential of the description: its split and type, even left-right splits, biases 1.3.
physx::PxVehicleDifferential4WData makeVehicleDifferential(const VehicleEngineDesc& desc);
