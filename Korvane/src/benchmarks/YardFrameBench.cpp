// The yard's terrain frame at 1280 x 720 on the headless GL device against a
// plain GL program drawing the same triangles: the camera flying a loop over
// the yard while the texture cache bakes (and the same loop on the yard's own
// blending effect), a lower loop through the ground foliage, and a still view
// over the ground with 500 decals. The engine's lap is recorded pass by pass
// after a lap of warming up (chunks built, cache filled, plant cells streamed
// in), and the peer draws that lap's chunk, plant and decal triangles from the
// same bytes. Neither is timed unless GL
// itself counts the peer handing it exactly the triangles the engine drew.
// The loop on the yard's own blending effect has a second, fair peer: the
// same chunks textured and blended layer by layer into the G-buffer's targets,
// lit by the sun and sky, fogged and bloomed as the engine's post chain does,
// timed only once its lit ground and its finished picture match the engine's
// of the lap's first frame. Two tables break that loop
// down: the engine's frame span by span and the lit peer's step by step, each
// from a finished GPU to a finished GPU.
// On a loop both time one whole lap, frame by frame from its first: the
// frames differ in cost as the view and the cache's bakes change, so the two
// must time the same camera poses.
// With TARVISK_BENCH_FRAMES_DIR set, the engine's frame is written there as
// a PNG.
#include <benchmark/benchmark.h>

#include <stb/stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Renderer/RenderProfiler.h"
#include "BenchSupport/FrameAgreement.h"
#include "BenchSupport/FrameSpanTimer.h"
#include "PlainGlYardPeer.h"
#include "PlainGlYardTerrainPeer.h"
#include "YardFrame.h"

