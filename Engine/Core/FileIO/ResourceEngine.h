// Turns file names into shared, loaded objects: loaders chosen by priority
// and extension, a cache under normalised names, and the dropping of what
// only the cache still holds.
#pragma once

#include <list>
#include <map>
#include <string>
#include <vector>

#include "FileIO/Resource.h"
#include "FileIO/ResourceLoader.h"
#include "FileIO/TextureLoadDesc.h"
#include "Kernel/CriticalSection.h"
#include "Kernel/MemoryManageable.h"
#include "Kernel/ref_ptr.h"

class ManagedTexture2;
class Texture;
class Texture2;
class Texture3;
class TextureCube;
struct TextureDesc;

// The texture half: the operations that make or return textures are defined
// by the renderer library (Core/Renderer/ResourceEngineTextures.cpp), since a
// texture reference can only be made, copied or dropped where the texture
// types are known; code that calls them links the renderer library. The file
// system keeps the texture caches as the resources they are, so that it can
// drop and release them without knowing more.
class ResourceEngine {
public:
    typedef void (*FileNotFoundCallback)(const char* name);
    typedef std::map<std::string, ref_ptr<Resource>> ResourceMap;
    // Every entry is a Texture.
    typedef std::map<std::string, ref_ptr<Resource>> TextureMap;
    // Every entry is a ManagedTexture2.
    typedef std::map<std::string, ref_ptr<MemoryManageable>> ManagedTextureMap;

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

    ref_ptr<Texture> loadTexture(const std::string& name, const TextureLoadDesc& desc);
    ref_ptr<ManagedTexture2> loadManagedTexture(const std::string& name, const ManagedTextureLoadDesc& desc);
    // The create operations cache nothing and take no lock; they run the
    // current renderer on the caller's thread.
    ref_ptr<Texture2> createTexture(const TextureDesc& desc);
    ref_ptr<Texture2> createRawTexture(const TextureDesc& desc);
    ref_ptr<TextureCube> createTextureCube(const TextureDesc& desc);
    ref_ptr<Texture3> createTexture3D(const TextureDesc& desc);
    ref_ptr<Texture2> createFilledTexture(int width, int height, unsigned char r, unsigned char g, unsigned char b,
                                          unsigned char a);

    // The default texture: made by the first texture load, released with the
    // resource engine; managed textures show it while they have nothing
    // better. Empty before the first texture load.
    ref_ptr<Texture> getDefaultTexture() const;
    bool isDefaultTexture(const Resource* texture) const { return texture && texture == defaultTexture_.get(); }

    void addResourceFileNotFoundCallback(FileNotFoundCallback callback);
    void removeResourceFileNotFoundCallback(FileNotFoundCallback callback);

    void setDataPath(const std::string& path) { dataPath_ = path; }
    std::string getDataPath() const { return dataPath_; }
    void setNormalMapCompression(bool on) { normalMapCompression_ = on; }
    bool useNormalMapCompression() const { return normalMapCompression_; }
    static void setImportTexturesEnabled(bool on) { import_textures_enabled_ = on; }
    static bool getImportTexturesEnabled() { return import_textures_enabled_; }

    const ResourceMap& getAllResources() const { return resources_; }
    const TextureMap& getAllTextures() const { return textures_; }
    const ManagedTextureMap& getAllManagedTextures() const { return managedTextures_; }
    const std::list<ref_ptr<ResourceLoader>>& getLoaders() const { return loaders_; }
    void printStatistics();

    // The cache key of a general resource: trimmed and lower-cased.
    static std::string resourceKey(const std::string& name);
    // The key of both texture caches: the lower-cased bare file name.
    static std::string textureKey(const std::string& name);

private:
    static bool hasStoragePrefix(const std::string& name);
    // The part after the last '.', or the whole text when it has none.
    static std::string extensionOf(const std::string& name);
    // The part after the last '/' or '\\', or the whole text when it has none.
    static std::string baseNameOf(const std::string& name);

    ref_ptr<Resource> load(const std::string& name, bool useCache, const ResourceLoaderParams* params);
    bool remove(const Resource* resource);
    void callResourceNotFoundCallBacks(const char* name);
    // The file a name stands for, to tell apart names that share a texture key.
    std::string fullTexturePath(const std::string& name) const;
    void warnSharedTextureKey(const std::string& key, const std::string& requested, const std::string& cached) const;

    CriticalSection lock_;
    ResourceMap resources_;
    std::list<ref_ptr<ResourceLoader>> loaders_;
    TextureMap textures_;
    ManagedTextureMap managedTextures_;
    std::string dataPath_;
    bool normalMapCompression_;
    std::vector<FileNotFoundCallback> fileNotFoundCallbacks_;
    // The full source path each managed-texture key was first loaded from.
    std::map<std::string, std::string> managedTextureSources_;
    // A Texture.
    ref_ptr<Resource> defaultTexture_;

    static ResourceEngine* this_;
    static bool import_textures_enabled_;
};
