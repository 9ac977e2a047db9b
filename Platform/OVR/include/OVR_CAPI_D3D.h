// The Direct3D 9 forms of the render configuration and the eye texture.
#pragma once

#include <d3d9.h>

#include "OVR_CAPI.h"

// The software device has no separate swap chains; the type is only named here.
class IDirect3DSwapChain9;

struct ovrD3D9ConfigData {
    ovrRenderAPIConfigHeader Header;
    IDirect3DDevice9* Device;
    IDirect3DSwapChain9* SwapChain;
};
union ovrD3D9Config {
    ovrRenderAPIConfig Config;
    ovrD3D9ConfigData D3D9;
};

struct ovrD3D9TextureData {
    ovrTextureHeader Header;
    IDirect3DTexture9* pTexture;
};
union ovrD3D9Texture {
    ovrTexture Texture;
    ovrD3D9TextureData D3D9;
};
