/*
 * Builds the engine's subsystems, runs the frame loop over them and takes them down again.
 * createInstance makes those that need no settings; Initialize then maps the media, starts the
 * renderer and adds what depends on it. Each loop step fetches the physics results, moves the
 * game, starts the next physics step, does the work that can run beside it, and renders.
 * updateTime turns the performance counter into the frame time and sub-step count that these
 * phases share. The destructor follows its own order, in which users go before what they use.
 */
#include "EngineCore/GameEngine.h"

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>

#include "Audio/AudioEngine.h"
#include "Audio/SoundTools.h"
#include "FileIO/DefaultIOInterface.h"
#include "FileIO/FilePackageIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Input/InputEngine.h"
#include "Kernel/Log.h"
#include "Kernel/MemoryManager.h"
#include "Kernel/StopWatch.h"
#include "Kernel/Thread.h"
#include "Physic/PhysicEngine.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/AbstractShaderTechnique.h"
#include "RendererDX9/Win32XBoxWindow.h"
#include "GUI/PerformanceStatHUD.h"
#include "GUI/ScaleformModule.h"
#include "Graphics/CellObjectStreamer.h"
#include "EngineCore/GameEngineGuiHost.h"
#include "EngineCore/GameEngineHost.h"
#include "Scene/EntityNodeManager.h"
#include "EngineCore/GameStateManager.h"
#include "EngineCore/NetworkPhysicActors.h"
#include "Scene/MessageEngine.h"
#include "Scene/Path3DLoader.h"
#include "EngineCore/UI3DObject.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/environment/Environment.h"
#include "Graphics/GraphicsEngine.h"
#include "RendererDX9/ImageLoaderDX.h"
#include "Graphics/gfx/ImageLoaderUserdata.h"
#include "Graphics/gfx/MaterialConfigResourceLoader.h"
#include "Graphics/gfx/PerformanceSettings.h"

GameEngine* GameEngine::instance_ = nullptr;

// Holds references to the IO interfaces handed to the IO engine's mappings, so the engine can add
// packages to the one it has and release them all at the end.
struct GameEngine::IORecord {
    ref_ptr<IODirectInterface> default_interface;
    ref_ptr<FilePackageIOInterface> package_interface;
    std::vector<ref_ptr<IODirectInterface>> dlc_interfaces;
};

namespace {
// The audio listeners are the cameras of the active viewports.
class ViewportListeners final : public sound::ListenerSource {
public:
    // Without an engine or its graphics there are no listeners, which the count of 0 says.
    int getNumActiveViewports() const override {
        GameEngine* engine = GameEngine::getGameEngine();
        return engine && engine->getGraphicsEngine() ? engine->getGraphicsEngine()->getNumActiveViewports() : 0;
    }
    // On false the pose is left as it came in; the caller may use it only after true.
    bool getViewportListener(int viewport, sound::ListenerPose& pose) const override {
        GameEngine* engine = GameEngine::getGameEngine();
        if (!engine || !engine->getCamera()) return false;
        const ref_ptr<AbstractCamera>& camera = engine->getCamera()->GetViewportCamera(viewport);
        if (!camera) return false;
        pose = poseOf(*camera);
        return true;
    }
    // Static so that FrameMoveNoPhysic can build the first camera's pose in the same way.
    static sound::ListenerPose poseOf(const AbstractCamera& camera) {
        sound::ListenerPose pose;
        pose.position = camera.getPosition();
        pose.forward = camera.GetCameraMatrix().getForward();
        pose.up = camera.GetCameraMatrix().getUpward();
        return pose;
    }
};

// The audio engine is given this object's address, so it lives at file scope and outlasts the
// engine.
ViewportListeners viewport_listeners;
}  // namespace

