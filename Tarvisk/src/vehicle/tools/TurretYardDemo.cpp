// A headless run of the yard's turrets on the GL device: the yard is loaded as
// the game loads it and runs frame by frame through the engine's own entity
// updates. A scripted gunner takes the static turret and holds its gatling on
// a health target carried across the yard at 8 m/s, leading it by the
// closed-form intercept of the gun's bullet speed, until the gun overheats;
// his shots are bent toward what the gun's sight sees, as a human shooter's
// are. Then he takes the rockets (prewind, lock-on, a magazine of three,
// reload), rides the rail turret 20 m along its rail and flies the hover
// turret up and across until it lands again. Every 10 frames it prints each
// turret's angles, way, height, weapon, magazine, heat, lock-on, animations,
// firing nodes, bullets, laser and fire sound, and the target's hits; some
// frames are kept as PNG files, one of them through the gun's own sight, with
// the target shown as a crate stretched over its box. It fails when a step of
// the script does not come about. With --golden the printout is compared with
// a file (1e-4).
//
// Usage: TurretYardDemo <work folder> [--golden <file>]
#include <win32/win32_time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <system_error>

#include "Asset/AssetEntity.h"
#include "Asset/AssetInstance.h"
#include "Asset/AssetInstanceScene.h"
#include "Asset/ms3d/M3DScene.h"
#include "FileIO/IOEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/Log.h"
#include "Kernel/Thread.h"
#include "Physic/PhysicContact.h"
#include "Physic/PhysicEngine.h"
#include "Physic/PhysicModel.h"
#include "Asset/AssetBaseManager.h"
#include "Asset/AttachedEventNode.h"
#include "Scene/AbstractEventNode.h"
#include "Graphics/CellObjectStreamer.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/cameras/PositionCamera.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/tools/DeferredDemoDrawing.h"
#include "Graphics/tools/DemoOutput.h"
#include "EngineCore/tools/HeadlessDemoEngine.h"
#include "Korvane/Korvane.h"
#include "Korvane/components/AnimationComponentInstance.h"
#include "Korvane/components/Shootable.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "Scene/FrameClock.h"
#include "Tarvisk/NativeThreadOS.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "Tarvisk/vehicle/turrets/TurretListener.h"
#include "Tarvisk/vehicle/turrets/TurretWeapon.h"
#include "Tarvisk/vehicle/turrets/WeaponConfigComponent.h"
#include "Tarvisk/vehicle/weapons/Bullet.h"
#include "Tarvisk/vehicle/weapons/WeaponInstance.h"
#include "Tarvisk/vehicle/weapons/WeaponManager.h"
#include "Tarvisk/vehicle/weapons/WeaponType.h"
#include "Tarvisk/vehicle/tools/YardStart.h"

namespace fs = std::filesystem;

