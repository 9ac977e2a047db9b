/*
 * Fills a destination's mip levels from the first level of a source. Both textures are set through
 * separate static setters before the job's draw command runs; FillBuffer then reads them back and
 * calls update. The setters and getters share one mutex-guarded pair, common to all instances of
 * the effect.
 */
#include "Engine/gfx/techniques/post/TextureMipMapEffect.h"

#include <mutex>
#include <string>

#include "Core/Kernel/Log.h"
#include "Engine/gfx/techniques/post/TextureTexels.h"

namespace {

struct Shared {
    std::mutex lock;
    ref_ptr<Texture2> source;
    ref_ptr<Texture2> destination;
};

// The static is built on first use, and the language makes that initialisation happen once even
// when several threads arrive together.
Shared& shared() {
    static Shared s;
    return s;
}

}  // namespace

TextureMipMapTechnique::TextureMipMapTechnique() : Technique(QS_ALL, kPriority, TS_TEXTURE_JOBS) {}

void TextureMipMapTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    // Each getter returns a counted reference that lasts until update returns, which keeps the
    // textures alive although the lock is already released. The boolean result is not passed on.
    TextureMipMapEffect::update(TextureMipMapEffect::getSourceTexture().get(),
                                TextureMipMapEffect::getDestinationTexture().get());
}

TextureMipMapEffect::TextureMipMapEffect() : Effect(0) {}

void TextureMipMapEffect::DefineTechniques() { AddTechnique(new TextureMipMapTechnique(), kTechniqueKey, TT_FORWARD); }

void TextureMipMapEffect::setSourceTexture(ref_ptr<Texture2> source) {
    std::lock_guard<std::mutex> guard(shared().lock);
    shared().source = source;
}

void TextureMipMapEffect::setDestinationTexture(ref_ptr<Texture2> destination) {
    std::lock_guard<std::mutex> guard(shared().lock);
    shared().destination = destination;
}

ref_ptr<Texture2> TextureMipMapEffect::getSourceTexture() {
    std::lock_guard<std::mutex> guard(shared().lock);
    return shared().source;
}

ref_ptr<Texture2> TextureMipMapEffect::getDestinationTexture() {
    std::lock_guard<std::mutex> guard(shared().lock);
    return shared().destination;
}

bool TextureMipMapEffect::update(Texture2* source, Texture2* destination) {
    using namespace texturetexels;
    if (!source || !destination) {
        LOG_ERROR(Log::GFX, "mip-map update without a source or a destination");
        return false;
    }
    if (source->getWidth() != destination->getWidth() || source->getHeight() != destination->getHeight()) {
        LOG_ERROR(Log::GFX, "mip-map update from " + std::to_string(source->getWidth()) + "x" +
                                std::to_string(source->getHeight()) + " into " +
                                std::to_string(destination->getWidth()) + "x" +
                                std::to_string(destination->getHeight()));
        return false;
    }
    Image image;
    // The source is read only here, and a failure returns before the destination is touched. No
    // format is tested in this function itself; it relies on the read and write calls to refuse
    // one.
    if (!readLevel(source, 0, image)) return false;
    // Each level is filtered from the exact texels above it, not from a
    // compressed destination level read back.
    for (int level = 0; level < destination->getNumMipLevels(); ++level) {
        // Level 0 skips the filter and is stored as read; a 64x64 image then gives 32x32 for level
        // 1.
        if (level > 0) image = boxDown(image);
        if (!writeLevel(destination, level, image)) return false;
    }
    return true;
}
