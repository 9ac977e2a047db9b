// The yard race the AI drives: the engine started headless on the GL device,
// the yard level loaded as the game loads it, the AI paths of
// "levels/yard/track.pth" in the AI driver controller, the yard's race (its
// gates at the track's control points) in the race track manager, and a
// number of AI drivers, sandbox and gunner cars by turns, each placed at its
// grid place facing along the path nearest to it. The race starts after the
// countdown, during which the AI only revs the engines. Each step is one
// physics frame; the world follows every car's laps, lap times, finishes,
// resets and whether the AI lost it. The race's clock is the world's own
// simulated time, so a run repeats exactly. A frame is 1/60 s in one
// physics step (the logs of the demonstrations were approved so); a world
// given a frame length steps its frames as the game does, in sub-steps. With shooters the level is loaded
// with the turret listeners in place, as the game loads it, and AI shooters of
// the cars' teams take the level's turrets (the yard's and the gunners' roof
// turrets) and fire at the other team's cars.
#pragma once

#include <win32/win32_crt.h>
#include <win32/win32_render_rand.h>
#include <win32/win32_time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Asset/AssetBaseManager.h"
#include "Asset/AssetEntity.h"
#include "Asset/CollisionMesh.h"
#include "Asset/ms3d/M3DScene.h"
#include "FileIO/IOEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/ByteReader.h"
#include "Physic/PhysicEngine.h"
#include "Vehicle/VehicleManager.h"
#include "Vehicle/VehiclePhysicModel.h"
#include "Graphics/CellObjectStreamer.h"
#include "GUI/ScaleformDeviceCanvas.h"
#include "GUI/ScaleformModule.h"
#include "Scene/EventModule.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/gfx/LightScene.h"
#include "EngineCore/tools/HeadlessDemoEngine.h"
#include "Korvane/Korvane.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "Scene/FrameClock.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/events/TarviskRaceTrackReaderWriter.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/players/AITurretController.h"
#include "Tarvisk/players/AiVehicleController.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/players/PlayerControllerManager.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "Tarvisk/vehicle/turrets/TurretManager.h"
#include "Tarvisk/vehicle/weapons/WeaponManager.h"

