#include "Scene/Path3DLoader.h"

#include "Scene/Path3DManager.h"

namespace {
constexpr const char* kExtension = "pth";
}

bool Path3DLoader::isExtensionSupported(const std::string& extension) const {
    if (extension.size() != 3) return false;
    for (size_t i = 0; i < extension.size(); ++i) {
        char c = extension[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kExtension[i]) return false;
    }
    return true;
}

Resource* Path3DLoader::load(const std::string& name, const ResourceLoaderParams*) {
    // Held while it loads, so a failed load frees it; the resource engine takes
    // its own reference to a loaded one.
    ref_ptr<Path3DManager> manager(new Path3DManager());
    if (!manager->loadPath3DFile(name)) return nullptr;
    Path3DManager* loaded = manager.get();
    loaded->ref();
    manager = nullptr;
    loaded->release();
    return loaded;
}
