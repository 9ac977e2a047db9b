/*
 * Keeps movies in one list per stage, advances them on a worker thread and draws them on the
 * thread that calls Render. FrameMoveNoPhysic stores the time step and camera and hands over
 * recorded calls, BeginUpdate starts a loop that makes those calls and advances the entries, and
 * Render waits for the loop, delivers callbacks and draws. The loop walks the lists and mesh
 * bindings without the lock, so code that edits them waits for the loop first. Callbacks from the
 * player are copied into queues, which broadCastCallbacks empties on the main thread.
 */
#include "GUI/ScaleformModule.h"

#include "FileIO/ResourceEngine.h"
#include "Input/InputEngine.h"
#include "Input/InputMessages.h"
#include "Kernel/Log.h"
#include "Kernel/Thread.h"
#include "Kernel/ThreadTasker.h"
#include "Renderer/AbstractRenderer.h"
#include "Scene/MessageEngine.h"
#include "GUI/GuiHost.h"
#include "GUI/ScaleformInvokeQueues.h"
#include "GUI/ScaleformMovieBase.h"
#include "GUI/ScaleformMovieInstance.h"
#include "GUI/ScaleformFileLoader.h"

ScaleformModule::ScaleformModule() : AbstractEntity("", kRenderStage) {
    // A second module installs no player hooks and starts no thread, so its BeginUpdate runs the
    // loop on the caller. It still offers a loader and subscribes to messages below.
    if (instance_) {
        LOG_ERROR(Log::SCALEFORM, "a second movie service is created; the first stays the one in use");
    } else {
        instance_ = this;
        swf::setExternalInterface(&external_interface_handler_);
        swf::setFSCommandHandler(&fs_command_handler_);
        swf::setVirtualKeyboard(&virtual_keyboard_);
        swf::setLog(&player_log_);
        // Without the platform's thread interface (a tool or test that set
        // none) no thread can start: the loop then runs in BeginUpdate.
        if (Thread::getThreadOSInterface())
            movie_thread_started_ = movieThread().start(this, &ScaleformModule::updateMoviesThreaded, nullptr);
    }
    if (ResourceEngine* resources = ResourceEngine::getInstance()) {
        loader_ = new ScaleformFileLoader(&zlib_support_);
        // A refused loader is dropped at once, so the destructor only removes one that was really
        // added.
        if (!resources->addLoader(loader_.get())) loader_ = nullptr;
    }
    // The message engine is remembered because the host may name another one, or none, by the time
    // the destructor compares them.
    subscribed_to_ = gui_host::messages();
    if (subscribed_to_) subscribed_to_->addSubscriber(this);
}

ScaleformModule::~ScaleformModule() {
    // Lets a running loop end first; a thread still waiting for its first loop just ends.
    if (movie_thread_started_) movieThread().stop();
    // From here on waitForLoop no longer waits for the stopped thread, which matters if releasing
    // a movie below calls back into the module.
    movie_thread_started_ = false;
    for (auto& list : movie_lists_) list.clear();
    if (loader_) {
        if (ResourceEngine* resources = ResourceEngine::getInstance()) resources->removeLoader(loader_.get());
    }
    // No message reaches the module after it is gone; a message engine that
    // went first took its subscribers with it.
    if (subscribed_to_ && gui_host::messages() == subscribed_to_) subscribed_to_->removeSubscriber(this);
    // Only the module in use takes the hooks and recorded calls down; a second module going away
    // leaves the first one working.
    if (instance_ == this) {
        swf::setExternalInterface(nullptr);
        swf::setFSCommandHandler(nullptr);
        swf::setVirtualKeyboard(nullptr);
        swf::setLog(nullptr);
        instance_ = nullptr;
        // Calls recorded for the movie thread would keep their movies alive.
        ScaleformInvokeQueues::pendingObjectInvokes().clear();
        ScaleformInvokeQueues::processingObjectInvokes().clear();
        ScaleformInvokeQueues::movieInvokes().clear();
    }
    // Comes after the lists and recorded calls are emptied, since dropping those references can
    // hand over further definitions when this runs off the main thread.
    releaseHandedDefinitions();
    // Records nobody took any more would be lost memory.
    while (ExternalInterfaceDataHolder* record = external_interface_queue_.pop()) delete record;
    while (FsCommandDataHolder* record = fs_command_queue_.pop()) delete record;
}

