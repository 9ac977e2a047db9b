#include "Core/FileIO/ResourceEngine.h"

#include <algorithm>
#include <cctype>

#include "Core/FileIO/IOEngine.h"
#include "Core/Kernel/MemoryManageable.h"
#include "Core/Kernel/MemoryManager.h"

ResourceEngine* ResourceEngine::this_ = nullptr;
bool ResourceEngine::import_textures_enabled_ = false;

namespace {



bool hasStoragePrefix(const std::string& name) { return name.find(':') != std::string::npos; }

// The part after the last '.', or the whole text when it has none.
std::string extensionOf(const std::string& name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

}  // namespace

ResourceEngine::ResourceEngine() : dataPath_(IO_MEDIA_PREFIX), normalMapCompression_(true) { this_ = this; }

ResourceEngine::~ResourceEngine() {
    resources_.clear();
    if (this_ == this) this_ = nullptr;
}

std::string ResourceEngine::resourceKey(const std::string& name) { return normalizePathKey(name); }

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
