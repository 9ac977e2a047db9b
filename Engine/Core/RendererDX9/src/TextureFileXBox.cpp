/*
 * Encodes a texture through D3DX into a temporary buffer and returns the bytes as an array the
 * caller deletes.
 */
#include "RendererDX9/TextureFileXBox.h"

#include <cstring>

#include "Renderer/AbstractRenderer.h"

D3DXIMAGE_FILEFORMAT memoryFileFormat(Texture::EFileFormat format) {
    switch (format) {
    case Texture::FILE_PNG: return D3DXIFF_PNG;
    case Texture::FILE_BMP: return D3DXIFF_BMP;
    case Texture::FILE_DDS: return D3DXIFF_DDS;
    default: return D3DXIFF_JPG;
    }
}

unsigned char* textureFileInMemory(IDirect3DBaseTexture9* texture, Texture::EFileFormat format, unsigned& size,
                                   const char* label) {
    // Set first, so that the early returns report no bytes.
    size = 0;
    if (!texture) return nullptr;
    RenderContextLock lock(AbstractRenderer::getCurrentRenderer(), label);
    ID3DXBuffer* buffer = nullptr;
    if (FAILED(D3DXSaveTextureToFileInMemory(&buffer, memoryFileFormat(format), texture, nullptr)) || !buffer) {
        return nullptr;
    }
    size = buffer->GetBufferSize();
    // The bytes are copied out because the D3DX buffer is released before returning and its memory
    // goes with it.
    auto* bytes = new unsigned char[size];
    std::memcpy(bytes, buffer->GetBufferPointer(), size);
    buffer->Release();
    return bytes;
}
