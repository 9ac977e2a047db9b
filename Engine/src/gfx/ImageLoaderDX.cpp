/*
 * Claims common image extensions, compared exactly in lower case, and refuses each load with a
 * null resource.
 */
#include "Engine/gfx/ImageLoaderDX.h"

#include "Core/Kernel/Log.h"

bool ImageLoaderDX::isExtensionSupported(const std::string& extension) const {
    static const char* const kExtensions[] = {
        "dds", "png", "jpg", "jpeg", "tga", "bmp",
    };
    for (const char* e : kExtensions) {
        if (extension == e) return true;
    }
    return false;
}

Resource* ImageLoaderDX::load(const std::string& name, const ResourceLoaderParams*) {
    // The flag limits the log to the first refusal, so many missing images do not flood it.
    if (!warned_) {
        warned_ = true;
        LOG_ERROR(Log::LOADING, "images cannot be loaded in this build (first refused: " + name + ")");
    }
    return nullptr;
}
