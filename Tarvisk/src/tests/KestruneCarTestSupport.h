// What the car tests stand on: a headless engine on a scripted clock with a
// physics scene, the vehicle manager, the collision mesh cache, a light
// scene and the level's weapon manager; a media folder of its own holding a
// small four-wheeled car with a two-piece shell; a driver and shooter players.
// Everything is undone on every exit path.
#pragma once

#include <gtest/gtest.h>

#include <win32/win32_time.h>

#include <filesystem>
#include <string>
#include <vector>

// The vehicle tests' headless reference device: models and the hulls cooked from them need it for their buffers.
#include "Vehicle/tests/ReferenceDevice.h"
#include "Asset/CollisionMesh.h"
#include "Asset/ms3d/M3DScene.h"
#include "FileIO/Settings.h"
#include "Kernel/Log.h"
#include "Physic/PhysicEngine.h"
#include "Vehicle/VehicleManager.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/gfx/LightScene.h"
#include "Korvane/components/Shooter.h"
#include "TestSupport/TempFolder.h"
#include "Tarvisk/players/GamePlayerManager.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"
#include "Tarvisk/vehicle/weapons/Bullet.h"
#include "Tarvisk/vehicle/weapons/WeaponInstance.h"
#include "Tarvisk/vehicle/weapons/WeaponManager.h"

namespace kestrune_car_test {

// The box is centred on c with half extents h. Each bit of i picks a side: bit 0 for x, bit 1 for
// y, bit 2 for z, a set bit meaning plus. So i = 5 (binary 101) gives the corner +x, -y, +z.
inline std::string objBox(const Point3D& c, const Point3D& h) {
    std::string s;
    for (int i = 0; i < 8; ++i) {
        s += "v " + std::to_string(c.x + ((i & 1) ? h.x : -h.x)) + " " + std::to_string(c.y + ((i & 2) ? h.y : -h.y)) +
             " " + std::to_string(c.z + ((i & 4) ? h.z : -h.z)) + "\n";
    }
    // Face indices in OBJ text count from 1, so corner i is written as i + 1. The two triangles of
    // each side are wound so that their right-handed normal points out of the box: "1 3 2" is
    // corners 0, 2, 1 and faces -z. Reordering the corner loop or the indices would turn sides
    // inwards or tear the box.
    s += "f 1 3 2\nf 2 3 4\nf 5 6 7\nf 6 8 7\nf 1 2 5\nf 2 6 5\nf 3 7 4\nf 4 7 8\nf 1 5 3\nf 3 5 7\nf 2 4 6\nf 4 8 6\n";
    return s;
}

// A shooter in a turret: a player of the shooter class who is told of its kills.
class TestShooter : public GamePlayer, public Shooter {
public:
    explicit TestShooter(uint64_t guid) : GamePlayer(describe(guid)), Shooter("gunner") {}
    void update(float) override {}
    void onBulletHit(AssetBullet*, PhysicActor*, Shootable*, const Point3D&, float) override {}
    // Keeps plain pointers in the order of the calls, repeats included, so a test can count how
    // often a target was reported. The list owns nothing.
    void killed(Shootable* target) override { kills.push_back(target); }
    GamePlayer* getGamePlayer() override { return this; }
    std::vector<Shootable*> kills;

private:
    // Static because the result feeds the GamePlayer base constructor, which runs before any
    // member of this object exists.
    static GamePlayerDescription describe(uint64_t guid) {
        GamePlayerDescription d;
        d.player_class = GamePlayerDescription::PC_SHOOTER;
        d.controller_type = GamePlayerDescription::CT_AI;
        d.player_id.guid_ = guid;
        return d;
    }
};

// A new fixture object is built for each test, so no test sees another's clock, folder or players.
// Apart from turret players, what the helpers create is held in the lists below until TearDown;
// the raw pointers they return are borrowed.
class CarFixture : public ::testing::Test {
protected:
    static constexpr double kFrameMs = 1000.0 / 60.0;

