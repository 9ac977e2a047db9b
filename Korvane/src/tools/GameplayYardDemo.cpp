// A headless run of the gameplay yard: its level is loaded through the level
// loader on the GL device with the asset components' listeners, and 600
// frames are scripted at 60 a second. An animation trigger node opens the
// door; a ball rolled at the fence breaks it into its boards through a real
// contact; three hits of 15 take the health target down and it rises again
// after its reset time; the barrel burns at its first hit and explodes at its
// second; the coin is picked and comes back; two bullets collapse the tower
// block by block and it stands again after its reset time; a bullet through
// the water tank splashes drops and debris; the crowd beside the ball's path
// ducks as the ball rolls past, each reaction playing on through the frames
// of its baked animation until the ball is gone. An ambient-occlusion field
// is computed round the tower. What happens is logged on the frame it
// happens, with the frame each reaction reached, and every 60
// frames each object's state, health, counters, particle counts, the crowd's
// packed animation values and poses (to 1 cm) are reported. Frames 20, 180,
// 360 and 560 are written as PNG files under the yard levels' clear sky.
//
// Usage: GameplayYardDemo <work folder>
#include <d3d9_platform.h>
#include <win32/win32_time.h>
#include <stb/stb_image_write.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "Asset/AssetBaseManager.h"
#include "Asset/AssetEntity.h"
#include "Asset/AssetInstance.h"
#include "Asset/AssetInstanceScene.h"
#include "Asset/AssetRenderInstance.h"
#include "Asset/AOFScene.h"
#include "Asset/CollisionMesh.h"
#include "Asset/ms3d/M3DScene.h"
#include "FileIO/IOEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Intersection.h"
#include "Kernel/Log.h"
#include "Physic/PhysicContact.h"
#include "Physic/PhysicEngine.h"
#include "Physic/PhysicModel.h"
#include "Scene/AbstractEventNode.h"
#include "Graphics/tools/DemoSun.h"
#include "Graphics/CellObjectStreamer.h"
#include "Scene/EventModule.h"
#include "EngineCore/GameEngine.h"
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
#include "Korvane/components/AssetAnimTrigger.h"
#include "Korvane/components/AssetBullet.h"
#include "Korvane/components/AssetFluidEmitter.h"
#include "Korvane/components/AssetFluidListener.h"
#include "Korvane/components/BreakableListener.h"
#include "Korvane/components/BreakableObject.h"
#include "Korvane/components/Collapsible.h"
#include "Korvane/components/CollapsibleManager.h"
#include "Korvane/components/Collectable.h"
#include "Korvane/components/CollectableManager.h"
#include "Korvane/components/Explosive.h"
#include "Korvane/components/ExplosiveManager.h"
#include "Korvane/components/HealthComponent.h"
#include "Korvane/components/HealthComponentListener.h"
#include "Korvane/components/SpectatorListener.h"
#include "Korvane/components/SplitterBase.h"
#include "ParticleModule/ParticleEffectInstance.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "Scene/FrameClock.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr int kFrames = 600;
constexpr int kReportEvery = 60;
constexpr int kPictures[] = {20, 180, 360, 560};
// Frames drawn up to each picture: the deferred pipeline's light adaptation closes a quarter of the gap to the
// view's brightness on each drawn frame, so the first picture is kept once it has settled from the dark start,
// and the later ones, of a view as bright, after a few frames more.
constexpr int kFirstSettleFrames = 16;
constexpr int kSettleFrames = 4;
constexpr float kFrameMilliseconds = 1000.0f / 60.0f;
constexpr int kSubsteps = 4;
constexpr float kFieldOfView = 55.0f;
const char* const kLevel = "levels/gameplay/gameplay.cfg";
const char* const kDoor = "assets/gameplay/door.xml";

// The script.
constexpr int kOpenDoorFrame = 30;
constexpr int kRollBallFrame = 60;
constexpr int kTargetHitFrames[] = {100, 115, 130};
constexpr int kBarrelHitFrames[] = {200, 300};
constexpr int kPickCoinFrame = 240;
constexpr float kBallSpeed = 12.0f;
constexpr int kTowerHitFrames[] = {95, 105};
constexpr int kTankShotFrame = 420;
// Drops where a bullet crosses the water tank, one a contact point along its path.
constexpr int kTankContactPoints = 12;
// The crowd watches the ball only while it rolls.
constexpr float kRollingSpeed = 0.5f;
// The ambient-occlusion field round the tower: its sample budget, its box's margin and the box kept to the
// tower's proportions.
constexpr int kFieldSamples = 343;
constexpr float kFieldScale = 1.5f;
constexpr float kFieldBlend = 0.0f;
constexpr int kFieldFrame = 2;

