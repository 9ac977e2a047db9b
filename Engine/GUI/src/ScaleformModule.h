// The HUD's movie service: movies loaded through the resource engine from
// ".swf" files, their playing instances, and the module that advances them
// on a movie thread of its own and draws them, under its recursive lock. The player underneath keeps variables
// and draws a movie's text fields; it plays no Flash. Movies call back
// through queued records that the module delivers on its main thread. The
// module is an engine entity: each frame it advances the listed movies, and
// in every scene job it draws those listed on the job's viewport.
#pragma once

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "Core/FileIO/IOEngine.h"
#include "Core/FileIO/Resource.h"
#include "Core/FileIO/ResourceEngine.h"
#include "Core/FileIO/ResourceLoader.h"
#include "Core/Input/InputEngine.h"
#include "Core/Input/InputMessages.h"
#include "Core/Kernel/Log.h"
#include "Core/Kernel/Referenced.h"
#include "Core/Kernel/Thread.h"
#include "Core/Kernel/ThreadSafePointerQueue.h"
#include "Core/Kernel/ThreadTasker.h"
#include "Core/Renderer/Texture.h"
#include "Core/Renderer/Texture2.h"
#include "Core/Kernel/ref_ptr.h"
#include "Core/Renderer/ViewportDesc.h"
#include "Engine/AbstractEntity.h"
#include "Engine/GameEngine.h"
#include "Engine/MessageEngine.h"
#include "Engine/MessageSubscriber.h"
#include "GUI/src/ScaleformFiles.h"
#include "SwfPlayer.h"

class ScaleformMovieBase;
class ScaleformMovieInstance;
class ScaleformModule;
class ScaleformActionscriptObject;

// A value as a movie passes it to the game in a callback.
using ScaleformValue = swf::Value;

// A value handed to a movie function: an integer, a number, a text, a flag
// or a movie value; an argument of kind none ends an argument list. A movie
// value given by pointer is borrowed; a copy of such an argument owns a copy
// of the value, so a queued call keeps it after the original is gone.
class ScaleformArgument {
public:
    enum Kind {
        KIND_INTEGER = 0,
        KIND_NUMBER = 1,
        KIND_TEXT = 2,
        KIND_FLAG = 3,
        KIND_MOVIE_VALUE = 4,
        KIND_OWNED_MOVIE_VALUE = 5,
        KIND_NONE = 6
    };

    ScaleformArgument() = default;
    ScaleformArgument(int value) : integer_(value), kind_(KIND_INTEGER) {}
    ScaleformArgument(double value) : number_(value), kind_(KIND_NUMBER) {}
    ScaleformArgument(bool value) : integer_(value ? 1 : 0), kind_(KIND_FLAG) {}
    ScaleformArgument(const std::string& value) : text_(value), kind_(KIND_TEXT) {}
    ScaleformArgument(const char* value) : text_(value ? value : ""), kind_(KIND_TEXT) {}
    // Borrowed: the value must outlive this argument (not its copies).
    ScaleformArgument(const swf::Value* value) : borrowed_(value), kind_(KIND_MOVIE_VALUE) {}
    ScaleformArgument(const ScaleformArgument& other) { *this = other; }
    ScaleformArgument& operator=(const ScaleformArgument& other) {
        if (this == &other) return *this;
        integer_ = other.integer_;
        number_ = other.number_;
        text_ = other.text_;
        kind_ = other.kind_;
        borrowed_ = nullptr;
        owned_.reset();
        if (const swf::Value* value = other.movieValue()) {
            owned_ = std::make_unique<swf::Value>(*value);
            kind_ = KIND_OWNED_MOVIE_VALUE;
        }
        return *this;
    }
    ScaleformArgument(ScaleformArgument&&) = default;
    ScaleformArgument& operator=(ScaleformArgument&&) = default;

    Kind getKind() const { return kind_; }
    int32_t getInteger() const { return integer_; }
    double getNumber() const { return number_; }
    const std::string& getText() const { return text_; }
    // The pointed movie value of kinds 4 and 5; null otherwise.
    const swf::Value* movieValue() const {
        if (kind_ == KIND_MOVIE_VALUE) return borrowed_;
        if (kind_ == KIND_OWNED_MOVIE_VALUE) return owned_.get();
        return nullptr;
    }
    // Writes the movie's form of the value into out; false, out untouched,
    // for kind none (and a movie-value argument that points at nothing).
    bool toMovieValue(swf::Value& out) const {
        switch (kind_) {
        case KIND_INTEGER: out = swf::Value::ofInteger(integer_); return true;
        case KIND_NUMBER: out = swf::Value::ofNumber(number_); return true;
        case KIND_TEXT: out = swf::Value::ofText(text_); return true;
        case KIND_FLAG: out = swf::Value::ofFlag(integer_ != 0); return true;
        case KIND_MOVIE_VALUE:
        case KIND_OWNED_MOVIE_VALUE:
            if (!movieValue()) return false;
            out = *movieValue();
            return true;
        default: return false;
        }
    }
    // The movie's form; undefined where the other form gives false.
    swf::Value toMovieValue() const {
        swf::Value value;
        toMovieValue(value);
        return value;
    }
    // Takes a flag (as an integer 0 or 1), an integer, a number or a text
    // from the movie; false, the argument unchanged, for any other value.
    bool fromMovieValue(const swf::Value& value) {
        switch (value.kind) {
        case swf::Value::FLAG: *this = ScaleformArgument(value.integer != 0 ? 1 : 0); return true;
        case swf::Value::INTEGER: *this = ScaleformArgument(static_cast<int>(value.integer)); return true;
        case swf::Value::NUMBER: *this = ScaleformArgument(value.number); return true;
        case swf::Value::TEXT: *this = ScaleformArgument(value.text); return true;
        default: return false;
        }
    }

private:
    int32_t integer_ = 0;
    double number_ = 0.0;
    std::string text_;
    const swf::Value* borrowed_ = nullptr;
    std::unique_ptr<swf::Value> owned_;
    Kind kind_ = KIND_NONE;
};

// One ExternalInterface call of a movie, queued until the main thread
// delivers it. The raising movie is named by its serial, which a movie made
// later at the same address does not share.
struct ExternalInterfaceDataHolder {
    uint64_t movie = 0;
    std::string method;
    std::vector<ScaleformValue> arguments;
};
// One fscommand of a movie, queued likewise.
struct FsCommandDataHolder {
    uint64_t movie = 0;
    std::string command;
    std::string arguments;
};

// The player's callback channels, turned into queued records.
class ModuleExternalInterfaceHandler : public swf::ExternalInterface {
public:
    explicit ModuleExternalInterfaceHandler(ScaleformModule* module) : module_(module) {}
    inline void callback(swf::MovieState* movie, const char* method, const swf::Value* arguments,
                         unsigned count) override;

private:
    ScaleformModule* module_;
};
class ModuleFSCommandHandler : public swf::FSCommandHandler {
public:
    explicit ModuleFSCommandHandler(ScaleformModule* module) : module_(module) {}
    inline void callback(swf::MovieState* movie, const char* command, const char* arguments) override;

private:
    ScaleformModule* module_;
};

// A canvas that draws the engine's textures as well: the device's. Through
// it a movie's images show the textures that replace them; on any other
// canvas they are drawn by name.
class ScaleformTextureCanvas : public swf::Canvas {
public:
    // The texture stretched over the box; false when it cannot be drawn.
    virtual bool drawTexture(Texture2* texture, float x, float y, float width, float height) = 0;
};

// Where the module draws: the render device (createDeviceRenderBackend in
// ScaleformDeviceCanvas.h) or a canvas of a test's.
class ScaleformRenderBackend {
public:
    struct Frame {
        // The index of the scene job being drawn, which is the viewport index.
        int viewport = 0;
        ViewportDesc area{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
        // The render target's size in pixels.
        int width = 0;
        int height = 0;
    };
    virtual ~ScaleformRenderBackend() = default;
    virtual Frame currentFrame() = 0;
    // Saves the device state and readies the device; the movies draw on the
    // canvas until end, which puts the saved state back.
    virtual swf::Canvas* begin(const Frame& frame) = 0;
    virtual void end() = 0;
    // The camera's view and projection matrices (row by row, row vectors)
    // that movies placed in 3-D are seen through; false, and the module
    // uses zeros, when there is no camera.
    virtual bool cameraMatrices(std::array<float, 16>& view, std::array<float, 16>& projection) {
        (void)view;
        (void)projection;
        return false;
    }
    // A head-mounted display is present and renders the scene for its eyes:
    // the movies are then drawn once into a target of their own, which the
    // display shows in front of each eye.
    virtual bool isHeadsetActive() { return false; }
    // Binds that target, made on first use at the frame's size (the headset
    // is recentred then), and clears it to transparent black; false when it
    // cannot be made, and the movies are drawn as without a headset.
    virtual bool beginHeadsetTarget(const Frame& frame) {
        (void)frame;
        return false;
    }
    // Puts the frame's own target and viewport back and has the display
    // show the movies' target in front of the eye.
    virtual void endHeadsetTarget(const Frame& frame, int eye) {
        (void)frame;
        (void)eye;
    }
    virtual bool hasHeadsetTarget() { return false; }
    // The target drawn for the first eye, shown again for the eye.
    virtual void showHeadsetTarget(const Frame& frame, int eye) {
        (void)frame;
        (void)eye;
    }
    // The cursor in pixels of the screen the movies are drawn for, from the
    // window's client area (the whole window in full screen), unclamped;
    // false when there is no window to read it from.
    virtual bool cursor(int& x, int& y) {
        (void)x;
        (void)y;
        return false;
    }
};

// While a movie's input text field has the focus, typed keys are the
// movie's: the game's key-to-action mapping is off.
class MyVirtualKeyboardInterface : public swf::VirtualKeyboardInterface {
public:
    void onFocusIn(swf::MovieState*) override { setMapping(false); }
    void onFocusOut(swf::MovieState*) override { setMapping(true); }

private:
    static void setMapping(bool on) {
        GameEngine* engine = GameEngine::getGameEngine();
        if (InputEngine* input = engine ? engine->getInputEngine() : nullptr) input->setKeyboardToActionEnabled(on);
    }
};

// The animated scene that movies placed in 3-D follow: its meshes by name,
// each with a matrix per frame of its animation. The mesh library makes it
// from a mesh file; the movie service only reads it.
class ScaleformMeshAnimation : public Referenced {
public:
    // -1 when the scene has no mesh of that name.
    virtual int getMeshID(const std::string& name) const = 0;
    // False when the scene has no animation: nothing then moves.
    virtual bool hasAnimation() const = 0;
    // Moves the animation on to the time (seconds of the frame's clock).
    virtual void update(double time) = 0;
    // The mesh's 4x4 matrix (row by row) at the animation's current frame.
    virtual void getMeshMatrix(int id, float matrix[16]) const = 0;

protected:
    ~ScaleformMeshAnimation() override = default;
};

class ScaleformModule : public AbstractEntity, public MessageSubscriber {
public:
    // Drawn after the scene and its post effects, over the finished picture.
    static constexpr ERenderStage kRenderStage = 15;
    static constexpr int kViewports = 4;
    // The movie lists, drawn in this order at each viewport.
    enum ScalefromRenderstage { STAGE_LABELS = 0, STAGE_HUD = 1, STAGE_OVERLAY = 2, STAGE_TOP = 3, STAGE_COUNT = 4 };
    struct MovieListEntry {
        int viewport;
        ref_ptr<ScaleformMovieInstance> movie;
    };
    static inline ScaleformModule* instance_ = nullptr;
    static ScaleformModule* getInstance() { return instance_; }

