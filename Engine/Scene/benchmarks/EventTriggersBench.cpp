// The event module's trigger frame with 500 volume triggers (boxes and
// spheres, half each) and 8 moving actuators, against a plain loop doing the
// same containment tests over flat arrays.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "Scene/src/EventModule.h"
#include "Scene/src/EventNodeScene.h"
#include "Scene/src/FrameClock.h"
#include "Scene/src/TriggerAABB.h"
#include "Scene/src/TriggerActuator.h"
#include "Scene/src/TriggerSphere.h"

namespace {

constexpr int kTriggers = 500;
constexpr int kActuators = 8;

class Car : public TriggerActuator {
public:
    AABB getActuatorBounds() override { return AABB(pose_.getTrans(), 2.0f, 1.0f, 4.0f); }
    Point3D getActuatorPosition() override { return pose_.getTrans(); }
    void setActuatorMatrix(const matrix_t&) override {}
    void setActuatorForce(Point3D) override {}
    Point3D getActuatorLinVel() override { return Point3D(0, 0, 0); }
    void setActuatorLinVel(const Point3D&) override {}
    const matrix_t& getActuatorMatrix() override { return pose_; }
    void applyForceToActuator(const Point3D&) override {}
    void applyTorqueToActuator(const Point3D&) override {}
    bool isActuatorOnGround() override { return true; }
    matrix_t pose_;
};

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
        for (int i = 0; i < 64; ++i) path.push_back(Point3D(at(random), 0.0f, at(random)));
    }
};

void ModuleTriggerFrame(benchmark::State& state) {
    const Layout layout;
    auto module = ref_ptr<EventModule>(new EventModule());
    module->Init("");
    EventNodeScene* scene = module->getScene(EventModule::SCENE_LEVEL);
    for (size_t i = 0; i < layout.boxes.size(); ++i) {
        auto* box = new TriggerAABB(layout.boxes[i]);
        box->setAllTriggerFlag(AbstractTrigger::kFlagOnEnter | AbstractTrigger::kFlagOnLeave);
        box->setInitialActive(true);
        scene->addNode(box, false);
        auto* sphere = new TriggerSphere(layout.centres[i], layout.radii[i]);
        sphere->setAllTriggerFlag(AbstractTrigger::kFlagOnEnter | AbstractTrigger::kFlagOnLeave);
        sphere->setInitialActive(true);
        scene->addNode(sphere, false);
    }
    std::vector<std::unique_ptr<Car>> cars;
    for (int i = 0; i < kActuators; ++i) cars.push_back(std::make_unique<Car>());
    module->prepAllScenes("bench");
    module->beginAllScenes("bench");
    size_t step = 0;
    for (auto _ : state) {
        for (int c = 0; c < kActuators; ++c)
            cars[static_cast<size_t>(c)]->pose_.setTrans(
                layout.path[(step + static_cast<size_t>(c) * 7) % layout.path.size()]);
        ++step;
        module->refreshActuatorHolders();
        module->FrameMoveNoPhysic();
    }
    module->endAllScenes("bench");
    cars.clear();
    module = nullptr;
}
BENCHMARK(ModuleTriggerFrame);

void PlainContainmentLoop(benchmark::State& state) {
    const Layout layout;
    std::vector<AABB> carBoxes(kActuators);
    std::vector<Point3D> carPositions(kActuators);
    std::vector<std::vector<uint8_t>> inside(kTriggers, std::vector<uint8_t>(kActuators, 0));
    size_t step = 0;
    for (auto _ : state) {
        for (int c = 0; c < kActuators; ++c) {
            carPositions[static_cast<size_t>(c)] =
                layout.path[(step + static_cast<size_t>(c) * 7) % layout.path.size()];
            carBoxes[static_cast<size_t>(c)] = AABB(carPositions[static_cast<size_t>(c)], 2.0f, 1.0f, 4.0f);
        }
        ++step;
        int fired = 0;
        for (size_t t = 0; t < layout.boxes.size(); ++t) {
            const AABB& box = layout.boxes[t];
            for (int c = 0; c < kActuators; ++c) {
                const bool in = box.Contains(carBoxes[static_cast<size_t>(c)]);
                uint8_t& was = inside[2 * t][static_cast<size_t>(c)];
                fired += in != static_cast<bool>(was);
                was = in;
                const bool inSphere = carPositions[static_cast<size_t>(c)].dist(layout.centres[t]) <= layout.radii[t];
                uint8_t& wasSphere = inside[2 * t + 1][static_cast<size_t>(c)];
                fired += inSphere != static_cast<bool>(wasSphere);
                wasSphere = inSphere;
            }
        }
        benchmark::DoNotOptimize(fired);
    }
}
BENCHMARK(PlainContainmentLoop);

}  // namespace
