// What the file system needs of the renderer library to make texture objects.
// The renderer library stands on the file system (textures are resources,
// managed textures read their files through the IO engine), so the resource
// engine and the texture re-loaders cannot link it: the renderer library
// installs its factory here and they reach the renderer through it.
#pragma once

#include <string>

#include "Core/Kernel/ref_ptr.h"

class ManagedTexture2;
class Texture2;
class Texture3;
class TextureCube;
class TextureReLoader;
struct TextureDesc;

class TextureFactory {
public:
    virtual ~TextureFactory();

    // All of these give an empty reference while there is no renderer.
    // The renderer's texture from a description, its levels with data filled.
    virtual ref_ptr<Texture2> createTexture(const TextureDesc& desc) = 0;
    virtual ref_ptr<TextureCube> createTextureCube(const TextureDesc& desc) = 0;
    virtual ref_ptr<Texture3> createTexture3D(const TextureDesc& desc) = 0;
    // From a whole DDS file in memory: a 2-D texture without the top levels
    // that the renderer's texture quality drops, a cube with its full chain.
    virtual ref_ptr<Texture2> createTextureFromDDS(const void* bytes, unsigned size) = 0;
    virtual ref_ptr<TextureCube> createCubeTextureFromDDS(const void* bytes, unsigned size) = 0;
    // A new managed texture that owns the re-loader (which may be null), its
    // fallback image chosen by the thumbnail name.
    virtual ref_ptr<ManagedTexture2> createManagedTexture(TextureReLoader* reLoader, const std::string& thumbnail) = 0;

    // Null until the renderer library has installed its factory.
    static TextureFactory* getInstance();
    static void setInstance(TextureFactory* factory);
};
