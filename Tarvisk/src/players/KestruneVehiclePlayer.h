// The driver of a car: it makes the car from a vehicle file, receives the
// car's contacts and triggers, and hears what happens to the car (hits,
// kills, pickups, drift, air time, shield use). It keeps every notice in
// order, with its values, for the game's scoring and HUD to read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Kernel/matrix_t.h"
#include "Core/Kernel/ref_ptr.h"
#include "Core/Physic/PhysicContact.h"
#include "Core/Physic/Vehicle/VehiclePhysicModel.h"
#include "Tarvisk/players/GamePlayer.h"
#include "Tarvisk/vehicle/weapons/WeaponType.h"

class Bullet;
class GamePlayerManager;
class GenericCarCamera;
class KestruneCar;
class KestruneVehicleSoundlogic;
class PowerUp;
class Shooter;

class KestruneVehiclePlayer : public GamePlayer, public CollisionListener, public VehicleTriggerCallback {
public:
    // One thing the car told its driver: its name and up to three values.
    struct Notice {
        std::string name;
        float a = 0.0f;
        float b = 0.0f;
        float c = 0.0f;
    };

    explicit KestruneVehiclePlayer(const GamePlayerDescription& description);

    // Makes the car and loads it; false (logged) when the vehicle file does not load, and then no car is kept.
    bool createVehicle(const std::string& path, const VehicleLoadingConfig& config, const std::string& driverKind,
                       uint32_t carClass);
    void respawnToPose(const matrix_t& pose);
    const ref_ptr<KestruneCar>& getCar() const { return car_; }
    void setPlayerManager(GamePlayerManager* manager);
    void setCarCamera(GenericCarCamera* camera) { camera_ = camera; }
    GenericCarCamera* getCarCamera() const { return camera_; }
    void setVehicleSoundlogic(KestruneVehicleSoundlogic* logic) { sound_logic_ = logic; }
    KestruneVehicleSoundlogic* getVehicleSoundlogic() const { return sound_logic_; }
    // The driver's hop action.
    void doBarrelRoll(float direction);

    // GamePlayer: the car runs from its physic model's callbacks, so the player has no frame work of its own.
    void update(float) override {}

    // CollisionListener and VehicleTriggerCallback: counted.
    void notifyCollide(PhysicContact& contact) override;
    void notifyTrigger(PhysicTrigger& trigger) override;
    void onVehicleTriggerEntered(VehicleTrigger* trigger, PhysicActor* other) override;

    // What the car reports.
    void onVehicleAirtime(float ms);
    void onVehicleDrifting(float xp);
    void addNitroLoad(float load, bool fromDrift);
    void notifyShieldProtected(int kind, float amount, float factor);
    void onVehicleHitByBullet(Bullet* bullet, Shooter* shooter, float damage);
    void onVehicleKilledByBullet(Shooter* killer, WeaponID weapon);
    void onVehicleWrecked();
    void onAssetAndTerrainCollision(float amount);
    void onHealthChange(float oldFraction, float newFraction);
    void onShieldStatusChanged(bool on);
    void onPickupPowerup(PowerUp* powerup);
    void nitroPicked();
    void healthPowerupPicked();
    void onTurretUpgradePicked();
    void onTurretDowngradePicked();
    void onWeaponAmmoUpgradePicked(int32_t weaponType, bool ok);

    const std::vector<Notice>& getNotices() const { return notices_; }
    // How many notices of that name arrived.
    size_t count(const std::string& name) const;
    // The last notice of that name; null when none arrived.
    const Notice* last(const std::string& name) const;
    void clearNotices() { notices_.clear(); }
    float getAirtime() const { return airtime_; }
    float getDriftXP() const { return drift_xp_; }
    float getNitroLoadEarned() const { return nitro_load_earned_; }
    int getContacts() const { return contacts_; }
    int getTriggers() const { return triggers_; }

protected:
    ~KestruneVehiclePlayer() override;

private:
    void note(const std::string& name, float a = 0.0f, float b = 0.0f, float c = 0.0f);

    ref_ptr<KestruneCar> car_;
    GamePlayerManager* player_manager_ = nullptr;
    GenericCarCamera* camera_ = nullptr;
    KestruneVehicleSoundlogic* sound_logic_ = nullptr;
    std::vector<Notice> notices_;
    float airtime_ = 0.0f;
    float drift_xp_ = 0.0f;
    float nitro_load_earned_ = 0.0f;
    int contacts_ = 0;
    int triggers_ = 0;
};
