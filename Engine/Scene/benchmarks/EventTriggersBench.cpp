// The event module's trigger frame with 500 volume triggers (boxes and
// spheres, half each) and 8 moving actuators, against a plain loop doing the
// same containment tests over flat arrays.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "Scene/EventModule.h"
#include "Scene/EventNodeScene.h"
#include "Scene/FrameClock.h"
#include "Scene/TriggerAABB.h"
#include "Scene/TriggerActuator.h"
#include "Scene/TriggerSphere.h"
#include "Scene/tests/PlacedActuator.h"

namespace {

constexpr int kTriggers = 500;
constexpr int kActuators = 8;

// The generator has a fixed seed, so each Layout built in a run holds the same 250 boxes, 250
// spheres and 64 path points. That lets the two benchmarks and the check construct their own and
// still work on equal data.
struct Layout {
    std::vector<AABB> boxes;
    std::vector<Point3D> centres;
    std::vector<float> radii;
    std::vector<Point3D> path;
    Layout() {
        std::mt19937 random(500u);
        std::uniform_real_distribution<float> at(-200.0f, 200.0f), size(4.0f, 20.0f);
        for (int i = 0; i < kTriggers / 2; ++i) {
            boxes.push_back(AABB(Point3D(at(random), 0.0f, at(random)), size(random), 10.0f, size(random)));
            centres.push_back(Point3D(at(random), 0.0f, at(random)));
            radii.push_back(size(random));
        }
        // The points are drawn independently, so a car jumps across the field from one frame to
        // the next rather than gliding, which keeps enters and leaves coming.
        for (int i = 0; i < 64; ++i) path.push_back(Point3D(at(random), 0.0f, at(random)));
    }
};

// The module with the layout's triggers (box, sphere, box, ... in the layout's order) and the cars registered.
struct ModuleRig {
    ref_ptr<EventModule> module;
    std::vector<AbstractTrigger*> triggers;
    std::vector<std::unique_ptr<PlacedActuator>> cars;
    size_t step = 0;

    explicit ModuleRig(const Layout& layout) : module(new EventModule()) {
        module->Init("");
        EventNodeScene* scene = module->getScene(EventModule::SCENE_LEVEL);
        for (size_t i = 0; i < layout.boxes.size(); ++i) {
            // Box i lands at index 2i of triggers and sphere i at 2i + 1, the numbering PlainRig
            // uses too. sameInsides compares by that index, so the two pushes must stay in this
            // order.
            auto* box = new TriggerAABB(layout.boxes[i]);
            box->setAllTriggerFlag(AbstractTrigger::kFlagOnEnter | AbstractTrigger::kFlagOnLeave);
            box->setInitialActive(true);
            scene->addNode(box, false);
            triggers.push_back(box);
            auto* sphere = new TriggerSphere(layout.centres[i], layout.radii[i]);
            sphere->setAllTriggerFlag(AbstractTrigger::kFlagOnEnter | AbstractTrigger::kFlagOnLeave);
            sphere->setInitialActive(true);
            scene->addNode(sphere, false);
            triggers.push_back(sphere);
        }
        for (int i = 0; i < kActuators; ++i) cars.push_back(std::make_unique<PlacedActuator>());
        module->prepAllScenes("bench");
        module->beginAllScenes("bench");
    }
    // The scenes are ended first, then the cars are destroyed while the module reference is still
    // held, and only then is that reference dropped.
    ~ModuleRig() {
        module->endAllScenes("bench");
        cars.clear();
        module = nullptr;
    }
    // Car c stands at path point (step + 7c) % 64: at step 20, car 7 takes 69 % 64 = 5. The
    // largest offset is 49, so the eight cars always use different path entries. Cars are placed
    // before the holders are refreshed and the triggers run, so the frame sees the new positions.
    void frame(const Layout& layout) {
        for (int c = 0; c < kActuators; ++c)
            cars[static_cast<size_t>(c)]->place(layout.path[(step + static_cast<size_t>(c) * 7) % layout.path.size()]);
        ++step;
        module->refreshActuatorHolders();
        module->FrameMoveNoPhysic(FrameClock::frame());
    }
    // Whether car c is listed inside trigger t.
    bool inside(size_t t, size_t c) const {
        // The module lists actuators by id, not by position in cars, so the car's id is looked up
        // first.
        const uint32_t slot = static_cast<uint32_t>(cars[c]->getActuatorId());
        for (uint32_t listed : triggers[t]->getInsideActuators()) {
            if (listed == slot) return true;
        }
        return false;
    }
};

// The same tests over flat arrays: inside[trigger][car], boxes at 2t, spheres at 2t + 1.
struct PlainRig {
    std::vector<AABB> carBoxes = std::vector<AABB>(kActuators);
    std::vector<Point3D> carPositions = std::vector<Point3D>(kActuators);
    // Holds the previous frame's answers between calls. It starts at zero, so a car already inside
    // on the first frame counts as an enter.
    std::vector<std::vector<uint8_t>> inside =
        std::vector<std::vector<uint8_t>>(kTriggers, std::vector<uint8_t>(kActuators, 0));
    size_t step = 0;

