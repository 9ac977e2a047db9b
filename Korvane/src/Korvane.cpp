/*
 * Makes a small texture of one colour through the resource engine and hands it to the shared
 * effect state as the default. Both must exist before the call; if either is missing or the
 * texture cannot be made, it logs the reason, returns false and sets no default.
 */
#include "Korvane/Korvane.h"

#include "FileIO/ResourceEngine.h"
#include "Kernel/Log.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectTools.h"
#include "Renderer/Texture2.h"

namespace {
// The engine's default texture: this many texels a side, each of this colour.
constexpr int kDefaultTextureSize = 32;
constexpr unsigned char kDefaultRed = 128;
constexpr unsigned char kDefaultGreen = 255;
constexpr unsigned char kDefaultBlue = 128;
constexpr unsigned char kDefaultAlpha = 255;
}  // namespace

bool Korvane::createDefaultTextures() {
    // Checked first, so no texture is made when there is nowhere to put it.
    EffectTools* tools = Effect::Tools();
    if (!tools) {
        LOG_WARNING(Log::GFX, "the default texture is not created: the shared effect state is not set up");
        return false;
    }
    ResourceEngine* resources = ResourceEngine::getInstance();
    if (!resources) {
        LOG_WARNING(Log::GFX, "the default texture is not created: there is no resource engine");
        return false;
    }
    ref_ptr<Texture2> texture = resources->createFilledTexture(kDefaultTextureSize, kDefaultTextureSize, kDefaultRed,
                                                               kDefaultGreen, kDefaultBlue, kDefaultAlpha);
    if (!texture) {
        LOG_ERROR(Log::GFX, "the default texture could not be created");
        return false;
    }
    tools->setDefaultTexture(texture);
    return true;
}
