// A headless run of the yard's turrets on the GL device: the yard is loaded as
// the game loads it, a scripted turret player holds the static turret's
// gatling on a target carried across the yard at 8 m/s, leading it by the
// closed-form intercept of the gun's bullet speed, until the gun overheats;
// then it rides the rail turret 20 m along its rail. Every 10 frames it
// prints each turret's angles, way, weapon, magazine, animations and firing
// weapon nodes; with --golden the printout is compared with a file (1e-4).
//
// Usage: TurretYardDemo <work folder> [--golden <file>]
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "../../../../Engine/Core/Physic/demo/GoldenLog.h"
#include "Asset/src/AssetBaseManager.h"
#include "Asset/src/AssetEntity.h"
#include "Asset/src/AssetInstance.h"
#include "Asset/src/AttachedEventNode.h"
#include "Asset/src/ms3d/M3DScene.h"
#include "Core/FileIO/IOEngine.h"
#include "Core/FileIO/Settings.h"
#include "Core/Kernel/Thread.h"
#include "Engine/AbstractEventNode.h"
#include "Engine/CellObjectStreamer.h"
#include "Engine/EventModule.h"
#include "Engine/tools/HeadlessDemoEngine.h"
#include "Korvane/Korvane.h"
#include "Korvane/components/AnimationComponentInstance.h"
#include "Korvane/components/AssetAnimController.h"
#include "Tarvisk/NativeThreadOS.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "Tarvisk/vehicle/turrets/TurretListener.h"
#include "Tarvisk/vehicle/turrets/TurretWeapon.h"
#include "Tarvisk/vehicle/weapons/WeaponInstance.h"
#include "Tarvisk/vehicle/weapons/WeaponManager.h"
#include "Tarvisk/vehicle/weapons/WeaponType.h"

namespace fs = std::filesystem;

