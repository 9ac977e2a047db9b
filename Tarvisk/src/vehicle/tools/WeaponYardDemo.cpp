// A headless run of the weapon event nodes on the yard, on the GL device: the
// yard is loaded as the game loads it, the three nodes of
// "weapons/weapon_nodes.evn" are read into a scene of their own, prepared (so
// that each makes its weapon in the level's weapon manager) and run by the
// event module's updater for 240 frames; a node whose time is up is started
// again. The gatling fires at a crate and then at a sphere, the sniper at a
// target with health, and the homing rocket, aimed above it, at a box sliding
// to and fro at 8 m/s that is on the homing list. The program's own shooter
// owns the weapons and logs every shot; every 10 frames the bullets in flight
// are logged; every hit is logged with the struck actor, point, normal,
// material, damage and the target's health, area damage with its share. Some
// frames are kept as PNG files. It fails when a target is never hit. With
// --golden the log is compared with a file (1e-3).
//
// Usage: WeaponYardDemo <work folder> [--golden <file>]
#include <win32/win32_time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "Asset/AssetBaseManager.h"
#include "Asset/AssetEntity.h"
#include "Asset/AssetInstance.h"
#include "Asset/AssetInstanceScene.h"
#include "FileIO/IOEngine.h"
#include "Kernel/ByteReader.h"
#include "Kernel/Thread.h"
#include "Network/NetworkEntity.h"
#include "Physic/PhysicContact.h"
#include "Physic/PhysicEngine.h"
#include "Physic/PhysicModel.h"
#include "Scene/AbstractEventNode.h"
#include "Graphics/CellObjectStreamer.h"
#include "Scene/EventModule.h"
#include "Scene/EventNodeScene.h"
#include "Graphics/GraphicsEngine.h"
#include "Scene/FrameClock.h"
#include "Scene/NodeSceneUpdater.h"
#include "Scene/SourceNodeInfo.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/cameras/PositionCamera.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/gfx/techniques/assets/ImpactDecalEffects.h"
#include "Renderer/EffectRegistry.h"
#include "Graphics/tools/DeferredDemoDrawing.h"
#include "Graphics/tools/DemoOutput.h"
#include "EngineCore/tools/HeadlessDemoEngine.h"
#include "Korvane/ImpactEffectManager.h"
#include "Korvane/Korvane.h"
#include "Korvane/components/Shootable.h"
#include "Korvane/components/Shooter.h"
#include "Tarvisk/NativeThreadOS.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/vehicle/tools/YardStart.h"
#include "Tarvisk/vehicle/weapons/Bullet.h"
#include "Tarvisk/vehicle/weapons/FxEvent.h"
#include "Tarvisk/vehicle/weapons/WeaponInstance.h"
#include "Tarvisk/vehicle/weapons/WeaponManager.h"
#include "Tarvisk/vehicle/weapons/WeaponRandom.h"

namespace fs = std::filesystem;

