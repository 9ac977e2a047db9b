// The physics of one drivable car: a dynamic chassis actor with a sphere shape per wheel, the vehicle SDK's wheel
// and drive data made from the descriptions, the driver's inputs, the gears and the chassis contacts. The vehicle
// simulation raycasts and updates it; its own frame work turns the inputs into the drive's. It builds on the
// physics engine alone: the models, tracks and debug displays are the shell's (the vehicle physic model, built on
// this), and what it needs of the world comes through the surroundings it is given.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Physic/PhysicMaterial.h"
#include "Physic/PhysicModel.h"
#include "VehiclePhysics/VehicleDesc.h"
#include "VehiclePhysics/VehicleSurroundings.h"
#include "VehiclePhysics/VehicleWheelState.h"
#include "PxPhysicsAPI.h"

class VehicleTireType;
class PhysicContactCallback;
class RaycastQuery;
class PhysicTriggerCallback;
class PhysicModifyContactCallback;
struct VehicleTrigger;

// Told when something enters one of a car's triggers.
class VehicleTriggerCallback {
public:
    virtual ~VehicleTriggerCallback() = default;
    // The actor is null when the other shape has no physics wrapper.
    virtual void onVehicleTriggerEntered(VehicleTrigger* trigger, PhysicActor* other) = 0;
};

// A trigger the car's owner adds to the car; its trigger shape's user data points at it.
struct VehicleTrigger {
    std::string name;
    std::string text;
    int32_t count = 1;
    int32_t state = 0;
    VehicleTriggerCallback* callback = nullptr;
};

// Told around a car's frame update; a car that takes the posing of its models over answers the second call.
class VehicleUpdateCallback {
public:
    virtual ~VehicleUpdateCallback() = default;
    virtual void onPrePhysicUpdate() = 0;
    virtual void onPostPhysicUpdate() = 0;
};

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

class VehicleDynamics : public PhysicModel {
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

    explicit VehicleDynamics(const std::string& name);
    ~VehicleDynamics() override;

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
    PhysicContactCallback* getContactCallback() const { return contact_callback_; }
    void setTriggerCallback(PhysicTriggerCallback* callback) { trigger_callback_ = callback; }
    void setModifyContactCallback(PhysicModifyContactCallback* callback) { modify_callback_ = callback; }
    PhysicModifyContactCallback* getModifyContactCallback() const { return modify_callback_; }
    // Forwarded to the contact and trigger callbacks when set.
    void OnContact(PhysicContact& contact) override;
    void OnTrigger(PhysicTrigger& trigger) override;
    // Tells the entered trigger's callback; a trigger shape whose user data is not one of this car's triggers is
    // ignored.
    void OnTriggered(PhysicTrigger& trigger) override;
    std::vector<std::unique_ptr<VehicleTrigger>>& getTriggers() { return triggers_; }
    size_t getNumTriggers() const { return triggers_.size(); }
    // The index of the first trigger of the name, -1 when none.
    int getTriggerID(const std::string& name) const;
    // Without one the shell poses the car's models itself after every frame update.
    void setUpdateCallback(VehicleUpdateCallback* callback) { update_callback_ = callback; }
    VehicleUpdateCallback* getUpdateCallback() const { return update_callback_; }
    // The ray towards the sun that tells whether the car stands in shadow; queued once a frame over a terrain.
    const ref_ptr<RaycastQuery>& getLightRay() const { return light_ray_; }
    // The frame update's copies of the chassis velocities.
    const Point3D& getLinearVelocity() const { return linear_velocity_; }
    const Point3D& getAngularVelocity() const { return angular_velocity_; }
    // The chassis' velocities, waking it; nothing without an actor.
    void setLinearVelocity(const physx::PxVec3& v);
    void setAngularVelocity(const physx::PxVec3& v);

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

    // While set, the frame work leaves the chassis' damping and spin limit as a caller set them.
    void setSkipUpdatePhysicParameters(bool skip) { skip_update_physic_parameters_ = skip; }
    bool getSkipUpdatePhysicParameters() const { return skip_update_physic_parameters_; }
    // Engages a gear at once (0 reverse, 1 neutral, 2 first and up); nothing without a drive.
    void forceEngineGearChange(physx::PxU32 gear);
    // Stops the chassis and the wheels where they are and lets the actor sleep.
    void setToRestState();
    // The driver kind the model was made with.
    const std::string& getDbgName() const { return debug_name_; }
    physx::PxRigidDynamic* getNxActorCurrent() const { return actor_; }
    void setWheelSimEnabled(bool on) { wheel_sim_enabled_ = on; }
    bool isWheelSimEnabled() const { return wheel_sim_enabled_; }
    void enableWheel(int wheel);
    void disableWheel(int wheel);
    int getNumDisabledWheels() const;
    void reset();
    // A pose with a value that is not a number anywhere is refused (logged) and nothing changes.
    void setActorPose(const matrix_t& pose, bool updateRenderables);
    // The actor keeps its rotation; with a fixed pose the fixed position moves too. Positions that are not
    // numbers are refused, logged.
    void setActorPosition(const Point3D& position, bool updateRenderables);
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