void ScaleformModule::externalInterfaceReceived(Scaleform::GFx::Movie* movie, const char* method,
                                                const Scaleform::GFx::Value* arguments, unsigned count) {
    // The record keeps the movie's serial number instead of its pointer, so it stays valid if the
    // movie dies before delivery. A null movie gives serial 0 and a null method an empty name.
    auto* record = new ExternalInterfaceDataHolder{movie ? movie->getSerial() : 0, method ? method : "", {}};
    record->arguments.reserve(count);
    // The values are copied because the caller's array need not outlive this call, while the
    // record waits for a later delivery.
    for (unsigned i = 0; i < count; ++i) record->arguments.push_back(arguments[i]);
    external_interface_queue_.push(record);
}

void ScaleformModule::fsCommandReceived(Scaleform::GFx::Movie* movie, const char* command, const char* arguments) {
    fs_command_queue_.push(
        new FsCommandDataHolder{movie ? movie->getSerial() : 0, command ? command : "", arguments ? arguments : ""});
}

// Returns copies whose references keep the movies alive while listeners change the lists. A movie
// listed on viewports 0 and 1 yields two entries, so it is told of the call twice.
std::vector<ScaleformModule::MovieListEntry> ScaleformModule::entriesPlaying(uint64_t movie) const {
    std::vector<MovieListEntry> entries;
    for (const auto& list : movie_lists_) {
        for (const MovieListEntry& entry : list) {
            if (entry.movie->plays(movie)) entries.push_back(entry);
        }
    }
    return entries;
}

// Compares viewport and movie but not the stage: an entry that a listener moved from one stage to
// another on the same viewport still counts as listed.
bool ScaleformModule::isListed(const MovieListEntry& entry) const {
    for (const auto& list : movie_lists_) {
        for (const MovieListEntry& listed : list) {
            if (listed.viewport == entry.viewport && listed.movie.get() == entry.movie.get()) return true;
        }
    }
    return false;
}

// A listener may show, hide or destroy HUDs, so the entries are taken first
// and each one is checked to be still listed before it hears the call: a
// HUD's destructor unlists its movie, so no listener outlives its HUD.
// Only the records queued before the delivery began are handed out: one a
// listener raises waits for the next delivery, so a movie that answers
// every call with another cannot hold the frame.
void ScaleformModule::broadCastCallbacks() {
    // A call from another thread, or from inside a listener, leaves the records queued for a later
    // delivery.
    if (!isMainThread() || delivering_) return;
    delivering_ = true;
    unsigned pending = external_interface_queue_.size();
    for (; pending > 0; --pending) {
        ExternalInterfaceDataHolder* record = external_interface_queue_.pop();
        if (!record) break;
        for (const MovieListEntry& entry : entriesPlaying(record->movie)) {
            if (isListed(entry)) entry.movie->dispatchExternalInterface(record->method, record->arguments);
        }
        // Freed only after the last entry has heard it, since the method and arguments are passed
        // straight out of the record.
        delete record;
    }
    // This size is read after the external calls have gone out, so commands their listeners raised
    // are delivered in this same pass. Commands come after all those calls, whatever order the two
    // kinds were queued in.
    for (pending = fs_command_queue_.size(); pending > 0; --pending) {
        FsCommandDataHolder* record = fs_command_queue_.pop();
        if (!record) break;
        for (const MovieListEntry& entry : entriesPlaying(record->movie)) {
            if (isListed(entry)) entry.movie->dispatchFsCommand(record->command, record->arguments);
        }
        delete record;
    }
    delivering_ = false;
}