    inline ScaleformModule();
    inline ~ScaleformModule() override;
    ScaleformModule(const ScaleformModule&) = delete;
    ScaleformModule& operator=(const ScaleformModule&) = delete;

    ENTITY_TYPE_OPERATIONS(ScaleformModule)
    void Init(const char*) override {}
    // Delivers the queued callbacks, then draws the movies listed on the
    // viewport of the scene job being drawn, stage by stage, with the
    // device state saved before and put back after.
    inline void Render() override;
    void RenderDepth() override {}
    void UpdateFromCamera(const AbstractCamera*) override {}
    // The frame's movie step beside the movie loop: the frame time the next
    // loop advances by, then the wait for the running loop, with the queued
    // callbacks delivered.
    inline void FrameMoveNoPhysic() override;
    // The movies of one viewport drawn into the area of the target that the
    // viewport covers. A null canvas only counts the draws.
    inline void drawViewport(swf::Canvas* canvas, int viewport, const ViewportDesc& area, int width, int height);
    // Where Render draws; without a backend the draws are only counted.
    void setRenderBackend(std::unique_ptr<ScaleformRenderBackend> backend) { backend_ = std::move(backend); }
    ScaleformRenderBackend* getRenderBackend() const { return backend_.get(); }
    float getFrameTime() const { return frame_time_; }
    const std::array<float, 16>& getViewMatrix() const { return view_; }
    const std::array<float, 16>& getProjectionMatrix() const { return projection_; }

    void enableRendering(bool on) { rendering_enabled_ = on; }
    bool isRenderingEnabled() const { return rendering_enabled_; }

    void lock() { lock_.lock(); }
    void unlock() { lock_.unlock(); }
    const swf::RecursiveLock& getLock() const { return lock_; }

    // Draws that one movie now over the whole target when rendering is on,
    // for the loading screen; the caller holds the render context.
    inline void rawRenderSingleHud(ref_ptr<ScaleformMovieInstance> movie);
    inline void updateMovie(ref_ptr<ScaleformMovieInstance> movie, float seconds);

    // Adds the movie to the stage's list of the viewport unless it already
    // plays on that viewport (in any stage).
    inline void playMovie(const ref_ptr<ScaleformMovieInstance>& movie, int viewport, ScalefromRenderstage stage);
    // Takes the movie off every list of every viewport.
    inline void removeMovie(const ref_ptr<ScaleformMovieInstance>& movie);
    // Only the entries of that viewport in that stage's list.
    inline void removeMovie(const ref_ptr<ScaleformMovieInstance>& movie, int viewport, ScalefromRenderstage stage);
    inline bool isPlaying(const ref_ptr<ScaleformMovieInstance>& movie, int viewport) const;
    // Listed on any viewport.
    inline bool isPlaying(const ref_ptr<ScaleformMovieInstance>& movie) const;
    // Takes every movie of the viewport off the lists.
    inline void removeMovies(int viewport);
    inline size_t getMovieCount(int viewport) const;
    // Sets or clears the hidden flag of every listed movie; they stay listed.
    inline void hideAllMovies();
    inline void showAllMovies();
    inline void hideAllMoviesOnViewport(int viewport);
    inline void showAllMoviesOnViewport(int viewport);
    const std::vector<MovieListEntry>& getMovieList(ScalefromRenderstage stage) const { return movie_lists_[stage]; }
    // Lets the movie thread run one loop, once the previous one has ended:
    // every listed entry advances by the frame time. Without a movie thread
    // (a second module, or no thread could start) the loop runs here.
    inline void BeginUpdate();
    // Waits for the movie thread's loop to end, unless called on the movie
    // thread; with deliver true, then hands the queued callbacks to the
    // movies that raised them (on the main thread only).
    inline void FinishUpdate(bool deliver);
    uint64_t getBegunUpdates() const { return begun_updates_.load(); }
    uint64_t getFinishedUpdates() const { return finished_updates_.load(); }
    // The list edits wait so, and deliver nothing: a HUD's destructor takes
    // its movie off the lists, and must not hear a callback half destroyed.
    void waitForLoop() { FinishUpdate(false); }
    // The loop the movie thread runs once per BeginUpdate.
    inline void updateMoviesThreaded();
    // Does nothing: the movie thread advances the movies.
    void updateMovies(float) {}
    bool hasMovieThread() const { return movie_thread_started_; }
    bool isMovieThread() const {
        return movie_thread_started_ && GetCurrentThreadId() == movieThread().getWorkerThreadId();
    }
    static constexpr const char* kMovieThreadName = "ScaleformThread";
    static constexpr int kMovieThreadPriority = 1;

    // A movie that follows the matrix of the named mesh of the 3-D animation;
    // the mesh is looked up now, or, before there is an animation, when one
    // is set. A movie has one binding: a second call renames it.
    inline void animateMovieByMesh(const ref_ptr<ScaleformMovieInstance>& movie, const std::string& mesh);
    inline void stop3DAnimationOnInstance(const ref_ptr<ScaleformMovieInstance>& movie);
    // The animation the bound movies follow; every binding's mesh is looked
    // up again in it. Null keeps the previous one in force, as a mesh file
    // that did not load.
    inline void set3DAnimation(ref_ptr<ScaleformMeshAnimation> animation);
    // The same from a mesh file, through the installed loader (the mesh
    // library's, installMeshFileAnimationLoader); a file that does not load,
    // or no loader, keeps the previous animation, with the reason logged.
    inline void set3DAnimation(const std::string& meshFile);
    using MeshAnimationLoader = std::function<ref_ptr<ScaleformMeshAnimation>(const std::string&)>;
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
    inline void onMessage(GSMessage* message) override;
    static constexpr uint32_t kFirstMovieKeyCode = 273;

    // Queue a callback of a movie; any thread.
    inline void externalInterfaceReceived(swf::MovieState* movie, const char* method, const swf::Value* arguments,
                                          unsigned count);
    inline void fsCommandReceived(swf::MovieState* movie, const char* command, const char* arguments);
    unsigned getQueuedExternalInterfaceCount() { return external_interface_queue_.size(); }
    unsigned getQueuedFsCommandCount() { return fs_command_queue_.size(); }
    // The engine's main thread (the module's creator before an engine names
    // one); callbacks are delivered only there.
    // The texture in place of the movie's image of that name (see
    // ScaleformMovieBase); the instance form also has the movie show its
    // images anew. False, nothing altered, when the override is refused.
    inline bool overrideImageFromTexture(const ref_ptr<ScaleformMovieBase>& movie, const std::string& name,
                                         Texture2* texture);
    inline bool overrideImageFromTexture(const ref_ptr<ScaleformMovieInstance>& movie, const std::string& name,
                                         Texture2* texture);
    // Files movies read by name are asked of these first, in order; main
    // thread only. Registering one twice asks it twice; unregistering takes
    // every occurrence.
    void registerExternalFileOpener(ScaleformFileOpener* opener) { file_opener_.add(opener); }
    void unregisterExternalFileOpener(ScaleformFileOpener* opener) { file_opener_.remove(opener); }
    IOEngineGfxFileOpener& getFileOpener() { return file_opener_; }
    bool isMainThread() const {
        const uint32_t main = engineThreadSlots[THREAD_MAIN].load();
        return main != 0 ? GetCurrentThreadId() == main : std::this_thread::get_id() == main_thread_;
    }

private:
    // One for the process, as the engine has one movie service.
    static ThreadTasker<ScaleformModule>& movieThread() {
        static ThreadTasker<ScaleformModule> thread(kMovieThreadName, THREAD_SCALEFORM, kMovieThreadPriority);
        return thread;
    }
    inline void broadCastCallbacks();
    // On the movie thread, without the lock: the bindings change only while
    // no loop runs. Bindings whose mesh was not found stay where they are.
    inline void update3DAnimation();
    // The backend's cursor with the button mask, to every entry.
    inline void deliverMouse();
    template <typename Each>
    void forEachEntry(Each each) {
        for (auto& list : movie_lists_)
            for (MovieListEntry& entry : list) each(entry);
    }
    // The entries of every list, stage by stage, that play the movie.
    inline std::vector<MovieListEntry> entriesPlaying(uint64_t movie) const;
    inline bool isListed(const MovieListEntry& entry) const;
    inline void setViewportHidden(int viewport, bool hidden);
    // Draws the movies of the frame's viewport, or, for the loading screen,
    // that one movie over the whole target.
    inline void drawFrame(ScaleformRenderBackend::Frame frame, ScaleformMovieInstance* single);