namespace {
constexpr float kFrameMs = 1000.0f / 30.0f;
constexpr int kWidth = 480;
constexpr int kHeight = 270;
constexpr int kLogEvery = 10;
constexpr int kMostFrames = 900;
constexpr float kTargetSpeed = 8.0f;
constexpr float kTargetHealth = 5000.0f;
// The target runs to and fro along this stretch, in front of the static turret.
constexpr float kTargetWest = -6.0f;
constexpr float kTargetEast = 22.0f;
constexpr float kTargetZ = -20.0f;
constexpr float kTargetY = 1.0f;
const Point3D kTargetHalf(1.0f, 0.75f, 2.0f);
constexpr const char* kTargetLook = "assets/yard/crate.xml";
constexpr float kRide = 20.0f;
constexpr int kRocketFrames = 300;
constexpr uint32_t kAmmunition = 100000;
constexpr int kHoverLiftFrames = 60;
constexpr float kHoverDrift = 0.4f;
// Frames drawn before a kept picture, so that what streams in is there.
constexpr int kDrawnBefore = 3;
// The gatling's frame kept from the gun's own sight.
constexpr int kSightPicture = 2;

using demo_output::keepFrame;
using demo_output::out;

int fail(const std::string& why) {
    std::fprintf(stderr, "TurretYardDemo: %s\n", why.c_str());
    return 1;
}

// The engine's clock, moved on by whole frames.
long long g_ticks = 1'000'000'000LL;

// A box with health that the bullets strike; its hits are counted.
class HealthTarget : public PhysicModel, public Shootable {
public:
    HealthTarget() : PhysicModel(PHYT_Dynamic, "yard target"), Shootable("yard target") {
        setInitialHealth(kTargetHealth);
        resetHealth();
    }
    bool build(const Point3D& at) {
        physx::PxPhysics* sdk = PhysicEngine::getSDK();
        physx::PxScene* scene = PhysicEngine::getScene();
        if (!sdk || !scene) return false;
        material_ = sdk->createMaterial(0.5f, 0.5f, 0.1f);
        body_ = sdk->createRigidDynamic(physx::PxTransform(physx::PxVec3(at.x, at.y, at.z)));
        body_->createShape(physx::PxBoxGeometry(kTargetHalf.x, kTargetHalf.y, kTargetHalf.z), *material_);
        body_->setRigidBodyFlag(physx::PxRigidBodyFlag::eKINEMATIC, true);
        scene->addActor(*body_);
        AddActor(body_, 0, "target");
        pose_.setTrans(at);
        return true;
    }
    void place(const Point3D& at) {
        pose_.setTrans(at);
        if (body_) body_->setGlobalPose(physx::PxTransform(physx::PxVec3(at.x, at.y, at.z)));
    }
    void release() {
        if (material_) material_->release();
        material_ = nullptr;
    }
    void OnContact(PhysicContact& contact) override {
        if (!contact.bullet_hit) return;
        if (contact.bullet_hit->direct_hit == 1) {
            ++hits;
            setHealth(getHealth() - contact.bullet_hit->damage);
        } else {
            ++splashes;
        }
    }
    bool shot(AssetBullet*) override { return true; }
    matrix_t getShootablePose() override { return pose_; }
    Point3D getShootableVelocity() override { return velocity; }
    PhysicModel* getShootablePhysicModel() override { return this; }

