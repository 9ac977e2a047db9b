// The vehicle SDK's side of every car of a level: the registry of the cars' physics, the tyre and drivable-surface
// types with their friction table, one batched suspension raycast and one vehicle update per physics substep, and
// the frame work forwarded to every car. The vehicle manager entity of the shell is one.
#pragma once

#include <cstdint>
#include <vector>

#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"
#include "Physic/PhysicContact.h"
#include "Physic/PhysicMaterial.h"
#include "VehiclePhysics/VehicleDynamics.h"
#include "PxPhysicsAPI.h"

// One wheel's tyre: its friction is worked out from the surface under the wheel.
class VehicleTireType : public Referenced {
public:
    VehicleTireType(float baseFriction, float baseDamping, float offroadAmount, int32_t id)
        : base_damping_(baseDamping), base_friction_(baseFriction), offroad_amount_(offroadAmount), id_(id) {}
    float getFriction() const {
        const PhysicMaterialProperties& p = surface_properties_;
        return (p.onroad_tire_friction + (p.offroad_tire_friction - p.onroad_tire_friction) * offroad_amount_) *
               base_friction_;
    }
    float getDamping() const {
        const PhysicMaterialProperties& p = surface_properties_;
        return p.onroad_tire_damping + (p.offroad_tire_damping - p.onroad_tire_damping) * offroad_amount_ +
               base_damping_;
    }

    float base_damping_;
    float base_friction_;
    float offroad_amount_;
    PhysicMaterialProperties surface_properties_;
    int32_t id_;
};

class VehicleDriveableSurfaceType : public Referenced {
public:
    explicit VehicleDriveableSurfaceType(const ref_ptr<PhysicMaterial>& material) : material_(material) {}
    ref_ptr<PhysicMaterial> material_;
};

// One allocation: the header, then n raycast results and n hits.
struct SuspensionQueryData {
    physx::PxRaycastQueryResult* raycast_results_;
    physx::PxRaycastHit* raycast_hits_;
    physx::PxBatchQueryPreFilterShader pre_filter_shader_;
    void* spu_pre_filter_shader_;
    uint32_t spu_pre_filter_shader_size_;
    uint32_t num_queries_;

    static SuspensionQueryData* allocate(uint32_t wheels);
    static void free(SuspensionQueryData* data);
};

physx::PxQueryHitType::Enum suspensionRaycastPreFilter(physx::PxFilterData queryFilterData,
                                                       physx::PxFilterData objectFilterData, const void* constantBlock,
                                                       physx::PxU32 constantBlockSize, physx::PxHitFlags& hitFlags);

class VehicleSimulation : public PhysicOnSubstepInterface {
public:
    static constexpr uint32_t MAX_SURFACE_TYPES = 8;
    static constexpr uint32_t RAYCAST_WHEELS = 32;
    static constexpr uint32_t BATCH_VEHICLES = 8;
    // Query filter word 3 of a shape that suspension rays never stop on.
    static constexpr physx::PxU32 UNDRIVABLE_SURFACE = 0xFFFFu;

    VehicleSimulation();
    virtual ~VehicleSimulation();
    VehicleSimulation(const VehicleSimulation&) = delete;
    VehicleSimulation& operator=(const VehicleSimulation&) = delete;
    static VehicleSimulation* getInstance() { return this_; }

    // Opens the vehicle SDK over the physics engine's scene and listens to its substeps; nothing without a scene,
    // when open already, or for a simulation that is not the instance (logged).
    void open();
    // The frame work for a frame time in milliseconds: nothing without vehicles or for 0.
    void frameMoveWithTime(float frameTimeMs);

    // Null when 8 surface types exist or the material is missing (logged).
    ref_ptr<VehicleDriveableSurfaceType> createDriveableSurfaceType(ref_ptr<PhysicMaterial> material);
    void releaseDriveableSurfaceType(ref_ptr<VehicleDriveableSurfaceType> type);
    ref_ptr<VehicleTireType> createTireType(float baseFriction, float baseDamping, float offroadAmount);
    void releaseTireType(ref_ptr<VehicleTireType> type);

    // A null car is refused (logged) with false.
    bool registerVehicle(ref_ptr<VehicleDynamics> vehicle);
    bool unregisterVehicle(ref_ptr<VehicleDynamics> vehicle);
    const std::vector<ref_ptr<VehicleDynamics>>& getRegisteredDynamics() const { return dynamics_; }

    void onBeforeSimulate() override {}
    void onSubstep(float seconds) override;
    void onFetchedResults() override {}

    const physx::PxVehicleDrivableSurfaceToTireFrictionPairs* getFrictionPairs() const { return friction_pairs_; }
    const std::vector<ref_ptr<VehicleTireType>>& getTireTypes() const { return tire_types_; }
    const std::vector<ref_ptr<VehicleDriveableSurfaceType>>& getSurfaceTypes() const { return surface_types_; }

    static void setupVehicleShapeQueryFilterData(physx::PxFilterData* data) { data->word3 = UNDRIVABLE_SURFACE; }

private:
    void doSuspensionRaycasts();
    void rebuildTireSurfacePairs();

    std::vector<ref_ptr<VehicleDynamics>> dynamics_;
    std::vector<ref_ptr<VehicleTireType>> tire_types_;
    std::vector<ref_ptr<VehicleDriveableSurfaceType>> surface_types_;
    SuspensionQueryData* scene_query_data_ = nullptr;
    physx::PxBatchQuery* batch_query_ = nullptr;
    physx::PxVehicleDrivableSurfaceToTireFrictionPairs* friction_pairs_ = nullptr;
    bool pairs_dirty_ = false;
    std::vector<physx::PxVehicleDrivableSurfaceType> surface_type_ids_;
    bool listening_ = false;
    static VehicleSimulation* this_;
};
