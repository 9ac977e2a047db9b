// An asset component that switches AI paths: while its asset's health target
// lives it is active, and the AI paths it registered on see their open state
// inverted once that changes.
#pragma once

#include <cstdint>

#include "Asset/AssetComponent.h"
#include "Kernel/Point3D.h"
#include "Kernel/ref_ptr.h"
#include "Korvane/components/HealthComponent.h"

class AssetInstance;

enum AiPathInfluenceType : int32_t {
    AI_PATH_INFLUENCE_PATH_SWITCH = 0,
};

class AiPathInfluenceAsset : public AssetComponent {
public:
    // Takes the instance's first health component as its target (told by its
    // run-time class: a path switch has the health component's type number
    // too); none leaves the switch inactive for good.
    AiPathInfluenceAsset(AssetInstance* instance, AiPathInfluenceType type, const Point3D& relativeOffset,
                         float radius);
    ~AiPathInfluenceAsset() override = default;

    // The instance's position moved by the offset along its own axes.
    Point3D getTestPos() const;
    int getState() const { return state_ ? 1 : 0; }
    AiPathInfluenceType getInfluenceType() const { return influence_type_; }
    float getInfluenceRadius() const { return influence_radius_; }
    const Point3D& getRelativeOffset() const { return relative_offset_; }
    AssetInstance* getAssetInstance() const { return asset_instance_; }
    HealthComponent* getHealthTarget() const { return health_target_.get(); }

    // The state follows the target: active while its health is above 0.
    void onFrameMove(AssetInstance* instance) override;
    bool needFrameMove() override { return influence_type_ == AI_PATH_INFLUENCE_PATH_SWITCH; }
    ComponentType getComponentType() override { return getComponentTypeStatic(); }
    static ComponentType getComponentTypeStatic() { return COMPONENT_HEALTH; }

protected:
    void setState(bool state) { state_ = state; }

private:
    AssetInstance* asset_instance_;
    AiPathInfluenceType influence_type_;
    Point3D relative_offset_;
    float influence_radius_;
    bool state_ = false;
    ref_ptr<HealthComponent> health_target_;
};
