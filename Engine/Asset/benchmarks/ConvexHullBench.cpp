/*
 * Times hull building over one shared cloud of 10,000 random points, first with buildConvexHull
 * under a skin width and a 64-vertex limit, then with Qhull and no such limit. Both loops free
 * their hull on every pass, so release is timed too. Each reports its vertex count, which shows
 * how far the two results differ in detail.
 */
#include <benchmark/benchmark.h>

#include <libqhull_r/qhull_ra.h>

#include <random>
#include <vector>

#include "Asset/ms3d/ConvexHull.h"

namespace {

constexpr int kPointCount = 10000;
constexpr uint32_t kVertexLimit = 64;
constexpr float kSkinWidth = 0.01f;
constexpr float kWeldTolerance = 0.001f;  // what the collision cooking passes

const std::vector<float>& randomPoints() {
    static const std::vector<float> points = [] {
        std::mt19937 rng(1234);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        // Three floats a point, packed as x, y, z, which is the stride given to the builder.
        std::vector<float> p(kPointCount * 3);
        for (float& x : p) {
            x = u(rng);
        }
        return p;
    }();
    return points;
}

// The collision cooking's call: skin width, vertex limit, polygons.
void BM_HullOfRandomPoints(benchmark::State& state) {
    const std::vector<float>& pts = randomPoints();
    ConvexHullParams params;
    params.flags = HULL_SKIN_WIDTH;
    params.pointCount = kPointCount;
    params.points = pts.data();
    params.stride = 3 * sizeof(float);
    params.weldTolerance = kWeldTolerance;
    params.skinWidth = kSkinWidth;
    params.vertexLimit = kVertexLimit;
    for (auto _ : state) {
        ConvexHullResult r;
        if (buildConvexHull(params, r) != kConvexHullOk) {
            state.SkipWithError("hull build failed");
            break;
        }
        benchmark::DoNotOptimize(r.vertices.data());
        // Read before the release below; the counter keeps the last pass's value.
        state.counters["vertices"] = r.vertexCount;
        releaseConvexHull(r);
    }
}
BENCHMARK(BM_HullOfRandomPoints)->Unit(benchmark::kMillisecond);

// Qhull's full hull of the same points, as the yardstick.
void BM_QhullOfRandomPoints(benchmark::State& state) {
    const std::vector<float>& pts = randomPoints();
    // Qhull works on coordT, so the floats are converted once, outside the timed loop.
    std::vector<coordT> coords(pts.begin(), pts.end());
    char options[] = "qhull Qt";
    for (auto _ : state) {
        qhT storage;
        qhT* qh = &storage;
        // The storage is uninitialised stack memory and must be cleared before Qhull's first call
        // on it.
        qh_zero(qh, stderr);
        // False tells Qhull that it does not own the coordinates, which stay with the vector.
        int code = qh_new_qhull(qh, 3, kPointCount, coords.data(), False, options, nullptr, stderr);
        state.counters["vertices"] = qh->num_vertices;
        // Frees the long memory only; the short blocks go with qh_memfreeshort, which has to come
        // after.
        qh_freeqhull(qh, !qh_ALL);
        int curlong = 0, totlong = 0;
        qh_memfreeshort(qh, &curlong, &totlong);
        // Tested after the freeing, so a failed pass leaves the loop with its memory already
        // released.
        if (code != 0) {
            state.SkipWithError("qhull failed");
            break;
        }
    }
}
BENCHMARK(BM_QhullOfRandomPoints)->Unit(benchmark::kMillisecond);

}  // namespace
