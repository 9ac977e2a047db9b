/*
 * Keeps a loading screen alive from two threads and ties the GUI toolkit's setup and teardown to
 * one object. The main thread draws through forceDrawLoadingScreen, while the stall detector calls
 * back into drawStallFrame. Both paths run updateLoadingScreenMT and then drawLoadingScreenMT, so
 * they share the HUD movie, the progress values and the time of the last update under hud_lock_.
 * An atomic draw mode decides whether stall frames are drawn, and LoadingDrawModeScope sets and
 * restores it. The constructor prepares the GUI renderer, Init must follow to install the text
 * engine and start the stall thread, and the destructor stops that thread before it frees
 * anything.
 */
#include "EngineCore/UI3DObject.h"

#include <algorithm>

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Input/InputEngine.h"
#include "Kernel/Log.h"
#include "Kernel/StopWatch.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"
#include "RendererDX9/RendererXBox.h"
#include "EngineCore/EngagingLoader.h"
#include "EngineCore/GameEngine.h"
#include "GUI/RodadTextRenderEngine.h"
#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieBase.h"
#include "GUI/ScaleformMovieInstance.h"
#include "rodadu/Image.h"
#include "rodadu/Renderer.h"
#include "rodadu/WindowManager.h"
#include "rodadu_d3d9/XBoxRenderer.h"
#include "rodadu_fontface/TypeFace.h"
#include "rodadu_simpleimage/ImageService.h"
#include "rodadu/core/XMLArchive.h"

// Handing this to stall_ only registers the client; the thread starts in Init, when the object is
// complete. With another render API, or when the GUI renderer cannot be created, text_engine_
// stays null and Init leaves the batcher's text engine alone.
UI3DObject::UI3DObject(const std::string&) : stall_(this) {
    // The GUI toolkit draws on the Direct3D 9 device through its renderer of
    // kind 3; the batcher's texts then go through the toolkit's fonts.
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (renderer && renderer->getRenderApi() == AbstractRenderer::RENDER_API_DX9) {
        Rodad::registerXBoxRenderer();
        if (Rodad::createGuiRenderer(Rodad::Renderer::XBOX)) {
            text_engine_ = new RodadTextRenderEngine(Rodad::Renderer::current());
        }
    }
}

UI3DObject::~UI3DObject() {
    // The thread reads the draw mode, the HUD and its lock: it ends before any of them go.
    stall_.stop();
    // The batcher is cleared only if it still points to this object's engine, so one installed
    // later by other code survives. This has to come before the delete, or the batcher would keep
    // a dangling pointer.
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (renderer && renderer->getPrimitivesRenderer() &&
        renderer->getPrimitivesRenderer()->getTextRenderEngine() == text_engine_) {
        renderer->getPrimitivesRenderer()->setTextRenderEngine(nullptr);
    }
    delete text_engine_;
    text_engine_ = nullptr;
    delete carousel_;
    carousel_ = nullptr;
    listeners_.clear();
    if (Rodad::WindowManager* gui = Rodad::WindowManager::getInstance()) {
        gui->removeAllWindows();
        Rodad::WindowManager::destroyInstance();
        LOG_INFO(Log::NO_NAME, "GUI window manager released");
    }
    // The toolkit's caches go before its renderer, which releases image textures.
    Rodad::Font::TypeFace::clearImportantGlyphs();
    Rodad::unloadAllImages();
    Rodad::clearSimpleImages();
    Rodad::Core::clearXmlDocumentCache();
    if (Rodad::Renderer::current()) Rodad::destroyGuiRenderer();
    CriticalSectionLock lock(hud_lock_);
    loading_hud_ = nullptr;
}

