#include "Core/Renderer/TextureStreamedBuilder.h"

#include "Core/Kernel/Log.h"
#include "Core/Renderer/AbstractRenderer.h"

namespace {
AbstractRenderer* renderer(const char* builder) {
    AbstractRenderer* r = AbstractRenderer::getCurrentRenderer();
    if (!r) LOG_ERROR(Log::GFX, std::string(builder) + ": no renderer to make the texture");
    return r;
}
}  // namespace

ref_ptr<Texture> TextureStreamedBuilder::buildNow() {
    ref_ptr<Texture> built;
    if (prepare() && fill() && isFinished()) built = finish();
    release();
    return built;
}

ref_ptr<Texture> Texture2StreamedBuilderRawDDS::finish() {
    if (!finished_ || !buffer_) return ref_ptr<Texture>();
    AbstractRenderer* r = renderer("Texture2StreamedBuilderRawDDS");
    if (!r) return ref_ptr<Texture>();
    texture_ = r->createTexture(buffer_, size_, r->getTextureQuality());
    return texture_;
}

ref_ptr<Texture> TextureCubeStreamedBuilderRawDDS::finish() {
    if (!finished_ || !buffer_) return ref_ptr<Texture>();
    AbstractRenderer* r = renderer("TextureCubeStreamedBuilderRawDDS");
    if (!r) return ref_ptr<Texture>();
    texture_ = r->createCubeTexture(buffer_, size_, 0, true);
    return texture_;
}