    swf::RecursiveLock lock_;
    bool rendering_enabled_ = true;
    // Written by the main thread while the loop may run; the loop reads it.
    std::atomic<float> frame_time_{0.0f};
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
    std::vector<MovieMeshBinding> mesh_bindings_;
    ref_ptr<ScaleformMeshAnimation> animation_;
    static inline MeshAnimationLoader mesh_animation_loader_;
    // Taken each frame by FrameMoveNoPhysic, read while the movies draw.
    std::array<float, 16> view_{};
    std::array<float, 16> projection_{};
    MessageEngine* subscribed_to_ = nullptr;
    IOEngineGfxFileOpener file_opener_;
};

// A loaded movie file, shared through the resource cache.
class ScaleformMovieBase : public Resource {
public:
    explicit ScaleformMovieBase(const swf::MovieFile& file) : file_(file) { setValid(true); }
    // A display object every new instance holds (what the movie's script
    // would create; the stand-in runs none).
    void declareObject(const std::string& path) { objects_.push_back(path); }
    const std::vector<std::string>& getDeclaredObjects() const { return objects_; }
    // A texture shown in place of one of the movie's images, scaled so that
    // it fills the area of the image it replaces.
    struct ImageOverride {
        ref_ptr<Texture2> texture;
        float scale_x = 1.0f, scale_y = 1.0f;
    };
    // Every instance of the movie shows the texture for its image of that
    // name from now on. False, the movie unaltered, for a null texture, one
    // without a native texture or a size, or a name that is not one of the
    // movie's images (a shape, a sound, or nothing).
    bool overrideImageFromTexture(const std::string& name, Texture2* texture) {
        if (!texture) return false;
        const swf::MovieFile::Resource* image = file_.findResource(name);
        if (!image || image->kind != swf::MovieFile::Resource::IMAGE) return false;
        if (texture->getID() == 0 || texture->getWidth() == 0 || texture->getHeight() == 0) return false;
        image_overrides_[name] =
            ImageOverride{texture, static_cast<float>(image->width) / static_cast<float>(texture->getWidth()),
                          static_cast<float>(image->height) / static_cast<float>(texture->getHeight())};
        return true;
    }
    // Null while the image is the movie's own.
    const ImageOverride* getImageOverride(const std::string& name) const {
        auto it = image_overrides_.find(name);
        return it == image_overrides_.end() ? nullptr : &it->second;
    }
    // The texture shown for an image of the movie, its own or one it imports
    // (the replacement set on the movie it is imported from); null while the
    // image has none.
    Texture2* findImageTexture(const std::string& name) const {
        if (const ImageOverride* own = getImageOverride(name)) return own->texture.get();
        auto from = imported_.find(name);
        const ImageOverride* shared =
            from == imported_.end() || !from->second ? nullptr : from->second->getImageOverride(name);
        return shared ? shared->texture.get() : nullptr;
    }
    // The images an instance shows, with their width over height: the
    // movie's own, then those it imports from a movie that has an image of
    // that name. The movies imported from are loaded on the first call.
    inline std::vector<std::pair<std::string, float>> shownImages();
    // A new instance, its first frame set up.
    inline ref_ptr<ScaleformMovieInstance> createInstance();
    const swf::MovieFile& getFile() const { return file_; }
    unsigned int getByteSize() const override { return file_.getDeclaredLength(); }

private:
    swf::MovieFile file_;
    std::vector<std::string> objects_;
    std::map<std::string, ImageOverride> image_overrides_;
    // By imported name; null for a movie that could not be loaded.
    std::map<std::string, ref_ptr<ScaleformMovieBase>> imported_;
    bool imports_loaded_ = false;
};

// Binds one callback name of a movie to a member function of one HUD.
class ExternalInterfaceListenerBase {
public:
    virtual void dispatch(const std::string& name, const std::vector<ScaleformValue>& arguments) = 0;
    virtual ~ExternalInterfaceListenerBase() {}
};

template <class T>
class ExternalInterfaceListener : public ExternalInterfaceListenerBase {
public:
    using Handler = void (T::*)(const std::string&, const std::vector<ScaleformValue>&);
    ExternalInterfaceListener(const std::string& name, T* target, Handler handler)
        : name_(name), target_(target), handler_(handler) {}
    void dispatch(const std::string& name, const std::vector<ScaleformValue>& arguments) override {
        (target_->*handler_)(name, arguments);
    }

private:
    std::string name_;
    T* target_;
    Handler handler_;
};

// One call the game made on a movie, with its arguments as text: integers
// and numbers as written (numbers in their shortest exact form), texts in
// double quotes, flags as true or false.
struct ScaleformMovieCall {
    enum Kind { INVOKE, SET_NUMBER, SET_TEXT, SET_ARRAY };
    Kind kind = INVOKE;
    std::string path;
    std::vector<std::string> arguments;

    // "root.f(1, 2.5, "a", true)" for an invoke, "root.x = 3" for a variable,
    // "root.list[2..] = [1, 2]" for an array.
    std::string toText() const {
        std::string joined;
        for (size_t i = 0; i < arguments.size(); ++i) joined += (i ? ", " : "") + arguments[i];
        switch (kind) {
        case INVOKE: return path + "(" + joined + ")";
        case SET_ARRAY: return path + " = [" + joined + "]";
        default: return path + " = " + joined;
        }
    }
    static std::string numberText(double value) {
        char buffer[64];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        return std::string(buffer, result.ptr);
    }
    static std::string valueText(const swf::Value& value) {
        switch (value.kind) {
        case swf::Value::INTEGER: return std::to_string(value.integer);
        case swf::Value::NUMBER: return numberText(value.number);
        case swf::Value::TEXT: return "\"" + value.text + "\"";
        case swf::Value::FLAG: return value.integer ? "true" : "false";
        case swf::Value::ARRAY: {
            std::string text = "[";
            for (size_t i = 0; i < value.elements.size(); ++i) text += (i ? ", " : "") + valueText(value.elements[i]);
            return text + "]";
        }
        default: return "undefined";
        }
    }
};

class ScaleformMovieInstance : public Referenced {
public:
    // Sees every call made on any movie, on the caller's thread (a log of
    // HUD calls); empty removes it.
    using CallObserver = std::function<void(const ScaleformMovieInstance&, const ScaleformMovieCall&)>;
    static void setCallObserver(CallObserver observer) { call_observer_ = std::move(observer); }

    explicit ScaleformMovieInstance(ScaleformMovieBase* movie) : movie_(movie) {
        for (const std::string& path : movie_->getDeclaredObjects()) state_.declareObject(path);
        for (const swf::TextField& field : movie_->getFile().getTextFields()) state_.addTextField(field);
        for (const auto& [name, aspect] : movie_->shownImages()) state_.addImage(name, aspect);
        state_.advance(0.0f);
    }
    // The display object at the path; null when the movie holds none there.
    inline ref_ptr<ScaleformActionscriptObject> getActionscriptObject(const std::string& path);

    // The calls made on this movie, in order.
    std::vector<ScaleformMovieCall> getCalls() const {
        return locked([this] { return calls_; });
    }
    void clearCalls() {
        locked([this] {
            calls_.clear();
            return 0;
        });
    }
    // The movie's file name, as the resource engine knows it.
    inline std::string getFileName() const;

    bool setText(const std::string& path, const std::string& value) {
        return locked([&] {
            const bool set = state_.setText(path, value);
            if (set)
                record(ScaleformMovieCall::SET_TEXT, path, {ScaleformMovieCall::valueText(swf::Value::ofText(value))});
            return set;
        });
    }
    bool getText(const std::string& path, std::string& value) const {
        return locked([&] { return state_.getText(path, value); });
    }
    // Writes the values into the array from the start index on.
    bool setArray(const std::string& path, const std::vector<ScaleformValue>& values, size_t start = 0) {
        return locked([&] {
            const bool set = state_.setArray(path, values, start);
            if (set) {
                std::vector<std::string> texts;
                for (const auto& value : values) texts.push_back(ScaleformMovieCall::valueText(value));
                record(ScaleformMovieCall::SET_ARRAY, start ? path + "[" + std::to_string(start) + "..]" : path, texts);
            }
            return set;
        });
    }
    // What the movie's own script writes into its variables: the stand-in
    // runs no script, so the HUD that plays the script's part writes it here.
    // Not a call of the game, so not recorded.
    void setScriptArray(const std::string& path, const std::vector<ScaleformValue>& values) {
        locked([&] {
            state_.replaceArray(path, values);
            return 0;
        });
    }
    std::vector<ScaleformValue> getArray(const std::string& path) const {
        return locked([&] { return state_.getArray(path); });
    }
    bool isElementVisible(const std::string& path) const {
        return locked([&] { return state_.isVisible(path); });
    }

