// Where the labels of eight players stand on the screen, as the labels HUD
// places them every frame, against a plain glm::project loop over the same
// eight points with the same view and projection. The goal: the placement
// runs at 0.8 times the loop's speed or better (a ratio of 1.25 or less).
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "Graphics/cameras/CamBlind.h"
#include "Tarvisk/hud/PlayerLabelsHUD.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;

struct EightCars {
    EightCars() {
        camera = new CamBlind();
        camera->setPerspective(60.0f, static_cast<float>(kWidth) / kHeight, 0.5f, 500.0f);
        camera->LookAt(Point3D(4.0f, 6.0f, 15.0f), Point3D(0.0f, 0.0f, -20.0f));
        for (int i = 0; i < 8; ++i) cars[i] = Point3D(-14.0f + 4.0f * i, 0.5f * (i % 3), -10.0f - 3.0f * i);
        view = glm::lookAtRH(glm::vec3(4.0f, 6.0f, 15.0f), glm::vec3(0.0f, 0.0f, -20.0f), glm::vec3(0, 1, 0));
        projection = glm::perspectiveRH_ZO(glm::radians(60.0f), static_cast<float>(kWidth) / kHeight, 0.5f, 500.0f);
    }
    ref_ptr<CamBlind> camera;
    Point3D cars[8];
    glm::mat4 view, projection;
};

void BM_LabelPlacementOfEightPlayers(benchmark::State& state) {
    EightCars scene;
    for (auto _ : state) {
        // A frame takes the camera's view and projection once, as the HUD's update does.
        const PlayerLabelsHUD::ScreenProjection screen(*scene.camera, kWidth, kHeight);
        for (const Point3D& car : scene.cars) {
            // Kept whole once per point, as the loop below keeps glm's projected point.
            struct {
                double x = 0.0, y = 0.0;
                float depth = 0.0f;
                bool placed = false;
            } label;
            label.placed = screen.place(car, label.x, label.y, label.depth);
            benchmark::DoNotOptimize(label);
        }
    }
}

void BM_GlmProjectOfTheSameEightPoints(benchmark::State& state) {
    EightCars scene;
    const glm::vec4 viewport(0.0f, 0.0f, static_cast<float>(kWidth), static_cast<float>(kHeight));
    for (auto _ : state) {
        for (const Point3D& car : scene.cars) {
            glm::vec3 p = glm::projectZO(glm::vec3(car.x, car.y + PlayerLabelsHUD::kAnchorHeight, car.z), scene.view,
                                         scene.projection, viewport);
            benchmark::DoNotOptimize(p);
        }
    }
}

BENCHMARK(BM_LabelPlacementOfEightPlayers);
BENCHMARK(BM_GlmProjectOfTheSameEightPoints);

}  // namespace
