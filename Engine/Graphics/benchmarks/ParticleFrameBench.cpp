// The particle frame at 1280 x 720 on the GL device: 50,000 soft particles in
// 100 batches and 5,000 glowing ones in 10, queued through their effects and
// drawn by the particle stages, against a plain GL program drawing the same
// quads with the same GLSL. Neither side is timed unless GL counts the peer
// handing it the engine's triangles and the two frames agree pixel for pixel
// (within 2/255 on 99.9 % of the pixels). With TARVISK_BENCH_FRAMES_DIR set,
// both frames are written there as PNGs.
#include <benchmark/benchmark.h>

#include <stb/stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "BenchSupport/FrameAgreement.h"
#include "ParticleFrame.h"
#include "PlainGlParticlePeer.h"

namespace {

using particle_frame::ParticleFrame;
using particle_frame::PeerInputs;

constexpr int kParticleFrameWarmUpFrames = 3;
constexpr int kTolerance = 2;
constexpr double kAgreeingShare = 0.999;
constexpr std::uint64_t kTrianglesPerFrame = 2ull * (particle_scene::kSoftBatches * particle_scene::kSoftPerBatch +
                                                     particle_scene::kGlowBatches * particle_scene::kGlowPerBatch);
constexpr unsigned kDrawsPerFrame = particle_scene::kSoftBatches + particle_scene::kGlowBatches;

void particleFrameWriteFrame(const std::vector<std::uint8_t>& rgba, const char* name) {
    const char* folder = std::getenv("TARVISK_BENCH_FRAMES_DIR");
    if (!folder || !*folder || rgba.empty()) return;
    const std::string path = std::string(folder) + "/" + name;
    if (!stbi_write_png(path.c_str(), particle_scene::kWidth, particle_scene::kHeight, 4, rgba.data(),
                        particle_scene::kWidth * 4))
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
}

struct Checked {
    PeerInputs inputs;
    // Empty when both sides draw the same frame.
    std::string failure;
};

// The engine's frame and what the peer draws with, then the peer's frame in a context of its own once the
// engine's device is gone; checked once for both benchmarks.
const Checked& checked() {
    static const Checked result = [] {
        Checked c;
        std::vector<std::uint8_t> engine, peer;
        {
            ParticleFrame frame;
            if (!frame.ok()) {
                c.failure = frame.failure();
                return c;
            }
            for (int i = 0; i < kParticleFrameWarmUpFrames; ++i) frame.frame();
            const UINT before = platform::d3d9::drawCount(frame.device());
            engine = frame.captureFrame();
            const UINT draws = platform::d3d9::drawCount(frame.device()) - before;
            if (draws != kDrawsPerFrame) {
                c.failure = "the engine made " + std::to_string(draws) + " draws for " +
                            std::to_string(kDrawsPerFrame) + " batches";
                return c;
            }
            c.inputs = frame.peerInputs();
        }
        if (engine.empty()) {
            c.failure = "the engine's frame could not be read back";
            return c;
        }
        {
            PlainGlParticlePeer gl(c.inputs);
            if (!gl.ok()) {
                c.failure = "the plain peer does not start or its programs do not build";
                return c;
            }
            const std::uint64_t triangles = gl.countFrameTriangles();
            if (triangles != kTrianglesPerFrame) {
                c.failure = "the peer hands GL " + std::to_string(triangles) + " triangles a frame, not " +
                            std::to_string(kTrianglesPerFrame);
                return c;
            }
            gl.finish();
            peer = gl.readFrame();
        }
        particleFrameWriteFrame(engine, "particles_engine.png");
        particleFrameWriteFrame(peer, "particles_plain_gl.png");
        const FrameAgreement agreement = compareFrames(engine, peer, kTolerance);
        std::fprintf(stderr, "particle frames: %s\n", agreement.describe(kTolerance).c_str());
        if (!agreement.within(kAgreeingShare)) c.failure = "the frames differ: " + agreement.describe(kTolerance);
        return c;
    }();
    return result;
}

void counters(benchmark::State& state) {
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["particles_per_frame"] = static_cast<double>(kTrianglesPerFrame / 2);
}

// The device methods a batch may call, counted per batch over one engine frame for the report.
const char* const kCountedCalls[] = {"SetTexture",      "SetSamplerState",      "SetRenderState",
                                     "SetStreamSource", "SetVertexDeclaration", "DrawIndexedPrimitive"};

void BM_ParticleFrameEngine(benchmark::State& state) {
    const Checked& c = checked();
    if (!c.failure.empty()) {
        state.SkipWithError(c.failure.c_str());
        return;
    }
    ParticleFrame frame;
    if (!frame.ok()) {
        state.SkipWithError(frame.failure().c_str());
        return;
    }
    for (int i = 0; i < kParticleFrameWarmUpFrames; ++i) frame.frame();
    for (auto _ : state) frame.frame();
    counters(state);
    platform::d3d9::resetCallCounts(frame.device());
    frame.frame();
    for (const char* name : kCountedCalls) {
        state.counters[std::string(name) + "_per_batch"] =
            static_cast<double>(platform::d3d9::callCount(frame.device(), name)) / kDrawsPerFrame;
    }
}
BENCHMARK(BM_ParticleFrameEngine)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParticleFramePlainGl(benchmark::State& state) {
    const Checked& c = checked();
    if (!c.failure.empty()) {
        state.SkipWithError(c.failure.c_str());
        return;
    }
    PlainGlParticlePeer peer(c.inputs);
    if (!peer.ok()) {
        state.SkipWithError("the plain peer does not start");
        return;
    }
    for (int i = 0; i < kParticleFrameWarmUpFrames; ++i) peer.frame();
    peer.finish();
    for (auto _ : state) peer.frame();
    peer.finish();
    counters(state);
}
BENCHMARK(BM_ParticleFramePlainGl)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
