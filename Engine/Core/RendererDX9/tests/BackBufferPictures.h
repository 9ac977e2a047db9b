#pragma once

#include <d3d9.h>
#include <stb/stb_image_write.h>

#include <cstdint>
#include <filesystem>
#include <vector>

// A render target surface's pixels as 0xAARRGGBB, row by row; empty when it cannot be read.
inline std::vector<uint32_t> surfacePixels(IDirect3DDevice9Ex* device, IDirect3DSurface9* surface, int width,
                                           int height) {
    std::vector<uint32_t> pixels;
    IDirect3DSurface9* plain = nullptr;
    D3DLOCKED_RECT locked{0, nullptr};
    if (SUCCEEDED(
            device->CreateOffscreenPlainSurface(width, height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &plain, nullptr)) &&
        SUCCEEDED(device->GetRenderTargetData(surface, plain)) &&
        SUCCEEDED(plain->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) +
                                                                static_cast<size_t>(y) * locked.Pitch);
            pixels.insert(pixels.end(), row, row + width);
        }
        plain->UnlockRect();
    }
    if (plain) plain->Release();
    return pixels;
}

// The device's back buffer as such pixels; empty when it cannot be read.
inline std::vector<uint32_t> backBufferPixels(IDirect3DDevice9Ex* device, int width, int height) {
    IDirect3DSurface9* back = nullptr;
    if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) || !back) return {};
    std::vector<uint32_t> pixels = surfacePixels(device, back, width, height);
    back->Release();
    return pixels;
}

// Writes such pixels as an opaque PNG, for a person to look at.
inline bool writePixelsPng(const std::filesystem::path& file, const std::vector<uint32_t>& pixels, int width,
                           int height) {
    std::vector<uint8_t> rgba;
    rgba.reserve(pixels.size() * 4);
    for (uint32_t p : pixels) {
        rgba.push_back(static_cast<uint8_t>(p >> 16));
        rgba.push_back(static_cast<uint8_t>(p >> 8));
        rgba.push_back(static_cast<uint8_t>(p));
        rgba.push_back(0xFF);
    }
    return stbi_write_png(file.string().c_str(), width, height, 4, rgba.data(), width * 4) != 0;
}
