// One wheel of a car: its description, the model lists that show it (plain,
// blurred at speed, suspension parts), and what the last frame found under it.
// The car's frame update fills the state from the vehicle SDK's wheel results.
#pragma once

#include <cstdint>
#include <vector>

#include "Asset/ms3d/M3DInstanceEffectContainer.h"
#include "Graphics/AbstractTerrain.h"
#include "ParticleModule/TerrainTrack.h"
#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Physic/PhysicMaterial.h"
#include "Physic/PhysicModel.h"
#include "Vehicle/VehicleDesc.h"
#include "PxPhysicsAPI.h"

class VehicleTireType;
class VehicleWheel;
struct VehicleLoadingConfig;

// May change a wheel's contact (point, normal, two values, the shape hit, its surface and a flag word) before it
// is used; false drops the contact.
class VehicleWheelContactModifier {
public:
    virtual ~VehicleWheelContactModifier() = default;
    virtual bool onWheelContactModify(VehicleWheel* wheel, Point3D& point, Point3D& normal, float& depth,
                                      float& friction, physx::PxShape* shape, unsigned short& surface,
                                      unsigned int flags) = 0;
};

class VehicleWheel {
public:
    explicit VehicleWheel(const VehicleWheelDesc& desc);
    // Gives the tyre type back to the vehicle manager and takes the models out of the scene.
    virtual ~VehicleWheel();
    VehicleWheel(const VehicleWheel&) = delete;
    VehicleWheel& operator=(const VehicleWheel&) = delete;

    const VehicleWheelDesc& getDesc() const { return desc_; }
    VehicleWheelDesc& getUCDesc() { return desc_; }

    // Each replaces its list: the former container leaves the scene, the description is kept, and an empty
    // description leaves the list without a container.
    void setWheelModels(const VehicleRenderableDesc& desc, const VehicleLoadingConfig& config);
    void setWheelBlurredModels(const VehicleRenderableDesc& desc, const VehicleLoadingConfig& config);
    void setSuspensionModels(const VehicleRenderableDesc& desc, const VehicleLoadingConfig& config);
    // Shows the blurred (or plain) list when it exists; a disabled wheel shows neither.
    void setBlurredModelActive(bool blurred);
    void removeAllModels();
    void setContactModifier(VehicleWheelContactModifier*) {}

    ref_ptr<M3DInstanceEffectContainer> getWheelModelContainer() const { return current_ ? *current_ : nullptr; }
    ref_ptr<M3DInstanceEffectContainer> getStandardWheelModelContainer() const { return wheel_models_; }
    ref_ptr<M3DInstanceEffectContainer> getBlurredWheelModelContainer() const { return blurred_models_; }
    ref_ptr<M3DInstanceEffectContainer> getSuspensionContainer() const { return suspension_models_; }
    M3DInstance* getWheelModel(unsigned i) const;
    M3DInstance* getSuspensionModel(unsigned i) const;
    const std::vector<ref_ptr<M3DInstance>>& getWheelModels() const;
    const std::vector<ref_ptr<M3DInstance>>& getSuspensionModels() const;
    const VehicleRenderableDesc& getWheelModelDesc() const { return desc_.wheel_model; }
    const VehicleRenderableDesc& getWheelModelBlurredDesc() const { return desc_.wheel_model_blurred; }
    const VehicleRenderableDesc& getSuspensionModelDesc() const { return desc_.suspension_model; }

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
    // The terrain's material under the tyre; none off the terrain.
    ref_ptr<TerrainRenderMaterial> terrain_render_material_;
    // The tyre's track on the terrain, when the trail manager gave one; told when the wheel leaves the ground.
    ref_ptr<TerrainTrack> terrain_track_;

private:
    void replaceList(ref_ptr<M3DInstanceEffectContainer>& list, VehicleRenderableDesc& stored,
                     const VehicleRenderableDesc& desc, const VehicleLoadingConfig& config);

    VehicleWheelDesc desc_;
    ref_ptr<M3DInstanceEffectContainer> wheel_models_;
    ref_ptr<M3DInstanceEffectContainer> blurred_models_;
    ref_ptr<M3DInstanceEffectContainer>* current_ = &wheel_models_;
    ref_ptr<M3DInstanceEffectContainer> suspension_models_;
    bool disabled_ = false;
};
