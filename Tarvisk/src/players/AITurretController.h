// The controller of the AI shooters: the turrets of players whose controller type is the AI's.
// It holds the players the event flow registers with it, and offers the distance, target and
// aiming operations that the AI shooter commands share.
#pragma once

#include "Core/Kernel/Point3D.h"
#include "Core/Kernel/ref_ptr.h"
#include "Tarvisk/players/PlayerController.h"

class CmdAiTurret_ShootAtTarget;
class KestruneTurretGamePlayer;
class KestruneVehiclePlayer;
class Shootable;
class Turret;

class AITurretController : public PlayerController {
public:
    static constexpr float kLargestFloat = 3.4028235e38f;

    explicit AITurretController(PlayerControllerManager* manager) : PlayerController(manager) {}

    // From the turret's world translation to the shootable's, by the fast root; the largest float for null.
    static float getDistanceShootableToTurret(const ref_ptr<Turret>& turret, Shootable* shootable);
    // The driver of a car; null for anything else.
    static KestruneVehiclePlayer* getVehicleGamePlayerFromShootable(Shootable* shootable);
    // The controlling player of a turret; null for anything else.
    static KestruneTurretGamePlayer* getTurretGamePlayerFromShootable(Shootable* shootable);
    // The command's smoothed aim at a target: a unit direction from the gun. The last argument is unused.
    static Point3D updateAiming(CmdAiTurret_ShootAtTarget* command, const ref_ptr<Turret>& turret,
                                const Point3D& position, const Point3D& velocity, float unused);

protected:
    ~AITurretController() override = default;
};
