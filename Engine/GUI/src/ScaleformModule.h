// The HUD's movie service: movies loaded through the resource engine from
// ".swf" files (ScaleformMovieBase, ScaleformFileLoader), their playing
// instances (ScaleformMovieInstance), and the module that advances them on a
// movie thread of its own and draws them, under its recursive lock. The player
// underneath keeps variables and draws a movie's text fields; it plays no
// Flash. Movies call back through queued records that the module delivers on
// its main thread. The module is an engine entity: each frame it advances the
// listed movies, and in every scene job it draws those listed on the job's
// viewport.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Kernel/ThreadSafePointerQueue.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/ViewportDesc.h"
#include "Scene/AbstractEntity.h"
#include "Scene/MessageSubscriber.h"
#include "GUI/ModuleExternalInterfaceHandler.h"
#include "GUI/ModuleFSCommandHandler.h"
#include "GUI/MyVirtualKeyboardInterface.h"
#include "GUI/ScaleformCallbackRecords.h"
#include "GUI/ScaleformFiles.h"
#include "GUI/ScaleformMeshAnimation.h"
#include "GUI/ScaleformRenderBackend.h"
#include "ScaleformKit.h"

class MessageEngine;
class ResourceLoader;
class ScaleformMovieBase;
class ScaleformMovieInstance;
class Texture2;
template <class T>
class ThreadTasker;

class ScaleformModule : public AbstractEntity, public MessageSubscriber {
public:
    // Drawn after the scene and its post effects, over the finished picture.
    static constexpr ERenderStage kRenderStage = 15;
    static constexpr int kViewports = 4;
    // The movie lists, drawn in this order at each viewport; the background
    // list only by the HUD background post effect, behind the scene.
    enum ScalefromRenderstage {
        STAGE_LABELS = 0,
        STAGE_HUD = 1,
        STAGE_OVERLAY = 2,
        STAGE_TOP = 3,
        STAGE_BACKGROUND = 4,
        STAGE_COUNT = 5
    };
    struct MovieListEntry {
        int viewport;
        ref_ptr<ScaleformMovieInstance> movie;
    };
    static inline ScaleformModule* instance_ = nullptr;
    static ScaleformModule* getInstance() { return instance_; }
    // The player's log the service installs, which drops what it is told.
    const OwnGfxLog& getPlayerLog() const { return player_log_; }

    ScaleformModule();
    ~ScaleformModule() override;
    ScaleformModule(const ScaleformModule&) = delete;
    ScaleformModule& operator=(const ScaleformModule&) = delete;

    ENTITY_TYPE_OPERATIONS(ScaleformModule)
    void Init(const char*) override {}
    // Delivers the queued callbacks, then draws the movies listed on the
    // viewport of the scene job being drawn, stage by stage, with the
    // device state saved before and put back after.
    void Render() override;
    void RenderDepth() override {}
    void UpdateFromCamera(const AbstractCamera*) override {}
    // The movies record no command buffer of their own: the kit draws them in Render, under the lock.
    void buildCommandBuffer(int) {}
    void executeCommandBuffer(int) {}
    // The frame's movie step beside the movie loop: the frame time the next
    // loop advances by, then the wait for the running loop, with the queued
    // callbacks delivered.
    void FrameMoveNoPhysic(const FrameContext& frame) override;
    // Where Render draws; without a backend the draws are only counted.
    void setRenderBackend(std::unique_ptr<ScaleformRenderBackend> backend) { backend_ = std::move(backend); }
    ScaleformRenderBackend* getRenderBackend() const { return backend_.get(); }
    float getFrameTime() const { return frame_time_; }
    const std::array<float, 16>& getViewMatrix() const { return view_; }
    const std::array<float, 16>& getProjectionMatrix() const { return projection_; }

    void enableRendering(bool on) { rendering_enabled_ = on; }
    // Whether the background post effect has anything to draw: a background
    // movie listed and the service drawing at all.
    bool hasBackgroundMovies();
    // Draws the background movies of the current viewport into the bound
    // target, which stays bound.
    void drawBackgroundMovies();
    bool isRenderingEnabled() const { return rendering_enabled_; }

    void lock() { lock_.lock(); }
    void unlock() { lock_.unlock(); }
    const swf::RecursiveLock& getLock() const { return lock_; }

    // Draws that one movie now over the whole target when rendering is on,
    // for the loading screen; the caller holds the render context.
    void rawRenderSingleHud(ref_ptr<ScaleformMovieInstance> movie);
    void updateMovie(ref_ptr<ScaleformMovieInstance> movie, float seconds);

