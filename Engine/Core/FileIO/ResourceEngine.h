// Turns file names into shared, loaded objects: loaders chosen by priority
// and extension, a cache under normalised names, and the dropping of what
// only the cache still holds.
#pragma once

#include <list>
#include <map>
#include <string>
#include <vector>

#include "Core/FileIO/Resource.h"
#include "Core/FileIO/ResourceLoader.h"
#include "Core/Kernel/CriticalSection.h"
#include "Core/Kernel/ref_ptr.h"

class ResourceEngine {
public:
    typedef void (*FileNotFoundCallback)(const char* name);
    typedef std::map<std::string, ref_ptr<Resource>> ResourceMap;

    ResourceEngine();
    ~ResourceEngine();
    ResourceEngine(const ResourceEngine&) = delete;
    ResourceEngine& operator=(const ResourceEngine&) = delete;

    static ResourceEngine* getInstance() { return this_; }

    bool addLoader(ResourceLoader* loader);
    bool removeLoader(ResourceLoader* loader);

    template <typename T>
    ref_ptr<T> loadAs(const std::string& name, bool useCache, const ResourceLoaderParams* params = nullptr) {
        ref_ptr<Resource> r = load(name, useCache, params);
        return ref_ptr<T>(dynamic_cast<T*>(r.get()));
    }

    bool write(Resource* resource, const std::string& name, const ResourceLoaderParams* params = nullptr);
    void unloadReferencedResource(Resource*) {}
    void unloadResources(bool flushStreaming);

    void addResourceFileNotFoundCallback(FileNotFoundCallback callback);
    void removeResourceFileNotFoundCallback(FileNotFoundCallback callback);

    void setDataPath(const std::string& path) { dataPath_ = path; }
    std::string getDataPath() const { return dataPath_; }
    void setNormalMapCompression(bool on) { normalMapCompression_ = on; }
    bool useNormalMapCompression() const { return normalMapCompression_; }
    static void setImportTexturesEnabled(bool on) { import_textures_enabled_ = on; }
    static bool getImportTexturesEnabled() { return import_textures_enabled_; }

    const ResourceMap& getAllResources() const { return resources_; }
    const std::list<ref_ptr<ResourceLoader>>& getLoaders() const { return loaders_; }
    void printStatistics();

    // The cache key of a general resource: trimmed and lower-cased.
    static std::string resourceKey(const std::string& name);

private:
    ref_ptr<Resource> load(const std::string& name, bool useCache, const ResourceLoaderParams* params);
    bool remove(const Resource* resource);
    void callResourceNotFoundCallBacks(const char* name);

    CriticalSection lock_;
    ResourceMap resources_;
    std::list<ref_ptr<ResourceLoader>> loaders_;
    std::string dataPath_;
    bool normalMapCompression_;
    std::vector<FileNotFoundCallback> fileNotFoundCallbacks_;

    static ResourceEngine* this_;
    static bool import_textures_enabled_;
};
