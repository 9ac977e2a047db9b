// A race on the yard through the game's own states: the program pushes
// "GameSceneGameState" onto the engine's stack over a stand-in of the main
// menu, with the options the menu gives (the yard, two laps) and four cars
// in the game settings: one human car (driven by the AI controllers the game
// configuration's "ai_instead_of_human_controllers" puts in place of the
// human ones) and three AI cars. It runs the load, the intro, "Press a key to
// start", a key, the countdown, the race, the finish screen, the results and
// their timeout and the unload, until the menu has its options back. It logs
// the state changes of both stacks, each finished lap with its time and the
// places; with --golden the log is compared with a file, times to 0.05 s.
//
// Usage: RaceFlowDemo <work folder> [--golden <file>]
#include <win32/win32_crt.h>
#include <win32/win32_render_rand.h>
#include <win32/win32_time.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "Asset/CollisionMesh.h"
#include "Asset/ms3d/M3DScene.h"
#include "Input/InputMessages.h"
#include "Physic/PhysicEngine.h"
#include "Vehicle/VehicleManager.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/cameras/CameraEngine.h"
#include "EngineCore/tools/IdleGameState.h"
#include "Tarvisk/cameras/GenericCarCamera.h"
#include "EngineCore/GameStateManager.h"
#include "Scene/MessageEngine.h"
#include "Graphics/tools/DemoOutput.h"
#include "Graphics/tools/WorldFrame.h"
#include "EngineCore/tools/HeadlessDemoEngine.h"
#include "Korvane/Korvane.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/gamestates/GameSceneGameState.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/gamestates/RaceStartLink.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/vehicle/weapons/WeaponManager.h"

#include "Scene/FrameClock.h"
#include "LowSun.h"
#include "YardRacers.h"

namespace fs = std::filesystem;