namespace {
// A frame shorter than one physics sub-step is its own sub-division; under
// this many milliseconds no frame-time glitch is carried over.
constexpr float kMinGlitchSubDivision = 1.0f;
// The smoothed frame time keeps this share of its old value for every
// kSmoothingPeriod milliseconds of the new frame...
constexpr float kSmoothingKeptPerPeriod = 0.9f;
constexpr float kSmoothingPeriod = 30.0f;
// ...and a frame longer than this counts as this long, so one stall does not
// wipe out the average.
constexpr float kSmoothingLongestFrame = 320.0f;
constexpr double kSecondsPerMillisecond = 0.001;
constexpr double kMillisecondsPerSecond = 1000.0;

// The main window's character messages, handed to the input engine.
void forwardTypedCharacter(char character, LPARAM extra) {
    GameEngine* engine = GameEngine::getGameEngine();
    // The window can deliver characters while there is no engine or no input engine; those are
    // dropped.
    if (engine && engine->getInputEngine()) {
        engine->getInputEngine()->externalWMCharEvent(character, reinterpret_cast<void*>(extra));
    }
}

// The engine's start-up and teardown steps, in the order they happen.
void logStep(const std::string& text) {
    if (Log::getInstance().doRuntimeOutput(Log::LOADING, Log::LT_INFO)) {
        Log::getInstance().outputLog("GameEngine", Log::LT_INFO, __FILE__, "", __LINE__, text, 0);
    }
}

// Deletes one sub-engine in the teardown order and logs the step.
template <class T>
void deleteStep(T*& engine, const char* name) {
    delete engine;
    // Writes through the reference, so the member itself becomes null and the later null checks of
    // the teardown see that the engine is gone.
    engine = nullptr;
    logStep(std::string("~GameEngine: ") + name);
}

int64_t counterNow() {
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return c.QuadPart;
}

int64_t frequencyNow() {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart;
}

struct tm localNow() {
    time_t now = time(nullptr);
    struct tm parts {};
    localtime_r(&now, &parts);
    return parts;
}

const char* const kPhases[] = {"FetchPhysic", "FrameMove", "SimulatePhysic", "FrameMoveNoPhysic", "Render"};

// " FetchPhysic 1.5 FrameMove 2 ..." from measures in seconds, in milliseconds.
std::string phaseTimings(const std::map<std::string, float>& measures) {
    std::string text;
    for (const char* phase : kPhases) {
        // Looks the phase up without inserting it; a phase not measured yet is printed as 0.
        const auto it = measures.find(phase);
        const float seconds = it == measures.end() ? 0.0f : it->second;
        text += std::string(" ") + phase + " " + Log::float2Str(seconds * static_cast<float>(kMillisecondsPerSecond));
    }
    return text;
}
}  // namespace

// ---- life cycle --------------------------------------------------------------

GameEngine* GameEngine::createInstance() {
    GameEngine* engine = new (std::nothrow) GameEngine();
    if (!engine) return nullptr;
    // The instance and the hosts are in place before InitEngines, so code that runs while the
    // subsystems are built can already reach the engine.
    instance_ = engine;
    FrameClock::install(engine);
    installGraphicsHost(engine);
    installGuiHost(engine);
    PhysicActorTable::install(&NetworkPhysicActors::shared());
    engine->InitEngines();
    return engine;
}

void GameEngine::deleteInstance() {
    // instance_ stays set through most of the destructor, so code run by the teardown can still
    // find the engine. With no instance the delete does nothing.
    delete instance_;
    instance_ = nullptr;
}

GameEngine::GameEngine() : io_record_(new IORecord()) {
    // Asks Windows for a 1 ms timer resolution; the destructor ends the request with the same
    // value, as the pair requires.
    timeBeginPeriod(1);
    // The thread that constructs the engine is recorded as the main thread, so createInstance
    // belongs on that thread.
    setThreadSlotId(GetCurrentThreadId(), THREAD_MAIN);
    reliable_time_.seconds = static_cast<double>(GetTickCount64()) * kSecondsPerMillisecond;
    // Both stamps start equal, so the first difference between them is zero instead of the whole
    // uptime.
    reliable_time_last_frame_ = reliable_time_;
    logStep("constructed");
}

// Each step may use only what was made above it: the default interface needs the IO engine, the
// input engine the message engine, the node manager the resources. The camera and the UI do not
// exist yet; Initialize makes them.
void GameEngine::InitEngines() {
    // A refused priority is only logged, and start-up goes on at the old one.
    if (!Thread::setThreadPriorityOS(GetCurrentThread(), THREAD_PRIORITY_HIGHEST)) {
        LOG_WARNING(Log::NO_NAME, "the main thread's priority could not be raised");
    }
    graphics_ = new GraphicsEngine();
    logStep("InitEngines: GraphicsEngine");
    performance_settings_ = new PerformanceSettings();
    logStep("InitEngines: PerformanceSettings");
    memory_ = new MemoryManager();
    logStep("InitEngines: MemoryManager");
    IOEngine::createInstance();
    logStep("InitEngines: IOEngine");
    io_record_->default_interface = new DefaultIOInterface(IOEngine::getInstance(), 3);
    // Registered as the fallback with an empty prefix and path, before Initialize maps the
    // prefixed media folders.
    IOEngine::getInstance()->setFallbackMapping(IOInterfaceMappingDesc("", "", io_record_->default_interface, '\\'));
    logStep("InitEngines: DefaultIOInterface");
    resources_ = new ResourceEngine();
    resources_->addLoader(new MaterialConfigResourceLoader());
    resources_->addLoader(new ImageLoaderDX());
    resources_->addLoader(new ImageLoaderUserdata());
    resources_->addLoader(new Path3DLoader());
    logStep(
        "InitEngines: ResourceEngine with MaterialConfigResourceLoader, ImageLoaderDX, ImageLoaderUserdata, "
        "Path3DLoader");
    messages_ = new MessageEngine();
    logStep("InitEngines: MessageEngine");
    EntityFactory::getInstance();
    logStep("InitEngines: EntityFactory");
    running_ = true;
    not_quit_ = true;
    physics_ = new PhysicEngine();
    logStep("InitEngines: PhysicEngine");
    audio_ = new AudioEngine();
    audio_->setListenerSource(&viewport_listeners);
    logStep("InitEngines: AudioEngine");
    input_ = new InputEngine();
    input_->setMessageEngine(messages_);
    // The audio module reads its debug toggle through the input engine, which is deleted after it.
    audio_->setActionQuery(
        [this](const std::string& action, bool consume) { return input_ && input_->getAction(action, consume); });
    logStep("InitEngines: InputEngine");
    cell_streamer_ = new CellObjectStreamer();
    logStep("InitEngines: CellObjectStreamer");
    last_counter_ = counterNow();
    states_ = new GameStateManager();
    logStep("InitEngines: GameStateManager");
    environment_ = new Environment();
    logStep("InitEngines: Environment");
    node_manager_ = new EntityNodeManager(resources_);
    logStep("InitEngines: EntityNodeManager");
}

