// Height and normal queries of the height field against a plain bilinear
// lookup over a float array of the same samples, at the same random points.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "Graphics/AbstractHeightField.h"

namespace {

// 1025 samples a side make 1024 cells, so at a spacing of 4 the ground covers 4096 units along
// each axis.
constexpr uint32_t kSide = 1025;
constexpr float kSpacing = 4.0f;
constexpr size_t kPoints = 4096;

// Each sample is computed once and written to both the field and the array, so the two sides
// answer from the same heights. The fixed seed repeats the same points on every run.
struct Ground {
    Ground() {
        field.setVertexSpacing(kSpacing);
        samples.resize(static_cast<size_t>(kSide) * kSide);
        for (uint32_t j = 0; j < kSide; ++j) {
            for (uint32_t i = 0; i < kSide; ++i) {
                const float h = 60.0f * std::sin(0.013f * i) * std::cos(0.017f * j);
                field.setHeightAt(i, j, h);
                samples[i + static_cast<size_t>(j) * kSide] = h;
            }
        }
        std::mt19937 random(45);
        // The bound is 1024 * 4 - 0.01 = 4095.99, which falls in cell 1023. The lookup's right and
        // lower neighbours are then at most sample 1024, the last one stored.
        std::uniform_real_distribution<float> across(0.0f, (kSide - 1) * kSpacing - 0.01f);
        for (size_t k = 0; k < kPoints; ++k) points.push_back({across(random), across(random)});
    }
    HeightFieldT<float*> field{kSide, kSide};
    std::vector<float> samples;
    std::vector<std::pair<float, float>> points;
};

// Built on the first call and shared by all three benchmarks, each of which calls it before its
// timed loop.
const Ground& ground() {
    static const Ground g;
    return g;
}

// The plain peer: bilinear blend of the four samples of the cell.
float plainBilinear(const std::vector<float>& s, float lx, float lz) {
    const float cx = lx / kSpacing, cz = lz / kSpacing;
    const int i = static_cast<int>(cx), j = static_cast<int>(cz);
    const float fx = cx - i, fz = cz - j;
    // At (10, 6) the cell is i = 2, j = 1 with both fractions 0.5, so row starts at 2 + 1025 =
    // 1027 and row[kSide] is sample (2, 2). Nothing is range-checked here: the caller must keep
    // points inside the last cell.
    const float* row = s.data() + i + static_cast<size_t>(j) * kSide;
    return (row[0] * (1 - fx) + row[1] * fx) * (1 - fz) + (row[kSide] * (1 - fx) + row[kSide + 1] * fx) * fz;
}

void BM_PlainBilinearLookup(benchmark::State& state) {
    const Ground& g = ground();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const auto& [x, z] : g.points) sum += plainBilinear(g.samples, x, z);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPoints));
}
BENCHMARK(BM_PlainBilinearLookup);

void BM_HeightFieldGetHeight(benchmark::State& state) {
    const Ground& g = ground();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const auto& [x, z] : g.points) sum += g.field.getHeight(x, z);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPoints));
}
BENCHMARK(BM_HeightFieldGetHeight);

void BM_HeightFieldNormal(benchmark::State& state) {
    const Ground& g = ground();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const auto& [x, z] : g.points) {
            Point3D n;
            g.field.computeNormal(x, z, n);
            // Adding one component uses the result, so the compiler cannot drop the query.
            sum += n.y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPoints));
}
BENCHMARK(BM_HeightFieldNormal);

}  // namespace
