// Eight drivers on the game's own cars and eight shooters at turrets, made by
// the game's player manager from descriptions as an event makes them, with the
// audio device marked valid and every sound request and HUD message recorded.
// Each frame the player manager updates them all; the same frame's physics
// step (vehicles and the physics scene, 4 substeps at 60 frames a second)
// moves their eight cars. The goal: the players' updates cost at most 2 % of
// that step; the counters "players_ms", "physics_ms" and "players_share_pct"
// say how far off it is.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "Vehicle/tests/ReferenceDevice.h"
#include "Asset/CollisionMesh.h"
#include "Asset/ms3d/M3DScene.h"
#include "Audio/AudioEngine.h"
#include "Audio/FMODDSPEffectManager.h"
#include "Audio/SplitScreenSoundManager.h"
#include "Kernel/Log.h"
#include "Physic/PhysicEngine.h"
#include "Vehicle/VehicleManager.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/gfx/LightScene.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "Tarvisk/vehicle/turrets/TurretManager.h"
#include "Tarvisk/vehicle/weapons/WeaponManager.h"

namespace {
// Builds a small event, a flat floor with a row of AI-driven cars and a ring of turrets, and times
// the players' updates and the physics step separately within the same frame. The fixture's
// constructor brings up the engine, physics, settings, turrets and players in that order, and its
// destructor takes them down. One benchmark compares the player manager's whole update with the
// physics step; the other runs the same players class by class to split their cost. Both advance
// the game timers before each frame's timed work.
constexpr int kTeams = 8;
constexpr float kFrameMs = 1000.0f / 60.0f;
constexpr int kSubsteps = 4;
// With eight teams the cars stand at x = 0, 7, 14 and so on up to 49, well inside the floor's
// edges.
constexpr float kCarSpacing = 7.0f;
const std::filesystem::path kGameMedia = std::filesystem::path(TARVISK_SOURCE_DIR) / "Tarvisk" / "media";

typedef GamePlayerDescription Desc;
typedef std::chrono::steady_clock Clock;

Desc describe(Desc::PlayerClass kind, int team) {
    Desc d;
    d.player_class = kind;
    d.controller_type = Desc::CT_AI;
    d.team_id = uint16_t(team);
    // Two ids per team keep every guid distinct: team 3 gives 1006 to its driver and 1007 to its
    // shooter.
    d.player_id.guid_ = uint64_t(1000 + team * 2 + (kind == Desc::PC_SHOOTER ? 1 : 0));
    // The cast comes before the division, so the key is a fraction below 1: team 2 gets 0.25.
    d.turret_order_key = float(team) / kTeams;
    // Teams 0 and 1 take the sandbox car and the gunner of the car setup.
    d.vehicle_type = 0;
    return d;
}

// Owns the whole world of one benchmark run. Construction order matters, since later parts use the
// earlier ones: the collision groups and mesh cache precede the vehicles, and the turrets and
// settings precede the players.
struct Event {
    Event() {
        Log::getInstance().setOutputTargets(0);
        engine = GameEngine::createInstance();
        renderer = vehicle_test::startReferenceRenderer();
        engine->addMediaPath(kGameMedia.string() + "/");
        PhysicEngine* physics = engine->getPhysicEngine();
        physics->createScene("media:/materials/physic_materials.xml", "media:/collision_groups.xml");
        physics->setTimeStepMethod(true);
        createCollisionMeshCache();
        meshes = new M3DScene();
        lights = new LightScene();
        vehicles = new VehicleManager();
        vehicles->Init("");
        weapons = ref_ptr<WeaponManager>(new WeaponManager());
        KestruneSettings::initialize();
        // The override is set before the first timer update, so the frame time given to the engine
        // is the same 16.67 ms the updates are passed, whatever the machine's speed.
        engine->setHwFrameTimeOverride(kFrameMs);
        engine->UpdateGameTimers();
        // Recording is switched on before any player exists, so requests made during their
        // creation are recorded too.
        recordSounds();
        // The box takes half extents, so with its centre at y = -1 and a half height of 1 its top
        // lies at y = 0, half a unit below the height where the cars are placed.
        floor =
            physx::PxCreateStatic(*PhysicEngine::getSDK(), physx::PxTransform(physx::PxVec3(0, -1.0f, 0)),
                                  physx::PxBoxGeometry(400, 1, 400), *physics->getDefaultMaterial()->getPxMaterial());
        PhysicEngine::getScene()->addActor(*floor);
        makeTurrets();
        std::vector<Desc> descriptions;
        for (int team = 0; team < kTeams; ++team) {
            descriptions.push_back(describe(Desc::PC_DRIVER, team));
            descriptions.push_back(describe(Desc::PC_SHOOTER, team));
        }
        players = ref_ptr<KestrunePlayerManager>(new KestrunePlayerManager());
        players->createPlayers(descriptions);
        placeCarsAndSeatShooters();
    }
    // A simulation still running is fetched before anything in the scene is removed. The drivers
    // then give up their cars while the vehicle manager still exists, and the players go before
    // the turrets, settings and weapons. The floor, vehicles and lights are raw pointers and are
    // freed by hand before the engine is deleted.
    ~Event() {
        if (PhysicEngine::isSimulating()) engine->getPhysicEngine()->FetchResults();
        for (const ref_ptr<GamePlayer>& p : players->getAllPlayers())
            if (KestruneVehiclePlayer* driver = KestrunePlayerManager::getPlayerAsVehicle(p)) driver->removeVehicle();
        players->removeAllPlayers();
        players = ref_ptr<KestrunePlayerManager>();
        turrets.clear();
        if (TurretManager::getInstance()) TurretManager::removeInstance();
        KestruneSettings::destroy();
        weapons = ref_ptr<WeaponManager>();
        floor->release();
        delete vehicles;
        delete lights;
        meshes = ref_ptr<M3DScene>();
        destroyCollisionMeshCache();
        GameEngine::deleteInstance();
        vehicle_test::stopReferenceRenderer(renderer);
    }
    // Marks the device valid and turns on both request records. The engine may have no audio, or
    // lack either manager, and each missing part is simply passed over.
    void recordSounds() {
        AudioEngine* audio = engine->getAudioEngine();
        if (!audio) return;
        audio->setValidDevice(true);
        if (sound::SplitScreenSoundManager* split = audio->getSplitScreenSoundManager())
            split->getRequestRecord().setRecording(true);
        if (sound::FMODDSPEffectManager* dsp = audio->getFMODDSPEffectManager())
            dsp->getRequestRecord().setRecording(true);
    }
    // One turret per team in a ring, above the cars' row.
    void makeTurrets() {
        TurretManager::createInstance();
        for (int i = 0; i < kTeams; ++i) {
            ref_ptr<Turret> turret(new Turret());
            turret->setTurretID(int16_t(1 + i));
            // The modulo closes the ring while keeping ids from 1 to 8: turret 1 leads to 2, and
            // the last one, i = 7, leads back to 1.
            turret->setNextTurretID(int16_t(1 + (i + 1) % kTeams));
            turrets.push_back(turret);
            TurretManager::getInstance()->registerTurret(turret);
        }
    }
    // Must run after createPlayers, since it walks the manager's list. Drivers are put in a row
    // and given throttle, shooters are seated at their initial turret, and both are set to racing.
    void placeCarsAndSeatShooters() {
        int car = 0;
        for (const ref_ptr<GamePlayer>& p : players->getAllPlayers()) {
            if (KestruneVehiclePlayer* driver = KestrunePlayerManager::getPlayerAsVehicle(p)) {
                // A car whose settings did not load has no physics; the count below reports it.
                if (!driver->getVehicle() || !driver->getVehicle()->getPhysicModel()) continue;
                matrix_t at;
                // The index advances only for a car that is really placed, so a skipped driver
                // leaves no gap in the row.
                at.setTrans(Point3D(kCarSpacing * float(car++), 0.5f, 0.0f));
                driver->getVehicle()->setActorPose(at);
                driver->getVehicle()->getPhysicModel()->setMotorInput(1.0f);
                driver->setPlayingState(Desc::PS_RACING);
                ++cars;
            } else if (KestruneTurretGamePlayer* shooter = KestrunePlayerManager::getPlayerAsTurret(p)) {
                shooter->switchToTurret(shooter->getInitialTurret(), TimeStamp{0.0});
                shooter->setPlayingState(Desc::PS_RACING);
            }
        }
    }
    // Runs one physics frame and returns its time in milliseconds. The vehicles move before
    // Simulate, so what they apply enters this step, and the results are fetched inside the timed
    // span, leaving no simulation pending for the next player updates.
    double physicsStepMs() {
        PhysicEngine* physics = engine->getPhysicEngine();
        const Clock::time_point start = Clock::now();
        physics->FrameMove();
        vehicles->frameMoveWithTime(kFrameMs);
        physics->Simulate(kFrameMs, kSubsteps);
        physics->FetchResults();
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    // The frame work of one class of players only, in list order, as the manager runs it.
    double classUpdatesMs(Desc::PlayerClass kind) {
        // Two passes over the list: updatePost begins only once every player of this class has had
        // its update. The walk over the other class's players is part of the measured time.
        const Clock::time_point start = Clock::now();
        for (const ref_ptr<GamePlayer>& p : players->getAllPlayers())
            if (p->getPlayerClass() == kind) p->update(kFrameMs);
        for (const ref_ptr<GamePlayer>& p : players->getAllPlayers())
            if (p->getPlayerClass() == kind) p->updatePost();
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    double playerUpdatesMs() {
        const Clock::time_point start = Clock::now();
        players->update(kFrameMs);
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }

    GameEngine* engine = nullptr;
    RendererXBox* renderer = nullptr;
    ref_ptr<M3DScene> meshes;
    LightScene* lights = nullptr;
    VehicleManager* vehicles = nullptr;
    ref_ptr<WeaponManager> weapons;
    physx::PxRigidStatic* floor = nullptr;
    std::vector<ref_ptr<Turret>> turrets;
    ref_ptr<KestrunePlayerManager> players;
    // Cars actually placed with physics, not drivers created; the benchmark compares it with
    // kTeams.
    int cars = 0;
};

void BM_PlayerUpdatesAgainstTheirCarsPhysicsStep(benchmark::State& state) {
    Event event;
    // Fewer cars would make the physics step cheaper and the share meaningless, so the run is
    // skipped before any timing. The fixture's destructor still cleans up.
    if (event.cars != kTeams) {
        state.SkipWithError("the car setup did not give every driver a car");
        return;
    }
    double playersMs = 0.0, physicsMs = 0.0;
    for (auto _ : state) {
        // Lies outside both timed spans, so the cost of the timers is charged to neither side.
        event.engine->UpdateGameTimers();
        playersMs += event.playerUpdatesMs();
        physicsMs += event.physicsStepMs();
    }
    const double frames = double(state.iterations());
    state.counters["players_ms"] = playersMs / frames;
    state.counters["physics_ms"] = physicsMs / frames;
    // For example, 0.1 ms of players against 4 ms of physics is 2.5 percent. The totals serve as
    // well as the averages, as the frame count cancels out.
    state.counters["players_share_pct"] = physicsMs > 0.0 ? 100.0 * playersMs / physicsMs : 0.0;
}
BENCHMARK(BM_PlayerUpdatesAgainstTheirCarsPhysicsStep)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Where the players' share goes: the drivers' frame work and the shooters', each timed alone.
void BM_DriverAndShooterUpdatesApart(benchmark::State& state) {
    Event event;
    double driversMs = 0.0, shootersMs = 0.0;
    for (auto _ : state) {
        event.engine->UpdateGameTimers();
        // All drivers finish both of their passes before the first shooter starts, whereas the
        // manager's own update takes both classes in one call; the two figures need not add up
        // exactly to players_ms.
        driversMs += event.classUpdatesMs(Desc::PC_DRIVER);
        shootersMs += event.classUpdatesMs(Desc::PC_SHOOTER);
        // The returned time is dropped. The step is run so that the cars keep moving and the next
        // frame's updates see a changed world.
        event.physicsStepMs();
    }
    const double frames = double(state.iterations());
    state.counters["drivers_ms"] = driversMs / frames;
    state.counters["shooters_ms"] = shootersMs / frames;
}
BENCHMARK(BM_DriverAndShooterUpdatesApart)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