namespace {
constexpr float kFrameMs = 1000.0f / 30.0f;
constexpr int kWidth = 480;
constexpr int kHeight = 270;
constexpr int kFrames = 240;
constexpr int kLogEvery = 10;
// The gatling turns from the crate to the sphere at this frame.
constexpr int kGatlingTurns = 120;
constexpr int kSweepFrames = 24;
constexpr float kSlideSpeed = 8.0f;
// The box slides north and south on the yard's flat, east of the targets.
constexpr float kSlideSouth = -19.0f;
constexpr float kSlideNorth = -9.0f;
// Frames drawn before a kept picture, so that what streams in is there.
constexpr int kDrawnBefore = 3;
constexpr const char* kNodeFile = "weapons/weapon_nodes.evn";
constexpr const char* kCrateLook = "assets/yard/crate.xml";
constexpr const char* kRockLook = "assets/yard/rock.xml";

enum class View {
    Behind,  // from behind the nodes along the lanes, the shots against the sky
    Side,    // from the south-west across the lanes, the rocket's climb and its turn onto the sliding box
    Above,   // from above the flat
    Close,   // near the crate and the sphere, on the side the gatling strikes
};
struct Picture {
    int frame;
    const char* name;
    View view;
};
// The gatling's tracers and flashes, the rocket's curve toward the sliding box, the sniper's streak, the decals.
// The second rocket leaves at frame 36 and strikes the box at frame 54.
const Picture kPictures[] = {{14, "weapons_gatling", View::Behind}, {50, "weapons_rocket", View::Side},
                             {100, "weapons_volley", View::Above},  {150, "weapons_restart", View::Behind},
                             {200, "weapons_sphere", View::Above},  {239, "weapons_decals", View::Close}};
// Where the level's cells are streamed round, whichever way the camera looks.
const Point3D kStreamAt(0.0f, 2.0f, -14.0f);

using demo_output::keepFrame;
using demo_output::out;

int fail(const std::string& why) {
    std::fprintf(stderr, "WeaponYardDemo: %s\n", why.c_str());
    return 1;
}

// The engine's clock, moved on by whole frames.
long long g_ticks = 1'000'000'000LL;
int g_frame = 0;
// The bullets whose hit a target logged this frame.
std::vector<const Bullet*> g_target_hits;

std::string vec(const Point3D& p) {
    char text[96];
    std::snprintf(text, sizeof(text), "%.4f %.4f %.4f", p.x, p.y, p.z);
    return text;
}

// A kinematic body the bullets strike, box or sphere, with health; each hit it takes is logged.
class YardTarget : public PhysicModel, public Shootable {
public:
    YardTarget(const char* name, float health) : PhysicModel(PHYT_Dynamic, name), Shootable(name), name_(name) {
        setInitialHealth(health);
        resetHealth();
    }
    bool build(const physx::PxGeometry& shape, const Point3D& at) {
        physx::PxPhysics* sdk = PhysicEngine::getSDK();
        physx::PxScene* scene = PhysicEngine::getScene();
        if (!sdk || !scene) return false;
        material_ = sdk->createMaterial(0.5f, 0.5f, 0.1f);
        body_ = sdk->createRigidDynamic(physx::PxTransform(physx::PxVec3(at.x, at.y, at.z)));
        body_->createShape(shape, *material_);
        body_->setRigidBodyFlag(physx::PxRigidBodyFlag::eKINEMATIC, true);
        scene->addActor(*body_);
        AddActor(body_, 0, name_.c_str());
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
        const BulletHitData* data = contact.bullet_hit;
        if (!data) return;
        setHealth(std::max(0.0f, getHealth() - data->damage));
        const Bullet* bullet = data->bullet;
        const std::string weapon = bullet ? bullet->getWeaponTypeName() : std::string("?");
        char line[400];
        if (data->direct_hit == 1) {
            ++hits;
            g_target_hits.push_back(bullet);
            std::snprintf(line, sizeof(line), "%4d hit %s by %s at %s normal %s material %d damage %.4f health %.4f\n",
                          g_frame, name_.c_str(), weapon.c_str(), vec(data->position).c_str(),
                          vec(bullet ? bullet->getHitNormal() : Point3D()).c_str(),
                          bullet ? bullet->getPhysicMaterialId() : -1, data->damage, getHealth());
        } else {
            ++splashes;
            std::snprintf(line, sizeof(line), "%4d area %s by %s at %s damage %.4f health %.4f\n", g_frame,
                          name_.c_str(), weapon.c_str(), vec(data->position).c_str(), data->damage, getHealth());
        }
        out() << line;
    }
    bool shot(AssetBullet*) override { return true; }
    matrix_t getShootablePose() override { return pose_; }
    Point3D getShootableVelocity() override { return velocity; }
    PhysicModel* getShootablePhysicModel() override { return this; }

    Point3D velocity{0.0f, 0.0f, 0.0f};
    int hits = 0;
    int splashes = 0;

protected:
    ~YardTarget() override = default;

private:
    std::string name_;
    physx::PxRigidDynamic* body_ = nullptr;
    physx::PxMaterial* material_ = nullptr;
    matrix_t pose_;
};

// The owner of the nodes' weapons: logs each shot and follows the bullet until it hits or retires.
class YardShooter : public Shooter {
public:
    YardShooter() : Shooter("weapon yard") {}
    void onBulletEmit(AssetBullet* shot) override {
        Bullet* bullet = dynamic_cast<Bullet*>(shot);
        if (!bullet) return;
        const int number = ++shots_[bullet->getWeaponTypeName()];
        char line[300];
        std::snprintf(line, sizeof(line), "%4d shot %s %d from %s along %s\n", g_frame,
                      bullet->getWeaponTypeName().c_str(), number, vec(bullet->getPosition()).c_str(),
                      vec(bullet->getDirection()).c_str());
        out() << line;
        flying_.erase(std::remove_if(flying_.begin(), flying_.end(),
                                     [bullet](const Flying& f) { return f.bullet.get() == bullet; }),
                      flying_.end());
        flying_.push_back({ref_ptr<Bullet>(bullet), bullet->getWeaponTypeName()});
    }
    void onBulletHit(AssetBullet*, PhysicActor*, Shootable*, const Point3D&, float) override {}