const Point3D kEye(0.0f, 4.5f, 10.0f);
const Point3D kLookAt(0.0f, 0.6f, 0.0f);
const Point3D kSunTravel(-0.45f, -0.8f, -0.35f);

int fail(const std::string& what) {
    std::printf("FAILED: %s\n", what.c_str());
    return 1;
}

// Poses to the centimetre, so that the log holds what the script decides and not the last bits of the physics.
std::string cm(float v) {
    char text[32];
    const float rounded = std::round(v * 100.0f) / 100.0f;
    std::snprintf(text, sizeof text, "%.2f", rounded == 0.0f ? 0.0f : rounded);
    return text;
}
std::string at(const Point3D& p) {
    // Appended piece by piece: the optimiser's restrict check misreads a literal prepended to a temporary.
    std::string text = "(";
    text += cm(p.x);
    text += ", ";
    text += cm(p.y);
    text += ", ";
    text += cm(p.z);
    text += ")";
    return text;
}
const char* yes(bool on) { return on ? "yes" : "no"; }

const char* stateName(int state) {
    switch (state) {
    case AnimationComponentInstance::ANIM_IDLE: return "idle";
    case AnimationComponentInstance::ANIM_PLAYING: return "playing";
    case AnimationComponentInstance::ANIM_HELD: return "held";
    case AnimationComponentInstance::ANIM_STOPPING: return "stopping";
    default: return "unknown";
    }
}

template <typename T>
T* firstComponent(const ref_ptr<AssetInstance>& instance) {
    if (!instance) return nullptr;
    for (const ref_ptr<AssetComponent>& c : instance->getAllComponents())
        if (auto* found = dynamic_cast<T*>(c.get())) return found;
    return nullptr;
}

AnimationComponentInstance* animation(const ref_ptr<AssetInstance>& instance, const std::string& identifier) {
    if (!instance) return nullptr;
    for (const ref_ptr<AssetComponent>& c : instance->getAllComponents()) {
        auto* anim = dynamic_cast<AnimationComponentInstance*>(c.get());
        if (anim && anim->getAnimDesc().identifier_ == identifier) return anim;
    }
    return nullptr;
}

bool shown(const ref_ptr<AssetInstance>& instance) {
    return instance && instance->readFlag(AssetInstance::AIF_VISIBLE);
}

physx::PxRigidDynamic* bodyOf(const ref_ptr<AssetInstance>& instance) {
    if (!instance || !instance->getCollisionMesh()) return nullptr;
    physx::PxRigidActor* actor = instance->getCollisionMesh()->getActor(0);
    return actor ? actor->is<physx::PxRigidDynamic>() : nullptr;
}

// The drawn meshes of the moving bodies follow them, as the game's physics sync does. (Setting the instances'
// poses instead would place their bodies again and stop them.)
void followBodies(const std::vector<ref_ptr<AssetInstance>>& instances) {
    for (const ref_ptr<AssetInstance>& instance : instances)
        if (instance->isDynamicPhysic() && shown(instance)) instance->syncRenderable();
}

// Where an object is: its body's place while it has one, else its pose's.
Point3D where(const ref_ptr<AssetInstance>& instance) {
    if (physx::PxRigidDynamic* body = bodyOf(instance)) {
        const physx::PxVec3 p = body->getGlobalPose().p;
        return Point3D(p.x, p.y, p.z);
    }
    return instance->getPose().getTrans();
}

// A bullet as the physics knows it: the fluid's emitters splash for a model of the bullet type.
class BulletModel : public PhysicModel {
public:
    BulletModel() : PhysicModel(PHYT_Bullet, "gameplay yard bullet") {}
};

// The level's objects and their components, found once the level is loaded.
struct Yard {
    ref_ptr<AssetInstance> door, fence, target, barrel, coin, ball, tower, tank;
    std::vector<ref_ptr<AssetInstance>> crowd;
    AnimationComponentInstance* door_swing = nullptr;
    AnimationComponentInstance* target_fall = nullptr;
    AnimationComponentInstance* target_rise = nullptr;
    HealthComponent* target_health = nullptr;
    BreakableObject* breakable = nullptr;
    Explosive* explosive = nullptr;
    Collectable* collectable = nullptr;
    Collapsible* collapsible = nullptr;
    AssetFluidListener* fluids = nullptr;
    korvane::SpectatorListener* spectators = nullptr;
};

