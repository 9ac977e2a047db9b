// The resource loader of path files: one path manager per file that a
// component asks for.
#pragma once

#include "FileIO/ResourceLoader.h"

class Path3DLoader : public ResourceLoader {
public:
    int getPriority() const override { return 10; }
    // "pth" in any letter case.
    bool isExtensionSupported(const std::string& extension) const override;
    // A path manager filled from the file, or null when the file does not load.
    Resource* load(const std::string& name, const ResourceLoaderParams* params) override;
};