    // A failed ASSERT leaves this method early and skips the test body, but gtest still runs
    // TearDown, which therefore has to cope with members that are still null.
    void SetUp() override {
        Log::getInstance().setOutputTargets(0);
        // One tick is a nanosecond, as advance() multiplies milliseconds by 1e6, so the clock
        // starts at one second.
        ticks_ = 1'000'000'000LL;
        // Installed before the engine is created, so the engine never has to start on the real
        // clock. The lambda captures this, which is why TearDown must take it out before the
        // fixture is destroyed.
        platform::setPerformanceCounterSource([this]() { return ticks_; });
        engine_ = GameEngine::createInstance();
        ASSERT_NE(engine_, nullptr);
        renderer_ = vehicle_test::startReferenceRenderer();
        ASSERT_NE(renderer_, nullptr);
        // The files have to be on disk before the scene below is created from them.
        writeMedia();
        engine_->addMediaPath(folder_.root().string() + "/media/");
        // The collision groups are named under the media folder, as the game's scene names them.
        ASSERT_TRUE(
            engine_->getPhysicEngine()->createScene("media:/materials/physic_materials.xml", "collision_groups.xml"));
        ASSERT_NE(engine_->getPhysicEngine()->getActorGroupID("ActorGroup_Vehicle"), 0xFFFFFFFFu);
        createCollisionMeshCache();
        meshes_ = new M3DScene();
        lights_ = new LightScene();
        vehicles_ = new VehicleManager();
        vehicles_->Init("");
        weapons_ = ref_ptr<WeaponManager>(new WeaponManager());
        players_ = ref_ptr<GamePlayerManager>(new KestrunePlayerManager());
        KestruneCar::resetWreckRandom();
        // Takes the engine through one frame before the test body begins; ticks_ then stands at
        // 1,016,666,666.
        advance(kFrameMs);
    }
    // Takes things down roughly in the reverse order of SetUp. The references are dropped here by
    // hand because the members' own destructors run only after this method, when the engine is
    // already gone.
    void TearDown() override {
        for (ref_ptr<KestruneVehiclePlayer>& driver : drivers_) {
            // A driver is listed even when its createVehicle failed, so it may have no car.
            if (driver->getCar()) driver->getCar()->removeVehicleModel();
        }
        drivers_.clear();
        // Bullets go first, then the weapons they were built from, then the shooters that fired
        // them.
        bullets_.clear();
        weapon_list_.clear();
        shooters_.clear();
        players_ = ref_ptr<GamePlayerManager>();
        weapons_ = ref_ptr<WeaponManager>();
        delete vehicles_;
        vehicles_ = nullptr;
        delete lights_;
        lights_ = nullptr;
        meshes_ = ref_ptr<M3DScene>();
        destroyCollisionMeshCache();
        // Null when SetUp stopped before the renderer was started.
        if (renderer_) vehicle_test::stopReferenceRenderer(renderer_);
        GameEngine::deleteInstance();
        platform::setPerformanceCounterSource({});
        Log::getInstance().setOutputTargets(Log::OUTPUT_CONSOLE | Log::OUTPUT_FILE);
    }

    // The clock moves on by so many milliseconds and the engine takes it as its frame.
    void advance(double ms) {
        // The fraction of a tick is cut off: a frame of 16.667 ms adds 16,666,666 ticks.
        ticks_ += static_cast<long long>(ms * 1e6);
        engine_->UpdateGameTimers();
    }
    // Whole frames as the engine runs them: results fetched, the cars' frame work, the next step.
    void frames(int n, double ms = kFrameMs) {
        PhysicEngine* physics = engine_->getPhysicEngine();
        for (int i = 0; i < n; ++i) {
            advance(ms);
            // A step started by the previous pass is collected before anything is moved or the
            // next step begins, so two steps never overlap.
            if (PhysicEngine::isSimulating()) physics->FetchResults();
            physics->FrameMove();
            vehicles_->frameMoveWithTime(engine_->getCurrentFrameTime());
            physics->Simulate(engine_->getCurrentFrameTime(), 4);
        }
        // The loop ends with a step just started. Fetching it here lets the caller read the state
        // after the last frame, with no step left running.
        if (PhysicEngine::isSimulating()) physics->FetchResults();
    }

    // A derived fixture overrides this to add top-level keys to both car files. It is called from
    // SetUp through writeMedia(), before the scene and managers exist, so it must not use them.
    virtual std::string extraCarKeys() const { return ""; }