std::string findYard(AssetInstanceScene& scene, AssetEntity& assets, Yard& yard) {
    std::vector<ref_ptr<AssetInstance>> instances;
    scene.getAllAssets(instances);
    for (const ref_ptr<AssetInstance>& instance : instances) {
        const std::string& id = instance->getGUID();
        if (id == "door") yard.door = instance;
        if (id == "fence") yard.fence = instance;
        if (id == "target") yard.target = instance;
        if (id == "barrel") yard.barrel = instance;
        if (id == "coin") yard.coin = instance;
        if (id == "ball") yard.ball = instance;
        if (id == "tower") yard.tower = instance;
        if (id == "tank") yard.tank = instance;
        if (id.rfind("spectator_", 0) == 0) yard.crowd.push_back(instance);
    }
    if (!yard.door || !yard.fence || !yard.target || !yard.barrel || !yard.coin || !yard.ball || !yard.tower ||
        !yard.tank || yard.crowd.size() != 3)
        return "an object of the level is missing";
    yard.door_swing = animation(yard.door, "open");
    yard.target_fall = animation(yard.target, "fall");
    yard.target_rise = animation(yard.target, "rise");
    yard.target_health = firstComponent<HealthComponent>(yard.target);
    if (!yard.door_swing || !yard.target_fall || !yard.target_rise || !yard.target_health)
        return "the door's or the target's components";
    if (BreakableListener* breakables = assets.getComponent<BreakableListener>())
        for (const ref_ptr<BreakableObject>& b : breakables->getBreakables())
            if (b->getAssetInstance() == yard.fence) yard.breakable = b.get();
    if (ExplosiveManager* explosives = assets.getComponent<ExplosiveManager>())
        for (Explosive* e : explosives->getExplosives())
            if (e->getAssetInstance() == yard.barrel) yard.explosive = e;
    if (CollectableManager* collectables = assets.getComponent<CollectableManager>())
        for (const ref_ptr<Collectable>& c : collectables->getCollectables())
            if (c->getAssetInstance() == yard.coin) yard.collectable = c.get();
    if (!yard.breakable || !yard.explosive || !yard.collectable)
        return "the fence's, the barrel's or the coin's components";
    if (CollapsibleManager* collapsibles = assets.getComponent<CollapsibleManager>())
        for (Collapsible* c : collapsibles->getAllCollapsible())
            if (c->getAssetInstance() == yard.tower) yard.collapsible = c;
    yard.spectators = assets.getComponent<korvane::SpectatorListener>();
    yard.fluids = assets.getComponent<AssetFluidListener>();
    if (!yard.collapsible || !yard.fluids || !yard.spectators) return "the tower's, the tank's or the crowd's listener";
    bool tankEmits = false;
    for (AssetFluidEmitterCombound* group : yard.fluids->getEmitterGroups())
        if (group->getInstance() == yard.tank.get()) tankEmits = true;
    if (!tankEmits) return "the water tank has no emitters";
    if (yard.spectators->getSpectators().size() != yard.crowd.size()) return "the crowd's members";
    return "";
}

// Degrees the door has turned about its hinge.
float doorAngle(const AssetInstance& door) {
    const matrix_t& pose = door.getPose();
    return std::atan2(std::fabs(pose.m[2]), pose.m[0]) * 57.29578f;
}

const char* towerState(const Collapsible& tower) {
    if (tower.getHealth() <= 0) return "collapsed";
    return tower.getHealth() == tower.getInitialHealth() ? "standing" : "damaged";
}

// Where a block of the tower stands now, in the world: its mesh's pose as the collapse has left it.
Point3D towerBlock(const ref_ptr<AssetInstance>& tower, int block) {
    auto* render = dynamic_cast<AssetRenderInstanceM3D*>(tower->getRenderInstance());
    if (!render || render->getNumLods() == 0) return Point3D(0.0f, 0.0f, 0.0f);
    return render->getMeshMatrix(block).getTrans();
}

uint32_t fluidCount(const Yard& yard) {
    FluidParticleSystem* system = yard.fluids->getShared().getFluidSystem();
    return system ? system->getLiveCount() : 0u;
}
uint32_t debrisCount(const Yard& yard) {
    FluidParticleSystem* system = yard.fluids->getShared().getDebrisSystem();
    return system ? system->getLiveCount() : 0u;
}