void GameEngine::Initialize(const ApplicationSettings& settings) {
    settings_ = settings;

    bool packageAdded = false;
    if (!settings_.startup_package_.empty()) {
        // The package is tried before the folders, since its success decides whether they are
        // mapped at all.
        packageAdded = addPackage(settings_.startup_package_, settings_.startup_package_md5_);
        logStep(std::string("Initialize: start-up package ") + settings_.startup_package_ +
                (packageAdded ? " added" : " not added"));
    }
    // The folders serve when there is no package or it could not be added, or when the settings
    // want both. A package added with map_media_with_package_ off leaves these three folders
    // unmapped.
    if (!packageAdded || settings_.map_media_with_package_) {
        if (!settings_.media_path_.empty()) addMediaPath(settings_.media_path_);
        if (!settings_.pmedia_path_.empty()) addPMediaPath(settings_.pmedia_path_);
        if (!settings_.korvane_media_path_.empty()) addKorvaneMediaPath(settings_.korvane_media_path_);
        logStep("Initialize: media folders mapped");
    }
    // Mapped in every case: user data does not come from the start-up package.
    mapMediaFolder(IO_USERDATA_PREFIX, settings_.userdata_path_);

    if (!settings_.log_config_.empty()) {
        // A starts-with test: a value beginning with the media prefix names a file whose contents
        // are the channel words, any other value is the words themselves. The file can be read
        // only because the media were mapped above.
        if (settings_.log_config_.rfind(IO_MEDIA_PREFIX, 0) == 0) {
            std::string words;
            if (IOEngine::getInstance()->readEntireFileBlocking(settings_.log_config_, words) == IOSTATUS_OK) {
                Log::getInstance().activateRuntimeOutputByString(words);
                logStep("Initialize: log channels from " + settings_.log_config_);
            } else {
                LOG_WARNING(Log::NO_NAME, "the log configuration " + settings_.log_config_ +
                                              " cannot be read; the log channels stay as they are");
            }
        } else {
            Log::getInstance().activateRuntimeOutputByString(settings_.log_config_);
        }
    }

    // Set ahead of the renderer's start, so shader techniques made during it already see the
    // setting.
    AbstractShaderTechnique::disable_shader_recompilation_ = settings_.disable_shader_recompilation_;

    StopWatch initializeWatch("GameEngine_Initialize", __FILE__, __LINE__);
    if (!graphics_->Initialize(settings_)) {
        // Nothing of the game can run without a device: the program ends, and its exit code says why.
        LOG_ERROR(Log::NO_NAME, "the renderer could not be started: the program ends");
        std::fputs("the renderer could not be started: the program ends\n", stderr);
        // _Exit runs no destructors or exit handlers and need not flush streams, so all of them
        // are flushed here first.
        std::fflush(nullptr);
        std::_Exit(kExitRendererFailed);
    }
    logStep("Initialize: GraphicsEngine");
    // A window given in the settings wins. Otherwise it is the renderer's own, which is why the
    // graphics engine has to be initialised first.
    input_->Initialize(settings_.window_handle_ ? settings_.window_handle_ : graphics_->getWindowHandle());
    // Typed characters of the main window reach the game as input messages.
    Win32XBoxWindow::setCharacterHandler(forwardTypedCharacter);
    logStep("Initialize: InputEngine");
    ui_ = new UI3DObject("ui");
    ui_->Init();
    logStep("Initialize: UI3DObject");
    if (audio_) {
        audio_->init();
        logStep("Initialize: AudioEngine");
    }
    camera_ = new CameraEngine(4);
    camera_->Initialize();
    logStep("Initialize: CameraEngine");
    // Restarts the measurement, so the time spent on the steps above does not count as frame time.
    last_counter_ = counterNow();
    // The particle engine is an entity of the factory; it lives until the entities are shut down.
    if (addEntityByName("ParticleSystemEngine")) {
        logStep("Initialize: ParticleSystemEngine");
    } else {
        LOG_WARNING(Log::NO_NAME, "the particle engine \"ParticleSystemEngine\" could not be made; particles are off");
    }
    // This switch also decides how UpdateGameTimers works: with threaded simulation the frame time
    // is rounded to whole sub-steps.
    physics_->setThreadedSimulation(settings_.threaded_physics_);
    physics_->setFluidsEnabled(settings_.enable_physx_fluids_);
    logStep("Initialize: done in " + Log::float2Str(initializeWatch.getTime()) + " s");
}

