/*
 * Owns the renderer, the texture manager and the registry of named entities, and drives a frame
 * through them. Initialize brings up the renderer; the FrameMove calls and Render then walk a
 * sorted snapshot of the entities, and FinishRender pumps the window's messages. The registry is
 * changed and copied under lock_, while entity callbacks run outside it. Without a working device
 * the callbacks still run, but no scene is begun or ended.
 */
#include "Engine/gfx/GraphicsEngine.h"

#include <algorithm>
#include <cctype>

#include "Core/Kernel/KernelUtils.h"
#include "Core/Kernel/CriticalSection.h"
#include "Core/Kernel/Log.h"
#include "Core/Renderer/AbstractRenderer.h"
#include "Core/Renderer/ManagedTexture2.h"
#include "Core/Renderer/TextureManager.h"
#include "Core/Renderer/RendererDX9/src/RendererXBox.h"
#include "Core/Renderer/RendererDX9/src/Win32XBoxWindow.h"
#include "Engine/ApplicationSettings.h"
#include "Engine/GameEngine.h"
#include "Engine/gfx/PerformanceSettings.h"

namespace {}  // namespace

namespace {
bool g_gpuTimingDisplay = false;

// The renderer's answer to a closed main window.
void quitEngine() {
    // A window closed while no game engine exists is ignored.
    if (GameEngine::getGameEngine()) {
        LOG_INFO(Log::NO_NAME, "the main window was closed: the game ends");
        GameEngine::getGameEngine()->Quit();
    }
}
}  // namespace

void setGpuTimingDisplay(bool on) { g_gpuTimingDisplay = on; }
bool getGpuTimingDisplay() { return g_gpuTimingDisplay; }

// The lock and texture manager exist from construction, the renderer from Initialize on, which is
// why methods usable before that test renderer_ for null.
GraphicsEngine::GraphicsEngine() : lock_(new CriticalSection()), texture_manager_(new TextureManager()) {}

// The order matters: entities are released while the texture manager, renderer and lock still
// exist, and the lock goes last.
GraphicsEngine::~GraphicsEngine() {
    pumpMessages();
    entities_.clear();
    // Textures go while the renderer that made them is still there.
    delete texture_manager_;
    texture_manager_ = nullptr;
    // Texture releases that were put off must run before the renderer is deleted.
    ManagedTexture2::releaseDeferredTextures();
    delete renderer_;
    renderer_ = nullptr;
    delete lock_;
}

HWND GraphicsEngine::getWindowHandle() const { return renderer_ ? renderer_->getWindowHandle() : nullptr; }

bool GraphicsEngine::isWindowClosed() const {
    // The cast gives null for a missing renderer as well as for one of another type; both report
    // the window as not closed.
    auto* dx9 = dynamic_cast<RendererXBox*>(renderer_);
    return dx9 && dx9->getOwnWindow() && dx9->getOwnWindow()->isClosed();
}

bool GraphicsEngine::hasLostFullscreenFocus() const {
    // A windowed game never reports a loss, whatever has the focus.
    return renderer_ && fullscreen_ && !renderer_->isWindowFocused();
}

void GraphicsEngine::pumpMessages() {
    if (renderer_) renderer_->pumpMessages();
}

bool GraphicsEngine::addEntity(ref_ptr<AbstractEntity> entity) {
    if (!entity) return false;
    const std::string& name = entity->getName();
    if (name.empty() || name == "noname") {
        LOG_ERROR(Log::NO_NAME, "an entity needs a name of its own to be registered: \"" + name + "\"");
        return false;
    }
    CriticalSectionLock guard(*lock_);
    // The lower-case key makes "Tree" and "tree" the same entity for adding, finding and removing.
    const std::string key = toLowerAscii(name);
    if (entities_.count(key)) {
        LOG_ERROR(Log::NO_NAME, "an entity named \"" + name + "\" is registered already");
        return false;
    }
    // The order number grows with each accepted entity and is not reused after a removal, so it
    // breaks ties within a stage.
    entities_.emplace(key, Entry{entity, next_order_++});
    return true;
}

ref_ptr<AbstractEntity> GraphicsEngine::getEntity(const std::string& name) const {
    CriticalSectionLock guard(*lock_);
    auto it = entities_.find(toLowerAscii(name));
    return it == entities_.end() ? ref_ptr<AbstractEntity>() : it->second.entity;
}

