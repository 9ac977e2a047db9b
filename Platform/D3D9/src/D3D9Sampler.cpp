/*
 * Samples textures on the CPU the way a texture unit does. prepare() must come first: it gathers
 * the usable mip levels and takes over the sampler states, so a later state change has no effect
 * until it runs again. sample() then has sampleExact() pick the level or levels from the
 * coordinate's derivatives, filtered() turn coordinates into texel indices through the address
 * modes, and texel() decode single texels, before it rounds the result to the format's precision.
 */
#include "D3D9Sampler.h"

#include <d3dximage/BlockCompression.h>
#include <d3dximage/PixelConverter.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {
namespace d3d9 {

namespace {

// Texture coordinates are kept within this many texels of the origin before they become integers.
constexpr float kMaxTexelCoordinate = 1 << 24;
// Steps per texel to which coordinates are rounded: 256, or eight bits.
constexpr float kSubTexel = 256.f;

// The texel index along one axis of n texels under the address mode; -1 for the border colour.
int address(DWORD mode, int i, int n) {
    // Expects n > 0, which prepare() ensures by refusing empty levels.
    switch (mode) {
    case D3DTADDRESS_WRAP: {
        // The remainder keeps the sign of i, so negatives are shifted up: with n = 4, i = -1 gives
        // -1 and then 3.
        const int m = i % n;
        return m < 0 ? m + n : m;
    }
    case D3DTADDRESS_MIRROR: {
        // One period is the row and its mirror image. With n = 4, i = 5 lies in the mirrored half
        // and gives 7 - 5 = 2, and i = -1 becomes 7 and then 0.
        const int period = 2 * n;
        int m = i % period;
        if (m < 0) m += period;
        return m < n ? m : period - 1 - m;
    }
    // Mirrors about zero once and then stays at the last texel: with n = 4, i = -3 gives 2 and i =
    // -9 gives 3.
    case D3DTADDRESS_MIRRORONCE: return std::min(i < 0 ? -1 - i : i, n - 1);
    case D3DTADDRESS_BORDER: return i < 0 || i >= n ? -1 : i;
    // Clamps, for any mode not named above as well.
    default: return std::clamp(i, 0, n - 1);
    }
}

int toTexel(float t) {
    // True only for NaN, which would pass through the clamp and has no defined conversion to int.
    if (!(t == t)) return 0;
    // Floors, since a cast alone would round -0.25 up to 0 instead of down to -1. The clamp must
    // precede the cast, which is undefined for values outside int's range.
    return static_cast<int>(std::floor(std::clamp(t, -kMaxTexelCoordinate, kMaxTexelCoordinate)));
}

}  // namespace

// Returns false with no levels kept when the texture cannot be read; sampling then yields opaque
// black.
bool StageSampler::prepare(IDirect3DBaseTexture9* texture, const DWORD* states) {
    levels_.clear();
    pitches_.clear();
    // The cache knows a block only by its address, and the data there may have changed since the
    // last draw.
    cachedBlock_ = nullptr;
    auto* t = dynamic_cast<TextureImpl*>(texture);
    if (!t) return false;
    for (UINT i = 0; i < t->levels(); ++i) {
        SurfaceImpl* level = t->level(i);
        // Stops at the first unusable level instead of skipping it, so that an index into levels_
        // remains the mip level's number.
        if (!level || level->width == 0 || level->height == 0) break;
        if (!level->isDepth() && !level->hasColourBytes()) break;
        // Sampling reads the CPU copy, so it must exist from here on.
        if (!level->isDepth()) level->bytes();
        levels_.push_back(level);
        pitches_.push_back(level->pitch());
    }
    if (levels_.empty()) return false;
    format_ = t->format();
    const auto f = static_cast<d3dximage::SurfaceFormat>(format_);
    block_ = d3dximage::isBlockCompressed(f);
    switch (format_) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_L8:
    case D3DFMT_A8:
    case D3DFMT_A8L8: eightBit_ = true; break;
    default: eightBit_ = block_;
    }
    // Depth levels are exempt because texel() reads them without the converter.
    if (!levels_[0]->isDepth() && !block_ && !d3dximage::isConvertible(f)) {
        levels_.clear();
        return false;
    }
    addressU_ = states[D3DSAMP_ADDRESSU];
    addressV_ = states[D3DSAMP_ADDRESSV];
    mag_ = states[D3DSAMP_MAGFILTER];
    min_ = states[D3DSAMP_MINFILTER];
    mip_ = states[D3DSAMP_MIPFILTER];
    // The state names the most detailed level allowed; with 4 levels a value of 9 is held at 3.
    firstLevel_ = std::clamp(static_cast<int>(states[D3DSAMP_MAXMIPLEVEL]), 0, static_cast<int>(levels_.size()) - 1);
    float bias = 0.f;
    // The state's DWORD carries the bits of a float, so they are copied and not converted. A bias
    // that is not finite would spoil every level choice and counts as 0.
    std::memcpy(&bias, &states[D3DSAMP_MIPMAPLODBIAS], sizeof bias);
    bias_ = std::isfinite(bias) ? bias : 0.f;
    // The colour is packed as ARGB and unpacked to RGBA: 0xFF800000 gives red 128 / 255 and alpha
    // 1.
    const DWORD b = states[D3DSAMP_BORDERCOLOR];
    border_[0] = static_cast<float>((b >> 16) & 0xFF) / 255.f;
    border_[1] = static_cast<float>((b >> 8) & 0xFF) / 255.f;
    border_[2] = static_cast<float>(b & 0xFF) / 255.f;
    border_[3] = static_cast<float>(b >> 24) / 255.f;
    // Only formats with an sRGB form decode, as on the GL device.
    srgb_ = states[D3DSAMP_SRGBTEXTURE] != 0 && srgbReadable(format_);
    return true;
}

