// Prints numbers of the particle engine for checks by a program no one here
// wrote (numpy, through check_particle_numbers.py):
//   sort  one frame of 2,000 still particles scattered round the camera: each
//         live record's squared distance from the camera and position, in
//         window order ("d <d2> <x> <y> <z>"), then each filled quad's
//         position in the order the fill wrote them ("q <x> <y> <z>");
//   curl  the engine's curl noise on a 24 x 24 x 24 grid of spacing 0.02 at
//         scale 1, from (120.3, 1.1, -80.7), where a level's coordinates are
//         ("g <n> <spacing>", then "c <x> <y> <z> <vx> <vy> <vz>" with x slowest
//         and z fastest).
//
// Usage: ParticleNumbersDump sort|curl
#include <cstdio>
#include <cstring>
#include <random>

#include "Kernel/Log.h"
#include "ParticleModule/AbstractParticleUpdaterOld.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "ParticleModule/ParticleSystemInstance.h"

namespace {

constexpr int kParticles = 2000;
constexpr int kGrid = 24;
constexpr float kSpacing = 0.02f;
const Point3D kCamera(1.0f, 2.0f, -3.0f);

ref_ptr<ParticleSystemType> still() {
    ref_ptr<ParticleSystemType> s(new ParticleSystemType());
    s->EmitterType_ = ParticleSystemType::ET_BOX;
    s->EmitterDimensions = Point3D(40.0f, 20.0f, 40.0f);
    s->EmitterBounds = Point3D(1000, 1000, 1000);
    s->NumParticles = kParticles;
    s->LifeMin = s->LifeMax = 100000;
    for (int32_t c :
         {ParticleSystemType::DirectionSpeedCurve, ParticleSystemType::UpSpeedCurve, ParticleSystemType::WindCurve,
          ParticleSystemType::NoiseAmplitudeCurve, ParticleSystemType::VortexCurve, ParticleSystemType::RateCurve}) {
        s->curve(c).setRange(0.0f, 0.0f);
    }
    return s;
}

int dumpSort(ParticleSystemEngine& engine) {
    AbstractParticleUpdaterOld::camera_position_ = kCamera;
    ref_ptr<ParticleSystemInstance> system(new ParticleSystemInstance(still(), nullptr, matrix_t()));
    if (system->triggerBurst(kParticles) != kParticles) return 1;
    system->frameMove(16.0f, false, true, true);
    engine.frameMoveLegacyParticles(16.0f);
    const int live = engine.getNumActiveParticles();
    if (live != kParticles || engine.getNumRenderedParticles() != kParticles) return 1;
    const std::vector<float>& d = engine.getLastDistances();
    for (int i = 0; i < live; ++i) {
        const Point3D& p = engine.getRingEntry(engine.getRingStart() + i)->position;
        std::printf("d %.9g %.9g %.9g %.9g\n", static_cast<double>(d[static_cast<size_t>(i)]), static_cast<double>(p.x),
                    static_cast<double>(p.y), static_cast<double>(p.z));
    }
    const ParticleVertex* v = engine.getSharedVertices();
    for (int q = 0; q < live; ++q) {
        const ParticleVertex& c = v[4 * q];
        std::printf("q %.9g %.9g %.9g\n", static_cast<double>(c.position[0]), static_cast<double>(c.position[1]),
                    static_cast<double>(c.position[2]));
    }
    system = ref_ptr<ParticleSystemInstance>();
    return 0;
}

int dumpCurl() {
    std::printf("g %d %.9g\n", kGrid, static_cast<double>(kSpacing));
    for (int i = 0; i < kGrid; ++i) {
        for (int j = 0; j < kGrid; ++j) {
            for (int k = 0; k < kGrid; ++k) {
                const Point3D p(120.3f + kSpacing * static_cast<float>(i), 1.1f + kSpacing * static_cast<float>(j),
                                -80.7f + kSpacing * static_cast<float>(k));
                const Point3D c = ParticleSystemEngine::getCurlNoise(p, 1.0f, 1.0f, ParticleSystemEngine::NOISE_CURL);
                std::printf("c %.9g %.9g %.9g %.9g %.9g %.9g\n", static_cast<double>(p.x), static_cast<double>(p.y),
                            static_cast<double>(p.z), static_cast<double>(c.x), static_cast<double>(c.y),
                            static_cast<double>(c.z));
            }
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool sort = argc == 2 && std::strcmp(argv[1], "sort") == 0;
    const bool curl = argc == 2 && std::strcmp(argv[1], "curl") == 0;
    if (!sort && !curl) {
        std::fprintf(stderr, "usage: %s sort|curl\n", argv[0]);
        return 2;
    }
    Log::getInstance().setOutputTargets(0);
    int result = 0;
    {
        ParticleSystemEngine engine;
        engine.Init();
        result = sort ? dumpSort(engine) : dumpCurl();
    }
    return result;
}
