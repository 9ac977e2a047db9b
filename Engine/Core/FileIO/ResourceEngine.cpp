/*
 * Hands out shared resources by name and keeps three caches: general resources under their
 * normalised path, textures and managed textures under their lower-case base name. General
 * resources and textures come from the loaders, asked in priority order; new textures also need
 * the renderer's TextureResources, without which the result is null. A managed texture is built
 * from a cooked file, after its source is imported again if that is newer. unloadResources later
 * drops entries that nobody outside still uses.
 */
#include "FileIO/ResourceEngine.h"

#include <algorithm>
#include <cctype>

#include "FileIO/IOEngine.h"
#include "FileIO/TextureLoader.h"
#include "Kernel/KernelUtils.h"
#include "Kernel/Log.h"
#include "Kernel/MemoryManager.h"

ResourceEngine* ResourceEngine::this_ = nullptr;
bool ResourceEngine::import_textures_enabled_ = false;

// Any colon counts, so a drive path such as "c:/a.dds" is also taken as prefixed and never gets
// the data path in front.
bool ResourceEngine::hasStoragePrefix(const std::string& name) { return name.find(':') != std::string::npos; }

// Without the dot: "a.b.dds" gives "dds". A name that has no dot comes back whole, so "readme" is
// looked up as the extension "readme".
std::string ResourceEngine::extensionOf(const std::string& name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

std::string ResourceEngine::baseNameOf(const std::string& name) {
    size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

ResourceEngine::ResourceEngine() : dataPath_(IO_MEDIA_PREFIX), normalMapCompression_(true) { this_ = this; }

ResourceEngine::~ResourceEngine() {
    resources_.clear();
    // Clears the global pointer only if it still names this engine, so a later engine that took it
    // over stays reachable.
    if (this_ == this) this_ = nullptr;
}

std::string ResourceEngine::resourceKey(const std::string& name) { return normalizePathKey(name); }

// Folders do not count: "a/Wood.dds" and "b/wood.dds" both become "wood.dds" and share one cache
// entry, which is why hits go through warnSharedTextureKey.
std::string ResourceEngine::textureKey(const std::string& name) { return toLowerAscii(baseNameOf(name)); }

bool ResourceEngine::addLoader(ResourceLoader* loader) {
    if (!loader) return false;
    CriticalSectionLock lock(lock_);
    // Keeps the list in falling priority, and equal ones in the order they were added: with 10, 5,
    // 5 present, a new 5 goes last and a 7 goes right after the 10.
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
            // The data path is added only for the loader's call; the cache key stays without it,
            // so a lookup does not depend on which loader answers.
            const bool addPath = !prefixed && loader->doAddDefaultPath();
            loaded = loader->load(addPath ? dataPath_ + key : key, params);
        }
        // A loader that supports the extension but returns null is not the end: the next one in
        // priority order gets its try.
        if (!loaded) continue;
        ref_ptr<Resource> resource(loaded);
        if (useCache && resource->isShareable()) resources_[key] = resource;
        // The name is the cache key itself, which lets remove find the entry from the resource
        // alone.
        resource->setFileName(key);
        return resource;
    }
    // Called with the lock held, after every suitable loader has failed.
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
        // Unlike load, the first loader that supports the extension decides: its failure is
        // returned and no other is asked.
        return loader->write(resource, addPath ? dataPath_ + name : name, params);
    }
    return false;
}

bool ResourceEngine::remove(const Resource* resource) {
    if (!resource) return false;
    CriticalSectionLock lock(lock_);
    auto it = resources_.find(resource->getFileName());
    if (it == resources_.end()) return false;
    // Drops only the cache's reference; users who hold the resource keep it, and the next cached
    // load reads it anew.
    resources_.erase(it);
    return true;
}