    void writeMedia() {
        // The game's own physic materials and collision groups.
        const std::filesystem::path media = std::filesystem::path(TARVISK_TEST_SOURCE_DIR) / ".." / "media";
        // Makes media as well as materials, and both copies below need their target folder to
        // exist.
        std::filesystem::create_directories(folder_.root() / "media" / "materials");
        std::filesystem::copy_file(media / "materials" / "physic_materials.xml",
                                   folder_.root() / "media" / "materials" / "physic_materials.xml");
        std::filesystem::copy_file(media / "collision_groups.xml", folder_.root() / "media" / "collision_groups.xml");
        folder_.write("media/models/test/hull.obj", objBox(Point3D(0, 0, 0), Point3D(0.9f, 0.25f, 2.0f)));
        folder_.write("media/cars/base.obj", objBox(Point3D(0, 0, 0), Point3D(0.8f, 0.3f, 1.8f)));
        // The door spans x from 0.80 to 0.90, so it sits flush against the base box, whose side is
        // at 0.8. The glass spans y from 0.35 to 0.45, just above the base's top at 0.3.
        folder_.write("media/cars/door.obj", objBox(Point3D(0.85f, 0, 0), Point3D(0.05f, 0.4f, 0.5f)));
        folder_.write("media/cars/glass.obj", objBox(Point3D(0, 0.4f, 0.8f), Point3D(0.7f, 0.05f, 0.3f)));
        // The pieces differ on purpose-relevant keys: only the glass carries instant_kill_allowed.
        folder_.write("media/vehicle/shell.settings",
                      "initial_health=100.0\ndamage_per_asset=40.0\nBase[0]\n{\nmass=100\nname=\"shell\"\n"
                      "col_filename=\"cars/base.obj\"\n}\nDestructiblePiece[0]\n{\nname=\"door\"\nmass=20\n"
                      "col_filename=\"cars/door.obj\"\n}\nDestructiblePiece[1]\n{\nname=\"glass\"\nmass=5\n"
                      "instant_kill_allowed=true\ncol_filename=\"cars/glass.obj\"\n}\n");
        std::string car =
            "chassis_actor_desc\n{\ncollision_mass=1500.0\nlinear_damping=0.05\nangular_damping=0.5\n"
            "collision_model_path=\"models/test/hull.obj\"\n}\n";
        for (int i = 0; i < 4; ++i) {
            // Odd wheels get x = 0.8 and even ones -0.8; the first two get z = 1.35 and the last
            // two -1.35. Wheel 2 thus sits at (-0.8, -0.3, -1.35).
            car += "wheel[" + std::to_string(i) + "]\n{\nradius=0.35\nwheel_width=0.25\nspring_max_compression=0.3\n" +
                   "initial_position=(" + (i % 2 ? "0.8" : "-0.8") + ",-0.3," + (i < 2 ? "1.35" : "-1.35") + ")\n}\n";
        }
        folder_.write("media/vehicle/plain.vehicle", car + extraCarKeys());
        // Same chassis and wheels as the plain car, plus the shell, an initial health and the
        // collision damage limits.
        folder_.write("media/vehicle/armoured.vehicle",
                      car + extraCarKeys() +
                          "destructible_settings=\"vehicle/shell.settings\"\ninitial_health=50.0\n"
                          "collision_damage_desc\n{\nimpulse_low_damage=100.0\nimpulse_high_damage=1000.0\n"
                          "impulse_full_damage=5000.0\nimpulse_roof_damage=2000.0\ndamage_low_damage=0.1\n"
                          "damage_high_damage=0.2\ndamage_full_damage=1.0\ndamage_roof_damage=0.5\n"
                          "velo_low_damage=5.0\nvelo_high_damage=10.0\nvelo_full_damage=20.0\n"
                          "damage_roof_per_sec=0.1\ndamage_lost_wheel_per_collision=0.05\n}\n");
    }

