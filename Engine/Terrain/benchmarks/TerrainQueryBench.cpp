// The terrain's height and ray queries against plain code over the same grid, in the same run, on both grid sides:
// a height read from the array and the plane of its triangle; an exact ray cast walking the cells the ray crosses
// in order; and a ray march on the interpolated ground whose last step is halved 12 times. A start-up check holds
// the terrain's answers to the plain ones before any timing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "FileIO/IOEngine.h"
#include "FileIO/PlainIOEngine.h"
#include "Kernel/Intersection.h"
#include "Kernel/Log.h"
#include "Terrain/ChunkedTerrain.h"

namespace {

// The grid sides: a level's 1025 and the terrain's default 2049.
constexpr uint32_t kSides[] = {1025, 2049};
constexpr float kTerrainQuerySpacing = 4.0f;
constexpr int kRays = 256;
constexpr int kPoints = 4096;
constexpr int kHalvings = 12;

// Rolling hills with a ridge: slopes both gentle and steep.
float ground(uint32_t c, uint32_t r) {
    const float x = static_cast<float>(c), z = static_cast<float>(r);
    return 40.0f * std::sin(x * 0.021f) * std::cos(z * 0.017f) + 15.0f * std::sin((x + z) * 0.11f) +
           60.0f * std::exp(-std::pow((x - z) * 0.02f, 2.0f));
}

// The plain peer: the grid as one array and the same world frame. Its queries are calls, as the terrain's are.
struct PlainGrid {
    // The grid's frame as a loaded grid has it: known at run time, not to the compiler.
    size_t side = 0;
    float spacing = kTerrainQuerySpacing, inverse = 1.0f / kTerrainQuerySpacing, half = 0.0f;
    std::vector<float> h;
    float at(int c, int r) const { return h[static_cast<size_t>(r) * side + static_cast<size_t>(c)]; }
    Point3D vertex(int c, int r) const {
        return Point3D(static_cast<float>(c) * spacing - half, at(c, r), static_cast<float>(r) * spacing - half);
    }
    // Both triangles' plane at a world point, split along the (i, j)-(i+1, j+1) diagonal.
    __attribute__((noinline)) float height(float x, float z) const {
        const float cx = (x + half) * inverse, cz = (z + half) * inverse;
        const int i = static_cast<int>(cx), j = static_cast<int>(cz);
        const float fx = cx - static_cast<float>(i), fz = cz - static_cast<float>(j);
        const float* row = &h[static_cast<size_t>(j) * side + static_cast<size_t>(i)];
        const float h00 = row[0], h11 = row[side + 1], h10 = row[1], h01 = row[side];
        return fz > fx ? h00 + fx * (h11 - h01) + fz * (h01 - h00) : h00 + fx * (h10 - h00) + fz * (h11 - h10);
    }
    // The same lookup with the grid's own arithmetic (the terrain's heights to the bit): the triangle's missing
    // corner made from the other three and the corners mixed across, then down. Against `height` it prices the
    // arithmetic alone, without the terrain's checks.
    __attribute__((noinline)) float gridHeight(float x, float z) const {
        const float cx = (x + half) * inverse, cz = (z + half) * inverse;
        const int i = static_cast<int>(cx), j = static_cast<int>(cz);
        const float fx = cx - static_cast<float>(i), fz = cz - static_cast<float>(j);
        const float* row = &h[static_cast<size_t>(j) * side + static_cast<size_t>(i)];
        const float h00 = row[0], h11 = row[side + 1];
        const bool upper = fz > fx;
        const float h10 = upper ? h00 + h11 - row[side] : row[1];
        const float h01 = upper ? row[side] : h00 + h11 - row[1];
        return ((1.0f - fx) * h00 + fx * h10) * (1.0f - fz) + ((1.0f - fx) * h01 + fx * h11) * fz;
    }
    static bool triangle(const Ray& ray, const Point3D& a, const Point3D& b, const Point3D& c, float& best) {
        const Point3D e1 = b - a, e2 = c - a, p = ray.direction.cross(e2);
        const float det = e1.dot(p);
        if (std::fabs(det) <= 1e-5f) return false;
        const float inv = 1.0f / det;
        const Point3D t = ray.origin - a;
        const float u = t.dot(p) * inv;
        if (u < 0.0f || u > 1.0f) return false;
        const Point3D q = t.cross(e1);
        const float v = ray.direction.dot(q) * inv;
        if (v < 0.0f || u + v > 1.0f) return false;
        const float along = e2.dot(q) * inv;
        if (along < 0.0f || along >= best) return false;
        best = along;
        return true;
    }
    // The cells under the ray from its origin (over the grid, unit direction) in order; the first hit.
    __attribute__((noinline)) bool march(const Ray& ray, Point3D& hit) const {
        const float cx = (ray.origin.x + half) / spacing, cz = (ray.origin.z + half) / spacing;
        int i = static_cast<int>(cx), j = static_cast<int>(cz);
        const int sx = ray.direction.x > 0.0f ? 1 : -1, sz = ray.direction.z > 0.0f ? 1 : -1;
        const float dx = std::fabs(ray.direction.x), dz = std::fabs(ray.direction.z);
        float nx = dx > 0.0f ? (static_cast<float>(i + (sx > 0)) - cx) * spacing / ray.direction.x : FLT_MAX;
        float nz = dz > 0.0f ? (static_cast<float>(j + (sz > 0)) - cz) * spacing / ray.direction.z : FLT_MAX;
        const float ex = dx > 0.0f ? spacing / dx : FLT_MAX, ez = dz > 0.0f ? spacing / dz : FLT_MAX;
        while (i >= 0 && j >= 0 && i < static_cast<int>(side) - 1 && j < static_cast<int>(side) - 1) {
            float best = FLT_MAX;
            const Point3D v00 = vertex(i, j), v11 = vertex(i + 1, j + 1);
            const bool a = triangle(ray, v00, vertex(i + 1, j), v11, best);
            const bool b = triangle(ray, v00, v11, vertex(i, j + 1), best);
            if (a || b) {
                hit = ray.origin + ray.direction * best;
                return true;
            }
            if (nx < nz) {
                i += sx;
                nx += ex;
            } else {
                j += sz;
                nz += ez;
            }
        }
        return false;
    }
    // Steps of a quarter of the height above the ground (between a twentieth of a cell and a cell) across
    // the grid, then 12 halvings of the step that ended under the ground.
    __attribute__((noinline)) bool marchHalving(const Ray& ray, Point3D& hit) const {
        const float across = std::sqrt(ray.direction.x * ray.direction.x + ray.direction.z * ray.direction.z);
        const Point3D d = ray.direction * (1.0f / across);
        const auto inside = [this](const Point3D& p) {
            return p.x >= -half && p.z >= -half && p.x < half && p.z < half;
        };
        float travelled = 0.0f, step = 0.0f, clearance = ray.origin.y - height(ray.origin.x, ray.origin.z);
        for (;;) {
            step = std::min(std::max(clearance * 0.25f, spacing * 0.05f), spacing);
            const Point3D p = ray.origin + d * (travelled + step);
            if (!inside(p)) return false;
            const float g = height(p.x, p.z);
            if (p.y < g) break;
            travelled += step;
            clearance = p.y - g;
        }
        float above = travelled, below = travelled + step;
        for (int n = 0; n < kHalvings; ++n) {
            const float middle = 0.5f * (above + below);
            const Point3D p = ray.origin + d * middle;
            (p.y < height(p.x, p.z) ? below : above) = middle;
        }
        hit = ray.origin + d * (0.5f * (above + below));
        return true;
    }
};

struct Scene {
    ref_ptr<ChunkedTerrain> terrain;
    PlainGrid plain;
    std::vector<Ray> rays;
    // Heights are asked along the tracks of cars, 0.5 apart, and scattered over the whole grid.
    std::vector<Point3D> points, scattered;
    std::string failure;
    // raycast precise: its distance from the exact hit, median, 95th percentile and largest, in metres.
    double median = 0.0, p95 = 0.0, worst = 0.0;
    int hits = 0;
};

// The grid of a side, the terrain over it, the rays and points, and the start-up check of the answers.
Scene makeScene(uint32_t side) {
    Scene out;
    const float half = static_cast<float>(side - 1) * kTerrainQuerySpacing * 0.5f;
    out.plain.side = side;
    out.plain.half = half;
    out.plain.h.resize(static_cast<size_t>(side) * side);
    for (uint32_t r = 0; r < side; ++r)
        for (uint32_t c = 0; c < side; ++c) out.plain.h[static_cast<size_t>(r) * side + c] = ground(c, r);
    out.terrain = new ChunkedTerrain();
    if (!out.terrain->loadTerrainFromData(out.plain.h.data(), side, kTerrainQuerySpacing, false)) {
        out.failure = "the terrain does not load the grid";
        return out;
    }
    out.terrain->getHeightField()->calcMaxHeight();
    std::mt19937 random(97);
    std::uniform_real_distribution<float> across(-half * 0.9f, half * 0.9f), angle(0.0f, 6.2831853f), fall(0.03f, 0.6f),
        lift(2.0f, 150.0f), cell(-half, half - 0.01f);
    while (static_cast<int>(out.rays.size()) < kRays) {
        Ray ray;
        const float x = across(random), z = across(random);
        ray.origin = Point3D(x, out.plain.height(x, z) + lift(random), z);
        const float a = angle(random);
        ray.direction = Point3D(std::cos(a), -fall(random), std::sin(a));
        ray.direction.normalize();
        Point3D hit;
        // Rays that meet the ground before leaving the grid: each query answers every one of them.
        if (out.plain.march(ray, hit)) out.rays.push_back(ray);
    }
    for (int n = 0; n < kPoints; ++n) out.scattered.emplace_back(cell(random), 0.0f, cell(random));
    constexpr int kTracks = 16;
    for (int t = 0; t < kTracks; ++t) {
        const float x = across(random), z = across(random), a = angle(random);
        for (int n = 0; n < kPoints / kTracks; ++n)
            out.points.emplace_back(x + std::cos(a) * 0.5f * static_cast<float>(n), 0.0f,
                                    z + std::sin(a) * 0.5f * static_cast<float>(n));
    }
    // Same hits from the terrain and the plain march; heights the same; the precise cast's distances.
    std::vector<double> distances;
    for (const Ray& ray : out.rays) {
        Point3D exact, got, marched;
        out.plain.march(ray, exact);
        if (!out.terrain->intersectRay(ray, got) || got.dist2(exact) > 1e-6f) {
            out.failure = "intersectRay and the plain cell march disagree";
            return out;
        }
        if (!out.terrain->raycast(ray, true, marched)) {
            out.failure = "raycast misses a ray the exact cast hits";
            return out;
        }
        distances.push_back(std::sqrt(static_cast<double>(marched.dist2(exact))));
    }
    std::sort(distances.begin(), distances.end());
    out.median = distances[distances.size() / 2];
    out.p95 = distances[distances.size() * 95 / 100];
    out.worst = distances.back();
    std::vector<Point3D> all = out.points;
    all.insert(all.end(), out.scattered.begin(), out.scattered.end());
    for (const Point3D& p : all) {
        float h = 0.0f;
        if (!out.terrain->getHeight(p.x, p.z, h) || std::fabs(h - out.plain.height(p.x, p.z)) > 1e-3f) {
            out.failure = "getHeight and the plain triangle lookup disagree";
            return out;
        }
        const float grid = out.plain.gridHeight(p.x, p.z);
        if (std::memcmp(&grid, &h, sizeof h) != 0) {
            out.failure = "getHeight and the lookup with the grid's arithmetic differ in their bits";
            return out;
        }
    }
    return out;
}

// Made when a benchmark first asks for its side; the other side's grid stays made for the run.
Scene& scene(int64_t side) {
    static const bool quiet = [] {
        Log::getInstance().setOutputTargets(0);
        createPlainIOEngine();
        return true;
    }();
    static_cast<void>(quiet);
    static Scene scenes[std::size(kSides)];
    static bool made[std::size(kSides)] = {};
    for (size_t n = 0; n < std::size(kSides); ++n) {
        if (kSides[n] != side) continue;
        if (!made[n]) scenes[n] = makeScene(kSides[n]);
        made[n] = true;
        return scenes[n];
    }
    static Scene none = [] {
        Scene s;
        s.failure = "no grid of that side";
        return s;
    }();
    return none;
}

template <typename Query>
void rays(benchmark::State& state, Query query) {
    Scene& s = scene(state.range(0));
    if (!s.failure.empty()) {
        state.SkipWithError(s.failure.c_str());
        return;
    }
    int hits = 0;
    for (auto _ : state) {
        for (const Ray& ray : s.rays) {
            Point3D hit;
            hits += query(s, ray, hit);
            benchmark::DoNotOptimize(hit);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.rays.size()));
    state.counters["hits_per_pass"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

void BM_TerrainIntersectRay(benchmark::State& state) {
    rays(state, [](Scene& s, const Ray& r, Point3D& hit) { return s.terrain->intersectRay(r, hit); });
}
BENCHMARK(BM_TerrainIntersectRay)->Arg(kSides[0])->Arg(kSides[1])->ArgName("side");

void BM_PlainCellMarch(benchmark::State& state) {
    rays(state, [](Scene& s, const Ray& r, Point3D& hit) { return s.plain.march(r, hit); });
}
BENCHMARK(BM_PlainCellMarch)->Arg(kSides[0])->Arg(kSides[1])->ArgName("side");

void BM_TerrainRaycastPrecise(benchmark::State& state) {
    rays(state, [](Scene& s, const Ray& r, Point3D& hit) { return s.terrain->raycast(r, true, hit); });
    const Scene& s = scene(state.range(0));
    state.counters["median_m"] = s.median;
    state.counters["p95_m"] = s.p95;
    state.counters["worst_m"] = s.worst;
}
BENCHMARK(BM_TerrainRaycastPrecise)->Arg(kSides[0])->Arg(kSides[1])->ArgName("side");

void BM_PlainMarchWithHalvings(benchmark::State& state) {
    rays(state, [](Scene& s, const Ray& r, Point3D& hit) { return s.plain.marchHalving(r, hit); });
}
BENCHMARK(BM_PlainMarchWithHalvings)->Arg(kSides[0])->Arg(kSides[1])->ArgName("side");

template <typename Query>
void heights(benchmark::State& state, bool scattered, Query query) {
    Scene& s = scene(state.range(0));
    if (!s.failure.empty()) {
        state.SkipWithError(s.failure.c_str());
        return;
    }
    const std::vector<Point3D>& points = scattered ? s.scattered : s.points;
    for (auto _ : state) {
        float sum = 0.0f;
        for (const Point3D& p : points) sum += query(s, p);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}

float terrainHeight(Scene& s, const Point3D& p) {
    float h = 0.0f;
    s.terrain->getHeight(p.x, p.z, h);
    return h;
}

float plainHeight(Scene& s, const Point3D& p) { return s.plain.height(p.x, p.z); }

float gridArithmeticHeight(Scene& s, const Point3D& p) { return s.plain.gridHeight(p.x, p.z); }

// With the bytes a cell the grid takes for the query: its samples alone.
void BM_TerrainGetHeight(benchmark::State& state) {
    heights(state, false, terrainHeight);
    const AbstractHeightField& grid = *scene(state.range(0)).terrain->getHeightField();
    const double cells = static_cast<double>(grid.getWidth() - 1) * static_cast<double>(grid.getHeight() - 1);
    state.counters["bytes_a_cell"] = static_cast<double>(grid.getWidth()) * grid.getHeight() * sizeof(float) / cells;
}
BENCHMARK(BM_TerrainGetHeight)->Arg(kSides[0])->Arg(kSides[1])->ArgName("side");

void BM_PlainTriangleLookup(benchmark::State& state) { heights(state, false, plainHeight); }
BENCHMARK(BM_PlainTriangleLookup)->Arg(kSides[0])->Arg(kSides[1])->ArgName("side");

void BM_PlainLookupWithTheGridsArithmetic(benchmark::State& state) { heights(state, false, gridArithmeticHeight); }
BENCHMARK(BM_PlainLookupWithTheGridsArithmetic)->Arg(kSides[0])->Arg(kSides[1])->ArgName("side");

// Every point a miss in the caches: the reads of the grid, not the arithmetic, set the pace.
void BM_TerrainGetHeightScattered(benchmark::State& state) { heights(state, true, terrainHeight); }
BENCHMARK(BM_TerrainGetHeightScattered)->Arg(kSides[0])->Arg(kSides[1])->ArgName("side");

void BM_PlainTriangleLookupScattered(benchmark::State& state) { heights(state, true, plainHeight); }
BENCHMARK(BM_PlainTriangleLookupScattered)->Arg(kSides[0])->Arg(kSides[1])->ArgName("side");

// A view's earth picture as the colour passes build it: a low eye over the rolling hills, the columns below the
// ground's squares added nearest first, most of the far ones behind ground already added.
void BM_GroundOcclusionEarth(benchmark::State& state) {
    constexpr float kSquare = 8.0f;
    constexpr int kSquares = 48;
    const Point3D eye(0.0f, ground(0, 0) + 12.0f, 0.0f);
    Point3D ahead(0.2f, -0.15f, 1.0f), side(1.0f, 0.0f, -0.2f);
    ahead.normalize();
    side.normalize();
    Point3D up = ahead.cross(side);
    up.normalize();
    struct Column {
        float distance, x0, z0, top;
    };
    std::vector<Column> columns;
    float floor = FLT_MAX;
    for (int j = 0; j < kSquares; ++j) {
        for (int i = -kSquares / 2; i < kSquares / 2; ++i) {
            const float x0 = kSquare * static_cast<float>(i), z0 = kSquare * static_cast<float>(j);
            float top = FLT_MAX;
            for (int k = 0; k < 4; ++k) {
                const auto c = static_cast<uint32_t>(i + kSquares / 2 + (k & 1)) * 3;
                const auto r = static_cast<uint32_t>(j + (k >> 1)) * 3;
                top = std::min(top, ground(c, r));
            }
            floor = std::min(floor, top);
            const float dx = std::max({0.0f, x0 - eye.x, eye.x - x0 - kSquare});
            const float dz = std::max({0.0f, z0 - eye.z, eye.z - z0 - kSquare});
            columns.push_back({dx * dx + dz * dz, x0, z0, top});
        }
    }
    std::stable_sort(columns.begin(), columns.end(),
                     [](const Column& a, const Column& b) { return a.distance < b.distance; });
    GroundOcclusion occlusion;
    for (auto _ : state) {
        occlusion.begin(eye, side, up, ahead, 1.0f, 0.6f);
        for (const Column& c : columns) occlusion.addColumn(c.x0, c.z0, c.x0 + kSquare, c.z0 + kSquare, c.top, floor);
        benchmark::DoNotOptimize(occlusion);
    }
    state.counters["covered_cells"] = occlusion.coveredCells();
}
BENCHMARK(BM_GroundOcclusionEarth)->Unit(benchmark::kMicrosecond);

}  // namespace
