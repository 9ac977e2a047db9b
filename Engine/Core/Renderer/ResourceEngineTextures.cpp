// The resource engine's texture half, here because only this library knows
// the texture types: texture loads through the texture loaders, managed
// textures with their re-loaders, the default texture and the create
// operations that run the current renderer.
#include "FileIO/ResourceEngine.h"

#include "FileIO/IOEngine.h"
#include "FileIO/RawTextureReLoader.h"
#include "FileIO/TextureLoader.h"
#include "Kernel/KernelUtils.h"
#include "Kernel/Log.h"
#include "Kernel/MemoryManager.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/ManagedTexture2.h"
#include "Renderer/Texture2.h"
#include "Renderer/Texture3.h"
#include "Renderer/TextureCube.h"

namespace {
// Logs the missing renderer under the operation's name and hands back null, so each create
// operation has only to test the pointer and return an empty reference.
AbstractRenderer* renderer(const char* operation) {
    AbstractRenderer* r = AbstractRenderer::getCurrentRenderer();
    if (!r) LOG_ERROR(Log::GFX, std::string(operation) + ": no renderer to make the texture");
    return r;
}

// The caches hold textures as resources; only textures are put in.
ref_ptr<Texture> asTexture(const ref_ptr<Resource>& resource) {
    return ref_ptr<Texture>(static_cast<Texture*>(resource.get()));
}
}  // namespace

ref_ptr<Texture> ResourceEngine::getDefaultTexture() const { return asTexture(defaultTexture_); }

ref_ptr<Texture> ResourceEngine::loadTexture(const std::string& name, const TextureLoadDesc& desc) {
    // loadManagedTexture calls in here with lock_ already held, so the lock has to let the same
    // thread enter twice.
    CriticalSectionLock lock(lock_);
    // Made on the first load rather than at start-up, because it needs a renderer. If creation
    // fails the member stays empty and the next load tries again. The 4 x 4 texels take 4 bytes
    // each: 16 bytes a row, 64 in all.
    if (!defaultTexture_) {
        static const uint8_t kFlatNormal[4] = {0x80, 0x80, 0xFF, 0xFF};
        static uint8_t texels[4 * 4 * 4];
        for (size_t i = 0; i < sizeof(texels); ++i) texels[i] = kFlatNormal[i % 4];
        TextureDesc d("Default Texture");
        d.width = 4;
        d.height = 4;
        d.levels[0].row_pitch = 4 * 4;
        d.levels[0].data = texels;
        d.levels[0].size = sizeof(texels);
        defaultTexture_ = createRawTexture(d);
    }
    const std::string key = textureKey(name);
    // A request that isn't cached neither reads nor fills textures_; it goes straight to the
    // loaders.
    if (desc.cached) {
        auto it = textures_.find(key);
        if (it != textures_.end()) {
            warnSharedTextureKey(key, name, it->second->getFileName());
            return asTexture(it->second);
        }
    }
    const std::string extension = extensionOf(name);
    for (const ref_ptr<ResourceLoader>& loader : loaders_) {
        // loaders_ mixes loaders of different resource kinds, so the cast picks out those for
        // textures. The first one that supports the extension decides the result: if it fails, no
        // later loader is asked and nothing is cached, so a later request tries again.
        auto* textureLoader = dynamic_cast<TextureLoader*>(loader.get());
        if (!textureLoader || !textureLoader->isExtensionSupported(extension)) continue;
        // A name with a storage prefix is already a full path; other names are taken relative to
        // dataPath_. The texture keeps the name as requested, which the shared-key warning above
        // is given later.
        ref_ptr<Texture> texture = textureLoader->loadTexture(hasStoragePrefix(name) ? name : dataPath_ + name, desc);
        if (!texture) return texture;
        texture->setFileName(name);
        if (desc.cached) textures_[key] = texture;
        return texture;
    }
    return ref_ptr<Texture>();
}