    Point3D velocity{kTargetSpeed, 0.0f, 0.0f};
    int hits = 0;
    int splashes = 0;

protected:
    ~HealthTarget() override = default;

private:
    physx::PxRigidDynamic* body_ = nullptr;
    physx::PxMaterial* material_ = nullptr;
    matrix_t pose_;
};

const char* stateName(const AnimationComponentInstance* anim) {
    if (!anim) return "none";
    switch (anim->getCurrentAnimState()) {
    case AnimationComponentInstance::ANIM_IDLE: return "idle";
    case AnimationComponentInstance::ANIM_PLAYING: return "playing";
    case AnimationComponentInstance::ANIM_HELD: return "held";
    default: return "stopping";
    }
}

int firingNodes(Turret& turret) {
    const ref_ptr<TurretWeapon>& weapon = turret.getCurrentWeapon();
    if (!weapon || !weapon->ammo_node_) return 0;
    int n = 0;
    for (AbstractEventNode* node : weapon->ammo_node_->getNodes())
        n += node->getTypeName() == "FxEvent" && node->isActive() ? 1 : 0;
    return n;
}

int bulletsInFlight(Turret& turret) {
    int n = 0;
    for (const ref_ptr<TurretWeapon>& weapon : turret.getWeapons())
        for (const ref_ptr<WeaponInstance>& instance : weapon->getWeaponInstances())
            n += instance ? static_cast<int>(instance->getBullets().size()) : 0;
    return n;
}

// The laser of the current gun: how far its beam reaches.
const WeaponConfigComponent* laser(Turret& turret) {
    const ref_ptr<TurretWeapon>& weapon = turret.getCurrentWeapon();
    if (!weapon || !weapon->gun_asset_) return nullptr;
    for (const ref_ptr<WeaponConfigComponent>& config : weapon->weapon_configs_)
        if (config && config->hasLaser()) return config.get();
    return nullptr;
}

float laserLength(Turret& turret) {
    const WeaponConfigComponent* sight = laser(turret);
    return sight ? sight->getLastLaserLength() : 0.0f;
}

const char* laserShown(Turret& turret) {
    const WeaponConfigComponent* sight = laser(turret);
    return sight && sight->isRenderingEnabled() ? "shown" : "off";
}

void report(int frame, const char* name, Turret& turret) {
    const ref_ptr<TurretWeapon>& weapon = turret.getCurrentWeapon();
    char line[640];
    std::snprintf(line, sizeof(line),
                  "%4d %-6s turn %.4f tilt %.4f way %.4f height %.4f drift %.4f %.4f weapon %u id %d shots %d "
                  "heat %.4f lock %.4f prewind %s shooting %s reload %s firing %d bullets %d laser %.4f %s sound %s\n",
                  frame, name, turret.getHeadTurnValue(), turret.getGunUpDownValue(), turret.getCurrentWayPassed(),
                  turret.getHoverDistance(), turret.getHoverSideOffset(), turret.getHoverForwardOffset(),
                  turret.getCurrentWeaponIndex(), static_cast<int>(turret.getCurrentWeaponID()),
                  turret.getCurrentMagazineShotsFired(), turret.getOverheatFactor(),
                  std::min(turret.getFireHoming(), 1.0f), stateName(weapon ? weapon->prewind_anim_ : nullptr),
                  stateName(weapon ? weapon->shoot_anim_ : nullptr), stateName(weapon ? weapon->reload_anim_ : nullptr),
                  firingNodes(turret), bulletsInFlight(turret), laserLength(turret), laserShown(turret),
                  turret.isFireSoundPlaying() ? "fire" : "quiet");
    out() << line;
}

void reportTarget(int frame, HealthTarget& target) {
    char line[200];
    const Point3D at = target.getShootablePose().getTrans();
    std::snprintf(line, sizeof(line), "%4d target at %.4f %.4f %.4f health %.4f hits %d splashes %d\n", frame, at.x,
                  at.y, at.z, target.getHealth(), target.hits, target.splashes);
    out() << line;
}

// The positive time t at which a bullet of speed s from the gun meets a target
// at r from it moving at u: |r + u t| = s t.
float interceptTime(const Point3D& r, const Point3D& u, float s) {
    const float a = u.dot(u) - s * s;
    const float b = 2.0f * r.dot(u);
    const float c = r.dot(r);
    if (std::fabs(a) < 1e-6f) return b < 0.0f ? -c / b : 0.0f;
    const float d = std::sqrt(std::max(0.0f, b * b - 4.0f * a * c));
    const float t0 = (-b - d) / (2.0f * a), t1 = (-b + d) / (2.0f * a);
    const float lo = std::min(t0, t1), hi = std::max(t0, t1);
    return lo > 0.0f ? lo : hi;
}

class Script {
public:
    Script(const fs::path& work, GameEngine* engine, ref_ptr<AssetEntity> assets, ref_ptr<WeaponManager> weapons)
        : work_(work), engine_(engine), assets_(std::move(assets)), weapons_(std::move(weapons)) {}

