#include "Engine/gfx/MaterialConfigResourceLoader.h"

#include "Core/Kernel/Log.h"

bool MaterialConfigResourceLoader::isExtensionSupported(const std::string& extension) const {
    static const char* const kExtensions[] = {
        "mcfg",
    };
    for (const char* e : kExtensions) {
        if (extension == e) return true;
    }
    return false;
}

Resource* MaterialConfigResourceLoader::load(const std::string& name, const ResourceLoaderParams*) {
    if (!warned_) {
        warned_ = true;
        LOG_ERROR(Log::LOADING, "material configurations cannot be loaded in this build (first refused: " + name + ")");
    }
    return nullptr;
}
