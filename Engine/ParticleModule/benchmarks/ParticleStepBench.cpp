// What a particle frame costs for a full ring of smoke (9,999 live records,
// the most the 10,000-record ring holds): the engine's frame on its particle
// thread (the step that ages, integrates and samples the system's curves and
// colour keys, the sort far to near and the fill of the shared quads),
// against a plain structure-of-arrays loop doing the same integration, curve
// samples and colour blend, the same radix sort of squared distances and the
// same billboard fill. Goal: the engine at 0.5 times the plain loop's rate or
// better.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "Kernel/RadixSort.h"
#include "ParticleModule/AbstractParticleUpdaterOld.h"
#include "ParticleModule/CParticleSystemOld.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "ParticleModule/ParticleSystemInstance.h"

namespace {

// One slot less than the ring, and the single count used throughout: the system's cap, the burst,
// the plain arrays and the items reported all take it, so the two rates compare particle for
// particle.
constexpr int kParticleStepParticles = ParticleSystemEngine::kRingSize - 1;
constexpr float kParticleStepStepMs = 16.0f;
// Lives long enough that no particle ends while the benchmark runs; ages spread over the life, so every curve is
// sampled between all of its points.
constexpr float kLifeMs = 1.0e8f;
const Point3D kCamera(0.0f, 2.0f, -30.0f);
const Point3D kWind(1.5f, 0.0f, 0.5f);

using Points = std::vector<FixedCurve::ControlPoint>;

// Calls that leave out the points give an equal min and max, a constant curve. The random share is
// 0 unless given; here only the size curve sets one.
void setCurve(ParticleSystemType& s, int32_t curve, float min, float max, const Points& points = {},
              float random = 0.0f) {
    FixedCurve& c = s.curve(curve);
    c.setRange(min, max);
    c.setRandom(random);
    c.set(points);
}

// The yard stack's plume without its curl noise (which the plain loop would have to copy): rising, drifting
// with the wind, turning, growing, fading in and out, blending three grey keys.
ref_ptr<ParticleSystemType> particleStepSmoke() {
    ref_ptr<ParticleSystemType> s(new ParticleSystemType());
    s->Name = "smoke";
    s->EmitterType_ = ParticleSystemType::ET_CONE;
    s->EmitterDimensions = Point3D(0.4f, 1.2f, 0.0f);
    s->EmitterBounds = Point3D(1000, 1000, 1000);
    s->NumParticles = kParticleStepParticles;
    s->LifeMin = s->LifeMax = static_cast<int32_t>(kLifeMs);
    // The middle colour key is an age in milliseconds, not a fraction of the life: about 3.0e7 of
    // 1.0e8. The plain loop divides by it, and by the life less it, so it must stay above 0 and
    // below the life.
    s->Color2Time = static_cast<int32_t>(kLifeMs * 0.3f);
    for (int i = 0; i < 3; ++i) s->Color1[i] = 0.3f, s->Color2[i] = 0.5f, s->Color3[i] = 0.66f;
    s->RotationInitialMin = 0.0f;
    s->RotationInitialMax = 359.0f;
    s->RotationSpeed = 12.0f;
    s->VelocityDamping = 0.01f;
    s->CullDistance = 1.0e6f;
    // With a rate of zero the particles come from the single burst, so the count holds steady
    // while the clock runs.
    setCurve(*s, ParticleSystemType::RateCurve, 0.0f, 0.0f);
    setCurve(*s, ParticleSystemType::DirectionSpeedCurve, 0.0f, 0.6f, {{0, 1.0f}, {0, 0.3f}});
    setCurve(*s, ParticleSystemType::UpSpeedCurve, 0.0f, 3.0f, {{0, 1.0f}, {0, 0.6f}, {0, 0.35f}});
    setCurve(*s, ParticleSystemType::WindCurve, 0.0f, 1.5f, {{0, 0.0f}, {0, 1.0f}});
    // These three stay at zero, yet the plain loop still samples them, so their lookups count in
    // its time.
    setCurve(*s, ParticleSystemType::NoiseScaleCurve, 0.0f, 0.0f);
    setCurve(*s, ParticleSystemType::NoiseAmplitudeCurve, 0.0f, 0.0f);
    setCurve(*s, ParticleSystemType::VortexCurve, 0.0f, 0.0f);
    setCurve(*s, ParticleSystemType::SizeCurve, 0.7f, 5.0f, {{0, 0.0f}, {0, 0.55f}, {0, 1.0f}}, 0.15f);
    setCurve(*s, ParticleSystemType::AlphaCurve, 0.0f, 0.75f, {{0, 0.0f}, {0, 1.0f}, {0, 0.7f}, {0, 0.0f}});
    setCurve(*s, ParticleSystemType::DistanceAlphaCurve, 1.0f, 1.0f);
    return s;
}

void BM_SmokeFrameThroughTheEngine(benchmark::State& state) {
    ParticleSystemEngine* previous = ParticleSystemEngine::instance_;
    // The shared pointer is cleared while this benchmark's own engine lives in the inner scope,
    // and put back only after that engine is destroyed.
    ParticleSystemEngine::instance_ = nullptr;
    {
        ParticleSystemEngine engine;
        engine.Init();
        AbstractParticleUpdaterOld::camera_position_ = kCamera;
        AbstractParticleUpdaterOld::wind_vector_ = kWind;
        ref_ptr<ParticleSystemInstance> system(new ParticleSystemInstance(particleStepSmoke(), nullptr, matrix_t()));
        // The cap goes up before the burst that has to fit under it, and the burst must come
        // before the walk that spreads the ages.
        system->setMaxParticles(kParticleStepParticles);
        system->triggerBurst(kParticleStepParticles);
        std::mt19937 rng(3);
        // Stopping at 0.99 of the life leaves the oldest particle about 1.0e6 ms, or 62,500 frames
        // of 16 ms, before it would end.
        std::uniform_real_distribution<float> age(0.0f, kLifeMs * 0.99f);
        engine.forEachParticleOf(system->getUpdater(), [&](Particle& p) { p.age = age(rng); });
        for (auto _ : state) {
            system->frameMove(kParticleStepStepMs, false, true, true);
            engine.frameMoveLegacyParticles(kParticleStepStepMs);
            benchmark::DoNotOptimize(engine.getSharedVertices());
        }
        // A frame that drew fewer particles would look faster than it is, so a short count turns
        // the run into an error instead of a result.
        if (engine.getNumRenderedParticles() != kParticleStepParticles)
            state.SkipWithError("not every particle was drawn");
        state.SetItemsProcessed(state.iterations() * kParticleStepParticles);
        // Releases the system while the engine still exists; the engine goes at the closing brace.
        system = ref_ptr<ParticleSystemInstance>();
    }
    ParticleSystemEngine::instance_ = previous;
}
BENCHMARK(BM_SmokeFrameThroughTheEngine)->Unit(benchmark::kMicrosecond);

// The same particles as arrays, one per field.
struct SmokeArrays {
    // Index i means the same particle in each array, and the sort never moves them. The s fields
    // hold a unit direction, the v fields a velocity, and value is a number from -1 to 1 drawn
    // once, so a particle keeps its own variation of the curves from frame to frame.
    std::vector<float> px, py, pz, vx, vy, vz, sx, sy, sz, age, life, value, rotation, size, r, g, b, a;
    std::vector<float> distances;
    std::vector<ParticleVertex> vertices;
    RadixSort sort;