// A crowd member's packed animation value: its bits, the animation they name and the frame.
std::string packed(float value) {
    char text[96];
    std::snprintf(text, sizeof text, "packed 0x%08x, animation %u, frame %s", std::bit_cast<uint32_t>(value),
                  ::SpectatorListener::getAnimID(value), cm(::SpectatorListener::getAnimFrame(value)).c_str());
    return text;
}

void report(int frame, const Yard& yard) {
    std::printf("frame %d\n", frame);
    std::printf("  door: %s, turned %s degrees, at %s\n", stateName(yard.door_swing->getCurrentAnimState()),
                cm(doorAngle(*yard.door)).c_str(), at(yard.door->getPose().getTrans()).c_str());
    std::printf("  ball: at %s\n", at(where(yard.ball)).c_str());
    std::printf("  fence: %s\n", shown(yard.fence) ? "standing" : "broken");
    for (const SplitterBase::PoolEntry& entry : yard.breakable->getSplitter()->getPool()) {
        const ref_ptr<AssetInstance>& piece = entry.piece->getAssetInstance();
        if (!piece) continue;
        std::printf("    board %s: %s, at %s\n", piece->getBaseFileName().c_str(), shown(piece) ? "shown" : "pooled",
                    at(where(piece)).c_str());
    }
    std::printf("  target: health %s of %s, reset in %s s, fall %s, rise %s, at %s\n",
                cm(yard.target_health->getHealthComponentCurrentHealth()).c_str(),
                cm(yard.target_health->getMaxHealth()).c_str(), cm(yard.target_health->getResetTimer()).c_str(),
                stateName(yard.target_fall->getCurrentAnimState()), stateName(yard.target_rise->getCurrentAnimState()),
                at(yard.target->getPose().getTrans()).c_str());
    std::printf("  barrel: health %s of %s, burning %s, burn effects %zu, shown %s\n",
                cm(yard.explosive->getHealth()).c_str(), cm(yard.explosive->getStartHealth()).c_str(),
                yes(yard.explosive->isBurning()), yard.explosive->getBurnEffect() ? size_t{1} : size_t{0},
                yes(shown(yard.barrel)));
    std::printf("  coin: %s, shown %s, respawn in %s s\n", yard.collectable->isEnabled() ? "available" : "collected",
                yes(shown(yard.coin)), cm(yard.collectable->getRespawnCountdown()).c_str());
    std::printf("  tower: health %s (%d %%), %s, path blocking %s, block 3 at %s\n",
                cm(yard.collapsible->getHealth()).c_str(), yard.collapsible->getHealthAsPercentage(),
                towerState(*yard.collapsible), yes(yard.collapsible->isPathBlocking()),
                at(towerBlock(yard.tower, 3)).c_str());
    std::printf("  tank: fluid particles %u, debris particles %u\n", fluidCount(yard), debrisCount(yard));
    for (size_t i = 0; i < yard.spectators->getSpectators().size(); ++i)
        std::printf("  spectator %zu: %s\n", i, packed(yard.spectators->getSpectators()[i]->getUniform0f()).c_str());
}

// What changed since the last frame, said on the frame it changed.
struct Watch {
    bool fence_standing = true;
    bool target_up = true;
    bool barrel_shown = true;
    bool coin_available = true;
    int door_state = AnimationComponentInstance::ANIM_IDLE;
    bool tower_up = true;
    uint32_t fluid = 0, debris = 0;
    std::vector<uint32_t> reactions = std::vector<uint32_t>(3, 0u);
    // The frame each member's reaction had reached on the frame before, said when it is idle again.
    std::vector<float> reached = std::vector<float>(3, 0.0f);

