// What the wheel particles of a race cost per frame: eight cars, each with
// four sub-systems (two on the ground, two more on the ground at other rates)
// throwing from four wheels while the cars drive along, through the wheel
// effect and the engine's frame (emission per wheel, the step over the ring,
// the sort far to near and the fill of the shared quads), against a plain
// structure-of-arrays loop spawning the same number of particles per frame at
// the wheels, sampling the same curves, moving them by the same lift and
// damping, sorting and filling them. Goal: the engine at 0.5 times the plain
// loop's rate or better.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "Kernel/RadixSort.h"
#include "ParticleModule/AbstractParticleUpdaterOld.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "ParticleModule/VehicleWheelParticleEffect.h"

namespace {

constexpr int kCars = 8;
constexpr int kSubSystems = 4;
constexpr int kWheels = 4;
constexpr float kWheelParticleStepMs = 16.0f;
constexpr float kRate = 60.0f;  // particles a second per wheel
constexpr int kWheelParticleLifeMs = 800;
constexpr float kSpeed = 20.0f;
constexpr float kLift = 0.6f;
constexpr float kDamping = 0.03f;
const Point3D kWheelParticleCamera(0.0f, 3.0f, -20.0f);
const Point3D kWheelParticleWind(0.0f, 0.0f, 0.0f);
constexpr int kWheelParticleWarmFrames = 2 * kWheelParticleLifeMs / static_cast<int>(kWheelParticleStepMs);

VehicleWheelParticleType wheelType(int k) {
    VehicleWheelParticleType t;
    t.name_ = "wheels " + std::to_string(k);
    t.active_state_ = VehicleWheelParticleType::VWU_ACTIVE_ALWAYS;
    t.emit_on_all_wheels_ = true;
    t.speed_min_ = 0.0f;
    t.speed_max_ = 40.0f;
    t.rate_over_speed_ = FixedCurve(kRate, kRate);
    t.lifetime_min_ = t.lifetime_max_ = kWheelParticleLifeMs;
    t.max_particles_ = 1000;
    t.lift_over_life_ = FixedCurve(kLift, kLift);
    t.velocity_damping_ = kDamping;
    t.size_over_life_ = FixedCurve(0.5f, 0.5f);
    t.bound_size_ = Point3D(1000.0f, 1000.0f, 1000.0f);
    return t;
}

// Car c on its own lane, frame n along it.
WheelParticleVehicleState car(int c, int n) {
    WheelParticleVehicleState v;
    const Point3D at(static_cast<float>(c) * 4.0f - 14.0f, 0.0f,
                     std::fmod(static_cast<float>(n) * kSpeed * kWheelParticleStepMs * 0.001f, 200.0f));
    v.pose.setTrans(at);
    v.model_velocity = v.linear_velocity = Point3D(0.0f, 0.0f, kSpeed);
    v.motor_input = 1.0f;
    v.wheels.resize(kWheels);
    for (int w = 0; w < kWheels; ++w) {
        WheelParticleWheelState& s = v.wheels[static_cast<size_t>(w)];
        s.pose.setTrans(at + Point3D(w % 2 ? 0.8f : -0.8f, -0.3f, w < 2 ? 1.35f : -1.35f));
        s.emitter_pose = s.pose;
        s.has_contact = true;
        s.touched_kind = 1;
        s.driven = true;
        s.rpm = 600.0f;
    }
    return v;
}

void BM_WheelFrameThroughTheEngine(benchmark::State& state) {
    ParticleSystemEngine* previous = ParticleSystemEngine::instance_;
    ParticleSystemEngine::instance_ = nullptr;
    {
        ParticleSystemEngine engine;
        engine.Init();
        AbstractParticleUpdaterOld::camera_position_ = kWheelParticleCamera;
        std::vector<ref_ptr<VehicleWheelParticleEffect>> effects;
        for (int c = 0; c < kCars; ++c) {
            ref_ptr<VehicleWheelParticleEffect> e(new VehicleWheelParticleEffect());
            for (int k = 0; k < kSubSystems; ++k) {
                VehicleWheelParticles* s = e->createParticleSubSystem();
                s->getType() = wheelType(k);
                s->initialize();
                s->setMaxParticles(s->getType().max_particles_);
            }
            effects.push_back(e);
        }
        int n = 0;
        auto frame = [&]() {
            for (int c = 0; c < kCars; ++c) {
                const WheelParticleVehicleState v = car(c, n);
                effects[static_cast<size_t>(c)]->frameMove(&v, true, true, kWheelParticleStepMs);
            }
            engine.frameMoveLegacyParticles(kWheelParticleStepMs);
            benchmark::DoNotOptimize(engine.getSharedVertices());
            ++n;
        };
        // Past a whole life first, so every timed frame ends as many particles as it throws.
        for (int i = 0; i < kWheelParticleWarmFrames; ++i) frame();
        for (auto _ : state) frame();
        // The counts are read once the last loop is over.
        engine.ThreadFinish();
        int live = 0;
        for (const ref_ptr<VehicleWheelParticleEffect>& e : effects) live += e->getParticleCount();
        if (live < kCars * kSubSystems * kWheels * static_cast<int>(kRate * kWheelParticleLifeMs * 0.001f) / 2) {
            state.SkipWithError("the wheels threw too few particles");
        }
        state.counters["live"] = static_cast<double>(live);
        state.SetItemsProcessed(state.iterations() * live);
        effects.clear();
    }
    ParticleSystemEngine::instance_ = previous;
}
BENCHMARK(BM_WheelFrameThroughTheEngine)->Unit(benchmark::kMicrosecond);

// The same particles as arrays: a ring per field, spawned at the wheels, lifted, damped, aged, sorted and filled.
struct WheelArrays {
    static constexpr int kCapacity = kCars * kSubSystems * 1000;
    std::vector<float> px, py, pz, vx, vy, vz, age, size, width, alpha;
    std::vector<float> distances;
    std::vector<ParticleVertex> vertices;
    RadixSort sort;
    int count = 0;
    float owed = 0.0f;

