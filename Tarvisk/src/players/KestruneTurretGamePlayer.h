// The shooter player: whoever stands at a turret and fires its weapons. It
// owns the bullets its turret's weapons launch and can itself be shot. So far
// it keeps what a turret asks of its occupant: the selected weapon and its
// ammunition type, the ammunition held per weapon, which weapons it may use,
// and its shooter HUD; the turret's notices are recorded in order.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "Core/Kernel/ref_ptr.h"
#include "Korvane/components/Shootable.h"
#include "Korvane/components/Shooter.h"
#include "Tarvisk/hud/TurretPlayerHUD.h"
#include "Tarvisk/players/GamePlayer.h"
#include "Tarvisk/vehicle/weapons/WeaponType.h"

class Turret;

class KestruneTurretGamePlayer : public GamePlayer, public Shooter, public Shootable {
public:
    // What a turret told the player, in order.
    struct TurretNotice {
        enum Kind { CONTROLLER, SPECTATOR };
        Kind kind;
        Turret* turret;
    };

    explicit KestruneTurretGamePlayer(const GamePlayerDescription& description);

    // GamePlayer.
    void update(float) override {}

    // Shooter.
    void onBulletHit(AssetBullet* bullet, PhysicActor* actor, Shootable* target, const Point3D& position,
                     float damage) override;
    void killed(Shootable* target) override;
    GamePlayer* getGamePlayer() override { return this; }
    bool isNetworkControlled() override { return getControllerType() == GamePlayerDescription::CT_NETWORK; }
    Point3D getShooterPosition() override;

    // Shootable.
    bool shot(AssetBullet* bullet) override;
    matrix_t getShootablePose() override;
    PhysicModel* getShootablePhysicModel() override;

    // What the turret asks.
    uint32_t getAvailableAmmoForWeaponId(WeaponID id, unsigned int ammoIndex) const;
    void setAvailableAmmoForWeaponId(WeaponID id, unsigned int ammoIndex, uint32_t amount);
    bool isWeaponIdAvailableForPlayer(WeaponID id) const { return available_weapons_.count(id) != 0; }
    void setWeaponIdAvailable(WeaponID id, bool available);
    WeaponID getCurrentWeaponId() const { return current_weapon_id_; }
    unsigned int getCurrentWeaponAmmoId() const { return current_weapon_ammo_id_; }
    void setCurrentWeapon(WeaponID id, unsigned int ammoIndex) {
        current_weapon_id_ = id;
        current_weapon_ammo_id_ = ammoIndex;
    }
    void onGetTurretController(Turret* turret);
    void onGetTurretSpectator(Turret* turret);
    const ref_ptr<TurretPlayerHUD>& getTurretPlayerHud() const { return hud_; }
    void setTurretPlayerHud(const ref_ptr<TurretPlayerHUD>& hud) { hud_ = hud; }

    // The turret the player last heard it controls or watches; null when none.
    Turret* getCurrentTurret() const { return current_turret_; }
    // A turret that goes away forgets its occupants and tells them so.
    void onTurretReleased(Turret* turret) {
        if (current_turret_ == turret) current_turret_ = nullptr;
    }
    // The shooter hit a target for that damage; a null target is ignored.
    void onHitShootable(Shootable* target, float damage);
    const std::vector<std::pair<Shootable*, float>>& getShootableHits() const { return shootable_hits_; }
    // The driver whose shield sent this shooter's bullet back, credited should that bullet kill it.
    void setRicochetPlayer(const PlayerID& id) {
        ricochet_player_ = id;
        has_ricochet_player_ = true;
    }
    bool hasRicochetPlayer() const { return has_ricochet_player_; }
    const PlayerID& getRicochetPlayer() const { return ricochet_player_; }

    // Power-ups picked by the cars. The argument is the controller type of whoever caused the change.
    // An upgrade adds the sniper, or the rocket launcher once the sniper is there; false with a rocket launcher.
    bool upgradeTurret(GamePlayerDescription::ControllerType cause);
    // Takes the rocket launchers, else the snipers; false when the player has neither.
    bool downgradeTurret(GamePlayerDescription::ControllerType cause);
    // Weapon kinds of a weapon power-up.
    enum PowerupWeaponKind : int32_t { PW_BURST = 0, PW_ROCKET = 1 };
    // Burst ammunition goes to the gatling, rocket ammunition to the rocket launcher; the weapon is added
    // when the player lacks it (then the result is true). Any other kind adds nothing and gives false.
    bool addWeaponAmmo(GamePlayerDescription::ControllerType cause, int32_t kind);
    void setUpgradeAmmoAmounts(uint32_t burst, uint32_t missile) {
        burst_upgrade_ammo_amount_ = burst;
        missile_upgrade_ammo_amount_ = missile;
    }

    const std::vector<TurretNotice>& getTurretNotices() const { return notices_; }
    const std::vector<std::pair<Shootable*, float>>& getHits() const { return hits_; }
    const std::vector<Shootable*>& getKills() const { return kills_; }

protected:
    // Leaves every turret that still lists the player, so none keeps a pointer to it.
    ~KestruneTurretGamePlayer() override;

private:
    WeaponID current_weapon_id_ = wID_INVALID;
    unsigned int current_weapon_ammo_id_ = 0;
    std::map<std::pair<WeaponID, unsigned int>, uint32_t> ammo_;
    std::set<WeaponID> available_weapons_;
    ref_ptr<TurretPlayerHUD> hud_;
    Turret* current_turret_ = nullptr;
    std::vector<TurretNotice> notices_;
    std::vector<std::pair<Shootable*, float>> hits_;
    std::vector<Shootable*> kills_;
    std::vector<std::pair<Shootable*, float>> shootable_hits_;
    PlayerID ricochet_player_;
    bool has_ricochet_player_ = false;
    uint32_t burst_upgrade_ammo_amount_ = 100;
    uint32_t missile_upgrade_ammo_amount_ = 4;

    bool hasWeaponOfType(WeaponID typeId) const;
    // The current weapon falls back to another available one once it is gone.
    void keepCurrentWeaponAvailable();
};
