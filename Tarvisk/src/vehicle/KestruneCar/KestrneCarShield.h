// The two shields of the player car. Both share an energy amount, a visible
// part (M3D meshes in an effect container, or a placed asset) and a kinematic
// collision mesh that follows the car and reports bullet hits to the shield.
// The plasma shield swallows a bullet whole and shows a ripple where it hit;
// the electric shield lets a share of the damage through per weapon class,
// spends one energy unit a second while up and can send a bullet back to its
// shooter. The car decides when a shield is on and how much energy it has.
#pragma once

#include <string>
#include <vector>

#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Kernel/Referenced.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Physic/PhysicContact.h"

class AssetInstance;
class Bullet;
class CollisionMeshInstance;
class KestruneCar;
class M3DInstanceEffectContainer;
class PhysicMaterial;
class Settings;

class KestrneCarShield : public CollisionListener, public Referenced {
public:
    static constexpr float kDefaultShieldEnergy = 20.0f;
    // An enable that asks for less than this fills the shield to the default instead.
    static constexpr float kMinimumEnableEnergy = 1.0f;
    // The collision mesh of a hidden electric shield waits this far below the world.
    static constexpr float kParkedDepth = -1000.0f;
    static constexpr const char* kCollisionGroup = "CollisionGroup_VehicleShield";
    // The event flags and pair flag of the contact a bullet's own hit produces.
    static constexpr uint32_t kBulletContactEvents = 0x81;
    static constexpr uint32_t kBulletContactPairFlag = 1;

    KestrneCarShield();
    KestrneCarShield(const KestrneCarShield& other);
    KestrneCarShield& operator=(const KestrneCarShield& other);
    // Hides the shield and releases the collision mesh, material, container and asset, in that order.
    ~KestrneCarShield() override;

    void notifyCollide(PhysicContact& contact) override = 0;
    void notifyTrigger(PhysicTrigger&) override {}
    void notifyTriggered(PhysicTrigger&) override {}
    virtual void Init() {}
    // Shows the shield with the energy it has; a shield without energy becomes enabled without being shown.
    virtual void enableShield(const matrix_t& pose);
    // Fills (below 1.0: to the default energy) and shows a hidden shield; tops up an enabled one.
    virtual void enableShield(const matrix_t& pose, float energy);
    // Once per frame with the car's actor pose.
    virtual void updateShield(const matrix_t& pose) = 0;
    virtual void disableShield(bool clearEnergy);
    // A positive energy on a hidden shield enables it at the identity pose; else the energy is set as given.
    virtual void overwriteRemainingShieldEnergy(float energy);
    // Enabled and with energy above 0.
    virtual bool isEnabled();
    // The energy left as a fraction of the last fill, from 0 to 1.
    virtual float getTimeLeftPercentage();
    virtual float getRemainingShieldEnergy() const { return remaining_shield_energy_; }
    // Never above the last fill; not clamped from below.
    virtual void setRemainingShieldEnergy(float energy);
    virtual void addRemainingShieldEnergy(float energy);
    virtual void setShieldColor(const Point3D& colour) { shield_color_ = colour; }

    // A new reference to the shield's material, empty when it has none.
    ref_ptr<PhysicMaterial> getPhysicMaterial() const { return physic_material_; }

    // Read-only views for the car's displays and for tests.
    float getFullShieldEnergy() const { return full_shield_energy_; }
    bool getEnabledFlag() const { return enabled_; }
    const Point3D& getShieldColor() const { return shield_color_; }
    const ref_ptr<M3DInstanceEffectContainer>& getEffectContainer() const { return effect_container_; }
    const ref_ptr<AssetInstance>& getAssetInstance() const { return asset_instance_; }
    const ref_ptr<CollisionMeshInstance>& getCollisionMeshInstance() const { return collision_mesh_instance_; }
    // Whether the shield is in the level's mesh scene (its container) or its asset is enabled.
    bool isShown() const { return shown_; }

    // The bullet a contact carries when it is the contact of a bullet's own hit; else null.
    static Bullet* getContactBullet(const PhysicContact& contact);

protected:
    // Loads the LOD meshes of a model block into the effect container with the given default material.
    virtual bool loadCarShieldMesh(const Settings& block, const std::string& material);
    // The block's collision mesh as a kinematic instance reporting to this shield.
    virtual bool loadCollisionMesh(const Settings& block);
    // The asset the block's "ecfg_path" names, created hidden.
    bool loadCarShieldAssetInstance(const Settings& block);

    bool hasVisual() const { return effect_container_ || asset_instance_; }
    void show(const matrix_t& pose);
    void hide();
    // Places the collision mesh, if any.
    void moveCollisionMesh(const matrix_t& pose);

    float full_shield_energy_ = kDefaultShieldEnergy;
    float remaining_shield_energy_ = 0.0f;
    float default_shield_energy_ = kDefaultShieldEnergy;
    bool enabled_ = false;
    Point3D shield_color_{0.0f, 0.0f, 0.0f};
    ref_ptr<AssetInstance> asset_instance_;
    ref_ptr<M3DInstanceEffectContainer> effect_container_;
    ref_ptr<PhysicMaterial> physic_material_;
    ref_ptr<CollisionMeshInstance> collision_mesh_instance_;
    bool shown_ = false;
};

class PlasmaCarShield : public KestrneCarShield {
public:
    static constexpr const char* kModelBlock = "plasma_shield_model";
    static constexpr const char* kDefaultMaterial = "shield";
    static constexpr const char* kPhysicMaterial = "vehicle_shield_material";
    static constexpr size_t kMaxImpacts = 4;
    static constexpr float kImpactFadeMs = 750.0f;
    // A ripple whose fade time is at or below this has faded and may be replaced.
    static constexpr float kImpactFadedMs = 0.01f;
    static constexpr float kImplodeStep = 0.05f;
    static constexpr float kImplodeRippleFactor = 0.75f;
    // Second uniform override of every shield mesh.
    static const Point3D kMeshUniform2;

    PlasmaCarShield(KestruneCar* car, const Settings& vehicleSettings);
    ~PlasmaCarShield() override;

    void notifyCollide(PhysicContact& contact) override;
    void updateShield(const matrix_t& pose) override;
    float getImplodeFactor() { return implode_factor_; }

    const std::vector<Point4D>& getImpacts() const { return impacts_; }
    const Point4D* getImpactParams() const { return impact_params_; }

private:
    void publishEffectParams();

    float implode_factor_ = 0.0f;
    std::vector<Point4D> impacts_;
    Point4D impact_params_[kMaxImpacts];
    KestruneCar* car_ = nullptr;
};

class ElectricCarShield : public KestrneCarShield {
public:
    static constexpr const char* kModelBlock = "electric_shield_model";
    static constexpr const char* kPhysicMaterial = "vehicle_electric_shield_material";
    // Without "DamageClassNoRicochet" no weapon class (0 to 2, or -1) returns.
    static constexpr int kNoRicochetClass = -2;
    static constexpr float kEnergyPerMs = 0.001f;

    ElectricCarShield(KestruneCar* car, const Settings& vehicleSettings, int carClass);
    ~ElectricCarShield() override;

    void notifyCollide(PhysicContact& contact) override;
    void updateShield(const matrix_t& pose) override;

    const std::vector<float>& getDamageClassAbsorbation() const { return damage_class_absorbation_; }
    int getDamageClassNoRicochet() const { return damage_class_no_ricochet_; }

private:
    std::vector<float> damage_class_absorbation_;
    KestruneCar* car_ = nullptr;
    int damage_class_no_ricochet_ = kNoRicochetClass;
};
