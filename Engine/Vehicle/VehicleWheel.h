// One wheel of a car in the shell: its physics state, the model lists that show
// it (plain, blurred at speed, suspension parts), the terrain material under it
// and its tyre track.
#pragma once

#include <cstdint>
#include <vector>

#include "Asset/ms3d/M3DInstanceEffectContainer.h"
#include "Kernel/Point3D.h"
#include "Kernel/ref_ptr.h"
#include "VehiclePhysics/VehicleDesc.h"
#include "VehiclePhysics/VehicleWheelState.h"
#include "Graphics/AbstractTerrain.h"
#include "ParticleModule/TerrainTrack.h"
#include "PxPhysicsAPI.h"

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

class VehicleWheel : public VehicleWheelState {
public:
    explicit VehicleWheel(const VehicleWheelDesc& desc);
    // Takes the models out of the scene; the state gives the tyre type back.
    ~VehicleWheel() override;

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

    // The terrain's material under the tyre; none off the terrain.
    ref_ptr<TerrainRenderMaterial> terrain_render_material_;
    // The tyre's track on the terrain, when the trail manager gave one; told when the wheel leaves the ground.
    ref_ptr<TerrainTrack> terrain_track_;

private:
    void replaceList(ref_ptr<M3DInstanceEffectContainer>& list, VehicleRenderableDesc& stored,
                     const VehicleRenderableDesc& desc, const VehicleLoadingConfig& config);

    ref_ptr<M3DInstanceEffectContainer> wheel_models_;
    ref_ptr<M3DInstanceEffectContainer> blurred_models_;
    ref_ptr<M3DInstanceEffectContainer>* current_ = &wheel_models_;
    ref_ptr<M3DInstanceEffectContainer> suspension_models_;
};