void ScaleformModule::BeginUpdate() {
    ++begun_updates_;
    if (movie_thread_started_) {
        movieThread().nextLoop();
    } else {
        // Here the loop has already ended when BeginUpdate returns, so a following FinishUpdate
        // has nothing to wait for.
        updateMoviesThreaded();
    }
}

void ScaleformModule::FinishUpdate(bool deliver) {
    // Counts every call, including those from waitForLoop: one BeginUpdate followed by
    // removeMovies and Render gives 1 begun but at least 2 finished, so the two counters need not
    // match.
    ++finished_updates_;
    // The movie thread would wait for its own loop to end and never return.
    if (isMovieThread()) return;
    if (movie_thread_started_) movieThread().waitForLoopFinished();
    // Follows the wait so that definitions the loop handed over while it ran are released in the
    // same call.
    if (isMainThread()) releaseHandedDefinitions();
    if (deliver) broadCastCallbacks();
}

// The lists are read without the lock: they change only while no loop runs.
// The lock is taken per entry, so the main thread's calls into movies run
// between two advances.
void ScaleformModule::updateMoviesThreaded() {
    lock();
    // Recorded calls are made before any movie advances, so their effect is already there in this
    // loop's step.
    runQueuedObjectInvokes();
    runQueuedMovieInvokes();
    unlock();
    update3DAnimation();
    // Read once, so all entries advance by the same step even if the main thread stores a new
    // frame time during the loop.
    const float step = frame_time_.load();
    for (const auto& list : movie_lists_) {
        for (const MovieListEntry& entry : list) {
            lock();
            entry.movie->advance(step);
            unlock();
        }
    }
}

