/*
 * Loads and binds textures so that techniques need no null checks: a failed load yields an empty
 * reference, which bindOrClear turns into an emptied stage.
 */
#include "Graphics/gfx/techniques/TechniqueTextures.h"

#include <string>

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "FileIO/TextureLoadDesc.h"
#include "Kernel/Log.h"
#include "Renderer/Shader.h"

namespace technique_textures {

ref_ptr<Texture> loadMediaTexture(const char* what, const char* name) {
    ResourceEngine* resources = ResourceEngine::getInstance();
    if (!resources) return {};
    ref_ptr<Texture> texture = resources->loadTexture(IO_MEDIA_PREFIX + name, TextureLoadDesc());
    if (!texture) LOG_WARNING(Log::GFX, std::string(what) + " \"" + name + "\" could not be loaded");
    return texture;
}

void bindOrClear(ShaderTextureStage* stage, const ref_ptr<Texture>& texture) {
    if (!stage) return;
    if (texture) {
        stage->takeTexture(texture);
    } else {
        // Without this the stage could keep a texture given to it by an earlier draw.
        stage->clearTexture();
    }
}

}  // namespace technique_textures