void ResourceEngine::unloadResources(bool flushStreaming) {
    MemoryManager* manager = MemoryManageable::memory_manager_;
    // Done before the counts are read, since unfinished one-shot work may hold references that
    // make an unused entry look used.
    if (manager) manager->finishAllOneShots();
    {
        CriticalSectionLock lock(lock_);
        for (auto it = resources_.begin(); it != resources_.end();) {
            // A count of 1 means that only the cache holds the resource, so erasing the entry
            // frees it.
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
            // Taken off the manager's list before the erase, or the list's reference would keep
            // the texture alive after the cache has forgotten it.
            if (manager) manager->removeStreamableFromList(ref_ptr<Streamable>(it->second));
            // Must come before the next erase, which destroys the key that it->first refers to.
            managedTextureSources_.erase(it->first);
            it = managedTextures_.erase(it);
        }
    }
    if (flushStreaming && manager) {
        // The engine's lock is already released, so other threads can use the engine while
        // streaming is stopped. Streaming comes back on only if it was on before.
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
    // Removes every registration of the callback, so one that was added twice is gone after a
    // single call.
    fileNotFoundCallbacks_.erase(std::remove(fileNotFoundCallbacks_.begin(), fileNotFoundCallbacks_.end(), callback),
                                 fileNotFoundCallbacks_.end());
}

void ResourceEngine::callResourceNotFoundCallBacks(const char* name) {
    // A callback must not add or remove callbacks, as that would change the list during this loop.
    for (FileNotFoundCallback callback : fileNotFoundCallbacks_) {
        if (callback) callback(name);
    }
}

void ResourceEngine::printStatistics() { CriticalSectionLock lock(lock_); }

// Serves only to compare names: case, slash direction and a left-out data path make no difference
// to the result.
std::string ResourceEngine::fullTexturePath(const std::string& name) const {
    std::string path = toLowerAscii(hasStoragePrefix(name) ? name : dataPath_ + name);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

void ResourceEngine::warnSharedTextureKey(const std::string& key, const std::string& requested,
                                          const std::string& cached) const {
    // Two spellings of one file are no conflict: "Wood.dds" and "wood.dds" pass silently, while
    // "a/wood.dds" and "b/wood.dds" are reported.
    if (fullTexturePath(requested) == fullTexturePath(cached)) return;
    LOG_WARNING(Log::LOADING, "texture \"" + requested + "\" shares the cache key \"" + key + "\" with \"" + cached +
                                  "\"; the texture of \"" + cached + "\" is used for both");
}

namespace {
// Logs under the name of the operation that needed the renderer; callers must handle the null.
TextureResources* textureSide(const char* operation) {
    TextureResources* side = TextureResources::getInstance();
    if (!side) LOG_ERROR(Log::GFX, std::string(operation) + ": no renderer to make the texture");
    return side;
}
}  // namespace

ref_ptr<Resource> ResourceEngine::createTextureResource(TextureResources::Kind kind, const TextureDesc& desc,
                                                        const char* operation) {
    TextureResources* side = textureSide(operation);
    return side ? side->create(kind, desc, operation) : ref_ptr<Resource>();
}

ref_ptr<Resource> ResourceEngine::createFilledTextureResource(int width, int height, unsigned char r, unsigned char g,
                                                              unsigned char b, unsigned char a) {
    TextureResources* side = textureSide("ResourceEngine::createTexture");
    return side ? side->createFilled(width, height, r, g, b, a) : ref_ptr<Resource>();
}

ref_ptr<Resource> ResourceEngine::loadTextureResource(const std::string& name, const TextureLoadDesc& desc) {
    CriticalSectionLock lock(lock_);
    TextureResources* side = textureSide("ResourceEngine::loadTexture");
    if (!side) return ref_ptr<Resource>();
    // Made by the first texture load that finds a renderer, and kept from then on.
    if (!defaultTexture_) defaultTexture_ = side->createDefault();
    const std::string key = textureKey(name);
    // An uncached load skips the cache both ways: it neither takes an existing texture nor stores
    // its own.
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
        ref_ptr<Resource> texture = side->load(*textureLoader, hasStoragePrefix(name) ? name : dataPath_ + name, desc);
        // The first texture loader that supports the extension decides. A failure goes back as
        // null without calling the not-found callbacks, which loadManagedTextureResource does
        // itself.
        if (!texture) return texture;
        // Keeps the name as requested, folder included, so a later hit on the same key can tell
        // whether it means another file.
        texture->setFileName(name);
        if (desc.cached) textures_[key] = texture;
        return texture;
    }
    return ref_ptr<Resource>();
}

ref_ptr<MemoryManageable> ResourceEngine::loadManagedTextureResource(const std::string& name,
                                                                     const ManagedTextureLoadDesc& desc) {
    CriticalSectionLock lock(lock_);
    const std::string baseName = baseNameOf(name);
    // The source's extension stays in the name: "props/Wood.tga" gives "textures/Wood.tga.dds"
    // behind the prefix, and the key "wood.tga".
    const std::string cookedName = IO_PMEDIA_PREFIX + "textures/" + baseName + ".dds";
    const std::string key = toLowerAscii(baseName);

    IOEngine* io = IOEngine::getInstance();
    const uint64_t sourceTime = io ? io->getLastFileWriteTime(name) : 0;
    const uint64_t cookedTime = io ? io->getLastFileWriteTime(cookedName) : 0;
    // Only a strictly newer source is imported: times 200 and 150 cook it again, equal times do
    // not. A source time of 0 never does, so a cooked file can serve without its source.
    if (sourceTime > cookedTime) {
        // The texture loader cooks the source as it imports it.
        if (!loadTextureResource(name, desc.textureDesc)) {
            callResourceNotFoundCallBacks(name.c_str());
            return ref_ptr<MemoryManageable>();
        }
    }

    // Looked up after the import, so a changed source is cooked again even when its managed
    // texture already exists.
    auto cached = managedTextures_.find(key);
    if (cached != managedTextures_.end()) {
        auto source = managedTextureSources_.find(key);
        if (source != managedTextureSources_.end()) warnSharedTextureKey(key, name, source->second);
        return cached->second;
    }
    // With imports enabled a source time of 0 counts as not found; with them disabled the cooked
    // file alone is enough.
    if (import_textures_enabled_ && sourceTime == 0) {
        callResourceNotFoundCallBacks(name.c_str());
        return ref_ptr<MemoryManageable>();
    }

    TextureResources* side = textureSide("ResourceEngine::loadManagedTexture");
    if (!side) return ref_ptr<MemoryManageable>();
    const bool reload = !desc.textureDesc.noReloader;
    // A cube map gets no thumbnail name, even if the description asks for one.
    const bool thumbnail = desc.textureDesc.thumbnail && !desc.textureDesc.cubeMap;
    ref_ptr<MemoryManageable> managed = side->createManaged(
        reload ? cookedName : std::string(), desc.textureDesc.cubeMap, thumbnail ? baseName : std::string());
    managedTextures_[key] = managed;
    managedTextureSources_[key] = name;
    MemoryManager* manager = MemoryManageable::memory_manager_;
    // The list's reference is the second one that unloadResources allows for when it looks for
    // unused textures.
    if (desc.streamed && manager) manager->addStreamableToList(ref_ptr<Streamable>(managed));
    // The import above may have cached a plain texture under this same key; dropping it keeps the
    // cache from holding both, while its other users keep theirs.
    textures_.erase(key);
    return managed;
}
