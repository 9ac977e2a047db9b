// What the rain about the camera costs per frame: 4,000 stretched streaks born
// in a box about the camera, falling, ended once they leave the box's 1.5
// times, their size, width, alpha and colour sampled from curves, through the
// environment system and the engine's frame (the emission, the step over the
// ring, the sort far to near and the fill of the shared quads), against a
// plain structure-of-arrays loop doing the same. Goal: the engine at 0.5
// times the plain loop's rate or better.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Kernel/RadixSort.h"
#include "ParticleModule/AbstractParticleUpdaterOld.h"
#include "ParticleModule/EnvironmentParticleSystemUpdater.h"
#include "ParticleModule/EnvironmentParticles.h"
#include "ParticleModule/ParticleSystemEngine.h"

namespace {

constexpr int kRain = 4000;
constexpr float kRainParticleStepMs = 16.0f;
// At 320 births a frame the 4,000 places fill in 13 frames. The plain loop's longest fall, from 10
// down to -15 at 0.576 a frame, takes 44, so 120 frames reach a steady state before timing starts.
constexpr int kWarmFrames = 120;
const Point3D kExtent(14.0f, 10.0f, 14.0f);
const Point3D kFall(0.0f, -18.0f, 0.0f);
// Streaks are born within the extent but end only beyond 1.5 times it: 21 units sideways and 15 up
// or down from the camera.
constexpr float kBox = 1.5f;
const Point3D kView(0.0f, 0.0f, 1.0f);

using Points = std::vector<FixedCurve::ControlPoint>;

FixedCurve curve(float min, float max, const Points& points = {}) {
    FixedCurve c(min, max);
    c.set(points);
    return c;
}

ref_ptr<EnvironmentParticleSystemType> rain() {
    ref_ptr<EnvironmentParticleSystemType> s(new EnvironmentParticleSystemType());
    s->name_ = "rain";
    s->emitter_shape_ = EnvironmentParticleSystemType::SHAPE_CAMERA_BOX;
    s->extent_ = kExtent;
    s->center_ = Point3D(0.0f, 0.0f, 0.0f);
    s->base_velocity_ = kFall;
    s->max_particles_ = kRain;
    // In the plain loop the box ends a streak first: the longest fall lasts about 0.7 of these 2.5
    // seconds, so only the early part of the alpha curve is reached.
    s->min_lifetime_ = s->max_lifetime_ = 2500;
    s->orientation_ = 1;
    s->first_frame_ = s->last_frame_ = 25;
    s->intensity_decay_ = 0.0f;
    // Births per second: the plain loop multiplies this by 0.016 and gets 320 a frame.
    s->emission_rate_curve_ = curve(20000.0f, 20000.0f);
    s->noise_strength_curve_ = curve(0.0f, 0.0f);
    s->size_curve_ = curve(0.5f, 0.5f);
    s->width_curve_ = curve(0.15f, 0.15f);
    s->alpha_curve_ = curve(0.0f, 0.8f, {{0, 0.0f}, {0, 1.0f}, {0, 1.0f}, {0, 0.0f}});
    s->red_curve_ = s->green_curve_ = curve(0.8f, 0.8f);
    s->blue_curve_ = curve(0.9f, 0.9f);
    s->wind_curve_ = curve(0.0f, 0.0f);
    return s;
}

void BM_RainFrameThroughTheEngine(benchmark::State& state) {
    ParticleSystemEngine* previous = ParticleSystemEngine::instance_;
    ParticleSystemEngine::instance_ = nullptr;
    {
        ParticleSystemEngine engine;
        engine.Init();
        // No camera engine runs here: the streaks face the direction of view the plain loop adds (without one they
        // would have no side at all, and no width to work out).
        const Point3D previousView = AbstractParticleUpdaterOld::camera_dir_;
        AbstractParticleUpdaterOld::camera_dir_ = kView;
        ref_ptr<EnvironmentParticleSystemInstance> system = rain()->createInstance();
        system->setIntensity(1.0f);
        // Warm-up and timed frames share this one body, so the state the clock starts from comes
        // from the same work.
        auto frame = [&]() {
            system->frameMove(kRainParticleStepMs, true, true, true);
            engine.frameMoveLegacyParticles(kRainParticleStepMs);
            benchmark::DoNotOptimize(engine.getSharedVertices());
        };
        for (int i = 0; i < kWarmFrames; ++i) frame();
        for (auto _ : state) frame();
        const int live = system->getNumParticles();
        // The limit is 3,600 streaks. The count is read once, after the loop, and stands for every
        // iteration in the items below, which holds only while the population is steady.
        if (live < kRain * 9 / 10) state.SkipWithError("the rain does not fill its 4,000 streaks");
        state.counters["live"] = static_cast<double>(live);
        state.SetItemsProcessed(state.iterations() * live);
        system = ref_ptr<EnvironmentParticleSystemInstance>();
        AbstractParticleUpdaterOld::camera_dir_ = previousView;
    }
    ParticleSystemEngine::instance_ = previous;
}
BENCHMARK(BM_RainFrameThroughTheEngine)->Unit(benchmark::kMicrosecond);

// Only the first count entries are live. The arrays get their full size here, so births and deaths
// in the timed loop never allocate.
struct RainArrays {
    std::vector<float> px, py, pz, age, life, size, width, r, g, b, a, distances;
    std::vector<ParticleVertex> vertices;
    RadixSort sort;
    int count = 0;
    // Births due but not yet made; the fraction left over carries into the next frame.
    float owed = 0.0f;