void UI3DObject::Init() {
    StopWatch watch("UI3DObject_Init", "Engine/GUI/src/UI3DObject", __LINE__);
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (renderer) {
        screen_width_ = renderer->getScreenWidth();
        screen_height_ = renderer->getScreenHeight();
        if (text_engine_ && renderer->getPrimitivesRenderer()) {
            renderer->getPrimitivesRenderer()->setTextRenderEngine(text_engine_);
        }
    }
    if (!carousel_) carousel_ = new EngagingLoader();
    if (!Rodad::WindowManager::getInstance()) {
        Rodad::WindowManager::createInstance()->setScreenSize(screen_width_, screen_height_);
        LOG_INFO(Log::NO_NAME, "GUI window manager created for " + std::to_string(screen_width_) + " x " +
                                   std::to_string(screen_height_));
    }
    // Started last, so the screen size, carousel and window manager are already in place when the
    // thread begins to run.
    stall_.start();
}

double UI3DObject::now() const {
    if (clock_) return clock_();
    return GameEngine::getCurrentTimeHighPerfNow();
}

// The GUI is served even without an input engine; only the toggles need one. If both actions
// arrive in the same frame, the two toggles cancel out.
void UI3DObject::FrameMove() {
    // GUI timers fire and marquee texts scroll only when the manager is served.
    if (Rodad::WindowManager* gui = Rodad::WindowManager::getInstance()) gui->update(static_cast<float>(now()));
    GameEngine* engine = GameEngine::getGameEngine();
    InputEngine* input = engine ? engine->getInputEngine() : nullptr;
    if (!input) return;
    if (input->getAction("ToggleUI", true)) toggleUIOnOff();
    // Not consumed: the free camera sees the action too.
    if (input->getAction("ToggleFreeCam", false)) toggleUIOnOff();
}

void UI3DObject::setLoadingHud(ref_ptr<ScaleformMovieInstance> hud) {
    CriticalSectionLock lock(hud_lock_);
    loading_hud_ = hud;
}

ref_ptr<ScaleformMovieInstance> UI3DObject::getLoadingHUD() const {
    CriticalSectionLock lock(hud_lock_);
    return loading_hud_;
}

// Returns a reference to the member itself, not a counted copy, with the Scaleform module's lock
// held. Each call needs a matching unlockLoadingHUD once the caller is done with the reference.
ref_ptr<ScaleformMovieInstance>& UI3DObject::getLoadingHUDAndLock() {
    if (ScaleformModule::instance_) ScaleformModule::instance_->lock();
    return loading_hud_;
}

void UI3DObject::unlockLoadingHUD() {
    if (ScaleformModule::instance_) ScaleformModule::instance_->unlock();
}

bool UI3DObject::isLoadingHudValid() const {
    CriticalSectionLock lock(hud_lock_);
    return loading_hud_.valid();
}

void UI3DObject::unloadLoadingScreen() {
    CriticalSectionLock lock(hud_lock_);
    loading_hud_ = nullptr;
}

// A rise only moves the target, and the drawn frames catch up; a fall takes effect at once. With
// 40 shown, setting 50 takes about 25 drawn frames at 0.4 each, while setting 10 shows 10 on the
// next frame.
void UI3DObject::setLoadingProgress(float percent) {
    CriticalSectionLock lock(hud_lock_);
    target_progress_ = percent;
    if (percent < shown_progress_) shown_progress_ = percent;
}

void UI3DObject::notifyListeners(void (LoadingScreenListener::*call)()) {
    // A copy: a listener may remove itself.
    std::vector<LoadingScreenListener*> listeners;
    {
        CriticalSectionLock lock(hud_lock_);
        listeners = listeners_;
    }
    // Called after the lock is released, so a callback can take hud_lock_ through this object's
    // methods without holding up a stall frame.
    for (LoadingScreenListener* listener : listeners) (listener->*call)();
}

