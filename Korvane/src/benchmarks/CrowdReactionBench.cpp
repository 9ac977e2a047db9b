// What finding the members near a passing object costs in a crowd of
// 10,000: the crowd's reactions through its cluster tree against a scan of
// every member doing the same distance test and reaction. The ray origins
// walk over the crowd's area, so each pass meets a few members.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Asset/ms3d/M3DBase.h"
#include "Asset/ms3d/M3DInstance.h"
#include "Korvane/components/SpectatorListener.h"

namespace {

using Crowd = korvane::SpectatorListener;

constexpr int kSide = 100;
constexpr float kSpacing = 2.0f;
constexpr int kOrigins = 256;

struct CrowdSetup {
    ref_ptr<Crowd> crowd;
    std::vector<Ray> rays;

    CrowdSetup() : crowd(new Crowd()) {
        ref_ptr<M3DBase> base(new M3DBase());
        base->setBounds(AABB(Point3D(-0.25f, 0.0f, -0.25f), Point3D(0.25f, 1.8f, 0.25f)));
        for (int i = 0; i < kSide * kSide; ++i) {
            ref_ptr<M3DInstance> level(new M3DInstance(base));
            matrix_t pose;
            // Stands in blocks of ten rows, with aisles between them.
            pose.m[12] = static_cast<float>(i % kSide) * kSpacing + static_cast<float>(i % kSide / 10) * 4.0f;
            pose.m[14] = static_cast<float>(i / kSide) * kSpacing + static_cast<float>(i / kSide / 10) * 4.0f;
            level->setPose(pose);
            ref_ptr<M3DInstanceLoded> member(new M3DInstanceLoded());
            member->addLodInstance(level);
            crowd->addSpectatorFromInstance(member, nullptr);
        }
        crowd->calculateCluster(Crowd::kClusterGap);
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> over(0.0f, kSide * kSpacing + 40.0f);
        for (int i = 0; i < kOrigins; ++i) rays.push_back(Ray{Point3D(over(rng), 1.0f, over(rng)), Point3D(1, 0, 0)});
    }
    // Every member idle again, so each pass reacts anew.
    void idle() {
        for (const ref_ptr<M3DInstanceLoded>& m : crowd->getSpectators()) m->setUniform0f(0.0f);
    }
};

CrowdSetup& setup() {
    static CrowdSetup s;
    return s;
}

void BM_CrowdReactionsThroughTheClusterTree(benchmark::State& state) {
    CrowdSetup& s = setup();
    size_t k = 0;
    for (auto _ : state) {
        s.crowd->avoidObject(s.rays[k++ % s.rays.size()]);
        if (k % s.rays.size() == 0) {
            state.PauseTiming();
            s.idle();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CrowdReactionsThroughTheClusterTree);

void BM_CrowdReactionsByScanningEveryMember(benchmark::State& state) {
    CrowdSetup& s = setup();
    size_t k = 0;
    for (auto _ : state) {
        const Ray& ray = s.rays[k++ % s.rays.size()];
        for (const ref_ptr<M3DInstanceLoded>& m : s.crowd->getSpectators()) {
            if (Crowd::getAnimID(m->getUniform0f()) != 0) continue;
            const matrix_t& pose = m->getLevels().front()->getPose();
            const Point3D at(pose.m[12], pose.m[13], pose.m[14]);
            if (at.dist2(ray.origin) < Crowd::kReactDistance * Crowd::kReactDistance) {
                m->setUniform0f(Crowd::createAnimFrameUniform(1, 0.0f));
            }
        }
        if (k % s.rays.size() == 0) {
            state.PauseTiming();
            s.idle();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CrowdReactionsByScanningEveryMember);

}  // namespace