    bool start() {
        TurretListener* listener = assets_->getComponent<TurretListener>();
        if (!listener) return say("no turret listener");
        for (const ref_ptr<Turret>& t : listener->getAllTurrets()) {
            if (t->getTurretType() == Turret::TT_STATIC) static_ = t;
            if (t->getTurretType() == Turret::TT_RAIL) rail_ = t;
            if (t->getTurretType() == Turret::TT_HOVER) hover_ = t;
        }
        if (!static_ || !rail_ || !hover_) return say("the yard lacks a static, rail or hover turret");
        // The scripted gunner: a human shooter with both weapons and ammunition enough for the run.
        GamePlayerDescription gunner;
        gunner.controller_type = GamePlayerDescription::CT_HUMAN;
        gunner.player_class = GamePlayerDescription::PC_SHOOTER;
        gunner.team_id = 1;
        player_ = new KestruneTurretGamePlayer(gunner);
        target_ = new HealthTarget();
        if (!target_->build(Point3D(kTargetWest, kTargetY, kTargetZ))) return say("no target body");
        // The pictures show the target as a yard crate stretched over its box; the crate takes no hits.
        AssetInstanceDesc shown;
        shown.guid_ = "yard target";
        shown.pose_ = targetLook(target_->getShootablePose().getTrans());
        target_look_ = assets_->getDefaultInstanceScene()->createAssetInstance(kTargetLook, {0}, shown);
        if (!target_look_) return say("no crate to show the target by");
        target_look_->setCollisionEnabled(false);
        weapons_->registerHomingShootable(target_.get());
        camera_ = new PositionCamera(Point3D(0.0f, 0.0f, 0.0f));
        camera_->setPerspective(55.0f, static_cast<float>(kWidth) / kHeight, 0.3f, 300.0f);
        engine_->getCamera()->SetViewportCamera(0, camera_);
        look(Point3D(0.0f, 8.0f, 14.0f), Point3D(0.0f, 0.0f, -6.0f));
        step(false);
        take(static_);
        step(false);
        out() << "turrets " << listener->getNumTurrets() << ", static weapons " << static_->getWeapons().size()
              << ", rail \"" << rail_->getPathName() << "\" " << rail_->getRailLength() << ", target health "
              << target_->getHealth() << "\n";
        return true;
    }

    bool gatling() {
        WeaponType* type = static_->getWeaponType();
        speed_ = type ? type->bullet_.BulletVelocity : 0.0f;
        out() << "gatling bullet speed " << speed_ << "\n";
        int frames = 0;
        for (; frames < kMostFrames && !static_->getOverheatBlocked(); ++frames) {
            aimStatic();
            static_->pullFireTrigger();
            // Once through the gun's own sight, which the shots converge on, and once from the side.
            const bool sighting = frames >= kSightPicture && frames <= kSightPicture + kDrawnBefore;
            if (sighting)
                watchFromSight(*static_);
            else
                watchStatic();
            if (frames == kSightPicture)
                frame(true, "turret_sight");
            else
                frame(frames == 120, "turret_gatling");
        }
        out() << "gatling overheated " << (static_->getOverheatBlocked() ? "yes" : "no") << " after " << frames
              << " frames, target hits " << target_->hits << "\n";
        static_->releaseFireTrigger(false);
        return static_->getOverheatBlocked() && target_->hits > 0;
    }

    bool rockets() {
        static_->switchToNextWeapon();
        out() << "switched to weapon " << static_->getCurrentWeaponIndex() << " id "
              << static_cast<int>(static_->getCurrentWeaponID()) << ", magazine "
              << static_->getCurrentWeapon()->getCurrentWeaponMagazineSize() << "\n";
        const int hitsBefore = target_->hits;
        bool prewound = false, reloaded = false, reloading = false;
        const int magazine = static_->getCurrentWeapon()->getCurrentWeaponMagazineSize();
        int shotsSeen = 0, salvos = 0, frames = 0, pictureAt = -1;
        for (; frames < kRocketFrames && !reloaded; ++frames) {
            aimStatic();
            const ref_ptr<TurretWeapon>& weapon = static_->getCurrentWeapon();
            static_->pullFireTrigger();
            if (weapon->prewind_anim_ &&
                weapon->prewind_anim_->getCurrentAnimState() == AnimationComponentInstance::ANIM_PLAYING)
                prewound = true;
            const int shots = static_->getCurrentMagazineShotsFired();
            // Each rocket the pair lets go counts into the magazine, through the gunner's aim correction.
            if (shots > shotsSeen) {
                shotsSeen = shots;
                ++salvos;
                out() << "frame " << frame_ << ": salvo " << salvos << ", magazine count " << shots << "\n";
                if (salvos == 1) pictureAt = frames + 12;
            }
            if (weapon->isReloading()) reloading = true;
            if (reloading && !weapon->isReloading()) reloaded = true;
            watchStatic();
            frame(frames == pictureAt, "turret_rockets");
        }
        static_->releaseFireTrigger(false);
        // The last rockets finish their flight.
        for (int i = 0; i < 60; ++i) {
            aimStatic();
            watchStatic();
            frame(false, "");
        }
        out() << "rockets: prewind " << (prewound ? "yes" : "no") << ", salvos " << salvos << ", shots " << shotsSeen
              << " of " << magazine << ", reloaded " << (reloaded ? "yes" : "no") << ", target hits "
              << target_->hits - hitsBefore << "\n";
        return prewound && magazine > 0 && shotsSeen >= magazine && reloaded;
    }