    // After a frame: bullets that hit something else than a target, and those that retired, leave the list.
    void follow() {
        for (auto it = flying_.begin(); it != flying_.end();) {
            Bullet& bullet = *it->bullet;
            const char* name = it->weapon.c_str();
            const WeaponInstance* weapon = bullet.getWeaponInstance();
            const bool live = weapon && std::find(weapon->getBullets().begin(), weapon->getBullets().end(),
                                                  it->bullet) != weapon->getBullets().end();
            if (bullet.isHit()) {
                if (std::find(g_target_hits.begin(), g_target_hits.end(), &bullet) == g_target_hits.end()) {
                    char line[300];
                    std::snprintf(line, sizeof(line), "%4d hit yard by %s at %s normal %s terrain %d material %d\n",
                                  g_frame, name, vec(bullet.getHitPosition()).c_str(),
                                  vec(bullet.getHitNormal()).c_str(), bullet.getTerrainMaterialId(),
                                  bullet.getPhysicMaterialId());
                    out() << line;
                }
                it = flying_.erase(it);
            } else if (!live) {
                char line[200];
                std::snprintf(line, sizeof(line), "%4d retired %s at %s\n", g_frame, name,
                              vec(bullet.getPosition()).c_str());
                out() << line;
                it = flying_.erase(it);
            } else {
                ++it;
            }
        }
        g_target_hits.clear();
    }
    void report() const {
        for (const Flying& f : flying_) {
            char line[200];
            std::snprintf(line, sizeof(line), "%4d bullet %s at %s\n", g_frame, f.weapon.c_str(),
                          vec(f.bullet->getPosition()).c_str());
            out() << line;
        }
    }
    void clear() { flying_.clear(); }
    int shots(const std::string& weapon) const {
        const auto found = shots_.find(weapon);
        return found == shots_.end() ? 0 : found->second;
    }

private:
    struct Flying {
        ref_ptr<Bullet> bullet;
        std::string weapon;  // a retired bullet forgets its weapon
    };
    std::vector<Flying> flying_;
    std::map<std::string, int> shots_;
};

// A node's pose that fires from `at` along `direction`: its up axis is the line of fire.
matrix_t firingPose(const Point3D& at, const Point3D& direction) {
    const Point3D up = direction.getNormalized();
    Point3D side = up.cross(Point3D(0.0f, 1.0f, 0.0f));
    if (side.mag() < 1e-4f) side = Point3D(1.0f, 0.0f, 0.0f);
    side.normalize();
    matrix_t pose;
    pose.setSideways(side);
    pose.setUpward(up);
    pose.setForward(side.cross(up));
    pose.setTrans(at);
    return pose;
}

// A yard model scaled by `size`, lowered by `drop` from the body's centre; the look takes no hits.
matrix_t lookPose(const Point3D& at, const Point3D& size, float drop) {
    matrix_t pose;
    pose.setSideways(Point3D(size.x, 0.0f, 0.0f));
    pose.setUpward(Point3D(0.0f, size.y, 0.0f));
    pose.setForward(Point3D(0.0f, 0.0f, size.z));
    pose.setTrans(at - Point3D(0.0f, drop, 0.0f));
    return pose;
}

class Yard {
public:
    Yard(const fs::path& work, GameEngine* engine) : work_(work), engine_(engine) {}

