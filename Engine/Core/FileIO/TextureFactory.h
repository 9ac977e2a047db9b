// What the file system needs of the renderer library for streamed textures.
// The renderer library stands on the file system, so the re-loaders cannot
// link it: the renderer installs its factory here, owns the builders it makes
// and is the only side that knows what is inside them.
#pragma once

#include <string>

class TextureStreamedBuilder;

class TextureFactory {
public:
    virtual ~TextureFactory();

    // A new builder (owned by the caller) holding the whole DDS file at `path`,
    // which it turns into a cube or a 2-D texture; null when the file cannot
    // be read. The maxima are kept by the builder; the file's own size is built.
    virtual TextureStreamedBuilder* createRawDDSBuilder(const std::string& path, int maxWidth, int maxHeight,
                                                        bool cube) = 0;

    // Null until the renderer library has installed its factory.
    static TextureFactory* getInstance();
    static void setInstance(TextureFactory* factory);
};