    // Adds the movie to the stage's list of the viewport unless it already
    // plays on that viewport (in any stage).
    void playMovie(const ref_ptr<ScaleformMovieInstance>& movie, int viewport, ScalefromRenderstage stage);
    // Takes the movie off every list of every viewport.
    void removeMovie(const ref_ptr<ScaleformMovieInstance>& movie);
    // Only the entries of that viewport in that stage's list.
    void removeMovie(const ref_ptr<ScaleformMovieInstance>& movie, int viewport, ScalefromRenderstage stage);
    bool isPlaying(const ref_ptr<ScaleformMovieInstance>& movie, int viewport) const;
    // Listed on any viewport.
    bool isPlaying(const ref_ptr<ScaleformMovieInstance>& movie) const;
    // Takes every movie of the viewport off the lists.
    void removeMovies(int viewport);
    size_t getMovieCount(int viewport) const;
    // Sets or clears the hidden flag of every listed movie; they stay listed.
    void hideAllMovies();
    void showAllMovies();
    void hideAllMoviesOnViewport(int viewport);
    void showAllMoviesOnViewport(int viewport);
    const std::vector<MovieListEntry>& getMovieList(ScalefromRenderstage stage) const { return movie_lists_[stage]; }
    // Lets the movie thread run one loop, once the previous one has ended:
    // every listed entry advances by the frame time. Without a movie thread
    // (a second module, or no thread could start) the loop runs here.
    void BeginUpdate();
    // Waits for the movie thread's loop to end, unless called on the movie
    // thread; with deliver true, then hands the queued callbacks to the
    // movies that raised them (on the main thread only).
    void FinishUpdate(bool deliver);
    uint64_t getBegunUpdates() const { return begun_updates_.load(); }
    uint64_t getFinishedUpdates() const { return finished_updates_.load(); }
    // The list edits wait so, and deliver nothing: a HUD's destructor takes
    // its movie off the lists, and must not hear a callback half destroyed.
    void waitForLoop() { FinishUpdate(false); }
    // The loop the movie thread runs once per BeginUpdate.
    void updateMoviesThreaded();
    // Does nothing: the movie thread advances the movies.
    void updateMovies(float) {}
    bool hasMovieThread() const { return movie_thread_started_; }
    bool isMovieThread() const;
    static constexpr const char* kMovieThreadName = "ScaleformThread";
    static constexpr const char* kDestroyMovieBaseLabel = "ScaleformModule::destroyMovieBase";
    static constexpr int kMovieThreadPriority = 1;

    // A movie that follows the matrix of the named mesh of the 3-D animation;
    // the mesh is looked up now, or, before there is an animation, when one
    // is set. A movie has one binding: a second call renames it.
    void animateMovieByMesh(const ref_ptr<ScaleformMovieInstance>& movie, const std::string& mesh);
    void stop3DAnimationOnInstance(const ref_ptr<ScaleformMovieInstance>& movie);
    // The animation the bound movies follow; every binding's mesh is looked
    // up again in it. Null keeps the previous one in force, as a mesh file
    // that did not load.
    void set3DAnimation(ref_ptr<ScaleformMeshAnimation> animation);
    // The same from a mesh file, through the installed loader (the mesh
    // library's, installMeshFileAnimationLoader); a file that does not load,
    // or no loader, keeps the previous animation, with the reason logged.
    // The animation starts at the clock of the frame last handed to FrameMoveNoPhysic.
    void set3DAnimation(const std::string& meshFile);
    // Loads a mesh file's animation starting at the given time (seconds of the frame's clock).
    using MeshAnimationLoader =
        std::function<ref_ptr<ScaleformMeshAnimation>(const std::string& file, double startTime)>;
    static void setMeshAnimationLoader(MeshAnimationLoader loader) { mesh_animation_loader_ = std::move(loader); }
    static bool hasMeshAnimationLoader() { return static_cast<bool>(mesh_animation_loader_); }
    struct MovieMeshBinding {
        int mesh_id;
        std::string mesh_name;
        ref_ptr<ScaleformMovieInstance> movie;
    };
    const std::vector<MovieMeshBinding>& getMeshBindings() const { return mesh_bindings_; }

    // Keys to every listed movie, hidden ones and all viewports included: a
    // typed character, and a pressed key from code 273 on (the arrows and
    // beyond; the lower codes reach the movies as characters).
    void onMessage(GSMessage* message) override;
    static constexpr uint32_t kFirstMovieKeyCode = 273;