    RainArrays() {
        for (std::vector<float>* v : {&px, &py, &pz, &age, &life, &size, &width, &r, &g, &b, &a, &distances}) {
            v->assign(kRain, 0.0f);
        }
        vertices.resize(static_cast<size_t>(kRain) * 4);
    }
};

void BM_RainFrameByAPlainLoop(benchmark::State& state) {
    const ref_ptr<EnvironmentParticleSystemType> type = rain();
    const EnvironmentParticleSystemType& t = *type;
    RainArrays s;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const float dt = kRainParticleStepMs * 0.001f;
    const Point3D camera(0.0f, 0.0f, 0.0f), view = kView;
    auto frame = [&]() {
        // Closes the gaps in place. kept never passes i, so no entry is overwritten before it is
        // read: if entry 1 of 5 ends, 2, 3 and 4 move down to 1, 2 and 3.
        int kept = 0;
        for (int i = 0; i < s.count; ++i) {
            s.age[i] += kRainParticleStepMs;
            // Tests the position left by the previous frame, so a streak that crosses the edge is
            // still drawn once and ends a frame later.
            const bool inside = s.px[i] > -kExtent.x * kBox && s.px[i] < kExtent.x * kBox &&
                                s.py[i] > -kExtent.y * kBox && s.py[i] < kExtent.y * kBox &&
                                s.pz[i] > -kExtent.z * kBox && s.pz[i] < kExtent.z * kBox;
            if (!inside || s.age[i] >= s.life[i]) continue;
            // Size, width, colour and distance are not moved, because the second loop works them
            // out again for each live streak.
            s.px[kept] = s.px[i], s.py[kept] = s.py[i], s.pz[kept] = s.pz[i];
            s.age[kept] = s.age[i], s.life[kept] = s.life[i];
            ++kept;
        }
        s.count = kept;
        s.owed += t.emission_rate_curve_.getValue(1.0f, 0.0f) * dt;
        while (s.owed >= 1.0f && s.count < kRain) {
            const int i = s.count++;
            s.px[i] = unit(rng) * kExtent.x, s.py[i] = unit(rng) * kExtent.y, s.pz[i] = unit(rng) * kExtent.z;
            s.age[i] = 0.0f;
            s.life[i] = static_cast<float>(t.min_lifetime_);
            s.owed -= 1.0f;
        }
        // While the box is full the unmet births are dropped; otherwise 320 a frame would pile up
        // and later births would follow the backlog instead of the rate.
        if (s.count >= kRain) s.owed = 0.0f;
        // Newborn streaks are included, so they already fall, get sorted and are drawn in the
        // frame of their birth.
        for (int i = 0; i < s.count; ++i) {
            const float life = s.age[i] / s.life[i];
            // The base velocity and the particle's own, which starts as the base velocity.
            s.py[i] += 2.0f * kFall.y * dt;
            s.size[i] = t.size_curve_.getValue(life, 0.0f);
            s.width[i] = t.width_curve_.getValue(life, 0.0f);
            s.a[i] = t.alpha_curve_.getValue(life, 0.0f);
            s.r[i] = t.red_curve_.getValue(life, 0.0f);
            s.g[i] = t.green_curve_.getValue(life, 0.0f);
            s.b[i] = t.blue_curve_.getValue(life, 0.0f);
            const float dx = s.px[i] - camera.x, dy = s.py[i] - camera.y, dz = s.pz[i] - camera.z;
            s.distances[i] = dx * dx + dy * dy + dz * dz;
        }
        s.sort.sortFloats(s.distances.data(), static_cast<uint32_t>(s.count));
        const uint32_t* ranks = s.sort.getRanks();
        ParticleVertex* out = s.vertices.data();
        const Point3D D(0.0f, -1.0f, 0.0f);
        for (int k = s.count - 1; k >= 0; --k, out += 4) {
            const int i = static_cast<int>(ranks[k]);
            const Point3D P(s.px[i], s.py[i], s.pz[i]);
            // The side vector is square to the fall and to the line of sight, so the streak turns
            // its width to the viewer. A streak at (0, 0, 5) gives (-6, 0, 0), normalised to (-1,
            // 0, 0).
            Point3D E = D.cross(P - camera + view);
            E.normalize();
            const float S = s.size[i], W = s.width[i];
            // Size and width are half measures: 0.5 and 0.15 make a streak 1.0 long and 0.3 wide.
            // The corners run round the quad, the two lower ones first.
            const Point3D c[4] = {P + D * S + E * W, P + D * S - E * W, P - D * S - E * W, P - D * S + E * W};
            for (int q = 0; q < 4; ++q) {
                ParticleVertex& v = out[q];
                v.position[0] = c[q].x, v.position[1] = c[q].y, v.position[2] = c[q].z;
                // The positions are already the finished corners, so the offset stays zero, unlike
                // the smoke's quads.
                v.corner[0] = v.corner[1] = 0.0f;
                // Column 1, row 3 of a grid eight cells wide, which counted along the rows is 25,
                // the frame set in rain().
                v.uv[0] = q == 1 || q == 2 ? 0.25f : 0.125f, v.uv[1] = q >= 2 ? 0.5f : 0.375f;
                v.color[0] = s.r[i], v.color[1] = s.g[i], v.color[2] = s.b[i], v.color[3] = s.a[i];
            }
        }
        benchmark::DoNotOptimize(s.vertices.data());
        benchmark::ClobberMemory();
    };
    for (int i = 0; i < kWarmFrames; ++i) frame();
    for (auto _ : state) frame();
    state.counters["live"] = static_cast<double>(s.count);
    state.SetItemsProcessed(state.iterations() * s.count);
}
BENCHMARK(BM_RainFrameByAPlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
