/*
 * Loads the cloud texture and the named effect, then draws a given range of the shared vertex
 * buffer with them.
 */
#include "Graphics/environment/CloudRenderer.h"

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/VertexBuffer.h"
#include "Graphics/gfx/GraphicsRunningHost.h"

namespace {
// Takes the running host's resources when there is one, otherwise the engine's single instance;
// the caller checks for null.
ResourceEngine* resources() {
    return graphics_host::running() ? graphics_host::resources() : ResourceEngine::getInstance();
}
}  // namespace

CloudRenderer::CloudRenderer(const char* effectName) {
    // A plain 2-D texture with mipmaps.
    if (ResourceEngine* r = resources()) texture_ = r->loadManagedTexture(IO_MEDIA_PREFIX + kTexture, {});
    effect_ = gfx::GetEffect(effectName);
    if (effect_ && texture_) params_.Set(EffectParams::TEXTURE_PARAM_0, texture_.get());
}

CloudRenderer::~CloudRenderer() = default;

void CloudRenderer::setVertexBuffer(VertexBuffer* buffer) { vertices_ = buffer; }

void CloudRenderer::setTexture(ref_ptr<ManagedTexture2> texture) {
    texture_ = texture;
    // Set again because params_ still holds the pointer to the earlier texture.
    if (effect_) params_.Set(EffectParams::TEXTURE_PARAM_0, texture_.get());
}

void CloudRenderer::render(int first, int end) {
    if (!effect_ || !vertices_ || first >= end) return;
    // A failed Begin returns without End; after a successful one, parameters must be filled in
    // before the draw.
    if (!effect_->Begin(0)) return;
    effect_->FillBuffer(nullptr, params_);
    vertices_->drawRange(static_cast<unsigned>(first), static_cast<unsigned>(end));
    effect_->End();
}
