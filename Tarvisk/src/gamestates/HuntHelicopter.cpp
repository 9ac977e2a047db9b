/*
 * Places a helicopter with its searchlight and turret base, then steers it on each update towards
 * a point near the hunter. A load() that gets as far as a helicopter instance has to come first,
 * since update() does nothing without one. fly() advances position, velocity and heading and
 * returns one pose, which goes to the helicopter, the searchlight and the turret, so the three
 * move together. That motion state is kept here between updates and is not read back from the
 * scene.
 */
#include <algorithm>
#include <cmath>

#include "Asset/AssetBaseManager.h"
#include "Asset/AssetEntity.h"
#include "Asset/AssetInstance.h"
#include "Asset/AssetInstanceScene.h"
#include "Kernel/Log.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/gfx/LightScene.h"
#include "Graphics/gfx/SpotLight.h"
#include "Tarvisk/gamestates/EventHuntState.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "Tarvisk/vehicle/turrets/TurretListener.h"

namespace {
constexpr const char* kMedia = "media:/";
constexpr float kPull = 0.03f;
constexpr float kDrag = 0.98f;

// The turret the helicopter's own turret base carries: on a level with turrets of its own, the first turret
// listed is one of the level's, which the flight must not carry off.
Turret* seat(const ref_ptr<AssetInstance>& base) {
    TurretListener* turrets = TurretListener::getInstance();
    if (!turrets || !base) return nullptr;
    // Matched by instance identity; the pointer is borrowed from the listener's list, so callers
    // look it up again at each use instead of keeping it.
    for (const ref_ptr<Turret>& turret : turrets->getAllTurrets())
        if (turret && turret->getAssetInstance() == base) return turret.get();
    return nullptr;
}

ref_ptr<AssetInstance> place(AssetInstanceScene& scene, const std::string& path) {
    ref_ptr<AssetInstance> instance = scene.createAssetInstance(path, {}, AssetInstanceDesc());
    if (instance) {
        instance->raiseFlag(4096);
        instance->raiseFlag(8);
        instance->load();
    }
    return instance;
}
}  // namespace

EventHunt::Helicopter::Helicopter() = default;
EventHunt::Helicopter::~Helicopter() = default;

bool EventHunt::Helicopter::hasInstance() const { return helicopter_.valid(); }

bool EventHunt::Helicopter::load(const std::string& definition, KestruneTurretGamePlayer* shooter) {
    shooter_ = shooter;
    GameEngine* engine = GameEngine::getGameEngine();
    ref_ptr<AssetEntity> assets = engine ? engine->getEntityAs<AssetEntity>("AssetEntity") : ref_ptr<AssetEntity>();
    AssetInstanceScene* scene = assets ? assets->getDefaultInstanceScene() : nullptr;
    ref_ptr<AssetBaseManager> bases = assets ? assets->getAssetBaseManager() : ref_ptr<AssetBaseManager>();
    if (!scene || !bases) {
        LOG_ERROR(Log::GAMEPLAY, "Hunt helicopter: no asset entity to place the helicopter with");
        return false;
    }
    const std::string body = kMedia + definition;
    const std::string base = std::string(kMedia) + kTurretBaseDefinition;
    // Both definitions are loaded before anything is placed, so a failure of either one leaves no
    // half-built helicopter in the scene.
    if (!bases->loadAssetDefinition(body, false) || !bases->loadAssetDefinition(base, false)) {
        LOG_ERROR(Log::GAMEPLAY, "Hunt helicopter: \"" + definition + "\" or its turret base did not load");
        return false;
    }
    helicopter_ = place(*scene, body);
    if (!helicopter_) {
        LOG_ERROR(Log::GAMEPLAY, "Hunt helicopter: no instance of \"" + definition + "\"");
        return false;
    }
    searchlight_ = new SpotLight(matrix_t(), 200.0f, Point3D(0.1125f, 0.1125f, 0.15f), 20.0f, 21.0f, false, true, true,
                                 1.0f, 0.2f, false, "", Light::AXIS_SIDEWAYS);
    // The light scene gets its own reference; without a light scene the light still exists through
    // searchlight_ and update() keeps moving it.
    if (LightScene* lights = LightScene::getInstance()) lights->addLight(ref_ptr<Light>(searchlight_.get()), true);
    turret_base_ = place(*scene, base);
    if (Turret* turret = seat(turret_base_)) {
        prepareSeat(*turret);
    } else {
        // A missing turret is no failure: load() goes on to return true and the helicopter flies
        // without one.
        LOG_WARNING(Log::GAMEPLAY, "Hunt helicopter: no turret to seat the shooter in");
    }
    helicopter_->startAnimation(true, -1, -1, 0);
    // Reached only on success, so the failing exits above leave the shooter's setting as it was.
    if (shooter_) shooter_->setShootingEnabled(false);
    return true;
}