namespace ai_race {

constexpr float kFrameMs = 1000.0f / 60.0f;
constexpr int kSubsteps = 4;
constexpr float kCountdownSeconds = 3.0f;
constexpr int kLaps = 3;
// A car moved further than this in one frame was put back on the track.
constexpr float kResetJump = 4.0f;
// Rounds of every weapon an AI shooter carries: enough for the whole race.
constexpr uint32_t kShooterAmmo = 100000;
inline constexpr const char* kLevel = "levels/yard/yard.cfg";
inline constexpr const char* kTrack = "media:/levels/yard/track.pth";
inline constexpr const char* kRaceFile = "levels/yard/yard.race";
inline constexpr const char* kRaceName = "yard";
// The files of a level's race: the yard's unless the world is told otherwise.
struct LevelFiles {
    std::string level = kLevel;
    std::string track = kTrack;
    std::string race_file = kRaceFile;
    std::string race_name = kRaceName;
};
inline constexpr const char* kCars[] = {"media:/vehicle_config/sandbox/VehicleConfig.vehicle",
                                        "media:/vehicle_config/gunner/VehicleConfig.vehicle"};
inline constexpr const char* kCarNames[] = {"sandbox", "gunner"};

// What the world keeps of one car's race.
struct Racer {
    ref_ptr<KestruneVehiclePlayer> driver;
    std::string car;
    int laps = -1;
    double lap_started = 0.0;
    std::vector<double> lap_times;
    int resets = 0;
    bool lost = false;
    bool finished = false;
    Point3D last_position{0.0f, 0.0f, 0.0f};
};

// What the world keeps of one AI shooter.
struct Gunner {
    ref_ptr<KestruneTurretGamePlayer> player;
    Turret* turret = nullptr;  // the one it sat in at the last step
    size_t hits = 0;
    size_t kills = 0;
};

// The engine's clock, moved on by whole frames.
inline long long& ticks() {
    static long long value = 1'000'000'000LL;
    return value;
}

class World {
public:
    World() : headless_([] { Korvane::unloadLevel(); }) {}
    ~World() { end(); }
    explicit World(LevelFiles files) : World() { files_ = std::move(files); }
    // Frames of this many milliseconds from the next one on, stepped as the game steps them: the physics in
    // the engine's sub-steps, the nearest whole number of them that fills the frame.
    void setFrameMs(float ms) {
        game_steps_ = true;
        if (physics_) physics_->setThreadedSimulation(true);
        rate_since_frame_ = frame_;
        rate_since_seconds_ = seconds_;
        frame_ms_ = ms;
        substeps_ = std::max(1, int(std::lround(ms / GameEngine::kTimeSubDivision)));
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    // The next event is started with the movie service drawing on the device, as the game starts it: the local
    // players' HUDs then play their movies on their viewports.
    void setHudMovies(bool on) { hud_movies_ = on; }

    // Empty when everything is in place; otherwise what failed.
    std::string start(const std::filesystem::path& work, const std::string& sourceDir, int cars, int width, int height,
                      int shooters = 0) {
        if (std::string failure = startLevel(work, sourceDir, width, height, shooters > 0); !failure.empty())
            return failure;
        if (int(race_->getNumStartPositions()) < cars) return "fewer grid places than cars";

        for (int i = 0; i < cars; ++i) {
            GamePlayerDescription d;
            d.controller_type = GamePlayerDescription::CT_AI;
            d.player_class = GamePlayerDescription::PC_DRIVER;
            d.player_id.guid_ = uint64_t(i + 1);
            d.team_id = uint16_t(i % 2);
            d.player_name = "AI " + std::to_string(i);
            ref_ptr<KestruneVehiclePlayer> driver(new KestruneVehiclePlayer(players_.get(), d, d.player_name));
            players_->addPlayer(ref_ptr<GamePlayer>(driver.get()));
            VehicleLoadingConfig loading;
            loading.load_mesh_now = true;  // drawn from the first frame on
            loading.load_textures_now = true;
            if (!driver->createVehicle(kCars[i % 2], loading, "ai", 0)) return std::string("the car ") + kCars[i % 2];
            if (std::string failure = placeOnGrid(driver, kCarNames[i % 2]); !failure.empty()) return failure;
            controllers_->createAiVehicleController(ref_ptr<GamePlayer>(driver.get()));
        }
        stream();
        for (int i = 0; i < shooters; ++i) {
            GamePlayerDescription d;
            d.controller_type = GamePlayerDescription::CT_AI;
            d.player_class = GamePlayerDescription::PC_SHOOTER;
            d.player_id.guid_ = uint64_t(100 + i);
            d.team_id = uint16_t(i % 2);
            d.player_name = "AI gunner " + std::to_string(i);
            ref_ptr<KestruneTurretGamePlayer> shooter(new KestruneTurretGamePlayer(players_.get(), d, d.player_name));
            // A shooter starts with no rounds of its own (the event's pick-ups bring them): these are the race's.
            for (WeaponID w : {wID_GATLING_T1, wID_ROCKET_LAUNCHER_T1})
                shooter->setAvailableAmmoForWeaponId(w, 0, kShooterAmmo);
            players_->addPlayer(ref_ptr<GamePlayer>(shooter.get()));
            shooter->setPlayingState(GamePlayerDescription::PS_COUNTDOWN);
            controllers_->createAiTurretController(ref_ptr<GamePlayer>(shooter.get()));
            Gunner gunner;
            gunner.player = shooter;
            gunners_.push_back(gunner);
        }
        return {};
    }

    // An event made as the game scene makes it: the level with its turrets, and the players the player
    // manager creates from their descriptions, drivers on the grid in list order and shooters in the turrets
    // of their seats, each under the controller of its type. Empty when everything is in place.
    std::string startEvent(const std::filesystem::path& work, const std::string& sourceDir,
                           const std::vector<GamePlayerDescription>& descriptions, int width, int height) {
        if (std::string failure = startLevel(work, sourceDir, width, height, true); !failure.empty()) return failure;
        if (hud_movies_ && !ScaleformModule::instance_) {
            ref_ptr<ScaleformModule> movies(new ScaleformModule());
            movies->setName("ScaleformModule");
            movies->setRenderBackend(createDeviceRenderBackend());
            if (!engine_->addEntity(movies.get())) return "the movie service";
        }
        scene_->setPlayerControllerManager(controllers_.get());
        // The game's settings (car setup, gameplay configuration) are read from the media, so once they are there.
        if (!KestruneSettings::getInstance()) {
            KestruneSettings::initialize();
            own_settings_ = true;
        }
        // The level's cells round the grid are in before the shooters are seated in the turrets they hold.
        if (CellObjectStreamer* streamer = engine_->getCellObjectStreamer())
            streamer->Update(race_->getVehicleStartPose(0).getTrans());
        players_->createPlayers(descriptions);
        for (const ref_ptr<GamePlayer>& p : players_->getAllPlayers()) {
            const bool human = p->getControllerType() == GamePlayerDescription::CT_HUMAN;
            if (KestruneVehiclePlayer* driver = KestrunePlayerManager::getPlayerAsVehicle(p)) {
                if (!driver->getCar() || !driver->getCar()->getPhysicModel())
                    return std::string("the car of ") + p->getPlayerName();
                if (std::string failure = placeOnGrid(ref_ptr<KestruneVehiclePlayer>(driver), p->getPlayerName());
                    !failure.empty())
                    return failure;
                if (human)
                    controllers_->createHumanVehicleController(p);
                else
                    controllers_->createAiVehicleController(p);
            } else if (KestruneTurretGamePlayer* shooter = KestrunePlayerManager::getPlayerAsTurret(p)) {
                shooter->setPlayingState(GamePlayerDescription::PS_COUNTDOWN);
                if (human)
                    controllers_->createHumanTurretController(p);
                else
                    controllers_->createAiTurretController(p);
                Gunner gunner;
                gunner.player = ref_ptr<KestruneTurretGamePlayer>(shooter);
                gunners_.push_back(gunner);
            }
        }
        // Every shooter takes the turret of its seat, as at an event's start.
        players_->resetTurretPlayerToInitialTurrets();
        stream();
        return {};
    }

    // One physics frame: the controllers, the drivers, the race, the cars.
    void step() {
        nextFrame();
        ++frame_;
        seconds_ = rate_since_seconds_ + double(frame_ - rate_since_frame_) * frame_ms_ / 1000.0;
        if (PhysicEngine::isSimulating()) physics_->FetchResults();
        stream();
        if (!started_ && seconds_ >= kCountdownSeconds) {
            started_ = true;
            race_->startRace(TimeStamp{seconds_});
            for (Racer& r : racers_) {
                r.driver->setPlayingState(GamePlayerDescription::PS_RACING);
                r.driver->getCar()->getPhysicModel()->setFixedPose(false);
                r.lap_started = seconds_;
            }
            for (Gunner& g : gunners_) g.player->setPlayingState(GamePlayerDescription::PS_RACING);
        }
        controllers_->update(frame_ms_);
        for (Racer& r : racers_) r.driver->update(frame_ms_);
        for (Gunner& g : gunners_) g.player->update(frame_ms_);
        if (started_) race_->frameMove();
        if (assets_) {
            // The turrets, their parts' animations and their weapons' event nodes, as the game's frame runs them.
            assets_->FrameMove(FrameClock::frame());
            if (EventModule* events = EventModule::getInstance()) {
                events->FrameMove(FrameClock::frame());
                events->FrameMoveNoPhysic(FrameClock::frame());
            }
        }
        for (Racer& r : racers_) follow(r);
        for (Gunner& g : gunners_) follow(g);
        physics_->FrameMove();
        vehicles_->frameMoveWithTime(frame_ms_);
        weapons_->frameMove(frame_ms_);
        physics_->Simulate(frame_ms_, substeps_);
    }

    bool allFinished() const {
        for (const Racer& r : racers_)
            if (!r.finished) return false;
        return !racers_.empty();
    }
    // The racers in race order, the leader first.
    std::vector<const Racer*> order() {
        std::vector<ref_ptr<RaceTrackDriver>> sorted;
        race_->getSortedRacePositions(sorted);
        std::vector<const Racer*> out;
        for (const ref_ptr<RaceTrackDriver>& d : sorted)
            for (const Racer& r : racers_)
                if (static_cast<const RaceTrackDriver*>(r.driver.get()) == d.get()) out.push_back(&r);
        return out;
    }
    int indexOf(const Racer* racer) const { return int(racer - racers_.data()); }

    const std::vector<Racer>& racers() const { return racers_; }
    const std::vector<Gunner>& gunners() const { return gunners_; }
    // The level's turrets in the turret manager's order; none without shooters.
    std::vector<ref_ptr<Turret>> turrets() const {
        const TurretManager* manager = TurretManager::getInstance();
        return manager ? manager->getAllTurrets() : std::vector<ref_ptr<Turret>>();
    }
    // A turret's place in that list, or -1.
    int turretIndex(const Turret* turret) const {
        const std::vector<ref_ptr<Turret>> all = turrets();
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].get() == turret) return int(i);
        return -1;
    }
    GameEngine* engine() const { return engine_; }
    KestrunePlayerManager& players() { return *players_; }
    TarviskRaceTrackManager& race() { return *race_; }
    AiVehicleController& ai() { return *ai_; }
    double seconds() const { return seconds_; }
    long frame() const { return frame_; }
    bool started() const { return started_; }
    // What happened to a racer in the last step: a finished lap, a reset.
    const std::vector<std::string>& events() const { return events_; }
    void clearEvents() { events_.clear(); }

