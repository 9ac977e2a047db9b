// Closest-hit ray casts against 100,000 triangles: the triangle tree against
// Bullet's ray test on a bounding-volume triangle mesh of the same triangles.

#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "Asset/ms3d/M3DBoundNodeTriangleClass.h"
#include "Asset/tests/BulletSceneSupport.h"

namespace {

using Tree = M3DBoundNodeTriangleClass;

constexpr size_t kTriangles = 100000;
constexpr size_t kRays = 4096;
constexpr float kRayLength = 4000.0f;

// A rolling terrain-like sheet with scattered debris above it: mostly
// coherent geometry, as meshes are, with some clutter.
std::vector<IndexedTriangle> scene() {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<IndexedTriangle> tris;
    tris.reserve(kTriangles);
    const int grid = 200;  // 200 x 200 x 2 = 80,000 sheet triangles
    auto height = [](float x, float z) { return 3.0f * std::sin(x * 0.05f) * std::cos(z * 0.07f); };
    for (int i = 0; i < grid; ++i) {
        for (int j = 0; j < grid; ++j) {
            // The sheet runs from -100 to 100 in x and z, and its height stays within 3 of zero.
            const float x0 = static_cast<float>(i) - grid / 2, z0 = static_cast<float>(j) - grid / 2;
            const Point3D a(x0, height(x0, z0), z0), b(x0 + 1, height(x0 + 1, z0), z0),
                c(x0, height(x0, z0 + 1), z0 + 1), d(x0 + 1, height(x0 + 1, z0 + 1), z0 + 1);
            tris.push_back({a, b, c, static_cast<int32_t>(tris.size())});
            tris.push_back({b, d, c, static_cast<int32_t>(tris.size())});
        }
    }
    // The remaining 20,000 triangles are debris. Centres lie at heights 5 to 25 and corners within
    // 1 of them on each axis, so the debris stays at 4 or higher, clear of the sheet.
    while (tris.size() < kTriangles) {
        const Point3D c(unit(rng) * 100.0f, 5.0f + (unit(rng) + 1.0f) * 10.0f, unit(rng) * 100.0f);
        tris.push_back({c + Point3D(unit(rng), unit(rng), unit(rng)), c + Point3D(unit(rng), unit(rng), unit(rng)),
                        c + Point3D(unit(rng), unit(rng), unit(rng)), static_cast<int32_t>(tris.size())});
    }
    return tris;
}

std::vector<Ray> rays() {
    std::mt19937 rng(6);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<Ray> out;
    for (size_t i = 0; i < kRays; ++i) {
        // Origins start at heights 25 to 35, over the sheet and mostly above the debris.
        const Point3D o(unit(rng) * 90.0f, 30.0f + unit(rng) * 5.0f, unit(rng) * 90.0f);
        // The direction always goes down but is not normalized; its length runs from 1 to about
        // 1.41. A steeply slanted ray can drift some 24 units on its way to the sheet, so one that
        // starts near x = 90 may pass the edge at 100 and miss.
        const Point3D d(unit(rng) * 0.7f, -1.0f, unit(rng) * 0.7f);
        out.push_back(Ray{o, d});
    }
    return out;
}

void BM_TreeClosestHit(benchmark::State& state) {
    std::vector<IndexedTriangle> tris = scene();
    Tree root(nullptr);
    // The tree is built before the timed loop, so only the casts are measured.
    root.addContentContainer(tris);
    const std::vector<Ray> casts = rays();
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        Point3D hit, normal;
        int32_t index;
        // This overload also fills in the hit point, normal and triangle index, unlike a plain
        // yes-or-no cast.
        hits += root.raycast(casts[i++ % casts.size()], hit, normal, index) ? 1 : 0;
        benchmark::DoNotOptimize(hit);
    }
    state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
}

void BM_BulletClosestHit(benchmark::State& state) {
    const std::vector<IndexedTriangle> tris = scene();
    BulletScene bullet(tris);
    btCollisionWorld& world = bullet.world();
    const std::vector<Ray> casts = rays();
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        const Ray& r = casts[i++ % casts.size()];
        const btVector3 from(r.origin.x, r.origin.y, r.origin.z);
        // As the direction is not unit length, the segment is 4,000 to about 5,600 units long, far
        // beyond the scene either way.
        const btVector3 to = from + btVector3(r.direction.x, r.direction.y, r.direction.z) * kRayLength;
        // The callback narrows its closest fraction as hits come in, so each ray needs a fresh
        // one. It keeps both ends of the segment to work out the hit point.
        btCollisionWorld::ClosestRayResultCallback cb(from, to);
        world.rayTest(from, to, cb);
        hits += cb.hasHit() ? 1 : 0;
        benchmark::DoNotOptimize(cb.m_hitPointWorld);
    }
    // Should come close to the tree's share, as both cast the same rays at the same triangles.
    state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

// The library picks the iteration count for each benchmark, so the two may stop at different
// places in the 4,096 rays and their hit shares can differ slightly.
BENCHMARK(BM_TreeClosestHit);
BENCHMARK(BM_BulletClosestHit);
