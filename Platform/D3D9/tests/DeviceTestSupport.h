// What most device tests and the benchmarks start from: a hidden window, the
// Direct3D object and a windowed device on it with an automatic D24S8 depth
// surface. The three go when the object does, device first.
#pragma once

#include <d3d9.h>

#include <string>

inline D3DPRESENT_PARAMETERS windowedParameters(HWND window, UINT width, UINT height) {
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return pp;
}

class TestDevice {
public:
    TestDevice(const std::string& className, UINT width, UINT height) : class_name_(className) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = class_name_.c_str();
        RegisterClassA(&wc);
        window_ = CreateWindowExA(0, class_name_.c_str(), "", WS_POPUP, 0, 0, static_cast<int>(width),
                                  static_cast<int>(height), nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        if (!window_ || FAILED(Direct3DCreate9Ex(D3D_SDK_VERSION, &d3d_))) return;
        D3DPRESENT_PARAMETERS pp = windowedParameters(window_, width, height);
        if (FAILED(d3d_->CreateDeviceEx(0, D3DDEVTYPE_HAL, window_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, nullptr,
                                        &device_))) {
            device_ = nullptr;
        }
    }
    ~TestDevice() {
        if (device_) device_->Release();
        if (d3d_) d3d_->Release();
        if (window_) DestroyWindow(window_);
        UnregisterClassA(class_name_.c_str(), GetModuleHandleA(nullptr));
    }
    TestDevice(const TestDevice&) = delete;
    TestDevice& operator=(const TestDevice&) = delete;

    IDirect3DDevice9Ex* device() const { return device_; }
    IDirect3D9Ex* d3d() const { return d3d_; }
    HWND window() const { return window_; }

private:
    std::string class_name_;
    HWND window_ = nullptr;
    IDirect3D9Ex* d3d_ = nullptr;
    IDirect3DDevice9Ex* device_ = nullptr;
};
