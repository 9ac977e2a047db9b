// One listener frame of 200 power-ups on a 20 x 10 grid and 8 pickers
// driving over them, against a plain loop that tests every picker's box
// against every power-up's box and picks what it touches. The goal: the
// listener's frame is at least twice as fast as the plain loop.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Asset/AssetBase.h"
#include "Asset/AssetInstance.h"
#include "Kernel/ByteReader.h"
#include "Kernel/Log.h"
#include "Korvane/PowerupManager.h"
#include "Tarvisk/powerups/PowerupListener.h"
#include "Tarvisk/powerups/PowerupPicker.h"

namespace {

// Columns run along x and rows along z, so at kSpacing the grid spans x 0 to 114 and z 0 to 54.
constexpr int kColumns = 20;
constexpr int kRows = 10;
constexpr float kSpacing = 6.0f;
constexpr int kPickers = 8;
// A fixed step, so a frame advances the power-ups equally in both frame benchmarks, however long
// it really took.
constexpr float kPowerupListenerFrameMs = 16.0f;

// A picker that never refuses and only counts what it is given, so the cost of handling a pickup
// stays close to nothing.
struct CarPicker : PowerupPicker {
    bool allowPicking() override { return true; }
    void onPickup(PowerUp*) override { ++taken; }
    matrix_t getPose() override { return matrix_t(); }
    const AABB& getBound() override { return bound; }
    GamePlayerDescription::ControllerType getControllerType() override { return GamePlayerDescription::CT_AI; }
    GamePlayerDescription::PlayingState getPlayingState() override { return GamePlayerDescription::PS_RACING; }
    // The box is centred on x and z, 2 wide, 4 long and 1.5 high, standing on the ground plane.
    void placeAt(float x, float z) { bound.Set(Point3D(x - 1.0f, 0.0f, z - 2.0f), Point3D(x + 1.0f, 1.5f, z + 2.0f)); }
    AABB bound;
    int taken = 0;
};

// Each benchmark builds its own yard ahead of its timed loop, so the set-up is not measured and no
// pickups carry over from another run.
struct Yard {
    Yard() {
        Log::getInstance().setOutputTargets(0);
        manager = ref_ptr<PowerupManager>(new PowerupManager());
        listener = ref_ptr<PowerupListener>(new PowerupListener());
        base = ref_ptr<AssetBase>(new AssetBase(nullptr));
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kColumns; ++c) {
                matrix_t pose;
                // Row 2, column 3 stands at (18, 0, 12) and is named "pu-2-3".
                pose.setTrans(c * kSpacing, 0.0f, r * kSpacing);
                ref_ptr<AssetInstance> instance(
                    new AssetInstance(base, pose, "pu-" + std::to_string(r) + "-" + std::to_string(c)));
                ByteReader reader;
                listener->onCreateComponent(instance.get(), ComponentParamList(), reader, 0);
                // Kept because the pair benchmarks later look up each power-up by its instance.
                instances.push_back(instance);
            }
        }
        for (int i = 0; i < kPickers; ++i) pickers.push_back(std::make_unique<CarPicker>());
    }
    ~Yard() {
        // The pickers go while the listener still has its power-ups. The release then runs before
        // the members are destroyed, so the instances are still held here.
        pickers.clear();
        listener->onReleaseComponentsFromLevel();
    }
    // The cars drive along the rows, each a little further every frame.
    void moveCars(int frame) {
        for (int i = 0; i < kPickers; ++i) {
            // Wraps at 120, one spacing past the last column: car 2 at frame 30 gives 90 + 34 =
            // 124, so x = 4. The pattern repeats every 40 frames.
            const float x = static_cast<float>((frame * 3 + i * 17) % (kColumns * 6));
            // Eight cars take rows 0 to 7, so the last two rows are never driven over.
            pickers[static_cast<size_t>(i)]->placeAt(x, static_cast<float>(i % kRows) * kSpacing);
        }
    }

    ref_ptr<PowerupManager> manager;
    ref_ptr<PowerupListener> listener;
    ref_ptr<AssetBase> base;
    std::vector<ref_ptr<AssetInstance>> instances;
    std::vector<std::unique_ptr<CarPicker>> pickers;
};

void BM_PowerupListenerFrame(benchmark::State& state) {
    Yard yard;
    int frame = 0;
    for (auto _ : state) {
        yard.moveCars(frame++);
        yard.listener->update(kPowerupListenerFrameMs);
    }
    benchmark::DoNotOptimize(yard.pickers[0]->taken);
}
BENCHMARK(BM_PowerupListenerFrame);

// The same frame by testing every pair: the power-ups' updates, then each picker against each power-up.
void BM_PlainPairLoopFrame(benchmark::State& state) {
    Yard yard;
    // Borrowed pointers, gathered before timing so that the lookups are not measured; they hold no
    // reference and must not be used once the yard releases its components.
    std::vector<PowerUp*> all;
    for (const ref_ptr<AssetInstance>& instance : yard.instances)
        all.push_back(yard.listener->getPowerupForAssetInstance(instance).get());
    int frame = 0;
    for (auto _ : state) {
        yard.moveCars(frame++);
        // Every power-up is stepped before the first pair is tested, so all pickers meet the same
        // state.
        for (PowerUp* p : all) p->update(kPowerupListenerFrameMs);
        for (const auto& picker : yard.pickers) {
            for (PowerUp* p : all) {
                // Runs 1600 times a frame (8 pickers by 200 power-ups); the visibility test comes
                // first and spares hidden ones the box test.
                if (!p->isVisible() || !p->getBounds().Overlap(picker->getBound())) continue;
                // An overlap alone does not count: the picker is told only when the pick succeeds.
                if (p->pick(picker.get())) picker->onPickup(p);
            }
        }
    }
    benchmark::DoNotOptimize(yard.pickers[0]->taken);
}
BENCHMARK(BM_PlainPairLoopFrame);

// The candidate search alone: the tree's queries against testing every pair's boxes.
void BM_TreeQueries(benchmark::State& state) {
    Yard yard;
    std::vector<PowerUp*> found;
    int frame = 0;
    for (auto _ : state) {
        yard.moveCars(frame++);
        for (const auto& picker : yard.pickers) {
            // Clearing keeps the vector's capacity, so later queries seldom allocate.
            found.clear();
            yard.listener->getTree().query(picker->getBound(), found);
            benchmark::DoNotOptimize(found.data());
        }
    }
}
BENCHMARK(BM_TreeQueries);

// Collects into a reused vector as the tree's benchmark does, with no update, visibility test or
// pick, so the two differ only in how candidates are found.
void BM_PairOverlaps(benchmark::State& state) {
    Yard yard;
    std::vector<PowerUp*> all;
    for (const ref_ptr<AssetInstance>& instance : yard.instances)
        all.push_back(yard.listener->getPowerupForAssetInstance(instance).get());
    std::vector<PowerUp*> found;
    int frame = 0;
    for (auto _ : state) {
        yard.moveCars(frame++);
        for (const auto& picker : yard.pickers) {
            found.clear();
            for (PowerUp* p : all)
                if (p->getBounds().Overlap(picker->getBound())) found.push_back(p);
            benchmark::DoNotOptimize(found.data());
        }
    }
}
BENCHMARK(BM_PairOverlaps);

}  // namespace
