// What finding the AI nodes at a ground position costs over 2,000 nodes of a
// track: through the box tree, and by testing every node's box in turn.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "Tarvisk/players/ai/AiNodeData.h"
#include "Tarvisk/players/ai/AiNodeTree.h"

namespace {

constexpr int kNodes = 2000;
// The points are drawn once and then reused in a circle, so the timed loops draw no random
// numbers.
constexpr int kQueries = 1024;

// Boxes of 2 to 24 units along a winding loop of 5 km, as a track's nodes lie.
struct Track {
    // Owns the nodes on the heap, so the raw pointers handed to the tree stay good while this
    // vector grows.
    std::vector<std::unique_ptr<AiNodeData>> nodes;
    std::vector<AiNodeData*> pointers;
    std::vector<Point3D> queries;
    AiNodeTree tree;

    Track() {
        // The fixed seed repeats the same draws on each run with the same library.
        std::mt19937 random(11);
        std::uniform_real_distribution<float> half(1.0f, 12.0f);
        std::uniform_real_distribution<float> jitter(-15.0f, 15.0f);
        for (int i = 0; i < kNodes; ++i) {
            const float a = 6.2831853f * float(i) / kNodes;
            // The loop crosses itself: node 500 (a quarter turn) and node 1500 (three quarters)
            // both have a cosine and a doubled sine of about 0, so boxes from two stretches can
            // overlap near the origin.
            const Point3D centre(800.0f * std::cos(a) + jitter(random), 0.0f, 800.0f * std::sin(2.0f * a));
            const float h = half(random);
            nodes.push_back(std::make_unique<AiNodeData>());
            nodes.back()->bound_ = AABB(centre - Point3D(h, h, h), centre + Point3D(h, h, h));
            pointers.push_back(nodes.back().get());
        }
        tree.build(pointers);
        for (int q = 0; q < kQueries; ++q) {
            // Up to 15 units off a node's centre, while a box reaches at most 12 from it: some
            // points miss the box they were drawn from.
            const Point3D& c = pointers[size_t(random() % kNodes)]->getBound().GetCenter();
            queries.push_back(c + Point3D(jitter(random), 0.0f, jitter(random)));
        }
    }
};

Track& track() {
    // Built on first use, before the timed loop, and shared, so both benchmarks ask about
    // identical boxes and points.
    static Track t;
    return t;
}

void BM_AiNodeTreeQuery(benchmark::State& state) {
    Track& t = track();
    std::vector<AiNodeData*> out;
    // Room set aside here, and kept by clear(), keeps allocation out of the timing up to 64 hits.
    out.reserve(64);
    size_t q = 0;
    for (auto _ : state) {
        out.clear();
        const Point3D& p = t.queries[q++ % kQueries];
        t.tree.query(p.x, p.z, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_AiNodeTreeQuery);

void BM_AiNodeScanOfEveryBox(benchmark::State& state) {
    Track& t = track();
    std::vector<AiNodeData*> out;
    out.reserve(64);
    size_t q = 0;
    for (auto _ : state) {
        out.clear();
        const Point3D& p = t.queries[q++ % kQueries];
        for (AiNodeData* node : t.pointers)
            if (node->contains(p.x, p.z)) out.push_back(node);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_AiNodeScanOfEveryBox);

}  // namespace
