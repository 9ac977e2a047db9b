// The entity that drives every vehicle of a level: the vehicle simulation (the
// vehicle SDK's work, the tyre and drivable-surface types and their friction
// table) as a level's module, with the registry of the cars' models and their
// debug drawing.
#pragma once

#include <typeinfo>
#include <vector>

#include "Kernel/ref_ptr.h"
#include "Vehicle/VehiclePhysicModel.h"
#include "VehiclePhysics/VehicleSimulation.h"
#include "Scene/AbstractEntity.h"

class VehicleManager : public AbstractEntity, public VehicleSimulation {
public:
    VehicleManager() = default;
    ~VehicleManager() override;
    // The vehicle simulation instance when it is a manager, else null.
    static VehicleManager* getInstance() { return dynamic_cast<VehicleManager*>(VehicleSimulation::getInstance()); }

    AbstractEntity* Clone() override { return new VehicleManager(); }
    const char* GetType() override { return "VehicleManager"; }
    bool compareType(const std::type_info& type) override { return typeid(*this) == type; }
    // Opens the vehicle simulation.
    void Init(const char* argument) override;
    void Render() override {}
    // Reads the engine's frame time; see frameMoveWithTime.
    void FrameMove(const FrameContext& frame) override;

    // A null model is refused (logged) with false.
    bool registerVehicle(ref_ptr<VehiclePhysicModel> model);
    bool unregisterVehicle(ref_ptr<VehiclePhysicModel> model);
    std::vector<ref_ptr<VehiclePhysicModel>> getRegisteredVehicles() const { return vehicles_; }
    const std::vector<ref_ptr<VehiclePhysicModel>>& getRegisteredVehiclesConstRef() const { return vehicles_; }
    // Draws every registered car's wheels (a spoke that turns and steers with the wheel) and suspension points
    // with the current renderer's primitives; a car of any number of wheels.
    void drawDebug();

private:
    // The same cars as the simulation's, as the shell's models.
    std::vector<ref_ptr<VehiclePhysicModel>> vehicles_;
};
