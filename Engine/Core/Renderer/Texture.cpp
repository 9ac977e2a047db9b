#include "Renderer/Texture.h"

#include "Renderer/AbstractRenderer.h"
#include "Renderer/RendererTextureResources.h"

Texture::ETarget Texture::bound_target_ = Texture::TARGET_2D;
int Texture::num_bound_textures_ = 0;

namespace {
// Whatever program has textures has this file, and the resource engine makes, loads and manages them through the
// renderer library's side from the start, with or without a renderer.
const bool kTextureSideInstalled = (RendererTextureResources::install(), true);
struct FormatInfo {
    Texture::EFormat fallback;
    float bytes;
    bool compressed;
};
// Bytes are what the texture's storage format really takes per texel: the
// packed 16-bit formats are stored as 32-bit texels, DXT1 takes half a byte.
const FormatInfo kFormats[Texture::kFormatCount] = {
    {Texture::FORMAT_NONE, 4, false},
    {Texture::FORMAT_NONE, 4, false},
    {Texture::FORMAT_NONE, 1, false},
    {Texture::FORMAT_NONE, 2, false},
    {Texture::FORMAT_NONE, 4, false},
    {Texture::FORMAT_RGBA16F, 16, false},
    {Texture::FORMAT_RGB16F, 16, false},
    {Texture::FORMAT_R16F, 4, false},
    {Texture::FORMAT_DEPTH16_B, 4, false},
    {Texture::FORMAT_NONE, 8, false},
    {Texture::FORMAT_NONE, 8, false},
    {Texture::FORMAT_NONE, 2, false},
    {Texture::FORMAT_DEPTH16, 2, false},
    {Texture::FORMAT_RGB8, 0.5f, true},
    {Texture::FORMAT_RGBA8, 1, true},
    {Texture::FORMAT_L8, 0.5f, true},
    {Texture::FORMAT_COMPRESSED_RGB, 0.5f, true},
    {Texture::FORMAT_COMPRESSED_RGBA, 0.5f, true},
    {Texture::FORMAT_DXT1_ALPHA, 1, true},
    {Texture::FORMAT_DXT3, 1, true},
    {Texture::FORMAT_DXT1, 1, true},
    {Texture::FORMAT_COMPRESSED_RGB, 0.5f, true},
    {Texture::FORMAT_COMPRESSED_RGBA, 0.5f, true},
    {Texture::FORMAT_DXT1_ALPHA, 1, true},
    {Texture::FORMAT_DXT3, 1, true},
    {Texture::FORMAT_DXT1, 1, true},
    {Texture::FORMAT_RGB8, 4, false},
    {Texture::FORMAT_RGB8, 4, false},
    {Texture::FORMAT_RGB8, 4, false},
    {Texture::FORMAT_RGB8, 8, false},
    {Texture::FORMAT_RGB8, 4, false},
    {Texture::FORMAT_RGB8, 4, false},
    {Texture::FORMAT_RGB8, 4, false},
    {Texture::FORMAT_RGB8, 4, false},
    {Texture::FORMAT_RGB8, 4, false},
    {Texture::FORMAT_RGB8, 1, false},
    {Texture::FORMAT_RGB8, 1, false},
    {Texture::FORMAT_RGB8, 2, false},
};
}  // namespace

Texture::Texture(ETarget target_) : target(target_) {}

Texture::EFormat Texture::getFallbackFormat(EFormat f) { return f < kFormatCount ? kFormats[f].fallback : FORMAT_NONE; }

float Texture::getBytesPerTexel(EFormat f) { return f < kFormatCount ? kFormats[f].bytes : 0.f; }

bool Texture::isCompressedFormat(EFormat f) { return f < kFormatCount && kFormats[f].compressed; }

bool Texture::isDepthFormat(EFormat f) { return f == FORMAT_DEPTH16 || f == FORMAT_DEPTH32 || f == FORMAT_DEPTH16_B; }

Texture::EFormat Texture::findCompatibleFormat(const EFormat& requested) const {
    if (isSupportedFormat(requested)) return requested;
    EFormat f = requested;
    // The chains of the fall-back table all end in FORMAT_NONE; the bound
    // keeps a bad code from walking for ever.
    for (int step = 0; step <= kFormatCount; ++step) {
        if (f >= FORMAT_NONE) return FORMAT_NONE;
        if (isSupportedFormat(f)) return f;
        f = getFallbackFormat(f);
    }
    return FORMAT_NONE;
}

unsigned Texture::getRowBytes(EFormat f, unsigned w) {
    if (isCompressedFormat(f)) return ((w + 3) / 4) * (getBytesPerTexel(f) < 1.f ? 8u : 16u);
    return static_cast<unsigned>(w * getBytesPerTexel(f));
}

unsigned Texture::getRowCount(EFormat f, unsigned h) { return isCompressedFormat(f) ? (h + 3) / 4 : h; }