    void look(int frame, const Yard& yard) {
        if (fence_standing && !shown(yard.fence)) {
            int boards = 0;
            for (const SplitterBase::PoolEntry& entry : yard.breakable->getSplitter()->getPool())
                if (shown(entry.piece->getAssetInstance())) ++boards;
            std::printf("frame %d: the ball breaks the fence into %d boards\n", frame, boards);
            fence_standing = false;
        }
        const bool up = yard.target_health->getHealthComponentCurrentHealth() > 0.0f;
        if (up != target_up) {
            std::printf("frame %d: the target is %s\n", frame, up ? "back at full health" : "down");
            target_up = up;
        }
        if (barrel_shown && !shown(yard.barrel)) {
            std::printf("frame %d: the barrel explodes\n", frame);
            barrel_shown = false;
        }
        if (yard.collectable->isEnabled() != coin_available) {
            coin_available = yard.collectable->isEnabled();
            std::printf("frame %d: the coin is %s\n", frame, coin_available ? "back" : "picked");
        }
        if (yard.door_swing->getCurrentAnimState() != door_state) {
            door_state = yard.door_swing->getCurrentAnimState();
            std::printf("frame %d: the door's animation is %s\n", frame, stateName(door_state));
        }
        const bool standing = yard.collapsible->getHealth() > 0;
        if (standing != tower_up) {
            tower_up = standing;
            std::printf("frame %d: the tower %s\n", frame, standing ? "stands again" : "collapses");
        }
        // The tank's particles: said when the first come and when the last are gone.
        if (fluidCount(yard) != fluid || debrisCount(yard) != debris) {
            if ((fluid == 0 && debris == 0) || (fluidCount(yard) == 0 && debrisCount(yard) == 0))
                std::printf("frame %d: the tank's fluid particles %u, debris particles %u\n", frame, fluidCount(yard),
                            debrisCount(yard));
            fluid = fluidCount(yard);
            debris = debrisCount(yard);
        }
        const std::vector<ref_ptr<M3DInstanceLoded>>& members = yard.spectators->getSpectators();
        for (size_t i = 0; i < members.size() && i < reactions.size(); ++i) {
            const uint32_t id = ::SpectatorListener::getAnimID(members[i]->getUniform0f());
            const float before = reached[i];
            reached[i] = ::SpectatorListener::getAnimFrame(members[i]->getUniform0f());
            if (id == reactions[i]) continue;
            const uint32_t played = reactions[i];
            reactions[i] = id;
            if (id == 0) {
                std::printf("frame %d: spectator %zu is idle again after frame %s of animation %u: %s\n", frame, i,
                            cm(before).c_str(), played, packed(members[i]->getUniform0f()).c_str());
            } else {
                std::printf("frame %d: spectator %zu ducks: %s\n", frame, i,
                            packed(members[i]->getUniform0f()).c_str());
            }
        }
    }
};

template <typename T, size_t N>
bool scheduled(const T (&frames)[N], int frame) {
    for (T f : frames)
        if (f == frame) return true;
    return false;
}

// Whether a frame is one of those drawn up to a picture.
bool drawn(int frame) {
    for (int picture : kPictures) {
        const int settle = picture == kPictures[0] ? kFirstSettleFrames : kSettleFrames;
        if (frame <= picture && frame > picture - settle) return true;
    }
    return false;
}

// The clock the engine reads, a frame's time on at every frame, so that the meshes' own animations (the tower's
// collapse) run on the script's frames and not on the machine's speed.
long long g_ticks = 1'000'000'000LL;
constexpr long long kTicksPerFrame = 1'000'000'000LL / 60;

