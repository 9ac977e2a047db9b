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
#include "FileIO/TextureResources.h"
#include "Kernel/CriticalSection.h"
#include "Kernel/MemoryManageable.h"
#include "Kernel/ref_ptr.h"

class ManagedTexture2;
class Texture;
class Texture2;
class Texture3;
class TextureCube;
struct TextureDesc;

// The texture half: the caches hold textures as the resources they are, and
// what needs the texture types (making, loading and the managed textures) is
// done by the renderer library's side of TextureResources. The typed
// operations are templates over the texture type, so that they are made where
// a caller sees the texture types, which the file system never does.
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

    template <class T = Texture>
    ref_ptr<T> loadTexture(const std::string& name, const TextureLoadDesc& desc) {
        return typed<T>(loadTextureResource(name, desc));
    }
    template <class T = ManagedTexture2>
    ref_ptr<T> loadManagedTexture(const std::string& name, const ManagedTextureLoadDesc& desc) {
        return typed<T>(loadManagedTextureResource(name, desc));
    }
    // The create operations cache nothing and take no lock; they run the
    // current renderer on the caller's thread.
    template <class T = Texture2>
    ref_ptr<T> createTexture(const TextureDesc& desc) {
        return typed<T>(createTextureResource(TextureResources::Kind::Flat, desc, "ResourceEngine::createTexture"));
    }
    template <class T = Texture2>
    ref_ptr<T> createRawTexture(const TextureDesc& desc) {
        return typed<T>(createTextureResource(TextureResources::Kind::Raw, desc, "ResourceEngine::createTexture"));
    }
    template <class T = TextureCube>
    ref_ptr<T> createTextureCube(const TextureDesc& desc) {
        return typed<T>(createTextureResource(TextureResources::Kind::Cube, desc, "ResourceEngine::createTextureCube"));
    }
    template <class T = Texture3>
    ref_ptr<T> createTexture3D(const TextureDesc& desc) {
        return typed<T>(createTextureResource(TextureResources::Kind::Volume, desc, "ResourceEngine::createTexture3D"));
    }
    template <class T = Texture2>
    ref_ptr<T> createFilledTexture(int width, int height, unsigned char r, unsigned char g, unsigned char b,
                                   unsigned char a) {
        return typed<T>(createFilledTextureResource(width, height, r, g, b, a));
    }

    // The default texture: made by the first texture load, released with the
    // resource engine; managed textures show it while they have nothing
    // better. Empty before the first texture load.
    template <class T = Texture>
    ref_ptr<T> getDefaultTexture() const {
        return typed<T>(defaultTexture_);
    }
    bool isDefaultTexture(const Resource* texture) const { return texture && texture == defaultTexture_.get(); }

    // The untyped texture operations the templates above stand on.
    ref_ptr<Resource> loadTextureResource(const std::string& name, const TextureLoadDesc& desc);
    ref_ptr<MemoryManageable> loadManagedTextureResource(const std::string& name, const ManagedTextureLoadDesc& desc);
    ref_ptr<Resource> createTextureResource(TextureResources::Kind kind, const TextureDesc& desc,
                                            const char* operation);
    ref_ptr<Resource> createFilledTextureResource(int width, int height, unsigned char r, unsigned char g,
                                                  unsigned char b, unsigned char a);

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
    template <class T, class R>
    static ref_ptr<T> typed(const ref_ptr<R>& made) {
        return ref_ptr<T>(static_cast<T*>(made.get()));
    }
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
