// Loads images of the extension "udjpg" (JPEG data the user supplies): as a
// texture directly, without cache or thumbnail, or as a streamed texture
// resource whose data is read when it is streamed in.
#pragma once

#include <string>

#include "FileIO/TextureLoader.h"

class ImageLoaderUserdata : public TextureLoader {
public:
    static constexpr int kPriority = 10;

    int getPriority() const override { return kPriority; }
    bool isExtensionSupported(const std::string& extension) const override;
    // A ManagedTexture2Resource; the float parameters "width" and "height"
    // (truncated) size its re-loader.
    Resource* load(const std::string& name, const ResourceLoaderParams* params) override;
    ref_ptr<Texture> loadTexture(const std::string& name, const TextureLoadDesc& desc) override;
};
