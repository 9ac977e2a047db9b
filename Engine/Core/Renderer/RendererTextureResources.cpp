/*
 * Makes textures for the resource system through the current renderer, and managed textures that
 * start from a fallback image. Plain, default and filled textures all pass through one creation
 * step, which picks the renderer call by kind and names the result. An empty reference reports
 * failure there, so callers must test what they get.
 */
#include "Renderer/RendererTextureResources.h"

#include "FileIO/IOEngine.h"
#include "FileIO/RawTextureReLoader.h"
#include "FileIO/TextureLoader.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/Texture2.h"
#include "Renderer/Texture3.h"
#include "Renderer/TextureCube.h"

void RendererTextureResources::install() {
    // The static object outlives this call, so the registered pointer stays valid, and a repeated
    // install registers the same object.
    static RendererTextureResources resources;
    TextureResources::setInstance(&resources);
}

ref_ptr<Resource> RendererTextureResources::create(Kind kind, const TextureDesc& desc, const char* operation) {
    AbstractRenderer* r = AbstractRenderer::getCurrentRenderer();
    if (!r) {
        LOG_ERROR(Log::GFX, std::string(operation) + ": no renderer to make the texture");
        return ref_ptr<Resource>();
    }
    ref_ptr<Texture> texture;
    switch (kind) {
    // Flat and Raw make the same renderer call; they differ only in the file name set below, where
    // Raw gets a prefix.
    case Kind::Flat:
    case Kind::Raw:
        texture = r->createTexture(desc.format, desc.data_type, desc.target, desc.width, desc.height, desc.levels,
                                   desc.num_levels, desc.name, desc.flag1 != 0);
        break;
    case Kind::Cube: texture = r->createCubeTexture(desc); break;
    case Kind::Volume:
        texture =
            r->createTexture3D(desc.format, desc.width, desc.height, desc.depth, desc.volume_data, desc.name, false);
        break;
    }
    if (texture) {
        // The name may be null, and a std::string must not be built from a null pointer.
        const std::string name = desc.name ? desc.name : "";
        texture->setFileName(kind == Kind::Raw ? "::createRawTexture " + name : name);
    }
    return texture;
}

ref_ptr<Resource> RendererTextureResources::createDefault() {
    static const uint8_t kFlatNormal[4] = {0x80, 0x80, 0xFF, 0xFF};
    // Holds 4x4 texels of 4 bytes, 64 in all, with a row pitch of 16. The descriptor stores only a
    // pointer to them, and static storage keeps that pointer valid after the return.
    static uint8_t texels[4 * 4 * 4];
    for (size_t i = 0; i < sizeof(texels); ++i) texels[i] = kFlatNormal[i % 4];
    TextureDesc desc("Default Texture");
    desc.width = 4;
    desc.height = 4;
    desc.levels[0].row_pitch = 4 * 4;
    desc.levels[0].data = texels;
    desc.levels[0].size = sizeof(texels);
    return create(Kind::Raw, desc, "ResourceEngine::createTexture");
}

ref_ptr<Resource> RendererTextureResources::createFilled(int width, int height, unsigned char r, unsigned char g,
                                                         unsigned char b, unsigned char a) {
    TextureDesc desc;
    // A negative size becomes 0, because the cast alone would turn -1 into 4294967295.
    desc.width = static_cast<uint32_t>(width < 0 ? 0 : width);
    desc.height = static_cast<uint32_t>(height < 0 ? 0 : height);
    ref_ptr<Resource> made = create(Kind::Flat, desc, "ResourceEngine::createTexture");
    // The descriptor carried no texels, so level 0 is filled afterwards. The cast is unchecked and
    // relies on Flat textures being Texture2 objects.
    if (made) static_cast<Texture2*>(made.get())->fillMipLevel(0, r, g, b, a);
    return made;
}

ref_ptr<Resource> RendererTextureResources::load(TextureLoader& loader, const std::string& path,
                                                 const TextureLoadDesc& desc) {
    return loader.loadTexture(path, desc);
}

ref_ptr<MemoryManageable> RendererTextureResources::createManaged(const std::string& cookedName, bool cube,
                                                                  const std::string& thumbnailName) {
    // Made whole before the memory manager can see it.
    ref_ptr<ManagedTexture2> managed(new ManagedTexture2());
    // Without a cooked name the texture gets no re-loader and has just the fallback loaded below.
    // The access is logged only when an IO engine exists.
    if (!cookedName.empty()) {
        managed->setReLoader(new RawTextureReLoader(cookedName, cube));
        if (IOEngine* io = IOEngine::getInstance()) io->logExternalFileAccess(cookedName);
    }
    managed->loadFallbackTexture(thumbnailName);
    return managed;
}
