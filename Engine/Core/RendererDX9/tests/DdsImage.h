// A DDS file the texture tests load: made on the device and saved by D3DX.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include <cstring>
#include <vector>

// Of the size and levels in A8R8G8B8, every byte of each level its number plus one.
inline std::vector<BYTE> levelNumberedDds(IDirect3DDevice9* device, UINT width, UINT height, UINT levels) {
    IDirect3DTexture9* t = nullptr;
    device->CreateTexture(width, height, levels, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr);
    for (UINT level = 0; level < t->GetLevelCount(); ++level) {
        D3DSURFACE_DESC desc{};
        t->GetLevelDesc(level, &desc);
        D3DLOCKED_RECT r{};
        t->LockRect(level, &r, nullptr, 0);
        std::memset(r.pBits, static_cast<int>(level + 1), static_cast<size_t>(r.Pitch) * desc.Height);
        t->UnlockRect(level);
    }
    ID3DXBuffer* buffer = nullptr;
    D3DXSaveTextureToFileInMemory(&buffer, D3DXIFF_DDS, t, nullptr);
    std::vector<BYTE> out(static_cast<BYTE*>(buffer->GetBufferPointer()),
                          static_cast<BYTE*>(buffer->GetBufferPointer()) + buffer->GetBufferSize());
    buffer->Release();
    t->Release();
    return out;
}