    std::string start() {
        assets_ = engine_->getEntityAs<AssetEntity>("AssetEntity");
        weapons_ = engine_->getEntityAs<WeaponManager>("WeaponManager");
        EventModule* module = EventModule::getInstance();
        if (!assets_ || !weapons_ || !module) return "the level has no asset entity, weapon manager or event module";
        auto* prototype = new FxEvent();
        if (!module->registerNodeType(prototype)) delete prototype;
        weapon_random::reset();

        crate_ = target("crate", 1000.0f, physx::PxBoxGeometry(0.75f, 0.75f, 0.75f), Point3D(6.0f, 0.75f, -11.5f),
                        kCrateLook, Point3D(1.5f, 1.5f, 1.5f), 0.0f);
        sphere_ = target("sphere", 1000.0f, physx::PxSphereGeometry(0.8f), Point3D(6.0f, 0.8f, -14.5f), kRockLook,
                         Point3D(0.8f, 1.3f, 1.0f), 0.7f);
        health_ = target("health target", 150.0f, physx::PxBoxGeometry(0.6f, 1.0f, 0.6f), Point3D(9.0f, 1.0f, -18.0f),
                         kCrateLook, Point3D(1.2f, 2.0f, 1.2f), 0.0f);
        slider_ = target("sliding box", 1000.0f, physx::PxBoxGeometry(1.5f, 0.75f, 1.0f),
                         Point3D(16.0f, 0.75f, kSlideSouth), kCrateLook, Point3D(3.0f, 1.5f, 2.0f), 0.0f);
        for (YardTarget* t : {crate_, sphere_, health_, slider_})
            if (!t) return "a target could not be made";
        slider_->velocity = Point3D(0.0f, 0.0f, kSlideSpeed);
        weapons_->registerHomingShootable(slider_);

        std::string bytes;
        IOEngine* io = IOEngine::getInstance();
        if (!io || io->readEntireFileBlocking(IO_MEDIA_PREFIX + kNodeFile, bytes) != IOSTATUS_OK)
            return std::string("no ") + kNodeFile;
        ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        if (!scene_.deserialize(reader)) return std::string("the node file ") + kNodeFile + " is refused";
        scene_.prepScene("weapons");
        scene_.beginScene("weapons");
        for (AbstractEventNode* node : scene_.getNodesAll()) {
            auto* fx = dynamic_cast<FxEvent*>(node);
            if (!fx || !fx->getWeaponInstance()) return "a node of the file has no weapon";
            fx->getWeaponInstance()->setShooter(&shooter_, false);
            fx->setSceneUpdater(module->getPhysicUpdater());
            nodes_.push_back(fx);
            out() << "node \"" << fx->getEventName() << "\" weapon " << fx->getWeaponFile() << " lifetime "
                  << fx->getDurationSecs() << " s\n";
        }
        if (nodes_.size() != 3) return "the node file does not hold three weapon nodes";

        camera_ = new PositionCamera(Point3D(0.0f, 0.0f, 0.0f));
        camera_->setPerspective(55.0f, static_cast<float>(kWidth) / kHeight, 0.3f, 300.0f);
        engine_->getCamera()->SetViewportCamera(0, camera_);
        look(View::Above);
        return {};
    }

    bool run() {
        for (g_frame = 0; g_frame < kFrames; ++g_frame) {
            aim();
            for (FxEvent* node : nodes_) {
                if (node->isActive()) continue;
                node->setActive(true, SourceNodeInfo());
                out() << g_frame << " node \"" << node->getEventName() << "\" starts\n";
            }
            frame();
        }
        char line[300];
        for (YardTarget* t : {crate_, sphere_, health_, slider_}) {
            std::snprintf(line, sizeof(line), "%s: hits %d, area %d, health %.4f\n", t->getName(), t->hits, t->splashes,
                          t->getHealth());
            out() << line;
        }
        out() << "shots: gatling " << shooter_.shots("gatling") << ", homing rocket " << shooter_.shots("homing rocket")
              << ", sniper " << shooter_.shots("sniper") << "\n";
        return crate_->hits > 0 && sphere_->hits > 0 && health_->hits > 0 && slider_->hits > 0;
    }

