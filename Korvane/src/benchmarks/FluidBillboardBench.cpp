// What filling the fluid's quads costs for 20,000 live particles: the
// component's writer, through the ranks and the particles' flags, colours and
// angles, against a plain loop writing the same 32-byte vertices in order.
#include <benchmark/benchmark.h>

#include <PxParticles.h>

#include <numeric>
#include <random>
#include <vector>

#include "Korvane/components/FluidBillboards.h"

namespace {

constexpr uint32_t kParticles = 20000;

// Input and output arrays of one benchmark, sized before timing starts so the plain loop allocates
// nothing. The output holds four vertices per particle: 80,000 vertices, or 2,560,000 bytes at 32
// bytes each.
struct Particles {
    std::vector<Point3D> positions;
    std::vector<uint16_t> flags;
    std::vector<FluidParticleInfo> info;
    std::vector<uint32_t> ranks;
    std::vector<FluidParticleVertex> out;

    Particles()
        : positions(kParticles),
          flags(kParticles, physx::PxParticleFlag::eVALID),
          info(kParticles),
          ranks(kParticles),
          out(kParticles * 4) {
        // The fixed seed gives both benchmarks the same particles, as each builds its own set.
        std::mt19937 rng(9);
        std::uniform_real_distribution<float> v(-50.0f, 50.0f);
        for (uint32_t i = 0; i < kParticles; ++i) {
            positions[i] = Point3D(v(rng), v(rng), v(rng));
            info[i] = {static_cast<uint32_t>(rng()), v(rng)};
        }
        std::iota(ranks.begin(), ranks.end(), 0u);
        // Shuffling 0 to 19,999 keeps the ranks a permutation, each value once, but in scattered
        // order.
        std::shuffle(ranks.begin(), ranks.end(), rng);
    }
};

void BM_FluidBillboardsThroughTheWriter(benchmark::State& state) {
    Particles p;
    for (auto _ : state) {
        benchmark::DoNotOptimize(writeBillboardQuads(p.positions.data(), p.flags.data(), p.info.data(), p.ranks.data(),
                                                     kParticles, 1.0f, p.out.data()));
        // Makes the compiler treat memory as read here, so the vertex writes count as needed work.
        benchmark::ClobberMemory();
    }
    // Counts particles, not vertices, in both benchmarks, so their item rates compare directly.
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_FluidBillboardsThroughTheWriter);

// The baseline reads positions, colours and angles but neither flags nor ranks, so the difference
// includes the cost of both.
void BM_FluidBillboardsByAPlainLoop(benchmark::State& state) {
    Particles p;
    for (auto _ : state) {
        FluidParticleVertex* o = p.out.data();
        for (uint32_t i = 0; i < kParticles; ++i) {
            for (int c = 0; c < 4; ++c, ++o) {
                o->position[0] = p.positions[i].x;
                o->position[1] = p.positions[i].y;
                o->position[2] = p.positions[i].z;
                // The low bit of c is the horizontal corner and the high bit the vertical: c = 0,
                // 1, 2, 3 gives (0,0), (1,0), (0,1), (1,1).
                o->texcoord[0] = static_cast<float>(c & 1);
                o->texcoord[1] = static_cast<float>(c >> 1);
                o->texcoord[2] = p.info[i].angle;
                o->texcoord[3] = 1.0f;
                o->colour = p.info[i].colour;
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_FluidBillboardsByAPlainLoop);

}  // namespace
