// The floats of a single-channel float colour map of a render target (a shadow atlas, a depth map drawn as
// colour), row by row, read back through a system-memory surface; empty when the device cannot give them.
#pragma once

#include <d3d9_platform.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Renderer/AbstractRenderTarget.h"
#include "RendererDX9/Texture2XBox.h"

inline std::vector<float> renderTargetFloats(AbstractRenderTarget& target, int map = 0) {
    auto* texture = dynamic_cast<Texture2XBox*>(target.getTexture(map).get());
    if (!texture) return {};
    const unsigned w = texture->getWidth(), h = texture->getHeight();
    IDirect3DSurface9* surface = texture->getSurfaceLevel(0);
    IDirect3DSurface9* plain = nullptr;
    std::vector<float> out;
    D3DLOCKED_RECT locked{0, nullptr};
    if (surface &&
        SUCCEEDED(Texture2XBox::dx_dev_->CreateOffscreenPlainSurface(w, h, D3DFMT_R32F, D3DPOOL_SYSTEMMEM, &plain,
                                                                     nullptr)) &&
        SUCCEEDED(Texture2XBox::dx_dev_->GetRenderTargetData(surface, plain)) &&
        SUCCEEDED(plain->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        out.resize(size_t(w) * h);
        for (unsigned y = 0; y < h; ++y)
            std::memcpy(&out[size_t(y) * w], static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch,
                        w * sizeof(float));
        plain->UnlockRect();
    }
    if (plain) plain->Release();
    if (surface) surface->Release();
    return out;
}
