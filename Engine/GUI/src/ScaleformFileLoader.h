#pragma once

#include <string>

#include "FileIO/ResourceLoader.h"
#include "ScaleformKit.h"

class IOEngine;
class Resource;

// Loads ".swf" and ".gfx" files as movies. A ".swf" request takes the
// pre-converted ".gfx" file of the same name beside it when there is one,
// else the one in the folder's "GFX" subfolder, else the ".swf" file; the
// resource keeps the requested name.
class ScaleformFileLoader : public ResourceLoader {
public:
    // Compressed movies are inflated with the zlib support (the service's, which outlives its loader); null
    // refuses them.
    explicit ScaleformFileLoader(const Scaleform::GFx::ZlibSupport* zlib = Scaleform::GFx::ZlibSupport::standard())
        : zlib_(zlib) {}
    static constexpr int kPriority = 10;
    int getPriority() const override { return kPriority; }
    bool isExtensionSupported(const std::string& extension) const override;
    // "a/b.swf" gives "a/b.gfx"; empty unless the extension is "swf" in any case.
    static std::string besideForm(const std::string& path);
    // "media:/hud/x.swf" gives "media:/hud/GFX/x.gfx"; empty for a path with
    // no separator after its first character or a file name under three
    // characters.
    static std::string folderForm(const std::string& path);
    // The file a request reads.
    static std::string chooseFile(const std::string& path, IOEngine& io);
    Resource* load(const std::string& name, const ResourceLoaderParams*) override;

private:
    // Through the service's file opener, so that an external opener may
    // serve the movie itself.
    static bool readThroughOpener(const std::string& path, std::string& bytes);
    static std::string lowerCase(std::string text);
    static bool isSwfPath(const std::string& path);

    const Scaleform::GFx::ZlibSupport* zlib_;
};
