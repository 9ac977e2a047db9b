// The physics side of one wheel of a car: its description and what the last frame found under it. The car's
// frame update fills the state from the vehicle SDK's wheel results; the models that show the wheel are the
// shell's, in a wheel type built on this one.
#pragma once

#include <cstdint>

#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Physic/PhysicMaterial.h"
#include "Physic/PhysicModel.h"
#include "VehiclePhysics/VehicleDesc.h"
#include "PxPhysicsAPI.h"

class VehicleTireType;

class VehicleWheelState {
public:
    explicit VehicleWheelState(const VehicleWheelDesc& desc);
    // Gives the tyre type back to the vehicle simulation.
    virtual ~VehicleWheelState();
    VehicleWheelState(const VehicleWheelState&) = delete;
    VehicleWheelState& operator=(const VehicleWheelState&) = delete;

    const VehicleWheelDesc& getDesc() const { return desc_; }
    VehicleWheelDesc& getUCDesc() { return desc_; }

    bool isDisabled() const { return disabled_; }
    void setDisabled(bool on) { disabled_ = on; }

    // State of the last frame; times in milliseconds.
    float suspension_jounce_ = 1.0f;
    float wheel_rpm_ = 0.0f;
    float lateral_slip_ = 0.0f;
    float longitudinal_slip_ = 0.0f;
    float forward_alignment_ = 0.0f;
    float spring_force_ = 0.0f;
    const physx::PxWheelQueryResult* query_result_ = nullptr;
    Point3D contact_normal_{0.0f, 0.0f, 0.0f};
    Point3D contact_point_{0.0f, 0.0f, 0.0f};
    Point3D tire_lowest_point_{0.0f, 0.0f, 0.0f};
    float time_on_ground_ = 0.0f;
    float time_in_air_ = 0.0f;
    ref_ptr<PhysicMaterial> physic_material_;
    uint32_t contacted_model_type_ = PHYT_Unknown;
    int32_t surface_id_ = -1;
    physx::PxShape* wheel_shape_ = nullptr;
    ref_ptr<VehicleTireType> tire_type_;
    physx::PxShape* contact_shape_ = nullptr;
    matrix_t world_pose_;
    matrix_t previous_world_pose_;
    // 1 lit, 0.2 in shadow.
    float light_value_ = 1.0f;
    Point3D terrain_normal_{0.0f, 0.0f, 0.0f};
    float slope_angle_ = 0.0f;

protected:
    VehicleWheelDesc desc_;
    bool disabled_ = false;
};
