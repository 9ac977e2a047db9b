// Eight drivers and eight shooters updated once a frame, their HUDs and sounds
// recording, against the same frame of their eight cars: the vehicle
// manager's frame and the physics step at 60 frames a second with 4 substeps,
// no gun firing. The goal: the players' updates take at most 2 % of the cars' frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "ArmedCarsWorld.h"
#include "Audio/SplitScreenSoundManager.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"

namespace {
using namespace armed_cars;
using Clock = std::chrono::steady_clock;

// Times two spans in each iteration: the armed-cars scene's own frame first, then the update of
// its drivers and shooters. The scene supplies the cars, the drivers and whatever shooters it has;
// this function lends the drivers a race track manager and a sound manager, and fills the shooters
// up to one per car. The spans are summed over the run and divided by the frame count only at the
// end.
void BM_EightDriversAndShootersAgainstTheirCarsFrame(benchmark::State& state) {
    ArmedCars scene;
    scene.firing = false;
    ref_ptr<TarviskRaceTrackManager> race(new TarviskRaceTrackManager());
    sound::SplitScreenSoundManager sounds;
    for (const ref_ptr<KestruneVehiclePlayer>& driver : scene.drivers) {
        driver->setRaceTrackManager(race.get());
        driver->setSplitScreenSoundManager(&sounds);
        driver->setPlayingState(GamePlayerDescription::PS_RACING);
    }
    // A copy of the list but not of the players: the references are shared, and those pushed below
    // leave scene.shooters at its old length.
    std::vector<ref_ptr<KestruneTurretGamePlayer>> shooters = scene.shooters;
    // Starts where the scene's own shooters end. Had it three, s would begin at 3 and the first
    // one added would get guid 303 and team 3; with a full set the loop does nothing.
    for (int s = static_cast<int>(shooters.size()); s < kCars; ++s) {
        GamePlayerDescription d;
        d.controller_type = GamePlayerDescription::CT_AI;
        d.player_class = GamePlayerDescription::PC_SHOOTER;
        d.player_id.guid_ = 300 + s;
        d.team_id = static_cast<uint16_t>(s);
        shooters.push_back(ref_ptr<KestruneTurretGamePlayer>(new KestruneTurretGamePlayer(d)));
        scene.players->addPlayer(ref_ptr<GamePlayer>(shooters.back().get()));
    }
    double cars = 0.0;
    double players = 0.0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        scene.frame();
        const Clock::time_point t1 = Clock::now();
        for (const ref_ptr<KestruneVehiclePlayer>& driver : scene.drivers) driver->update(kFrameMs);
        for (const ref_ptr<KestruneTurretGamePlayer>& shooter : shooters) shooter->update(kFrameMs);
        const Clock::time_point t2 = Clock::now();
        cars += std::chrono::duration<double, std::milli>(t1 - t0).count();
        players += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    // The sound manager is a local declared after the scene, so it is destroyed first, while the
    // scene still holds the drivers. Clearing both pointers here keeps them from outliving what
    // they point to.
    for (const ref_ptr<KestruneVehiclePlayer>& driver : scene.drivers) {
        driver->setSplitScreenSoundManager(nullptr);
        driver->setRaceTrackManager(nullptr);
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["cars_ms"] = cars / frames;
    state.counters["players_ms"] = players / frames;
    // Totals of 1800 ms for the cars and 27 ms for the players give 1.5; a zero cars total gives 0
    // instead of a division by zero.
    state.counters["players_%"] = cars > 0.0 ? 100.0 * players / cars : 0.0;
    state.counters["drivers"] = static_cast<double>(scene.drivers.size());
    state.counters["shooters"] = static_cast<double>(shooters.size());
}
BENCHMARK(BM_EightDriversAndShootersAgainstTheirCarsFrame)
    ->Iterations(600)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