    // The wheels' physics, in the drive's order; what the last frame found under each is kept in it.
    VehicleWheelState* getWheelState(size_t i) const { return i < wheel_states_.size() ? wheel_states_[i] : nullptr; }
    const std::vector<VehicleWheelState*>& getWheelStates() const { return wheel_states_; }
    // What the world tells the step; without any, the car is lit and reads no terrain. Not owned.
    void setSurroundings(VehicleSurroundings* surroundings) { surroundings_ = surroundings; }
    VehicleSurroundings* getSurroundings() const { return surroundings_; }

    // Every chassis and wheel shape takes the material's PhysX material; the car switches to the wrecked one.
    void setChassisMaterial(ref_ptr<PhysicMaterial> material);
    ref_ptr<PhysicMaterial> getCurrentChassisMaterial() const { return chassis_material_; }

    // The spin limit the drift rule gives for a drift amount d (0 moving straight ahead, 1 sideways).
    float maxAngularVelocityForDrift(float d) const;

protected:
    // What a chassis model file gives: whether it was read, and the dynamic actor of its hulls at the origin.
    struct ChassisHull {
        bool read = false;
        physx::PxRigidActor* actor = nullptr;
    };
    // The chassis hulls of the collision model at the media path, with the material and groups given: the reading
    // of model files is the shell's.
    virtual ChassisHull createChassisHull(const std::string& path, float scale, const ref_ptr<PhysicMaterial>& material,
                                          int32_t actorGroup, int32_t collisionGroup) = 0;
    // One wheel's state; the shell makes its own wheel type.
    virtual VehicleWheelState* createWheel(const VehicleWheelDesc& desc) { return new VehicleWheelState(desc); }
    // The shell's part of loading and of every frame, each at its point of the physics' work: before the old wheels
    // go, once the drive is made, after the update callback's first call, once the wheels are read, and at the end
    // (told whether the update callback posed the car).
    virtual void onUnloading() {}
    virtual void onLoaded(const VehicleLoadingConfig&) {}
    virtual void onFrameStarted() {}
    virtual void onWheelsRead() {}
    virtual void onFrameFinished(bool posedByCallback) { (void)posedByCallback; }
    // After the actor was put somewhere else, with the caller's wish to pose the car's models at once.
    virtual void onActorPlaced(bool updateRenderables) { (void)updateRenderables; }

    static float clampInput(float v) { return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v); }
    bool setupChassisActor(const VehicleActorDesc& desc, physx::PxU32 wheelCount);
    void releaseDrive();
    void updateGearShift(float frameTimeMs);
    void smoothInputs(float seconds, float accel, float brake, float handbrake, float steer);
    void updateWheels(float frameTimeMs);
    // The highest point of the chassis actor's shapes in the world.
    float chassisTop() const;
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
    std::vector<VehicleWheelState*> wheel_states_;
    VehicleSurroundings* surroundings_ = nullptr;
    std::mutex contact_mutex_;
    std::vector<VehicleContactInfo> contact_infos_;
    PhysicContactCallback* contact_callback_ = nullptr;
    PhysicTriggerCallback* trigger_callback_ = nullptr;
    PhysicModifyContactCallback* modify_callback_ = nullptr;
    std::vector<std::unique_ptr<VehicleTrigger>> triggers_;
    VehicleUpdateCallback* update_callback_ = nullptr;
    ref_ptr<RaycastQuery> light_ray_;
    Point3D linear_velocity_{0.0f, 0.0f, 0.0f};
    Point3D angular_velocity_{0.0f, 0.0f, 0.0f};
    matrix_t actor_pose_;
    bool fixed_ = false;
    physx::PxTransform fixed_pose_;
    float engine_speed_change_ = 0.0f;
    float steer_torque_ = 0.0f;
    float surface_damping_ = 0.0f;
    float steer_ = 0.0f, motor_ = 0.0f, motor_load_ = 0.0f, brake_ = 0.0f, handbrake_ = 0.0f, overdrive_ = 0.0f;
    bool wheel_sim_enabled_ = true;
    bool skip_update_physic_parameters_ = false;
    bool in_air_ = false;
    float engine_speed_ = 0.0f;
    physx::PxU32 current_gear_ = physx::PxVehicleGearsData::eNEUTRAL;
    physx::PxU32 forward_gears_ = 0;
    int32_t last_shift_ = 0;
    float gear_timer_ = 0.0f;
    std::string debug_name_;
    ref_ptr<PhysicMaterial> chassis_material_;
};
