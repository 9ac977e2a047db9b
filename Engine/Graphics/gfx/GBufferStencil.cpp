#include "Graphics/gfx/GBufferStencil.h"

#include <d3d9.h>
#include <d3d9_platform.h>

#include "Renderer/AbstractRenderer.h"
#include "RendererDX9/RenderTargetXBox.h"
#include "RendererDX9/RendererXBox.h"

namespace gbuffer_stencil {

namespace {

const AbstractRenderTarget* g_marked = nullptr;
// The depth function in place before the first part, put back by endTesting.
DWORD g_saved_depth_func = D3DCMP_LESSEQUAL;
bool g_testing = false;
// The device's count of draws that could write the stencil, as beginMarking found it.
UINT g_stencil_draws_at_mark = 0;

IDirect3DDevice9* currentDevice() {
    auto* renderer = dynamic_cast<RendererXBox*>(AbstractRenderer::getCurrentRenderer());
    return renderer ? renderer->getDevice() : nullptr;
}

// The device `target` draws on, when it is the Direct3D renderer's target with a stencil bound.
IDirect3DDevice9* stencilDevice(AbstractRenderTarget* target) {
    auto* xbox = dynamic_cast<RenderTargetXBox*>(target);
    if (!xbox || !xbox->isDepthStencilBound()) return nullptr;
    return currentDevice();
}

void stencilStates(IDirect3DDevice9* device, DWORD func, DWORD writeMask, DWORD pass) {
    device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    device->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, FALSE);
    device->SetRenderState(D3DRS_STENCILFUNC, func);
    device->SetRenderState(D3DRS_STENCILREF, kSurfaceMark);
    device->SetRenderState(D3DRS_STENCILMASK, 0xFFFFFFFF);
    device->SetRenderState(D3DRS_STENCILWRITEMASK, writeMask);
    device->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_STENCILPASS, pass);
}

void stencilOff(IDirect3DDevice9* device) {
    device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_STENCILWRITEMASK, 0xFFFFFFFF);
}

}  // namespace

bool beginMarking(AbstractRenderTarget* target) {
    IDirect3DDevice9* device = stencilDevice(target);
    if (!device) {
        if (g_marked == target) g_marked = nullptr;
        return false;
    }
    // A fragment failing depth lies behind one that passed there: it marks too.
    stencilStates(device, D3DCMP_ALWAYS, 0xFFFFFFFF, D3DSTENCILOP_REPLACE);
    g_stencil_draws_at_mark = platform::d3d9::stencilWritingDrawCount(device);
    g_marked = target;
    return true;
}

void endMarking() {
    if (IDirect3DDevice9* device = currentDevice()) stencilOff(device);
}

bool testable(AbstractRenderTarget* target) { return target && target == g_marked && stencilDevice(target); }

void testPart(Part part) {
    IDirect3DDevice9* device = currentDevice();
    if (!device) return;
    if (!g_testing) {
        DWORD func = D3DCMP_LESSEQUAL;
        g_saved_depth_func = SUCCEEDED(device->GetRenderState(D3DRS_ZFUNC, &func)) ? func : D3DCMP_LESSEQUAL;
        g_testing = true;
    }
    // The quad's depth is the far plane's: greater than every depth written, equal to the cleared one. The
    // lights read the depth buffer as a texture while it is bound: nothing of it is written.
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    if (part == Part::kDepthWritten) {
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER);
        device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    } else {
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_EQUAL);
        stencilStates(device, D3DCMP_EQUAL, 0, D3DSTENCILOP_KEEP);
    }
}

bool mayReach(Part part) {
    if (part == Part::kDepthWritten) return true;
    IDirect3DDevice9* device = currentDevice();
    if (!device) return true;
    return platform::d3d9::stencilWritingDrawCount(device) != g_stencil_draws_at_mark;
}

void endTesting() {
    IDirect3DDevice9* device = currentDevice();
    if (!device || !g_testing) return;
    device->SetRenderState(D3DRS_ZFUNC, g_saved_depth_func);
    stencilOff(device);
    g_testing = false;
}

void forget() { g_marked = nullptr; }

}  // namespace gbuffer_stencil