    int frame(const Layout& layout) {
        for (int c = 0; c < kActuators; ++c) {
            carPositions[static_cast<size_t>(c)] =
                layout.path[(step + static_cast<size_t>(c) * 7) % layout.path.size()];
            // Box triggers are tested against this box around the car, while spheres are tested
            // against the car's position alone.
            carBoxes[static_cast<size_t>(c)] = AABB(carPositions[static_cast<size_t>(c)], 2.0f, 1.0f, 4.0f);
        }
        ++step;
        int fired = 0;
        for (size_t t = 0; t < layout.boxes.size(); ++t) {
            const AABB& box = layout.boxes[t];
            for (int c = 0; c < kActuators; ++c) {
                const bool in = box.Contains(carBoxes[static_cast<size_t>(c)]);
                uint8_t& was = inside[2 * t][static_cast<size_t>(c)];
                // Counts a change in either direction: outside to inside adds 1, staying inside
                // adds 0, leaving adds 1 again. The old value must be read before the next line
                // overwrites it.
                fired += in != static_cast<bool>(was);
                was = in;
                const bool inSphere = carPositions[static_cast<size_t>(c)].dist(layout.centres[t]) <= layout.radii[t];
                uint8_t& wasSphere = inside[2 * t + 1][static_cast<size_t>(c)];
                fired += inSphere != static_cast<bool>(wasSphere);
                wasSphere = inSphere;
            }
        }
        return fired;
    }
};

void ModuleTriggerFrame(benchmark::State& state) {
    const Layout layout;
    // Building the rig stays outside the timed loop, so only frames are measured.
    ModuleRig rig(layout);
    for (auto _ : state) rig.frame(layout);
}
BENCHMARK(ModuleTriggerFrame);

void PlainContainmentLoop(benchmark::State& state) {
    const Layout layout;
    PlainRig rig;
    // The count is handed to DoNotOptimize so that the compiler cannot discard the loop's work as
    // unused.
    for (auto _ : state) benchmark::DoNotOptimize(rig.frame(layout));
}
BENCHMARK(PlainContainmentLoop);

// Both sides must find the same insides over a whole lap of the path, and some must be found at all, or the
// comparison measures nothing.
bool sameInsides() {
    const Layout layout;
    ModuleRig module(layout);
    PlainRig plain;
    size_t found = 0;
    // Both rigs start at step 0 and advance once per pass, so they stay on the same path points.
    // After 64 frames the positions repeat; each frame compares 500 × 8 = 4000 pairs.
    for (size_t frame = 0; frame < layout.path.size(); ++frame) {
        module.frame(layout);
        plain.frame(layout);
        for (size_t t = 0; t < static_cast<size_t>(kTriggers); ++t) {
            for (size_t c = 0; c < static_cast<size_t>(kActuators); ++c) {
                const bool a = module.inside(t, c);
                const bool b = plain.inside[t][c] != 0;
                if (a != b) {
                    std::fprintf(stderr, "frame %zu trigger %zu car %zu: module %d, plain loop %d\n", frame, t, c,
                                 a ? 1 : 0, b ? 1 : 0);
                    return false;
                }
                found += a ? 1 : 0;
            }
        }
    }
    if (found == 0) std::fprintf(stderr, "no car was ever inside a trigger\n");
    return found > 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Runs before any timing, so a disagreement ends the program with status 1 and no figures.
    if (!sameInsides()) return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