void StageSampler::texel(int level, int x, int y, float out[4]) const {
    // A negative index is address()'s sign for the border colour, which is returned as set,
    // without sRGB decoding.
    if (x < 0 || y < 0) {
        std::memcpy(out, border_, sizeof border_);
        return;
    }
    const SurfaceImpl& s = *levels_[static_cast<size_t>(level)];
    if (s.isDepth()) {
        // A depth texture reads its depth in red, as GL's core profile does.
        out[0] = s.depthAt(static_cast<size_t>(y) * s.width + static_cast<size_t>(x));
        out[1] = out[2] = 0.f;
        out[3] = 1.f;
        return;
    }
    const BYTE* row = s.madeBytes().data();
    const size_t pitch = pitches_[static_cast<size_t>(level)];
    // The commonest layouts skip the general converter. Their bytes lie in memory as blue, green,
    // red, alpha, and the X format's fourth byte is ignored in favour of 1.
    if (format_ == D3DFMT_A8R8G8B8 || format_ == D3DFMT_X8R8G8B8) {
        const BYTE* p = row + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * 4;
        out[0] = p[2] / 255.f;
        out[1] = p[1] / 255.f;
        out[2] = p[0] / 255.f;
        out[3] = format_ == D3DFMT_A8R8G8B8 ? p[3] / 255.f : 1.f;
    } else if (block_) {
        const auto f = static_cast<d3dximage::SurfaceFormat>(format_);
        const BYTE* block =
            row + static_cast<size_t>(y / 4) * pitch + static_cast<size_t>(x / 4) * d3dximage::blockBytes(f);
        // Neighbouring fetches mostly hit the same block, so the last one decoded is kept; this
        // const method therefore still writes to the sampler. A block that fails to decode reads
        // as transparent black.
        if (block != cachedBlock_) {
            if (!d3dximage::decompressBlocks(block, static_cast<uint32_t>(pitch), f, 4, 4, cachedTexels_, 16)) {
                std::memset(cachedTexels_, 0, sizeof cachedTexels_);
            }
            cachedBlock_ = block;
        }
        // Four bytes a texel, four texels a row: x = 6, y = 5 is texel (2, 1) of its block, at
        // byte 24.
        const uint8_t* p = cachedTexels_ + ((y % 4) * 4 + (x % 4)) * 4;
        for (int c = 0; c < 4; ++c) out[c] = p[c] / 255.f;
    } else {
        const auto f = static_cast<d3dximage::SurfaceFormat>(format_);
        const UINT bpp = formatBytesPerPixel(format_);
        d3dximage::Color c;
        d3dximage::decodeRow(f, row + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * bpp, 1, &c);
        out[0] = c.r;
        out[1] = c.g;
        out[2] = c.b;
        out[3] = c.a;
    }
    // Decodes before any filtering, so that blends happen in linear light. Alpha is never encoded
    // and stays as it is.
    if (srgb_) {
        for (int c = 0; c < 3; ++c) out[c] = srgbToLinear(out[c]);
    }
}