    // Queue a callback of a movie; any thread.
    void externalInterfaceReceived(Scaleform::GFx::Movie* movie, const char* method,
                                   const Scaleform::GFx::Value* arguments, unsigned count);
    void fsCommandReceived(Scaleform::GFx::Movie* movie, const char* command, const char* arguments);
    unsigned getQueuedExternalInterfaceCount() { return external_interface_queue_.size(); }
    unsigned getQueuedFsCommandCount() { return fs_command_queue_.size(); }
    // The engine's main thread (the module's creator before an engine names
    // one); callbacks are delivered only there.
    // The texture in place of the movie's image of that name (see
    // ScaleformMovieBase); the instance form also has the movie show its
    // images anew. False, nothing altered, when the override is refused.
    bool overrideImageFromTexture(const ref_ptr<ScaleformMovieBase>& movie, const std::string& name, Texture2* texture);
    bool overrideImageFromTexture(const ref_ptr<ScaleformMovieInstance>& movie, const std::string& name,
                                  Texture2* texture);
    // Files movies read by name are asked of these first, in order; main
    // thread only. Registering one twice asks it twice; unregistering takes
    // every occurrence.
    void registerExternalFileOpener(ScaleformFileOpener* opener) { file_opener_.add(opener); }
    void unregisterExternalFileOpener(ScaleformFileOpener* opener) { file_opener_.remove(opener); }
    IOEngineGfxFileOpener& getFileOpener() { return file_opener_; }
    // What the service's loader inflates compressed movies with.
    const Scaleform::GFx::ZlibSupport& getZlibSupport() const { return zlib_support_; }
    bool isMainThread() const;

private:
    friend class ScaleformMovieInstance;
    // Releases the player's movie of an instance that dies, under the lock, so that no call of another thread is
    // inside it meanwhile.
    void destroyMovieInstance(ScaleformMovieInstance* movie);
    friend class ScaleformMovieBase;
    // Releases the kit definition of a definition that dies, holding the render context: the kit's textures of
    // it go with the device's. One that dies on another thread (the movie thread, dropping a queued call's
    // instance) is released by the main thread once it has waited for the loop: the main thread holds the render
    // context through the scene while it waits, so the movie thread must never wait for it.
    void destroyMovieBase(ScaleformMovieBase* movie);
    void releaseHandedDefinitions();
    // The movies of one viewport drawn into the area of the target that the
    // viewport covers, stage by stage. A null canvas only counts the draws.
    void createD9DDrawCommands(swf::Canvas* canvas, int viewport, const ViewportDesc& area, int width, int height);
    // The entries of the viewport in one stage's list, drawn on the canvas.
    void drawStage(swf::Canvas* canvas, ScalefromRenderstage stage, int viewport, const ViewportDesc& area, int width,
                   int height);
    static ThreadTasker<ScaleformModule>& movieThread();
    void broadCastCallbacks();
    // On the movie thread, without the lock: the bindings change only while
    // no loop runs. Bindings whose mesh was not found stay where they are.
    void update3DAnimation();
    // The backend's cursor with the button mask, to every entry.
    void deliverMouse();
    template <typename Each>
    void forEachEntry(Each each) {
        for (auto& list : movie_lists_)
            for (MovieListEntry& entry : list) each(entry);
    }
    // The entries of every list, stage by stage, that play the movie.
    std::vector<MovieListEntry> entriesPlaying(uint64_t movie) const;
    bool isListed(const MovieListEntry& entry) const;
    void setViewportHidden(int viewport, bool hidden);
    // Draws the movies of the frame's viewport, or, for the loading screen,
    // that one movie over the whole target.
    void drawFrame(ScaleformRenderBackend::Frame frame, ScaleformMovieInstance* single);

    swf::RecursiveLock lock_;
    bool rendering_enabled_ = true;
    // Written by the main thread while the loop may run; the loop reads it.
    std::atomic<float> frame_time_{0.0f};
    // The clock of the frame last handed to FrameMoveNoPhysic: the 3-D animation moves on to it.
    std::atomic<double> frame_clock_{0.0};
    std::unique_ptr<ScaleformRenderBackend> backend_;
    std::array<std::vector<MovieListEntry>, STAGE_COUNT> movie_lists_;
    ref_ptr<ResourceLoader> loader_;
    std::atomic<uint64_t> begun_updates_{0};
    std::atomic<uint64_t> finished_updates_{0};
    bool movie_thread_started_ = false;
    // A listener whose own calls deliver again (through a kept object of a
    // movie) does not start a second delivery inside the one that called it.
    bool delivering_ = false;
    std::thread::id main_thread_ = std::this_thread::get_id();
    ThreadSafePointerQueue<ExternalInterfaceDataHolder*> external_interface_queue_;
    ThreadSafePointerQueue<FsCommandDataHolder*> fs_command_queue_;
    ModuleExternalInterfaceHandler external_interface_handler_{this};
    ModuleFSCommandHandler fs_command_handler_{this};
    MyVirtualKeyboardInterface virtual_keyboard_;
    OwnGfxLog player_log_;
    std::vector<MovieMeshBinding> mesh_bindings_;
    ref_ptr<ScaleformMeshAnimation> animation_;
    static inline MeshAnimationLoader mesh_animation_loader_;
    // Taken each frame by FrameMoveNoPhysic, read while the movies draw.
    std::array<float, 16> view_{};
    std::array<float, 16> projection_{};
    MessageEngine* subscribed_to_ = nullptr;
    IOEngineGfxFileOpener file_opener_;
    Scaleform::GFx::ZlibSupport zlib_support_;
    std::mutex handed_definitions_mutex_;
    std::vector<std::unique_ptr<swf::MovieFile>> handed_definitions_;
};
