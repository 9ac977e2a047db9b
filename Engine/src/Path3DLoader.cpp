#include "Engine/Path3DLoader.h"

#include "Core/Kernel/Log.h"

bool Path3DLoader::isExtensionSupported(const std::string& extension) const {
    static const char* const kExtensions[] = {
        "pth",
    };
    for (const char* e : kExtensions) {
        if (extension == e) return true;
    }
    return false;
}

Resource* Path3DLoader::load(const std::string& name, const ResourceLoaderParams*) {
    if (!warned_) {
        warned_ = true;
        LOG_ERROR(Log::LOADING, "path files cannot be loaded in this build (first refused: " + name + ")");
    }
    return nullptr;
}
