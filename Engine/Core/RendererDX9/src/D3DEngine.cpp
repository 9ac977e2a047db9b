/*
 * Brings a Direct3D 9Ex device up, resets it and takes it down. initialize() creates the Direct3D
 * object, works out behaviour flags, depth format and presentation parameters from what the
 * adapter supports, creates the device into the global main_d3d_dev_, then makes the shared line
 * and event query. reset() reuses the stored mD3dPP and remakes those two objects around the
 * device's Reset. The two GPU idle calls share the one query, so they do their work only between a
 * finished initialize() and release().
 */
#include "RendererDX9/D3DEngine.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "Kernel/Log.h"
#include "Renderer/RenderCheck.h"

IDirect3DDevice9Ex* main_d3d_dev_ = nullptr;

namespace {
CD3DEngine* g_engine = nullptr;

// Takes the pointer by reference so that it is null afterwards: a second release does nothing, and
// the null check on mLine in Initialize2D() passes after a reset.
template <class T>
void releaseObject(T*& object) {
    if (object) {
        object->Release();
        object = nullptr;
    }
}
}  // namespace

CD3DEngine::CD3DEngine(RendererXBox* renderer) : renderer_(renderer) {
    // The array has no initializer in the class, so this makes the description an empty string
    // until initialize() fills it.
    std::memset(adapter_description_, 0, sizeof adapter_description_);
    g_engine = this;
}

CD3DEngine::~CD3DEngine() {
    // Another engine may have registered itself since; deleting the older one must not clear the
    // newer one's pointer.
    if (g_engine == this) g_engine = nullptr;
}

CD3DEngine* CD3DEngine::getInstance() { return g_engine; }

void CD3DEngine::blackFrame() {
    HR(main_d3d_dev_->BeginScene());
    HR(main_d3d_dev_->Clear(0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0));
    HR(main_d3d_dev_->EndScene());
    HR(main_d3d_dev_->Present(NULL, NULL, NULL, NULL));
}

// Runs once per engine: a Direct3D object left by an earlier call, even one that stopped half way,
// makes the next call return E_FAIL until release() has cleared it.
HRESULT CD3DEngine::initialize(D3DDEVTYPE type, HWND hwnd, RECT screen, bool multithreaded, bool fullscreen,
                               bool vsync) {
    LOG_ASSERT(Log::GFX, d3d_object_ == NULL, "d3d_object_ == NULL");
    if (d3d_object_ != NULL) return E_FAIL;
    const UINT AdapterToUse = D3DADAPTER_DEFAULT;
    const D3DDEVTYPE DeviceType = type;

    Direct3DCreate9Ex(D3D_SDK_VERSION, &d3d_object_);
    SAFE_RETURN(NOT_NULL(d3d_object_));

    D3DADAPTER_IDENTIFIER9 identifier;
    for (UINT adapter = 0; adapter < d3d_object_->GetAdapterCount(); ++adapter) {
        if (SUCCEEDED(d3d_object_->GetAdapterIdentifier(adapter, 0, &identifier))) {
            std::snprintf(adapter_description_, sizeof adapter_description_, "%s", identifier.Description);
        }
    }
    // Written after the loop so that the default adapter, on which the device is created, replaces
    // what the loop left. If it gives no identifier, the text of the last adapter that answered
    // stays.
    if (SUCCEEDED(d3d_object_->GetAdapterIdentifier(AdapterToUse, 0, &identifier))) {
        std::snprintf(adapter_description_, sizeof adapter_description_, "%s", identifier.Description);
    }

    screen_rect_ = screen;
    default_width_ = screen.right - screen.left;
    default_height_ = screen.bottom - screen.top;
    SAFE_RETURN(NOT_NULL(main_hwnd_ = hwnd));

    D3DDISPLAYMODE mode{};
    HR(d3d_object_->GetAdapterDisplayMode(AdapterToUse, &mode));
    // The last argument asks about windowed use, hence the negation.
    SAFE_RETURN(d3d_object_->CheckDeviceType(AdapterToUse, DeviceType, mode.Format, mode.Format, !fullscreen));
    SAFE_RETURN(d3d_object_->GetDeviceCaps(AdapterToUse, DeviceType, &mCaps));

    if ((mCaps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) && DeviceType == D3DDEVTYPE_HAL) {
        mDevBehaviorFlags |= D3DCREATE_HARDWARE_VERTEXPROCESSING;
    } else {
        mDevBehaviorFlags |= D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    }
    // A pure device requires hardware vertex processing, so this test must follow the choice
    // above. On a pure device many of the Get calls for device state fail, so code has to keep its
    // own copy of such state.
    if ((mCaps.DevCaps & D3DDEVCAPS_PUREDEVICE) && (mDevBehaviorFlags & D3DCREATE_HARDWARE_VERTEXPROCESSING)) {
        mDevBehaviorFlags |= D3DCREATE_PUREDEVICE;
    }

    const D3DFORMAT depthCandidates[] = {static_cast<D3DFORMAT>(MAKEFOURCC('D', 'F', '3', '2')),
                                         static_cast<D3DFORMAT>(MAKEFOURCC('D', 'F', '2', '4')), D3DFMT_D32,
                                         D3DFMT_D24S8, D3DFMT_D16};
    mDepthFormat = D3DFMT_UNKNOWN;
    // The first format accepted wins, so the array is in order of preference: where neither FOURCC
    // format is supported but D32 and D24S8 both are, D32 is taken.
    for (D3DFORMAT candidate : depthCandidates) {
        if (SUCCEEDED(d3d_object_->CheckDeviceFormat(AdapterToUse, DeviceType, mode.Format, D3DUSAGE_DEPTHSTENCIL,
                                                     D3DRTYPE_TEXTURE, candidate))) {
            mDepthFormat = candidate;
            break;
        }
    }
    // D3DFMT_UNKNOWN is zero, so the check catches an adapter that took none of the candidates.
    SAFE_RETURN(CHECK_BOOL(mDepthFormat));

    std::memset(&mD3dPP, 0, sizeof mD3dPP);
    mD3dPP.BackBufferCount = 1;
    mD3dPP.MultiSampleType = D3DMULTISAMPLE_NONE;
    mD3dPP.MultiSampleQuality = 0;
    mD3dPP.SwapEffect = D3DSWAPEFFECT_DISCARD;
    mD3dPP.hDeviceWindow = main_hwnd_;
    mD3dPP.EnableAutoDepthStencil = TRUE;
    mD3dPP.AutoDepthStencilFormat = mDepthFormat;
    mD3dPP.Flags = 0;
    if (fullscreen) {
        mD3dPP.BackBufferWidth = static_cast<UINT>(default_width_);
        mD3dPP.BackBufferHeight = static_cast<UINT>(default_height_);
        mD3dPP.BackBufferFormat = D3DFMT_X8R8G8B8;
        mD3dPP.Windowed = FALSE;
        mD3dPP.FullScreen_RefreshRateInHz = mode.RefreshRate;
    } else {
        mD3dPP.BackBufferWidth = static_cast<UINT>(screen.right - screen.left);
        mD3dPP.BackBufferHeight = static_cast<UINT>(screen.bottom - screen.top);
        mD3dPP.BackBufferFormat = D3DFMT_A8R8G8B8;
        mD3dPP.Windowed = TRUE;
        // Direct3D requires a zero refresh rate for a windowed device.
        mD3dPP.FullScreen_RefreshRateInHz = 0;
    }
    mD3dPP.PresentationInterval = vsync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;

    // Without this flag Direct3D 9 switches the calling thread's FPU to single precision, and
    // double arithmetic elsewhere on the thread loses digits.
    mDevBehaviorFlags |= D3DCREATE_FPU_PRESERVE;
    if (multithreaded) mDevBehaviorFlags |= D3DCREATE_MULTITHREADED;

    // CreateDeviceEx wants this description for a fullscreen device and null for a windowed one.
    // Its size, rate and format must agree with mD3dPP, so they are copied from there.
    D3DDISPLAYMODEEX dm{};
    dm.Size = sizeof dm;
    dm.Width = mD3dPP.BackBufferWidth;
    dm.Height = mD3dPP.BackBufferHeight;
    dm.RefreshRate = mD3dPP.FullScreen_RefreshRateInHz;
    dm.Format = mD3dPP.BackBufferFormat;
    dm.ScanLineOrdering = D3DSCANLINEORDERING_UNKNOWN;
    // The check's report quotes this call's text as written, so the formatter leaves it alone.
    // clang-format off
    SAFE_RETURN(d3d_object_->CreateDeviceEx( AdapterToUse, DeviceType, main_hwnd_, mDevBehaviorFlags, &mD3dPP, fullscreen? &dm : NULL, &(IDirect3DDevice9Ex*&)main_d3d_dev_));
    // clang-format on
    SAFE_RETURN(NOT_NULL(main_d3d_dev_));
    created_device_ = true;

    // The format for depth textures that shaders read.
    const D3DFORMAT readableCandidates[] = {static_cast<D3DFORMAT>(MAKEFOURCC('I', 'N', 'T', 'Z')),
                                            static_cast<D3DFORMAT>(MAKEFOURCC('D', 'F', '3', '2')),
                                            static_cast<D3DFORMAT>(MAKEFOURCC('D', 'F', '2', '4')),
                                            D3DFMT_D32,
                                            D3DFMT_D24S8,
                                            D3DFMT_D16};
    // The member is used a second time: the automatic depth buffer's format lives on in
    // mD3dPP.AutoDepthStencilFormat. This list contains all the earlier candidates and asks the
    // same question, so it finds a format whenever the first search did.
    mDepthFormat = D3DFMT_UNKNOWN;
    for (D3DFORMAT candidate : readableCandidates) {
        if (SUCCEEDED(d3d_object_->CheckDeviceFormat(AdapterToUse, DeviceType, mode.Format, D3DUSAGE_DEPTHSTENCIL,
                                                     D3DRTYPE_TEXTURE, candidate))) {
            mDepthFormat = candidate;
            break;
        }
    }

    blackFrame();
    HR(main_d3d_dev_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL));
    SAFE_RETURN(Initialize2D());
    HR(main_d3d_dev_->CreateQuery(D3DQUERYTYPE_EVENT, &mQuery));
    blackFrame();
    return S_OK;
}

HRESULT CD3DEngine::Initialize2D() {
    SAFE_RETURN(IS_NULL(mLine));
    SAFE_RETURN(D3DXCreateLine(main_d3d_dev_, &mLine));
    SAFE_RETURN(mLine->SetAntialias(true));
    return S_OK;
}

// If Reset fails, the line and the query stay null: waitUntilGPUIdle() then returns at once and
// isGPUIdle() answers false until a later reset succeeds.
HRESULT CD3DEngine::reset() {
    releaseObject(mLine);
    releaseObject(mQuery);
    if (!main_d3d_dev_) return E_FAIL;
    const HRESULT hr = main_d3d_dev_->Reset(&mD3dPP);
    if (FAILED(hr)) return hr;
    SAFE_RETURN(Initialize2D());
    HR(main_d3d_dev_->CreateQuery(D3DQUERYTYPE_EVENT, &mQuery));
    return S_OK;
}

void CD3DEngine::release() {
    releaseObject(mLine);
    releaseObject(mQuery);
    std::memset(&mD3dPP, 0, sizeof mD3dPP);
    // Only the device this engine made: an engine that never started leaves another one's device alone.
    if (created_device_ && main_d3d_dev_) {
        // A bound texture is kept alive by the device's own reference, so the stages are emptied
        // before the device goes.
        for (DWORD stage = 0; stage < 10; ++stage) main_d3d_dev_->SetTexture(stage, NULL);
        // Slot 0 cannot be emptied; the device lets go of its targets on release.
        main_d3d_dev_->SetRenderTarget(0, NULL);
        main_d3d_dev_->Release();
        main_d3d_dev_ = nullptr;
    }
    created_device_ = false;
    releaseObject(d3d_object_);
}

// The event is queued behind all work submitted so far, and GetData answers S_FALSE until the GPU
// reaches it. The flush flag sends the queued commands on; without it the loop could wait for an
// event the GPU never received. The wait keeps the CPU busy.
void CD3DEngine::waitUntilGPUIdle() {
    if (!mQuery) return;
    mQuery->Issue(D3DISSUE_END);
    // A lost device answers with an error, not S_FALSE, so the loop ends.
    while (mQuery->GetData(NULL, 0, D3DGETDATA_FLUSH) == S_FALSE) {
    }
}

// Asks once instead of waiting. Each call issues a new event, so the answer covers work submitted
// up to this call, and an error from GetData counts as idle.
bool CD3DEngine::isGPUIdle() {
    if (!mQuery) return false;
    mQuery->Issue(D3DISSUE_END);
    return mQuery->GetData(NULL, 0, D3DGETDATA_FLUSH) != S_FALSE;
}

HRESULT CD3DEngine::testCooperativeLevel() {
    if (!main_d3d_dev_) return D3DERR_INVALIDCALL;
    return main_d3d_dev_->TestCooperativeLevel();
}

// For example, 1.0f becomes 0x3C00.
uint16_t CD3DEngine::floatToHalf(float value) {
    D3DXFLOAT16 half;
    D3DXFloat32To16Array(&half, &value, 1);
    return half.value;
}

void CD3DEngine::halfToFloatArray(const uint16_t* halves, float* floats, unsigned count) {
    // The cast below steps through the uint16_t array as D3DXFLOAT16 elements, which works only
    // while both have the same size.
    static_assert(sizeof(D3DXFLOAT16) == sizeof(uint16_t));
    D3DXFloat16To32Array(floats, reinterpret_cast<const D3DXFLOAT16*>(halves), count);
}
