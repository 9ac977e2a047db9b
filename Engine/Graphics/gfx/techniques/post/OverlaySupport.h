// What the game-event overlays share beyond the fades: their look-up textures
// (the default texture standing in, said once per file, when one does not
// load), the runtime's random numbers, the clock of the frame, the height of
// the viewport drawn and the one full-screen rectangle they draw.
#pragma once

#include <string>

#include "FileIO/TextureLoadDesc.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/Shader.h"
#include "Renderer/Texture.h"
#include "Graphics/gfx/techniques/post/FadePostEffects.h"

namespace overlay_support {

// The overlays' look-up textures keep their texels as they are stored.
TextureLoadDesc lookupTextureDesc();

// The media texture `name` (below the media prefix); the resource engine's
// default texture when it is missing, cut short or not an image, with one
// warning per name; empty without a resource engine.
ref_ptr<Texture> loadTexture(const std::string& name);
// Lets names that failed be tried and reported again.
void forgetFailures();

// 0 to 32767, the runtime's sequence.
int random();
// Seconds at the start of the frame being drawn, 0 before one.
double now();
// The smoothed time step of the frame being drawn in milliseconds, 0 before one.
float smoothFrameTime();
// 720 times the height of the viewport of the target the chain draws into,
// 720 outside the chain.
float viewportHeight();

// The index into an overlay's table, or -1 when it lies outside.
inline int checkedIndex(int viewport) { return viewport >= 0 && viewport < kFadeViewports ? viewport : -1; }

// The image produced so far on the stage, the shader committed and the
// rectangle drawn: the pass must have begun.
void drawRect(Shader& shader, ShaderTextureStage* screen);
// The same between a begin and an end of pass 0.
void drawPass(Shader& shader, ShaderTextureStage* screen);

// A float variable's value, or the fallback without a variable.
inline float valueOf(const ShaderVariable<float>* variable, float fallback = 0.0f) {
    return variable && variable->get() ? *variable->get() : fallback;
}

}  // namespace overlay_support