namespace {

using demo_output::say;

constexpr float kFrameMs = 1000.0f / 60.0f;
constexpr int kSubsteps = 4;
constexpr double kKeyAt = 2.0;  // seconds into the countdown state
constexpr double kGiveUpSeconds = 400.0;
constexpr double kTimeTolerance = 0.05;
constexpr int kCars = 4;
constexpr int kPictureEvery = 60;  // frames: one simulated second
constexpr int kDrawnFrames = 3;    // the batch queued in one frame is drawn in a later one
constexpr int kWidth = 320;
constexpr int kHeight = 180;

long long& ticks() {
    static long long value = 1'000'000'000LL;
    return value;
}
double seconds() { return double(ticks()) * 1e-9; }

// Draws the frame through whatever camera the states put into viewport 0 and keeps it. A car's chase camera
// is moved here rather than by the camera engine, so its lens and planes are rebuilt here too, as the engine
// does for a viewport's camera; otherwise the scene culls with the planes of its first lens.
bool picture(GameEngine* engine, const fs::path& work, const fs::path& png) {
    GraphicsEngine* graphics = engine->getGraphicsEngine();
    if (auto* chase = dynamic_cast<GenericCarCamera*>(engine->getCamera()->GetViewportCamera(0).get())) {
        chase->FrameMove(FrameClock::frame());
        chase->CalculateFrustum(float(kWidth) / float(kHeight));
    }
    for (int i = 0; i < kDrawnFrames; ++i) {
        world_frame::draw(graphics);
    }
    return demo_output::keepFrame(work / "frames", png);
}

std::string stackText(const GameStateManager* states) {
    if (!states) return "-";
    std::string text;
    for (int i = 0; i < states->getStackSize(); ++i)
        text += (i ? " > " : "") + states->getStateName(static_cast<unsigned>(i));
    return text.empty() ? "(empty)" : text;
}

int run(const fs::path& work) {
    std::error_code ignored;
    fs::remove_all(work, ignored);
    platform::setPerformanceCounterSource([] { return ticks(); });
    crt_srand(1);
    crt_render_srand(1);
    demo_engine::HeadlessEngine headless([] {});
    if (const std::string failure = headless.start(work, TARVISK_SOURCE_DIR, kWidth, kHeight); !failure.empty())
        return say("FAILED: %s", failure.c_str()), 1;
    GameEngine* engine = headless.engine();
    engine->setHwFrameTimeOverride(kFrameMs);
    engine->addEntityIfMissing<M3DScene>("M3DScene");
    PhysicEngine* physics = engine->getPhysicEngine();
    if (!physics->loadPhysicCollisionParameters("media:/collision_groups.xml")) return say("FAILED: collisions"), 1;
    createCollisionMeshCache();
    race_start::setClock([] { return TimeStamp{seconds()}; });
    race_demo::lightWithLowSun(engine);

    KestruneSettings::initialize();
    addYardRacers(*KestruneSettings::getInstance(), kCars);
    ref_ptr<WeaponManager> weapons(new WeaponManager());

    GameStateManager* top = engine->getStateManager();
    // The main menu the level returns to.
    ref_ptr<IdleGameState> menu(new IdleGameState("MainMenuState"));
    top->addState(ref_ptr<GameState>(menu.get()));
    ref_ptr<GameSceneGameState> level(new GameSceneGameState());
    top->addState(ref_ptr<GameState>(level.get()));
    top->setInitial("MainMenuState", GameStateOptions());
    top->update(engine->currentFrame());
    GameStateOptions options;
    options.set("Level", "levels/yard/yard.cfg");
    options.set("num_laps", "2");
    top->pushState("GameSceneGameState", options);

    std::string lastTop, lastEvents;
    KestruneGameScene* clocked = nullptr;
    double countdownSince = -1.0;
    bool keySent = false;
    std::vector<int> laps(kCars, -1);
    // For the check of an outside script: the start gate, the race start, each car's place per frame and its laps.
    std::ofstream positions(work / "positions.csv");
    std::ofstream lapLog(work / "laps.csv");
    bool gateWritten = false;
    int result = 0;
    int pictures = 0;
    long frame = 0;
    while (menu->resumed.empty() && seconds() < kGiveUpSeconds) {
        ticks() += static_cast<long long>(kFrameMs * 1e6);
        engine->UpdateGameTimers();
        ++frame;
        if (PhysicEngine::isSimulating()) physics->FetchResults();
        top->update(engine->currentFrame());
        KestruneGameScene* scene = level->getGameScene();
        // The race runs on the program's clock, as the start does.
        if (scene && scene != clocked) {
            scene->getRaceTrackManager()->setClock([] { return TimeStamp{seconds()}; });
            clocked = scene;
        }
        GameStateManager* events = scene ? scene->getGameStateManager() : nullptr;
        const std::string topText = stackText(top);
        const std::string eventText = events ? stackText(events) : "-";
        if (topText != lastTop || eventText != lastEvents) {
            say("%.2f s: engine %s | event %s", seconds(), topText.c_str(), eventText.c_str());
            lastTop = topText;
            lastEvents = eventText;
        }
        if (events && events->getCurrentState() && events->getCurrentState()->getName() == "EventCountdownState") {
            if (countdownSince < 0.0) countdownSince = seconds();
            if (!keySent && seconds() - countdownSince >= kKeyAt) {
                keySent = true;
                say("%.2f s: a key", seconds());
                engine->getMessageEngine()->sendMessage(new MsgKeyboardUp(32, ' '), true);
            }
        }
        if (scene && scene->getGamePlayerManager()) {
            TarviskRaceTrackManager* race = scene->getRaceTrackManager();
            if (race->isRaceStarted() && !gateWritten && race->getNumGates() > 0) {
                std::vector<Point3D> a, b;
                race->getGatePoints(a, b);
                char line[160];
                // Every gate in track order, the start gate first: a lap ends only once the car passed them all.
                for (size_t g = 0; g < a.size() && g < b.size(); ++g) {
                    std::snprintf(line, sizeof line, "gate,%.4f,%.4f,%.4f,%.4f\n", a[g].x, a[g].z, b[g].x, b[g].z);
                    positions << line;
                }
                std::snprintf(line, sizeof line, "start,%.4f\n", race_start::getRaceStartTime().seconds);
                positions << line;
                gateWritten = true;
            }
            const auto& players = scene->getGamePlayerManager()->getAllPlayers();
            for (size_t i = 0; i < players.size() && i < laps.size(); ++i) {
                auto* driver = dynamic_cast<RaceTrackDriver*>(players[i].get());
                if (!driver) continue;
                if (gateWritten) {
                    const Point3D at = driver->getRaceChassisPose().getTrans();
                    char line[128];
                    std::snprintf(line, sizeof line, "car,%.4f,%zu,%.4f,%.4f\n", seconds(), i, at.x, at.z);
                    positions << line;
                }
                const int done = race->getLapsDone(driver);
                if (done > laps[i] && done > 0 && done <= race->getNumLaps()) {
                    const RaceTrackCounter* c =
                        race->getRaceTrackCounterFromVehicleGamePlayer(ref_ptr<RaceTrackDriver>(driver));
                    const double lapTime = c && !c->lap_times_.empty() ? double(c->lap_times_.back()) : 0.0;
                    say("%.2f s: %s lap %d in %.2f s, place %d", seconds(), players[i]->getPlayerName(), done, lapTime,
                        race->getRacePositionOfVehiclePlayer(driver));
                    char line[96];
                    std::snprintf(line, sizeof line, "%zu,%d,%.4f,%.4f,%d\n", i, done, seconds(), lapTime,
                                  race->getRacePositionOfVehiclePlayer(driver));
                    lapLog << line;
                }
                laps[i] = std::max(laps[i], done);
            }
        }
        if (frame % kPictureEvery == 0 && engine->getCamera()->GetViewportCamera(0)) {
            char name[64];
            std::snprintf(name, sizeof name, "frame_%03ld.png", frame / kPictureEvery);
            if (!picture(engine, work, work / name)) {
                say("FAILED: the picture of second %ld", frame / kPictureEvery);
                result = 1;
            }
            ++pictures;
        }
        if (VehicleManager* vehicles = VehicleManager::getInstance()) vehicles->frameMoveWithTime(kFrameMs);
        weapons->frameMove(kFrameMs);
        physics->FrameMove();
        physics->Simulate(kFrameMs, kSubsteps);
    }
    if (PhysicEngine::isSimulating()) physics->FetchResults();
    if (menu->resumed.empty()) {
        say("FAILED: the menu was not back within %.0f s", kGiveUpSeconds);
        result = 1;
    } else {
        say("%.2f s: the menu is back with QuitRace=%s RaceAborted=%s", seconds(),
            menu->resumed.back().get("QuitRace").c_str(), menu->resumed.back().get("RaceAborted").c_str());
    }
    say("pictures kept: %s", pictures > 60 ? "more than 60" : std::to_string(pictures).c_str());
    top->popAllStates(GameStateOptions());
    weapons = ref_ptr<WeaponManager>();
    KestruneSettings::destroy();
    destroyCollisionMeshCache();
    race_start::setClock({});
    headless.end();
    platform::setPerformanceCounterSource({});
    return result;
}

}  // namespace

int main(int argc, char** argv) { return demo_output::runDemo(argc, argv, "RaceFlowDemo", kTimeTolerance, run); }