    SmokeArrays() {
        for (std::vector<float>* v : {&px, &py, &pz, &vx, &vy, &vz, &sx, &sy, &sz, &age, &life, &value, &rotation,
                                      &size, &r, &g, &b, &a, &distances}) {
            v->assign(kParticleStepParticles, 0.0f);
        }
        vertices.resize(static_cast<size_t>(kParticleStepParticles) * 4);
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f), ages(0.0f, kLifeMs * 0.99f);
        for (int i = 0; i < kParticleStepParticles; ++i) {
            // The fixed 1 upwards keeps the length at 1 or more, so normalize has no zero vector
            // to divide by. The widest draw, (1, 1, 1), becomes about 0.577 on each axis.
            Point3D d(unit(rng), 1.0f, unit(rng));
            d.normalize();
            sx[i] = d.x, sy[i] = d.y, sz[i] = d.z;
            px[i] = unit(rng) * 0.4f, pz[i] = unit(rng) * 0.4f;
            age[i] = ages(rng);
            life[i] = kLifeMs;
            value[i] = unit(rng);
            rotation[i] = (unit(rng) + 1.0f) * 179.0f;
        }
    }
};

// All four vertices of a quad carry the same centre; only the corner offset and the texture
// coordinates tell them apart.
void put(ParticleVertex& v, int i, const SmokeArrays& s, float cx, float cy, float u, float t) {
    v.position[0] = s.px[i], v.position[1] = s.py[i], v.position[2] = s.pz[i];
    v.corner[0] = cx, v.corner[1] = cy;
    v.uv[0] = u, v.uv[1] = t;
    v.color[0] = s.r[i], v.color[1] = s.g[i], v.color[2] = s.b[i], v.color[3] = s.a[i];
}