    bool railRide() {
        take(rail_);
        const float start = rail_->getCurrentWayPassed();
        int ride = 0;
        for (; ride < kMostFrames && rail_->getCurrentWayPassed() - start < kRide; ++ride) {
            rail_->move(1.0f, false);
            const Point3D at = rail_->getMatrix().getTrans();
            look(at + Point3D(-4.0f, 2.5f, 4.5f), at + Point3D(0.0f, 0.8f, 0.0f));
            frame(false, "");
        }
        // It coasts to a stop once the push ends.
        for (int i = 0; i < 30; ++i) {
            rail_->move(0.0f, false);
            const Point3D at = rail_->getMatrix().getTrans();
            look(at + Point3D(-4.0f, 2.5f, 4.5f), at + Point3D(0.0f, 0.8f, 0.0f));
            frame(i == 29, "turret_rail");
        }
        out() << "rail way " << rail_->getCurrentWayPassed() - start << " after " << ride << " frames\n";
        return ride < kMostFrames;
    }

    bool hoverFlight() {
        take(hover_);
        float highest = 0.0f;
        int frames = 0;
        bool landed = false;
        for (; frames < kMostFrames && !landed; ++frames) {
            const bool lift = frames < kHoverLiftFrames;
            hover_->setHoverActive(lift);
            if (frames < kHoverLiftFrames + 30) hover_->setHoverForwardForce(kHoverDrift);
            // The camera keeps level with the flying head, a few metres off.
            const ref_ptr<AssetInstance>& head = hover_->getCurrentWeapon()->head_asset_;
            const Point3D at = head ? head->getPose().getTrans() : hover_->getMatrix().getTrans();
            look(at + Point3D(6.0f, 2.0f, 7.0f), at);
            highest = std::max(highest, hover_->getHoverDistance());
            frame(frames == kHoverLiftFrames, "turret_hover");
            landed = frames > kHoverLiftFrames && hover_->getHoverDistance() <= 0.0f;
        }
        out() << "hover highest " << highest << ", landed " << (landed ? "yes" : "no") << " after " << frames
              << " frames\n";
        return landed && highest > 5.0f;
    }

    void end() {
        // Bullets still in flight end their effects now, while the particle engine they belong to is still there.
        for (const ref_ptr<Turret>& turret : {static_, rail_, hover_})
            if (turret)
                for (const ref_ptr<TurretWeapon>& weapon : turret->getWeapons())
                    for (const WeaponAmmoType& ammo : weapon->ammo_types_)
                        for (const ref_ptr<WeaponInstance>& instance : ammo.weapon_instances_) instance->clearBullets();
        if (target_) {
            weapons_->releaseHomingShootable(target_.get());
            target_->release();
        }
        target_ = nullptr;
        if (target_look_) assets_->getDefaultInstanceScene()->deleteAssetInstance(target_look_);
        target_look_ = nullptr;
        if (occupied_) occupied_->onTurretLeave(player_.get());
        occupied_ = nullptr;
        player_ = nullptr;
        static_ = rail_ = hover_ = nullptr;
        camera_ = nullptr;
        engine_->getCamera()->SetViewportCamera(0, ref_ptr<AbstractCamera>());
        weapons_ = nullptr;
        assets_ = nullptr;
    }

private:
    bool say(const std::string& why) {
        fail(why);
        return false;
    }

