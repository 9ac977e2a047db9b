// Owns the Direct3D 9Ex object and the process's one device: chooses the
// device's behaviour and presentation parameters, keeps its capabilities,
// depth formats and adapter description, and holds the shared line object
// and an event query for waiting on the GPU.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include <cstdint>

class RendererXBox;

// The one device of the process; null until created.
extern IDirect3DDevice9Ex* main_d3d_dev_;

class CD3DEngine {
public:
    explicit CD3DEngine(RendererXBox* renderer);
    virtual ~CD3DEngine();
    CD3DEngine(const CD3DEngine&) = delete;
    CD3DEngine& operator=(const CD3DEngine&) = delete;

    // The engine created last and not yet deleted.
    static CD3DEngine* getInstance();

    HRESULT initialize(D3DDEVTYPE type, HWND window, RECT screen, bool multithreaded, bool fullscreen, bool vsync);
    HRESULT Initialize2D();
    HRESULT reset();
    void release();

    void waitUntilGPUIdle();
    bool isGPUIdle();
    HRESULT testCooperativeLevel();

    D3DFORMAT getDepthFormat() const { return mDepthFormat; }
    const char* getAdapterDescription() const { return adapter_description_; }
    bool isSuspended() const { return suspended_; }
    void setSuspended() { suspended_ = true; }
    void clearSuspended() { suspended_ = false; }

    RendererXBox* getRenderer() const { return renderer_; }
    const RECT& getScreenRect() const { return screen_rect_; }
    ID3DXLine* getLine() const { return mLine; }
    const D3DPRESENT_PARAMETERS& getPresentParameters() const { return mD3dPP; }
    DWORD getBehaviorFlags() const { return mDevBehaviorFlags; }
    const D3DCAPS9& getCaps() const { return mCaps; }
    D3DFORMAT getAutoDepthFormat() const { return mD3dPP.AutoDepthStencilFormat; }
    IDirect3DQuery9* getEventQuery() const { return mQuery; }

    static uint16_t floatToHalf(float value);
    static void halfToFloatArray(const uint16_t* halves, float* floats, unsigned count);

private:
    void blackFrame();

    IDirect3D9Ex* d3d_object_ = nullptr;
    RendererXBox* renderer_;
    HWND main_hwnd_ = nullptr;
    RECT screen_rect_{0, 0, 0, 0};
    D3DCAPS9 mCaps{};
    ID3DXLine* mLine = nullptr;
    DWORD mDevBehaviorFlags = 0;
    D3DPRESENT_PARAMETERS mD3dPP{};
    D3DFORMAT mDepthFormat = D3DFMT_UNKNOWN;
    IDirect3DQuery9* mQuery = nullptr;
    bool suspended_ = false;
    // Set once CreateDeviceEx gave this engine the process's device.
    bool created_device_ = false;
    char adapter_description_[512];
    int default_width_ = 1280;
    int default_height_ = 720;
};