    void end() {
        if (!engine_) return;
        if (PhysicEngine::isSimulating()) physics_->FetchResults();
        for (Racer& r : racers_)
            if (r.driver && r.driver->getCar()) r.driver->getCar()->removeVehicleModel();
        for (Gunner& g : gunners_)
            if (g.player) g.player->leaveCurrentTurret();
        if (controllers_) controllers_->clearControllers();
        ai_ = ref_ptr<AiVehicleController>();
        gunners_.clear();
        racers_.clear();
        race_ = ref_ptr<TarviskRaceTrackManager>();
        controllers_ = ref_ptr<PlayerControllerManager>();
        players_ = ref_ptr<KestrunePlayerManager>();
        weapons_ = ref_ptr<WeaponManager>();
        scene_.reset();
        own_vehicles_.reset();
        vehicles_ = nullptr;
        delete lights_;
        lights_ = nullptr;
        // The turrets hold the asset instances of their parts: they go while the physics they stand in is there.
        if (TurretManager::getInstance()) TurretManager::removeInstance();
        assets_ = ref_ptr<AssetEntity>();
        if (mesh_cache_) destroyCollisionMeshCache();
        mesh_cache_ = false;
        if (own_settings_) KestruneSettings::destroy();
        own_settings_ = false;
        headless_.end();
        engine_ = nullptr;
        platform::setPerformanceCounterSource({});
    }

private:
    // The engine, the level (with its turrets when asked, as the game loads it), the managers, the AI paths
    // and the race; no players yet.
    std::string startLevel(const std::filesystem::path& work, const std::string& sourceDir, int width, int height,
                           bool turrets) {
        platform::setPerformanceCounterSource([] { return ticks(); });
        crt_srand(1);
        crt_render_srand(1);
        if (std::string failure = headless_.start(work, sourceDir, width, height); !failure.empty()) return failure;
        // The particle engine fills its random table from the runtime's generator: made here, before the level,
        // and the runtime seeded again after it, the race draws the same numbers every run.
        ParticleSystemEngine::ensureParticleEngine();
        crt_srand(1);
        engine_ = headless_.engine();
        physics_ = engine_->getPhysicEngine();
        if (game_steps_) physics_->setThreadedSimulation(true);
        engine_->setHwFrameTimeOverride(frame_ms_);
        engine_->addEntityIfMissing<M3DScene>("M3DScene");
        if (!physics_->loadPhysicCollisionParameters("media:/collision_groups.xml")) return "the collision groups";
        Settings level;
        if (!level.load(IO_MEDIA_PREFIX + files_.level)) return "the level file " + files_.level;
        LevelDescription description;
        Korvane::fillLevelDescription(level, description);
        if (turrets) {
            // As the game starts a level with turrets: the event nodes, the asset entity and its turret listeners.
            if (!Korvane::installEventModule()) return "the event node module";
            engine_->addEntityIfMissing<AssetEntity>("AssetEntity");
            assets_ = engine_->getEntityAs<AssetEntity>("AssetEntity");
            if (!KestruneGameScene::setupComponentListeners(assets_.get())) return "the turret listeners";
            scene_.reset(new KestruneGameScene());
            scene_->setLevelDescription(description);
        }
        if (!Korvane::loadLevel(level, description)) return "the level load";
        createCollisionMeshCache();
        mesh_cache_ = true;
        lights_ = new LightScene();
        // The level's vehicle manager drives the cars; one of the world's own only when the level made none.
        vehicles_ = VehicleManager::getInstance();
        if (!vehicles_) own_vehicles_.reset(vehicles_ = new VehicleManager());
        vehicles_->Init("");
        // The level's weapon manager runs the turrets' weapons; one of the world's own only when it made none.
        if (turrets) weapons_ = engine_->getEntityAs<WeaponManager>("WeaponManager");
        if (!weapons_) weapons_ = new WeaponManager();
        players_ = new KestrunePlayerManager();
        if (scene_) scene_->setGamePlayerManager(players_.get());
        controllers_ = new PlayerControllerManager();
        KestruneCar::resetWreckRandom();
        nextFrame();

        ai_ = controllers_->findAiVehicleController(true);
        if (!ai_->loadPathMap(files_.track)) return "the AI paths " + files_.track;
        race_ = new TarviskRaceTrackManager();
        race_->setClock([this] { return TimeStamp{seconds_}; });
        TarviskRaceTrackReaderWriter file;
        std::string body;
        if (!file.getRaceFromFile(sourceDir + "/Tarvisk/media/" + files_.race_file, files_.race_name, body))
            return "the race file " + files_.race_file;
        ByteReader reader(body.data(), uint32_t(body.size()), false);
        if (!race_->deserialize(reader)) return "the race record";
        race_->setNumLaps(kLaps);
        return {};
    }

