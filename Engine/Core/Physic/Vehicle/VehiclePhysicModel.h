// The physics side of one drivable car: a dynamic chassis actor with a sphere
// shape per wheel, the vehicle SDK's wheel and drive data made from the
// descriptions, and the driver's inputs. The vehicle manager raycasts and
// updates it; its own frame work turns the inputs into the drive's.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "Core/Kernel/matrix_t.h"
#include "Core/Kernel/ref_ptr.h"
#include "Core/Physic/PhysicMaterial.h"
#include "Core/Physic/PhysicModel.h"
#include "Core/Physic/Vehicle/VehicleDesc.h"
#include "PxPhysicsAPI.h"

class VehicleTireType;
class PhysicContactCallback;

// One chassis contact handled while the step ran; its push-out is applied on the main thread.
struct VehicleContactInfo {
    Point3D point{0.0f, 0.0f, 0.0f};
    Point3D normal{0.0f, 0.0f, 0.0f};
    float separation = 0.0f;
    Point3D velocity_change{0.0f, 0.0f, 0.0f};
};

// Loading options the car passes through the vehicle base.
struct VehicleLoadingConfig {
    bool physics = true;
    bool load_particles = false;
    int32_t first_lod = 0;
    int32_t texture_size_cap = 0;
    bool load_textures_now = false;
    bool textures_permanent = false;
    bool load_mesh_now = false;
};

class VehiclePhysicModel : public PhysicModel {
public:
    static constexpr physx::PxU32 WHEEL_COUNT = 4;
    static const char* const NETWORK_DRIVER;
    static const char* const WHEEL_MATERIAL_NAME;
    static const char* const CHASSIS_MATERIAL_NAME;
    static const char* const WRECKED_MATERIAL_NAME;

    // Fetches the shared wheel, chassis and wrecked materials when one is missing; a material the
    // material file lacks is the engine's default, with a warning.
    static void createMaterials();
    static void releaseMaterials();
    static ref_ptr<PhysicMaterial> getChassisPhysicMaterial() { return g_chassis_material_; }
    static ref_ptr<PhysicMaterial> getChassisPhysicMaterialWrecked() { return g_chassis_wrecked_material_; }
    static ref_ptr<PhysicMaterial> getWheelPhysicMaterial() { return g_wheel_material_; }

    explicit VehiclePhysicModel(const std::string& name);
    ~VehiclePhysicModel() override;

    // False when the chassis actor cannot be made (no or unreadable collision model, not four wheels);
    // the model then has no actor and its frame work does nothing.
    bool loadFromDesc(VehiclePhysicModelDesc& desc, std::vector<VehicleWheelDesc>& wheels, VehicleControlDesc& control,
                      std::vector<VehicleTriggerDesc>& triggers, const VehicleLoadingConfig& config);

    // Frame work, frame time in milliseconds: the inputs smoothed into the drive and the gear logic.
    void updateManaged(float frameTimeMs);
    // Chassis contacts at speed: records push-outs for the next frame's processContactInfo; always true.
    // Runs on the step's thread.
    bool OnModifyContact(PhysicContactModify& contact) override;
    // Main thread: moves the car out of the recorded contacts, sets its speed and reports each one.
    void processContactInfo();
    void setContactCallback(PhysicContactCallback* callback) { contact_callback_ = callback; }
    const Point3D& getLinearVelocity() const { return linear_velocity_; }

    // Substep work, seconds: quadratic air drag and speed down force of the actor description in force.
    void OnPhysicSubstep(float seconds);

    void setSteerInput(float v) { steer_ = clampInput(v); }
    void setMotorInput(float v) { motor_ = clampInput(v); }
    void setBrakeInput(float v) { brake_ = clampInput(v); }
    void setHandbrakeInput(float v) { handbrake_ = clampInput(v); }
    void setMotorOverdrive(float v) { overdrive_ = v; }
    float getSteerInput() const { return steer_; }
    float getMotorInput() const { return motor_; }
    float getBrakeInput() const { return brake_; }
    float getHandbrakeInput() const { return handbrake_; }
    float getMotorOverdrive() const { return overdrive_; }
    float getMotorLoad() const { return motor_load_; }

