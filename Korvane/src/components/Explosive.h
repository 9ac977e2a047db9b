// An asset that burns when first hit and explodes when its health is used
// up: the explosion plays the asset's "explode" effects, may fire a weapon of
// its own there, and hides the asset until the explosives are reset.
#pragma once

#include <vector>

#include "Asset/AssetComponentListener.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Korvane/components/Shootable.h"

class AssetInstance;
class AssetWeapon;
class ExplosiveManager;
class ParticleEffectInstance;

class Explosive : public Shootable {
public:
    static constexpr const char* kShootableName = "Explosive";

    Explosive(ExplosiveManager* manager, ref_ptr<AssetInstance> instance, const ComponentParamList& params);
    Explosive(const Explosive&) = delete;
    Explosive& operator=(const Explosive&) = delete;
    // The burn effect leaves the automatic updates with the explosive.
    ~Explosive() override;

    // Without a bullet, or once exploded, nothing happens (false).
    bool shot(AssetBullet* bullet) override;
    // The instance's world matrix; a zero matrix without an instance.
    matrix_t getShootablePose() override;

    void explode();
    // Intact again: enabled, at the start pose, full health, no burn effect.
    void reset();

    ref_ptr<AssetInstance> getAssetInstance() const;
    // The last burn effect started, or null.
    ref_ptr<ParticleEffectInstance> getBurnEffect() const;
    const ref_ptr<AssetWeapon>& getWeapon() const { return explode_weapon_; }
    float getStartHealth() const { return start_health_; }
    float getBurnRate() const { return burn_rate_; }
    bool isBurning() const { return burning_; }
    const matrix_t& getStartPose() const { return start_pose_; }

private:
    void releaseBurnEffect();
    matrix_t effectMatrix() const;

    ref_ptr<AssetInstance> instance_;
    ref_ptr<AssetWeapon> explode_weapon_;
    ExplosiveManager* manager_;
    // One per "burn" definition; all end together.
    std::vector<ref_ptr<ParticleEffectInstance>> burn_effects_;
    float burn_rate_ = 0.0f;
    float start_health_ = 0.0f;
    matrix_t start_pose_;
    bool burning_ = false;
};