// Listeners hear only of changes between off and on: going from 0 to 1 notifies them, from 1 to 2
// just stores the new mode. Switching off keeps the HUD movie, which unloadLoadingScreen drops.
void UI3DObject::enableDrawingLoadingOnStall(EDrawLoadingMode mode) {
    const EDrawLoadingMode previous = draw_mode_.load();
    if (mode != 0) {
        stall_.setStallWait(StallDetector::kFirstWait);
        ScaleformModule* module = ScaleformModule::instance_;
        ResourceEngine* resources = ResourceEngine::getInstance();
        if (!isLoadingHudValid() && module && resources) {
            ref_ptr<ScaleformMovieBase> movie =
                resources->loadAs<ScaleformMovieBase>(std::string(IO_MEDIA_PREFIX) + kLoadingHudFile, true);
            if (movie) {
                ref_ptr<ScaleformMovieInstance> hud = movie->createInstance();
                // Under the lock, which the stall thread's draw also takes.
                setLoadingHud(hud);
            } else {
                LOG_WARNING(Log::SCALEFORM | Log::LOADING, std::string("the loading screen movie ") + kLoadingHudFile +
                                                               " cannot be loaded; loading frames show black");
            }
        }
        // Stored after the load attempt, so a stall frame that sees the mode switched on also
        // finds the movie if it could be loaded. A failed load still enables the mode.
        draw_mode_.store(mode);
        if (previous == 0) notifyListeners(&LoadingScreenListener::onStallDrawingEnabled);
    } else {
        draw_mode_.store(mode);
        if (previous != 0) notifyListeners(&LoadingScreenListener::onStallDrawingDisabled);
    }
}

// Limits main-thread loading frames so it can be called freely from loading code. The clock is in
// seconds and the interval in milliseconds: 33 less 5 gives 28, so a call 20 ms after the last
// frame returns without drawing or signalling the stall detector, and one after 30 ms draws.
void UI3DObject::forceDrawLoadingScreen() {
    const double current = now();
    const float elapsed = static_cast<float>((current - last_main_frame_) * 1000.0);
    if (static_cast<float>(kLoadingFrameInterval - kLoadingFrameMargin) > elapsed) return;
    last_main_frame_ = current;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    updateLoadingScreenMT();
    if (renderer) {
        renderer->beginScene();
        drawLoadingScreenMT();
        renderer->endScene(true);
    } else {
        drawLoadingScreenMT();
    }
    ++main_frames_;
    stall_.signal();
}

void UI3DObject::updateLoadingScreenMT() {
    CriticalSectionLock lock(hud_lock_);
    const double current = now();
    // The step runs from the last update on either thread, so the movie keeps one timeline. The
    // first update, marked by the negative start value, gets 0, as does a gap above one second:
    // after 0.03 s the movie moves 0.03 s, after 4 s it stays where it was.
    double step = last_update_ < 0.0 ? 0.0 : current - last_update_;
    last_update_ = current;
    if (step > kMaxMovieStep) step = 0.0;
    // Runs before the module check, so listeners are updated even when there is no movie to
    // advance. They are called with hud_lock_ held, on whichever thread is drawing.
    for (LoadingScreenListener* listener : listeners_) listener->onLoadingScreenUpdate();
    ScaleformModule* module = ScaleformModule::instance_;
    if (!module) return;
    // The module's lock is taken inside hud_lock_ here and in drawLoadingScreenMT. Keep that
    // order, since reversing it in one place could deadlock the two drawing threads.
    module->lock();
    if (loading_hud_) module->updateMovie(loading_hud_, static_cast<float>(step));
    module->unlock();
}

void UI3DObject::drawLoadingScreenMT() {
    CriticalSectionLock lock(hud_lock_);
    ScaleformModule* module = ScaleformModule::instance_;
    // No head-mounted display exists in this build, so the HUD always draws
    // on the screen.
    if (!module || !loading_hud_) return;
    module->lock();
    loading_hud_->setNumber(kProgressVariable, static_cast<double>(shown_progress_));
    // Stepped after the value has been handed to the movie, so each frame shows the progress
    // reached before it. The minimum stops the climb at the target: 49.8 with a target of 50
    // becomes 50, not 50.2.
    shown_progress_ = std::min(shown_progress_ + kProgressStep, target_progress_);
    module->rawRenderSingleHud(loading_hud_);
    module->unlock();
}