    // The gunner leaves the turret he holds and takes the next one.
    void take(const ref_ptr<Turret>& turret) {
        if (occupied_) occupied_->onTurretLeave(player_.get());
        occupied_ = turret;
        ++entries_;
        for (unsigned i = 0; i < turret->getWeapons().size(); ++i) {
            const WeaponID id = turret->getWeaponIdFromWeaponIndex(static_cast<int>(i));
            player_->setWeaponIdAvailable(id, true);
            player_->setAvailableAmmoForWeaponId(id, 0, kAmmunition);
        }
        // His shots are bent toward what the gun's sight sees, as a human shooter's are.
        const bool controls = turret->onTurretEnter(player_.get(), TimeStamp{static_cast<double>(entries_)});
        // A local human taking a turret gets his own view; the pictures keep the program's.
        engine_->getCamera()->SetViewportCamera(0, camera_);
        out() << "gunner takes the "
              << (turret == static_ ? "static"
                  : turret == rail_ ? "rail"
                                    : "hover")
              << " turret: " << (controls ? "controls" : "watches") << ", start-up sound "
              << (turret->getTriggerStartUpSound() ? "due" : "none") << "\n";
    }

    void look(const Point3D& eye, const Point3D& at) {
        camera_->SetCameraMatrix(deferred_demo::cameraPose(eye, at));
        camera_->CalculateFrustumFromProjectionMatrix();
    }

    // What the shooter sees: from the turret's view, along it.
    void watchFromSight(Turret& turret) {
        const matrix_t& view = turret.getCameraPose();
        const Point3D eye = view.getTrans();
        look(eye, eye - view.getForward() * 10.0f);
    }

    void watchStatic() {
        const Point3D gun = static_->getMatrix().getTrans();
        const Point3D toTarget = target_->getShootablePose().getTrans() - gun;
        // From the side of the line of fire, so that the gun, its tracers and the target's end of it all show.
        Point3D side(toTarget.z, 0.0f, -toTarget.x);
        side.normalize();
        const Point3D middle = gun + toTarget * 0.5f;
        look(middle + side * 14.0f + Point3D(0.0f, 5.0f, 0.0f), middle);
    }

    // The gun's turn and tilt along the lead to the target's intercept.
    void aimStatic() {
        const Point3D r = target_->getShootablePose().getTrans() - static_->getGunPosition();
        const float t = speed_ > 0.0f ? interceptTime(r, target_->velocity, speed_) : 0.0f;
        static_->setShootingDirection(r + target_->velocity * t);
    }

    void moveTarget() {
        Point3D at = target_->getShootablePose().getTrans() + target_->velocity * (kFrameMs / 1000.0f);
        if ((at.x > kTargetEast && target_->velocity.x > 0.0f) || (at.x < kTargetWest && target_->velocity.x < 0.0f))
            target_->velocity = target_->velocity * -1.0f;
        target_->place(at);
        if (target_look_) target_look_->setPose(targetLook(at), 0);
    }

    // The unit crate scaled to the target's box, centred on it.
    static matrix_t targetLook(const Point3D& at) {
        matrix_t pose;
        pose.setSideways(Point3D(2.0f * kTargetHalf.x, 0.0f, 0.0f));
        pose.setUpward(Point3D(0.0f, 2.0f * kTargetHalf.y, 0.0f));
        pose.setForward(Point3D(0.0f, 0.0f, 2.0f * kTargetHalf.z));
        pose.setTrans(at);
        return pose;
    }

