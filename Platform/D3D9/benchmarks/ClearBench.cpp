// The software device's Clear of a 1280x720 frame against std::fill_n of the
// same buffers: the colour target alone, and colour with depth and stencil.
#include <benchmark/benchmark.h>

#include <d3d9.h>
#include <d3d9_platform.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "DeviceTestSupport.h"

namespace {

constexpr UINT kWidth = 1280;
constexpr UINT kHeight = 720;

double secondsOf(auto&& work) {
    const auto t0 = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Arg 0: colour target only; 1: colour, depth and stencil.
void BM_ClearVsFillN(benchmark::State& state) {
    const bool withDepth = state.range(0) != 0;
    platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Reference);
    TestDevice device("ClearBenchClass", kWidth, kHeight);
    platform::d3d9::clearDeviceKind();
    if (!device.device()) {
        state.SkipWithError("no device");
        return;
    }
    const DWORD flags = withDepth ? (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL) : D3DCLEAR_TARGET;
    // The peer fills buffers of the device's own layout: 32-bit colour, a
    // float depth and a stencil byte per pixel.
    const std::size_t pixels = static_cast<std::size_t>(kWidth) * kHeight;
    std::vector<uint32_t> color(pixels);
    std::vector<float> depth(withDepth ? pixels : 0);
    std::vector<uint8_t> stencil(withDepth ? pixels : 0);
    double engine = 0, peer = 0;
    uint32_t shade = 0;
    for (auto _ : state) {
        ++shade;
        const double t = secondsOf([&] { device.device()->Clear(0, nullptr, flags, 0xFF000000u | shade, 1.0f, 0); });
        state.SetIterationTime(t);
        engine += t;
        peer += secondsOf([&] {
            std::fill_n(color.data(), pixels, 0xFF000000u | shade);
            if (withDepth) {
                std::fill_n(depth.data(), pixels, 1.0f);
                std::fill_n(stencil.data(), pixels, uint8_t{0});
            }
            benchmark::DoNotOptimize(color.data());
            benchmark::DoNotOptimize(depth.data());
            benchmark::DoNotOptimize(stencil.data());
        });
    }
    const double per = 1e3 / static_cast<double>(state.iterations());
    state.counters["engine_ms"] = engine * per;
    state.counters["fill_n_ms"] = peer * per;
    state.counters["vs_fill_n"] = peer / engine;
}
BENCHMARK(BM_ClearVsFillN)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
