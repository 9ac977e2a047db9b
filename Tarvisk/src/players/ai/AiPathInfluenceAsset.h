// An asset component that switches AI paths: while its asset's health target
// lives it is active, and the AI paths it registered on see their open state
// inverted once that changes.
#pragma once

#include <cstdint>

#include "Asset/src/AssetComponent.h"
#include "Core/Kernel/Point3D.h"

class AssetInstance;

enum AiPathInfluenceType : int32_t {
    AI_PATH_INFLUENCE_PATH_SWITCH = 0,
};

class AiPathInfluenceAsset : public AssetComponent {
public:
    AiPathInfluenceAsset(AssetInstance* instance, AiPathInfluenceType type, const Point3D& relativeOffset,
                         float radius);
    ~AiPathInfluenceAsset() override = default;

    // The instance's position moved by the offset along its own axes.
    Point3D getTestPos() const;
    int getState() const { return state_ ? 1 : 0; }
    AiPathInfluenceType getInfluenceType() const { return influence_type_; }
    float getInfluenceRadius() const { return influence_radius_; }

    bool needFrameMove() override { return influence_type_ == AI_PATH_INFLUENCE_PATH_SWITCH; }
    ComponentType getComponentType() override { return getComponentTypeStatic(); }
    static ComponentType getComponentTypeStatic() { return COMPONENT_HEALTH; }

protected:
    // The state is the health target's life; this build has no health
    // component for an instance to carry, so it changes only here.
    void setState(bool state) { state_ = state; }

private:
    AssetInstance* asset_instance_;
    AiPathInfluenceType influence_type_;
    Point3D relative_offset_;
    float influence_radius_;
    bool state_ = false;
};