    // One frame of the game: the clock, the target, every entity's update; drawn when a picture is due soon.
    void step(bool draw) {
        g_ticks += static_cast<long long>(kFrameMs * 1e6);
        engine_->setHwFrameTimeOverride(kFrameMs);
        engine_->UpdateGameTimers();
        if (target_) moveTarget();
        GraphicsEngine* graphics = engine_->getGraphicsEngine();
        if (CellObjectStreamer* streamer = engine_->getCellObjectStreamer()) streamer->Update(camera_->getPosition());
        graphics->FrameMoveNoPhysic(FrameClock::frame());
        graphics->FrameMove(FrameClock::frame());
        if (draw) {
            graphics->Render(FrameClock::frame());
            graphics->FinishRender();
        }
    }

    void frame(bool picture, const std::string& name) {
        if (picture) {
            pending_ = name;
            draw_in_ = kDrawnBefore;
        }
        const bool keep = !pending_.empty() && draw_in_ == 0;
        step(!pending_.empty());
        if (!pending_.empty() && draw_in_ > 0) --draw_in_;
        if (keep) {
            if (!keepFrame(work_ / "frames", work_ / (pending_ + ".png")))
                out() << "frame " << pending_ << " missing\n";
            pending_.clear();
        }
        if (frame_ % kLogEvery == 0) {
            report(frame_, "static", *static_);
            report(frame_, "rail", *rail_);
            report(frame_, "hover", *hover_);
            reportTarget(frame_, *target_);
        }
        ++frame_;
    }

    fs::path work_;
    GameEngine* engine_;
    ref_ptr<AssetEntity> assets_;
    ref_ptr<WeaponManager> weapons_;
    ref_ptr<Turret> static_, rail_, hover_;
    ref_ptr<HealthTarget> target_;
    ref_ptr<AssetInstance> target_look_;
    ref_ptr<KestruneTurretGamePlayer> player_;
    ref_ptr<Turret> occupied_;
    int entries_ = 0;
    ref_ptr<AbstractCamera> camera_;
    float speed_ = 0.0f;
    int frame_ = 0;
    std::string pending_;
    int draw_in_ = 0;
};

int run(const fs::path& work) {
    platform::setPerformanceCounterSource([] { return g_ticks; });
    std::error_code ignored;
    fs::remove_all(work, ignored);
    NativeThreadOS threads;
    Thread::setThreadOSInterface(&threads);
    KestruneGameScene scene;
    demo_engine::HeadlessEngine headless{[] { Korvane::unloadLevel(); }};
    if (const std::string failed =
            yard_start::loadYard(headless, scene, work, TARVISK_SOURCE_DIR, kWidth, kHeight, kFrameMs);
        !failed.empty())
        return fail(failed);
    GameEngine* engine = headless.engine();
    ref_ptr<AssetEntity> assets = engine->getEntityAs<AssetEntity>("AssetEntity");
    // The weapons of the level's gun scenes are the level's weapon manager's, which the engine runs each frame.
    ref_ptr<WeaponManager> weapons = engine->getEntityAs<WeaponManager>("WeaponManager");
    if (!weapons) return fail("the level has no weapon manager");

    Script script(work, engine, assets, weapons);
    assets = nullptr;
    weapons = nullptr;
    std::string failure;
    if (!script.start())
        failure = "the script did not start";
    else if (!script.gatling())
        failure = "the gatling did not overheat on the target, or never hit it";
    else if (!script.rockets())
        failure = "the rockets did not empty their magazine and reload";
    else if (!script.railRide())
        failure = "the rail turret did not ride its rail";
    else if (!script.hoverFlight())
        failure = "the hover turret did not fly and land";
    script.end();
    yard_start::endYard(headless);
    return failure.empty() ? 0 : fail(failure);
}
}  // namespace

int main(int argc, char** argv) { return yard_start::yardMain(argc, argv, "TurretYardDemo", 1e-4, run); }
