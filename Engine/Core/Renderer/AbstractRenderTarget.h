// A set of up to four colour textures of one size with an optional depth
// buffer that the pipeline draws into. The target keeps its description so
// that the renderer can release its device objects before a device reset and
// build them again afterwards.
#pragma once

#include <cstdint>
#include <vector>

#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/Texture2.h"
#include "Renderer/ViewportDesc.h"

class AbstractRenderer;

struct RenderTargetDesc {
    explicit RenderTargetDesc(const char* name_ = "default") : name(name_) {}
    // Has colour textures or depth, a size, a depth format of the depth
    // codes, no resolve without colour, and the colour target.
    bool isValid() const;

    bool has_depth = false;
    bool drop_extra_texture = false;
    bool shared = false;
    uint8_t reserved0 = 0;
    int32_t num_textures = 1;
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t reserved1 = 0;
    uint32_t reserved2 = 0;
    bool resolve = false;
    uint8_t reserved3 = 0;
    uint8_t reserved4 = 0;
    Texture::ETarget target = Texture::TARGET_RENDER_COLOR;
    Texture::EFormat color_format = Texture::FORMAT_RGBA8;
    Texture::EFormat depth_format = Texture::FORMAT_DEPTH32;
    int32_t multisample = 0;
    const char* name;
};

class AbstractRenderTarget : public Referenced {
public:
    static constexpr int kSlots = 4;

    explicit AbstractRenderTarget(AbstractRenderer* renderer);
    ~AbstractRenderTarget() override;

    virtual void clear(float r, float g, float b, float a) = 0;
    virtual void clearDepth() = 0;
    virtual void clearColor(float r, float g, float b, float a) = 0;
    // While every colour texture is bound (the G-buffer pass), clears colour texture `index` alone with the depth
    // buffer; a target that cannot leave the others out clears them all.
    virtual void clearOneColorAndDepth(int index, float r, float g, float b, float a) {
        (void)index;
        clear(r, g, b, a);
    }
    virtual void bind(bool useDepth) = 0;
    virtual void setViewport(const ViewportDesc& viewport) = 0;
    virtual const ViewportDesc& getViewport() const = 0;
    virtual void unbindDepth() {}
    virtual void bindDepth() {}
    virtual void unbind(bool resolve) = 0;
    virtual ref_ptr<Texture2> getTexture(int index);
    virtual ref_ptr<Texture2> getDepthTexture();
    virtual ref_ptr<Texture2> getExtraTexture();
    virtual bool create(const RenderTargetDesc& desc) = 0;
    virtual ref_ptr<Texture2> getCurrentTexture() { return getTexture(current_texture_); }
    virtual bool resolve(int, float, float, float, float, float) { return false; }
    virtual bool resolveDepth(float, float, float, float, float) { return false; }
    virtual bool reserved18(int) { return false; }
    virtual bool drawDepth(Texture2*) { return false; }
    virtual bool reserved20() { return false; }
    virtual bool reserved21() { return false; }
    virtual bool reserved22() { return false; }
    virtual bool beginMRT() { return false; }
    virtual bool endMRT() { return false; }
    virtual bool isMRT() const { return false; }
    virtual bool copyToTexture(Texture2*, int) { return false; }
    virtual bool reserved27(int) { return false; }
    virtual ref_ptr<Texture2> reserved28() { return ref_ptr<Texture2>(); }
    virtual ref_ptr<Texture2> reserved29() { return ref_ptr<Texture2>(); }
    virtual bool copyFromTexture(Texture2* source, int index) = 0;
    virtual bool isDepthBound() const { return depth_bound_; }
    // Colour textures `a` and `b` trade places, each keeping its contents, while neither is bound: what drew
    // into one draws into the other's slot. False, with nothing changed, for a target that cannot.
    virtual bool swapTextures(int a, int b) {
        (void)a;
        (void)b;
        return false;
    }

    bool isCreated() const { return created_; }
    bool isBound() const { return bound_; }
    const RenderTargetDesc& getDesc() const { return desc_; }
    int getCurrentTextureIndex() const { return current_texture_; }
    void setCurrentTextureIndex(int index) { current_texture_ = index; }
    int getSlotTexture(int slot) const { return slot >= 0 && slot < kSlots ? slots_[slot] : -1; }
    bool isTextureBound(int index) const {
        return index >= 0 && index < static_cast<int>(bound_flags_.size()) && bound_flags_[index];
    }

protected:
    bool created_ = false;
    bool bound_ = false;
    std::vector<bool> bound_flags_;
    RenderTargetDesc desc_;
    int slots_[kSlots];
    int current_texture_ = 0;
    std::vector<ref_ptr<Texture2>> textures_;
    ref_ptr<Texture2> depth_texture_;
    ref_ptr<Texture2> extra_texture_;
    bool depth_bound_ = false;
    AbstractRenderer* renderer_;
};
