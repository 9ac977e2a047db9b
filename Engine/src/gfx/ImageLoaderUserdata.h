// The resource loader of user-data images. The object it builds is not part of this
// build yet: a load of a supported file is refused with an error (logged
// once) instead of handing back an empty resource.
#pragma once

#include "Core/FileIO/ResourceLoader.h"

class ImageLoaderUserdata : public ResourceLoader {
public:
    int getPriority() const override { return 20; }
    bool isExtensionSupported(const std::string& extension) const override;
    Resource* load(const std::string& name, const ResourceLoaderParams* params) override;

private:
    bool warned_ = false;
};
