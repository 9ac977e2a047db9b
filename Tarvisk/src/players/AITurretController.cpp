#include "Tarvisk/players/AITurretController.h"

#include <algorithm>
#include <cmath>

#include "Core/Kernel/Intersection.h"
#include "Engine/GameEngine.h"
#include "Tarvisk/players/ai/CmdAiTurret.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"
#include "Tarvisk/vehicle/turrets/Turret.h"

namespace {
constexpr float kAimVelocityRetention = 0.695f;  // per second
constexpr float kAimFollow = 0.995f;             // per 30 ms step
constexpr float kAimAccelPerMs = 0.75f;
constexpr float kAimMaxStep = 3.8f;
constexpr float kSlowTargetSpeed = 2.0f;  // slower targets are aimed at where they stand
constexpr float kMaxFrameMs = 320.0f;

Point3D unitOrZero(Point3D v) {
    v.normalize();  // a zero vector stays zero
    return v;
}

float frameTimeMs() {
    const GameEngine* engine = GameEngine::getGameEngine();
    return engine ? engine->getCurrentFrameTime() : 0.0f;
}
}  // namespace

float AITurretController::getDistanceShootableToTurret(const ref_ptr<Turret>& turret, Shootable* shootable) {
    if (!shootable || !turret) return kLargestFloat;
    return turret->getMatrix().getTrans().dist(shootable->getShootablePose().getTrans());
}

KestruneVehiclePlayer* AITurretController::getVehicleGamePlayerFromShootable(Shootable* shootable) {
    KestruneCar* car = dynamic_cast<KestruneCar*>(shootable);
    return car ? car->getGamePlayer() : nullptr;
}

KestruneTurretGamePlayer* AITurretController::getTurretGamePlayerFromShootable(Shootable* shootable) {
    Turret* turret = dynamic_cast<Turret*>(shootable);
    return turret ? turret->getControllingPlayer() : nullptr;
}

Point3D AITurretController::updateAiming(CmdAiTurret_ShootAtTarget* command, const ref_ptr<Turret>& turret,
                                         const Point3D& position, const Point3D& velocity, float) {
    const Point3D gun = turret->getGunPose().getTrans() + turret->getGunPivotOffset();
    if (turret->getCurrentWeaponID() == wID_ROCKET_LAUNCHER_T3) return unitOrZero(position - gun);
    const float dt = frameTimeMs();
    const Point3D lead = velocity.mag() < kSlowTargetSpeed ? Point3D(0.0f, 0.0f, 0.0f) : velocity;
    const float distance = gun.dist(position);
    const Point3D predicted = position + Point3D(0.0f, 1.0f, 0.0f) + lead * distance;

    Point3D& aimPoint = command->getAimPoint();
    Point3D& aimVelocity = command->getAimVelocity();
    aimVelocity *= std::pow(kAimVelocityRetention, dt * 0.001f);
    const float k = std::pow(kAimFollow, std::min(dt, kMaxFrameMs) * 0.033333335f);
    Point3D accel = (predicted - aimPoint) * (1.0f - k) + aimVelocity * k - aimVelocity;
    Util::trimVector(accel, 0.0f, dt * kAimAccelPerMs);
    aimVelocity += accel;
    Util::trimVector(aimVelocity, 0.0f, kAimMaxStep);
    aimPoint += aimVelocity;
    return unitOrZero(aimPoint - gun);
}
