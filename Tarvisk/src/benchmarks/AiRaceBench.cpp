// The yard race of the AI with eight cars, no frames drawn: the countdown and
// three laps, physics at 60 frames a second with 4 substeps, on one core. It
// reports the simulated seconds over the wall seconds the race took; the
// goal is at least 20 times real time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

#include "../tools/AiRaceWorld.h"
#include "Kernel/Log.h"

namespace {
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kCars = 8;
constexpr double kGiveUpSeconds = 150.0;

const std::string kSourceDir = fs::path(TARVISK_SOURCE_DIR).lexically_normal().string();

void BM_EightAiCarsRaceThreeLapsOfTheYard(benchmark::State& state) {
    Log::getInstance().setOutputTargets(0);
    const fs::path work = fs::temp_directory_path() / ("ai_race_bench_" + std::to_string(::getpid()));
    double simulated = 0.0;
    double wall = 0.0;
    int finished = 0;
    for (auto _ : state) {
        std::error_code ignored;
        fs::remove_all(work, ignored);
        ai_race::World world;
        if (const std::string failure = world.start(work, kSourceDir, kCars, 320, 180); !failure.empty()) {
            state.SkipWithError(failure.c_str());
            break;
        }
        const Clock::time_point begin = Clock::now();
        while (!world.allFinished() && world.seconds() < kGiveUpSeconds) world.step();
        wall += std::chrono::duration<double>(Clock::now() - begin).count();
        simulated += world.seconds();
        finished = 0;
        for (const ai_race::Racer& r : world.racers()) finished += r.finished;
        world.end();
        fs::remove_all(work, ignored);
    }
    state.counters["simulated_s"] = simulated;
    state.counters["wall_s"] = wall;
    state.counters["times_real_time"] = wall > 0.0 ? simulated / wall : 0.0;
    state.counters["cars_finished"] = finished;
    Log::getInstance().setOutputTargets(Log::OUTPUT_CONSOLE | Log::OUTPUT_FILE);
}
BENCHMARK(BM_EightAiCarsRaceThreeLapsOfTheYard)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
