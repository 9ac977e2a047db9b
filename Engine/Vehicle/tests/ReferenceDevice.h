// A small headless reference device for the vehicle tests, benchmarks and
// demonstrations: models, and the hulls cooked from them, need one for their
// buffers even when nothing is drawn.
#pragma once

#include <d3d9_platform.h>

#include "Renderer/EffectRegistry.h"
#include "RendererDX9/RendererXBox.h"

namespace vehicle_test {

// Null when the device does not start.
inline RendererXBox* startReferenceRenderer() {
    gfx::Shutdown();
    platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Reference);
    platform::d3d9::setAdapterConfig(platform::d3d9::defaultAdapterConfig());
    auto* renderer = new RendererXBox();
    if (!renderer->initialize(64, 64, nullptr, false, 256, AbstractRenderer::TEXTURE_QUALITY_MEDIUM, false, false,
                              false)) {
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
