// A headless AI race on the yard: four AI drivers, sandbox and gunner cars by
// turns, stand on the race's grid facing along the AI paths, rev through a
// 3 s countdown and race three laps of "levels/yard/track.pth" through the
// race's gates, while two AI shooters, one of each team, take the level's
// turrets and fire at the other team's cars. Every second two pictures are kept: the satellite camera over
// the leader and car 0's chase camera. It logs each finished lap with its
// time, the race order as the leader ends each lap, resets and cars the AI
// lost, the turrets the shooters enter and their kills, then each car's lap
// times, finish and resets and each shooter's hits and kills. With --golden the log
// is compared with a file, times to 0.05 s.
//
// Usage: AiRaceDemo <work folder> [--golden <file>]
#include <stb/stb_image_write.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>

#include "AiRaceWorld.h"
#include "LowSun.h"
#include "Kernel/Log.h"
#include "Graphics/tools/DemoOutput.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/cameras/PositionCamera.h"
#include "Graphics/tools/WorldFrame.h"
#include "Scene/FrameClock.h"
#include "Tarvisk/cameras/GenericCarCamera.h"
#include "Tarvisk/cameras/SatelliteCamera.h"

namespace fs = std::filesystem;

namespace {

using demo_output::keepFrame;
using demo_output::newestFrame;
using demo_output::out;
using demo_output::say;

constexpr int kCars = 4;
constexpr int kShooters = 2;
constexpr int kWidth = 480;
constexpr int kHeight = 270;
constexpr int kPictureEvery = 60;  // frames: one simulated second
constexpr int kDrawnFrames = 3;    // the batch queued in one frame is drawn in a later one
constexpr double kGiveUpSeconds = 150.0;
constexpr double kTimeTolerance = 0.05;

// Draws the world through the camera a few times and keeps the last frame.
bool picture(GameEngine* engine, const ref_ptr<AbstractCamera>& camera, const fs::path& work, const fs::path& png) {
    engine->getCamera()->SetViewportCamera(0, camera);
    GraphicsEngine* graphics = engine->getGraphicsEngine();
    for (int i = 0; i < kDrawnFrames; ++i) {
        world_frame::draw(graphics);
    }
    return keepFrame(work / "frames", png);
}

std::string lapTimes(const ai_race::Racer& r) {
    std::string text;
    char t[32];
    for (double s : r.lap_times) {
        std::snprintf(t, sizeof t, " %.2f", s);
        text += t;
    }
    return text.empty() ? " none" : text;
}

int run(const fs::path& work) {
    std::error_code ignored;
    fs::remove_all(work, ignored);
    ai_race::World world;
    if (const std::string failure = world.start(work, TARVISK_SOURCE_DIR, kCars, kWidth, kHeight, kShooters);
        !failure.empty())
        return say("FAILED: %s", failure.c_str()), 1;
    GameEngine* engine = world.engine();
    say("level %s, paths %s, race \"%s\": %u gates, %d laps", ai_race::kLevel, ai_race::kTrack, ai_race::kRaceName,
        world.race().getNumGates(), world.race().getNumLaps());
    for (size_t i = 0; i < world.racers().size(); ++i) {
        const ai_race::Racer& r = world.racers()[i];
        const matrix_t pose = r.driver->getCar()->getPhysicModel()->getActorPose();
        say("car %zu: %s at (%.2f, %.2f) facing (%.2f, %.2f)", i, r.car.c_str(), pose.getTrans().x, pose.getTrans().z,
            pose.getForward().x, pose.getForward().z);
    }
    race_demo::lightWithLowSun(engine);
    const float aspect = float(kWidth) / float(kHeight);
    ref_ptr<SatelliteCamera> satellite(new SatelliteCamera());
    const matrix_t start = world.race().getVehicleStartPose(0);
    satellite->initFromRaceTrack(&start, &world.race().getRaceTrack());
    satellite->setPerspective(satellite->getSettings().fov, aspect, 0.3f, 300.0f);
    ref_ptr<GenericCarCamera> chase(new GenericCarCamera());
    KestruneCar* first = world.racers()[0].driver->getCar().get();
    chase->setCar(ref_ptr<VehicleBase>(first));
    chase->setSpeedRanges(first->getCameraSettings());
    chase->setPerspective(70.0f, aspect, 0.3f, 300.0f);

    int result = 0;
    int leaderLaps = 0;
    int pictures = 0;
    while (!world.allFinished() && world.seconds() < kGiveUpSeconds) {
        world.step();
        for (const std::string& event : world.events()) {
            if (event.find(" lap ") != std::string::npos) {
                const int car = std::stoi(event.substr(4));
                const ai_race::Racer& r = world.racers()[size_t(car)];
                say("%.2f s: %s in %.2f s", world.seconds(), event.c_str(), r.lap_times.back());
            } else {
                say("%.2f s: %s", world.seconds(), event.c_str());
            }
        }
        world.clearEvents();
        if (world.frame() == 1) {
            // Where the turrets stand once the cars carry theirs.
            const std::vector<ref_ptr<Turret>> turrets = world.turrets();
            for (size_t i = 0; i < turrets.size(); ++i) {
                const ref_ptr<Turret>& t = turrets[i];
                const Point3D at = t->getMatrix().getTrans();
                say("turret %zu: type %d at (%.2f, %.2f), view %.0f", i, int(t->getTurretType()), at.x, at.z,
                    t->getTurretAIParams().view_distance_);
            }
        }
        const std::vector<const ai_race::Racer*> order = world.order();
        if (!order.empty() && order.front()->laps > leaderLaps) {
            leaderLaps = order.front()->laps;
            std::string text;
            for (const ai_race::Racer* r : order) {
                text += ' ';
                text += std::to_string(world.indexOf(r));
            }
            say("order after lap %d:%s", leaderLaps, text.c_str());
        }
        KestruneCar* leader = order.empty() ? first : order.front()->driver->getCar().get();
        satellite->followed_pose_ = leader->getPhysicModel()->getActorPose();
        satellite->followed_velocity_ = leader->getPhysicModel()->getLinearVelocity();
        // The cameras move here rather than in the camera engine, so their lens and planes are rebuilt here
        // too, as the engine does for a viewport's camera; otherwise the scene culls with stale planes.
        satellite->FrameMove(FrameClock::frame());
        satellite->CalculateFrustum(aspect);
        chase->FrameMove(FrameClock::frame());
        chase->CalculateFrustum(aspect);
        if (world.frame() == 1) {
            // The grid from behind it, before the start.
            ref_ptr<AbstractCamera> grid(new PositionCamera(Point3D(0.0f, 0.0f, 0.0f)));
            grid->setPerspective(55.0f, aspect, 0.3f, 300.0f);
            const Point3D at = world.race().getVehicleStartPose(1).getTrans();
            grid->SetCameraMatrix(deferred_demo::cameraPose(at + Point3D(-9.0f, 5.0f, -6.0f), at));
            grid->CalculateFrustumFromProjectionMatrix();
            if (!picture(engine, grid, work, work / "grid.png")) {
                say("FAILED: the picture of the grid");
                result = 1;
            }
        }
        if (world.frame() % kPictureEvery == 0) {
            const long second = world.frame() / kPictureEvery;
            char name[64];
            std::snprintf(name, sizeof name, "satellite_%03ld.png", second);
            const bool a = picture(engine, satellite, work, work / name);
            std::snprintf(name, sizeof name, "chase_%03ld.png", second);
            const bool b = picture(engine, chase, work, work / name);
            if (!a || !b) {
                say("FAILED: the pictures of second %ld", second);
                result = 1;
            }
            pictures += int(a) + int(b);
        }
    }
    engine->getCamera()->SetViewportCamera(0, ref_ptr<AbstractCamera>());
    if (!world.allFinished()) {
        say("FAILED: the race did not end within %.0f s", kGiveUpSeconds);
        result = 1;
    }
    int lost = 0;
    for (size_t i = 0; i < world.racers().size(); ++i) {
        const ai_race::Racer& r = world.racers()[i];
        say("car %zu (%s): laps%s, rank %u in %.2f s, %d resets, %s", i, r.car.c_str(), lapTimes(r).c_str(),
            r.driver->getFinishRank(), r.driver->getFinishTime(), r.resets, r.lost ? "LOST" : "never lost");
        lost += r.lost;
    }
    for (size_t i = 0; i < world.gunners().size(); ++i) {
        const ai_race::Gunner& g = world.gunners()[i];
        say("gunner %zu (team %u): %zu hits, %zu kills", i, unsigned(g.player->getTeam()), g.hits, g.kills);
    }
    say("cars lost: %d; pictures kept: %d", lost, pictures);
    if (lost > 0) result = 1;
    return result;
}

}  // namespace

int main(int argc, char** argv) { return demo_output::runDemo(argc, argv, "AiRaceDemo", kTimeTolerance, run); }