bool GraphicsEngine::removeEntity(const std::string& name) {
    ref_ptr<AbstractEntity> keep;
    {
        CriticalSectionLock guard(*lock_);
        auto it = entities_.find(toLowerAscii(name));
        if (it == entities_.end()) return false;
        // Released outside the lock: its destructor may reach the engine.
        keep = it->second.entity;
        entities_.erase(it);
    }
    return true;
}

// Returns counted references copied under the lock, so callbacks may add or remove entities during
// a pass. One removed midway still gets its call, and one added waits for the next snapshot.
std::vector<ref_ptr<AbstractEntity>> GraphicsEngine::byStage(bool renderStage) const {
    std::vector<std::pair<std::pair<int, uint64_t>, ref_ptr<AbstractEntity>>> sorted;
    {
        CriticalSectionLock guard(*lock_);
        for (const auto& entry : entities_) {
            const int stage =
                renderStage ? entry.second.entity->GetRenderStage() : entry.second.entity->GetUpdateStage();
            sorted.push_back({{stage, entry.second.order}, entry.second.entity});
        }
    }
    // Comparing stage, then order, gives a fixed sequence although std::sort is not stable: (2,0),
    // (1,1), (1,2) becomes (1,1), (1,2), (2,0).
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ref_ptr<AbstractEntity>> out;
    out.reserve(sorted.size());
    for (auto& s : sorted) out.push_back(s.second);
    return out;
}

// Entities stay registered afterwards; removal is a separate step.
void GraphicsEngine::shutdownEntities() {
    for (auto& entity : byStage(false)) entity->Shutdown();
}

void GraphicsEngine::FrameMove() {
    for (auto& entity : byStage(false)) entity->FrameMove();
}

void GraphicsEngine::FrameMovePaused() {}

void GraphicsEngine::FrameMoveNoPhysic() {
    texture_manager_->updateStatistics();
    for (auto& entity : byStage(false)) entity->FrameMoveNoPhysic();
}

void GraphicsEngine::Render() {
    if (device_ready_) {
        // The frame's start and its clear to (0, 0, 0, 0) in one device clear.
        renderer_->beginSceneAndClear(0.0f, 0.0f, 0.0f, 0.0f);
    }
    // Prepass and render run back to back for each entity, so an entity's prepass comes after the
    // full render of those sorted before it.
    for (auto& entity : byStage(true)) {
        entity->RenderPrepass();
        entity->Render();
    }
    if (device_ready_) renderer_->endScene(true);
    // Textures the memory manager unloaded since the last frame are released here, on the rendering side.
    ManagedTexture2::releaseDeferredTextures();
    // Frames without a device are counted as well.
    ++rendered_frames_;
}

void GraphicsEngine::SkipRender() { ++skipped_frames_; }

// The one pump of a frame: every frame passes here, rendered or skipped.
void GraphicsEngine::FinishRender() { pumpMessages(); }

void GraphicsEngine::Shutdown() {}

bool GraphicsEngine::Initialize(const ApplicationSettings& settings) {
    AbstractRenderer::setQuitHandler(quitEngine);
    fullscreen_ = settings.use_fullscreen_;
    // A repeated call keeps the existing renderer and initialises it again.
    if (!renderer_) renderer_ = AbstractRenderer::createRenderer(AbstractRenderer::RENDER_API_DX9);
    device_ready_ = renderer_ && renderer_->initialize(settings);
    if (!device_ready_) {
        LOG_ERROR(Log::GFX, "the renderer could not be initialised: frames run without drawing");
    }
    // The renderer names the preset the quality settings start from.
    GameEngine* engine = GameEngine::getGameEngine();
    // The renderer's existence is enough here, so the preset is applied even when its device
    // failed to initialise.
    if (renderer_ && engine && engine->getPerformanceSettings()) {
        const ERenderQuality preset = static_cast<ERenderQuality>(renderer_->getDefaultQualityPreset());
        engine->getPerformanceSettings()->init(preset);
    }
    if (!warned_no_pipeline_) {
        warned_no_pipeline_ = true;
        LOG_WARNING(Log::GFX, "the render pipeline is not built yet: a frame is a cleared, presented back buffer");
    }
    return device_ready_;
}
