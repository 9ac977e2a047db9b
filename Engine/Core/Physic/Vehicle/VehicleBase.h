// The base of every drivable vehicle. So far it holds the readers that turn a
// vehicle settings tree into the description records of VehicleDesc.h; they
// never fail: an absent key, list or block leaves its field at the default.
#pragma once

#include <string>
#include <vector>

#include "Core/Physic/Vehicle/VehicleDesc.h"

class Settings;

class VehicleBase {
public:
    // The driver kind that keeps the automatic box's latency exactly as read.
    static const char* const HUMAN_DRIVER;

    static VehiclePhysicModelDesc createVehiclePhysicModelDesc(const Settings& tree, const std::string& driverKind);
    static VehicleActorDesc createVehicleActorDesc(const Settings& actorTree);
    // Any driver kind but "human" gets a latency drawn within 10 % of the one read.
    static VehicleEngineDesc createEngineDesc(const Settings& engineTree, const std::string& driverKind);
    static VehicleControlDesc createVehicleControlDesc(const Settings& tree);
    static std::vector<VehicleWheelDesc> createVehicleWheelDesc(const Settings& tree);
    static std::vector<VehicleTriggerDesc> createVehicleTriggerDesc(const Settings& tree);
    static VehicleRenderableDesc createVehicleRenderableDesc(const Settings& renderableTree);
};