void EventHunt::Helicopter::prepareSeat(Turret& turret) {
    turret.setAngleLockHeadTilt(kSeatAngleLock);
    turret.setAngleLockHeadTurn(kSeatAngleLock);
    turret.getSetupParams().preferred_weapon_ = kSeatWeapon;
}

matrix_t EventHunt::Helicopter::fly(float dt, const Point3D& hunter, const Point3D& cameraPosition,
                                    const Point3D& cameraUp) {
    // The camera's up axis serves as the direction of travel on the ground, and side is that axis
    // turned a quarter in the ground plane: up (0, 0, 1) gives side (1, 0, 0). The goal lies on
    // whichever side of the hunter the camera is.
    const Point3D side(cameraUp.z, 0.0f, -cameraUp.x);
    const float sideSign = (cameraPosition - hunter).dot(side) > 0.0f ? 1.0f : -1.0f;
    const Point3D goal = hunter + cameraUp * kAhead + side * (kSide * sideSign);
    // Pull and drag act once per call and are not scaled by dt, so the frame rate affects how fast
    // the velocity builds up. From rest, a goal 10 units away on x gives 0.03 * 10 * 0.98 = 0.294
    // before the cap. In any other mode the last velocity is kept and the helicopter drifts on.
    if (mode_ == 0) {
        velocity_.x = (velocity_.x + kPull * (goal.x - position_.x)) * kDrag;
        velocity_.y = velocity_.y * kDrag;
        velocity_.z = (velocity_.z + kPull * (goal.z - position_.z)) * kDrag;
        const float speed = velocity_.mag();
        if (speed > kTopSpeed) velocity_ = velocity_ * (kTopSpeed / speed);
    }
    position_.x += velocity_.x * dt;
    position_.z += velocity_.z * dt;
    // Height is tied to the hunter and never integrated; velocity_.y only counts towards the speed
    // cap.
    position_.y = hunter.y + kHeight;

    Point3D toHunter(hunter.x - position_.x, 0.0f, hunter.z - position_.z);
    if (toHunter.mag() > 0.0f) toHunter.normalize();
    // Unlike the pull, the turn is scaled by time: a 30 ms step keeps 0.98 of the old heading,
    // provided kMaxBlendMs does not cut the step shorter.
    const float keep = std::pow(kDrag, std::min(1000.0f * dt, kMaxBlendMs) / 30.0f);
    const Point3D blend = heading_ * keep + toHunter * (1.0f - keep);
    // A blend of zero length (straight above the hunter, nothing kept) leaves the heading as it was.
    if (blend.mag() > 0.0f) heading_ = blend.getNormalized();

    matrix_t look;
    look.makeLookAt(position_, Point3D(0.0f, 1.0f, 0.0f), position_ + heading_);
    matrix_t pose = look;
    // Turns the look-at axes a quarter about the vertical, so the pose's sideways axis, not its
    // forward axis, points along the heading. Position and up axis stay those of the look-at
    // matrix.
    pose.setForward(look.getSidewaysFast() * -1.0f);
    pose.setSideways(look.getForwardFast());
    return pose;
}

void EventHunt::Helicopter::update(float dt, const Point3D& hunter, const Point3D& cameraPosition,
                                   const Point3D& cameraUp) {
    if (!helicopter_) return;
    const matrix_t pose = fly(dt, hunter, cameraPosition, cameraUp);
    helicopter_->setPose(pose, 0);
    if (searchlight_) {
        const float t = static_cast<float>(GameEngine::getGameEngine()->getCurrentTimeHighPerf());
        searchlight_->setGlobalPose(pose);
        // Position and direction are set after the pose, so the beam sweeps independently of the
        // heading. With y fixed at -1 and x and z within 1 of zero, it always points downwards, at
        // most about 55 degrees off vertical.
        searchlight_->setPosition(pose.getTrans());
        searchlight_->setDirection(Point3D(std::sin(t), -1.0f, std::sin(0.75f * t)).getNormalized());
    }
    if (Turret* turret = seat(turret_base_)) turret->setPose(pose);
}

// Without a helicopter the result is all zeros, not the identity, so it is no usable transform;
// hasInstance() tells the two cases apart.
matrix_t EventHunt::Helicopter::getPose() const {
    if (!helicopter_) {
        matrix_t zero;
        for (float& v : zero.m) v = 0.0f;
        return zero;
    }
    return helicopter_->getPose();
}