GameEngine::~GameEngine() {
    logStep("~GameEngine: frame loop ended after " + std::to_string(frame_counter_) + " frames");
    if (frame_counter_ > 0) {
        logStep("phase timings of the last frame (ms):" + phaseTimings(performance_measures_));
    }
    // A physics step still running has to end before anything it may touch is deleted.
    if (PhysicEngine::is_simulating_ && physics_) physics_->FetchResults();
    // The states go first, while the engines they may call on their way out still exist.
    deleteStep(states_, "GameStateManager");
    if (graphics_) graphics_->shutdownEntities();
    if (resources_) resources_->unloadResources(true);
    logStep("~GameEngine: entities shut down, resources unloaded");
    for (const char* name : {"AssetEntity", "ParticleSystemEngine", "EventModule", "ChunkedTerrain"}) {
        if (graphics_) graphics_->removeEntity(name);
    }
    deleteStep(node_manager_, "EntityNodeManager");
    deleteStep(environment_, "Environment");
    deleteStep(camera_, "CameraEngine");
    deleteStep(ui_, "UI3DObject");
    // The movies of the four viewports are removed before the resources are unloaded and the
    // module itself is taken out.
    if (ScaleformModule::instance_) {
        for (int viewport = 0; viewport < 4; ++viewport) ScaleformModule::instance_->removeMovies(viewport);
    }
    // A second pass, for resources that the node manager, environment, cameras, UI or movies still
    // held during the first.
    if (resources_) resources_->unloadResources(true);
    if (graphics_) graphics_->removeEntity("ScaleformModule");
    if (graphics_) graphics_->Shutdown();
    logStep("~GameEngine: GraphicsEngine shut down");
    // The sound library's loader thread may still be opening a bank through the IO engine, under the memory
    // manager's IO ownership: the audio engine goes (and joins that thread) before the memory manager.
    deleteStep(audio_, "AudioEngine");
    deleteStep(memory_, "MemoryManager");
    deleteStep(resources_, "ResourceEngine");
    // Taken off before the input engine is deleted; a character arriving in between would be
    // forwarded to an object being destroyed.
    Win32XBoxWindow::setCharacterHandler(nullptr);
    deleteStep(input_, "InputEngine");
    deleteStep(cell_streamer_, "CellObjectStreamer");
    deleteStep(physics_, "PhysicEngine");
    deleteStep(graphics_, "GraphicsEngine");
    deleteStep(performance_settings_, "PerformanceSettings");
    // The interfaces were built on the IO engine's instance, so these references are dropped
    // before that instance is deleted.
    io_record_->dlc_interfaces.clear();
    io_record_->package_interface = nullptr;
    io_record_->default_interface = nullptr;
    deleteStep(io_record_, "IO interfaces");
    IOEngine::deleteInstance();
    logStep("~GameEngine: IOEngine");
    // The input engine was given a pointer to the message engine and polls into it, so the message
    // engine has to outlive it.
    deleteStep(messages_, "MessageEngine");
    EntityFactory::deleteInstance();
    logStep("~GameEngine: EntityFactory");
    performance_measures_.clear();
    // Each registration is withdrawn only while it still names this engine, so one that has since
    // been replaced is left alone.
    if (instance_ == this) instance_ = nullptr;
    if (FrameClock::installed() == this) FrameClock::install(nullptr);
    removeGraphicsHost(this);
    removeGuiHost(this);
    if (PhysicActorTable::installed() == &NetworkPhysicActors::shared()) PhysicActorTable::install(nullptr);
    timeEndPeriod(1);
}

// ---- media folders and packages ---------------------------------------------

void GameEngine::mapMediaFolder(const std::string& prefix, const std::string& path) {
    IOEngine::getInstance()->addInterfaceMapping(
        IOInterfaceMappingDesc(prefix, path, io_record_->default_interface, '\\'));
    logStep("mapped " + prefix + " to " + path);
}

void GameEngine::addMediaPath(const std::string& path) { mapMediaFolder(IO_MEDIA_PREFIX, path); }
void GameEngine::addPMediaPath(const std::string& path) { mapMediaFolder(IO_PMEDIA_PREFIX, path); }
void GameEngine::addKorvaneMediaPath(const std::string& path) { mapMediaFolder(IO_KORVANEMEDIA_PREFIX, path); }
void GameEngine::addUserdataPath(const std::string& path) { mapMediaFolder(IO_USERDATA_PREFIX, path); }

// Uses dlc_path_ from the settings, so it belongs after Initialize. Every interface is mapped
// under the same prefix and path.
void GameEngine::addDLCPath(ref_ptr<IODirectInterface> dlcInterface) {
    IOEngine::getInstance()->addInterfaceMapping(
        IOInterfaceMappingDesc(IO_DLC_PREFIX, settings_.dlc_path_, dlcInterface, '\\'));
    io_record_->dlc_interfaces.push_back(dlcInterface);
}

