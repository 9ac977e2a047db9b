// Texture sampling of the reference device: a 2-D texture read through one
// stage's sampler states (address modes with the border colour, point and
// linear filters, mip filters with the level bias and the most detailed
// level allowed, sRGB reads), from the bytes of its levels in their own
// format.
#pragma once

#include <cstdint>
#include <vector>

#include "D3D9Internal.h"

namespace platform {
namespace d3d9 {

class StageSampler {
public:
    // False (and reading (0, 0, 0, 1)) for no texture, or one that is not 2-D.
    bool prepare(IDirect3DBaseTexture9* texture, const DWORD* states);
    bool ready() const { return !levels_.empty(); }
    // (u, v) in texture space, 0 to 1 across the texture; the derivatives are
    // the changes of u and v from one pixel to the next in x and in y.
    void sample(float u, float v, float dudx, float dvdx, float dudy, float dvdy, float out[4]) const;

private:
    void sampleExact(float u, float v, float dudx, float dvdx, float dudy, float dvdy, float out[4]) const;
    void texel(int level, int x, int y, float out[4]) const;
    void filtered(int level, bool linear, float u, float v, float out[4]) const;

    std::vector<const SurfaceImpl*> levels_;
    std::vector<size_t> pitches_;
    D3DFORMAT format_ = D3DFMT_UNKNOWN;
    bool block_ = false;
    // Formats of at most eight bits a channel.
    bool eightBit_ = false;
    DWORD addressU_ = 1, addressV_ = 1;
    DWORD mag_ = 1, min_ = 1, mip_ = 0;
    int firstLevel_ = 0;
    float bias_ = 0.f;
    float border_[4] = {0.f, 0.f, 0.f, 0.f};
    bool srgb_ = false;
    // The last block-compressed block decoded, as 16 RGBA texels.
    mutable const BYTE* cachedBlock_ = nullptr;
    mutable uint8_t cachedTexels_[64] = {};
};

}  // namespace d3d9
}  // namespace platform
