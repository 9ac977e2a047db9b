// The renderer library's side of the file system's texture factory: textures
// are made by the current renderer, managed textures here.
#pragma once

#include "Core/FileIO/TextureFactory.h"

class RendererTextureFactory : public TextureFactory {
public:
    // Makes this library's factory the one the file system uses.
    static void install();

    ref_ptr<Texture2> createTexture(const TextureDesc& desc) override;
    ref_ptr<TextureCube> createTextureCube(const TextureDesc& desc) override;
    ref_ptr<Texture3> createTexture3D(const TextureDesc& desc) override;
    ref_ptr<Texture2> createTextureFromDDS(const void* bytes, unsigned size) override;
    ref_ptr<TextureCube> createCubeTextureFromDDS(const void* bytes, unsigned size) override;
    ref_ptr<ManagedTexture2> createManagedTexture(TextureReLoader* reLoader, const std::string& thumbnail) override;
};
