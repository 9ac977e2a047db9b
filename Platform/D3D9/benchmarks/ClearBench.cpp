// The software device's Clear of a 1280x720 frame against std::fill_n of the
// same buffers: the colour target alone, and colour with depth and stencil.
#include <benchmark/benchmark.h>

#include <d3d9.h>
#include <d3d9_platform.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace {

constexpr UINT kWidth = 1280;
constexpr UINT kHeight = 720;

LRESULT CALLBACK plainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// A windowed device with a 1280x720 back buffer and a D24S8 depth buffer.
class Device {
public:
    Device() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = plainProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "ClearBenchClass";
        RegisterClassA(&wc);
        window_ = CreateWindowExA(0, "ClearBenchClass", "", WS_POPUP, 0, 0, kWidth, kHeight, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
        if (!window_ || Direct3DCreate9Ex(D3D_SDK_VERSION, &d3d_) != D3D_OK) return;
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = kWidth;
        pp.BackBufferHeight = kHeight;
        pp.BackBufferFormat = D3DFMT_A8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = window_;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        if (d3d_->CreateDeviceEx(0, D3DDEVTYPE_HAL, window_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, nullptr,
                                 &device_) != D3D_OK)
            device_ = nullptr;
    }
    ~Device() {
        if (device_) device_->Release();
        if (d3d_) d3d_->Release();
        if (window_) DestroyWindow(window_);
        UnregisterClassA("ClearBenchClass", GetModuleHandleA(nullptr));
    }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    IDirect3DDevice9Ex* get() const { return device_; }

private:
    HWND window_ = nullptr;
    IDirect3D9Ex* d3d_ = nullptr;
    IDirect3DDevice9Ex* device_ = nullptr;
};

double secondsOf(auto&& work) {
    const auto t0 = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Arg 0: colour target only; 1: colour, depth and stencil.
void BM_ClearVsFillN(benchmark::State& state) {
    const bool withDepth = state.range(0) != 0;
    Device device;
    if (!device.get()) {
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
        const double t = secondsOf([&] { device.get()->Clear(0, nullptr, flags, 0xFF000000u | shade, 1.0f, 0); });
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
