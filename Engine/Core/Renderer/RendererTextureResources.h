// The renderer library's side of the resource engine's texture half: the
// textures are made by the current renderer and the texture loaders, managed
// textures with their re-loaders.
#pragma once

#include "FileIO/TextureResources.h"

class RendererTextureResources : public TextureResources {
public:
    // Makes this library's side the one the resource engine uses.
    static void install();

    ref_ptr<Resource> create(Kind kind, const TextureDesc& desc, const char* operation) override;
    ref_ptr<Resource> createDefault() override;
    ref_ptr<Resource> createFilled(int width, int height, unsigned char r, unsigned char g, unsigned char b,
                                   unsigned char a) override;
    ref_ptr<Resource> load(TextureLoader& loader, const std::string& path, const TextureLoadDesc& desc) override;
    ref_ptr<MemoryManageable> createManaged(const std::string& cookedName, bool cube,
                                            const std::string& thumbnailName) override;
};