    void setWheelSimEnabled(bool on) { wheel_sim_enabled_ = on; }
    bool isWheelSimEnabled() const { return wheel_sim_enabled_; }
    void enableWheel(int wheel);
    void disableWheel(int wheel);
    int getNumDisabledWheels() const;
    void reset();
    // A pose with a value that is not a number anywhere is refused (logged) and nothing changes.
    void setActorPose(const matrix_t& pose, bool updateRenderables);
    const matrix_t& getActorPose() const { return actor_pose_; }
    // A fixed car stays where it is on the ground plane, in neutral.
    void setFixedPose(bool on);
    bool isFixedPose() const { return fixed_; }
    // How far the frame's velocity runs along the car's forward (negative sideways) axis, or against it;
    // 0 below 1 m/s.
    float getForwardFactor() const;
    float getReverseFactor() const;

    physx::PxVehicleWheels* getPxVehicle() const { return drive_; }
    // Records the car's engine and wheels at every update from now on; updated alone by the manager.
    void enablePxTelemetry();
    physx::PxVehicleTelemetryData* getPxTelemetry() const { return telemetry_; }
    physx::PxVehicleWheelQueryResult* getWheelQueryResults() { return &query_; }
    physx::PxRigidDynamic* getNxActorRiding() const { return actor_; }
    physx::PxU32 getNumWheels() const { return static_cast<physx::PxU32>(wheel_descs_.size()); }
    physx::PxU32 getCurrentEngineGear() const { return current_gear_; }
    physx::PxU32 getNumGears() const { return forward_gears_; }
    float getCurrentEngineRPM() const { return engine_speed_; }
    const VehiclePhysicModelDesc& getDesc() const { return desc_; }
    const std::vector<ref_ptr<VehicleTireType>>& getTireTypes() const { return tire_types_; }
    bool isInAir() const { return in_air_; }
    float getSurfaceDamping() const { return surface_damping_; }

    // What the last frame found under one wheel; times in milliseconds.
    struct WheelState {
        float time_on_ground = 0.0f;
        float time_in_air = 0.0f;
        float spring_force = 0.0f;
        float lateral_slip = 0.0f;
        float longitudinal_slip = 0.0f;
        physx::PxShape* contact_shape = nullptr;
        ref_ptr<PhysicMaterial> material;
    };
    const std::vector<WheelState>& getWheelStates() const { return wheel_states_; }

private:
    static float clampInput(float v) { return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v); }
    bool setupChassisActor(const VehicleActorDesc& desc, physx::PxU32 wheelCount);
    void releaseDrive();
    void updateGearShift(float frameTimeMs);
    void smoothInputs(float seconds, float accel, float brake, float handbrake, float steer);
    void updateWheels(float frameTimeMs);
    void updatePhysicParamters(float frameTimeMs);
    ref_ptr<PhysicMaterial> materialOf(const physx::PxShape* shape) const;

    static ref_ptr<PhysicMaterial> g_wheel_material_;
    static ref_ptr<PhysicMaterial> g_chassis_material_;
    static ref_ptr<PhysicMaterial> g_chassis_wrecked_material_;

    VehiclePhysicModelDesc desc_;
    std::vector<VehicleWheelDesc> wheel_descs_;
    VehicleControlDesc control_;
    physx::PxVehicleDrive4W* drive_ = nullptr;
    physx::PxVehicleTelemetryData* telemetry_ = nullptr;
    physx::PxRigidDynamic* actor_ = nullptr;
    physx::PxVehicleWheelQueryResult query_;
    std::vector<physx::PxWheelQueryResult> query_results_;
    std::vector<ref_ptr<VehicleTireType>> tire_types_;
    std::vector<bool> disabled_;
    std::vector<WheelState> wheel_states_;
    std::mutex contact_mutex_;
    std::vector<VehicleContactInfo> contact_infos_;
    PhysicContactCallback* contact_callback_ = nullptr;
    Point3D linear_velocity_{0.0f, 0.0f, 0.0f};
    matrix_t actor_pose_;
    bool fixed_ = false;
    physx::PxTransform fixed_pose_;
    float engine_speed_change_ = 0.0f;
    float steer_torque_ = 0.0f;
    float surface_damping_ = 0.0f;
    float steer_ = 0.0f, motor_ = 0.0f, motor_load_ = 0.0f, brake_ = 0.0f, handbrake_ = 0.0f, overdrive_ = 0.0f;
    bool wheel_sim_enabled_ = true;
    bool in_air_ = false;
    float engine_speed_ = 0.0f;
    physx::PxU32 current_gear_ = physx::PxVehicleGearsData::eNEUTRAL;
    physx::PxU32 forward_gears_ = 0;
    int32_t last_shift_ = 0;
    float gear_timer_ = 0.0f;
    std::string debug_name_;
};
