/*
 * Loads textures through the resource engine and remembers the names that failed in one set, which
 * load consults before it tries a file and forgetFailures empties.
 */
#include "Graphics/gfx/techniques/particles/ParticleTextures.h"

#include <mutex>
#include <set>

#include "FileIO/ResourceEngine.h"
#include "FileIO/TextureLoadDesc.h"
#include "Kernel/Log.h"

namespace particle_textures {

namespace {

// A function-local static is built on first use, so the lock exists even for a call made during
// static initialisation.
std::mutex& failuresLock() {
    static std::mutex mutex;
    return mutex;
}

std::set<std::string>& failures() {
    static std::set<std::string> names;
    return names;
}

bool failedBefore(const std::string& name) {
    std::lock_guard<std::mutex> guard(failuresLock());
    return failures().count(name) > 0;
}

}  // namespace

ref_ptr<Texture> load(const std::string& name) {
    ResourceEngine* resources = ResourceEngine::getInstance();
    if (!resources) return ref_ptr<Texture>();
    // The lock is not held while loading, so two threads asking for the same broken name at once
    // may each try it and log it.
    if (!failedBefore(name)) {
        TextureLoadDesc desc;
        desc.cached = true;
        desc.mipMaps = true;
        ref_ptr<Texture> texture = resources->loadTexture(name, desc);
        if (texture) return texture;
        {
            std::lock_guard<std::mutex> guard(failuresLock());
            failures().insert(name);
        }
        LOG_WARNING(Log::GFX, "the particle texture \"" + name +
                                  "\" is missing or not a readable image; particles show the default texture");
    }
    return resources->getDefaultTexture();
}

void forgetFailures() {
    std::lock_guard<std::mutex> guard(failuresLock());
    failures().clear();
}

}  // namespace particle_textures
