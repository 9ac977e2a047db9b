// The controller of the AI shooters: the turrets of players whose controller type is the AI's.
// Each frame it decides for every registered shooter whether to act, which turret to sit in,
// which target to engage, where to aim, whether to slide along the rail, fire and hover, and it
// sends the turret's state to the peers. It also offers the distance, target and aiming
// operations that the AI shooter commands share.
#pragma once

#include <map>
#include <vector>

#include "Kernel/Point3D.h"
#include "Kernel/ref_ptr.h"
#include "Tarvisk/players/PlayerController.h"

class AiPathInfluenceAsset;
class CmdAiTurret_ShootAtTarget;
class KestruneTurretGamePlayer;
class KestruneVehiclePlayer;
class Shootable;
class Turret;

// What the controller keeps of one shooter between frames. Nothing of it is reset after construction.
struct AiTurretSlot {
    Point3D aim_point_{0.0f, 0.0f, 0.0f};
    Point3D aim_velocity_{0.0f, 0.0f, 0.0f};
    float time_without_turret_ = 0.0f;   // ms
    float turret_switch_delay_ = -1.0f;  // ms; -1 until drawn
    float time_playing_ = 0.0f;          // ms
};

class AITurretController : public PlayerController {
public:
    static constexpr float kLargestFloat = 3.4028235e38f;
    static constexpr unsigned kSlots = 8;
    static constexpr float kIdleMs = 2000.0f;
    static constexpr float kKilledTurretSeconds = 2.0f;
    static constexpr int32_t kShortcutMinHealthPercent = 10;
    // Another free turret is better than the one the shooter holds only when its target is nearer than this
    // share of the held turret's: cars passing between two turrets would otherwise swap them every second.
    static constexpr float kKeptTurretShare = 0.75f;
    typedef std::vector<ref_ptr<AiPathInfluenceAsset>> InfluenceList;

    // Reads the gameplay settings and links the level's path switches to the turrets that see them.
    explicit AITurretController(PlayerControllerManager* manager);

    // The argument is not used: every duration is the engine's frame time.
    void update(float frameTime) override;

    // From the turret's world translation to the shootable's, by the fast root; the largest float for null.
    static float getDistanceShootableToTurret(const ref_ptr<Turret>& turret, Shootable* shootable);
    // The driver of a car; null for anything else.
    static KestruneVehiclePlayer* getVehicleGamePlayerFromShootable(Shootable* shootable);
    // The controlling player of a turret; null for anything else.
    static KestruneTurretGamePlayer* getTurretGamePlayerFromShootable(Shootable* shootable);
    // The command's smoothed aim at a target: a unit direction from the gun. The last argument is unused.
    static Point3D updateAiming(CmdAiTurret_ShootAtTarget* command, const ref_ptr<Turret>& turret,
                                const Point3D& position, const Point3D& velocity, float unused);
    // How much of the smoothed aim is kept for a target: 0 without a driver, else from 0.87 for the race
    // leader (rank 0) up to 0.9675 for rank 3 and on.
    static float aimBlendFactor(KestruneVehiclePlayer* driver);

    bool getShootsOtherTurrets() const { return shoots_other_turrets_; }
    float getMinTimeInTurret() const { return min_time_in_turret_; }
    float getTimeInTurretAfterKill() const { return time_in_turret_after_kill_; }
    const AiTurretSlot& getSlot(unsigned i) const { return slots_[i < kSlots ? i : 0]; }
    // The path switches linked to a turret, in the listener's order; empty for a turret that sees none.
    const InfluenceList& getInfluenceAssets(const Turret* turret) const;

protected:
    ~AITurretController() override = default;

    // The steps of update.
    KestruneTurretGamePlayer* getPlayerFromIndex(unsigned index) const;
    static ref_ptr<Turret> getTurretFromPlayer(KestruneTurretGamePlayer& player);
    ref_ptr<Turret> getBestTurret(const std::vector<ref_ptr<Turret>>& turrets, KestruneTurretGamePlayer& player);
    Shootable* getClosestShootableToTurret(const ref_ptr<Turret>& turret, KestruneTurretGamePlayer& player,
                                           bool leadersOnly, bool unused);
    Shootable* updateTeamShourcutShootable(Shootable* target, Turret* turret, KestruneTurretGamePlayer& player,
                                           int slot);
    static void attemptTurretChange(KestruneTurretGamePlayer& player, Turret* turret);
    static void updateCurrentWeapon(Turret* turret, KestruneTurretGamePlayer& player);
    Point3D updateAiming(unsigned slot, const ref_ptr<Turret>& turret, const Point3D& position, const Point3D& velocity,
                         float factor);
    static void updateHover(const ref_ptr<Turret>& turret, KestruneTurretGamePlayer& player);

private:
    void linkPathInfluences();
    void engage(KestruneTurretGamePlayer& player, const ref_ptr<Turret>& turret, unsigned slot);

    bool shoots_other_turrets_ = false;
    float min_time_in_turret_ = 1.0f;
    float time_in_turret_after_kill_ = 2.0f;
    AiTurretSlot slots_[kSlots];
    // Held here rather than on the turrets: the links are this controller's reading of the level.
    std::map<const Turret*, InfluenceList> influences_;
};