    void end() {
        EventModule* module = EventModule::getInstance();
        NodeSceneUpdater* updater = module ? module->getPhysicUpdater() : nullptr;
        for (FxEvent* node : nodes_) {
            if (updater) {
                updater->removeNodeFromUpdateList(node);
                updater->removeNodeFromPendingCmdList(node);
            }
        }
        shooter_.clear();
        // The weapons go back to the manager with their bullets, while the particle engine is still there.
        scene_.endScene("weapons");
        nodes_.clear();
        for (YardTarget* t : {crate_, sphere_, health_, slider_}) {
            if (!t) continue;
            if (weapons_) weapons_->releaseHomingShootable(t);
            t->release();
        }
        targets_.clear();
        crate_ = sphere_ = health_ = slider_ = nullptr;
        for (ref_ptr<AssetInstance>& look : looks_) assets_->getDefaultInstanceScene()->deleteAssetInstance(look);
        looks_.clear();
        look_of_.clear();
        camera_ = nullptr;
        engine_->getCamera()->SetViewportCamera(0, ref_ptr<AbstractCamera>());
        weapons_ = nullptr;
        assets_ = nullptr;
    }

private:
    YardTarget* target(const char* name, float health, const physx::PxGeometry& shape, const Point3D& at,
                       const char* look, const Point3D& size, float drop) {
        ref_ptr<YardTarget> made(new YardTarget(name, health));
        // Its actor gets a network index, as level content does, so that its hits leave decals.
        NetworkEntity* network = NetworkEntity::getInstance();
        if (network) network->setPhysicActorTableActive(true);
        const bool built = made->build(shape, at);
        if (network) network->setPhysicActorTableActive(false);
        if (!built) return nullptr;
        AssetInstanceDesc shown;
        shown.guid_ = name;
        shown.pose_ = lookPose(at, size, drop);
        ref_ptr<AssetInstance> instance = assets_->getDefaultInstanceScene()->createAssetInstance(look, {0}, shown);
        if (!instance) return nullptr;
        instance->setCollisionEnabled(false);
        looks_.push_back(instance);
        look_of_[made.get()] = {instance, size, drop};
        targets_.push_back(made);
        return made.get();
    }

    // From the west: the gatling at the crate, then the sphere; the sniper at the health target; the rocket
    // above the slide.
    void aim() {
        const Point3D gatling(-16.0f, 1.2f, -12.0f), rocket(-16.0f, 1.2f, -15.0f), sniper(-16.0f, 1.2f, -18.0f);
        // On its way from the crate to the sphere the gatling sweeps the ground between them.
        Point3D gatlingAt = (g_frame < kGatlingTurns ? crate_ : sphere_)->getShootablePose().getTrans();
        if (g_frame >= kGatlingTurns - kSweepFrames && g_frame < kGatlingTurns) {
            const float along = static_cast<float>(g_frame - (kGatlingTurns - kSweepFrames)) / kSweepFrames;
            gatlingAt = Point3D(3.0f, 0.0f, -11.5f - 3.0f * along);
        }
        for (FxEvent* node : nodes_) {
            const std::string& weapon = node->getWeaponFile();
            if (weapon == "weapons/gatling.settings")
                node->setMatrix(firingPose(gatling, gatlingAt - gatling));
            else if (weapon == "weapons/sniper.settings")
                node->setMatrix(firingPose(sniper, health_->getShootablePose().getTrans() - sniper));
            else
                node->setMatrix(firingPose(rocket, Point3D(16.0f, 7.0f, -15.0f) - rocket));
        }
    }

    void slide() {
        Point3D at = slider_->getShootablePose().getTrans() + slider_->velocity * (kFrameMs / 1000.0f);
        if ((at.z > kSlideNorth && slider_->velocity.z > 0.0f) || (at.z < kSlideSouth && slider_->velocity.z < 0.0f))
            slider_->velocity = slider_->velocity * -1.0f;
        slider_->place(at);
        const Look& look = look_of_[slider_];
        look.instance->setPose(lookPose(at, look.size, look.drop), 0);
    }

    void step(bool draw) {
        g_ticks += static_cast<long long>(kFrameMs * 1e6);
        engine_->setHwFrameTimeOverride(kFrameMs);
        engine_->UpdateGameTimers();
        slide();
        GraphicsEngine* graphics = engine_->getGraphicsEngine();
        if (CellObjectStreamer* streamer = engine_->getCellObjectStreamer()) streamer->Update(kStreamAt);
        graphics->FrameMoveNoPhysic(FrameClock::frame());
        graphics->FrameMove(FrameClock::frame());
        if (draw) {
            graphics->Render(FrameClock::frame());
            graphics->FinishRender();
        }
    }

    void look(View view) {
        switch (view) {
        case View::Behind:
            camera_->SetCameraMatrix(
                deferred_demo::cameraPose(Point3D(-30.0f, 3.5f, -22.0f), Point3D(8.0f, 1.5f, -13.0f)));
            break;
        case View::Side:
            camera_->SetCameraMatrix(
                deferred_demo::cameraPose(Point3D(-3.0f, 6.0f, -23.0f), Point3D(3.0f, 2.0f, -13.5f)));
            break;
        case View::Above:
            camera_->SetCameraMatrix(
                deferred_demo::cameraPose(Point3D(0.0f, 16.0f, -24.0f), Point3D(0.0f, 0.0f, -13.0f)));
            break;
        case View::Close:
            camera_->SetCameraMatrix(
                deferred_demo::cameraPose(Point3D(0.5f, 3.0f, -13.0f), Point3D(6.0f, 0.7f, -13.0f)));
            break;
        }
        camera_->CalculateFrustumFromProjectionMatrix();
    }