    // Draws the movie's text fields into its placement within the viewport
    // (fractions of the target of that size in pixels), or within the whole
    // target when its placement is full-screen. A hidden movie draws nothing;
    // a null canvas only counts the draw.
    //
    // Placed in 3-D, the movie's area (one movie pixel 0.001 times the 3-D
    // scale in world units, y down) is carried by the world transform and
    // seen through the view and projection into the viewport; the player
    // draws its text upright, so the movie fills the screen box its corners
    // project to, and draws nothing when a corner lies behind the eye.
    void render(swf::Canvas* canvas, const ViewportDesc& viewport, int width, int height,
                const std::array<float, 16>& view = kIdentity, const std::array<float, 16>& projection = kIdentity) {
        if (hidden_) return;
        const float w = static_cast<float>(width), h = static_cast<float>(height);
        float x = 0.0f, y = 0.0f, areaWidth = w, areaHeight = h;
        if (!placement_.full_screen) {
            x = viewport.x * w;
            y = viewport.y * h;
            areaWidth = viewport.width * w;
            areaHeight = viewport.height * h;
        }
        const float movieWidth = placement_.width * areaWidth, movieHeight = placement_.height * areaHeight;
        ImageCanvas images(canvas, movie_.get());
        if (canvas) canvas = &images;
        locked([&] {
            if (!transform_set_) {
                state_.display(canvas, x + placement_.x * areaWidth, y + placement_.y * areaHeight, movieWidth,
                               movieHeight);
            } else {
                float box[4];
                if (projectedBox(view, projection, movieWidth, movieHeight, viewport, w, h, box))
                    state_.display(canvas, box[0], box[1], box[2], box[3]);
            }
            return 0;
        });
    }
    static constexpr std::array<float, 16> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // One step of the movie's time; a hidden movie does not advance.
    void advance(float seconds) {
        if (hidden_) return;
        locked([&] {
            state_.advance(seconds);
            return 0;
        });
    }
    // A text field the movie shows, as its file would define it.
    void addTextField(const swf::TextField& field) {
        locked([&] {
            state_.addTextField(field);
            return 0;
        });
    }
    std::vector<std::string> getFieldLines(const swf::TextField& field) const {
        return locked([&] { return state_.fieldLines(field); });
    }
    // What the movie's script would do to show things on one of its
    // images (the race map's cars and turrets): replaces the image's marks.
    // False when the movie shows no image of that name. Not a call of the
    // game's, so not recorded.
    bool setImageMarks(const std::string& name, std::vector<swf::ImageMark> marks) {
        return locked([&] { return state_.setImageMarks(name, std::move(marks)); });
    }
    std::vector<swf::ImageMark> getImageMarks(const std::string& name) const {
        return locked([&] { return state_.getImageMarks(name); });
    }
    std::vector<std::string> getImageNames() const {
        return locked([&] { return state_.getImageNames(); });
    }

    // Input for the movie; not under the service's lock, as the movie keeps
    // its input apart from what an advance touches.
    void handleKey(int key) { state_.handleKey(key); }
    void handleMouse(float x, float y, unsigned buttons) { state_.handleMouse(x, y, buttons); }
    std::vector<int> getKeys() const { return state_.getKeys(); }
    void clearKeys() { state_.clearKeys(); }
    swf::MovieState::Mouse getMouse() const { return state_.getMouse(); }
    // What the movie does when the player enters or leaves one of its input
    // text fields (a test or a HUD stands in for the player).
    bool setTextFieldFocus(bool focused) {
        return locked([&] { return state_.setTextFieldFocus(focused); });
    }
    bool hasTextFieldFocus() const {
        return locked([&] { return state_.hasTextFieldFocus(); });
    }

    // Hidden: stays listed, but is neither advanced nor drawn, and the HUDs
    // send it nothing.
    void setHidden(bool hidden) { hidden_.store(hidden); }
    bool isHidden() const { return hidden_.load(); }

    // Placement as fractions of the viewport (or of the whole target when
    // full-screen placement is on), and two trailing depth values.
    struct Placement {
        float x = 0.0f, y = 0.0f, width = 1.0f, height = 1.0f, near_value = 0.0f, far_value = 1.0f;
        bool full_screen = false;
    };
    void setPlacement(const Placement& placement) { placement_ = placement; }
    const Placement& getPlacement() const { return placement_; }
    // A null matrix stores zeros.
    // Under the service's lock: the movie thread places bound movies.
    void setTransform3D(const float* matrix, float scale) {
        locked([&] {
            for (int i = 0; i < 16; ++i) transform_[i] = matrix ? matrix[i] : 0.0f;
            transform_scale_ = scale;
            transform_set_ = true;
            return 0;
        });
    }
    bool isTransform3DSet() const {
        return locked([this] { return transform_set_; });
    }
    std::array<float, 16> getTransform3D() const {
        return locked([this] { return transform_; });
    }
    float getTransform3DScale() const { return transform_scale_; }

    // What the movie's script does on an ExternalInterface call: the module
    // queues it and delivers it on its main thread. A test or a HUD stands in
    // for the script. False when no module listens.
    bool raiseExternalInterface(const std::string& method, const std::vector<ScaleformValue>& arguments = {}) {
        return state_.raiseExternalInterface(method, arguments);
    }
    bool raiseFsCommand(const std::string& command, const std::string& arguments = "") {
        return state_.raiseFsCommand(command, arguments);
    }
    // Whether a callback of the movie with this serial belongs to this instance.
    bool plays(uint64_t movie) const { return state_.getSerial() == movie; }

    // Registers a listener for the callback name; the instance owns it. The
    // same handler registered twice runs twice.
    template <class T>
    void addCallbackListener(const std::string& name, T* target,
                             typename ExternalInterfaceListener<T>::Handler handler) {
        external_interface_listeners_[name].push_back(new ExternalInterfaceListener<T>(name, target, handler));
    }
    // Hands the call to every listener of the exact name, in registration order.
    void dispatchExternalInterface(const std::string& name, const std::vector<ScaleformValue>& arguments) {
        auto it = external_interface_listeners_.find(name);
        if (it == external_interface_listeners_.end()) return;
        for (size_t i = 0; i < it->second.size(); ++i) it->second[i]->dispatch(name, arguments);
    }
    // Nothing in the game listens to fscommands.
    void dispatchFsCommand(const std::string&, const std::string&) {}
    size_t getCallbackListenerCount(const std::string& name) const {
        auto it = external_interface_listeners_.find(name);
        return it == external_interface_listeners_.end() ? 0 : it->second.size();
    }

    // Under the movie service's lock when the service exists.
    bool setNumber(const std::string& path, double value) {
        return locked([&] {
            const bool set = state_.setNumber(path, value);
            if (set) record(ScaleformMovieCall::SET_NUMBER, path, {ScaleformMovieCall::numberText(value)});
            return set;
        });
    }
    bool getNumber(const std::string& path, double& value) const {
        ScaleformModule* module = ScaleformModule::instance_;
        if (module) module->lock();
        const bool found = state_.getNumber(path, value);
        if (module) module->unlock();
        return found;
    }
    // The counts include the first-frame set-up as one advance. Read under
    // the service's lock, since the stall thread advances and draws.
    uint64_t getAdvanceCount() const {
        return locked([this] { return state_.getAdvanceCount(); });
    }
    uint64_t getDisplayCount() const {
        return locked([this] { return state_.getDisplayCount(); });
    }
    double getPlayedSeconds() const {
        return locked([this] { return state_.getPlayedSeconds(); });
    }
    const ref_ptr<ScaleformMovieBase>& getMovie() const { return movie_; }
    // How often the movie was told to show its images anew.
    uint64_t getImageRefreshCount() const {
        return locked([this] { return state_.getImageRefreshCount(); });
    }

    // Calls the movie function at the path with the arguments before the
    // first one of kind none. False when the call is refused (an empty path).
    bool invoke(const std::string& path, const ScaleformArgument& a1 = {}, const ScaleformArgument& a2 = {},
                const ScaleformArgument& a3 = {}, const ScaleformArgument& a4 = {}, const ScaleformArgument& a5 = {},
                const ScaleformArgument& a6 = {}, const ScaleformArgument& a7 = {}, const ScaleformArgument& a8 = {},
                const ScaleformArgument& a9 = {}, const ScaleformArgument& a10 = {}, const ScaleformArgument& a11 = {},
                const ScaleformArgument& a12 = {}, const ScaleformArgument& a13 = {}, const ScaleformArgument& a14 = {},
                const ScaleformArgument& a15 = {}, const ScaleformArgument& a16 = {},
                const ScaleformArgument& a17 = {}) {
        const ScaleformArgument* given[] = {&a1,  &a2,  &a3,  &a4,  &a5,  &a6,  &a7,  &a8, &a9,
                                            &a10, &a11, &a12, &a13, &a14, &a15, &a16, &a17};
        std::vector<swf::Value> values;
        for (const ScaleformArgument* argument : given) {
            if (argument->getKind() == ScaleformArgument::KIND_NONE) break;
            values.push_back(argument->toMovieValue());
        }
        return invokeValues(path, values);
    }
    // Calls the function with movie values (arrays among them), in order.
    bool invokeValues(const std::string& path, const std::vector<ScaleformValue>& values) {
        return invokeRecorded(path, values, false);
    }
    // A kept object's method call: exactly these values, undefined ones
    // included.
    bool invokeMethod(const std::string& path, const std::vector<ScaleformValue>& values) {
        return invokeRecorded(path, values, true);
    }
    // Records the call now, with copies of the arguments before the first of
    // kind none, for the movie thread to make at the start of its next loop;
    // any thread. False, nothing queued, for an empty path.
    inline bool queueInvoke(const std::string& path, const ScaleformArgument& a1 = {}, const ScaleformArgument& a2 = {},
                            const ScaleformArgument& a3 = {}, const ScaleformArgument& a4 = {},
                            const ScaleformArgument& a5 = {}, const ScaleformArgument& a6 = {},
                            const ScaleformArgument& a7 = {}, const ScaleformArgument& a8 = {},
                            const ScaleformArgument& a9 = {}, const ScaleformArgument& a10 = {},
                            const ScaleformArgument& a11 = {}, const ScaleformArgument& a12 = {},
                            const ScaleformArgument& a13 = {}, const ScaleformArgument& a14 = {},
                            const ScaleformArgument& a15 = {}, const ScaleformArgument& a16 = {},
                            const ScaleformArgument& a17 = {});
    // The variable at the path; undefined when nothing is set there.
    ScaleformValue getValue(const std::string& path) const {
        return locked([&] { return state_.getValue(path); });
    }
    bool hasObject(const std::string& path) const {
        return locked([&] { return state_.hasObject(path); });
    }
    std::vector<swf::Invocation> getInvocations() const {
        return locked([this] { return state_.getInvocations(); });
    }

protected:
    ~ScaleformMovieInstance() override {
        for (auto& named : external_interface_listeners_) {
            for (ExternalInterfaceListenerBase* listener : named.second) delete listener;
        }
        external_interface_listeners_.clear();
    }

