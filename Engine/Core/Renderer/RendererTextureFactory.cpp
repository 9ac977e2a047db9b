#include "Core/Renderer/RendererTextureFactory.h"

#include "Core/Kernel/Log.h"
#include "Core/Renderer/AbstractRenderer.h"
#include "Core/Renderer/ManagedTexture2.h"
#include "Core/Renderer/Texture2.h"
#include "Core/Renderer/Texture3.h"
#include "Core/Renderer/TextureCube.h"

namespace {
AbstractRenderer* renderer(const char* operation) {
    AbstractRenderer* r = AbstractRenderer::getCurrentRenderer();
    if (!r) LOG_ERROR(Log::GFX, std::string(operation) + ": no renderer to make the texture");
    return r;
}
}  // namespace

void RendererTextureFactory::install() {
    static RendererTextureFactory factory;
    TextureFactory::setInstance(&factory);
}

ref_ptr<Texture2> RendererTextureFactory::createTexture(const TextureDesc& desc) {
    AbstractRenderer* r = renderer("createTexture");
    if (!r) return ref_ptr<Texture2>();
    return r->createTexture(desc.format, desc.data_type, desc.target, desc.width, desc.height, desc.levels,
                            desc.num_levels, desc.name, desc.flag1 != 0);
}

ref_ptr<TextureCube> RendererTextureFactory::createTextureCube(const TextureDesc& desc) {
    AbstractRenderer* r = renderer("createTextureCube");
    return r ? r->createCubeTexture(desc) : ref_ptr<TextureCube>();
}

ref_ptr<Texture3> RendererTextureFactory::createTexture3D(const TextureDesc& desc) {
    AbstractRenderer* r = renderer("createTexture3D");
    if (!r) return ref_ptr<Texture3>();
    return r->createTexture3D(desc.format, desc.width, desc.height, desc.depth, desc.volume_data, desc.name, false);
}

ref_ptr<Texture2> RendererTextureFactory::createTextureFromDDS(const void* bytes, unsigned size) {
    AbstractRenderer* r = renderer("createTextureFromDDS");
    return r ? r->createTexture(bytes, size, r->getTextureQuality()) : ref_ptr<Texture2>();
}

ref_ptr<TextureCube> RendererTextureFactory::createCubeTextureFromDDS(const void* bytes, unsigned size) {
    AbstractRenderer* r = renderer("createCubeTextureFromDDS");
    return r ? r->createCubeTexture(bytes, size, 0, true) : ref_ptr<TextureCube>();
}

ref_ptr<ManagedTexture2> RendererTextureFactory::createManagedTexture(TextureReLoader* reLoader,
                                                                      const std::string& thumbnail) {
    ref_ptr<ManagedTexture2> managed(new ManagedTexture2());
    managed->setReLoader(reLoader);
    managed->setThumbnail(thumbnail);
    return managed;
}