    void frame() {
        for (const Picture& p : kPictures) {
            if (g_frame != p.frame - kDrawnBefore) continue;
            pending_ = p.name;
            look(p.view);
        }
        const bool keep = !pending_.empty() && std::any_of(std::begin(kPictures), std::end(kPictures),
                                                           [](const Picture& p) { return p.frame == g_frame; });
        step(!pending_.empty());
        shooter_.follow();
        if (keep) {
            if (!keepFrame(work_ / "frames", work_ / (pending_ + ".png")))
                out() << "frame " << pending_ << " missing\n";
            pending_.clear();
        }
        if (g_frame % kLogEvery == 0) {
            shooter_.report();
            char line[200];
            const ImpactEffectManager* impacts = ImpactEffectManager::getInstance();
            std::snprintf(line, sizeof(line), "%4d sliding box at %s health target %.4f decals %zu\n", g_frame,
                          vec(slider_->getShootablePose().getTrans()).c_str(), health_->getHealth(),
                          impacts ? impacts->numDecals() : 0);
            out() << line;
        }
    }

    struct Look {
        ref_ptr<AssetInstance> instance;
        Point3D size;
        float drop = 0.0f;
    };

    fs::path work_;
    GameEngine* engine_;
    ref_ptr<AssetEntity> assets_;
    ref_ptr<WeaponManager> weapons_;
    EventNodeScene scene_;
    std::vector<FxEvent*> nodes_;
    YardShooter shooter_;
    std::vector<ref_ptr<YardTarget>> targets_;
    YardTarget *crate_ = nullptr, *sphere_ = nullptr, *health_ = nullptr, *slider_ = nullptr;
    std::vector<ref_ptr<AssetInstance>> looks_;
    std::map<YardTarget*, Look> look_of_;
    ref_ptr<AbstractCamera> camera_;
    std::string pending_;
};

int run(const fs::path& work) {
    platform::setPerformanceCounterSource([] { return g_ticks; });
    std::error_code ignored;
    fs::remove_all(work, ignored);
    NativeThreadOS threads;
    Thread::setThreadOSInterface(&threads);
    KestruneGameScene scene;
    // The game's network entity, unconnected, as the start screen makes it: its actor table names what bullets hit.
    NetworkEntity network;
    demo_engine::HeadlessEngine headless{[] { Korvane::unloadLevel(); }};
    // The game draws its frames deferred, and the impact marks only there: the untextured mark darkens the lit
    // colour after the lighting, reading the G-buffer's depth. Its effects are the game's, registered before the
    // level makes its impact manager, which looks them up once.
    headless.useDeferredPipeline(true);
    gfx::Register(new ImpactDecalEffect());
    gfx::Register(new ImpactDecalTextureEffect());
    if (const std::string failed =
            yard_start::loadYard(headless, scene, work, TARVISK_SOURCE_DIR, kWidth, kHeight, kFrameMs);
        !failed.empty())
        return fail(failed);
    if (!gfx::GetEffect(ImpactEffectManager::kDecalEffect) ||
        !gfx::GetEffect(ImpactEffectManager::kTexturedDecalEffect))
        return fail("the impact decal effects are not registered");
    // The game's deferred pipeline lights the pale yard brighter than the forward one: a softer sun keeps
    // the targets and the dark impact marks on them apart from the ground.
    if (Environment* environment = headless.engine()->getEnvironment()) {
        environment->SetDiffuseColor(Point3D(0.5f, 0.475f, 0.425f));
        environment->SetAmbientColor(Point3D(0.18f, 0.19f, 0.21f));
    }
    std::string failure;
    {
        Yard yard(work, headless.engine());
        failure = yard.start();
        if (failure.empty() && !yard.run()) failure = "a target was never hit";
        yard.end();
    }
    yard_start::endYard(headless);
    return failure.empty() ? 0 : fail(failure);
}
}  // namespace

int main(int argc, char** argv) { return yard_start::yardMain(argc, argv, "WeaponYardDemo", 1e-3, run); }