const std::vector<ref_ptr<IODirectInterface>>& GameEngine::getAddedDLCInterfaces() const {
    return io_record_->dlc_interfaces;
}

bool GameEngine::addPackage(const std::string& packagePath, const std::string& expectedDigest) {
    // Once a package has been added, further ones join the same interface and need no new
    // mappings.
    if (io_record_->package_interface) {
        return io_record_->package_interface->getPackager().registerPackage(packagePath, expectedDigest);
    }
    ref_ptr<FilePackageIOInterface> packages = new FilePackageIOInterface(IOEngine::getInstance(), 3);
    if (!packages->addPackage(packagePath, expectedDigest)) {
        // The new interface is not stored on failure, so the next call starts afresh and no
        // mapping points to an empty package.
        return false;
    }
    io_record_->package_interface = packages;
    // The prefix is mapped to itself, so the package looks files up under their prefixed names,
    // where a folder mapping puts a disk path in the prefix's place.
    IOEngine::getInstance()->addInterfaceMapping(
        IOInterfaceMappingDesc(IO_MEDIA_PREFIX, IO_MEDIA_PREFIX, io_record_->package_interface, '/'));
    IOEngine::getInstance()->addInterfaceMapping(
        IOInterfaceMappingDesc(IO_PMEDIA_PREFIX, IO_PMEDIA_PREFIX, io_record_->package_interface, '/'));
    return true;
}

void GameEngine::clearAllPackagesExcludingStartupPackage() {
    if (io_record_->package_interface) {
        // The start-up package stays open, as it may be the only source of the media.
        io_record_->package_interface->getPackager().closePackages({settings_.startup_package_});
    }
}

// ---- entities ----------------------------------------------------------------------

bool GameEngine::addEntity(AbstractEntity* entity) {
    // Takes a reference before anything can fail, so an entity that nobody else holds is freed if
    // there is no graphics engine or it refuses the entity.
    ref_ptr<AbstractEntity> held(entity);
    return graphics_ && graphics_->addEntity(held);
}

bool GameEngine::addEntityByName(const std::string& name) {
    // An entity already present counts as success, which makes repeated calls harmless.
    if (getEntity(name)) return true;
    AbstractEntity* entity = EntityFactory::getInstance()->createEntity(name.c_str(), name.c_str(), name.c_str());
    if (!entity) return false;
    return addEntity(entity);
}

ref_ptr<AbstractEntity> GameEngine::getEntity(const std::string& name) {
    return graphics_ ? graphics_->getEntity(name) : ref_ptr<AbstractEntity>();
}

bool GameEngine::removeEntity(const std::string& name) { return graphics_ && graphics_->removeEntity(name); }

// ---- calendar ----------------------------------------------------------------------

int GameEngine::dateOf(int year, int month, int day, bool yearFirst) {
    // 5 March 2024 becomes 20240305 with the year first and 5032024 otherwise, where the day loses
    // its leading zero. Only the year-first form sorts in date order.
    return yearFirst ? year * 10000 + month * 100 + day : day * 1000000 + month * 10000 + year;
}

int GameEngine::getCurrentDate(bool yearFirst, bool) {
    const struct tm now = localNow();
    // The C calendar counts years from 1900 and months from 0, hence the offsets.
    return dateOf(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday, yearFirst);
}

int GameEngine::getCurrentDayTime(bool) {
    const struct tm now = localNow();
    // Hours and minutes side by side: 9:05 gives 905 and 0:30 gives 30. The numbers compare
    // correctly within a day, but their difference is not a duration.
    return now.tm_hour * 100 + now.tm_min;
}

// Sunday is 0 and Saturday 6.
int GameEngine::getCurrentDayOfTheWeek() { return localNow().tm_wday; }

// ---- frame loop ----------------------------------------------------------------------

double GameEngine::getCurrentTimeHighPerfNow() {
    return static_cast<double>(counterNow()) / static_cast<double>(frequencyNow());
}
int64_t GameEngine::getCurrentTimeTick() { return counterNow(); }
int64_t GameEngine::getCurrentTimeFreq() { return frequencyNow(); }
// Drops the time since the last reading; called after a long stall, it keeps the stall from
// turning into one long frame.
void GameEngine::resetGameTimingLogic() { last_counter_ = counterNow(); }

void GameEngine::initGameLoop() {
    pause_rebase_pending_ = false;
    last_counter_ = counterNow();
    // Right after the reset almost no time has passed, so the first FrameMove runs on a frame of
    // about zero length unless an override was set.
    UpdateGameTimers();
    StopWatch firstFrame("first_GameEngine_FramMove", __FILE__, __LINE__);
    FrameMove();
    logStep("initGameLoop: first FrameMove took " + Log::float2Str(firstFrame.getTime()) + " s");
}