// Returns a texture backed by the cooked .dds file: refreshes that file if the source is newer,
// then looks in the cache, then builds the managed texture. Names are cached by lower-case base
// name, so the same base name in two folders shares one entry.
ref_ptr<ManagedTexture2> ResourceEngine::loadManagedTexture(const std::string& name,
                                                            const ManagedTextureLoadDesc& desc) {
    CriticalSectionLock lock(lock_);
    const std::string baseName = baseNameOf(name);
    const std::string cookedName = IO_PMEDIA_PREFIX + "textures/" + baseName + ".dds";
    const std::string key = toLowerAscii(baseName);

    IOEngine* io = IOEngine::getInstance();
    // A time of 0 stands for a missing file, and without an IOEngine both are 0. Source 200
    // against cooked 100 cooks again; source 0 never does.
    const uint64_t sourceTime = io ? io->getLastFileWriteTime(name) : 0;
    const uint64_t cookedTime = io ? io->getLastFileWriteTime(cookedName) : 0;
    if (sourceTime > cookedTime) {
        // The texture loader cooks the source as it imports it.
        if (!loadTexture(name, desc.textureDesc)) {
            callResourceNotFoundCallBacks(name.c_str());
            return ref_ptr<ManagedTexture2>();
        }
    }

    auto cached = managedTextures_.find(key);
    if (cached != managedTextures_.end()) {
        auto source = managedTextureSources_.find(key);
        if (source != managedTextureSources_.end()) warnSharedTextureKey(key, name, source->second);
        return ref_ptr<ManagedTexture2>(static_cast<ManagedTexture2*>(cached->second.get()));
    }
    // With importing on, a missing source counts as not found even if a cooked file exists. The
    // check follows the cache lookup, so a texture made earlier is still handed out.
    if (import_textures_enabled_ && sourceTime == 0) {
        callResourceNotFoundCallBacks(name.c_str());
        return ref_ptr<ManagedTexture2>();
    }

    // Made whole before the memory manager can see it.
    ref_ptr<ManagedTexture2> managed(new ManagedTexture2());
    if (!desc.textureDesc.noReloader) {
        // The re-loader reads the cooked file, not the source.
        managed->setReLoader(new RawTextureReLoader(cookedName, desc.textureDesc.cubeMap));
        if (io) io->logExternalFileAccess(cookedName);
    }
    // Cube maps get no thumbnail, even when the description asks for one.
    const bool thumbnail = desc.textureDesc.thumbnail && !desc.textureDesc.cubeMap;
    managed->loadFallbackTexture(thumbnail ? baseName : std::string());
    managedTextures_[key] = managed;
    managedTextureSources_[key] = name;
    MemoryManager* manager = MemoryManageable::memory_manager_;
    if (desc.streamed && manager) manager->addStreamableToList(ref_ptr<Streamable>(managed));
    // Drops a plain texture cached under the same key, so a later loadTexture for that key goes to
    // the loaders again.
    textures_.erase(key);
    return managed;
}

ref_ptr<Texture2> ResourceEngine::createTexture(const TextureDesc& desc) {
    AbstractRenderer* r = renderer("ResourceEngine::createTexture");
    if (!r) return ref_ptr<Texture2>();
    ref_ptr<Texture2> texture = r->createTexture(desc.format, desc.data_type, desc.target, desc.width, desc.height,
                                                 desc.levels, desc.num_levels, desc.name, desc.flag1 != 0);
    if (texture) texture->setFileName(desc.name ? desc.name : "");
    return texture;
}

ref_ptr<Texture2> ResourceEngine::createRawTexture(const TextureDesc& desc) {
    ref_ptr<Texture2> texture = createTexture(desc);
    // Replaces the file name createTexture has just set, so the default texture is listed as
    // "::createRawTexture Default Texture".
    if (texture) texture->setFileName(std::string("::createRawTexture ") + (desc.name ? desc.name : ""));
    return texture;
}

ref_ptr<TextureCube> ResourceEngine::createTextureCube(const TextureDesc& desc) {
    AbstractRenderer* r = renderer("ResourceEngine::createTextureCube");
    if (!r) return ref_ptr<TextureCube>();
    ref_ptr<TextureCube> texture = r->createCubeTexture(desc);
    if (texture) texture->setFileName(desc.name ? desc.name : "");
    return texture;
}

ref_ptr<Texture3> ResourceEngine::createTexture3D(const TextureDesc& desc) {
    AbstractRenderer* r = renderer("ResourceEngine::createTexture3D");
    if (!r) return ref_ptr<Texture3>();
    ref_ptr<Texture3> texture =
        r->createTexture3D(desc.format, desc.width, desc.height, desc.depth, desc.volume_data, desc.name, false);
    if (texture) texture->setFileName(desc.name ? desc.name : "");
    return texture;
}

ref_ptr<Texture2> ResourceEngine::createFilledTexture(int width, int height, unsigned char r, unsigned char g,
                                                      unsigned char b, unsigned char a) {
    TextureDesc desc;
    // Negative sizes become 0 before the cast; -1 would otherwise turn into 4294967295.
    desc.width = static_cast<uint32_t>(width < 0 ? 0 : width);
    desc.height = static_cast<uint32_t>(height < 0 ? 0 : height);
    ref_ptr<Texture2> texture = createTexture(desc);
    // The description carries no texel data, so the colour is written afterwards, to level 0 only.
    if (texture) texture->fillMipLevel(0, r, g, b, a);
    return texture;
}
