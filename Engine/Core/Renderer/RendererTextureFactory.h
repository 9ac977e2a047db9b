// The renderer library's side of the file system's texture factory: the raw
// builders that re-loaders hand to streamed textures are made here.
#pragma once

#include "FileIO/TextureFactory.h"

class RendererTextureFactory : public TextureFactory {
public:
    // Makes this library's factory the one the file system uses.
    static void install();

    TextureStreamedBuilder* createRawDDSBuilder(const std::string& path, int maxWidth, int maxHeight,
                                                bool cube) override;
    // What createRawDDSBuilder does, for this library's own use.
    static TextureStreamedBuilder* readRawDDS(const std::string& path, int maxWidth, int maxHeight, bool cube);
};
