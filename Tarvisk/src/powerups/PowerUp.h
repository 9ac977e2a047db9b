// One power-up placed in a level: an asset instance carrying the power-up
// component. Pickers take it and bullets shoot it; either hides it until its
// respawn time has run out. The game's kinds derive from it and read `type_`
// and the amount to decide what a pick gives.
#pragma once

#include "Core/Kernel/AABB.h"
#include "Core/Kernel/Point3D.h"
#include "Core/Kernel/Referenced.h"
#include "Core/Kernel/matrix_t.h"
#include "Core/Kernel/ref_ptr.h"
#include "Korvane/components/Shootable.h"

class AssetInstance;
class PowerupPicker;
class Shooter;
class WeaponInstance;

class PowerUp : public Referenced, public Shootable {
public:
    // The kinds of the game; 6 names none.
    enum Type : int {
        PT_PLAIN = 0,
        PT_NITRO = 1,
        PT_SHIELD = 2,
        PT_SMOKE = 3,
        PT_TURRET_UPGRADE = 4,
        PT_TURRET_DOWNGRADE = 5,
        PT_PROJECTION = 7,
        PT_WEAPON = 8,
        PT_HEALTH = 9,
    };
    // Edge of the pick box; the box does not follow the mesh or the scale.
    static constexpr float kBoxSize = 2.3f;
    static constexpr float kDefaultRespawnTime = 15000.0f;

    // The instance must not be null: the listeners never make a power-up without one.
    PowerUp(ref_ptr<AssetInstance> instance, int type);
    PowerUp(const PowerUp&) = delete;
    PowerUp& operator=(const PowerUp&) = delete;

    // Once per frame, dt in milliseconds: follows the instance and counts a hidden power-up back.
    virtual void update(float dt);
    // Always true; a hidden power-up is left as it is.
    virtual bool pick(PowerupPicker* picker);
    // First step of pick: starts the respawn timer.
    virtual void onPicked(PowerupPicker* picker);
    // Only the weapon kind has variants.
    virtual void setVariant(int variant) { (void)variant; }
    virtual void setVisible(bool visible);
    const AABB& getBounds() const { return bounds_; }
    // Half the box's diagonal, by the engine's rough root (about 1.5 % low).
    float getRadius() const { return bounds_.Radius(); }
    // Bounds included.
    bool contains(const Point3D& point) const;

    bool shot(AssetBullet* bullet) override;
    matrix_t getShootablePose() override;

    ref_ptr<AssetInstance> getTargetRef() const;
    void setScale(float scale);
    float getScale() const { return scale_; }
    void setTintColor(const Point3D& colour) { tintColor_ = colour; }
    void setTintColor2(const Point3D& colour) { tintColor2_ = colour; }
    const Point3D& getTintColor() const { return tintColor_; }
    const Point3D& getTintColor2() const { return tintColor2_; }
    void setShooter(Shooter* shooter);
    void setWeaponInstance(const ref_ptr<WeaponInstance>& weapon);
    const ref_ptr<WeaponInstance>& getWeaponInstance() const { return weaponInstance_; }

    int getType() const { return type_; }
    bool isVisible() const { return visible_; }
    // How much a pick gives (nitro, health, shield energy); what the unit is belongs to the kind.
    float getAmount() const { return amount_; }
    void setAmount(float amount) { amount_ = amount; }
    float getRespawnTimer() const { return respawnTimer_; }

    // Read by the game's kinds and set by its listener right after construction.
    int type_;
    bool visible_ = true;
    bool impostor_ = false;
    bool instantRespawn_ = false;
    float respawnTime_ = kDefaultRespawnTime;
    float respawnTimer_ = 0.0f;

protected:
    ~PowerUp() override;
    // The pose of the instance, a zero matrix without one; the box follows it.
    void refreshPose();
    void startRespawnTimer() { respawnTimer_ = instantRespawn_ ? 0.0f : respawnTime_; }

    AABB bounds_;
    ref_ptr<AssetInstance> assetInstance_;
    ref_ptr<WeaponInstance> weaponInstance_;
    matrix_t pose_;
    float scale_ = 1.0f;
    float amount_ = 0.0f;
    Point3D tintColor_{1.0f, 1.0f, 1.0f};
    Point3D tintColor2_{0.0f, 0.0f, 0.0f};
};