    template <typename Read>
    static std::invoke_result_t<Read> locked(Read read) {
        ScaleformModule* module = ScaleformModule::instance_;
        if (module) module->lock();
        auto value = read();
        if (module) module->unlock();
        return value;
    }

private:
    friend class ScaleformModule;

    // Hands the movie's images their textures: on a texture canvas the
    // texture itself, on another canvas the image by name; an image without
    // a texture is not drawn. The rest goes to the canvas unchanged.
    class ImageCanvas final : public swf::Canvas {
    public:
        ImageCanvas(swf::Canvas* inner, const ScaleformMovieBase* movie) : inner_(inner), movie_(movie) {}
        void drawText(float x, float y, float width, float height, const std::string& text,
                      const swf::TextStyle& style) override {
            inner_->drawText(x, y, width, height, text, style);
        }
        bool drawImage(const std::string& name, float x, float y, float width, float height) override {
            Texture2* texture = movie_ ? movie_->findImageTexture(name) : nullptr;
            if (!texture) return false;
            if (auto* textures = dynamic_cast<ScaleformTextureCanvas*>(inner_))
                return textures->drawTexture(texture, x, y, width, height);
            return inner_->drawImage(name, x, y, width, height);
        }
        void drawMark(float x, float y, float side, uint32_t colour) override { inner_->drawMark(x, y, side, colour); }

    private:
        swf::Canvas* inner_;
        const ScaleformMovieBase* movie_;
    };

    // The target pixels (x, y, width, height) of the screen box of the
    // movie's area in 3-D; false when a corner is behind the eye.
    bool projectedBox(const std::array<float, 16>& view, const std::array<float, 16>& projection, float movieWidth,
                      float movieHeight, const ViewportDesc& viewport, float width, float height, float box[4]) const {
        const float k = 0.001f * transform_scale_;
        float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
        for (int corner = 0; corner < 4; ++corner) {
            // Movie pixels down are world units down the movie's up row.
            std::array<float, 4> point = {k * ((corner & 1) ? movieWidth : 0.0f),
                                          -k * ((corner & 2) ? movieHeight : 0.0f), 0.0f, 1.0f};
            for (const std::array<float, 16>* matrix : {&transform_, &view, &projection}) {
                std::array<float, 4> next{};
                for (int column = 0; column < 4; ++column) {
                    for (int row = 0; row < 4; ++row) next[column] += point[row] * (*matrix)[row * 4 + column];
                }
                point = next;
            }
            if (!(point[3] > 1e-6f)) return false;
            const float px = (viewport.x + viewport.width * (point[0] / point[3] + 1.0f) * 0.5f) * width;
            const float py = (viewport.y + viewport.height * (1.0f - point[1] / point[3]) * 0.5f) * height;
            if (!std::isfinite(px) || !std::isfinite(py)) return false;
            left = corner ? std::min(left, px) : px;
            right = corner ? std::max(right, px) : px;
            top = corner ? std::min(top, py) : py;
            bottom = corner ? std::max(bottom, py) : py;
        }
        box[0] = left;
        box[1] = top;
        box[2] = right - left;
        box[3] = bottom - top;
        return true;
    }

    void record(ScaleformMovieCall::Kind kind, const std::string& path, std::vector<std::string> arguments) {
        calls_.push_back(ScaleformMovieCall{kind, path, std::move(arguments)});
        if (call_observer_) call_observer_(*this, calls_.back());
    }

    // Both kinds of call are recorded alike; a counted call hands the movie
    // every value, undefined ones included.
    bool invokeRecorded(const std::string& path, const std::vector<ScaleformValue>& values, bool counted) {
        return locked([&] {
            const bool called = counted ? state_.invokeCounted(path, values.data(), values.size())
                                        : state_.invoke(path, values.data(), values.size());
            if (called) {
                std::vector<std::string> texts;
                for (const auto& value : values) texts.push_back(ScaleformMovieCall::valueText(value));
                record(ScaleformMovieCall::INVOKE, path, texts);
            }
            return called;
        });
    }

    static inline CallObserver call_observer_;

