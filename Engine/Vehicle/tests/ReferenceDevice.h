// A small headless reference device for the vehicle tests, benchmarks and
// demonstrations: models, and the hulls cooked from them, need one for their
// buffers even when nothing is drawn.
#pragma once

#include <d3d9_platform.h>

#include "Renderer/EffectRegistry.h"
#include "RendererDX9/RendererXBox.h"
#include "RendererDX9/tests/ReferenceRenderer.h"

namespace vehicle_test {

// Null when the device does not start.
inline RendererXBox* startReferenceRenderer() {
    gfx::Shutdown();
    reference_renderer::select();
    auto* renderer = new RendererXBox();
    if (!reference_renderer::start(*renderer)) {
        delete renderer;
        return nullptr;
    }
    return renderer;
}

inline void stopReferenceRenderer(RendererXBox*& renderer) {
    gfx::Shutdown();
    delete renderer;
    renderer = nullptr;
    platform::d3d9::clearDeviceKind();
}

}  // namespace vehicle_test
