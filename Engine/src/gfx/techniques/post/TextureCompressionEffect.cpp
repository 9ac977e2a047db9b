/*
 * Compresses one texture into another on the CPU side of a render job. setTextures must store the
 * pair before the job runs; the technique's FillBuffer then fetches both and passes them to
 * compress, which checks them, reads the source once and writes the destination level by level.
 * The pair is shared by all instances of the effect and guarded by a mutex.
 */
#include "Engine/gfx/techniques/post/TextureCompressionEffect.h"

#include <mutex>
#include <string>

#include "Core/Kernel/Log.h"
#include "Engine/gfx/techniques/post/TextureTexels.h"

namespace {

// The lock covers the two pointers only, not the texels behind them.
struct Shared {
    std::mutex lock;
    ref_ptr<Texture2> source;
    ref_ptr<Texture2> destination;
};

Shared& shared() {
    static Shared s;
    return s;
}

}  // namespace

TextureCompressionTechnique::TextureCompressionTechnique() : Technique(QS_ALL, kPriority, TS_TEXTURE_JOBS) {}

void TextureCompressionTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    // The returned references live until the call ends, so replacing the pair meanwhile does not
    // release the textures in use. The result is dropped here; failures show only in the log.
    TextureCompressionEffect::compress(TextureCompressionEffect::getSourceTexture().get(),
                                       TextureCompressionEffect::getDestinationTexture().get());
}

TextureCompressionEffect::TextureCompressionEffect() : Effect(0) {}

void TextureCompressionEffect::DefineTechniques() {
    AddTechnique(new TextureCompressionTechnique(), kTechniqueKey, TT_FORWARD);
}

void TextureCompressionEffect::setTextures(ref_ptr<Texture2> source, ref_ptr<Texture2> destination, Texture::EFormat) {
    std::lock_guard<std::mutex> guard(shared().lock);
    shared().source = source;
    shared().destination = destination;
}

ref_ptr<Texture2> TextureCompressionEffect::getSourceTexture() {
    std::lock_guard<std::mutex> guard(shared().lock);
    return shared().source;
}

ref_ptr<Texture2> TextureCompressionEffect::getDestinationTexture() {
    std::lock_guard<std::mutex> guard(shared().lock);
    return shared().destination;
}

bool TextureCompressionEffect::compress(Texture2* source, Texture2* destination) {
    using namespace texturetexels;
    if (!source || !destination) {
        LOG_ERROR(Log::GFX, "texture compression without a source or a destination");
        return false;
    }
    const Storage storage = storageOf(destination->getFormat());
    if (storage == Storage::Unsupported || storage == Storage::Color32) {
        LOG_ERROR(Log::GFX, "texture compression into format " + std::to_string(destination->getFormat()) +
                                ", which is not a block format");
        return false;
    }
    // Nothing here rescales: level 0 is written at the size it was read, so the sizes must match.
    if (source->getWidth() != destination->getWidth() || source->getHeight() != destination->getHeight()) {
        LOG_ERROR(Log::GFX, "texture compression from " + std::to_string(source->getWidth()) + "x" +
                                std::to_string(source->getHeight()) + " into " +
                                std::to_string(destination->getWidth()) + "x" +
                                std::to_string(destination->getHeight()));
        return false;
    }
    Image image;
    if (!readLevel(source, 0, image)) return false;
    for (int level = 0; level < destination->getNumMipLevels(); ++level) {
        // The uncompressed image is carried from level to level, so block losses do not add up:
        // 256x256 yields 128x128, then 64x64. If a write fails, the levels before it are already
        // written.
        if (level > 0) image = boxDown(image);
        if (!writeLevel(destination, level, image)) return false;
    }
    return true;
}
