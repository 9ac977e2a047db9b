// What the techniques do alike with their own textures: load one of the game's media once, and bind a texture
// to a stage or leave the stage empty.
#pragma once

#include "Kernel/ref_ptr.h"
#include "Renderer/Texture.h"

class ShaderTextureStage;

namespace technique_textures {

// The media texture `name` (below the media prefix) as the resource engine loads it by default; empty without a
// resource engine, and empty with a warning "<what> "<name>" could not be loaded" when the file does not load.
ref_ptr<Texture> loadMediaTexture(const char* what, const char* name);

// The texture on the stage, or the stage emptied when there is none; nothing without a stage.
void bindOrClear(ShaderTextureStage* stage, const ref_ptr<Texture>& texture);

}  // namespace technique_textures