    // A driver on the next grid place, turned to face along the path nearest to it, held there through the
    // countdown (the engine revs, the car stays), and followed by the race.
    std::string placeOnGrid(const ref_ptr<KestruneVehiclePlayer>& driver, const std::string& car) {
        const matrix_t grid = race_->getVehicleStartPose(unsigned(racers_.size()));
        matrix_t pose;
        if (!ai_->calculateClosestPathPose(grid.getTrans(), pose)) return "no path near the grid";
        pose.setTrans(grid.getTrans());
        driver->setOnStartPoint(pose);
        driver->getCar()->getPhysicModel()->setFixedPose(true);
        driver->setPlayingState(GamePlayerDescription::PS_COUNTDOWN);
        race_->observeVehicleGameplayer(ref_ptr<RaceTrackDriver>(driver.get()), false, false);
        Racer racer;
        racer.driver = driver;
        racer.car = car;
        racer.last_position = pose.getTrans();
        racers_.push_back(racer);
        return {};
    }

    void nextFrame() {
        ticks() += static_cast<long long>(frame_ms_ * 1e6);
        engine_->UpdateGameTimers();
    }

    // The level's cells round the cars stay loaded (the yard is small: round the first car is enough).
    void stream() {
        CellObjectStreamer* streamer = engine_->getCellObjectStreamer();
        if (!streamer || racers_.empty() || !racers_.front().driver->getCar()) return;
        streamer->Update(racers_.front().driver->getCar()->getPose().getTrans());
    }