void GameEngine::doGameLoopStep() {
    StopWatch watch("stop_watch", __FILE__, __LINE__);
    FetchPhysic();
    // Reading the watch also restarts it, so each measure, in seconds, covers its own phase alone.
    performance_measures_["FetchPhysic"] = watch.getTimeAndRestart();
    FrameMove();
    performance_measures_["FrameMove"] = watch.getTimeAndRestart();
    SimulatePhysic();
    performance_measures_["SimulatePhysic"] = watch.getTimeAndRestart();
    FrameMoveNoPhysic();
    performance_measures_["FrameMoveNoPhysic"] = watch.getTimeAndRestart();
    Render();
    performance_measures_["Render"] = watch.getTimeAndRestart();
    // FrameMove does the counting, and initGameLoop has already run it once, so 2 is the first
    // complete loop step. After that every hundredth frame is logged.
    if (frame_counter_ == 2 || frame_counter_ % 100 == 0) {
        std::string line =
            "frame " + std::to_string(frame_counter_) + " phase timings (ms):" + phaseTimings(performance_measures_);
        line += " frame time " + Log::float2Str(getCurrentFrameTime()) + ", sub-steps " + std::to_string(sub_steps_);
        LOG_PROFILE(Log::LOADING, line);
    }
}

void GameEngine::FetchPhysic() {
    if (!physics_) return;
    // Results are fetched only when a step was started; a paused or zero-length frame starts none.
    // The physics' own frame move runs either way.
    if (PhysicEngine::is_simulating_) physics_->FetchResults();
    physics_->FrameMove();
}

void GameEngine::SimulatePhysic() {
    if (paused_ || physics_frozen_) return;
    const float step = clampFrameTimeMs(frame_time_);
    // A frame rounded to no sub-steps has a length of zero and starts no step; its time waits in
    // frame_time_glitch_.
    if (physics_ && step > 0.0f) physics_->Simulate(step, sub_steps_);
}

void GameEngine::FrameMove() {
    ++frame_counter_;
    // The clock is read once per frame, here or at the end of this method. In the second case the
    // states and entities run on the time taken at the end of the frame before.
    if (use_pre_frame_move_timing_) updateTime();

    GameState* current = states_ ? states_->getCurrentState() : nullptr;
    // The state is pushed only while it is not the current one, and focus_state_warned_ limits the
    // warning about a missing state to one, since this test runs every frame.
    if (graphics_ && states_ && graphics_->hasLostFullscreenFocus() &&
        !(current && current->getName() == "FullscreenFocusLostState")) {
        if (states_->getState("FullscreenFocusLostState")) {
            states_->pushState("FullscreenFocusLostState", GameStateOptions());
        } else if (!focus_state_warned_) {
            focus_state_warned_ = true;
            LOG_WARNING(Log::NO_NAME,
                        "the full-screen window lost the focus, but no \"FullscreenFocusLostState\" "
                        "is registered to pause the game");
        }
    }
    // Worked out anew each frame from the state read at the top, so a state pushed just above
    // counts from the next frame on.
    forced_pause_ = current ? current->forcedPaused() : false;

    // Polling comes before the dispatch, so input messages reach the game in the frame in which
    // they were read.
    if (input_) input_->pollInputDevices(current_time_high_perf_, messages_);
    // Ends the interface's update before messages and states run; the next one begins after the
    // states.
    if (ScaleformModule::instance_) ScaleformModule::instance_->FinishUpdate(true);
    {
        // The sound lock is taken per block and given back at its end, so it is free while the
        // interface and the environment update.
        sound::SoundToolsLockScope audio;
        if (messages_) messages_->dispatch();
    }
    if (running_ && states_) {
        sound::SoundToolsLockScope audio;
        states_->update(currentFrame());
    }
    if (ScaleformModule::instance_) ScaleformModule::instance_->BeginUpdate();
    {
        sound::SoundToolsLockScope audio;
        if (IOEngine::getInstance()) IOEngine::getInstance()->showMessages();
    }
    if (!paused_ && !forced_pause_ && environment_) environment_->Update(false);
    {
        sound::SoundToolsLockScope audio;
        // The frame the entities and cameras below read, made once here after the states have run.
        const FrameContext frame = currentFrame();
        if (graphics_) {
            if (paused_ || forced_pause_) {
                // A paused frame takes the other path through the graphics engine, and the cameras
                // get a paused move of their own.
                graphics_->FrameMovePaused();
                if (camera_) camera_->FrameMovePaused(frame);
            } else {
                graphics_->FrameMove(frame);
            }
        }
    }
    // Streaming follows the first viewport's camera, in paused frames too.
    if (cell_streamer_ && camera_) cell_streamer_->Update(camera_->GetViewportCamera(0).get());
    if (!use_pre_frame_move_timing_) updateTime();
}

