#include "Core/FileIO/ResourceEngine.h"

#include <algorithm>
#include <cctype>

#include "Core/FileIO/IOEngine.h"
#include "Core/FileIO/RawTextureReLoader.h"
#include "Core/FileIO/TextureFactory.h"
#include "Core/FileIO/TextureLoader.h"
#include "Core/Kernel/KernelUtils.h"
#include "Core/Kernel/Log.h"
#include "Core/Kernel/MemoryManageable.h"
#include "Core/Kernel/MemoryManager.h"
#include "Core/Renderer/ManagedTexture2.h"
#include "Core/Renderer/Texture2.h"
#include "Core/Renderer/Texture3.h"
#include "Core/Renderer/TextureCube.h"

ResourceEngine* ResourceEngine::this_ = nullptr;
bool ResourceEngine::import_textures_enabled_ = false;
ref_ptr<Texture> defaultTexture;

namespace {

bool hasStoragePrefix(const std::string& name) { return name.find(':') != std::string::npos; }

// The part after the last '.', or the whole text when it has none.
std::string extensionOf(const std::string& name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

// The part after the last '/' or '\\', or the whole text when it has none.
std::string baseNameOf(const std::string& name) {
    size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

TextureFactory* textureFactory(const char* operation) {
    TextureFactory* factory = TextureFactory::getInstance();
    if (!factory) LOG_ERROR(Log::GFX, std::string(operation) + ": no renderer library to make textures");
    return factory;
}

}  // namespace

ResourceEngine::ResourceEngine() : dataPath_(IO_MEDIA_PREFIX), normalMapCompression_(true) { this_ = this; }

ResourceEngine::~ResourceEngine() {
    resources_.clear();
    defaultTexture = nullptr;
    if (this_ == this) this_ = nullptr;
}

std::string ResourceEngine::resourceKey(const std::string& name) { return normalizePathKey(name); }

std::string ResourceEngine::textureKey(const std::string& name) { return toLowerAscii(baseNameOf(name)); }

bool ResourceEngine::addLoader(ResourceLoader* loader) {
    if (!loader) return false;
    CriticalSectionLock lock(lock_);
    auto it = loaders_.begin();
    while (it != loaders_.end() && (*it)->getPriority() >= loader->getPriority()) ++it;
    loaders_.insert(it, ref_ptr<ResourceLoader>(loader));
    return true;
}

bool ResourceEngine::removeLoader(ResourceLoader* loader) {
    CriticalSectionLock lock(lock_);
    for (auto it = loaders_.begin(); it != loaders_.end(); ++it) {
        if (it->get() == loader) {
            loaders_.erase(it);
            return true;
        }
    }
    return false;
}

ref_ptr<Resource> ResourceEngine::load(const std::string& name, bool useCache, const ResourceLoaderParams* params) {
    CriticalSectionLock lock(lock_);
    const std::string key = resourceKey(name);
    const bool prefixed = hasStoragePrefix(key);
    if (useCache) {
        auto it = resources_.find(key);
        if (it != resources_.end()) return it->second;
    }
    const std::string extension = extensionOf(key);
    for (const ref_ptr<ResourceLoader>& loader : loaders_) {
        if (!loader->isExtensionSupported(extension)) continue;
        Resource* loaded = nullptr;
        {
            IOOwnershipScope ownership("ResourceEngine::load", 1000);
            const bool addPath = !prefixed && loader->doAddDefaultPath();
            loaded = loader->load(addPath ? dataPath_ + key : key, params);
        }
        if (!loaded) continue;
        ref_ptr<Resource> resource(loaded);
        if (useCache && resource->isShareable()) resources_[key] = resource;
        resource->setFileName(key);
        return resource;
    }
    callResourceNotFoundCallBacks(name.c_str());
    return ref_ptr<Resource>();
}

bool ResourceEngine::write(Resource* resource, const std::string& name, const ResourceLoaderParams* params) {
    CriticalSectionLock lock(lock_);
    const std::string extension = extensionOf(name);
    for (const ref_ptr<ResourceLoader>& loader : loaders_) {
        if (!loader->isExtensionSupported(extension)) continue;
        // As for loads: a name that has its own storage prefix keeps it.
        const bool addPath = !hasStoragePrefix(name) && loader->doAddDefaultPath();
        return loader->write(resource, addPath ? dataPath_ + name : name, params);
    }
    return false;
}

bool ResourceEngine::remove(const Resource* resource) {
    if (!resource) return false;
    CriticalSectionLock lock(lock_);
    auto it = resources_.find(resource->getFileName());
    if (it == resources_.end()) return false;
    resources_.erase(it);
    return true;
}

void ResourceEngine::unloadResources(bool flushStreaming) {
    MemoryManager* manager = MemoryManageable::memory_manager_;
    if (manager) manager->finishAllOneShots();
    {
        CriticalSectionLock lock(lock_);
        for (auto it = resources_.begin(); it != resources_.end();) {
            it = it->second->referenceCount() == 1 ? resources_.erase(it) : std::next(it);
        }
        for (auto it = textures_.begin(); it != textures_.end();) {
            it = it->second->referenceCount() == 1 ? textures_.erase(it) : std::next(it);
        }
        // Besides the cache's own reference a streamed one is held by the
        // memory manager's list.
        for (auto it = managedTextures_.begin(); it != managedTextures_.end();) {
            if (it->second->referenceCount() > 2) {
                ++it;
                continue;
            }
            if (manager) manager->removeStreamableFromList(ref_ptr<Streamable>(it->second));
            managedTextureSources_.erase(it->first);
            it = managedTextures_.erase(it);
        }
    }
    if (flushStreaming && manager) {
        bool wasOn = manager->isStreamingEnabled();
        manager->disableStreaming(true);
        manager->doEvents();
        if (wasOn) manager->enableStreaming();
    }
}

void ResourceEngine::addResourceFileNotFoundCallback(FileNotFoundCallback callback) {
    CriticalSectionLock lock(lock_);
    fileNotFoundCallbacks_.push_back(callback);
}

void ResourceEngine::removeResourceFileNotFoundCallback(FileNotFoundCallback callback) {
    CriticalSectionLock lock(lock_);
    fileNotFoundCallbacks_.erase(std::remove(fileNotFoundCallbacks_.begin(), fileNotFoundCallbacks_.end(), callback),
                                 fileNotFoundCallbacks_.end());
}

void ResourceEngine::callResourceNotFoundCallBacks(const char* name) {
    for (FileNotFoundCallback callback : fileNotFoundCallbacks_) {
        if (callback) callback(name);
    }
}

void ResourceEngine::printStatistics() { CriticalSectionLock lock(lock_); }

std::string ResourceEngine::fullTexturePath(const std::string& name) const {
    std::string path = toLowerAscii(hasStoragePrefix(name) ? name : dataPath_ + name);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

void ResourceEngine::warnSharedTextureKey(const std::string& key, const std::string& requested,
                                          const std::string& cached) const {
    if (fullTexturePath(requested) == fullTexturePath(cached)) return;
    LOG_WARNING(Log::LOADING, "texture \"" + requested + "\" shares the cache key \"" + key + "\" with \"" + cached +
                                  "\"; the texture of \"" + cached + "\" is used for both");
}

ref_ptr<Texture> ResourceEngine::loadTexture(const std::string& name, const TextureLoadDesc& desc) {
    CriticalSectionLock lock(lock_);
    if (!defaultTexture) {
        static const uint8_t kFlatNormal[4] = {0x80, 0x80, 0xFF, 0xFF};
        static uint8_t texels[4 * 4 * 4];
        for (size_t i = 0; i < sizeof(texels); ++i) texels[i] = kFlatNormal[i % 4];
        TextureDesc d("Default Texture");
        d.width = 4;
        d.height = 4;
        d.levels[0].row_pitch = 4 * 4;
        d.levels[0].data = texels;
        d.levels[0].size = sizeof(texels);
        defaultTexture = createRawTexture(d);
    }
    const std::string key = textureKey(name);
    if (desc.cached) {
        auto it = textures_.find(key);
        if (it != textures_.end()) {
            warnSharedTextureKey(key, name, it->second->getFileName());
            return it->second;
        }
    }
    const std::string extension = extensionOf(name);
    for (const ref_ptr<ResourceLoader>& loader : loaders_) {
        auto* textureLoader = dynamic_cast<TextureLoader*>(loader.get());
        if (!textureLoader || !textureLoader->isExtensionSupported(extension)) continue;
        ref_ptr<Texture> texture = textureLoader->loadTexture(hasStoragePrefix(name) ? name : dataPath_ + name, desc);
        if (!texture) return texture;
        texture->setFileName(name);
        if (desc.cached) textures_[key] = texture;
        return texture;
    }
    return ref_ptr<Texture>();
}

ref_ptr<ManagedTexture2> ResourceEngine::loadManagedTexture(const std::string& name,
                                                            const ManagedTextureLoadDesc& desc) {
    CriticalSectionLock lock(lock_);
    const std::string baseName = baseNameOf(name);
    const std::string cookedName = IO_PMEDIA_PREFIX + "textures/" + baseName + ".dds";
    const std::string key = toLowerAscii(baseName);

    IOEngine* io = IOEngine::getInstance();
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
        return cached->second;
    }
    if (import_textures_enabled_ && sourceTime == 0) {
        callResourceNotFoundCallBacks(name.c_str());
        return ref_ptr<ManagedTexture2>();
    }

    TextureFactory* factory = textureFactory("ResourceEngine::loadManagedTexture");
    if (!factory) return ref_ptr<ManagedTexture2>();
    TextureReLoader* reLoader = nullptr;
    if (!desc.textureDesc.noReloader) {
        reLoader = new RawTextureReLoader(cookedName, desc.textureDesc.cubeMap);
        if (io) io->logExternalFileAccess(cookedName);
    }
    const bool thumbnail = desc.textureDesc.thumbnail && !desc.textureDesc.cubeMap;
    // Made whole before the memory manager can see it.
    ref_ptr<ManagedTexture2> managed = factory->createManagedTexture(reLoader, thumbnail ? baseName : std::string());
    if (!managed) return managed;
    managedTextures_[key] = managed;
    managedTextureSources_[key] = name;
    MemoryManager* manager = MemoryManageable::memory_manager_;
    if (desc.streamed && manager) manager->addStreamableToList(ref_ptr<Streamable>(managed));
    textures_.erase(key);
    return managed;
}

ref_ptr<Texture2> ResourceEngine::createTexture(const TextureDesc& desc) {
    TextureFactory* factory = textureFactory("ResourceEngine::createTexture");
    if (!factory) return ref_ptr<Texture2>();
    ref_ptr<Texture2> texture = factory->createTexture(desc);
    if (texture) texture->setFileName(desc.name ? desc.name : "");
    return texture;
}

ref_ptr<Texture2> ResourceEngine::createRawTexture(const TextureDesc& desc) {
    ref_ptr<Texture2> texture = createTexture(desc);
    if (texture) texture->setFileName(std::string("::createRawTexture ") + (desc.name ? desc.name : ""));
    return texture;
}

ref_ptr<TextureCube> ResourceEngine::createTextureCube(const TextureDesc& desc) {
    TextureFactory* factory = textureFactory("ResourceEngine::createTextureCube");
    if (!factory) return ref_ptr<TextureCube>();
    ref_ptr<TextureCube> texture = factory->createTextureCube(desc);
    if (texture) texture->setFileName(desc.name ? desc.name : "");
    return texture;
}

ref_ptr<Texture3> ResourceEngine::createTexture3D(const TextureDesc& desc) {
    TextureFactory* factory = textureFactory("ResourceEngine::createTexture3D");
    if (!factory) return ref_ptr<Texture3>();
    ref_ptr<Texture3> texture = factory->createTexture3D(desc);
    if (texture) texture->setFileName(desc.name ? desc.name : "");
    return texture;
}

ref_ptr<Texture2> ResourceEngine::createFilledTexture(int width, int height, unsigned char r, unsigned char g,
                                                      unsigned char b, unsigned char a) {
    TextureDesc desc;
    desc.width = static_cast<uint32_t>(width < 0 ? 0 : width);
    desc.height = static_cast<uint32_t>(height < 0 ? 0 : height);
    ref_ptr<Texture2> texture = createTexture(desc);
    if (texture) texture->fillMipLevel(0, r, g, b, a);
    return texture;
}
