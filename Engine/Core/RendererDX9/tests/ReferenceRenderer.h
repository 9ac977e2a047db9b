// The small renderer of the tests that make device resources but read no
// picture back: the reference device with its default adapter, 64 x 64, no
// window.
#pragma once

#include <d3d9_platform.h>

#include "RendererDX9/RendererXBox.h"

namespace reference_renderer {

// The next device made is the reference device with the default adapter.
inline void select() {
    platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Reference);
    platform::d3d9::setAdapterConfig(platform::d3d9::defaultAdapterConfig());
}

// Starts the renderer on the device selected; false when it does not start.
inline bool start(RendererXBox& renderer) {
    return renderer.initialize(64, 64, nullptr, false, 256, AbstractRenderer::TEXTURE_QUALITY_MEDIUM, false, false,
                               false);
}

}  // namespace reference_renderer