    // A driver of the controller kind with a loaded car; null on failure.
    KestruneCar* car(const std::string& file = "vehicle/plain.vehicle",
                     GamePlayerDescription::ControllerType kind = GamePlayerDescription::CT_HUMAN,
                     const VehicleLoadingConfig& config = VehicleLoadingConfig()) {
        GamePlayerDescription d;
        d.controller_type = kind;
        d.player_class = GamePlayerDescription::PC_DRIVER;
        // Drivers are numbered 100, 101 and so on, failed ones included. Ids that a test picks for
        // shooters should stay out of that range to remain distinct.
        d.player_id.guid_ = 100 + drivers_.size();
        ref_ptr<KestruneVehiclePlayer> driver(new KestruneVehiclePlayer(d));
        driver->setPlayerManager(players_.get());
        players_->addPlayer(ref_ptr<GamePlayer>(driver.get()));
        // Listed before the vehicle is loaded, so TearDown reaches the driver whether or not
        // loading succeeds.
        drivers_.push_back(driver);
        if (!driver->createVehicle("media:/" + file, config, "human", 0)) return nullptr;
        return driver->getCar().get();
    }
    // The index is not checked: i counts the calls to car(), so at least one must have been made.
    KestruneVehiclePlayer* driver(size_t i = 0) const { return drivers_[i].get(); }

    TestShooter* shooter(uint64_t guid) {
        ref_ptr<TestShooter> s(new TestShooter(guid));
        players_->addPlayer(ref_ptr<GamePlayer>(s.get()));
        shooters_.push_back(s);
        return s.get();
    }
    // A listed turret player of that team.
    KestruneTurretGamePlayer* turretPlayer(uint64_t guid, uint16_t team) {
        GamePlayerDescription d;
        d.player_class = GamePlayerDescription::PC_SHOOTER;
        d.controller_type = GamePlayerDescription::CT_AI;
        d.player_id.guid_ = guid;
        d.team_id = team;
        ref_ptr<KestruneTurretGamePlayer> p(new KestruneTurretGamePlayer(d));
        players_->addPlayer(ref_ptr<GamePlayer>(p.get()));
        // No list of the fixture holds this player, so the pointer is good only as long as the
        // player manager keeps its reference.
        return p.get();
    }
    // A bullet of a weapon of its own, fired by the shooter (none for null).
    Bullet* bullet(Shooter* by, const std::string& weaponName = "GATLING") {
        // The running number gives each weapon its own name at creation, such as GATLING0 and then
        // GATLING1. The type's name is then set back to the bare one, so code that reads name_
        // sees GATLING.
        ref_ptr<WeaponInstance> weapon = weapons_->createNewWeapon(weaponName + std::to_string(weapon_list_.size()));
        weapon->getWeaponType()->name_ = weaponName;
        weapon_list_.push_back(weapon);
        ref_ptr<Bullet> b(new Bullet(by, weapon->getWeaponType().get(), weapon.get()));
        bullets_.push_back(b);
        return b.get();
    }
    // A bullet contact on the chassis carrying that damage.
    void hit(KestruneCar* car, Bullet* b, float damage, DestructiblePiece* piece = nullptr) {
        // Both structures live on the stack and the contact points at the hit data, so they are
        // valid only during the handleBulletImpact call.
        BulletHitData data;
        data.bullet = b;
        data.damage = damage;
        data.position = b->getPosition();
        PhysicContact contact;
        contact.events = 0x81;
        contact.bullet_hit = &data;
        car->handleBulletImpact(contact, piece);
    }

    // Declared first and so destroyed last, after TearDown has released everything that was loaded
    // from it.
    TempFolder folder_{"kestrunecar"};
    long long ticks_ = 0;
    GameEngine* engine_ = nullptr;
    RendererXBox* renderer_ = nullptr;
    // Owned as a plain pointer, like vehicles_, and deleted in TearDown.
    LightScene* lights_ = nullptr;
    ref_ptr<M3DScene> meshes_;
    VehicleManager* vehicles_ = nullptr;
    ref_ptr<WeaponManager> weapons_;
    ref_ptr<GamePlayerManager> players_;
    std::vector<ref_ptr<KestruneVehiclePlayer>> drivers_;
    std::vector<ref_ptr<TestShooter>> shooters_;
    // Its size numbers the next weapon, so removing entries during a test could repeat a name.
    std::vector<ref_ptr<WeaponInstance>> weapon_list_;
    std::vector<ref_ptr<Bullet>> bullets_;
};

}  // namespace kestrune_car_test