    WheelArrays() {
        for (std::vector<float>* v : {&px, &py, &pz, &vx, &vy, &vz, &age, &size, &width, &alpha, &distances}) {
            v->assign(kCapacity, 0.0f);
        }
        vertices.resize(static_cast<size_t>(kCapacity) * 4);
    }
};

void BM_WheelFrameByAPlainLoop(benchmark::State& state) {
    const VehicleWheelParticleType t = wheelType(0);
    WheelArrays s;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const float dt = kWheelParticleStepMs * 0.001f;
    int n = 0;
    auto frame = [&]() {
        // Age and end: the live ones close up at the front, as the engine's ring does.
        int kept = 0;
        for (int i = 0; i < s.count; ++i) {
            s.age[i] += kWheelParticleStepMs;
            if (s.age[i] >= static_cast<float>(kWheelParticleLifeMs)) continue;
            s.px[kept] = s.px[i], s.py[kept] = s.py[i], s.pz[kept] = s.pz[i];
            s.vx[kept] = s.vx[i], s.vy[kept] = s.vy[i], s.vz[kept] = s.vz[i];
            s.age[kept] = s.age[i];
            ++kept;
        }
        s.count = kept;
        s.owed += kRate * dt;
        const int spawn = static_cast<int>(s.owed);
        s.owed -= static_cast<float>(spawn);
        for (int c = 0; c < kCars; ++c) {
            const WheelParticleVehicleState v = car(c, n);
            for (int k = 0; k < kSubSystems; ++k) {
                for (const WheelParticleWheelState& w : v.wheels) {
                    for (int j = 0; j < spawn && s.count < WheelArrays::kCapacity; ++j) {
                        const int i = s.count++;
                        const Point3D p = w.emitter_pose.getTrans();
                        s.px[i] = p.x + unit(rng) * 0.2f, s.py[i] = p.y + unit(rng) * 0.2f, s.pz[i] = p.z;
                        s.vx[i] = unit(rng), s.vy[i] = unit(rng) + 1.0f, s.vz[i] = kSpeed * 0.2f + unit(rng);
                        s.age[i] = 0.0f;
                    }
                }
            }
        }
        // The curves the wheel updater samples for each particle and frame.
        for (int i = 0; i < s.count; ++i) {
            const float life = s.age[i] / static_cast<float>(kWheelParticleLifeMs);
            const float k = t.velocity_over_life_.getValue(life, 0.0f);
            const float wind = t.wind_over_life_.getValue(life, 0.0f);
            const float lift = t.lift_over_life_.getValue(life, 0.0f);
            s.px[i] += (s.vx[i] * k + kWheelParticleWind.x * wind) * dt;
            s.py[i] += (s.vy[i] * k + lift) * dt;
            s.pz[i] += (s.vz[i] * k + kWheelParticleWind.z * wind) * dt;
            s.vx[i] *= 1.0f - t.velocity_damping_;
            s.vy[i] *= 1.0f - t.velocity_damping_;
            s.vz[i] *= 1.0f - t.velocity_damping_;
            s.size[i] = t.size_over_life_.getValue(life, 0.0f);
            s.width[i] = t.width_over_life_.getValue(life, 0.0f);
            s.alpha[i] = t.alpha_over_life_.getValue(life, 0.0f) * t.alpha_over_distance_.getValue(0.0f, 0.0f);
            const float dx = s.px[i] - kWheelParticleCamera.x, dy = s.py[i] - kWheelParticleCamera.y,
                        dz = s.pz[i] - kWheelParticleCamera.z;
            s.distances[i] = dx * dx + dy * dy + dz * dz;
        }
        s.sort.sortFloats(s.distances.data(), static_cast<uint32_t>(s.count));
        const uint32_t* ranks = s.sort.getRanks();
        ParticleVertex* out = s.vertices.data();
        const float cell = 1.0f / 8.0f;
        for (int k = s.count - 1; k >= 0; --k, out += 4) {
            const int i = static_cast<int>(ranks[k]);
            const float z = s.size[i];
            const float corners[4][4] = {{z, 0, cell, 0}, {0, z, 0, 0}, {-z, 0, 0, cell}, {0, -z, cell, cell}};
            for (int q = 0; q < 4; ++q) {
                ParticleVertex& vtx = out[q];
                vtx.position[0] = s.px[i], vtx.position[1] = s.py[i], vtx.position[2] = s.pz[i];
                vtx.corner[0] = corners[q][0], vtx.corner[1] = corners[q][1];
                vtx.uv[0] = corners[q][2], vtx.uv[1] = corners[q][3];
                vtx.color[0] = vtx.color[1] = vtx.color[2] = 1.0f, vtx.color[3] = s.alpha[i];
            }
        }
        benchmark::DoNotOptimize(s.vertices.data());
        benchmark::ClobberMemory();
        ++n;
    };
    for (int i = 0; i < kWheelParticleWarmFrames; ++i) frame();
    for (auto _ : state) frame();
    benchmark::DoNotOptimize(s.width.data());
    state.counters["live"] = static_cast<double>(s.count);
    state.SetItemsProcessed(state.iterations() * s.count);
}
BENCHMARK(BM_WheelFrameByAPlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