void GameEngine::FrameMoveNoPhysic() {
    // Without the pre-frame-move timing the clock has moved on since FrameMove: this phase reads the new frame.
    if (graphics_) graphics_->FrameMoveNoPhysic(currentFrame());
    // The second dispatch of the frame: messages queued since the one in FrameMove are delivered
    // before rendering.
    if (messages_) messages_->dispatch();
    if (ui_) ui_->FrameMove();
    if (input_ && input_->getAction("TogglePerformanceHUD", true)) {
        addEntityIfMissing<PerformanceStatHUD>("PerformanceStatHUD");
        // Checked again, because the HUD may not have come into being above.
        if (PerformanceStatHUD::instance_) {
            PerformanceStatHUD::instance_->toggleHUDRendering();
            // GPU timing is shown only in the phase chart mode, so toggling on to another mode
            // switches it off.
            setGpuTimingDisplay(PerformanceStatHUD::instance_->getHudRenderMode() ==
                                PerformanceStatHUD::PERF_HUD_PHASE_CHART);
        }
    }
    if (input_ && input_->getAction("ToggleGPUPerformanceHUD", true)) setGpuTimingDisplay(true);
    if (audio_) {
        const AbstractCamera* first = camera_ ? camera_->GetViewportCamera(0).get() : nullptr;
        const sound::ListenerPose pose = first ? ViewportListeners::poseOf(*first) : sound::ListenerPose{};
        // Without a first camera the audio engine gets a null pose. The pose is a local, so the
        // pointer holds for this call only.
        audio_->FrameMove(first ? &pose : nullptr, getCurrentFrameTime());
    }
    if (memory_) memory_->update();
    if (graphics_) graphics_->FinishRender();
}

void GameEngine::Render() {
    GameState* current = states_ ? states_->getCurrentState() : nullptr;
    // Returns before the skip count is touched, so frames of a state that cannot be rendered do
    // not use up skipped frames.
    if (current && !current->renderable()) return;
    if (skip_frames_ > 0 || rendering_disabled_) {
        if (loading_screen_while_disabled_ && ui_) ui_->forceDrawLoadingScreen();
        if (graphics_) graphics_->SkipRender();
        // A count of 3 leaves out three frames. It also runs down while rendering is disabled, so
        // the two do not add up.
        if (skip_frames_ > 0) --skip_frames_;
        return;
    }
    if (graphics_) graphics_->Render(currentFrame());
    if (input_ && physics_ && input_->getAction("TogglePhysicViz", true)) physics_->TogglePhysikVisualisation();
}

void GameEngine::storeTiming() {
    // Only the first call of a pause stores the counter; repeated calls keep that value.
    if (!paused_) {
        paused_counter_ = last_counter_;
        paused_ = true;
    }
}

// Keeps paused time out of the frame time. The first paused update moves the counter up and raises
// the flag. The first update after the pause only moves the counter again, leaving frame_time_ as
// it was, and the next one measures normally. Without that extra step the whole pause would arrive
// as a single frame.
void GameEngine::updateTime() {
    if (paused_) {
        if (!pause_rebase_pending_) last_counter_ = counterNow();
        pause_rebase_pending_ = true;
    } else {
        if (pause_rebase_pending_)
            last_counter_ = counterNow();
        else
            UpdateGameTimers();
        pause_rebase_pending_ = false;
        // Adds milliseconds turned into seconds; frame_time_sum_ in UpdateGameTimers stays in
        // milliseconds.
        time_without_pause_ += static_cast<double>(getCurrentFrameTime()) * kSecondsPerMillisecond;
    }
    reliable_time_last_frame_ = reliable_time_;
    reliable_time_.seconds = static_cast<double>(GetTickCount64()) * kSecondsPerMillisecond;
}

