// Base of the loaders the resource engine asks for textures: a resource
// loader that can also load a texture with texture options.
#pragma once

#include <string>

#include "FileIO/ResourceLoader.h"
#include "FileIO/TextureLoadDesc.h"
#include "Kernel/ref_ptr.h"

class Texture;

class TextureLoader : public ResourceLoader {
public:
    // An empty reference when the file cannot be loaded.
    virtual ref_ptr<Texture> loadTexture(const std::string& name, const TextureLoadDesc& desc) = 0;
};
