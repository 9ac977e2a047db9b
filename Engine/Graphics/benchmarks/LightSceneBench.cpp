// The light scene's camera query over 5,000 static lights against a linear
// scan that applies the same reach, side-wall and distance tests and sorts
// the same way: once in the query's order, once with the cheapest test first.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Kernel/RadixSort.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Graphics/cameras/PositionCamera.h"
#include "Graphics/gfx/LightScene.h"

namespace {

constexpr int kLights = 5000;
// Lights spread over a square of this side, as over a level.
constexpr float kLevelSize = 8000.0f;

std::vector<ref_ptr<Light>> levelLights() {
    std::vector<ref_ptr<Light>> lights;
    // The fixed start value gives the tree and both scans the same lights on every run.
    uint32_t state = 12345u;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves 24, which a float holds exactly, so the quotient stays in
        // [0, 1) and never rounds up to 1.
        return static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
    };
    for (int i = 0; i < kLights; ++i) {
        // Lights fall within -4000 to 4000 in x and z and 0 to 20 in height, with radii from 2 to
        // 12.
        const Point3D p((next() - 0.5f) * kLevelSize, next() * 20.0f, (next() - 0.5f) * kLevelSize);
        const float radius = 2.0f + next() * 10.0f;
        lights.push_back(ref_ptr<Light>(new PointLight(p, radius, Point3D(1, 1, 1), false)));
    }
    return lights;
}

ref_ptr<AbstractCamera> levelCamera() {
    ref_ptr<AbstractCamera> camera(new PositionCamera(Point3D(0.0f, 0.0f, 0.0f)));
    camera->setPerspective(70.0f, 16.0f / 9.0f, 0.5f, 5000.0f);
    matrix_t m;
    m.setTrans(Point3D(100.0f, 10.0f, 200.0f));
    camera->SetCameraMatrix(m);
    // The frustum is calculated last, once the projection and the camera matrix are both set.
    camera->CalculateFrustumFromProjectionMatrix();
    return camera;
}

// Squared distance from a point to the nearest point of the box, zero when the point is inside. An
// axis spanning 2 to 5 adds (9 - 5)^2 = 16 for a coordinate of 9.
float distance2ToBox(const AABB& box, const Point3D& p) {
    float d2 = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float v = std::clamp(p[i], box.GetMin()[i], box.GetMax()[i]);
        d2 += (p[i] - v) * (p[i] - v);
    }
    return d2;
}

void BM_CameraQueryTree(benchmark::State& state) {
    LightScene scene;
    for (const ref_ptr<Light>& l : levelLights()) scene.addLight(l, false);
    ref_ptr<AbstractCamera> camera = levelCamera();
    std::vector<ref_ptr<Light>> out;
    // One query before the loop keeps first-call work out of the timing.
    scene.getInvolvedLights(camera.get(), out, true);
    for (auto _ : state) {
        // Every query recomputes: the cache would otherwise answer at once.
        scene.forceCulling();
        scene.getInvolvedLights(camera.get(), out, true);
        benchmark::DoNotOptimize(out.data());
    }
    // The scans report the same counter, so differing results show up beside the times.
    state.counters["lights"] = static_cast<double>(out.size());
}
BENCHMARK(BM_CameraQueryTree);

// distanceFirst: the cheap position cut before the box and side-wall tests.
void linearScan(benchmark::State& state, bool distanceFirst) {
    const std::vector<ref_ptr<Light>> lights = levelLights();
    ref_ptr<AbstractCamera> camera = levelCamera();
    const Point3D eye = camera->getPosition();
    // These vectors and the sorter outlive the iterations, so their storage is reused instead of
    // being allocated for each scan.
    std::vector<ref_ptr<Light>> visible, out;
    std::vector<float> distances;
    RadixSort sorter;
    for (auto _ : state) {
        visible.clear();
        for (const ref_ptr<Light>& l : lights) {
            // This drops just the lights that would otherwise be counted as far and cut after the
            // sort, so both orders end with the same set.
            if (distanceFirst && eye.dist2(l->getPosition()) > LightScene::kSquaredLightCullingDistance) continue;
            const float reach = l->getFarDistance() * LightScene::kLightCullingDistance;
            if (!(distance2ToBox(l->getBound(), eye) < reach * reach)) continue;
            if (camera->AABBInFrustum(l->getBound()) == AbstractCamera::CULL_OUTSIDE) continue;
            visible.push_back(l);
        }
        distances.resize(visible.size());
        uint32_t far = 0;
        for (size_t i = 0; i < visible.size(); ++i) {
            distances[i] = eye.dist2(visible[i]->getPosition());
            if (distances[i] > LightScene::kSquaredLightCullingDistance) ++far;
        }
        // Ranks run from nearest to farthest, which puts the far lights at the end, where
        // shortening the output removes them. With squared distances 9, 400, 25 and a limit of
        // 100, far is 1, the ranks are 0, 2, 1 and lights 0 and 2 remain.
        const uint32_t* ranks = sorter.sortFloats(distances.data(), static_cast<uint32_t>(distances.size())).getRanks();
        out.resize(visible.size() - far);
        for (size_t i = 0; i < out.size(); ++i) out[i] = visible[ranks[i]];
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["lights"] = static_cast<double>(out.size());
}
void BM_CameraQueryLinearScan(benchmark::State& state) { linearScan(state, false); }
BENCHMARK(BM_CameraQueryLinearScan);

void BM_CameraQueryLinearScanDistanceFirst(benchmark::State& state) { linearScan(state, true); }
BENCHMARK(BM_CameraQueryLinearScanDistanceFirst);

}  // namespace