    void follow(Gunner& g) {
        KestruneTurretGamePlayer* p = g.player.get();
        const int index = int(&g - gunners_.data());
        Turret* now = p->getCurrentTurret().get();
        if (now != g.turret) {
            g.turret = now;
            events_.push_back("gunner " + std::to_string(index) + " in turret " + std::to_string(turretIndex(now)));
        }
        // The cars report the hits their hulls took to the shooter whose bullet it was.
        g.hits = p->getShootableHits().size();
        if (p->getKills().size() > g.kills) {
            g.kills = p->getKills().size();
            events_.push_back("gunner " + std::to_string(index) + " kill " + std::to_string(g.kills));
        }
    }

    void follow(Racer& r) {
        KestruneCar* car = r.driver->getCar().get();
        if (!car || !car->getPhysicModel()) return;
        const int index = int(&r - racers_.data());
        const Point3D at = car->getPhysicModel()->getActorPose().getTrans();
        // A longer frame lets a fast car cover more ground: the jump scales with it.
        if ((at - r.last_position).mag() > kResetJump * std::max(1.0f, frame_ms_ / kFrameMs)) {
            ++r.resets;
            events_.push_back("car " + std::to_string(index) + " reset");
        }
        r.last_position = at;
        if (ref_ptr<AiControlledVehicle> v = ai_->getControlledVehicle(r.driver.get()); v && v->lost_ && !r.lost) {
            r.lost = true;
            events_.push_back("car " + std::to_string(index) + " lost");
        }
        const int laps = race_->getLapsDone(r.driver.get());
        // Laps a car drives on after its finish are not the race's.
        if (laps > r.laps && !r.finished) {
            if (laps > 0 && r.laps >= 0) r.lap_times.push_back(seconds_ - r.lap_started);
            r.lap_started = seconds_;
            r.laps = laps;
            if (laps > 0) events_.push_back("car " + std::to_string(index) + " lap " + std::to_string(laps));
        }
        if (!r.finished && race_->isFinished(r.driver.get())) {
            r.finished = true;
            events_.push_back("car " + std::to_string(index) + " finished");
        }
    }

