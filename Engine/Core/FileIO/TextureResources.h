// What the resource engine needs of the renderer library for its texture half.
// The renderer library stands on the file system, so the file system cannot
// make, copy or drop a texture itself: the renderer installs its side here, as
// it installs its texture factory, and hands textures back as the resources
// they are. The caches, keys and re-use rules stay with the resource engine.
#pragma once

#include <string>

#include "FileIO/Resource.h"
#include "Kernel/MemoryManageable.h"
#include "Kernel/ref_ptr.h"

struct TextureDesc;
struct TextureLoadDesc;
class TextureLoader;

class TextureResources {
public:
    enum class Kind { Flat, Raw, Cube, Volume };

    virtual ~TextureResources();

    // A texture of the kind made by the current renderer from the description;
    // empty, with the operation named in the log, when there is none.
    virtual ref_ptr<Resource> create(Kind kind, const TextureDesc& desc, const char* operation) = 0;
    // The default texture: 4 by 4 texels of the flat normal.
    virtual ref_ptr<Resource> createDefault() = 0;
    // A 2-D texture of one colour.
    virtual ref_ptr<Resource> createFilled(int width, int height, unsigned char r, unsigned char g, unsigned char b,
                                           unsigned char a) = 0;
    // What the loader loads from the file; empty when it cannot.
    virtual ref_ptr<Resource> load(TextureLoader& loader, const std::string& path, const TextureLoadDesc& desc) = 0;
    // A managed texture that re-loads itself from the cooked file (none when
    // `cookedName` is empty; the access is logged) and shows its fallback
    // until then: the thumbnail of `thumbnailName`, or the default texture
    // when that is empty.
    virtual ref_ptr<MemoryManageable> createManaged(const std::string& cookedName, bool cube,
                                                    const std::string& thumbnailName) = 0;

    // Null until the renderer library has installed its side.
    static TextureResources* getInstance();
    static void setInstance(TextureResources* resources);
};