void GameEngine::UpdateGameTimers() {
    // The counter is the system's monotonic clock, the same on every processor: the thread stays on the processors
    // it was given rather than being pinned to one for the reading.
    const int64_t counter = counterNow();
    const int64_t frequency = frequencyNow();

    current_time_high_perf_ = static_cast<double>(counter) / static_cast<double>(frequency);
    int64_t delta = counter - last_counter_;
    if (delta < 0) delta = 0;
    last_counter_ = counter;
    hw_frame_time_ = static_cast<double>(delta) / static_cast<double>(frequency) * kMillisecondsPerSecond;

    // A non-zero override replaces the measured time for this one update and is cleared below;
    // zero means none. The game speed factor applies to both.
    float t =
        game_time_mult_ * static_cast<float>(hw_frame_time_override_ != 0.0 ? hw_frame_time_override_ : hw_frame_time_);
    hw_frame_time_override_ = 0.0;

    // The frame's own length when it is shorter than kTimeSubDivision, and never below zero.
    time_sub_division_ = t < kTimeSubDivision ? (t > 0.0f ? t : 0.0f) : kTimeSubDivision;
    // Also keeps the loop below finite: with a sub-division of zero and some time still carried
    // over, it would never end.
    if (time_sub_division_ < kMinGlitchSubDivision) frame_time_glitch_ = 0.0f;
    // Time carried over from earlier frames is given back in whole sub-divisions, so the frame can
    // still be cut evenly.
    while (frame_time_glitch_ > time_sub_division_) {
        frame_time_glitch_ -= time_sub_division_;
        t += time_sub_division_;
    }
    // The reverse case: earlier frames ran too long, and this one is shortened as long as it has
    // time left to give.
    while (frame_time_glitch_ < -time_sub_division_ && t > 0.0f) {
        t -= time_sub_division_;
        frame_time_glitch_ += time_sub_division_;
    }
    if (t < 0.0f) {
        frame_time_glitch_ = t;
        t = 0.0f;
    }
    last_frame_time_ = frame_time_;

    if (physics_ && physics_->isThreadedSimulation()) {
        // The carry below is measured from the clamped time, so what the clamp cuts off is dropped
        // and not made up later.
        const float c = clampFrameTimeMs(t);
        // A zero sub-division (a stopped clock) makes no sub-step.
        sub_steps_ = time_sub_division_ > 0.0f ? static_cast<int>(std::floor(c / time_sub_division_ + 0.5f)) : 0;
        frame_time_ = static_cast<float>(sub_steps_) * time_sub_division_;
        // With a sub-division of 10 ms, a frame of 24 ms becomes 2 sub-steps or 20 ms and carries
        // 4; one of 26 ms becomes 3 or 30 ms and carries -4. Over many frames the rounding evens
        // out.
        frame_time_glitch_ += c - frame_time_;
    } else {
        // Without threaded simulation the whole frame is one step of its exact length, and nothing
        // is carried.
        sub_steps_ = 1;
        frame_time_glitch_ = 0.0f;
        frame_time_ = t;
    }

    const float weighed = frame_time_ < kSmoothingLongestFrame ? frame_time_ : kSmoothingLongestFrame;
    // The weight follows time, not the number of frames: a 30 ms frame keeps 0.9 of the old
    // average and two 15 ms frames keep the same. A 320 ms frame keeps about 0.33, which is the
    // least possible, and a zero frame changes nothing.
    const float k = std::pow(kSmoothingKeptPerPeriod, weighed / kSmoothingPeriod);
    smoothed_frame_time_ = (1.0f - k) * frame_time_ + k * smoothed_frame_time_;
    frame_time_sum_ += frame_time_;
}

void GameEngine::Quit() {
    // Stops the state updates in FrameMove at once; the loop itself ends when its owner next asks
    // notQuitted.
    running_ = false;
    not_quit_ = false;
    if (states_) states_->doExit(GameStateOptions());
}

void GameEngine::quitCannotGoOn(const std::string& reason, int exitCode) {
    // The first reason is the one that stopped the game; what fails after it follows from it.
    if (exit_code_ == 0) {
        // A code of 0 is replaced, because a non-zero exit_code_ is what marks the reason as
        // taken.
        exit_code_ = exitCode != 0 ? exitCode : kExitCannotGoOn;
        exit_reason_ = reason;
    }
    Quit();
}

// The end can come from Quit or from the state manager by itself; either is enough.
bool GameEngine::notQuitted() const { return not_quit_ && !(states_ && states_->isExit()); }

void GameEngine::disableRendering(bool drawLoadingScreen) {
    // Calls are not counted: the first one decides about the loading screen, and a single
    // enableRendering undoes them all.
    if (!rendering_disabled_) {
        rendering_disabled_ = true;
        loading_screen_while_disabled_ = drawLoadingScreen;
    }
}

void GameEngine::enableRendering() {
    if (rendering_disabled_) {
        rendering_disabled_ = false;
        if (loading_screen_while_disabled_ && ui_) ui_->enableDrawingLoadingOnStall(0);
    }
}

// In seconds, from the last time the phase ran. An unknown name gives 0 and leaves an entry in the
// map.
float GameEngine::getPerformanceMeasure(const std::string& name) { return performance_measures_[name]; }

// ---- accessors -------------------------------------------------------------------------

GameEngine& engineAccess() { return *GameEngine::getGameEngine(); }
// These shortcuts use the engine without a null test, so they may be called only while an instance
// exists. The camera and the UI are null until Initialize has made them.
GraphicsEngine* gfxAccess() { return GameEngine::getGameEngine()->getGraphicsEngine(); }
CameraEngine* cameraAccess() { return GameEngine::getGameEngine()->getCamera(); }
InputEngine* inputAccess() { return GameEngine::getGameEngine()->getInputEngine(); }
PhysicEngine* physicAccess() { return GameEngine::getGameEngine()->getPhysicEngine(); }
AudioEngine* audioAccess() { return GameEngine::getGameEngine()->getAudioEngine(); }
ResourceEngine* resAccess() { return GameEngine::getGameEngine()->getResourceEngine(); }
GameStateManager* gameStateAccess() { return GameEngine::getGameEngine()->getStateManager(); }
UI3DObject* uiAccess() { return GameEngine::getGameEngine()->getUI(); }
PerformanceSettings* settingAccess() { return GameEngine::getGameEngine()->getPerformanceSettings(); }
EntityNodeManager* nodeManagerAccess() { return GameEngine::getGameEngine()->getNodeManager(); }