namespace {

using yard_frame::Recording;
using yard_frame::YardFrame;

// The loop on the texture-batch path (the cache baking as it flies) and on the yard's own blending effect, and
// the still view over the decals on the yard's own effect. The batch techniques draw the compact chunk layout
// only, so on the batch path the terrain entity's chunks are drawn by the cache's bakes and not in the main
// passes; the loop on the yard's own effect is the frame with the ground drawn.
enum Scene { kFlight = 0, kFlightPlain = 1, kDecals = 2, kFoliage = 3 };

YardFrame::Options optionsOf(Scene scene) {
    YardFrame::Options options;
    options.decals = scene == kDecals;
    options.flight = scene != kDecals;
    options.batch = scene == kFlight;
    options.foliage = scene == kFoliage;
    return options;
}

const char* nameOf(Scene scene) {
    switch (scene) {
    case kFlight: return "yard_flight";
    case kFlightPlain: return "yard_flight_plain";
    case kFoliage: return "yard_foliage";
    default: return "yard_decals";
    }
}

struct Recorded {
    Recording recording;
    // Empty when the lap was recorded and the peer draws it triangle for triangle.
    std::string failure;
    // The engine's lit scene of the lap's first frame (the ground scene only), before its post chain, and the
    // same frame's finished picture, drawn after the recorded lap.
    std::vector<std::uint8_t> engine_lit, engine_picture;
};

// The lit peer and the engine are compared as a player sees the picture: in 8 x 8 pixel blocks, by their mean
// colour; the lit scene on the blocks the ground covers whole, the finished picture on every block. Far off, the
// layers' fine detail is sampled at points the two programs' transforms round differently, so single pixels there
// differ while the blocks' colours agree. A block agrees when no channel's mean differs by more than the
// tolerance (of 255); kLitAgreeingShare of the blocks must, and none may differ by more than kLitLargest.
constexpr int kLitBlock = 8;
constexpr int kLitTolerance = 6;
constexpr double kLitAgreeingShare = 0.99;
constexpr int kLitLargest = 12;

void warmUp(YardFrame& frame) {
    for (int i = 0; i < frame.lapFrames(); ++i) frame.frame();
}

// Into TARVISK_BENCH_FRAMES_DIR when it is set.
void writePicture(const std::vector<std::uint8_t>& rgba, const std::string& name) {
    const char* folder = std::getenv("TARVISK_BENCH_FRAMES_DIR");
    if (!folder || !*folder || rgba.empty()) return;
    const std::string path = std::string(folder) + "/" + name;
    if (!stbi_write_png(path.c_str(), yard_frame::kWidth, yard_frame::kHeight, 4, rgba.data(), yard_frame::kWidth * 4))
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
}

void writeFrame(YardFrame& frame, Scene scene) {
    const char* folder = std::getenv("TARVISK_BENCH_FRAMES_DIR");
    if (!folder || !*folder) return;
    const std::vector<std::uint8_t> rgba = frame.captureFrame();
    const std::string path = std::string(folder) + "/" + nameOf(scene) + "_engine.png";
    if (rgba.empty() ||
        !stbi_write_png(path.c_str(), yard_frame::kWidth, yard_frame::kHeight, 4, rgba.data(), yard_frame::kWidth * 4))
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
}

// The peer's own count of one lap against the engine's.
std::string peerDisagreement(const Recording& recording) {
    PlainGlYardPeer peer(recording);
    if (!peer.ok()) return "no GL context for the plain peer";
    const std::uint64_t counted = peer.countLapTriangles();
    if (counted != recording.triangles) {
        return "the peer hands GL " + std::to_string(counted) + " triangles a lap where the engine drew " +
               std::to_string(recording.triangles);
    }
    return {};
}

// The two pictures' mean colours of the blocks of `block` x `block` pixels `counted` takes (by its pixel index), as RGBA pixels in a
// row each, the engine's first.
template <typename Counted>
std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> blockMeans(const std::vector<std::uint8_t>& a,
                                                                           const std::vector<std::uint8_t>& b,
                                                                           int block, Counted counted) {
    std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> means;
    const int w = yard_frame::kWidth;
    for (int y0 = 0; y0 + block <= yard_frame::kHeight; y0 += block) {
        for (int x0 = 0; x0 + block <= w; x0 += block) {
            int sums[2][3] = {};
            bool whole = true;
            for (int y = y0; y < y0 + block && whole; ++y) {
                for (int x = x0; x < x0 + block; ++x) {
                    const size_t p = static_cast<size_t>(y) * w + static_cast<size_t>(x);
                    if (!counted(p)) {
                        whole = false;
                        break;
                    }
                    for (int c = 0; c < 3; ++c) {
                        sums[0][c] += a[4 * p + static_cast<size_t>(c)];
                        sums[1][c] += b[4 * p + static_cast<size_t>(c)];
                    }
                }
            }
            if (!whole) continue;
            const int pixels = block * block;
            for (int c = 0; c < 3; ++c) {
                means.first.push_back(static_cast<std::uint8_t>((sums[0][c] + pixels / 2) / pixels));
                means.second.push_back(static_cast<std::uint8_t>((sums[1][c] + pixels / 2) / pixels));
            }
            means.first.push_back(255);
            means.second.push_back(255);
        }
    }
    return means;
}

// Whether the blocks agree as the lit check asks, reported as `what`.
bool blocksAgree(const std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>>& means, int block, int tolerance,
                 const char* what) {
    const FrameAgreement agreement = compareFrames(means.first, means.second, tolerance);
    std::fprintf(stderr, "lit peer, %s on %zu blocks of %d x %d pixels: %s\n", what, means.first.size() / 4, block,
                 block, agreement.describe(tolerance).c_str());
    return !means.first.empty() && agreement.within(kLitAgreeingShare) && agreement.largest_difference <= kLitLargest;
}

// The lit peer's first frame of the lap against the engine's: the lit scene on the pixels the peer's ground
// covers, then the finished picture. The peer draws the lap first, as the engine had before its frame, so the
// bloom's luminance has the same history.
std::string litDisagreement(const Recorded& lap) {
    if (!lap.recording.post.failure.empty()) return lap.recording.post.failure;
    if (lap.engine_lit.empty() || lap.engine_picture.empty()) return "the engine's lit scene could not be read";
    PlainGlYardTerrainPeer peer(lap.recording);
    if (!peer.ok()) return "no GL context or no post chain for the lit peer";
    for (size_t i = 0; i <= lap.recording.frames.size(); ++i) peer.frame();
    const PlainGlYardTerrainPeer::Lit lit = peer.readLit();
    const std::vector<std::uint8_t> picture = peer.readPicture();
    if (lit.rgba.size() != lap.engine_lit.size()) return "the lit peer drew no full-size pass";
    writePicture(lap.engine_lit, "yard_flight_plain_lit_engine.png");
    writePicture(lit.rgba, "yard_flight_plain_lit_peer.png");
    writePicture(lap.engine_picture, "yard_flight_plain_picture_engine.png");
    writePicture(picture, "yard_flight_plain_picture_peer.png");
    if (!blocksAgree(blockMeans(lap.engine_lit, lit.rgba, kLitBlock, [&lit](size_t p) { return lit.ground[p]; }),
                     kLitBlock, kLitTolerance, "lit ground"))
        return "the lit peer's ground differs from the engine's";
    if (picture.size() != lap.engine_picture.size() ||
        !blocksAgree(blockMeans(lap.engine_picture, picture, kLitBlock, [](size_t) { return true; }), kLitBlock,
                     kLitTolerance, "finished picture"))
        return "the lit peer's finished picture differs from the engine's";
    return {};
}

// The lap of a scene, recorded once after a lap of warming up on a device of
// its own, and checked against the peer, whose context is made after the
// engine's device is gone.
const Recorded& recordedLap(Scene scene) {
    static std::map<Scene, Recorded> laps;
    auto found = laps.find(scene);
    if (found != laps.end()) return found->second;
    Recorded r;
    {
        YardFrame frame(optionsOf(scene));
        if (frame.ok()) {
            warmUp(frame);
            r.recording = frame.record();
            if (r.recording.draws == 0) r.failure = "the engine drew no chunk or decal";
            if (scene == kFoliage && r.recording.plant_draws == 0) r.failure = "the engine drew no plants";
            if (scene == kFlightPlain) {
                YardFrame::Captured captured = frame.captureLitAndPicture();
                r.engine_lit = std::move(captured.lit);
                r.engine_picture = std::move(captured.picture);
                frame.restartLap();
            }
        } else {
            r.failure = frame.failure();
        }
    }
    if (r.failure.empty()) r.failure = peerDisagreement(r.recording);
    std::fprintf(
        stderr,
        "%s: %zu frames a lap, %llu chunk, plant and decal draws (%llu of plants), %llu triangles, %zu distinct "
        "meshes, %llu other draws%s%s\n",
        nameOf(scene), r.recording.frames.size(), static_cast<unsigned long long>(r.recording.draws),
        static_cast<unsigned long long>(r.recording.plant_draws),
        static_cast<unsigned long long>(r.recording.triangles), r.recording.meshes.size(),
        static_cast<unsigned long long>(r.recording.other_draws), r.failure.empty() ? "" : ": ", r.failure.c_str());
    return laps.emplace(scene, std::move(r)).first->second;
}

// The lit peer's check, made once for every benchmark that times it.
const std::string& litPeerDisagreement(const Recorded& lap) {
    static const std::string disagreement = litDisagreement(lap);
    return disagreement;
}

// The lit peer ready to time once its first frame has matched the engine's: one lap drawn, back at the lap's
// start. None, the benchmark skipped with the reason, where it cannot be.
std::unique_ptr<PlainGlYardTerrainPeer> warmLitPeer(benchmark::State& state, const Recorded& lap) {
    if (!lap.failure.empty()) {
        state.SkipWithError(lap.failure.c_str());
        return nullptr;
    }
    if (const std::string& disagreement = litPeerDisagreement(lap); !disagreement.empty()) {
        state.SkipWithError(disagreement.c_str());
        return nullptr;
    }
    auto peer = std::make_unique<PlainGlYardTerrainPeer>(lap.recording);
    if (!peer->ok()) {
        state.SkipWithError("no GL context for the lit peer");
        return nullptr;
    }
    for (size_t i = 0; i < lap.recording.frames.size(); ++i) peer->frame();
    peer->finish();
    peer->restartLap();
    return peer;
}

// The yard's own blending loop against the lit peer.
void litPeerFrame(benchmark::State& state) {
    const Recorded& lap = recordedLap(kFlightPlain);
    const std::unique_ptr<PlainGlYardTerrainPeer> peer = warmLitPeer(state, lap);
    if (!peer) return;
    for (auto _ : state) peer->frame();
    peer->finish();
    const double frames = static_cast<double>(lap.recording.frames.size());
    state.counters["triangles_per_frame"] = static_cast<double>(lap.recording.triangles) / frames;
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void perFrameCounters(benchmark::State& state, const Recording& recording) {
    const double frames = static_cast<double>(recording.frames.size());
    state.counters["triangles_per_frame"] = static_cast<double>(recording.triangles) / frames;
    state.counters["draws_per_frame"] = static_cast<double>(recording.draws) / frames;
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The engine profiler's GPU time of each pass, in milliseconds; it measures only while it is shown, so this is
// read after the timed frames.
void reportProfiledPasses(YardFrame& frame, benchmark::State& state) {
    RenderProfiler* profiler = frame.graphics()->getRenderProfiler();
    if (!profiler) return;
    profiler->setVisible(true);
    for (unsigned i = 0; i < 2 * RenderProfiler::kMeasureEvery + 1; ++i) frame.frame();
    profiler->setVisible(false);
    for (int pass = 0; pass < RenderProfiler::PS_COUNT; ++pass) {
        const double seconds = profiler->getPassDuration(pass);
        if (seconds > 0.0)
            state.counters[std::string("gpu_") + RenderProfiler::getPassName(pass) + "_ms"] = seconds * 1e3;
    }
}

void engineFrame(benchmark::State& state, Scene scene) {
    // The lap and the peer's check come first.
    const Recorded& lap = recordedLap(scene);
    if (!lap.failure.empty()) {
        state.SkipWithError(lap.failure.c_str());
        return;
    }
    YardFrame frame(optionsOf(scene));
    if (!frame.ok()) {
        state.SkipWithError(frame.failure().c_str());
        return;
    }
    warmUp(frame);
    writeFrame(frame, scene);
    frame.restartLap();
    for (auto _ : state) frame.frame();
    state.counters["open_cache_jobs"] = frame.openCacheJobs();
    perFrameCounters(state, lap.recording);
    reportProfiledPasses(frame, state);
}

// The yard's own blending loop, one lap span by span (see FrameSpanTimer): where the engine's frame spends what
// the lit peer's does not.
void BM_YardFlightPlainSpanTable(benchmark::State& state) {
    YardFrame frame(optionsOf(kFlightPlain));
    if (!frame.ok()) {
        state.SkipWithError(frame.failure().c_str());
        return;
    }
    RenderProfiler* profiler = frame.graphics()->getRenderProfiler();
    FrameSpanTimer timer(frame.device());
    if (!profiler || !timer.ok()) {
        state.SkipWithError("no render profiler or no event query to finish the GPU with");
        return;
    }
    warmUp(frame);
    frame.restartLap();
    profiler->setSpanObserver(&timer);
    for (auto _ : state) {
        timer.frameBegun();
        frame.frame();
        timer.frameEnded();
    }
    profiler->setSpanObserver(nullptr);
    timer.print(
        "the yard's own blending loop at 1280 x 720, each span's own time from a finished GPU to a finished GPU");
    state.counters["span_frame_cpu_ms"] = timer.frameMedianCpuMs();
    for (const auto& [name, ms] : timer.medianCpuMs()) state.counters["cpu_ms " + name] = ms;
}

// The lit peer's lap step by step, as the engine's table times its spans, once its first frame has matched the
// engine's.
void BM_YardFlightPlainLitPlainGlSpanTable(benchmark::State& state) {
    const std::unique_ptr<PlainGlYardTerrainPeer> peer = warmLitPeer(state, recordedLap(kFlightPlain));
    if (!peer) return;
    PlainGlYardTerrainPeer::Spans spans;
    peer->timeSpans(&spans);
    for (auto _ : state) peer->frame();
    peer->timeSpans(nullptr);
    const double frames = static_cast<double>(state.iterations());
    std::fprintf(stderr, "the lit peer's lap, each step from a finished GPU to a finished GPU (mean of %d frames):\n",
                 static_cast<int>(frames));
    std::fprintf(stderr, "  %-44s %9s %9s %9s\n", "step", "ms", "cpu ms", "own cpu");
    const std::pair<const char*, const PlainGlYardTerrainPeer::Step*> steps[] = {{"clear", &spans.clear},
                                                                                 {"chunks", &spans.chunks},
                                                                                 {"light", &spans.light},
                                                                                 {"fog", &spans.fog},
                                                                                 {"bloom", &spans.bloom}};
    for (const auto& [name, step] : steps) {
        std::fprintf(stderr, "  %-44s %9.3f %9.3f %9.3f\n", name, step->wall / frames * 1e3, step->cpu / frames * 1e3,
                     step->own / frames * 1e3);
        state.counters[std::string("cpu_ms ") + name] = step->cpu / frames * 1e3;
    }
}

void peerFrame(benchmark::State& state, Scene scene) {
    const Recorded& lap = recordedLap(scene);
    if (!lap.failure.empty()) {
        state.SkipWithError(lap.failure.c_str());
        return;
    }
    PlainGlYardPeer peer(lap.recording);
    if (!peer.ok()) {
        state.SkipWithError("no GL context for the plain peer");
        return;
    }
    for (size_t i = 0; i < lap.recording.frames.size(); ++i) peer.frame();
    peer.finish();
    for (auto _ : state) peer.frame();
    peer.finish();
    perFrameCounters(state, lap.recording);
}

// The loops' benchmarks run one lap. The GL device rasterises on threads of its own, so the CPU column is the
// whole process's: on a loaded machine the frame's wall time is mostly its wait for a core.
constexpr benchmark::IterationCount kLapIterations = yard_frame::kLapFrames;
// A loop benchmark's settings: one lap, in milliseconds of wall and process time.
void onceALap(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(kLapIterations);
}

void BM_YardFlightEngine(benchmark::State& state) { engineFrame(state, kFlight); }
void BM_YardFlightPlainGl(benchmark::State& state) { peerFrame(state, kFlight); }
void BM_YardFlightPlainEngine(benchmark::State& state) { engineFrame(state, kFlightPlain); }
void BM_YardFlightPlainPlainGl(benchmark::State& state) { peerFrame(state, kFlightPlain); }
void BM_YardFlightPlainLitPlainGl(benchmark::State& state) { litPeerFrame(state); }
void BM_YardFoliageFlightEngine(benchmark::State& state) { engineFrame(state, kFoliage); }
void BM_YardFoliageFlightPlainGl(benchmark::State& state) { peerFrame(state, kFoliage); }
void BM_YardDecalFrameEngine(benchmark::State& state) { engineFrame(state, kDecals); }
void BM_YardDecalFramePlainGl(benchmark::State& state) { peerFrame(state, kDecals); }

BENCHMARK(BM_YardFlightEngine)->Apply(onceALap);
BENCHMARK(BM_YardFlightPlainGl)->Apply(onceALap);
BENCHMARK(BM_YardFlightPlainEngine)->Apply(onceALap);
BENCHMARK(BM_YardFlightPlainPlainGl)->Apply(onceALap);
BENCHMARK(BM_YardFlightPlainSpanTable)->Apply(onceALap);
BENCHMARK(BM_YardFlightPlainLitPlainGlSpanTable)->Apply(onceALap);
BENCHMARK(BM_YardFlightPlainLitPlainGl)->Apply(onceALap);
BENCHMARK(BM_YardFoliageFlightEngine)->Apply(onceALap);
BENCHMARK(BM_YardFoliageFlightPlainGl)->Apply(onceALap);
BENCHMARK(BM_YardDecalFrameEngine)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_YardDecalFramePlainGl)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace
