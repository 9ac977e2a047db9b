/*
 * Implements the Direct3D 9 device object: it checks call arguments, holds the bound state, clears
 * surfaces in memory and turns draws into records for rasterize. Parameters accepted by validate
 * go to build, which makes the back buffer and depth surface and restores the default state; set
 * calls then change that state and raise version counters that tell caches it moved. A draw needs
 * an open scene, a declaration and its streams; once checked it is rasterised, counted and, if
 * wanted, logged in a ring. Calls share one re-entrant lock. The cooperation state goes from Ok to
 * Lost to NotReset, and only build brings it back to Ok.
 */
#include "D3D9Internal.h"

#include "D3D9FrameWriter.h"

#include <platform_settings.h>
#include "win32/window_display.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace platform {
namespace d3d9 {

// The guard is declared in the calling method's own scope, so the lock stays held until that
// method returns. An injected failure leaves before the arguments are looked at, so output
// pointers are then untouched. Methods that call other public methods, as DrawPrimitiveUP does,
// take the lock again and pass this point once more for the inner call.
#define DEVICE_CALL(name)                            \
    std::lock_guard<DeviceLock> guard_(stateLock()); \
    D3D9_COUNT_CALL(name);                           \
    if (HRESULT injected_ = injectedFailure(name); FAILED(injected_)) return injected_

// The record limit is at least 1 because the log takes its slots modulo that number; a setting of
// 0 would divide by zero. No surface exists after construction: those come with build.
DeviceImpl::DeviceImpl(const AdapterConfig& config, bool ex, HWND focusWindow, DWORD behaviorFlags)
    : recordLimit_(static_cast<size_t>(std::max(1, settingInt("D3D9_RECORD_LIMIT", 4096)))),
      config_(config),
      ex_(ex),
      focusWindow_(focusWindow),
      behaviorFlags_(behaviorFlags) {}

DeviceImpl::~DeviceImpl() {
    // Every frame handed to the writer is on disk before the device is gone; its thread needs no device lock.
    frameWriter_.reset();
    // Taken only after the writer is gone, and held while bindings, surfaces and children are let
    // go, so another thread under the lock never meets a half-emptied device.
    std::lock_guard<DeviceLock> guard(stateLock());
    unbindAll();
    if (backBuffer_) backBuffer_->Release();
    if (autoDepth_) autoDepth_->Release();
    backBuffer_ = autoDepth_ = nullptr;
    // Children can outlive the device in the application's hands. Detaching cuts their way back to
    // it, which is why StateBlockImpl tests device() for null before it uses it.
    for (DeviceChild* child : children_) child->detach();
    children_.clear();
    // Detached, it goes without asking the device anything.
    dropUpVertices();
}

// Gives up the device's own reference to the buffer behind DrawPrimitiveUP. The pointer is nulled,
// so a second call does nothing and the next DrawPrimitiveUP makes a new buffer.
void DeviceImpl::dropUpVertices() {
    if (upVertices_) upVertices_->Release();
    upVertices_ = nullptr;
}

// Refuses bad presentation parameters first, then fills in what the caller left open: size, format
// and buffer count. As it writes into pp, Reset and ResetEx hand it a copy, and a refusal leaves
// the caller's struct as it was. build relies on values that have passed here.
HRESULT DeviceImpl::validate(D3DPRESENT_PARAMETERS* pp, const D3DDISPLAYMODEEX* fullscreenMode) const {
    if (!pp) return D3DERR_INVALIDCALL;
    if (pp->BackBufferCount > 3) return D3DERR_INVALIDCALL;
    if (pp->SwapEffect < D3DSWAPEFFECT_DISCARD || pp->SwapEffect > D3DSWAPEFFECT_FLIPEX) return D3DERR_INVALIDCALL;
    // The order of the two tests picks the error: multisampling with a flip or copy swap effect is
    // an invalid call, while with D3DSWAPEFFECT_DISCARD it is a valid wish that this device cannot
    // grant.
    if (pp->MultiSampleType != D3DMULTISAMPLE_NONE && pp->SwapEffect != D3DSWAPEFFECT_DISCARD) {
        return D3DERR_INVALIDCALL;
    }
    if (pp->MultiSampleType != D3DMULTISAMPLE_NONE) return D3DERR_NOTAVAILABLE;
    const UINT interval = pp->PresentationInterval;
    if (interval != D3DPRESENT_INTERVAL_DEFAULT && interval != D3DPRESENT_INTERVAL_ONE &&
        interval != D3DPRESENT_INTERVAL_IMMEDIATE) {
        return D3DERR_INVALIDCALL;
    }
    // A device window is optional; the focus window given at construction stands in for it, and
    // build makes the same choice.
    HWND window = pp->hDeviceWindow ? pp->hDeviceWindow : focusWindow_;
    if (!window || !IsWindow(window)) return D3DERR_INVALIDCALL;
    if (pp->EnableAutoDepthStencil && !formatListed(config_.depthSurfaceFormats, pp->AutoDepthStencilFormat)) {
        return D3DERR_INVALIDCALL;
    }
    if (pp->Windowed) {
        // A windowed device runs at the desktop's rate, so a refresh rate of its own is refused,
        // as is a full-screen mode on a 9Ex device.
        if (pp->FullScreen_RefreshRateInHz != 0 || (ex_ && fullscreenMode)) return D3DERR_INVALIDCALL;
        if (pp->BackBufferFormat != D3DFMT_UNKNOWN && pp->BackBufferFormat != D3DFMT_A8R8G8B8 &&
            pp->BackBufferFormat != D3DFMT_X8R8G8B8) {
            return D3DERR_INVALIDCALL;
        }
    } else {
        // Full screen has no client area or desktop format to fall back on, so size and format
        // must be given, where a windowed device may leave them at 0 and D3DFMT_UNKNOWN.
        if (pp->BackBufferWidth == 0 || pp->BackBufferHeight == 0) return D3DERR_INVALIDCALL;
        if (pp->BackBufferFormat != D3DFMT_A8R8G8B8 && pp->BackBufferFormat != D3DFMT_X8R8G8B8) {
            return D3DERR_INVALIDCALL;
        }
        if (ex_) {
            // A full-screen 9Ex device needs the mode, and it must agree.
            if (!fullscreenMode || fullscreenMode->Width != pp->BackBufferWidth ||
                fullscreenMode->Height != pp->BackBufferHeight ||
                fullscreenMode->RefreshRate != pp->FullScreen_RefreshRateInHz) {
                return D3DERR_INVALIDCALL;
            }
        }
        // A rate of 0 leaves the choice to the device; another value must be the one rate the
        // adapter is configured with.
        if (pp->FullScreen_RefreshRateInHz != 0 && pp->FullScreen_RefreshRateInHz != config_.refreshRate) {
            return D3DERR_INVALIDCALL;
        }
    }
    // The two sides are filled in separately: a width of 0 and a height of 600 on a client area of
    // 800 by 500 give 800 by 600. The lower bound of 1 covers a minimised window, whose client
    // area is empty.
    if (pp->Windowed && (pp->BackBufferWidth == 0 || pp->BackBufferHeight == 0)) {
        RECT client{};
        GetClientRect(window, &client);
        if (pp->BackBufferWidth == 0) pp->BackBufferWidth = static_cast<UINT>(std::max<LONG>(1, client.right));
        if (pp->BackBufferHeight == 0) pp->BackBufferHeight = static_cast<UINT>(std::max<LONG>(1, client.bottom));
    }
    if (pp->BackBufferFormat == D3DFMT_UNKNOWN) pp->BackBufferFormat = D3DFMT_X8R8G8B8;
    if (pp->BackBufferCount == 0) pp->BackBufferCount = 1;
    // Tested after the defaults are in, so that a size taken from the window is held to the limit
    // as well.
    if (pp->BackBufferWidth > 8192 || pp->BackBufferHeight > 8192) return D3DERR_INVALIDCALL;
    return D3D_OK;
}

// Replaces the swap chain surfaces and puts the device into its starting state, at creation and
// after a reset alike. The steps depend on one another: pp_ is set before defaultStates, which
// reads EnableAutoDepthStencil from it, and target 0 is bound before fullViewport, which takes its
// size. The parameters must have passed validate.
HRESULT DeviceImpl::build(const D3DPRESENT_PARAMETERS& pp) {
    std::lock_guard<DeviceLock> guard(stateLock());
    unbindAll();
    if (backBuffer_) backBuffer_->Release();
    if (autoDepth_) autoDepth_->Release();
    backBuffer_ = autoDepth_ = nullptr;
    pp_ = pp;
    // A full-screen device's window covers the display; a reset to windowed gives it its size back.
    platform::setDisplayWindowFullscreen(pp.hDeviceWindow ? pp.hDeviceWindow : focusWindow_, !pp.Windowed);
    // One surface is made whatever BackBufferCount says; GetBackBuffer hands out this one for
    // every valid index.
    backBuffer_ = new SurfaceImpl(this, pp.BackBufferWidth, pp.BackBufferHeight, pp.BackBufferFormat,
                                  D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, 0);
    if (pp.EnableAutoDepthStencil) {
        autoDepth_ = new SurfaceImpl(this, pp.BackBufferWidth, pp.BackBufferHeight, pp.AutoDepthStencilFormat,
                                     D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, 0);
    }
    bind(renderTargets_[0], backBuffer_);
    bind(depthStencil_, autoDepth_);
    defaultStates();
    fullViewport();
    inScene_ = false;
    cooperation_ = Cooperation::Ok;
    return D3D_OK;
}

// Sets the render and sampler states to Direct3D's defaults; what is not named here stays 0 from
// the fill. The versions go up without a comparison, so caches built before a reset are not taken
// for current afterwards.
void DeviceImpl::defaultStates() {
    ++renderStateVersion_;
    renderStates_.fill(0);
    auto& rs = renderStates_;
    // Depth testing starts on only when the device made its own depth surface, as Direct3D defines
    // it.
    rs[D3DRS_ZENABLE] = pp_.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = TRUE;
    rs[D3DRS_LASTPIXEL] = TRUE;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_STENCILFAIL] = rs[D3DRS_STENCILZFAIL] = rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_STENCILMASK] = rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    rs[D3DRS_CLIPPING] = TRUE;
    rs[D3DRS_LIGHTING] = TRUE;
    rs[D3DRS_COLORVERTEX] = TRUE;
    // Float states are stored as the bits of the float in a DWORD: 0x3F800000 is 1.0 and, for the
    // largest point size, 0x42800000 is 64.0. Assigning the plain number 1 would mean a tiny
    // fraction.
    rs[D3DRS_POINTSIZE] = 0x3F800000u;
    rs[D3DRS_POINTSIZE_MIN] = 0x3F800000u;
    rs[D3DRS_POINTSIZE_MAX] = 0x42800000u;
    rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
    rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFFu;
    rs[D3DRS_COLORWRITEENABLE] = rs[D3DRS_COLORWRITEENABLE1] = rs[D3DRS_COLORWRITEENABLE2] =
        rs[D3DRS_COLORWRITEENABLE3] = 0xFu;
    rs[D3DRS_BLENDOP] = rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
    rs[D3DRS_CCW_STENCILFAIL] = rs[D3DRS_CCW_STENCILZFAIL] = rs[D3DRS_CCW_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_CCW_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_BLENDFACTOR] = 0xFFFFFFFFu;
    rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    ++samplerVersion_;
    // The inner index is the D3DSAMP value itself, which starts at 1, so element 0 of each sampler
    // is never a real state.
    for (auto& sampler : samplerStates_) {
        std::fill(std::begin(sampler), std::end(sampler), 0u);
        sampler[D3DSAMP_ADDRESSU] = sampler[D3DSAMP_ADDRESSV] = sampler[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        sampler[D3DSAMP_MAGFILTER] = sampler[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        sampler[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        sampler[D3DSAMP_MAXANISOTROPY] = 1;
    }
}

// Makes viewport and scissor cover the whole of render target 0 with the depth range 0 to 1.
// Without a target both become empty. Runs whenever target 0 is set, so a caller's own viewport
// has to be set after the target.
void DeviceImpl::fullViewport() {
    SurfaceImpl* target = renderTargets_[0];
    ++viewportVersion_;
    viewport_ = D3DVIEWPORT9{0, 0, target ? target->width : 0, target ? target->height : 0, 0.f, 1.f};
    scissor_ = RECT{0, 0, static_cast<LONG>(viewport_.Width), static_cast<LONG>(viewport_.Height)};
}

// Lets go of everything bound to the device, so that the old resources can be freed; render and
// sampler states keep their values. Used before the swap chain is replaced and when the device
// goes.
void DeviceImpl::unbindAll() {
    for (auto& target : renderTargets_) bind<SurfaceImpl>(target, nullptr);
    bind<SurfaceImpl>(depthStencil_, nullptr);
    for (auto& texture : textures_) bind<IDirect3DBaseTexture9>(texture, nullptr);
    ++samplerVersion_;
    // These are plain pointers beside textures_, holding no reference. They must be cleared
    // together with it, or recordDraw would ask a freed texture for its id.
    for (auto& owner : textureOwners_) owner = nullptr;
    for (auto& stream : streams_) {
        bind<VertexBufferImpl>(stream.buffer, nullptr);
        stream.offset = stream.stride = 0;
    }
    bind<IndexBufferImpl>(indices_, nullptr);
    bind<VertexDeclarationImpl>(declaration_, nullptr);
    // The strides were worked out from the declaration and streams just unbound; an empty list
    // makes the next draw check them afresh.
    checkedStrides_.clear();
}

// Looks up the counter of a method by name, keeps its address under the method's slot and counts
// this call. Entries of calls_ must therefore not be erased while the slots point at them; a reset
// of the counts has to keep the entries or drop the pointers too.
void DeviceImpl::countFirst(size_t slot, const char* method) {
    if (slot >= slotCounters_.size()) slotCounters_.resize(slot + 1, nullptr);
    // The map's values stay where they are, so the pointer lasts as long as the device.
    slotCounters_[slot] = &calls_[method];
    ++*slotCounters_[slot];
}

// Takes bytes from the video memory budget, or returns false and takes nothing. The budget may be
// used up exactly: with 100 bytes left, 100 are granted and 101 are not.
bool DeviceImpl::reserveVideoMemory(UINT bytes) {
    if (videoUsed_ + bytes > config_.videoMemoryBytes) return false;
    videoUsed_ += bytes;
    return true;
}

HRESULT DeviceImpl::TestCooperativeLevel() {
    DEVICE_CALL("TestCooperativeLevel");
    switch (cooperation_) {
    case Cooperation::Ok: return D3D_OK;
    case Cooperation::NotReset: return D3DERR_DEVICENOTRESET;
    case Cooperation::Lost:
        // A lost device recovers after a set number of tests. With two left, the first test
        // answers lost and leaves one; the second moves the state to NotReset but still answers
        // lost; the third answers D3DERR_DEVICENOTRESET. A count of 0 means no recovery by
        // testing, which loseDevice uses.
        if (lostTestsLeft_ > 0 && --lostTestsLeft_ == 0) {
            cooperation_ = Cooperation::NotReset;
        }
        return D3DERR_DEVICELOST;
    }
    return D3D_OK;
}

UINT DeviceImpl::GetAvailableTextureMem() {
    // The lock and count are written out because DEVICE_CALL returns an HRESULT on an injected
    // failure, and here that would be read as a number of bytes.
    std::lock_guard<DeviceLock> guard(stateLock());
    D3D9_COUNT_CALL("GetAvailableTextureMem");
    return static_cast<UINT>(config_.videoMemoryBytes - videoUsed_);
}

HRESULT DeviceImpl::GetDeviceCaps(D3DCAPS9* caps) {
    DEVICE_CALL("GetDeviceCaps");
    if (!caps) return D3DERR_INVALIDCALL;
    fillCaps(config_, caps);
    return D3D_OK;
}

HRESULT DeviceImpl::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) {
    DEVICE_CALL("GetDisplayMode");
    if (swapChain != 0 || !mode) return D3DERR_INVALIDCALL;
    // In a window the mode is the desktop's, whatever the back buffer looks like; in full screen
    // it is the mode the device was last built with.
    if (pp_.Windowed) {
        *mode = D3DDISPLAYMODE{static_cast<UINT>(screenWidth()), static_cast<UINT>(screenHeight()), config_.refreshRate,
                               D3DFMT_X8R8G8B8};
    } else {
        *mode = D3DDISPLAYMODE{pp_.BackBufferWidth, pp_.BackBufferHeight, pp_.FullScreen_RefreshRateInHz,
                               pp_.BackBufferFormat};
    }
    return D3D_OK;
}

// Rebuilds the device with new parameters. It is refused inside a scene and while the device is
// still Lost; it must first have come to NotReset through TestCooperativeLevel or restoreDevice.
// Leftover resources or bad parameters set NotReset, so presents fail until a reset succeeds. The
// caller's struct receives the filled-in values only once they are accepted.
HRESULT DeviceImpl::Reset(D3DPRESENT_PARAMETERS* pp) {
    DEVICE_CALL("Reset");
    if (inScene_) return D3DERR_INVALIDCALL;
    if (cooperation_ == Cooperation::Lost) return D3DERR_DEVICELOST;
    if (!pp) return D3DERR_INVALIDCALL;
    // The device's own default-pool buffer is no caller's to release first.
    dropUpVertices();
    if (!ex_) {
        // A plain device can only be reset once its default-pool resources
        // (other than its own swap chain surfaces) are gone.
        for (DeviceChild* child : children_) {
            if (child->pool() == D3DPOOL_DEFAULT && child != static_cast<DeviceChild*>(backBuffer_) &&
                child != static_cast<DeviceChild*>(autoDepth_)) {
                cooperation_ = Cooperation::NotReset;
                return D3DERR_INVALIDCALL;
            }
        }
    }
    D3DPRESENT_PARAMETERS copy = *pp;
    // A 9Ex device demands a mode that agrees with the parameters in full screen, and plain Reset
    // is given none. One built from the parameters themselves agrees by construction; in a window
    // null is passed, as validate refuses a mode there.
    D3DDISPLAYMODEEX mode{sizeof(D3DDISPLAYMODEEX),        copy.BackBufferWidth,  copy.BackBufferHeight,
                          copy.FullScreen_RefreshRateInHz, copy.BackBufferFormat, D3DSCANLINEORDERING_UNKNOWN};
    HRESULT hr = validate(&copy, copy.Windowed ? nullptr : &mode);
    if (FAILED(hr)) {
        cooperation_ = Cooperation::NotReset;
        return hr;
    }
    *pp = copy;
    return build(copy);
}

// Differs from Reset in two ways: default-pool resources may still be alive, and a refusal leaves
// the cooperation state as it was.
HRESULT DeviceImpl::ResetEx(D3DPRESENT_PARAMETERS* pp, D3DDISPLAYMODEEX* fullscreenMode) {
    DEVICE_CALL("ResetEx");
    if (inScene_) return D3DERR_INVALIDCALL;
    if (cooperation_ == Cooperation::Lost) return D3DERR_DEVICELOST;
    if (!pp) return D3DERR_INVALIDCALL;
    dropUpVertices();
    D3DPRESENT_PARAMETERS copy = *pp;
    HRESULT hr = validate(&copy, fullscreenMode);
    if (FAILED(hr)) return hr;
    *pp = copy;
    return build(copy);
}

HRESULT DeviceImpl::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                            const RGNDATA* dirtyRegion) {
    return PresentEx(sourceRect, destRect, destWindowOverride, dirtyRegion, 0);
}

// The source and destination rectangles, the dirty region and the flags are accepted but not used.
// Present comes through here too, so both are counted under the name "Present", once per call.
HRESULT DeviceImpl::PresentEx(const RECT*, const RECT*, HWND destWindowOverride, const RGNDATA*, DWORD) {
    DEVICE_CALL("Present");
    // Both Lost and NotReset answer lost here; only TestCooperativeLevel tells them apart.
    if (cooperation_ != Cooperation::Ok) return D3DERR_DEVICELOST;
    if (inScene_) return D3DERR_INVALIDCALL;
    if (destWindowOverride && !IsWindow(destWindowOverride)) return D3DERR_INVALIDCALL;
    ++presents_;
    writeFrameImage();
    // The count has already gone up, so the first present is number 1. A setting of 3 loses the
    // device at the end of the third present, which still returns D3D_OK; the fourth is the first
    // to fail. Comparing for equality makes it a single loss, since the count goes on rising after
    // the reset.
    const int loseAt = settingInt("D3D9_LOSE_AT_PRESENT", 0);
    if (loseAt > 0 && presents_ == static_cast<UINT>(loseAt)) {
        cooperation_ = Cooperation::Lost;
        // At least one test, because a count of 0 would leave the device lost until restoreDevice
        // is called.
        lostTestsLeft_ = static_cast<UINT>(std::max(1, settingInt("D3D9_LOST_TESTS", 1)));
    }
    return D3D_OK;
}

HRESULT DeviceImpl::GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface) {
    DEVICE_CALL("GetBackBuffer");
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // The index is held to the count the device was built with, though the surface is the same for
    // all of them. The caller gets a reference of its own to release.
    if (swapChain != 0 || backBuffer >= pp_.BackBufferCount || !backBuffer_) return D3DERR_INVALIDCALL;
    backBuffer_->AddRef();
    *surface = backBuffer_;
    return D3D_OK;
}

// The output is nulled before the other checks, so a refusal past that point leaves null and not a
// stale pointer. Shared handles, render target usage and the scratch pool are refused, as are
// managed buffers that are dynamic or belong to a 9Ex device.
HRESULT DeviceImpl::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** vb,
                                       HANDLE* sharedHandle) {
    DEVICE_CALL("CreateVertexBuffer");
    if (!vb) return D3DERR_INVALIDCALL;
    *vb = nullptr;
    if (length == 0 || sharedHandle) return D3DERR_INVALIDCALL;
    if (pool == D3DPOOL_SCRATCH || (ex_ && pool == D3DPOOL_MANAGED)) return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    if (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) return D3DERR_INVALIDCALL;
    // The budget is asked last, so a call refused for its arguments uses none of it. Only the
    // default pool counts as video memory.
    if (pool == D3DPOOL_DEFAULT && !reserveVideoMemory(length)) return D3DERR_OUTOFVIDEOMEMORY;
    *vb = new VertexBufferImpl(this, length, usage, fvf, pool);
    return D3D_OK;
}

HRESULT DeviceImpl::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer9** ib, HANDLE* sharedHandle) {
    DEVICE_CALL("CreateIndexBuffer");
    if (!ib) return D3DERR_INVALIDCALL;
    *ib = nullptr;
    if (length == 0 || sharedHandle) return D3DERR_INVALIDCALL;
    // Only these two formats pass, which lets the draws take an index that is not 2 bytes wide to
    // be 4.
    if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) return D3DERR_INVALIDCALL;
    if (pool == D3DPOOL_SCRATCH || (ex_ && pool == D3DPOOL_MANAGED)) return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    if (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) return D3DERR_INVALIDCALL;
    if (pool == D3DPOOL_DEFAULT && !reserveVideoMemory(length)) return D3DERR_OUTOFVIDEOMEMORY;
    *ib = new IndexBufferImpl(this, length, usage, format, pool);
    return D3D_OK;
}

HRESULT DeviceImpl::SetRenderTarget(DWORD index, IDirect3DSurface9* renderTarget) {
    DEVICE_CALL("SetRenderTarget");
    if (index >= static_cast<DWORD>(kRenderTargets)) return D3DERR_INVALIDCALL;
    // The cast gives null both for a null argument and for a surface of another implementation;
    // the test below tells them apart by looking at the original pointer.
    auto* surface = dynamic_cast<SurfaceImpl*>(renderTarget);
    if (renderTarget && (!surface || surface->device() != this || !(surface->usage & D3DUSAGE_RENDERTARGET))) {
        return D3DERR_INVALIDCALL;
    }
    // Slot 0 always has a target.
    if (index == 0 && !surface) return D3DERR_INVALIDCALL;
    bind(renderTargets_[index], surface);
    // Happens even when the same surface is set again, so setting target 0 discards the viewport
    // and scissor set before. The other targets leave both alone.
    if (index == 0) fullViewport();
    return D3D_OK;
}

HRESULT DeviceImpl::GetRenderTarget(DWORD index, IDirect3DSurface9** renderTarget) {
    DEVICE_CALL("GetRenderTarget");
    if (!renderTarget || index >= static_cast<DWORD>(kRenderTargets)) return D3DERR_INVALIDCALL;
    *renderTarget = renderTargets_[index];
    // An empty slot writes null and answers not found. GetTexture and GetIndices differ: they
    // report an empty binding as success.
    if (!*renderTarget) return D3DERR_NOTFOUND;
    (*renderTarget)->AddRef();
    return D3D_OK;
}

// Null is allowed and unbinds the surface; Clear then refuses the depth and stencil flags. The
// surface is judged by its format, not by its usage flags.
HRESULT DeviceImpl::SetDepthStencilSurface(IDirect3DSurface9* depthStencil) {
    DEVICE_CALL("SetDepthStencilSurface");
    auto* surface = dynamic_cast<SurfaceImpl*>(depthStencil);
    if (depthStencil && (!surface || surface->device() != this || !isDepthFormat(surface->format))) {
        return D3DERR_INVALIDCALL;
    }
    bind(depthStencil_, surface);
    return D3D_OK;
}

HRESULT DeviceImpl::GetDepthStencilSurface(IDirect3DSurface9** depthStencil) {
    DEVICE_CALL("GetDepthStencilSurface");
    if (!depthStencil) return D3DERR_INVALIDCALL;
    *depthStencil = depthStencil_;
    if (!*depthStencil) return D3DERR_NOTFOUND;
    (*depthStencil)->AddRef();
    return D3D_OK;
}

// Scenes do not nest. The flag set here is what draws require and what Present and Reset refuse.
HRESULT DeviceImpl::BeginScene() {
    DEVICE_CALL("BeginScene");
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT DeviceImpl::EndScene() {
    DEVICE_CALL("EndScene");
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

// The rules a clear must meet before it touches memory: count and rectangles come both or not at
// all, at least one known flag is set, and depth or stencil flags need a bound surface that has
// such a part. Clear relies on this when it uses depthStencil_ without testing it.
HRESULT DeviceImpl::checkClear(DWORD count_, const D3DRECT* rects, DWORD flags, float z) const {
    if ((count_ > 0 && !rects) || (count_ == 0 && rects)) return D3DERR_INVALIDCALL;
    if (flags == 0 || (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))) return D3DERR_INVALIDCALL;
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depthStencil_) return D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_STENCIL) && !hasStencil(depthStencil_->format)) return D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_ZBUFFER) && (z < 0.f || z > 1.f)) return D3DERR_INVALIDCALL;
    return D3D_OK;
}

// The cleared area: the viewport, cut by the scissor rectangle when the scissor
// test is on, and by each rectangle given.
std::vector<D3DRECT> DeviceImpl::clearAreas(DWORD count_, const D3DRECT* rects) const {
    // Works in target coordinates, so given rectangles are not relative to the viewport. A
    // viewport of 0 to 100 with a scissor from 50 to 200 leaves 50 to 100, and a rectangle from 0
    // to 60 cuts that to 50 to 60. Parts that do not meet give an area whose right lies at or
    // before its left; Clear skips those.
    LONG left = static_cast<LONG>(viewport_.X), top = static_cast<LONG>(viewport_.Y);
    LONG right = left + static_cast<LONG>(viewport_.Width), bottom = top + static_cast<LONG>(viewport_.Height);
    if (renderStates_[D3DRS_SCISSORTESTENABLE]) {
        left = std::max(left, scissor_.left);
        top = std::max(top, scissor_.top);
        right = std::min(right, scissor_.right);
        bottom = std::min(bottom, scissor_.bottom);
    }
    std::vector<D3DRECT> areas;
    if (count_ == 0) {
        areas.push_back(D3DRECT{left, top, right, bottom});
    } else {
        for (DWORD i = 0; i < count_; ++i) {
            areas.push_back(D3DRECT{std::max(left, rects[i].x1), std::max(top, rects[i].y1),
                                    std::min(right, rects[i].x2), std::min(bottom, rects[i].y2)});
        }
    }
    return areas;
}

HRESULT DeviceImpl::Clear(DWORD count_, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    DEVICE_CALL("Clear");
    if (FAILED(checkClear(count_, rects, flags, z))) return D3DERR_INVALIDCALL;
    // A lost device still reports bad arguments, but a correct clear succeeds without effect. The
    // draws do the same.
    if (cooperation_ != Cooperation::Ok) return D3D_OK;

    const std::vector<D3DRECT> areas = clearAreas(count_, rects);
    // Whole rows at a time: the colour's texel and the depth value are
    // repeated once into a row that is copied to every row of the area; a
    // stencil row is one memset.
    std::vector<BYTE> pattern;
    for (const D3DRECT& area : areas) {
        if (flags & D3DCLEAR_TARGET) {
            // All bound targets are cleared, with the colour converted to the format of each.
            // Empty slots and formats that writeColor does not handle are passed over.
            for (SurfaceImpl* target : renderTargets_) {
                if (!target || !target->hasColourBytes()) continue;
                const UINT bpp = formatBytesPerPixel(target->format);
                BYTE texel[16];
                if (!writeColor(target->format, color, texel)) continue;
                // The area was cut by the viewport, which is checked against target 0 only;
                // another target may be smaller, so each is clamped to its own size.
                const LONG x0 = std::max<LONG>(0, area.x1), x1 = std::min<LONG>(area.x2, target->width);
                const LONG y0 = std::max<LONG>(0, area.y1), y1 = std::min<LONG>(area.y2, target->height);
                if (x0 >= x1 || y0 >= y1) continue;
                const size_t rowBytes = static_cast<size_t>(x1 - x0) * bpp;
                pattern.resize(rowBytes);
                std::memcpy(pattern.data(), texel, bpp);
                // Doubles the filled part with each copy. With 4 bytes per pixel and a row of 20
                // bytes it copies 4, then 8, then the remaining 4. A copy is never longer than
                // what is already filled, so source and destination do not overlap, as memcpy
                // demands.
                for (size_t filled = bpp; filled < rowBytes; filled *= 2)
                    std::memcpy(pattern.data() + filled, pattern.data(), std::min(filled, rowBytes - filled));
                for (LONG y = y0; y < y1; ++y) {
                    BYTE* row = target->bytes().data() + static_cast<size_t>(y) * target->pitch();
                    std::memcpy(row + static_cast<size_t>(x0) * bpp, pattern.data(), rowBytes);
                }
            }
        }
        if (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) {
            SurfaceImpl* ds = depthStencil_;
            const LONG x0 = std::max<LONG>(0, area.x1), x1 = std::min<LONG>(area.x2, ds->width);
            const LONG y0 = std::max<LONG>(0, area.y1), y1 = std::min<LONG>(area.y2, ds->height);
            if (x0 >= x1 || y0 >= y1) continue;
            const size_t n = static_cast<size_t>(x1 - x0);
            std::vector<float> depthRow(flags & D3DCLEAR_ZBUFFER ? n : 0, z);
            for (LONG y = y0; y < y1; ++y) {
                // Depth and stencil are separate arrays with one element per pixel and no padding,
                // so the offset counts pixels and not bytes. Only the low 8 bits of the stencil
                // value are stored.
                const size_t i = static_cast<size_t>(y) * ds->width + x0;
                if (flags & D3DCLEAR_ZBUFFER) std::memcpy(ds->depth().data() + i, depthRow.data(), n * sizeof(float));
                if (flags & D3DCLEAR_STENCIL) std::memset(ds->stencil().data() + i, static_cast<BYTE>(stencil), n);
            }
        }
    }
    return D3D_OK;
}

HRESULT DeviceImpl::SetViewport(const D3DVIEWPORT9* viewport) {
    DEVICE_CALL("SetViewport");
    if (!viewport) return D3DERR_INVALIDCALL;
    SurfaceImpl* target = renderTargets_[0];
    // Added in 64 bits, as a 32-bit sum could wrap and pass: X of 0xFFFFFFFF with a width of 2
    // would come out as 1. The viewport must lie wholly inside target 0.
    const uint64_t right = static_cast<uint64_t>(viewport->X) + viewport->Width;
    const uint64_t bottom = static_cast<uint64_t>(viewport->Y) + viewport->Height;
    if (!target || right > target->width || bottom > target->height) return D3DERR_INVALIDCALL;
    if (viewport->MinZ < 0.f || viewport->MaxZ > 1.f || viewport->MinZ > viewport->MaxZ) return D3DERR_INVALIDCALL;
    viewport_ = *viewport;
    ++viewportVersion_;
    return D3D_OK;
}

HRESULT DeviceImpl::GetViewport(D3DVIEWPORT9* viewport) {
    DEVICE_CALL("GetViewport");
    if (!viewport) return D3DERR_INVALIDCALL;
    *viewport = viewport_;
    return D3D_OK;
}

HRESULT DeviceImpl::SetScissorRect(const RECT* rect) {
    DEVICE_CALL("SetScissorRect");
    // An empty rectangle is allowed, and one beyond the target is too: clearAreas cuts it with the
    // viewport. Scissor and viewport share a version, so a change to either tells caches to read
    // both again.
    if (!rect || rect->left > rect->right || rect->top > rect->bottom) return D3DERR_INVALIDCALL;
    scissor_ = *rect;
    ++viewportVersion_;
    return D3D_OK;
}

HRESULT DeviceImpl::GetScissorRect(RECT* rect) {
    DEVICE_CALL("GetScissorRect");
    if (!rect) return D3DERR_INVALIDCALL;
    *rect = scissor_;
    return D3D_OK;
}

// Stores the value without judging it; only the state's number is checked, since it is the index.
// The version rises only on a real change, so repeated sets of the same value do not disturb
// caches.
HRESULT DeviceImpl::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    DEVICE_CALL("SetRenderState");
    if (state >= renderStates_.size()) return D3DERR_INVALIDCALL;
    if (renderStates_[state] != value) ++renderStateVersion_;
    renderStates_[state] = value;
    return D3D_OK;
}

HRESULT DeviceImpl::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    DEVICE_CALL("GetRenderState");
    if (!value || state >= renderStates_.size()) return D3DERR_INVALIDCALL;
    // A pure device keeps no copy of its states for the application.
    if (behaviorFlags_ & D3DCREATE_PUREDEVICE) return D3DERR_INVALIDCALL;
    *value = renderStates_[state];
    return D3D_OK;
}

// Packs Direct3D's sampler numbers into one array: 0 to 15 keep their place, D3DDMAPSAMPLER
// becomes 16 and the four vertex samplers 17 to 20. Anything else, such as 16 itself, gives -1,
// which callers must test before indexing. StateBlockImpl::Apply undoes this mapping and has to
// change with it.
int DeviceImpl::samplerSlot(DWORD sampler) {
    if (sampler < 16) return static_cast<int>(sampler);
    if (sampler >= D3DDMAPSAMPLER && sampler <= D3DVERTEXTEXTURESAMPLER3) {
        return 16 + static_cast<int>(sampler - D3DDMAPSAMPLER);
    }
    return -1;
}

HRESULT DeviceImpl::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    DEVICE_CALL("SetTexture");
    const int slot = samplerSlot(stage);
    if (slot < 0) return D3DERR_INVALIDCALL;
    // The texture the stage holds already changes nothing, so caches keyed on the version stay good.
    if (textures_[slot] == texture) return D3D_OK;
    bind(textures_[slot], texture);
    ++samplerVersion_;
    // Resolved once here, so that draws need not cast the interface again.
    textureOwners_[slot] = texture ? dynamic_cast<DeviceChild*>(texture) : nullptr;
    return D3D_OK;
}

HRESULT DeviceImpl::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
    DEVICE_CALL("GetTexture");
    const int slot = samplerSlot(stage);
    if (slot < 0 || !texture) return D3DERR_INVALIDCALL;
    *texture = textures_[slot];
    if (*texture) (*texture)->AddRef();
    return D3D_OK;
}

HRESULT DeviceImpl::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    DEVICE_CALL("SetSamplerState");
    const int slot = samplerSlot(sampler);
    if (slot < 0 || type < D3DSAMP_ADDRESSU || type > D3DSAMP_DMAPOFFSET) return D3DERR_INVALIDCALL;
    // Sampler states and textures share this version, so one comparison tells whether either has
    // changed.
    if (samplerStates_[slot][type] != value) ++samplerVersion_;
    samplerStates_[slot][type] = value;
    return D3D_OK;
}

HRESULT DeviceImpl::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
    DEVICE_CALL("GetSamplerState");
    const int slot = samplerSlot(sampler);
    if (!value || slot < 0 || type < D3DSAMP_ADDRESSU || type > D3DSAMP_DMAPOFFSET) return D3DERR_INVALIDCALL;
    if (behaviorFlags_ & D3DCREATE_PUREDEVICE) return D3DERR_INVALIDCALL;
    *value = samplerStates_[slot][type];
    return D3D_OK;
}

// Copies the elements up to the end marker into a new declaration. What is checked here is not
// checked again at a draw: the stream number stays within streams_ and the type is one with a
// size, both of which checkDrawState counts on.
HRESULT DeviceImpl::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                            IDirect3DVertexDeclaration9** declaration) {
    DEVICE_CALL("CreateVertexDeclaration");
    if (!elements || !declaration) return D3DERR_INVALIDCALL;
    *declaration = nullptr;
    std::vector<D3DVERTEXELEMENT9> list;
    std::set<std::pair<BYTE, BYTE>> usages;
    for (int i = 0;; ++i) {
        // Tested before the element is read, so a list without an end marker is not read beyond
        // MAXD3DDECLLENGTH entries.
        if (i >= MAXD3DDECLLENGTH) return D3DERR_INVALIDCALL;
        const D3DVERTEXELEMENT9& e = elements[i];
        if (e.Stream == 0xFF) break;
        if (e.Stream >= kStreams || e.Type >= D3DDECLTYPE_UNUSED || e.Method > D3DDECLMETHOD_LOOKUPPRESAMPLED ||
            e.Usage > MAXD3DDECLUSAGE || e.UsageIndex > MAXD3DDECLUSAGEINDEX || (e.Offset & 3) != 0) {
            return D3DERR_INVALIDCALL;
        }
        // Each usage and index pair may appear once.
        if (!usages.insert({e.Usage, e.UsageIndex}).second) return D3DERR_INVALIDCALL;
        list.push_back(e);
    }
    *declaration = new VertexDeclarationImpl(this, std::move(list));
    return D3D_OK;
}

HRESULT DeviceImpl::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
    DEVICE_CALL("SetVertexDeclaration");
    auto* impl = dynamic_cast<VertexDeclarationImpl*>(declaration);
    if (declaration && (!impl || impl->device() != this)) return D3DERR_INVALIDCALL;
    bind(declaration_, impl);
    // The cached strides belong to the old layout. Any call that changes the declaration or a
    // stream must clear them, or draws would skip their checks and use old strides.
    checkedStrides_.clear();
    return D3D_OK;
}

HRESULT DeviceImpl::GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) {
    DEVICE_CALL("GetVertexDeclaration");
    if (!declaration) return D3DERR_INVALIDCALL;
    *declaration = declaration_;
    if (declaration_) declaration_->AddRef();
    return D3D_OK;
}

// Only alignment and a start inside the buffer are checked here. Whether the stride holds the
// elements depends on the declaration, which may be set later, so that waits for checkDrawState. A
// null buffer unbinds the stream.
HRESULT DeviceImpl::SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData, UINT offsetInBytes,
                                    UINT stride) {
    DEVICE_CALL("SetStreamSource");
    if (streamNumber >= static_cast<UINT>(kStreams)) return D3DERR_INVALIDCALL;
    auto* impl = dynamic_cast<VertexBufferImpl*>(streamData);
    if (streamData && (!impl || impl->device() != this)) return D3DERR_INVALIDCALL;
    if ((offsetInBytes & 3) != 0) return D3DERR_INVALIDCALL;
    if (impl && offsetInBytes >= impl->bytes.size()) return D3DERR_INVALIDCALL;
    if (impl) impl->define();
    bind(streams_[streamNumber].buffer, impl);
    streams_[streamNumber].offset = offsetInBytes;
    streams_[streamNumber].stride = stride;
    checkedStrides_.clear();
    return D3D_OK;
}

HRESULT DeviceImpl::GetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9** streamData, UINT* offsetInBytes,
                                    UINT* stride) {
    DEVICE_CALL("GetStreamSource");
    if (streamNumber >= static_cast<UINT>(kStreams) || !streamData || !offsetInBytes || !stride) {
        return D3DERR_INVALIDCALL;
    }
    *streamData = streams_[streamNumber].buffer;
    if (*streamData) (*streamData)->AddRef();
    *offsetInBytes = streams_[streamNumber].offset;
    *stride = streams_[streamNumber].stride;
    return D3D_OK;
}

HRESULT DeviceImpl::SetIndices(IDirect3DIndexBuffer9* indexData) {
    DEVICE_CALL("SetIndices");
    auto* impl = dynamic_cast<IndexBufferImpl*>(indexData);
    if (indexData && (!impl || impl->device() != this)) return D3DERR_INVALIDCALL;
    if (impl) impl->define();
    // The strides stay valid, as they do not depend on the index buffer.
    bind(indices_, impl);
    return D3D_OK;
}

HRESULT DeviceImpl::GetIndices(IDirect3DIndexBuffer9** indexData) {
    DEVICE_CALL("GetIndices");
    if (!indexData) return D3DERR_INVALIDCALL;
    *indexData = indices_;
    if (indices_) indices_->AddRef();
    return D3D_OK;
}

HRESULT DeviceImpl::CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) {
    DEVICE_CALL("CreateQuery");
    const bool supported = type == D3DQUERYTYPE_EVENT || type == D3DQUERYTYPE_TIMESTAMP ||
                           type == D3DQUERYTYPE_TIMESTAMPDISJOINT || type == D3DQUERYTYPE_TIMESTAMPFREQ ||
                           type == D3DQUERYTYPE_OCCLUSION;
    if (!supported) return D3DERR_NOTAVAILABLE;
    // A null place only asks whether the type is supported, and the answer has been given by then.
    if (!query) return D3D_OK;
    *query = new QueryImpl(this, type);
    return D3D_OK;
}

HRESULT DeviceImpl::CreateStateBlock(D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9** block) {
    DEVICE_CALL("CreateStateBlock");
    if (!block || type < D3DSBT_ALL || type > D3DSBT_VERTEXSTATE) return D3DERR_INVALIDCALL;
    auto* made = new StateBlockImpl(this);
    // Captured at once, so that Apply works on a new block without a Capture by the caller.
    made->Capture();
    *block = made;
    return D3D_OK;
}

// As a child in the default pool, a block still held by the application makes a Reset of a plain
// device fail like any other leftover resource.
StateBlockImpl::StateBlockImpl(DeviceImpl* device) : DeviceChild(device, D3DPOOL_DEFAULT, 0) {}

StateBlockImpl::~StateBlockImpl() { releaseTextures(); }

// Each pointer is nulled after its release, so a Capture followed by the destructor does not
// release a texture twice.
void StateBlockImpl::releaseTextures() {
    for (IDirect3DBaseTexture9*& texture : states_.textures) {
        if (texture) texture->Release();
        texture = nullptr;
    }
}

// Copies the render states, sampler states, textures, viewport and scissor; streams, indices,
// declaration and targets are not part of a block. The old texture references go first, because
// the loop below overwrites the pointers.
HRESULT StateBlockImpl::Capture() {
    DeviceImpl* device = this->device();
    if (!device) return D3DERR_INVALIDCALL;
    static_assert(sizeof(states_.samplerStates) == sizeof(device->samplerStates_));
    releaseTextures();
    states_.renderStates = device->renderStates_;
    std::memcpy(states_.samplerStates, device->samplerStates_, sizeof(states_.samplerStates));
    for (int slot = 0; slot < DeviceImpl::kSamplerSlots; ++slot) {
        states_.textures[slot] = device->textures_[slot];
        // The block's own reference keeps the texture alive after the device has unbound it and
        // the application has released it.
        if (states_.textures[slot]) states_.textures[slot]->AddRef();
    }
    states_.viewport = device->viewport_;
    states_.scissor = device->scissor_;
    return D3D_OK;
}

HRESULT StateBlockImpl::Apply() {
    // Held over the whole block: the setters below then take it again without a wait or an atomic exchange each
    // (some five hundred of them), and no other thread sees the block half applied.
    std::lock_guard<DeviceLock> guard(stateLock());
    DeviceImpl* device = this->device();
    if (!device) return D3DERR_INVALIDCALL;
    // Through the setters, so that the device sees the changes as it sees any other.
    for (size_t state = 0; state < states_.renderStates.size(); ++state)
        device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), states_.renderStates[state]);
    for (int slot = 0; slot < DeviceImpl::kSamplerSlots; ++slot) {
        // The reverse of samplerSlot: slot 18 becomes D3DDMAPSAMPLER + 2, which the setters turn
        // into 18 again.
        const DWORD sampler = slot < 16 ? static_cast<DWORD>(slot) : D3DDMAPSAMPLER + static_cast<DWORD>(slot - 16);
        for (DWORD type = 1; type < 14; ++type)
            device->SetSamplerState(sampler, static_cast<D3DSAMPLERSTATETYPE>(type), states_.samplerStates[slot][type]);
        device->SetTexture(sampler, states_.textures[slot]);
    }
    // Checked against the target bound now, not the one at capture: a captured viewport that does
    // not fit is refused and the current one stays. The setters' results are not passed on.
    device->SetViewport(&states_.viewport);
    device->SetScissorRect(&states_.scissor);
    return D3D_OK;
}

// ---- draws ----

namespace {
// Gives the vertices a draw reads: four triangles take 12 as a list and 6 as a strip or fan. An
// unknown type gives 0, which callers refuse. A strip of no primitives still gives a number above
// 0, so they test the primitive count as well.
UINT verticesFor(D3DPRIMITIVETYPE type, UINT primitives) {
    switch (type) {
    case D3DPT_POINTLIST: return primitives;
    case D3DPT_LINELIST: return primitives * 2;
    case D3DPT_LINESTRIP: return primitives + 1;
    case D3DPT_TRIANGLELIST: return primitives * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return primitives + 2;
    default: return 0;
    }
}
}  // namespace

namespace {
// A target's id: a texture's level answers for its texture.
UINT surfaceId(const SurfaceImpl* surface) {
    if (!surface) return 0;
    // With a shared id, a texture drawn into in one record can be recognised where a later record
    // samples from it. 0 stands for nothing bound.
    if (const auto* texture = dynamic_cast<const DeviceChild*>(surface->container())) return texture->id();
    return surface->id();
}
}  // namespace

DrawRecord& DeviceImpl::freshRecord() {
    // Cleared, not remade: its vectors keep their storage from draw to draw.
    DrawRecord& r = drawing_;
    // Render states, target ids and texture ids are not reset here, since recordDraw writes those
    // straight into the log's entry. There is one such record per device, so a draw must hold the
    // lock for as long as it uses it.
    r.indexed = false;
    r.primitiveType = D3DPT_TRIANGLELIST;
    r.startVertex = 0;
    r.baseVertexIndex = 0;
    r.minVertexIndex = 0;
    r.numVertices = 0;
    r.startIndex = 0;
    r.primitiveCount = 0;
    r.declaration.clear();
    r.strides.clear();
    for (std::vector<BYTE>& stream : r.vertices) stream.clear();
    r.vertexNumbers.clear();
    r.viewport = D3DVIEWPORT9{};
    r.frame = 0;
    return r;
}

HRESULT DeviceImpl::checkDrawState(UINT, UINT, bool, DrawRecord& record) {
    if (!inScene_) return D3DERR_INVALIDCALL;
    if (!declaration_) return D3DERR_INVALIDCALL;
    // The log and the software rasteriser read the layout from the record;
    // the GL device draws from its own.
    const bool layoutInRecord = keepRecords_ || rastersFromRecord();
    if (layoutInRecord) record.declaration.assign(declaration_->elements.begin(), declaration_->elements.end());
    // Draws mostly follow one another on the same layout, which only a set
    // call can change.
    if (checkedStrides_.empty()) {
        UINT streamCount = 0;
        for (const D3DVERTEXELEMENT9& e : declaration_->elements) {
            streamCount = std::max<UINT>(streamCount, e.Stream + 1u);
        }
        // One entry per stream up to the highest one used, with 0 for those that supply nothing:
        // elements in streams 0 and 2 might give 32, 0, 12. The draws skip the zeros, and a stride
        // above 0 promises them a bound buffer.
        std::vector<UINT> strides(streamCount, 0);
        for (const D3DVERTEXELEMENT9& e : declaration_->elements) {
            const Stream& s = streams_[e.Stream];
            // A further stream left unbound (a mesh drawn without its optional second stream) gives its
            // elements their defaults; the first stream carries the vertices themselves.
            if (!s.buffer && e.Stream > 0) continue;
            if (!s.buffer || s.stride == 0) return D3DERR_INVALIDCALL;
            // Every element must lie inside one vertex of its stream.
            if (e.Offset + declTypeSize(e.Type) > s.stride) return D3DERR_INVALIDCALL;
            strides[e.Stream] = s.stride;
        }
        // Stored only once all elements have passed; after a failure the list stays empty and the
        // next draw checks again.
        checkedStrides_ = std::move(strides);
    }
    if (layoutInRecord) {
        record.strides.assign(checkedStrides_.begin(), checkedStrides_.end());
        record.vertices.resize(checkedStrides_.size());
    }
    return D3D_OK;
}

// Counts the draw and, when the log is on, moves it there. The caller's record gives up its
// vectors here, so it must not be read afterwards. The counters rise whether or not records are
// kept.
void DeviceImpl::recordDraw(DrawRecord& record) {
    ++drawsDone_;
    if (depthStencil_ && hasStencil(depthStencil_->format) && renderStates_[D3DRS_STENCILENABLE] &&
        renderStates_[D3DRS_STENCILWRITEMASK] != 0) {
        // A draw can change the stencil buffer only if one of its operations is not KEEP. The
        // counter-clockwise set matters only in two-sided mode, so it is looked at only then.
        const auto changes = [this](D3DRENDERSTATETYPE fail, D3DRENDERSTATETYPE zfail, D3DRENDERSTATETYPE pass) {
            return renderStates_[fail] != D3DSTENCILOP_KEEP || renderStates_[zfail] != D3DSTENCILOP_KEEP ||
                   renderStates_[pass] != D3DSTENCILOP_KEEP;
        };
        if (changes(D3DRS_STENCILFAIL, D3DRS_STENCILZFAIL, D3DRS_STENCILPASS) ||
            (renderStates_[D3DRS_TWOSIDEDSTENCILMODE] &&
             changes(D3DRS_CCW_STENCILFAIL, D3DRS_CCW_STENCILZFAIL, D3DRS_CCW_STENCILPASS))) {
            ++stencilWritingDraws_;
        }
    }
    if (!keepRecords_) return;
    size_t slot = 0;
    // A ring whose storage grows as needed. With a limit of 4 and three records kept from slot 0,
    // the next goes to slot 3; the one after finds it full, overwrites slot 0 and moves the head
    // to 1, now the oldest.
    if (recordsKept_ < recordLimit_) {
        slot = (recordsHead_ + recordsKept_) % recordLimit_;
        if (slot >= records_.size()) records_.resize(slot + 1);
        ++recordsKept_;
    } else {
        // Full: the oldest goes.
        slot = recordsHead_;
        recordsHead_ = (recordsHead_ + 1) % recordLimit_;
    }
    // The vectors trade places; the states are copied once, into the log.
    DrawRecord& kept = records_[slot];
    kept.indexed = record.indexed;
    kept.primitiveType = record.primitiveType;
    kept.startVertex = record.startVertex;
    kept.baseVertexIndex = record.baseVertexIndex;
    kept.minVertexIndex = record.minVertexIndex;
    kept.numVertices = record.numVertices;
    kept.startIndex = record.startIndex;
    kept.primitiveCount = record.primitiveCount;
    // The swap hands the working record the storage of the entry being replaced, with its old
    // contents; freshRecord empties it before the next draw.
    kept.declaration.swap(record.declaration);
    kept.strides.swap(record.strides);
    kept.vertices.swap(record.vertices);
    kept.vertexNumbers.swap(record.vertexNumbers);
    kept.renderStates = renderStates_;
    kept.viewport = viewport_;
    // The number of presents before this draw, so the draws of the first frame carry 0.
    kept.frame = presents_;
    for (size_t slot = 0; slot < kept.renderTargets.size(); ++slot)
        kept.renderTargets[slot] = surfaceId(renderTargets_[slot]);
    kept.depthStencil = surfaceId(depthStencil_);
    for (size_t stage = 0; stage < kept.textures.size(); ++stage)
        kept.textures[stage] = textureOwners_[stage] ? textureOwners_[stage]->id() : 0;
}

// Moves the records out, oldest first, and empties the log. The slots stay allocated and are
// filled again from the start.
std::vector<DrawRecord> DeviceImpl::takeRecords() {
    std::vector<DrawRecord> out;
    out.reserve(recordsKept_);
    for (size_t i = 0; i < recordsKept_; ++i) out.push_back(std::move(records_[(recordsHead_ + i) % recordLimit_]));
    recordsHead_ = recordsKept_ = 0;
    return out;
}

HRESULT DeviceImpl::DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex, UINT primitiveCount) {
    DEVICE_CALL("DrawPrimitive");
    const UINT needed = verticesFor(primitiveType, primitiveCount);
    if (needed == 0 || primitiveCount == 0) return D3DERR_INVALIDCALL;
    const uintptr_t self = DeviceLock::self();
    DeviceLock& lock = stateLock();
    // A device that draws from its own copy of the buffers needs the bytes
    // only for the log.
    const bool copyVertices = keepRecords_ || rastersFromRecord();
    // One more taking of the lock than at the end of the last draw means that this call is the
    // only one since. On the same thread and with nothing to copy, the state is then as that draw
    // left it, so both the state check and the clearing of the record can be skipped.
    repeatDraw_ = !copyVertices && lock.takes() == lastDrawTakes_ + 1 && lastDrawThread_ == self;
    // Set again only when the draw has gone through, so after a refused or lost draw the next one
    // is checked in full.
    lastDrawThread_ = 0;
    // A repeat follows a draw of this kind that kept nothing in its record
    // beyond what is set below.
    DrawRecord& record = repeatDraw_ ? drawing_ : freshRecord();
    if (!repeatDraw_) {
        if (HRESULT hr = checkDrawState(needed, startVertex, false, record); FAILED(hr)) return hr;
    }
    // Done for repeats too, as the range differs from draw to draw. With offset 16, start 4, six
    // vertices and a stride of 32, the buffer must hold 16 + 10 * 32 = 336 bytes. The sum is 64
    // bits wide, so large arguments do not wrap.
    for (UINT stream = 0; stream < checkedStrides_.size(); ++stream) {
        const Stream& s = streams_[stream];
        if (!checkedStrides_[stream]) continue;
        const uint64_t end = s.offset + (static_cast<uint64_t>(startVertex) + needed) * s.stride;
        if (end > s.buffer->bytes.size()) return D3DERR_INVALIDCALL;
    }
    if (cooperation_ != Cooperation::Ok) return D3D_OK;
    record.primitiveType = primitiveType;
    record.startVertex = startVertex;
    record.primitiveCount = primitiveCount;
    // Copies whole vertices, packed without gaps, into one array per stream, with the vertex's
    // number in the buffer beside them. It does nothing when neither the log nor the rasteriser
    // reads them.
    for (UINT v = 0; copyVertices && v < needed; ++v) {
        const UINT vertex = startVertex + v;
        record.vertexNumbers.push_back(vertex);
        for (UINT stream = 0; stream < record.strides.size(); ++stream) {
            if (!record.strides[stream]) continue;
            const Stream& s = streams_[stream];
            const BYTE* src = s.buffer->bytes.data() + s.offset + static_cast<size_t>(vertex) * s.stride;
            record.vertices[stream].insert(record.vertices[stream].end(), src, src + s.stride);
        }
    }
    // Rasterised first, because recordDraw swaps the vertices out of the record.
    rasterize(record);
    recordDraw(record);
    lastDrawTakes_ = lock.takes();
    lastDrawThread_ = self;
    return D3D_OK;
}

// Draws from the caller's memory by copying it into a device-owned buffer and going through the
// public calls, which means that CreateVertexBuffer, SetStreamSource and DrawPrimitive also count
// and can fail on their own.
HRESULT DeviceImpl::DrawPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount, const void* data,
                                    UINT stride) {
    DEVICE_CALL("DrawPrimitiveUP");
    const UINT needed = verticesFor(primitiveType, primitiveCount);
    if (!data || stride == 0 || needed == 0 || primitiveCount == 0) return D3DERR_INVALIDCALL;
    const uint64_t length = static_cast<uint64_t>(needed) * stride;
    // Keeps the length within a UINT for the casts below and within the cap on the buffer's
    // growth.
    if (length > 0x7fffffffu) return D3DERR_INVALIDCALL;
    // The vertices go through the device's buffer for them, so both devices draw them as they draw any stream.
    // It grows by doublings, so that a run of growing draws makes few.
    HRESULT hr = D3D_OK;
    if (!upVertices_ || upVertices_->bytes.size() < length) {
        const uint64_t had = upVertices_ ? upVertices_->bytes.size() : 0;
        // A buffer of 100 bytes that must hold 120 becomes 200; one that must hold 500 becomes 500
        // at once.
        const UINT size = static_cast<UINT>(std::min<uint64_t>(std::max<uint64_t>(length, had * 2), 0x7fffffffu));
        dropUpVertices();
        IDirect3DVertexBuffer9* buffer = nullptr;
        hr = CreateVertexBuffer(size, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &buffer, nullptr);
        if (FAILED(hr)) return hr;
        upVertices_ = static_cast<VertexBufferImpl*>(buffer);
    }
    void* bytes = nullptr;
    // The last draw's vertices are no longer wanted, so the contents may be discarded.
    hr = upVertices_->Lock(0, static_cast<UINT>(length), &bytes, D3DLOCK_DISCARD);
    if (SUCCEEDED(hr)) {
        std::memcpy(bytes, data, static_cast<size_t>(length));
        upVertices_->Unlock();
        hr = SetStreamSource(0, upVertices_, 0, stride);
    }
    if (SUCCEEDED(hr)) hr = DrawPrimitive(primitiveType, 0, primitiveCount);
    // Stream 0 ends up unbound whether the draw succeeded or not, as Direct3D defines for this
    // call; the caller must set its own stream again. The result returned stays that of the draw.
    SetStreamSource(0, nullptr, 0, 0);
    return hr;
}

namespace {

// Both ends belong to the span.
struct IndexSpan {
    UINT lowest = 0, highest = 0;
};

// The smallest and largest of `count` (at least one) indices of `size` bytes.
template <class Index>
IndexSpan spanOf(const BYTE* at, UINT count) {
    // Starting from the extremes lets the first index replace both. With a count of 0 they would
    // stay reversed, hence the demand for at least one.
    Index lowest = std::numeric_limits<Index>::max(), highest = 0;
    for (UINT i = 0; i < count; ++i) {
        Index v;
        // Copied bytewise, since a BYTE pointer promises no alignment for the wider type.
        std::memcpy(&v, at + static_cast<size_t>(i) * sizeof(Index), sizeof(Index));
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    return {static_cast<UINT>(lowest), static_cast<UINT>(highest)};
}

IndexSpan indexSpan(const BYTE* at, UINT count, UINT size) {
    return size == 2 ? spanOf<uint16_t>(at, count) : spanOf<uint32_t>(at, count);
}

// Ranges shorter than this are read again, faster than they are looked up.
constexpr UINT kCachedSpanIndices = 256;
// A buffer drawn in more ranges than this starts its list again.
constexpr size_t kCachedSpans = 4096;

// The span of a range of a buffer's indices, read once while the bytes stay as they are: the same chunk of ground
// is drawn from the same range of its buffer in every pass of every frame.
IndexSpan cachedIndexSpan(IndexBufferImpl& indices, UINT startIndex, UINT count) {
    const UINT size = indices.indexSize();
    // Read without a bounds check; the caller must have tested the range against the buffer's size
    // first.
    const BYTE* at = indices.bytes.data() + static_cast<size_t>(startIndex) * size;
    if (count < kCachedSpanIndices) return indexSpan(at, count, size);
    // Start in the upper half and count in the lower, so two different ranges never share a key.
    const uint64_t key = static_cast<uint64_t>(startIndex) << 32 | count;
    if (auto it = indices.spans.find(key); it != indices.spans.end()) return {it->second.first, it->second.second};
    const IndexSpan span = indexSpan(at, count, size);
    if (indices.spans.size() >= kCachedSpans) indices.spans.clear();
    indices.spans.emplace(key, std::make_pair(span.lowest, span.highest));
    return span;
}

}  // namespace

// Checks an indexed draw in one of two ways: by the smallest and largest index when no vertices
// are kept, or index by index when they go into the record. Both enforce the same rules, so a
// change to one belongs in the other.
HRESULT DeviceImpl::DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, INT baseVertexIndex, UINT minVertexIndex,
                                         UINT numVertices, UINT startIndex, UINT primitiveCount) {
    DEVICE_CALL("DrawIndexedPrimitive");
    // This draw marks the shared record as indexed and may fill its other fields, so a following
    // DrawPrimitive must not take it over as a repeat.
    repeatDraw_ = false;
    lastDrawThread_ = 0;
    const UINT needed = verticesFor(primitiveType, primitiveCount);
    if (needed == 0 || primitiveCount == 0 || numVertices == 0) return D3DERR_INVALIDCALL;
    DrawRecord& record = freshRecord();
    if (HRESULT hr = checkDrawState(needed, 0, true, record); FAILED(hr)) return hr;
    if (!indices_) return D3DERR_INVALIDCALL;
    const UINT indexSize = indices_->indexSize();
    // Has to come before the first index is read, as neither path below tests the index buffer's
    // end.
    if ((static_cast<uint64_t>(startIndex) + needed) * indexSize > indices_->bytes.size()) return D3DERR_INVALIDCALL;
    // The vertex numbers go into the record only for the log or a rasteriser that reads it.
    const bool keepVertices = keepRecords_ || rastersFromRecord();
    std::vector<UINT>& vertexNumbers = record.vertexNumbers;
    if (keepVertices) vertexNumbers.reserve(needed);
    if (!keepVertices) {
        // Every bound is monotonic in the index, so the smallest and the largest index decide for all of them: one
        // tight pass instead of the checks of every index, on the thread that feeds the rasteriser.
        const IndexSpan span = cachedIndexSpan(*indices_, startIndex, needed);
        // The promised range is half open: a minimum of 10 with 5 vertices accepts 10 to 14.
        if (span.lowest < minVertexIndex || span.highest >= static_cast<uint64_t>(minVertexIndex) + numVertices) {
            return D3DERR_INVALIDCALL;
        }
        // A negative base is allowed as long as no vertex number falls below 0: with a base of -4
        // a lowest index of 4 passes and 3 does not. After this test the sum for the highest index
        // cannot be negative, so its cast to unsigned is exact.
        if (static_cast<int64_t>(baseVertexIndex) + span.lowest < 0) return D3DERR_INVALIDCALL;
        const uint64_t last = static_cast<uint64_t>(static_cast<int64_t>(baseVertexIndex) + span.highest);
        for (UINT stream = 0; stream < checkedStrides_.size(); ++stream) {
            if (!checkedStrides_[stream]) continue;
            const Stream& s = streams_[stream];
            if (s.offset + (last + 1) * s.stride > s.buffer->bytes.size()) return D3DERR_INVALIDCALL;
        }
    }
    for (UINT i = 0; keepVertices && i < needed; ++i) {
        const BYTE* at = indices_->bytes.data() + static_cast<size_t>(startIndex + i) * indexSize;
        UINT index = 0;
        if (indexSize == 2) {
            uint16_t v;
            std::memcpy(&v, at, 2);
            index = v;
        } else {
            std::memcpy(&index, at, 4);
        }
        if (index < minVertexIndex || index >= static_cast<uint64_t>(minVertexIndex) + numVertices) {
            return D3DERR_INVALIDCALL;
        }
        const int64_t vertex = static_cast<int64_t>(baseVertexIndex) + index;
        if (vertex < 0) return D3DERR_INVALIDCALL;
        for (UINT stream = 0; stream < checkedStrides_.size(); ++stream) {
            if (!checkedStrides_[stream]) continue;
            const Stream& s = streams_[stream];
            if (s.offset + (static_cast<uint64_t>(vertex) + 1) * s.stride > s.buffer->bytes.size()) {
                return D3DERR_INVALIDCALL;
            }
        }
        if (keepVertices) vertexNumbers.push_back(static_cast<UINT>(vertex));
    }
    if (cooperation_ != Cooperation::Ok) return D3D_OK;
    record.indexed = true;
    record.primitiveType = primitiveType;
    record.baseVertexIndex = baseVertexIndex;
    record.minVertexIndex = minVertexIndex;
    record.numVertices = numVertices;
    record.startIndex = startIndex;
    record.primitiveCount = primitiveCount;
    // The indices are resolved here: a vertex used by several triangles is copied once for each
    // use, so the record's vertices lie in draw order, as those of DrawPrimitive do. Without kept
    // vertices the list is empty and the loop does nothing.
    for (UINT vertex : vertexNumbers) {
        for (UINT stream = 0; stream < record.strides.size(); ++stream) {
            if (!record.strides[stream]) continue;
            const Stream& s = streams_[stream];
            const BYTE* src = s.buffer->bytes.data() + s.offset + static_cast<size_t>(vertex) * s.stride;
            record.vertices[stream].insert(record.vertices[stream].end(), src, src + s.stride);
        }
    }
    rasterize(record);
    recordDraw(record);
    return D3D_OK;
}

// ---- controls ----

namespace {
// Gives null for a null pointer and for a device of another implementation; the controls below
// answer that with 0, an empty result or no action.
DeviceImpl* asDevice(IDirect3DDevice9* device) { return dynamic_cast<DeviceImpl*>(device); }
}  // namespace

HRESULT heldRenderState(IDirect3DDevice9* device, D3DRENDERSTATETYPE state, DWORD* value) {
    std::lock_guard<DeviceLock> guard(stateLock());
    DeviceImpl* d = asDevice(device);
    return d && d->heldRenderState(state, value) ? D3D_OK : D3DERR_INVALIDCALL;
}

// Meant for comparison with an earlier value: if equal, no texture binding or sampler state has
// changed in between. 0 means the device is not one of these.
uint64_t samplerVersion(IDirect3DDevice9* device) {
    std::lock_guard<DeviceLock> guard(stateLock());
    DeviceImpl* d = asDevice(device);
    return d ? d->samplerVersion() : 0;
}

void loseDevice(IDirect3DDevice9* device) {
    std::lock_guard<DeviceLock> guard(stateLock());
    if (DeviceImpl* d = asDevice(device)) {
        d->setCooperation(DeviceImpl::Cooperation::Lost);
        // With no tests left to count down, TestCooperativeLevel keeps answering lost until
        // restoreDevice is called.
        d->lostTestsLeft_ = 0;
    }
}

void restoreDevice(IDirect3DDevice9* device) {
    std::lock_guard<DeviceLock> guard(stateLock());
    if (DeviceImpl* d = asDevice(device)) {
        // Only a lost device moves, and only to NotReset; the application still has to reset it
        // before it draws or presents again.
        if (d->cooperation() == DeviceImpl::Cooperation::Lost) d->setCooperation(DeviceImpl::Cooperation::NotReset);
    }
}

int callCount(IDirect3DDevice9* device, const std::string& method) {
    std::lock_guard<DeviceLock> guard(stateLock());
    DeviceImpl* d = asDevice(device);
    if (!d) return 0;
    // Searched with find, as the index operator would add an entry for a method never called.
    // PresentEx is found under "Present".
    auto it = d->calls_.find(method);
    return it == d->calls_.end() ? 0 : it->second;
}

void resetCallCounts(IDirect3DDevice9* device) {
    std::lock_guard<DeviceLock> guard(stateLock());
    if (DeviceImpl* d = asDevice(device)) d->resetCounts();
}

void keepDrawRecords(IDirect3DDevice9* device, bool keep) {
    std::lock_guard<DeviceLock> guard(stateLock());
    if (DeviceImpl* d = asDevice(device)) d->setKeepRecords(keep);
}

// Counts the draws that reached the rasteriser; those refused or made on a lost device are left
// out.
UINT drawCount(IDirect3DDevice9* device) {
    std::lock_guard<DeviceLock> guard(stateLock());
    DeviceImpl* d = asDevice(device);
    return d ? d->drawsDone() : 0;
}

UINT stencilWritingDrawCount(IDirect3DDevice9* device) {
    std::lock_guard<DeviceLock> guard(stateLock());
    DeviceImpl* d = asDevice(device);
    return d ? d->stencilWritingDraws() : 0;
}

DWORD samplerState(IDirect3DDevice9* device, DWORD sampler, D3DSAMPLERSTATETYPE type) {
    std::lock_guard<DeviceLock> guard(stateLock());
    DeviceImpl* d = asDevice(device);
    return d ? d->samplerStateSet(sampler, type) : 0;
}

UINT resourceId(IDirect3DResource9* resource) {
    if (!resource) return 0;
    std::lock_guard<DeviceLock> guard(stateLock());
    // Surfaces are tried first so that a texture's level answers with the texture's id, the same
    // number a DrawRecord holds for it.
    if (const auto* surface = dynamic_cast<const SurfaceImpl*>(resource)) return surfaceId(surface);
    const auto* child = dynamic_cast<const DeviceChild*>(resource);
    return child ? child->id() : 0;
}

// Takes the records out of the device, so a second call returns only what was drawn in between.
std::vector<DrawRecord> takeDrawRecords(IDirect3DDevice9* device) {
    std::lock_guard<DeviceLock> guard(stateLock());
    DeviceImpl* d = asDevice(device);
    if (!d) return {};
    return d->takeRecords();
}

// Includes the present at which the device was lost, but not those refused afterwards.
UINT presentCount(IDirect3DDevice9* device) {
    std::lock_guard<DeviceLock> guard(stateLock());
    DeviceImpl* d = asDevice(device);
    return d ? d->presents_ : 0;
}

}  // namespace d3d9
}  // namespace platform
