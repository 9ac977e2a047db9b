/*
 * Keeps a copy of one wheel's description and, on destruction, returns its tyre type if a
 * simulation instance exists.
 */
#include "VehiclePhysics/VehicleWheelState.h"

#include "VehiclePhysics/VehicleSimulation.h"

VehicleWheelState::VehicleWheelState(const VehicleWheelDesc& desc) : desc_(desc) {}

VehicleWheelState::~VehicleWheelState() {
    if (VehicleSimulation* simulation = VehicleSimulation::getInstance()) {
        if (tire_type_) simulation->releaseTireType(tire_type_);
    }
}
