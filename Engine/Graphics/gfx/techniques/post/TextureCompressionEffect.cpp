/*
 * Encodes the top level of one texture into the block format of another through the texturetexels
 * helpers. A job puts both textures into a pair of process-wide slots; FillBuffer takes them out
 * and hands them to compress, which checks sizes and format before it writes anything. Init loads
 * the shader passes separately and compress does not consult them, so a failed load does not stop
 * the encoding. Fill the slots after the effect is constructed, since its construction and
 * destruction both empty them.
 */
#include "Graphics/gfx/techniques/post/TextureCompressionEffect.h"

#include <mutex>
#include <string>

#include "FileIO/IOEngine.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/VertexDescription.h"
#include "Renderer/VertexElement.h"
#include "Graphics/gfx/techniques/post/OfferTechnique.h"
#include "Graphics/gfx/techniques/post/TextureTexels.h"

namespace {

// The lock guards the two pointers, not the texels behind them. Each setter locks on its own, so a
// reader that comes between two setter calls can see a new source beside an old destination.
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

TextureCompressionTechnique::TextureCompressionTechnique()
    : AbstractShaderTechnique(QS_MEDIUM, kPriority, TS_TEXTURE_JOBS) {}

TextureCompressionTechnique::~TextureCompressionTechnique() {
    for (ref_ptr<Shader>& shader : shaders_) shader = nullptr;
}

// ReInit runs this too, so the flag and the old shaders are dropped first. If the pass at index 5
// fails, passes 0 to 4 stay loaded, those after it stay null and shadersLoaded() reports false.
void TextureCompressionTechnique::Init() {
    shaders_loaded_ = false;
    for (ref_ptr<Shader>& shader : shaders_) shader = nullptr;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    // Each pass draws a full-target rectangle, so each gets the quad's vertex layout.
    const VertexDescription* quad = positionTexCoordVertexDescription();
    for (int i = 0; i < kShaderCount; ++i) {
        if (initShader(renderer, kEffectFile, kShaderTechniques[i], shaders_[i], quad) == 0) {
            LOG_ERROR(Log::GFX, std::string("the texture compression pass \"") + kShaderTechniques[i] +
                                    "\" did not load; the blocks are still encoded without it");
            return;
        }
    }
    shaders_loaded_ = true;
}

void TextureCompressionTechnique::FillBuffer(const GeoChunk*, const EffectParams&) {
    // The references returned by the getters live until this statement ends, so the raw pointers
    // stay valid during compress even if a slot is emptied meanwhile.
    TextureCompressionEffect::compress(TextureCompressionEffect::getSourceTexture().get(),
                                       TextureCompressionEffect::getDestinationTexture().get());
}

TextureCompressionEffect::TextureCompressionEffect()
    : Effect(positionVertexElement()->getComponent() | vertexAttributeTexCoord0Float2()->getComponent()) {
    setSourceTexture(nullptr);
    setDestinationTexture(nullptr);
}

// The slots are static and outlive the effect; left filled, they would keep both textures
// referenced.
TextureCompressionEffect::~TextureCompressionEffect() {
    setSourceTexture(nullptr);
    setDestinationTexture(nullptr);
}

void TextureCompressionEffect::DefineTechniques() {
    offerTechnique<TextureCompressionTechnique>(*this, kTechniqueKey, TT_FORWARD);
    if (IOEngine* io = IOEngine::getInstance())
        io->logExternalFileAccess(std::string(IO_PMEDIA_PREFIX) + kCompiledShaderFile);
}

void TextureCompressionEffect::setSourceTexture(ref_ptr<Texture2> source) {
    std::lock_guard<std::mutex> guard(shared().lock);
    shared().source = source;
}

void TextureCompressionEffect::setDestinationTexture(ref_ptr<Texture2> destination) {
    std::lock_guard<std::mutex> guard(shared().lock);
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
    // Level 0 is written without scaling, so the sizes must match exactly.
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
        // Level 0 takes the source image as read; each later level is reduced from the image
        // before it, so the source's own lower levels are not used. A destination of three levels
        // runs boxDown twice.
        if (level > 0) image = boxDown(image);
        // Levels written before a failure stay written.
        if (!writeLevel(destination, level, image)) return false;
    }
    return true;
}
