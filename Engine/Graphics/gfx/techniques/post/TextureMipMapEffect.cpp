/*
 * Redraws a texture's mip chain on the Direct3D 9 device, level 0 from a separate source and each
 * further level from the one before it. A job fills two process-wide slots, and FillBuffer reads
 * them, checks both textures, then binds one destination level after another as render target and
 * draws a rectangle into it. The downsample shader doubles as the ready flag: while it is null,
 * Begin, FillBuffer and End do nothing. FillBuffer works behind the renderer's back on the raw
 * device, so it saves the target, depth buffer and viewport first and restores them last.
 */
#include "Graphics/gfx/techniques/post/TextureMipMapEffect.h"

#include <d3d9.h>

#include <mutex>
#include <string>

#include "Kernel/Log.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "RendererDX9/Texture2XBox.h"
#include "Renderer/Shader.h"
#include "Renderer/VertexDescription.h"
#include "Renderer/VertexElement.h"

namespace {

// Shared by all effects and techniques of this kind. The lock covers the pointers only, and source
// and destination are set in separate steps, not as a pair.
struct Slots {
    std::mutex lock;
    ref_ptr<Texture2> source;
    ref_ptr<Texture2> destination;
};

Slots& slots() {
    static Slots s;
    return s;
}

// Point sampling with clamped edges on texture unit 0, where the pass reads.
void bindForReading(IDirect3DDevice9* device, IDirect3DBaseTexture9* texture) {
    device->SetTexture(0, texture);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
}

// The size of a level as the device keeps it.
bool levelSize(IDirect3DTexture9* texture, int level, unsigned& width, unsigned& height) {
    D3DSURFACE_DESC desc{};
    if (FAILED(texture->GetLevelDesc(static_cast<UINT>(level), &desc))) return false;
    width = desc.Width;
    height = desc.Height;
    return true;
}

// Makes a level of the destination render target 0, without a depth buffer.
bool drawInto(IDirect3DDevice9* device, IDirect3DTexture9* texture, int level) {
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(texture->GetSurfaceLevel(static_cast<UINT>(level), &surface)) || !surface) return false;
    const bool taken = SUCCEEDED(device->SetRenderTarget(0, surface));
    // A depth buffer smaller than the colour target is invalid in Direct3D 9, and these draws need
    // none, so the one bound before is taken off.
    if (taken) device->SetDepthStencilSurface(nullptr);
    // The device holds its own reference while the level is bound.
    surface->Release();
    if (!taken) {
        LOG_ERROR(Log::GFX, "level " + std::to_string(level) +
                                " of the mip-map destination cannot be drawn into (it is no render target)");
    }
    return taken;
}

}  // namespace

TextureMipMapTechnique::TextureMipMapTechnique() : AbstractShaderTechnique(QS_MEDIUM, kPriority, TS_TEXTURE_JOBS) {}

TextureMipMapTechnique::~TextureMipMapTechnique() {
    source_ = nullptr;
    destination_ = nullptr;
    custom_texture_res_ = nullptr;
    mip_level_ = nullptr;
    downsample_tex_ = nullptr;
    copysample_shader_ = nullptr;
    downsample_shader_ = nullptr;
}

// ReInit comes here as well. The variable and stage pointers were obtained from the previous
// downsample shader, so they are cleared before it is replaced and stay null if loading fails.
void TextureMipMapTechnique::Init() {
    custom_texture_res_ = nullptr;
    mip_level_ = nullptr;
    downsample_tex_ = nullptr;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    const VertexDescription* quad = positionTexCoordVertexDescription();
    if (initShader(renderer, kEffectFile, kDownsampleTechnique, downsample_shader_, quad) == 0 ||
        initShader(renderer, kEffectFile, kCopysampleTechnique, copysample_shader_, quad) == 0) {
        // Every operation checks the downsample shader: without both, none runs.
        downsample_shader_ = nullptr;
        return;
    }
    custom_texture_res_ = downsample_shader_->createVariable<Point4D>("CustomTextureRes", Point4D(0, 0, 0, 0));
    mip_level_ = downsample_shader_->createVariable<float>("MipLevel", 0.0f);
    downsample_tex_ = downsample_shader_->getTextureStage(kStageName);
    // Both shaders share the one texture stage, taken from the downsample shader.
    copysample_shader_->bindTexture(downsample_tex_);
}