// Only tries for the render context, so the stall thread does not wait for a thread that is
// rendering. A context held elsewhere reports busy; no renderer, a suspended one or a mode of 0
// reports skipped.
StallDetector::FrameResult UI3DObject::drawStallFrame() {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!renderer) return StallDetector::FRAME_SKIPPED;
    if (!renderer->tryGetRenderContext(kStallContextLabel)) return StallDetector::FRAME_BUSY;
    // Checked once the context is held, because the mode may have been switched off since the
    // detector decided to draw. This exit must release the context too, or other threads could not
    // render.
    if (renderer->isSuspended() || draw_mode_.load() == 0) {
        renderer->releaseRenderContext();
        return StallDetector::FRAME_SKIPPED;
    }
    // The context stays held from the successful try to the end of the
    // frame, so no other thread can slip in between.
    updateLoadingScreenMT();
    renderer->beginScene();
    if (renderer->getRenderApi() == AbstractRenderer::RENDER_API_DX9) renderer->clearColor(0.0f, 0.0f, 0.0f, 0.0f);
    drawLoadingScreenMT();
    renderer->endScene(true);
    renderer->releaseRenderContext();
    stall_frames_.fetch_add(1);
    return StallDetector::FRAME_DRAWN;
}

void UI3DObject::toggleUIOnOff() { setUIOnOff(!ui_on_); }

void UI3DObject::setUIOnOff(bool on) {
    ui_on_ = on;
    if (ScaleformModule::instance_) ScaleformModule::instance_->enableRendering(on);
}

// Under the HUD's lock, which the stall thread holds while it calls the listeners: the list does not change under
// it, and a listener removed is not being called once the removal returns.
void UI3DObject::addLoadingScreenListener(LoadingScreenListener* listener) {
    CriticalSectionLock lock(hud_lock_);
    listeners_.push_back(listener);
}

void UI3DObject::removeLoadingScreenListener(LoadingScreenListener* listener) {
    CriticalSectionLock lock(hud_lock_);
    // Drops every entry for this listener, so one removal undoes repeated additions; an unknown
    // listener changes nothing.
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

// Engine rendering is switched off before the carousel starts and stays off until
// deactivateEngagingLoader turns it back on, so the two calls belong together.
void UI3DObject::activateEngagingLoader(unsigned count) {
    if (GameEngine* engine = GameEngine::getGameEngine()) engine->disableRendering(false);
    if (carousel_) carousel_->activate(count);
}

void UI3DObject::activateEngagingLoader(unsigned count, const std::string& group) {
    if (GameEngine* engine = GameEngine::getGameEngine()) engine->disableRendering(false);
    if (carousel_) carousel_->activate(count, group);
}

void UI3DObject::deactivateEngagingLoader() {
    if (GameEngine* engine = GameEngine::getGameEngine()) engine->enableRendering();
    if (carousel_) carousel_->deactivate();
}

bool UI3DObject::isEngagingLoaderActive() const { return carousel_ && carousel_->isActive(); }

// Returns -1 while there is no carousel, which is the case until Init has run.
float UI3DObject::getDrawTimeOfCurrentPic() const { return carousel_ ? carousel_->getDrawTimeOfCurrentPic() : -1.0f; }

// Scopes can nest: an inner scope with mode 2 inside an outer one with mode 1 puts back 1, then
// the outer one restores what it found. Without an engine or UI the scope stays inactive, and its
// destructor leaves the mode untouched.
LoadingDrawModeScope::LoadingDrawModeScope(UI3DObject::EDrawLoadingMode mode) {
    GameEngine* engine = GameEngine::getGameEngine();
    UI3DObject* ui = engine ? engine->getUI() : nullptr;
    if (!ui) return;
    previous_ = ui->isDrawLoadingOnStallEnabled();
    ui->enableDrawingLoadingOnStall(mode);
    active_ = true;
}

LoadingDrawModeScope::~LoadingDrawModeScope() {
    if (!active_) return;
    // Looked up again rather than kept from the constructor, since the engine or its UI may be
    // gone by the time the scope ends.
    GameEngine* engine = GameEngine::getGameEngine();
    UI3DObject* ui = engine ? engine->getUI() : nullptr;
    if (ui) ui->enableDrawingLoadingOnStall(previous_);
}