void ScaleformModule::rawRenderSingleHud(ref_ptr<ScaleformMovieInstance> movie) {
    if (!movie) return;
    if (!rendering_enabled_) return;
    ScaleformRenderBackend::Frame frame = backend_ ? backend_->currentFrame() : ScaleformRenderBackend::Frame();
    // Only this local copy of the frame changes: the area becomes the full target with depth 0 to
    // 1, whatever viewport is current.
    frame.area = ViewportDesc{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
    drawFrame(frame, movie.get());
}

void ScaleformModule::Render() {
    // Comes before the rendering check, so the loop is waited for and callbacks are delivered even
    // while drawing is switched off.
    FinishUpdate(true);
    if (!rendering_enabled_) return;
    const ScaleformRenderBackend::Frame frame = backend_ ? backend_->currentFrame() : ScaleformRenderBackend::Frame();
    if (backend_ && backend_->isHeadsetActive()) {
        // The second eye shows what was drawn for the first: the movies
        // advance and draw once a frame.
        if (frame.area.x > 0.0f && backend_->hasHeadsetTarget()) {
            // Reached when the area starts right of the target's left edge, for example at x 0.5;
            // an area at x 0 goes on to draw the movies.
            backend_->showHeadsetTarget(frame, 1);
            return;
        }
        // When the backend cannot begin the headset target, control falls through to the ordinary
        // draw at the end.
        if (backend_->beginHeadsetTarget(frame)) {
            ScaleformRenderBackend::Frame whole = frame;
            // The movies fill the whole headset target but keep the depth range of the eye's area;
            // the unchanged frame is what endHeadsetTarget gets.
            whole.area = ViewportDesc{0.0f, 0.0f, 1.0f, 1.0f, frame.area.min_depth, frame.area.max_depth};
            drawFrame(whole, nullptr);
            backend_->endHeadsetTarget(frame, 0);
            return;
        }
    }
    drawFrame(frame, nullptr);
}

void ScaleformModule::drawFrame(ScaleformRenderBackend::Frame frame, ScaleformMovieInstance* single) {
    // Held from begin to end, so the movie thread cannot advance a movie halfway through the
    // picture.
    lock();
    swf::Canvas* canvas = backend_ ? backend_->begin(frame) : nullptr;
    if (single) {
        single->render(canvas, frame.area, frame.width, frame.height, view_, projection_);
    } else {
        createD9DDrawCommands(canvas, frame.viewport, frame.area, frame.width, frame.height);
    }
    if (backend_) backend_->end();
    unlock();
}

bool ScaleformModule::hasBackgroundMovies() {
    lock();
    // The rendering flag counts here only: drawBackgroundMovies does not look at it and draws
    // whenever it is called.
    const bool any = rendering_enabled_ && !movie_lists_[STAGE_BACKGROUND].empty();
    unlock();
    return any;
}

void ScaleformModule::drawBackgroundMovies() {
    lock();
    const ScaleformRenderBackend::Frame frame = backend_ ? backend_->currentFrame() : ScaleformRenderBackend::Frame();
    swf::Canvas* canvas = backend_ ? backend_->begin(frame) : nullptr;
    drawStage(canvas, STAGE_BACKGROUND, frame.viewport, frame.area, frame.width, frame.height);
    if (backend_) backend_->end();
    unlock();
}

void ScaleformModule::drawStage(swf::Canvas* canvas, ScalefromRenderstage stage, int viewport, const ViewportDesc& area,
                                int width, int height) {
    for (const MovieListEntry& entry : movie_lists_[stage]) {
        // Hidden movies get this call too; the flag is not read here, so leaving them out is up to
        // the movie.
        if (entry.viewport == viewport) entry.movie->render(canvas, area, width, height, view_, projection_);
    }
}

void ScaleformModule::createD9DDrawCommands(swf::Canvas* canvas, int viewport, const ViewportDesc& area, int width,
                                            int height) {
    // drawFrame already holds the lock; taking it again works only because it is recursive.
    lock();
    // Stages 0 to 3 in rising order, so STAGE_TOP covers STAGE_LABELS. Within a stage the movie
    // listed last is drawn last.
    for (int stage = STAGE_LABELS; stage < STAGE_BACKGROUND; ++stage)
        drawStage(canvas, static_cast<ScalefromRenderstage>(stage), viewport, area, width, height);
    unlock();
}

void ScaleformModule::FrameMoveNoPhysic(const FrameContext& frame) {
    // Milliseconds become seconds: a 20 ms frame stores 0.02, which the next loop reads as its
    // step.
    frame_time_.store(gui_host::movieFrameTimeMs() * 0.001f);
    frame_clock_.store(frame.clock);
    if (!backend_ || !backend_->cameraMatrices(view_, projection_)) {
        // Both matrices are cleared when the backend gives none, so movies are not drawn with the
        // camera of an earlier frame.
        view_.fill(0.0f);
        projection_.fill(0.0f);
    }
    deliverMouse();
    // Comes after the mouse, so an object call recorded while a movie handles the mouse is handed
    // over in the same frame.
    swapQueuedObjectInvokes();
}

void ScaleformModule::animateMovieByMesh(const ref_ptr<ScaleformMovieInstance>& movie, const std::string& mesh) {
    if (!movie) return;
    // The loop walks the bindings without the lock, so this wait is what keeps the edit below from
    // running beside it.
    waitForLoop();
    // Without an animation the id is -1, which the loop skips; the name is stored as well so that
    // set3DAnimation can look it up later.
    const int id = animation_ && animation_->hasAnimation() ? animation_->getMeshID(mesh) : -1;
    for (MovieMeshBinding& binding : mesh_bindings_) {
        if (binding.movie.get() == movie.get()) {
            binding.mesh_id = id;
            binding.mesh_name = mesh;
            return;
        }
    }
    // The binding holds its own reference, so the movie stays alive until the binding is removed,
    // even when it is on no list.
    mesh_bindings_.push_back(MovieMeshBinding{id, mesh, movie});
}

void ScaleformModule::stop3DAnimationOnInstance(const ref_ptr<ScaleformMovieInstance>& movie) {
    waitForLoop();
    std::erase_if(mesh_bindings_, [&](const MovieMeshBinding& binding) { return binding.movie.get() == movie.get(); });
}

void ScaleformModule::set3DAnimation(ref_ptr<ScaleformMeshAnimation> animation) {
    if (!animation) return;
    // The loop uses animation_ without the lock, so the old one may be released only once the loop
    // has ended.
    waitForLoop();
    animation_ = std::move(animation);
    // A scene without animation sets every binding to -1, and the bound movies keep the last
    // transform they were given.
    const bool animated = animation_->hasAnimation();
    for (MovieMeshBinding& binding : mesh_bindings_)
        binding.mesh_id = animated ? animation_->getMeshID(binding.mesh_name) : -1;
}

void ScaleformModule::set3DAnimation(const std::string& meshFile) {
    if (!mesh_animation_loader_) {
        LOG_ERROR(Log::SCALEFORM, "the 3-D animation " + meshFile + " is not loaded: no mesh library is installed");
        return;
    }
    // The file is loaded before any wait for the loop, so movies go on following the old animation
    // meanwhile.
    ref_ptr<ScaleformMeshAnimation> animation = mesh_animation_loader_(meshFile, frame_clock_.load());
    if (!animation) {
        LOG_ERROR(Log::SCALEFORM, "the 3-D animation " + meshFile + " does not load; the previous one stays");
        return;
    }
    set3DAnimation(std::move(animation));
}

void ScaleformModule::update3DAnimation() {
    if (!animation_ || !animation_->hasAnimation()) return;
    animation_->update(frame_clock_.load());
    for (MovieMeshBinding& binding : mesh_bindings_) {
        if (binding.mesh_id < 0) continue;
        // Set to identity anew for each binding, because getMeshMatrix may leave the matrix as it
        // finds it; otherwise one mesh's pose could carry over to the next movie.
        float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        animation_->getMeshMatrix(binding.mesh_id, matrix);
        binding.movie->setTransform3D(matrix, 1.0f);
    }
}

void ScaleformModule::onMessage(GSMessage* message) {
    if (auto* typed = dynamic_cast<MsgKeyboardChar*>(message)) {
        // The cast makes codes above 127 negative: 233 reaches the movies as -23, while 65 stays
        // 65.
        const int key = static_cast<signed char>(typed->character_);
        forEachEntry([key](MovieListEntry& entry) {
            if (entry.movie->takesTypedCharacter(key)) entry.movie->handleKey(key);
        });
    } else if (auto* down = dynamic_cast<MsgKeyboardDown*>(message)) {
        const int key = down->key_code_;
        // Every key is noted, also those below the limit: key 65 ends here, while 273 goes on to
        // handleKey.
        forEachEntry([key](MovieListEntry& entry) { entry.movie->noteKeyDown(key); });
        // The comparison is unsigned, so a negative code counts as a very large one and passes.
        if (static_cast<uint32_t>(key) < kFirstMovieKeyCode) return;
        forEachEntry([key](MovieListEntry& entry) { entry.movie->handleKey(key); });
    }
}

void ScaleformModule::deliverMouse() {
    int x = 0, y = 0;
    // Without a cursor position the movies get no mouse call at all, not one with zeros.
    if (!backend_ || !backend_->cursor(x, y)) return;
    // Left is bit 0 and right bit 1, so both pressed give 3; without an input engine the mask
    // stays 0.
    unsigned buttons = 0;
    if (InputEngine* input = gui_host::input()) {
        if (input->NativeMouseInterface_LeftButtonPressed()) buttons |= 1u;
        if (input->NativeMouseInterface_RightButtonPressed()) buttons |= 2u;
    }
    forEachEntry([&](MovieListEntry& entry) {
        entry.movie->handleMouse(static_cast<float>(x), static_cast<float>(y), buttons);
    });
}

void ScaleformModule::updateMovie(ref_ptr<ScaleformMovieInstance> movie, float seconds) {
    if (!movie) return;
    lock();
    // Steps the player's state directly, so the movie need not be on any list; the lock keeps this
    // apart from the loop's own advance.
    movie->state_.advance(seconds);
    unlock();
}

void ScaleformModule::destroyMovieInstance(ScaleformMovieInstance* movie) {
    if (!movie) return;
    lock();
    movie->kit_movie_.reset();
    unlock();
}

void ScaleformModule::destroyMovieBase(ScaleformMovieBase* movie) {
    // Without a kit definition there is nothing to release, so neither the mutex nor the render
    // context is taken.
    if (!movie || !movie->kit_definition_) return;
    if (!isMainThread()) {
        std::lock_guard<std::mutex> hold(handed_definitions_mutex_);
        handed_definitions_.push_back(std::move(movie->kit_definition_));
        return;
    }
    RenderContextLock hold(AbstractRenderer::getCurrentRenderer(), kDestroyMovieBaseLabel);
    movie->kit_definition_.reset();
}

void ScaleformModule::releaseHandedDefinitions() {
    std::vector<std::unique_ptr<swf::MovieFile>> handed;
    {
        std::lock_guard<std::mutex> hold(handed_definitions_mutex_);
        // The list is swapped out so that the mutex is free again before the render context is
        // taken; a thread handing over a definition then never waits for rendering.
        handed.swap(handed_definitions_);
    }
    // Spares the render context lock on the many calls that find nothing handed over.
    if (handed.empty()) return;
    RenderContextLock hold(AbstractRenderer::getCurrentRenderer(), kDestroyMovieBaseLabel);
    handed.clear();
}

void ScaleformModule::playMovie(const ref_ptr<ScaleformMovieInstance>& movie, int viewport,
                                ScalefromRenderstage stage) {
    // Refusing null here lets the loops over the lists use entry.movie unchecked. A movie already
    // on the viewport stays in its present stage, even if another stage is asked for.
    if (!movie || stage < STAGE_LABELS || stage >= STAGE_COUNT || isPlaying(movie, viewport)) return;
    movie->noteShown();
    // The wait must come before the lock: a running loop needs the lock for each entry, so waiting
    // while holding it would never end.
    waitForLoop();
    lock();
    // The wait keeps the loop away from the list, and the lock keeps away a draw on another
    // thread, as the new entry may move the vector's storage.
    movie_lists_[stage].push_back(MovieListEntry{viewport, movie});
    unlock();
}

void ScaleformModule::removeMovie(const ref_ptr<ScaleformMovieInstance>& movie) {
    waitForLoop();
    lock();
    for (auto& list : movie_lists_) {
        std::erase_if(list, [&](const MovieListEntry& entry) { return entry.movie.get() == movie.get(); });
    }
    unlock();
    // Called after the unlock because it waits for the loop itself.
    stop3DAnimationOnInstance(movie);
}

bool ScaleformModule::isPlaying(const ref_ptr<ScaleformMovieInstance>& movie, int viewport) const {
    for (const auto& list : movie_lists_) {
        for (const MovieListEntry& entry : list) {
            if (entry.viewport == viewport && entry.movie.get() == movie.get()) return true;
        }
    }
    return false;
}

bool ScaleformModule::isPlaying(const ref_ptr<ScaleformMovieInstance>& movie) const {
    for (const auto& list : movie_lists_) {
        for (const MovieListEntry& entry : list) {
            if (entry.movie.get() == movie.get()) return true;
        }
    }
    return false;
}

// Marks the movies listed at this moment; one added later keeps whatever flag it has.
void ScaleformModule::hideAllMovies() {
    for (auto& list : movie_lists_)
        for (MovieListEntry& entry : list) entry.movie->setHidden(true);
}

void ScaleformModule::showAllMovies() {
    for (auto& list : movie_lists_)
        for (MovieListEntry& entry : list) entry.movie->setHidden(false);
}

void ScaleformModule::removeMovie(const ref_ptr<ScaleformMovieInstance>& movie, int viewport,
                                  ScalefromRenderstage stage) {
    // The stage indexes the list array, so a value outside 0 to 4 must be turned away first.
    if (stage < STAGE_LABELS || stage >= STAGE_COUNT) return;
    waitForLoop();
    lock();
    std::erase_if(movie_lists_[stage], [&](const MovieListEntry& entry) {
        return entry.viewport == viewport && entry.movie.get() == movie.get();
    });
    unlock();
    // Even when the movie still plays elsewhere.
    stop3DAnimationOnInstance(movie);
}

void ScaleformModule::setViewportHidden(int viewport, bool hidden) {
    // The flag is set on the movie, not on the entry: hiding viewport 0 also sets it for a movie
    // that is listed on viewport 1 as well.
    for (auto& list : movie_lists_)
        for (MovieListEntry& entry : list)
            if (entry.viewport == viewport) entry.movie->setHidden(hidden);
}

void ScaleformModule::hideAllMoviesOnViewport(int viewport) { setViewportHidden(viewport, true); }

void ScaleformModule::showAllMoviesOnViewport(int viewport) { setViewportHidden(viewport, false); }

void ScaleformModule::removeMovies(int viewport) {
    waitForLoop();
    lock();
    for (auto& list : movie_lists_) {
        std::erase_if(list, [&](const MovieListEntry& entry) {
            if (entry.viewport != viewport) return false;
            // The bindings are erased directly, since stop3DAnimationOnInstance would wait with
            // the lock held. It happens before the entry goes, while its movie can still be
            // compared, and also when the movie plays on another viewport.
            std::erase_if(mesh_bindings_,
                          [&](const MovieMeshBinding& binding) { return binding.movie.get() == entry.movie.get(); });
            return true;
        });
    }
    unlock();
}

bool ScaleformModule::overrideImageFromTexture(const ref_ptr<ScaleformMovieBase>& movie, const std::string& name,
                                               Texture2* texture) {
    return movie && movie->overrideImageFromTexture(name, texture);
}

bool ScaleformModule::overrideImageFromTexture(const ref_ptr<ScaleformMovieInstance>& movie, const std::string& name,
                                               Texture2* texture) {
    // The override goes to the definition behind the instance, and a missing definition is refused
    // by the other overload. Only this instance is refreshed below.
    if (!movie || !overrideImageFromTexture(movie->getMovie(), name, texture)) return false;
    lock();
    movie->state_.refreshImages();
    unlock();
    return true;
}

size_t ScaleformModule::getMovieCount(int viewport) const {
    size_t count = 0;
    for (const auto& list : movie_lists_) {
        // Counts entries in all five stages, the background included. As playMovie allows a movie
        // one entry per viewport, this is also the number of different movies there.
        for (const MovieListEntry& entry : list) count += entry.viewport == viewport ? 1 : 0;
    }
    return count;
}

bool ScaleformModule::isMovieThread() const {
    // The flag is tested first, so a module without a thread never touches the shared tasker and
    // is never taken for the movie thread.
    return movie_thread_started_ && GetCurrentThreadId() == movieThread().getWorkerThreadId();
}

bool ScaleformModule::isMainThread() const {
    const uint32_t main = engineThreadSlots[THREAD_MAIN].load();
    return main != 0 ? GetCurrentThreadId() == main : std::this_thread::get_id() == main_thread_;
}

// One for the process, as the engine has one movie service.
ThreadTasker<ScaleformModule>& ScaleformModule::movieThread() {
    // Built on the first call and kept until the process ends, so it outlives the module it runs;
    // that is why the destructor has to stop it.
    static ThreadTasker<ScaleformModule> thread(kMovieThreadName, THREAD_SCALEFORM, kMovieThreadPriority);
    return thread;
}
