/*
 * Ties a path switch to the first health component of its asset instance and turns that
 * component's health into an on/off state. The constructor looks for the target once, and
 * onFrameMove then refreshes the state from it. getTestPos gives the world position from which the
 * switch is matched to path segments.
 */
#include "Tarvisk/players/ai/AiPathInfluenceAsset.h"

#include "Asset/AssetInstance.h"

AiPathInfluenceAsset::AiPathInfluenceAsset(AssetInstance* instance, AiPathInfluenceType type,
                                           const Point3D& relativeOffset, float radius)
    : asset_instance_(instance), influence_type_(type), relative_offset_(relativeOffset), influence_radius_(radius) {
    if (!instance) return;
    for (const ref_ptr<AssetComponent>& component : instance->getAllComponents()) {
        if (!component || component->getComponentType() != COMPONENT_HEALTH) continue;
        // The type number alone would take another path switch for a target.
        if (auto* health = dynamic_cast<HealthComponent*>(component.get())) {
            health_target_ = health;
            return;
        }
    }
}

// The first three rows of the pose serve as side, up and forward axes and the fourth as position.
// With unrotated unit axes, an instance at (10, 0, 5) and an offset of (0, 0, 2) give (10, 0, 7).
// Any scale in the axes scales the offset too.
Point3D AiPathInfluenceAsset::getTestPos() const {
    if (!asset_instance_) return relative_offset_;
    const matrix_t& pose = asset_instance_->getPose();
    const Point3D side(pose.m[0], pose.m[1], pose.m[2]);
    const Point3D up(pose.m[4], pose.m[5], pose.m[6]);
    const Point3D forward(pose.m[8], pose.m[9], pose.m[10]);
    const Point3D position(pose.m[12], pose.m[13], pose.m[14]);
    return position + side * relative_offset_.x + up * relative_offset_.y + forward * relative_offset_.z;
}

void AiPathInfluenceAsset::onFrameMove(AssetInstance* instance) {
    (void)instance;
    // Health of exactly 0 counts as inactive. Without a target the state keeps its initial false.
    if (health_target_) state_ = health_target_->getHealthComponentCurrentHealth() > 0.0f;
}
