// What most device tests and the benchmarks start from: a hidden window, the
// Direct3D object and a windowed device on it with an automatic D24S8 depth
// surface. The three go when the object does, device first.
#pragma once

#include <d3d9.h>
#include <d3d9_platform.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

// The two pre-transformed vertices the raster tests draw: a screen position with
// a colour, and the same with one texture coordinate pair; each with the
// declaration that reads it.
struct ColouredScreenVertex {
    float x, y, z, rhw;
    DWORD colour;
};
inline constexpr D3DVERTEXELEMENT9 kColouredScreenVertexElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
    {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    D3DDECL_END()};

struct TexturedScreenVertex {
    float x, y, z, rhw;
    DWORD colour;
    float u, v;
};
inline constexpr D3DVERTEXELEMENT9 kTexturedScreenVertexElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
    {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 20, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END()};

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

// A write-only vertex buffer in the default pool holding the bytes; null, with nothing left behind, where the
// device refuses the buffer or its lock. The caller releases it.
inline IDirect3DVertexBuffer9* filledVertexBuffer(IDirect3DDevice9* device, const void* data, UINT bytes) {
    IDirect3DVertexBuffer9* vb = nullptr;
    if (device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vb, nullptr) != D3D_OK || !vb) {
        return nullptr;
    }
    void* p = nullptr;
    if (vb->Lock(0, 0, &p, 0) != D3D_OK) {
        vb->Release();
        return nullptr;
    }
    std::memcpy(p, data, bytes);
    if (vb->Unlock() != D3D_OK) {
        vb->Release();
        return nullptr;
    }
    return vb;
}

class TestDevice {
public:
    TestDevice(const std::string& className, UINT width, UINT height, DWORD extraFlags = 0) : class_name_(className) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = class_name_.c_str();
        RegisterClassA(&wc);
        window_ = CreateWindowExA(0, class_name_.c_str(), "", WS_POPUP, 0, 0, static_cast<int>(width),
                                  static_cast<int>(height), nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        if (!window_ || FAILED(Direct3DCreate9Ex(D3D_SDK_VERSION, &d3d_))) return;
        D3DPRESENT_PARAMETERS pp = windowedParameters(window_, width, height);
        if (FAILED(d3d_->CreateDeviceEx(0, D3DDEVTYPE_HAL, window_, D3DCREATE_HARDWARE_VERTEXPROCESSING | extraFlags,
                                        &pp, nullptr, &device_))) {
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

// A raster test's device of size x size with one vertex declaration, the back
// buffer and depth surface at hand, and a vertex buffer refilled per draw.
// Every object it made is released on close, and the device leaves no live
// object behind.
template <typename Vertex>
class RasterTestFixture {
protected:
    bool openDevice(const std::string& className, UINT size, const D3DVERTEXELEMENT9* elements) {
        baseline_ = platform::d3d9::liveObjectCount();
        size_ = size;
        platform::d3d9::setAdapterConfig(platform::d3d9::defaultAdapterConfig());
        platform::d3d9::clearFailures();
        target_.emplace(className, size, size);
        device_ = target_->device();
        return device_ && device_->CreateVertexDeclaration(elements, &declaration_) == D3D_OK &&
               device_->GetRenderTarget(0, &back_) == D3D_OK && device_->GetDepthStencilSurface(&depth_) == D3D_OK;
    }
    // Returns whether every object the device made is gone.
    bool closeDevice() {
        for (IUnknown** held : {reinterpret_cast<IUnknown**>(&vertices_), reinterpret_cast<IUnknown**>(&declaration_),
                                reinterpret_cast<IUnknown**>(&back_), reinterpret_cast<IUnknown**>(&depth_)}) {
            if (*held) (*held)->Release();
            *held = nullptr;
        }
        device_ = nullptr;
        target_.reset();
        platform::d3d9::clearFailures();
        return platform::d3d9::liveObjectCount() == baseline_;
    }

    // Black, no culling, no depth test, no blending.
    void clearPlain(DWORD colour = 0xFF000000u) {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, colour, 1.f, 0);
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    }
    // Additive blending on a black target, so that a pixel's value counts how often it was drawn.
    void countLayers() {
        clearPlain();
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    }

    // Returns whether the buffer was made and the draw accepted.
    bool drawVertices(D3DPRIMITIVETYPE type, const std::vector<Vertex>& vertices, UINT primitives) {
        if (vertices_) vertices_->Release();
        vertices_ = nullptr;
        const UINT bytes = static_cast<UINT>(vertices.size() * sizeof(Vertex));
        void* p = nullptr;
        if (device_->CreateVertexBuffer(bytes, 0, 0, D3DPOOL_DEFAULT, &vertices_, nullptr) != D3D_OK ||
            vertices_->Lock(0, 0, &p, 0) != D3D_OK) {
            return false;
        }
        std::memcpy(p, vertices.data(), bytes);
        vertices_->Unlock();
        device_->BeginScene();
        device_->SetVertexDeclaration(declaration_);
        device_->SetStreamSource(0, vertices_, 0, sizeof(Vertex));
        const bool drawn = device_->DrawPrimitive(type, 0, primitives) == D3D_OK;
        device_->EndScene();
        return drawn;
    }

    size_t baseline_ = 0;
    UINT size_ = 0;
    std::optional<TestDevice> target_;
    IDirect3DDevice9Ex* device_ = nullptr;
    IDirect3DVertexDeclaration9* declaration_ = nullptr;
    IDirect3DVertexBuffer9* vertices_ = nullptr;
    IDirect3DSurface9* back_ = nullptr;
    IDirect3DSurface9* depth_ = nullptr;
};
