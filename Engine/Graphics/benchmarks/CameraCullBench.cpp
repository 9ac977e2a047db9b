// The camera's box and sphere tests over 1,000,000 boxes against the same
// four-plane tests written plainly over glm vec4 planes, in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include <glm/glm.hpp>

#include "Graphics/cameras/PositionCamera.h"

namespace {
constexpr int kCameraCullBoxes = 1000000;
constexpr float kFieldSize = 4000.0f;

const std::vector<AABB>& boxes() {
    // Built once, on the first call. Each benchmark makes that call ahead of its timed loop, so
    // generating the boxes is never measured and all four tests see the same ones.
    static const std::vector<AABB> all = [] {
        std::vector<AABB> out;
        out.reserve(kCameraCullBoxes);
        uint32_t state = 2024u;
        auto next = [&state]() {
            state = state * 1664525u + 1013904223u;
            // The top 24 bits fit a float exactly, so the result lies in [0, 1) and never rounds
            // up to 1.
            return static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
        };
        for (int i = 0; i < kCameraCullBoxes; ++i) {
            // x and z fall between -2000 and 2000, y between 0 and 50.
            const Point3D c((next() - 0.5f) * kFieldSize, next() * 50.0f, (next() - 0.5f) * kFieldSize);
            const float size = 1.0f + next() * 20.0f;
            out.push_back(AABB(c, size, size, size));
        }
        return out;
    }();
    return all;
}

ref_ptr<PositionCamera> fieldCamera() {
    ref_ptr<PositionCamera> camera = new PositionCamera(Point3D(0.0f, 0.0f, 0.0f));
    camera->LookAt(Point3D(0.0f, 30.0f, 0.0f), Point3D(300.0f, 0.0f, -500.0f));
    camera->CalculateFrustum(16.0f / 9.0f);
    return camera;
}

std::vector<glm::vec4> sidePlanes(const AbstractCamera& camera) {
    std::vector<glm::vec4> planes;
    // Relies on the side planes having consecutive enumerators from PLANE_RIGHT to PLANE_TOP. The
    // planes are copied out, so they outlive the camera they came from.
    for (int i = AbstractCamera::PLANE_RIGHT; i <= AbstractCamera::PLANE_TOP; ++i) {
        const Point4D& q = camera.getFrustumPlane(i);
        planes.emplace_back(q.x, q.y, q.z, q.w);
    }
    return planes;
}

void BM_CameraAABBInFrustum(benchmark::State& state) {
    const ref_ptr<PositionCamera> camera = fieldCamera();
    const std::vector<AABB>& all = boxes();
    for (auto _ : state) {
        int inside = 0;
        // Anything but CULL_OUTSIDE counts, so a box that merely crosses a plane is inside, as in
        // the plain test below.
        for (const AABB& box : all) inside += camera->AABBInFrustum(box) != AbstractCamera::CULL_OUTSIDE;
        // Uses the count, so the compiler cannot drop the loop as dead code.
        benchmark::DoNotOptimize(inside);
    }
    state.SetItemsProcessed(state.iterations() * kCameraCullBoxes);
}

void BM_GlmFourPlaneBoxTest(benchmark::State& state) {
    const std::vector<glm::vec4> planes = sidePlanes(*fieldCamera());
    const std::vector<AABB>& all = boxes();
    for (auto _ : state) {
        int inside = 0;
        for (const AABB& box : all) {
            const glm::vec3 mn(box.GetMin().x, box.GetMin().y, box.GetMin().z);
            const glm::vec3 mx(box.GetMax().x, box.GetMax().y, box.GetMax().z);
            const glm::vec3 h = (mx - mn) * 0.5f, c = mn + h;
            bool out = false;
            for (const glm::vec4& p : planes) {
                // The half extents projected on the plane's normal: s + e is the signed distance
                // of the box's farthest corner along it. With normal (0.6, 0, -0.8) and half
                // extents of 5, e is 3 + 4 = 7, so a centre at s = -6 stays in (1) and one at s =
                // -8 is out (-1).
                const float e = glm::dot(glm::abs(glm::vec3(p)), h);
                const float s = glm::dot(glm::vec3(p), c) + p.w;
                if (s + e < 0.0f) {
                    out = true;
                    break;
                }
            }
            inside += !out;
        }
        benchmark::DoNotOptimize(inside);
    }
    state.SetItemsProcessed(state.iterations() * kCameraCullBoxes);
}

void BM_CameraSphereInFrustum(benchmark::State& state) {
    const ref_ptr<PositionCamera> camera = fieldCamera();
    const std::vector<AABB>& all = boxes();
    for (auto _ : state) {
        int inside = 0;
        for (const AABB& box : all) {
            const Point3D c = box.GetCenter();
            // The radius is the distance from the centre to a face, so the box's corners stick out
            // of the sphere.
            inside += camera->SphereInFrustum(c.x, c.y, c.z, box.GetMax().x - c.x);
        }
        benchmark::DoNotOptimize(inside);
    }
    state.SetItemsProcessed(state.iterations() * kCameraCullBoxes);
}

void BM_GlmFourPlaneSphereTest(benchmark::State& state) {
    const std::vector<glm::vec4> planes = sidePlanes(*fieldCamera());
    const std::vector<AABB>& all = boxes();
    for (auto _ : state) {
        int inside = 0;
        for (const AABB& box : all) {
            const Point3D centre = box.GetCenter();
            const glm::vec4 c(centre.x, centre.y, centre.z, 1.0f);
            const float radius = box.GetMax().x - centre.x;
            bool out = false;
            for (const glm::vec4& p : planes) {
                // Comparing with the radius needs planes with normals of unit length, which the
                // box test does not. A sphere just touching from outside is out: with radius 5, a
                // distance of -5 is rejected and -4.9 kept.
                if (glm::dot(p, c) <= -radius) {
                    out = true;
                    break;
                }
            }
            inside += !out;
        }
        benchmark::DoNotOptimize(inside);
    }
    state.SetItemsProcessed(state.iterations() * kCameraCullBoxes);
}
}  // namespace

// One iteration tests a million boxes, so a figure of 1 ms means 1 ns per box.
BENCHMARK(BM_CameraAABBInFrustum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlmFourPlaneBoxTest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CameraSphereInFrustum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlmFourPlaneSphereTest)->Unit(benchmark::kMillisecond);