    ref_ptr<ScaleformMovieBase> movie_;
    swf::MovieState state_;
    std::vector<ScaleformMovieCall> calls_;
    std::map<std::string, std::vector<ExternalInterfaceListenerBase*>> external_interface_listeners_;
    // Set by the main thread while the movie thread may be advancing.
    std::atomic<bool> hidden_{false};
    Placement placement_;
    std::array<float, 16> transform_{};
    float transform_scale_ = 1.0f;
    bool transform_set_ = false;
};

// A kept handle on one display object of a movie. Its member calls first
// wait for the movie loop to end (delivering the queued callbacks on the
// main thread) and then reach the movie. Made without a movie, it only
// holds a call's result.
class ScaleformActionscriptObject : public Referenced {
public:
    ScaleformActionscriptObject(ref_ptr<ScaleformMovieInstance> movie, const std::string& path)
        : movie_(std::move(movie)), path_(path) {}
    inline void setMemberNumber(const std::string& name, double value);
    inline void setMemberText(const std::string& name, const std::string& value);
    // The member's value; false when the object has no movie or the member
    // holds nothing.
    inline bool getMember(const std::string& name, ScaleformValue& value);
    const std::string& getPath() const { return path_; }
    const ref_ptr<ScaleformMovieInstance>& getMovieInstance() const { return movie_; }
    // The display object of that name inside this one, under the service's
    // lock; empty when there is none, or this object has no movie.
    inline ref_ptr<ScaleformActionscriptObject> getChild(const std::string& name);
    // Calls the method with two numbers.
    inline void invoke(const std::string& name, double first, double second);
    // Calls the method with the first argument (undefined when it is of
    // kind none) and those after it up to the first that does not convert.
    // False when the object has no movie.
    inline bool invoke(const std::string& name, const ScaleformArgument& a1 = {}, const ScaleformArgument& a2 = {},
                       const ScaleformArgument& a3 = {}, const ScaleformArgument& a4 = {},
                       const ScaleformArgument& a5 = {}, const ScaleformArgument& a6 = {},
                       const ScaleformArgument& a7 = {}, const ScaleformArgument& a8 = {},
                       const ScaleformArgument& a9 = {}, const ScaleformArgument& a10 = {},
                       const ScaleformArgument& a11 = {}, const ScaleformArgument& a12 = {},
                       const ScaleformArgument& a13 = {}, const ScaleformArgument& a14 = {},
                       const ScaleformArgument& a15 = {}, const ScaleformArgument& a16 = {},
                       const ScaleformArgument& a17 = {});
    // The same on the calling thread without waiting for the loop: the movie
    // thread makes the queued calls with it.
    inline bool invokeNow(const std::string& name, const std::vector<const ScaleformArgument*>& arguments);

protected:
    inline ~ScaleformActionscriptObject() override;

private:
    ref_ptr<ScaleformMovieInstance> movie_;
    std::string path_;
};

// A method call of a kept object recorded for the movie thread.
struct QueuedObjectInvoke {
    ref_ptr<ScaleformActionscriptObject> target;
    std::string name;
    std::vector<ScaleformArgument> arguments;
};
// A function call of a movie recorded for the movie thread.
struct QueuedMovieInvoke {
    ref_ptr<ScaleformMovieInstance> target;
    std::string path;
    std::vector<ScaleformArgument> arguments;
};

// The recorded calls, one set for the process. The object calls are
// recorded on the main thread into the pending list, handed to the movie
// thread at the end of the frame's movie step and made at the start of its
// next loop; the movie calls are recorded under the service's lock from any
// thread and made at the start of the next loop.
class ScaleformInvokeQueues {
public:
    static std::vector<QueuedObjectInvoke>& pendingObjectInvokes() {
        static std::vector<QueuedObjectInvoke> list;
        return list;
    }
    static std::vector<QueuedObjectInvoke>& processingObjectInvokes() {
        static std::vector<QueuedObjectInvoke> list;
        return list;
    }
    static std::vector<QueuedMovieInvoke>& movieInvokes() {
        static std::vector<QueuedMovieInvoke> list;
        return list;
    }
    static constexpr size_t kMaxObjectInvokeArguments = 7;
    static constexpr size_t kMaxMovieInvokeArguments = 17;
};

// Records a method call of the object with copies of the arguments before
// the first of kind none; main thread only. True.
inline bool queueObjectInvoke(const ref_ptr<ScaleformActionscriptObject>& target, const std::string& name,
                              const ScaleformArgument& a1 = {}, const ScaleformArgument& a2 = {},
                              const ScaleformArgument& a3 = {}, const ScaleformArgument& a4 = {},
                              const ScaleformArgument& a5 = {}, const ScaleformArgument& a6 = {},
                              const ScaleformArgument& a7 = {});
// Waits for the loop, then hands the pending object calls to the movie
// thread, after any it has not made yet.
inline void swapQueuedObjectInvokes();
// On the movie thread at the start of a loop, under the service's lock.
inline void runQueuedObjectInvokes();
inline void runQueuedMovieInvokes();

// Loads ".swf" and ".gfx" files as movies. A ".swf" request takes the
// pre-converted ".gfx" file of the same name beside it when there is one,
// else the one in the folder's "GFX" subfolder, else the ".swf" file; the
// resource keeps the requested name.
class ScaleformMovieLoader : public ResourceLoader {
public:
    static constexpr int kPriority = 10;
    int getPriority() const override { return kPriority; }
    bool isExtensionSupported(const std::string& extension) const override {
        const std::string lower = lowerCase(extension);
        return lower == "swf" || lower == "gfx";
    }
    // "a/b.swf" gives "a/b.gfx"; empty unless the extension is "swf" in any case.
    static std::string besideForm(const std::string& path) {
        if (!isSwfPath(path)) return "";
        return path.substr(0, path.size() - 3) + "gfx";
    }
    // "media:/hud/x.swf" gives "media:/hud/GFX/x.gfx"; empty for a path with
    // no separator after its first character or a file name under three
    // characters.
    static std::string folderForm(const std::string& path) {
        if (!isSwfPath(path)) return "";
        const size_t slash = path.rfind('/'), backslash = path.rfind('\\');
        size_t separator = 0;
        if (slash != std::string::npos) separator = slash;
        if (backslash != std::string::npos && backslash > separator) separator = backslash;
        if (separator == 0) return "";
        const std::string name = path.substr(separator + 1);
        if (name.size() < 3) return "";
        return path.substr(0, separator) + "/GFX/" + name.substr(0, name.size() - 3) + "gfx";
    }
    // The file a request reads.
    static std::string chooseFile(const std::string& path, IOEngine& io) {
        for (const std::string& candidate : {besideForm(path), folderForm(path)}) {
            if (!candidate.empty() && io.doesFileExist(candidate)) return candidate;
        }
        return path;
    }
    Resource* load(const std::string& name, const ResourceLoaderParams*) override {
        IOEngine* io = IOEngine::getInstance();
        std::string bytes;
        const std::string path = io ? chooseFile(name, *io) : name;
        if (!readThroughOpener(path, bytes)) {
            LOG_ERROR(Log::SCALEFORM, "the movie " + path + " cannot be read");
            return nullptr;
        }
        swf::MovieFile file;
        if (!file.parse(bytes)) {
            LOG_ERROR(Log::SCALEFORM, "the file " + path + " is no movie: " + file.error());
            return nullptr;
        }
        ScaleformMovieBase* movie = new ScaleformMovieBase(file);
        movie->setFileName(name);
        return movie;
    }

private:
    // Through the service's file opener, so that an external opener may
    // serve the movie itself.
    static bool readThroughOpener(const std::string& path, std::string& bytes) {
        IOEngineGfxFileOpener plain;
        ScaleformModule* module = ScaleformModule::instance_;
        swf::File* file = (module ? module->getFileOpener() : plain).openFile(path.c_str());
        if (!file) return false;
        const bool read = swf::File::readAll(*file, bytes);
        file->release();
        return read;
    }
    static std::string lowerCase(std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }
    static bool isSwfPath(const std::string& path) {
        const size_t dot = path.rfind('.');
        return dot != std::string::npos && lowerCase(path.substr(dot + 1)) == "swf";
    }
};

inline std::vector<std::pair<std::string, float>> ScaleformMovieBase::shownImages() {
    using Resource = swf::MovieFile::Resource;
    auto aspect = [](const Resource& image) {
        return static_cast<float>(image.width) / static_cast<float>(image.height);
    };
    std::vector<std::pair<std::string, float>> shown;
    for (const Resource& resource : file_.getResources())
        if (resource.kind == Resource::IMAGE) shown.emplace_back(resource.name, aspect(resource));
    if (!imports_loaded_) {
        imports_loaded_ = true;
        // The movies imported from lie in this movie's folder, and are shared through the resource cache.
        const std::string& own = getFileName();
        const size_t separator = own.find_last_of("/\\");
        const std::string folder = separator == std::string::npos ? "" : own.substr(0, separator + 1);
        std::map<std::string, ref_ptr<ScaleformMovieBase>> loaded;
        ResourceEngine* resources = ResourceEngine::getInstance();
        for (const swf::MovieFile::Import& import : file_.getImports()) {
            auto found = loaded.find(import.file);
            if (found == loaded.end()) {
                ref_ptr<ScaleformMovieBase> from;
                if (resources && folder + import.file != own)
                    from = resources->loadAs<ScaleformMovieBase>(folder + import.file, true);
                if (!from)
                    LOG_ERROR(Log::SCALEFORM, "the movie " + own + " imports from " + folder + import.file +
                                                  ", which cannot be loaded: its pictures are left out");
                found = loaded.emplace(import.file, from).first;
            }
            imported_[import.name] = found->second;
        }
    }
    for (const swf::MovieFile::Import& import : file_.getImports()) {
        const ref_ptr<ScaleformMovieBase>& from = imported_[import.name];
        const Resource* image = from ? from->getFile().findResource(import.name) : nullptr;
        if (image && image->kind == Resource::IMAGE) shown.emplace_back(import.name, aspect(*image));
    }
    return shown;
}

inline ref_ptr<ScaleformMovieInstance> ScaleformMovieBase::createInstance() {
    return ref_ptr<ScaleformMovieInstance>(new ScaleformMovieInstance(this));
}

inline ref_ptr<ScaleformActionscriptObject> ScaleformMovieInstance::getActionscriptObject(const std::string& path) {
    const bool held = locked([&] { return state_.hasObject(path); });
    return held ? ref_ptr<ScaleformActionscriptObject>(new ScaleformActionscriptObject(this, path)) : nullptr;
}

inline void ScaleformActionscriptObject::setMemberNumber(const std::string& name, double value) {
    if (!movie_) return;
    if (ScaleformModule* module = ScaleformModule::instance_) module->FinishUpdate(true);
    movie_->setNumber(path_ + "." + name, value);
}

inline void ScaleformActionscriptObject::setMemberText(const std::string& name, const std::string& value) {
    if (!movie_) return;
    if (ScaleformModule* module = ScaleformModule::instance_) module->FinishUpdate(true);
    movie_->setText(path_ + "." + name, value);
}

// Waits without delivering: a HUD's destructor drops its kept objects, and
// must not hear a callback half destroyed.
inline ScaleformActionscriptObject::~ScaleformActionscriptObject() {
    if (ScaleformModule* module = ScaleformModule::instance_) module->waitForLoop();
}

inline bool ScaleformActionscriptObject::getMember(const std::string& name, ScaleformValue& value) {
    if (!movie_) return false;
    if (ScaleformModule* module = ScaleformModule::instance_) module->FinishUpdate(true);
    ScaleformValue read = movie_->getValue(path_ + "." + name);
    if (read.kind == ScaleformValue::UNDEFINED) return false;
    value = std::move(read);
    return true;
}

inline ref_ptr<ScaleformActionscriptObject> ScaleformActionscriptObject::getChild(const std::string& name) {
    if (!movie_ || name.empty()) return nullptr;
    const std::string path = path_ + "." + name;
    return movie_->hasObject(path) ? ref_ptr<ScaleformActionscriptObject>(new ScaleformActionscriptObject(movie_, path))
                                   : nullptr;
}

inline void ScaleformActionscriptObject::invoke(const std::string& name, double first, double second) {
    const ScaleformArgument a1(first), a2(second);
    if (ScaleformModule* module = ScaleformModule::instance_) module->FinishUpdate(true);
    invokeNow(name, {&a1, &a2});
}

inline bool ScaleformActionscriptObject::invoke(const std::string& name, const ScaleformArgument& a1,
                                                const ScaleformArgument& a2, const ScaleformArgument& a3,
                                                const ScaleformArgument& a4, const ScaleformArgument& a5,
                                                const ScaleformArgument& a6, const ScaleformArgument& a7,
                                                const ScaleformArgument& a8, const ScaleformArgument& a9,
                                                const ScaleformArgument& a10, const ScaleformArgument& a11,
                                                const ScaleformArgument& a12, const ScaleformArgument& a13,
                                                const ScaleformArgument& a14, const ScaleformArgument& a15,
                                                const ScaleformArgument& a16, const ScaleformArgument& a17) {
    if (ScaleformModule* module = ScaleformModule::instance_) module->FinishUpdate(true);
    return invokeNow(name,
                     {&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8, &a9, &a10, &a11, &a12, &a13, &a14, &a15, &a16, &a17});
}

inline bool ScaleformActionscriptObject::invokeNow(const std::string& name,
                                                   const std::vector<const ScaleformArgument*>& arguments) {
    if (!movie_ || name.empty()) return false;
    std::vector<ScaleformValue> values(1);
    if (!arguments.empty()) arguments[0]->toMovieValue(values[0]);
    for (size_t i = 1; i < arguments.size() && i < ScaleformInvokeQueues::kMaxMovieInvokeArguments; ++i) {
        ScaleformValue value;
        if (!arguments[i]->toMovieValue(value)) break;
        values.push_back(std::move(value));
    }
    return movie_->invokeMethod(path_ + "." + name, values);
}

inline bool ScaleformMovieInstance::queueInvoke(const std::string& path, const ScaleformArgument& a1,
                                                const ScaleformArgument& a2, const ScaleformArgument& a3,
                                                const ScaleformArgument& a4, const ScaleformArgument& a5,
                                                const ScaleformArgument& a6, const ScaleformArgument& a7,
                                                const ScaleformArgument& a8, const ScaleformArgument& a9,
                                                const ScaleformArgument& a10, const ScaleformArgument& a11,
                                                const ScaleformArgument& a12, const ScaleformArgument& a13,
                                                const ScaleformArgument& a14, const ScaleformArgument& a15,
                                                const ScaleformArgument& a16, const ScaleformArgument& a17) {
    if (path.empty()) return false;
    QueuedMovieInvoke record{this, path, {}};
    for (const ScaleformArgument* argument :
         {&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8, &a9, &a10, &a11, &a12, &a13, &a14, &a15, &a16, &a17}) {
        if (argument->getKind() == ScaleformArgument::KIND_NONE) break;
        record.arguments.push_back(*argument);
    }
    return locked([&] {
        ScaleformInvokeQueues::movieInvokes().push_back(std::move(record));
        return true;
    });
}

inline bool queueObjectInvoke(const ref_ptr<ScaleformActionscriptObject>& target, const std::string& name,
                              const ScaleformArgument& a1, const ScaleformArgument& a2, const ScaleformArgument& a3,
                              const ScaleformArgument& a4, const ScaleformArgument& a5, const ScaleformArgument& a6,
                              const ScaleformArgument& a7) {
    QueuedObjectInvoke record{target, name, {}};
    for (const ScaleformArgument* argument : {&a1, &a2, &a3, &a4, &a5, &a6, &a7}) {
        if (argument->getKind() == ScaleformArgument::KIND_NONE) break;
        record.arguments.push_back(*argument);
    }
    ScaleformInvokeQueues::pendingObjectInvokes().push_back(std::move(record));
    return true;
}

// Appended rather than replacing: calls handed over twice before one loop
// ran are all made.
inline void swapQueuedObjectInvokes() {
    if (ScaleformModule* module = ScaleformModule::instance_) module->FinishUpdate(true);
    std::vector<QueuedObjectInvoke>& pending = ScaleformInvokeQueues::pendingObjectInvokes();
    std::vector<QueuedObjectInvoke>& processing = ScaleformInvokeQueues::processingObjectInvokes();
    for (QueuedObjectInvoke& record : pending) processing.push_back(std::move(record));
    pending.clear();
}

inline void runQueuedObjectInvokes() {
    std::vector<QueuedObjectInvoke> records;
    records.swap(ScaleformInvokeQueues::processingObjectInvokes());
    for (const QueuedObjectInvoke& record : records) {
        if (!record.target || record.arguments.size() > ScaleformInvokeQueues::kMaxObjectInvokeArguments) continue;
        if (record.arguments.empty()) {
            // No argument at all, not one undefined one.
            if (const ref_ptr<ScaleformMovieInstance>& movie = record.target->getMovieInstance())
                movie->invokeMethod(record.target->getPath() + "." + record.name, {});
            continue;
        }
        std::vector<const ScaleformArgument*> arguments;
        for (const ScaleformArgument& argument : record.arguments) arguments.push_back(&argument);
        record.target->invokeNow(record.name, arguments);
    }
}

inline void runQueuedMovieInvokes() {
    std::vector<QueuedMovieInvoke> records;
    records.swap(ScaleformInvokeQueues::movieInvokes());
    for (const QueuedMovieInvoke& record : records) {
        std::vector<ScaleformValue> values;
        for (const ScaleformArgument& argument : record.arguments) values.push_back(argument.toMovieValue());
        record.target->invokeValues(record.path, values);
    }
}

inline std::string ScaleformMovieInstance::getFileName() const { return movie_ ? movie_->getFileName() : ""; }

inline void ModuleExternalInterfaceHandler::callback(swf::MovieState* movie, const char* method,
                                                     const swf::Value* arguments, unsigned count) {
    module_->externalInterfaceReceived(movie, method, arguments, count);
}

inline void ModuleFSCommandHandler::callback(swf::MovieState* movie, const char* command, const char* arguments) {
    module_->fsCommandReceived(movie, command, arguments);
}

inline ScaleformModule::ScaleformModule() : AbstractEntity("", kRenderStage) {
    if (instance_) {
        LOG_ERROR(Log::SCALEFORM, "a second movie service is created; the first stays the one in use");
    } else {
        instance_ = this;
        swf::setExternalInterface(&external_interface_handler_);
        swf::setFSCommandHandler(&fs_command_handler_);
        swf::setVirtualKeyboard(&virtual_keyboard_);
        // Without the platform's thread interface (a tool or test that set
        // none) no thread can start: the loop then runs in BeginUpdate.
        if (Thread::getThreadOSInterface())
            movie_thread_started_ = movieThread().start(this, &ScaleformModule::updateMoviesThreaded, nullptr);
    }
    if (ResourceEngine* resources = ResourceEngine::getInstance()) {
        loader_ = new ScaleformMovieLoader();
        if (!resources->addLoader(loader_.get())) loader_ = nullptr;
    }
    if (GameEngine* engine = GameEngine::getGameEngine()) {
        subscribed_to_ = engine->getMessageEngine();
        if (subscribed_to_) subscribed_to_->addSubscriber(this);
    }
}

inline ScaleformModule::~ScaleformModule() {
    // Lets a running loop end first; a thread still waiting for its first loop just ends.
    if (movie_thread_started_) movieThread().stop();
    movie_thread_started_ = false;
    for (auto& list : movie_lists_) list.clear();
    if (loader_) {
        if (ResourceEngine* resources = ResourceEngine::getInstance()) resources->removeLoader(loader_.get());
    }
    // No message reaches the module after it is gone; a message engine that
    // went first took its subscribers with it.
    GameEngine* engine = GameEngine::getGameEngine();
    if (subscribed_to_ && engine && engine->getMessageEngine() == subscribed_to_)
        subscribed_to_->removeSubscriber(this);
    if (instance_ == this) {
        swf::setExternalInterface(nullptr);
        swf::setFSCommandHandler(nullptr);
        swf::setVirtualKeyboard(nullptr);
        instance_ = nullptr;
        // Calls recorded for the movie thread would keep their movies alive.
        ScaleformInvokeQueues::pendingObjectInvokes().clear();
        ScaleformInvokeQueues::processingObjectInvokes().clear();
        ScaleformInvokeQueues::movieInvokes().clear();
    }
    // Records nobody took any more would be lost memory.
    while (ExternalInterfaceDataHolder* record = external_interface_queue_.pop()) delete record;
    while (FsCommandDataHolder* record = fs_command_queue_.pop()) delete record;
}

inline void ScaleformModule::externalInterfaceReceived(swf::MovieState* movie, const char* method,
                                                       const swf::Value* arguments, unsigned count) {
    auto* record = new ExternalInterfaceDataHolder{movie ? movie->getSerial() : 0, method ? method : "", {}};
    record->arguments.reserve(count);
    for (unsigned i = 0; i < count; ++i) record->arguments.push_back(arguments[i]);
    external_interface_queue_.push(record);
}

inline void ScaleformModule::fsCommandReceived(swf::MovieState* movie, const char* command, const char* arguments) {
    fs_command_queue_.push(
        new FsCommandDataHolder{movie ? movie->getSerial() : 0, command ? command : "", arguments ? arguments : ""});
}

inline std::vector<ScaleformModule::MovieListEntry> ScaleformModule::entriesPlaying(uint64_t movie) const {
    std::vector<MovieListEntry> entries;
    for (const auto& list : movie_lists_) {
        for (const MovieListEntry& entry : list) {
            if (entry.movie->plays(movie)) entries.push_back(entry);
        }
    }
    return entries;
}

inline bool ScaleformModule::isListed(const MovieListEntry& entry) const {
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
inline void ScaleformModule::broadCastCallbacks() {
    if (!isMainThread() || delivering_) return;
    delivering_ = true;
    unsigned pending = external_interface_queue_.size();
    for (; pending > 0; --pending) {
        ExternalInterfaceDataHolder* record = external_interface_queue_.pop();
        if (!record) break;
        for (const MovieListEntry& entry : entriesPlaying(record->movie)) {
            if (isListed(entry)) entry.movie->dispatchExternalInterface(record->method, record->arguments);
        }
        delete record;
    }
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

inline void ScaleformModule::BeginUpdate() {
    ++begun_updates_;
    if (movie_thread_started_) {
        movieThread().nextLoop();
    } else {
        updateMoviesThreaded();
    }
}

inline void ScaleformModule::FinishUpdate(bool deliver) {
    ++finished_updates_;
    if (isMovieThread()) return;
    if (movie_thread_started_) movieThread().waitForLoopFinished();
    if (deliver) broadCastCallbacks();
}

// The lists are read without the lock: they change only while no loop runs.
// The lock is taken per entry, so the main thread's calls into movies run
// between two advances.
inline void ScaleformModule::updateMoviesThreaded() {
    lock();
    runQueuedObjectInvokes();
    runQueuedMovieInvokes();
    unlock();
    update3DAnimation();
    const float step = frame_time_.load();
    for (const auto& list : movie_lists_) {
        for (const MovieListEntry& entry : list) {
            lock();
            entry.movie->advance(step);
            unlock();
        }
    }
}

inline void ScaleformModule::rawRenderSingleHud(ref_ptr<ScaleformMovieInstance> movie) {
    if (!movie) return;
    if (!rendering_enabled_) return;
    ScaleformRenderBackend::Frame frame = backend_ ? backend_->currentFrame() : ScaleformRenderBackend::Frame();
    frame.area = ViewportDesc{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
    drawFrame(frame, movie.get());
}

inline void ScaleformModule::Render() {
    FinishUpdate(true);
    if (!rendering_enabled_) return;
    const ScaleformRenderBackend::Frame frame = backend_ ? backend_->currentFrame() : ScaleformRenderBackend::Frame();
    if (backend_ && backend_->isHeadsetActive()) {
        // The second eye shows what was drawn for the first: the movies
        // advance and draw once a frame.
        if (frame.area.x > 0.0f && backend_->hasHeadsetTarget()) {
            backend_->showHeadsetTarget(frame, 1);
            return;
        }
        if (backend_->beginHeadsetTarget(frame)) {
            ScaleformRenderBackend::Frame whole = frame;
            whole.area = ViewportDesc{0.0f, 0.0f, 1.0f, 1.0f, frame.area.min_depth, frame.area.max_depth};
            drawFrame(whole, nullptr);
            backend_->endHeadsetTarget(frame, 0);
            return;
        }
    }
    drawFrame(frame, nullptr);
}

inline void ScaleformModule::drawFrame(ScaleformRenderBackend::Frame frame, ScaleformMovieInstance* single) {
    lock();
    swf::Canvas* canvas = backend_ ? backend_->begin(frame) : nullptr;
    if (single) {
        single->render(canvas, frame.area, frame.width, frame.height, view_, projection_);
    } else {
        drawViewport(canvas, frame.viewport, frame.area, frame.width, frame.height);
    }
    if (backend_) backend_->end();
    unlock();
}

inline void ScaleformModule::drawViewport(swf::Canvas* canvas, int viewport, const ViewportDesc& area, int width,
                                          int height) {
    lock();
    for (const auto& list : movie_lists_) {
        for (const MovieListEntry& entry : list) {
            if (entry.viewport == viewport) entry.movie->render(canvas, area, width, height, view_, projection_);
        }
    }
    unlock();
}

inline void ScaleformModule::FrameMoveNoPhysic() {
    GameEngine* engine = GameEngine::getGameEngine();
    // In slow motion the HUD keeps real time.
    float milliseconds = 0.0f;
    if (engine) {
        milliseconds = engine->getGameTimeMult() >= 1.0f ? engine->getCurrentFrameTime()
                                                         : static_cast<float>(engine->getHwFrameTime());
    }
    frame_time_.store(milliseconds * 0.001f);
    if (!backend_ || !backend_->cameraMatrices(view_, projection_)) {
        view_.fill(0.0f);
        projection_.fill(0.0f);
    }
    deliverMouse();
    swapQueuedObjectInvokes();
}

inline void ScaleformModule::animateMovieByMesh(const ref_ptr<ScaleformMovieInstance>& movie, const std::string& mesh) {
    if (!movie) return;
    waitForLoop();
    const int id = animation_ && animation_->hasAnimation() ? animation_->getMeshID(mesh) : -1;
    for (MovieMeshBinding& binding : mesh_bindings_) {
        if (binding.movie.get() == movie.get()) {
            binding.mesh_id = id;
            binding.mesh_name = mesh;
            return;
        }
    }
    mesh_bindings_.push_back(MovieMeshBinding{id, mesh, movie});
}

inline void ScaleformModule::stop3DAnimationOnInstance(const ref_ptr<ScaleformMovieInstance>& movie) {
    waitForLoop();
    std::erase_if(mesh_bindings_, [&](const MovieMeshBinding& binding) { return binding.movie.get() == movie.get(); });
}

inline void ScaleformModule::set3DAnimation(ref_ptr<ScaleformMeshAnimation> animation) {
    if (!animation) return;
    waitForLoop();
    animation_ = std::move(animation);
    const bool animated = animation_->hasAnimation();
    for (MovieMeshBinding& binding : mesh_bindings_)
        binding.mesh_id = animated ? animation_->getMeshID(binding.mesh_name) : -1;
}

inline void ScaleformModule::set3DAnimation(const std::string& meshFile) {
    if (!mesh_animation_loader_) {
        LOG_ERROR(Log::SCALEFORM, "the 3-D animation " + meshFile + " is not loaded: no mesh library is installed");
        return;
    }
    ref_ptr<ScaleformMeshAnimation> animation = mesh_animation_loader_(meshFile);
    if (!animation) {
        LOG_ERROR(Log::SCALEFORM, "the 3-D animation " + meshFile + " does not load; the previous one stays");
        return;
    }
    set3DAnimation(std::move(animation));
}

inline void ScaleformModule::update3DAnimation() {
    if (!animation_ || !animation_->hasAnimation()) return;
    GameEngine* engine = GameEngine::getGameEngine();
    animation_->update(engine ? engine->getCurrentTimeHighPerf() : 0.0);
    for (MovieMeshBinding& binding : mesh_bindings_) {
        if (binding.mesh_id < 0) continue;
        float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        animation_->getMeshMatrix(binding.mesh_id, matrix);
        binding.movie->setTransform3D(matrix, 1.0f);
    }
}

inline void ScaleformModule::onMessage(GSMessage* message) {
    if (auto* typed = dynamic_cast<MsgKeyboardChar*>(message)) {
        const int key = static_cast<signed char>(typed->character_);
        forEachEntry([key](MovieListEntry& entry) { entry.movie->handleKey(key); });
    } else if (auto* down = dynamic_cast<MsgKeyboardDown*>(message)) {
        if (static_cast<uint32_t>(down->key_code_) < kFirstMovieKeyCode) return;
        const int key = down->key_code_;
        forEachEntry([key](MovieListEntry& entry) { entry.movie->handleKey(key); });
    }
}

inline void ScaleformModule::deliverMouse() {
    int x = 0, y = 0;
    if (!backend_ || !backend_->cursor(x, y)) return;
    GameEngine* engine = GameEngine::getGameEngine();
    unsigned buttons = 0;
    if (InputEngine* input = engine ? engine->getInputEngine() : nullptr) {
        if (input->NativeMouseInterface_LeftButtonPressed()) buttons |= 1u;
        if (input->NativeMouseInterface_RightButtonPressed()) buttons |= 2u;
    }
    forEachEntry([&](MovieListEntry& entry) {
        entry.movie->handleMouse(static_cast<float>(x), static_cast<float>(y), buttons);
    });
}

inline void ScaleformModule::updateMovie(ref_ptr<ScaleformMovieInstance> movie, float seconds) {
    if (!movie) return;
    lock();
    movie->state_.advance(seconds);
    unlock();
}

inline void ScaleformModule::playMovie(const ref_ptr<ScaleformMovieInstance>& movie, int viewport,
                                       ScalefromRenderstage stage) {
    if (!movie || stage < STAGE_LABELS || stage >= STAGE_COUNT || isPlaying(movie, viewport)) return;
    waitForLoop();
    lock();
    movie_lists_[stage].push_back(MovieListEntry{viewport, movie});
    unlock();
}

inline void ScaleformModule::removeMovie(const ref_ptr<ScaleformMovieInstance>& movie) {
    waitForLoop();
    lock();
    for (auto& list : movie_lists_) {
        std::erase_if(list, [&](const MovieListEntry& entry) { return entry.movie.get() == movie.get(); });
    }
    unlock();
    stop3DAnimationOnInstance(movie);
}

inline bool ScaleformModule::isPlaying(const ref_ptr<ScaleformMovieInstance>& movie, int viewport) const {
    for (const auto& list : movie_lists_) {
        for (const MovieListEntry& entry : list) {
            if (entry.viewport == viewport && entry.movie.get() == movie.get()) return true;
        }
    }
    return false;
}

inline bool ScaleformModule::isPlaying(const ref_ptr<ScaleformMovieInstance>& movie) const {
    for (const auto& list : movie_lists_) {
        for (const MovieListEntry& entry : list) {
            if (entry.movie.get() == movie.get()) return true;
        }
    }
    return false;
}

inline void ScaleformModule::hideAllMovies() {
    for (auto& list : movie_lists_)
        for (MovieListEntry& entry : list) entry.movie->setHidden(true);
}

inline void ScaleformModule::showAllMovies() {
    for (auto& list : movie_lists_)
        for (MovieListEntry& entry : list) entry.movie->setHidden(false);
}

inline void ScaleformModule::removeMovie(const ref_ptr<ScaleformMovieInstance>& movie, int viewport,
                                         ScalefromRenderstage stage) {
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

inline void ScaleformModule::setViewportHidden(int viewport, bool hidden) {
    for (auto& list : movie_lists_)
        for (MovieListEntry& entry : list)
            if (entry.viewport == viewport) entry.movie->setHidden(hidden);
}

inline void ScaleformModule::hideAllMoviesOnViewport(int viewport) { setViewportHidden(viewport, true); }

inline void ScaleformModule::showAllMoviesOnViewport(int viewport) { setViewportHidden(viewport, false); }

inline void ScaleformModule::removeMovies(int viewport) {
    waitForLoop();
    lock();
    for (auto& list : movie_lists_) {
        std::erase_if(list, [&](const MovieListEntry& entry) {
            if (entry.viewport != viewport) return false;
            std::erase_if(mesh_bindings_,
                          [&](const MovieMeshBinding& binding) { return binding.movie.get() == entry.movie.get(); });
            return true;
        });
    }
    unlock();
}

inline bool ScaleformModule::overrideImageFromTexture(const ref_ptr<ScaleformMovieBase>& movie, const std::string& name,
                                                      Texture2* texture) {
    return movie && movie->overrideImageFromTexture(name, texture);
}

inline bool ScaleformModule::overrideImageFromTexture(const ref_ptr<ScaleformMovieInstance>& movie,
                                                      const std::string& name, Texture2* texture) {
    if (!movie || !overrideImageFromTexture(movie->getMovie(), name, texture)) return false;
    lock();
    movie->state_.refreshImages();
    unlock();
    return true;
}

inline size_t ScaleformModule::getMovieCount(int viewport) const {
    size_t count = 0;
    for (const auto& list : movie_lists_) {
        for (const MovieListEntry& entry : list) count += entry.viewport == viewport ? 1 : 0;
    }
    return count;
}
