/*
 * Checks render target descriptions and guards access to a target's textures. The getters hand out
 * empty references until created_ is set, so callers must test what they receive. On destruction
 * the target leaves its renderer's list before it drops its textures.
 */
#include "Renderer/AbstractRenderTarget.h"

#include "Renderer/AbstractRenderer.h"

bool RenderTargetDesc::isValid() const {
    if (num_textures <= 0 && !has_depth) return false;
    if (width == 0 || height == 0) return false;
    // This applies even when has_depth is false, so a colour-only description must also carry one
    // of these formats.
    if (depth_format != Texture::FORMAT_DEPTH16 && depth_format != Texture::FORMAT_DEPTH32 &&
        depth_format != Texture::FORMAT_DEPTH16_B) {
        return false;
    }
    if (resolve && num_textures == 0) return false;
    return target == Texture::TARGET_RENDER_COLOR;
}

AbstractRenderTarget::AbstractRenderTarget(AbstractRenderer* renderer) : renderer_(renderer) {
    slots_[0] = -1;
    for (int i = 1; i < kSlots; ++i) slots_[i] = -1;
}

AbstractRenderTarget::~AbstractRenderTarget() {
    // The renderer is called just when it is still the current one.
    if (renderer_ && AbstractRenderer::getCurrentRenderer() == renderer_) renderer_->removeRenderTarget(this);
    extra_texture_ = nullptr;
    depth_texture_ = nullptr;
    textures_.clear();
    bound_flags_.clear();
}

ref_ptr<Texture2> AbstractRenderTarget::getTexture(int index) {
    if (!created_ || index < 0 || index >= desc_.num_textures || index >= static_cast<int>(textures_.size())) {
        return ref_ptr<Texture2>();
    }
    return textures_[static_cast<size_t>(index)];
}

ref_ptr<Texture2> AbstractRenderTarget::getDepthTexture() { return created_ ? depth_texture_ : ref_ptr<Texture2>(); }

ref_ptr<Texture2> AbstractRenderTarget::getExtraTexture() { return created_ ? extra_texture_ : ref_ptr<Texture2>(); }