// The ambient-occlusion field round the tower's blocks: its grid and a few of its samples. (Made once the
// streaming has made the tower's meshes.)
bool reportField(const Yard& yard) {
    M3DScene* meshes = M3DScene::getInstance();
    auto* render = dynamic_cast<AssetRenderInstanceM3D*>(yard.tower->getRenderInstance());
    if (!meshes || !render || render->getNumLods() == 0) return false;
    // The collapse plays on in the frames that are not drawn, so that the log follows it.
    render->getM3DInstance()->raiseInstanceFlag(M3DI_ANIMATE_WHILE_CULLED | M3DI_POSES_WHILE_CULLED);
    // The FBX reader hands its textures to the streaming, which this run's few drawn frames do not give the time
    // to bring them in; they are loaded here at once, as the 3DS reader loads its own.
    for (const auto& level : render->getM3DInstance()->getLevels()) {
        level->getBase()->loadTexturesBlocking(EffectParams::TEXTURE_PARAM_0);
    }
    AOFScene& fields = *meshes->getAOFScene();
    fields.registerAOField(render->getM3DInstance()->getLevels().front(), kFieldSamples, kFieldScale, kFieldBlend, {});
    if (fields.getNumFields() != 1) return false;
    const AOFBase& base = *fields.getFields().front().base;
    ByteWriter record;
    if (!base.writeRecord(record)) return false;
    const std::string bytes(reinterpret_cast<const char*>(record.getBuffer()),
                            static_cast<size_t>(record.getBufferSize()));
    const int nx = base.getCellsX() + 1, ny = base.getCellsY() + 1, nz = base.getCellsZ() + 1;
    if (bytes.size() != AOFBase::kRecordHeadBytes + static_cast<size_t>(nx) * ny * nz) return false;
    const auto sample = [&](int ix, int iy, int iz) {
        return static_cast<unsigned>(
            static_cast<uint8_t>(bytes[AOFBase::kRecordHeadBytes + static_cast<size_t>((ix * ny + iy) * nz + iz)]));
    };
    std::printf(
        "ambient occlusion round the tower: %d fields, %d bases, box %s to %s, cells %d x %d x %d, %d "
        "samples\n",
        static_cast<int>(fields.getNumFields()), fields.getNumRegisteredBases(), at(base.getBound().GetMin()).c_str(),
        at(base.getBound().GetMax()).c_str(), base.getCellsX(), base.getCellsY(), base.getCellsZ(), nx * ny * nz);
    // The ground under the middle, the tower's foot at its side, its middle and the box's top corner.
    std::printf("  samples: middle bottom %u, side bottom %u, middle %u, top corner %u\n", sample(nx / 2, 0, nz / 2),
                sample(0, 0, nz / 2), sample(nx / 2, ny / 2, nz / 2), sample(nx - 1, ny - 1, nz - 1));
    unsigned darkest = 255, lightest = 0;
    for (size_t i = AOFBase::kRecordHeadBytes; i < bytes.size(); ++i) {
        const unsigned v = static_cast<uint8_t>(bytes[i]);
        darkest = v < darkest ? v : darkest;
        lightest = v > lightest ? v : lightest;
    }
    std::printf("  values from %u to %u\n", darkest, lightest);
    return true;
}