void BM_SmokeFrameByAPlainLoop(benchmark::State& state) {
    const ref_ptr<ParticleSystemType> type = particleStepSmoke();
    const ParticleSystemType& t = *type;
    SmokeArrays s;
    const float dt = kParticleStepStepMs * 0.001f;
    const float key = static_cast<float>(t.Color2Time);
    const Point3D c1(t.Color1[0], t.Color1[1], t.Color1[2]), c2(t.Color2[0], t.Color2[1], t.Color2[2]),
        c3(t.Color3[0], t.Color3[1], t.Color3[2]);
    const float cell = 1.0f / 8.0f;
    for (auto _ : state) {
        for (int i = 0; i < kParticleStepParticles; ++i) {
            // Floats near 1.0e8 lie 8 apart, so adding 16 still advances the oldest ages; a step
            // below 4 would be rounded away.
            s.age[i] += kParticleStepStepMs;
            const float tl = s.age[i] / s.life[i];
            const float v = s.value[i];
            const float speed = t.curve(ParticleSystemType::DirectionSpeedCurve).getValue(tl, v);
            const float up = t.curve(ParticleSystemType::UpSpeedCurve).getValue(tl, v);
            const float wind = t.curve(ParticleSystemType::WindCurve).getValue(tl, v);
            const float sigma = t.curve(ParticleSystemType::NoiseScaleCurve).getValue(tl, v);
            const float amplitude = t.curve(ParticleSystemType::NoiseAmplitudeCurve).getValue(tl, v);
            const float vortex = t.curve(ParticleSystemType::VortexCurve).getValue(tl, v);
            // Nothing else uses these samples, so without this the compiler could drop the three
            // lookups.
            benchmark::DoNotOptimize(sigma * amplitude * vortex);
            // Despite the letter, this is a speed: it is multiplied by dt once and never added to
            // vx. The velocity arrays start at zero and stay there, so the damping below changes
            // no position.
            const float ax = s.sx[i] * speed + kWind.x * wind;
            const float ay = s.sy[i] * speed + up;
            const float az = s.sz[i] * speed + kWind.z * wind;
            s.px[i] += (s.vx[i] + ax) * dt;
            s.py[i] += (s.vy[i] + ay) * dt;
            s.pz[i] += (s.vz[i] + az) * dt;
            s.vx[i] *= 1.0f - t.VelocityDamping;
            s.vy[i] *= 1.0f - t.VelocityDamping;
            s.vz[i] *= 1.0f - t.VelocityDamping;
            s.rotation[i] += t.RotationSpeed * dt;
            s.size[i] = t.curve(ParticleSystemType::SizeCurve).getValue(tl, v);
            const float alpha = t.curve(ParticleSystemType::AlphaCurve).getValue(tl, 0.0f);
            // Two straight blends meeting at the middle key: age 1.5e7 is halfway to it and gives
            // grey 0.4, age 6.5e7 is halfway through the rest and gives 0.58.
            const Point3D c = s.age[i] < key ? c1 + (c2 - c1) * (s.age[i] / key)
                                             : c2 + (c3 - c2) * ((s.age[i] - key) / (s.life[i] - key));
            s.r[i] = c.x, s.g[i] = c.y, s.b[i] = c.z;
            s.a[i] = alpha * t.curve(ParticleSystemType::DistanceAlphaCurve).getValue(0.0f, 0.0f);
            const float dx = s.px[i] - kCamera.x, dy = s.py[i] - kCamera.y, dz = s.pz[i] - kCamera.z;
            // Squared distances sort in the same order as true ones, so no root is taken.
            s.distances[i] = dx * dx + dy * dy + dz * dz;
        }
        s.sort.sortFloats(s.distances.data(), kParticleStepParticles);
        const uint32_t* ranks = s.sort.getRanks();
        ParticleVertex* out = s.vertices.data();
        // The ranks list indices from nearest to farthest; walking them backwards writes the
        // farthest quad first, as blending needs. k must be signed for the loop to end after 0.
        for (int k = kParticleStepParticles - 1; k >= 0; --k, out += 4) {
            const int i = static_cast<int>(ranks[k]);
            float tx = 1.0f, ty = 0.0f;
            ParticleSystemEngine::getTurning(static_cast<int32_t>(s.rotation[i]), tx, ty);
            const float z = s.size[i];
            // Each corner is the previous one turned by a quarter. With no turn and size 2 they
            // are (2, 0), (0, 2), (-2, 0) and (0, -2), so size is half the diagonal, not half the
            // side.
            put(out[0], i, s, tx * z, ty * z, cell, 0.0f);
            put(out[1], i, s, -ty * z, tx * z, 0.0f, 0.0f);
            put(out[2], i, s, -tx * z, -ty * z, 0.0f, cell);
            put(out[3], i, s, ty * z, -tx * z, cell, cell);
        }
        benchmark::DoNotOptimize(s.vertices.data());
        // Makes the compiler treat the vertices as read, so the fill cannot be optimised away.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticleStepParticles);
}
BENCHMARK(BM_SmokeFrameByAPlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
