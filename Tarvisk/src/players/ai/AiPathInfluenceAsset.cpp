#include "Tarvisk/players/ai/AiPathInfluenceAsset.h"

#include "Asset/src/AssetInstance.h"

namespace {
AiPathInfluenceAsset::HealthReader& healthReader() {
    static AiPathInfluenceAsset::HealthReader reader;
    return reader;
}
}  // namespace

void AiPathInfluenceAsset::setHealthReader(HealthReader reader) { healthReader() = std::move(reader); }

bool AiPathInfluenceAsset::hasHealthReader() { return bool(healthReader()); }

AiPathInfluenceAsset::AiPathInfluenceAsset(AssetInstance* instance, AiPathInfluenceType type,
                                           const Point3D& relativeOffset, float radius)
    : asset_instance_(instance), influence_type_(type), relative_offset_(relativeOffset), influence_radius_(radius) {
    const HealthReader& reader = healthReader();
    if (!instance || !reader) return;
    for (const ref_ptr<AssetComponent>& component : instance->getAllComponents()) {
        float health = 0.0f;
        // The type number alone would take another path switch for a target.
        if (component && component->getComponentType() == COMPONENT_HEALTH && reader(*component, health)) {
            health_target_ = component;
            return;
        }
    }
}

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
    const HealthReader& reader = healthReader();
    float health = 0.0f;
    if (health_target_ && reader && reader(*health_target_, health)) state_ = health > 0.0f;
}