// The two members hold references from Begin to End; FillBuffer draws from the slots and not from
// these.
void TextureMipMapTechnique::Begin() {
    if (!downsample_shader_) return;
    source_ = TextureMipMapEffect::getSourceTexture();
    destination_ = TextureMipMapEffect::getDestinationTexture();
}

void TextureMipMapTechnique::End() {
    if (!downsample_shader_) return;
    source_ = nullptr;
    destination_ = nullptr;
}

// Passing this test does not make a texture drawable: drawInto can still refuse a level that is no
// render target.
bool TextureMipMapTechnique::isAcceptedFormat(Texture::EFormat format) {
    switch (format) {
    case Texture::FORMAT_RGB8:
    case Texture::FORMAT_RGBA8:
    case Texture::FORMAT_RGBA8_DEFAULT:
    case Texture::FORMAT_RGBA32F:
    case Texture::FORMAT_RGB32F:
    case Texture::FORMAT_DXT1:
    case Texture::FORMAT_DXT1_ALPHA:
    case Texture::FORMAT_DXT3:
    case Texture::FORMAT_DXT5:
    case Texture::FORMAT_DXT1_SET2:
    case Texture::FORMAT_DXT1_ALPHA_SET2:
    case Texture::FORMAT_DXT3_SET2:
    case Texture::FORMAT_DXT5_SET2:
    case Texture::FORMAT_DXT5_B_SET2: return true;
    default: return false;
    }
}

// Both sizes must be above zero. A level of 256 x 128 gives (0.001953125, 0.00390625, 0.00390625,
// 0.0078125): half a texel in x and y, then a whole one.
Point4D TextureMipMapTechnique::texelSize(unsigned width, unsigned height) {
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    return Point4D(0.5f / w, 0.5f / h, 1.0f / w, 1.0f / h);
}

Point4D TextureMipMapTechnique::getLastTexelSize() const {
    const Point4D* value = custom_texture_res_ ? custom_texture_res_->get() : nullptr;
    return value ? *value : Point4D(0, 0, 0, 0);
}

// Set before a level is bound or measured, so it can name a read that was never drawn. When the
// chain stops at level 6 for being too narrow, this returns 5 although the last draw read level 4.
float TextureMipMapTechnique::getLastMipLevel() const {
    const float* value = mip_level_ ? mip_level_->get() : nullptr;
    return value ? *value : 0.0f;
}

void TextureMipMapTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    if (!downsample_shader_) return;
    // Reset before the checks, so a refused job reports 0 levels; the texel size and mip level
    // keep the values of the job before.
    levels_drawn_ = 0;
    // The slots again: the job may have changed them since Begin.
    ref_ptr<Texture2> source = TextureMipMapEffect::getSourceTexture();
    ref_ptr<Texture2> destination = TextureMipMapEffect::getDestinationTexture();
    if (!source || !destination) {
        LOG_ERROR(Log::GFX, "mip-map update without a source or a destination");
        return;
    }
    if (destination->getNumMipLevels() < 1) return;
    if (!isAcceptedFormat(destination->getFormat())) {
        LOG_ERROR(Log::GFX, "mip-map update into format " + std::to_string(destination->getFormat()) +
                                ", which is not drawn into");
        return;
    }
    auto* from = dynamic_cast<Texture2XBox*>(source.get());
    // The casts give null for a texture of another class, which the test below turns into a logged
    // refusal.
    auto* to = dynamic_cast<Texture2XBox*>(destination.get());
    IDirect3DDevice9* device = Texture2XBox::dx_dev_;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    AbstractPrimitives* primitives = renderer ? renderer->getPrimitivesRenderer() : nullptr;
    if (!from || !to || !from->getD3DTexture() || !to->getD3DTexture() || !device || !primitives) {
        LOG_ERROR(Log::GFX, "mip-map update of a texture the device does not hold");
        return;
    }
    IDirect3DTexture9* chain = to->getD3DTexture();

    // What the job found bound, put back at the end.
    IDirect3DSurface9* previousTarget = nullptr;
    IDirect3DSurface9* previousDepth = nullptr;
    D3DVIEWPORT9 previousViewport{};
    // Both getters add a reference to the surface they return, which is released at the end. With
    // no depth buffer bound, previousDepth stays null.
    device->GetRenderTarget(0, &previousTarget);
    device->GetDepthStencilSurface(&previousDepth);
    device->GetViewport(&previousViewport);

    // Level 0 from the source.
    if (drawInto(device, chain, 0)) {
        downsample_shader_->begin(false, 0);
        // Bound after begin, so these settings replace whatever the pass put on unit 0 when it
        // began.
        bindForReading(device, from->getD3DTexture());
        unsigned w = 0, h = 0;
        const bool sized = levelSize(chain, 0, w, h);
        if (sized && w >= kWidestDrawnWidth) {
            LOG_WARNING(Log::GFX, "a mip-map destination " + std::to_string(w) + " texels wide is not drawn");
        }
        // Only the upper width limit applies to level 0. A destination 16 texels wide still gets
        // its first level drawn, and the chain then stops at level 1, which is 8 wide.
        if (sized && w < kWidestDrawnWidth) {
            custom_texture_res_->set(texelSize(w, h));
            // Read from the source's top level, whatever the last job read.
            mip_level_->set(0.0f);
            downsample_shader_->commitChanges();
            primitives->drawRawRect();
            ++levels_drawn_;

            // Each further level from the one above it, in the destination itself.
            for (int level = 1; level < destination->getNumMipLevels(); ++level) {
                // The level above is the one read: level 3 is drawn from level 2. A 1024 x 1024
                // destination with a full chain draws levels 0 to 5, 1024 down to 32 wide, and
                // stops at level 6 with 16, leaving levels_drawn_ at 6.
                mip_level_->set(static_cast<float>(level - 1));
                // The breaks leave only this loop, so the shader is still ended and the device
                // state still restored.
                if (!drawInto(device, chain, level)) break;
                bindForReading(device, chain);
                // The level is already bound here, but nothing has been cleared or drawn, so a
                // level that is too narrow keeps its texels. Only the width counts, not the
                // height.
                if (!levelSize(chain, level, w, h) || w < kSmallestDrawnWidth) break;
                custom_texture_res_->set(texelSize(w, h));
                device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
                const D3DVIEWPORT9 viewport{0, 0, w, h, 0.0f, 1.0f};
                device->SetViewport(&viewport);
                // The texel size and mip level change while the pass is open, so they are
                // committed before each rectangle.
                downsample_shader_->commitChanges();
                primitives->drawRawRect();
                ++levels_drawn_;
            }
        }
        downsample_shader_->end();
    }

    // Clean-up: the unit read from, the target, depth buffer and viewport as they were.
    device->SetTexture(0, nullptr);
    // Render target 0 cannot be set to null in Direct3D 9, hence the test; a null depth buffer is
    // allowed and simply means none.
    if (previousTarget) device->SetRenderTarget(0, previousTarget);
    device->SetDepthStencilSurface(previousDepth);
    // Must follow SetRenderTarget, which resets the viewport to the full size of the target.
    device->SetViewport(&previousViewport);
    if (previousTarget) previousTarget->Release();
    if (previousDepth) previousDepth->Release();
}

// The slot is shared, so constructing or cloning an effect empties the source for all of them; set
// the source afterwards.
TextureMipMapEffect::TextureMipMapEffect()
    : Effect(positionVertexElement()->getComponent() | vertexAttributeTexCoord0Float2()->getComponent()) {
    setSourceTexture(nullptr);
}

TextureMipMapEffect::~TextureMipMapEffect() { setSourceTexture(nullptr); }

// Each type gets a technique object of its own, with its own shaders and level count, while all
// three read the same slots.
void TextureMipMapEffect::DefineTechniques() {
    // One technique serves the terrain-cache passes and the plain one.
    for (TechniqueType type : {TT_TERRAIN_CACHE_0, TT_FORWARD, TT_TERRAIN_CACHE_1})
        AddTechnique(new TextureMipMapTechnique(), kTechniqueKey, type);
}

void TextureMipMapEffect::setSourceTexture(ref_ptr<Texture2> source) {
    std::lock_guard<std::mutex> guard(slots().lock);
    slots().source = source;
}

void TextureMipMapEffect::setDestinationTexture(ref_ptr<Texture2> destination) {
    std::lock_guard<std::mutex> guard(slots().lock);
    slots().destination = destination;
}

// Returns a reference taken under the lock, so the texture stays alive for the caller even if the
// slot is changed right after.
ref_ptr<Texture2> TextureMipMapEffect::getSourceTexture() {
    std::lock_guard<std::mutex> guard(slots().lock);
    return slots().source;
}

ref_ptr<Texture2> TextureMipMapEffect::getDestinationTexture() {
    std::lock_guard<std::mutex> guard(slots().lock);
    return slots().destination;
}