namespace {
constexpr float kFrameMs = 1000.0f / 30.0f;
constexpr int kLogEvery = 10;
constexpr int kMostFrames = 900;
constexpr float kTargetSpeed = 8.0f;
constexpr float kRide = 20.0f;

std::ostringstream& out() {
    static std::ostringstream text;
    return text;
}

int fail(const std::string& why) {
    std::fprintf(stderr, "TurretYardDemo: %s\n", why.c_str());
    return 1;
}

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

void report(int frame, const char* name, Turret& turret) {
    const ref_ptr<TurretWeapon>& weapon = turret.getCurrentWeapon();
    char line[512];
    std::snprintf(line, sizeof(line),
                  "%4d %s turn %.4f tilt %.4f way %.4f weapon %u shots %d overheat %.4f prewind %s shooting %s "
                  "reload %s firing %d\n",
                  frame, name, turret.getHeadTurnValue(), turret.getGunUpDownValue(), turret.getCurrentWayPassed(),
                  turret.getCurrentWeaponIndex(), turret.getCurrentMagazineShotsFired(), turret.getOverheatFactor(),
                  stateName(weapon ? weapon->prewind_anim_ : nullptr),
                  stateName(weapon ? weapon->shoot_anim_ : nullptr), stateName(weapon ? weapon->reload_anim_ : nullptr),
                  firingNodes(turret));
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

int run(const fs::path& work) {
    NativeThreadOS threads;
    Thread::setThreadOSInterface(&threads);
    KestruneGameScene scene;
    demo_engine::HeadlessEngine headless{[] { Korvane::unloadLevel(); }};
    const std::string failed = headless.start(work, TARVISK_SOURCE_DIR, 320, 180);
    if (!failed.empty()) return fail(failed);
    GameEngine* engine = headless.engine();
    engine->addEntityIfMissing<M3DScene>("M3DScene");
    if (!Korvane::installEventModule()) return fail("no event module");
    engine->addEntityIfMissing<AssetEntity>("AssetEntity");
    ref_ptr<AssetEntity> assets = engine->getEntityAs<AssetEntity>("AssetEntity");
    if (!assets || !KestruneGameScene::setupComponentListeners(assets.get())) return fail("no turret listeners");
    Settings level;
    if (!level.load(IO_MEDIA_PREFIX + "levels/yard/yard.cfg")) return fail("no yard level");
    LevelDescription description;
    Korvane::fillLevelDescription(level, description);
    scene.setLevelDescription(description);
    if (!Korvane::loadLevel(level, description)) return fail("the yard does not load");
    if (engine->getCellObjectStreamer()) engine->getCellObjectStreamer()->Update(Point3D(0.0f, 2.0f, 0.0f));
    if (!Korvane::beginGameScene()) return fail("the game scene does not begin");

    TurretListener* listener = assets->getComponent<TurretListener>();
    AssetAnimController* anims = assets->getComponent<AssetAnimController>();
    if (!listener || !anims) return fail("no turret or animation listener");
    std::map<std::string, ref_ptr<Turret>> byName;
    for (unsigned i = 0; i < listener->getNumTurrets(); ++i) {
        ref_ptr<Turret> t = listener->getTurretFromArrayPosition(i);
        if (t && t->getAssetInstance()) byName[t->getAssetInstance()->getBaseFileName()] = t;
    }
    ref_ptr<Turret> gatling = byName["assets/turrets/static_turret.xml"];
    ref_ptr<Turret> rail = byName["assets/turrets/rail_turret.xml"];
    if (!gatling || !rail) return fail("the yard lacks its static or rail turret");
    EventModule* events = EventModule::getInstance();
    // The bullets in flight and the guns' heat, as the game's weapon manager runs them.
    ref_ptr<WeaponManager> weapons(new WeaponManager());
    const auto step = [&] {
        // A fixed frame time, so every run plays the same frames.
        engine->setHwFrameTimeOverride(kFrameMs);
        engine->UpdateGameTimers();
        anims->update(kFrameMs);
        if (events) {
            events->FrameMove();
            events->FrameMoveNoPhysic();
        }
        weapons->frameMove(engine->getCurrentFrameTime());
        gatling->update(kFrameMs);
        rail->update(kFrameMs);
    };
    step();
    out() << "turrets " << listener->getNumTurrets() << ", static weapons " << gatling->getWeapons().size()
          << ", rail \"" << rail->getPathName() << "\" " << rail->getRailLength() << "\n";

    // The gatling on the target, led by the intercept, until the gun overheats.
    WeaponType* type = gatling->getWeaponType();
    const float speed = type ? type->bullet_.BulletVelocity : 0.0f;
    out() << "gatling bullet speed " << speed << "\n";
    Point3D target(-6.0f, 1.0f, -14.0f);
    const Point3D velocity(kTargetSpeed, 0.0f, 0.0f);
    int frame = 0;
    for (; frame < kMostFrames && !gatling->getOverheatBlocked(); ++frame) {
        target += velocity * (kFrameMs / 1000.0f);
        const Point3D r = target - gatling->getGunPosition();
        const float t = speed > 0.0f ? interceptTime(r, velocity, speed) : 0.0f;
        gatling->setShootingDirection(r + velocity * t);
        gatling->pullFireTrigger();
        step();
        if (frame % kLogEvery == 0) report(frame, "static", *gatling);
    }
    out() << "gatling overheated " << (gatling->getOverheatBlocked() ? "yes" : "no") << " after " << frame
          << " frames\n";
    gatling->releaseFireTrigger(false);

    // The rail turret ridden 20 m along its rail.
    const float start = rail->getCurrentWayPassed();
    int ride = 0;
    for (; ride < kMostFrames && rail->getCurrentWayPassed() - start < kRide; ++ride) {
        rail->move(1.0f, false);
        step();
        if (ride % kLogEvery == 0) report(ride, "rail", *rail);
    }
    out() << "rail way " << rail->getCurrentWayPassed() - start << " after " << ride << " frames\n";
    const bool finished = gatling->getOverheatBlocked() && ride < kMostFrames;
    // Bullets still in flight end their effects now, while the particle engine they belong to is still there.
    for (const auto& [name, turret] : byName)
        for (const ref_ptr<TurretWeapon>& weapon : turret->getWeapons())
            for (const WeaponAmmoType& ammo : weapon->ammo_types_)
                for (const ref_ptr<WeaponInstance>& instance : ammo.weapon_instances_) instance->clearBullets();
    // The level's turrets go with the engine, not with this script.
    byName.clear();
    gatling = nullptr;
    rail = nullptr;
    assets = nullptr;
    weapons = nullptr;
    Korvane::endGameScene();
    headless.end();
    Thread::setThreadOSInterface(nullptr);
    return finished ? 0 : fail("the script did not finish");
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--golden") == 0)) {
        std::fprintf(stderr, "usage: TurretYardDemo <work folder> [--golden <file>]\n");
        return 2;
    }
    const int result = run(fs::absolute(argv[1]));
    std::fputs(out().str().c_str(), stdout);
    if (result != 0 || argc != 4) return result;
    return golden_log::compareWithGolden(out().str(), argv[3], 1e-4);
}
