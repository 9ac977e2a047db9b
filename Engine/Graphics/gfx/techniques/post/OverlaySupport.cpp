/*
 * Gives the overlays their look-up textures, frame timing, viewport height and full-screen draw.
 * The names of textures that failed sit in one set behind a mutex, shared by loadTexture and
 * forgetFailures. Timing comes from the current renderer's drawn frame, while the picture and the
 * target come from PostEffectEngine's static state, so results depend on where in the frame a call
 * is made.
 */
#include "Graphics/gfx/techniques/post/OverlaySupport.h"

#include <mutex>
#include <set>

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Texture2.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "win32/win32_render_rand.h"

namespace overlay_support {

namespace {
// Built on the first call, so the lock exists however early a texture is asked for.
std::mutex& failedLock() {
    static std::mutex mutex;
    return mutex;
}
std::set<std::string>& failed() {
    static std::set<std::string> names;
    return names;
}
// The frame the current renderer, the one the post chain draws with, is drawing.
DrawnFrame drawnFrame() {
    const AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    return renderer ? renderer->drawnFrame() : DrawnFrame();
}
}  // namespace

TextureLoadDesc lookupTextureDesc() {
    TextureLoadDesc desc;
    desc.uncompressed = true;
    return desc;
}

ref_ptr<Texture> loadTexture(const std::string& name) {
    ResourceEngine* resources = ResourceEngine::getInstance();
    if (!resources) return {};
    ref_ptr<Texture> texture = resources->loadTexture(IO_MEDIA_PREFIX + name, lookupTextureDesc());
    if (texture) return texture;
    // insert reports true only for a name not yet in the set, so a second miss of the same name
    // stays silent. The lock covers the set alone, not the load or the log call.
    bool first = false;
    {
        std::lock_guard<std::mutex> guard(failedLock());
        first = failed().insert(name).second;
    }
    if (first) LOG_WARNING(Log::GFX, "the overlay texture \"" + name + "\" did not load; the default texture shows");
    return resources->getDefaultTexture();
}

void forgetFailures() {
    std::lock_guard<std::mutex> guard(failedLock());
    failed().clear();
}

int random() { return crt_render_rand(); }

double now() { return drawnFrame().clock; }

float smoothFrameTime() { return drawnFrame().smoothed_time_step_ms; }

float viewportHeight() {
    AbstractRenderTarget* target = PostEffectEngine::current_target_;
    // The viewport height is a fraction of the target: 0.5, half a split screen, gives 360.
    return target ? target->getViewport().height * 720.0f : 720.0f;
}

void drawRect(Shader& shader, ShaderTextureStage* screen) {
    Texture* colour = PostEffectEngine::last_screen_color_.get();
    if (screen) screen->assignTexture(colour);
    // The commit follows the assignment so that the draw below sees the new texture.
    shader.commitChanges();
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    AbstractPrimitives* primitives = renderer ? renderer->getPrimitivesRenderer() : nullptr;
    if (primitives) primitives->drawRawRect();
}

void drawPass(Shader& shader, ShaderTextureStage* screen) {
    shader.begin(false, 0);
    drawRect(shader, screen);
    shader.end();
}

}  // namespace overlay_support
