/*
 * Claims the "thumb" and "raw" extensions, compared exactly in lower case, and answers every load
 * with null.
 */
#include "Engine/gfx/ImageLoaderUserdata.h"

#include "Core/Kernel/Log.h"

bool ImageLoaderUserdata::isExtensionSupported(const std::string& extension) const {
    static const char* const kExtensions[] = {
        "thumb",
        "raw",
    };
    for (const char* e : kExtensions) {
        if (extension == e) return true;
    }
    return false;
}

Resource* ImageLoaderUserdata::load(const std::string& name, const ResourceLoaderParams*) {
    // One error per loader object is enough; later refusals are silent.
    if (!warned_) {
        warned_ = true;
        LOG_ERROR(Log::LOADING, "user-data images cannot be loaded in this build (first refused: " + name + ")");
    }
    return nullptr;
}