void StageSampler::filtered(int level, bool linear, float u, float v, float out[4]) const {
    const SurfaceImpl& s = *levels_[static_cast<size_t>(level)];
    const int w = static_cast<int>(s.width), h = static_cast<int>(s.height);
    // Texel coordinates carry eight bits below the texel, rounded, as texture units keep them: a pixel that
    // falls a rounding error short of a texel's edge reads the texel beyond it, as on the GPU.
    float x = std::round(u * static_cast<float>(w) * kSubTexel) / kSubTexel;
    // With h = 4, v = 0.49999 is 1.99996 texels; it rounds to 512 / 256 = 2 and reads row 2, not
    // row 1.
    float y = std::round(v * static_cast<float>(h) * kSubTexel) / kSubTexel;
    if (!linear) {
        texel(level, address(addressU_, toTexel(x), w), address(addressV_, toTexel(y), h), out);
        return;
    }
    // Texel centres lie at half-integers.
    x -= 0.5f;
    y -= 0.5f;
    // With w = 4, u = 0.5 gives x = 1.5, so x0 = 1 and fx = 0.5: texels 1 and 2 count equally.
    const int x0 = toTexel(x), y0 = toTexel(y);
    const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    // Each neighbour goes through the address mode by itself, so under wrapping the last texel
    // blends with the first.
    const int xa = address(addressU_, x0, w), xb = address(addressU_, x0 + 1, w);
    const int ya = address(addressV_, y0, h), yb = address(addressV_, y0 + 1, h);
    float t00[4], t10[4], t01[4], t11[4];
    texel(level, xa, ya, t00);
    texel(level, xb, ya, t10);
    texel(level, xa, yb, t01);
    texel(level, xb, yb, t11);
    for (int c = 0; c < 4; ++c) {
        const float top = t00[c] + (t10[c] - t00[c]) * fx;
        const float bottom = t01[c] + (t11[c] - t01[c]) * fx;
        out[c] = top + (bottom - top) * fy;
    }
}

void StageSampler::sample(float u, float v, float dudx, float dvdx, float dudy, float dvdy, float out[4]) const {
    sampleExact(u, v, dudx, dvdx, dudy, dvdy, out);
    // What a texture unit hands back of an eight-bit format is eight bits a channel, filtered or not; colour
    // decoded from sRGB stays linear in float, as decoded texels are, or the darkest steps would be lost.
    if (eightBit_) {
        // Starts at alpha for sRGB, since alpha was not decoded and still has eight-bit precision.
        for (int c = srgb_ ? 3 : 0; c < 4; ++c) out[c] = std::round(out[c] * 255.f) / 255.f;
    }
}

void StageSampler::sampleExact(float u, float v, float dudx, float dvdx, float dudy, float dvdy, float out[4]) const {
    if (levels_.empty()) {
        out[0] = out[1] = out[2] = 0.f;
        out[3] = 1.f;
        return;
    }
    const SurfaceImpl& top = *levels_[static_cast<size_t>(firstLevel_)];
    const float w = static_cast<float>(top.width), h = static_cast<float>(top.height);
    // The lengths, in texels of the first level, of one pixel's step right and down. The longer
    // one decides: 1/64 across a 256-wide level is 4 texels, so the lod is 2, counted from
    // firstLevel_.
    const float rx = std::hypot(dudx * w, dvdx * h), ry = std::hypot(dudy * w, dvdy * h);
    const float rho = std::max(rx, ry);
    // A zero or non-finite footprint has no usable logarithm and is treated as strong
    // magnification.
    const float lod = (rho > 0.f && std::isfinite(rho) ? std::log2(rho) : -1000.f) + bias_;
    if (lod <= 0.f) {
        filtered(firstLevel_, mag_ != D3DTEXF_POINT && mag_ != D3DTEXF_NONE, u, v, out);
        return;
    }
    // Every filter other than point or none, anisotropic included, is done as linear.
    const bool linear = min_ != D3DTEXF_POINT && min_ != D3DTEXF_NONE;
    const int last = static_cast<int>(levels_.size()) - 1;
    if (mip_ == D3DTEXF_NONE) {
        filtered(firstLevel_, linear, u, v, out);
    } else if (mip_ == D3DTEXF_POINT) {
        // Rounds to the nearest level: a lod of 1.4 takes one level down, 1.5 two.
        const int level = std::min(last, firstLevel_ + static_cast<int>(std::floor(lod + 0.5f)));
        filtered(level, linear, u, v, out);
    } else {
        // A lod of 1.25 blends levels 1 and 2 with weight 0.25 on the smaller. Clamping at the
        // last level makes f zero there, so nothing beyond the chain is needed.
        const float clamped = std::min(lod, static_cast<float>(last - firstLevel_));
        const int l0 = std::min(last, firstLevel_ + static_cast<int>(std::floor(clamped)));
        const int l1 = std::min(last, l0 + 1);
        const float f = clamped - std::floor(clamped);
        float a[4], b[4];
        filtered(l0, linear, u, v, a);
        filtered(l1, linear, u, v, b);
        for (int c = 0; c < 4; ++c) out[c] = a[c] + (b[c] - a[c]) * f;
    }
}

}  // namespace d3d9
}  // namespace platform