    LevelFiles files_;
    demo_engine::HeadlessEngine headless_;
    GameEngine* engine_ = nullptr;
    PhysicEngine* physics_ = nullptr;
    bool mesh_cache_ = false;
    bool own_settings_ = false;
    bool hud_movies_ = false;
    LightScene* lights_ = nullptr;
    VehicleManager* vehicles_ = nullptr;
    std::unique_ptr<VehicleManager> own_vehicles_;
    ref_ptr<WeaponManager> weapons_;
    ref_ptr<KestrunePlayerManager> players_;
    ref_ptr<PlayerControllerManager> controllers_;
    ref_ptr<AiVehicleController> ai_;
    ref_ptr<TarviskRaceTrackManager> race_;
    ref_ptr<AssetEntity> assets_;
    std::unique_ptr<KestruneGameScene> scene_;
    std::vector<Racer> racers_;
    std::vector<Gunner> gunners_;
    bool game_steps_ = false;
    float frame_ms_ = kFrameMs;
    int substeps_ = kSubsteps;
    long rate_since_frame_ = 0;  // the frame and time at which the frames took their length
    double rate_since_seconds_ = 0.0;
    long frame_ = 0;
    double seconds_ = 0.0;
    bool started_ = false;
    std::vector<std::string> events_;
};

}  // namespace ai_race
