// What the post techniques of the chain share beyond their base: the per-viewport
// index, the bloom and effect switches of the performance settings, and the
// drawing of one full-screen pass with a shader of their own.
#pragma once

#include <functional>

#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/Shader.h"

// The viewports a post technique keeps values for: one per split-screen player.
constexpr int kPostViewports = 4;

namespace postchain {

// The current render job's viewport; false (logged) when it lies outside the
// tables, so a caller draws and stores nothing for it.
bool currentViewport(int& viewport);
// The performance settings of the running engine; the defaults without one.
bool useBloomPostEffect();
bool useFogPostEffect();
// Whether the application setting "UseMotionBlur" is on (off without an engine).
bool useMotionBlur();
// The renderer's current projection matrix, or zeros without one.
matrix_t projectionOrZero();
// The renderer's world-view-projection matrix, or zeros without one.
matrix_t worldViewProjectionOrZero();
// The translation of the renderer's camera matrix, or the origin.
Point3D cameraPosition();
// Begins pass 0 of the shader, runs `set` (values given after the begin reach
// the first draw too, when the begin sets the shader up), commits and draws
// the full-screen rectangle.
void drawPass(Shader& shader, const std::function<void()>& set = {});
// The texture of a stage as the stage expects it (a plain pointer that may be empty).
void assign(ShaderTextureStage* stage, Texture* texture);

// drawPass into texture `index` of the target, resolved after.
void drawInto(AbstractRenderTarget& target, int index, Shader& shader, const std::function<void()>& set = {});
// The target the chain bound for the effect to draw into, or null.
AbstractRenderTarget* boundDestination();
// Copies the picture produced so far into the destination unchanged, for an
// effect that cannot draw: without it the next effect would read an undrawn
// target. False when there is nothing to copy or the sizes differ.
bool keepPicture(AbstractRenderTarget* destination);
// A colour target without depth; null (logged) when it cannot be made.
ref_ptr<AbstractRenderTarget> makeTarget(const char* name, int width, int height, int textures,
                                         Texture::EFormat format);

}  // namespace postchain