int run(const fs::path& work) {
    std::error_code ignored;
    fs::remove_all(work, ignored);
    platform::setPerformanceCounterSource([] { return g_ticks; });
    demo_engine::HeadlessEngine headless([] {
        Korvane::endGameScene();
        Korvane::unloadLevel();
    });
    // The game's deferred pipeline and its sky, sun and fog passes, registered before the engine starts as the
    // game does: the post chain is built from the effects known at its start, and the level's weather names the
    // sky the yard levels draw.
    headless.useDeferredPipeline(true);
    Korvane::registerBasicEffects();
    Korvane::registerGameDeferredEffects();
    if (const std::string failure = headless.start(work, TARVISK_SOURCE_DIR, kWidth, kHeight); !failure.empty())
        return fail(failure);
    GameEngine* engine = headless.engine();
    GraphicsEngine* graphics = engine->getGraphicsEngine();
    PhysicEngine* physics = engine->getPhysicEngine();
    engine->addEntityIfMissing<M3DScene>("M3DScene");
    if (!ParticleSystemEngine::ensureParticleEngine()) return fail("no particle engine");
    // The game's collision groups, before the asset scene takes its groups from them: a car's touch of a placed
    // object is reported, which is how the fence learns of the ball.
    if (!physics->loadPhysicCollisionParameters(IO_MEDIA_PREFIX + "collision_groups.xml"))
        return fail("the collision groups");
    engine->addEntityIfMissing<AssetEntity>("AssetEntity");
    ref_ptr<AssetEntity> assets = engine->getEntityAs<AssetEntity>("AssetEntity");
    if (!assets) return fail("no asset module");
    // The extension layer's listeners, then those the game adds: health targets after the animations they play,
    // and the collectables.
    Korvane::registerAssetListener();
    assets->ensureComponent<HealthComponentListener>();
    assets->ensureComponent<CollectableManager>();
    // The water tank's fluids, as the game's "EnablePhysXFluids" turns them on, before the fluid listener sets
    // up its particle systems.
    physics->setFluidsEnabled(true);
    // The crowd's listener, which no level load adds.
    assets->ensureComponent<korvane::SpectatorListener>();
    if (!Korvane::installEventModule()) return fail("no event module");

    Settings level;
    if (!level.load(IO_MEDIA_PREFIX + kLevel)) return fail(std::string("the level file ") + kLevel);
    LevelDescription description;
    Korvane::fillLevelDescription(level, description);
    if (!Korvane::loadLevel(level, description)) return fail("the level load");
    Korvane::finalizeLevelLoading();
    if (!Korvane::beginGameScene()) return fail("the game scene's node manager");
    AssetInstanceScene& scene = *assets->getDefaultInstanceScene();
    std::vector<ref_ptr<AssetInstance>> instances;
    scene.getAllAssets(instances);
    std::printf("level %s: asset list %s, %zu instances\n", kLevel, description.asset_list.c_str(), instances.size());
    Yard yard;
    if (const std::string missing = findYard(scene, *assets, yard); !missing.empty()) return fail(missing);
    std::printf("tower: health %s, reset after %s s, collapsed by %s\n",
                cm(yard.collapsible->getInitialHealth()).c_str(), cm(yard.collapsible->getResetTime()).c_str(),
                yard.collapsible->getCollapsibleByWeapons().front().c_str());
    std::printf("crowd: %zu spectators, atlas %s\n", yard.spectators->getSpectators().size(),
                yard.spectators->getAtlasTexture() ? "loaded" : "MISSING");
    // The five baked crowd animations: a texture and a length each, or none where a scene could not be read.
    for (size_t id = 0; id < ::SpectatorListener::getEffectAnimationContainer().size(); ++id) {
        const TextureAnimation& animation = ::SpectatorListener::getEffectAnimationContainer()[id];
        std::printf("  crowd animation %zu: %s, length %s frames\n", id, animation.texture ? "baked" : "MISSING",
                    cm(animation.length).c_str());
    }
    std::printf("fence: break velocity %s m/s, %zu boards pooled\n",
                cm(yard.breakable->getSplitter()->getBreakVelocity()).c_str(),
                yard.breakable->getSplitter()->getPool().size());

    // The trigger node, as an event scene would make it.
    std::unique_ptr<AbstractEventNode> node(EventModule::getInstance()->createNode("AssetAnimTrigger"));
    auto* trigger = dynamic_cast<AssetAnimTrigger*>(node.get());
    if (!trigger) return fail("no animation trigger node");
    trigger->setAssetFileName(kDoor);
    trigger->setAnimIdentifier("open");

    demo_sun::lightBySun(engine->getEnvironment(), kSunTravel, Point3D(0.5f, 0.475f, 0.425f),
                         Point3D(0.18f, 0.19f, 0.21f));
    ref_ptr<AbstractCamera> camera(new PositionCamera(Point3D(0.0f, 0.0f, 0.0f)));
    camera->setPerspective(kFieldOfView, static_cast<float>(kWidth) / kHeight, 0.3f, 200.0f);
    camera->SetCameraMatrix(deferred_demo::cameraPose(kEye, kLookAt));
    camera->CalculateFrustumFromProjectionMatrix();
    engine->getCamera()->SetViewportCamera(0, camera);
    // The frame's clocks move before its work, so every listener sees this frame's time.
    engine->usePreFrameMoveTiming(true);

    ref_ptr<BulletModel> bulletModel(new BulletModel());
    PhysicActor bulletActor(bulletModel.get(), 0u, nullptr);
    AssetBullet gatling("gatling", 15.0f, nullptr);
    AssetBullet rocket("rocket", 20.0f, nullptr);
    Watch watch;
    for (int frame = 1; frame <= kFrames; ++frame) {
        // Every frame is as long as the next: the components' clocks run on the engine's frame time.
        g_ticks += kTicksPerFrame;
        engine->setHwFrameTimeOverride(kFrameMilliseconds);
        if (frame == kOpenDoorFrame) {
            SourceNodeInfo info;
            trigger->onStartFrameMove(info, {});
            std::printf("frame %d: the trigger node starts \"open\" on %s: %zu animation(s)\n", frame, kDoor,
                        trigger->getStartedAnimations().size());
        }
        if (frame == kRollBallFrame) {
            physx::PxRigidDynamic* ball = bodyOf(yard.ball);
            if (!ball) return fail("the ball has no body");
            // It meets the fence as a car would: only a car's touch of a placed object is reported to the object.
            setActorShapesActorGroup(ball, physics->getActorGroupID("ActorGroup_Vehicle"));
            ball->setLinearVelocity(physx::PxVec3(0.0f, 0.0f, -kBallSpeed));
            ball->wakeUp();
            std::printf("frame %d: the ball is rolled at the fence at %s m/s\n", frame, cm(kBallSpeed).c_str());
        }
        if (scheduled(kTargetHitFrames, frame)) {
            // A bullet reaches a health target as the contact of a bullet hit, the way the weapons report it.
            PhysicContact contact;
            contact.events = AssetInstance::kBulletHitContact;
            contact.extra = &gatling;
            yard.target->notifyCollide(contact);
            std::printf("frame %d: a %s bullet of %s hits the target: health %s\n", frame,
                        gatling.getWeaponTypeName().c_str(), cm(gatling.getDamage()).c_str(),
                        cm(yard.target_health->getHealthComponentCurrentHealth()).c_str());
        }
        if (scheduled(kBarrelHitFrames, frame)) {
            const bool hit = yard.explosive->shot(&rocket);
            std::printf("frame %d: a %s of %s %s the barrel: health %s, burning %s\n", frame,
                        rocket.getWeaponTypeName().c_str(), cm(rocket.getDamage()).c_str(), hit ? "hits" : "misses",
                        cm(yard.explosive->getHealth()).c_str(), yes(yard.explosive->isBurning()));
        }
        if (scheduled(kTowerHitFrames, frame)) {
            const bool hit = yard.collapsible->shot(&gatling);
            std::printf("frame %d: a %s bullet of %s %s the tower: health %s\n", frame,
                        gatling.getWeaponTypeName().c_str(), cm(gatling.getDamage()).c_str(), hit ? "hits" : "misses",
                        cm(yard.collapsible->getHealth()).c_str());
        }
        if (frame == kTankShotFrame) {
            // A bullet through the tank along x, at half its height: its contact points with the tank, as the
            // physics reports a bullet's touch.
            PhysicContact contact;
            contact.other_actor = &bulletActor;
            const Point3D centre = yard.tank->getPose().getTrans();
            for (int i = 0; i < kTankContactPoints; ++i) {
                physx::PxContactPairPoint point{};
                const float x = centre.x - 0.55f + 1.1f * static_cast<float>(i) / (kTankContactPoints - 1);
                point.position = physx::PxVec3(x, centre.y + 0.4f, centre.z);
                point.impulse = physx::PxVec3(0.02f, 0.0f, 0.0f);
                contact.points.push_back(point);
            }
            yard.tank->notifyCollide(contact);
            std::printf(
                "frame %d: a %s bullet goes through the water tank at %d points: fluid particles %u, debris "
                "particles %u\n",
                frame, gatling.getWeaponTypeName().c_str(), kTankContactPoints, fluidCount(yard), debrisCount(yard));
        }
        if (frame == kPickCoinFrame) {
            const bool picked = yard.collectable->pick();
            std::printf("frame %d: the coin is %s\n", frame, picked ? "taken" : "NOT taken");
        }
        physics->Simulate(kFrameMilliseconds, kSubsteps);
        physics->FetchResults();
        followBodies(instances);
        // The crowd sees the rolling ball as the game shows it passing objects: from where it is, the way it goes.
        if (physx::PxRigidDynamic* ball = bodyOf(yard.ball)) {
            const physx::PxVec3 v = ball->getLinearVelocity();
            if (v.magnitude() > kRollingSpeed) {
                const physx::PxVec3 p = ball->getGlobalPose().p;
                const physx::PxVec3 d = v.getNormalized();
                yard.spectators->avoidObject(Ray{Point3D(p.x, p.y, p.z), Point3D(d.x, d.y, d.z)});
            }
        }
        graphics->FrameMoveNoPhysic(FrameClock::frame());
        // The engine's frame: its counter and clocks (the game time the tower's reset waits on), the message
        // dispatch, the graphics' frame with the asset listeners' updates, and the cells streamed round the
        // camera, which update the instances in them.
        engine->FrameMove();
        // Drawn only for the pictures: the log is about the components' and the physics' work, which goes on
        // without drawing, and drawing every frame would take most of the run.
        if (drawn(frame)) {
            graphics->Render(FrameClock::frame());
            graphics->FinishRender();
        }
        // The field once the streaming has made the tower's meshes.
        if (frame == kFieldFrame && !reportField(yard)) return fail("the ambient-occlusion field");
        watch.look(frame, yard);
        if (frame % kReportEvery == 0) report(frame, yard);
        if (scheduled(kPictures, frame)) {
            const fs::path picture = work / ("gameplay_" + std::to_string(frame) + ".png");
            if (!demo_output::keepFrame(work / "frames", picture)) return fail("frame " + std::to_string(frame));
            std::printf("frame %d written\n", frame);
        }
    }
    camera = nullptr;
    engine->getCamera()->SetViewportCamera(0, ref_ptr<AbstractCamera>());
    node.reset();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: GameplayYardDemo <work folder>\n");
        return 2;
    }
    Log::getInstance().setOutputTargets(0);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int result = run(fs::absolute(argv[1]));
    platform::setPerformanceCounterSource({});
    return result;
}
