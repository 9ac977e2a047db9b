// The root of the engine: creates, owns, initialises and deletes every
// sub-engine, maps the media folders and the start-up package, keeps the
// frame timers and runs the frame loop.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "FileIO/IODirectInterface.h"
#include "Kernel/FrameTime.h"
#include "Kernel/TimeStamp.h"
#include "Kernel/ref_ptr.h"
#include "Scene/AbstractEntity.h"
#include "EngineSettings/ApplicationSettings.h"
#include "Scene/EntityFactory.h"
#include "Scene/FrameClock.h"

// Forward declarations suffice here because the class only stores and returns pointers to these
// types. Code that calls through one of the pointers, deletes it or casts it must include that
// type's own header.
class AudioEngine;
class CameraEngine;
class CellObjectStreamer;
class Environment;
class EntityNodeManager;
class GameStateManager;
class GraphicsEngine;
class IODeviceControl;
class InputEngine;
class MemoryManager;
class MessageEngine;
class PerformanceSettings;
class PhysicEngine;
class ResourceEngine;
class UI3DObject;

// Derives from FrameClock so that lower layers can read frame times through the interface without
// including this header. The constructor is private, which leaves createInstance() as the way for
// outside code to obtain an engine.
class GameEngine : public FrameClock {
public:
    // The exit code of a program whose renderer could not be started.
    static constexpr int kExitRendererFailed = 3;
    // The physics sub-step: 1000 / 240 milliseconds.
    static constexpr float kTimeSubDivision = 4.1666665f;

    static GameEngine* createInstance();
    static void deleteInstance();
    // Returns the stored pointer and never creates an engine, so the result is null while no
    // instance is registered.
    static GameEngine* getGameEngine() { return instance_; }

    ~GameEngine();
    // Copying is disabled because the engine owns its sub-engines through raw pointers; two copies
    // would both delete the same objects.
    GameEngine(const GameEngine&) = delete;
    GameEngine& operator=(const GameEngine&) = delete;

    void Initialize(const ApplicationSettings& settings);

    // Media folders and packages.
    void addMediaPath(const std::string& path);
    void addPMediaPath(const std::string& path);
    void addKorvaneMediaPath(const std::string& path);
    void addUserdataPath(const std::string& path);
    // Taken by value, so the call holds its own reference to the interface while it runs, even if
    // the caller drops its own.
    void addDLCPath(ref_ptr<IODirectInterface> dlcInterface);
    bool addPackage(const std::string& packagePath, const std::string& expectedDigest);
    void clearAllPackagesExcludingStartupPackage();
    void InitGameMediaDirLegacy() {}
    const std::vector<ref_ptr<IODirectInterface>>& getAddedDLCInterfaces() const;

    // Sub-engines.
    GraphicsEngine* getGraphicsEngine() const { return graphics_; }
    // The sub-engine getters hand out the raw member, which starts as null. Callers borrow the
    // pointer and must not delete it, and code that can run before initialisation has to test it.
    AudioEngine* getAudioEngine() const { return audio_; }
    InputEngine* getInputEngine() const { return input_; }
    CameraEngine* getCamera() const { return camera_; }
    PhysicEngine* getPhysicEngine() const { return physics_; }
    ResourceEngine* getResourceEngine() const { return resources_; }
    MessageEngine* getMessageEngine() const { return messages_; }
    MemoryManager* getMemoryManager() const { return memory_; }
    GameStateManager* getStateManager() const { return states_; }
    UI3DObject* getUI() const { return ui_; }
    EntityNodeManager* getNodeManager() const { return node_manager_; }
    PerformanceSettings* getPerformanceSettings() const { return performance_settings_; }
    CellObjectStreamer* getCellObjectStreamer() const { return cell_streamer_; }
    Environment* getEnvironment() const { return environment_; }
    IODeviceControl* getUserDataDeviceControl() const { return userdata_device_control_; }
    const ApplicationSettings& getSettings() const { return settings_; }
    bool isDeveloperMode() const { return developer_mode_; }

    // Entities (the list lives in the graphics engine's scene).
    bool addEntity(AbstractEntity* entity);
    bool addEntityByName(const std::string& name);
    ref_ptr<AbstractEntity> getEntity(const std::string& name);
    bool removeEntity(const std::string& name);
    // Creates, names, initialises and adds a T unless an entity of that name
    // exists. True when one was created (also when the list then refused it,
    // and the new entity went).
    template <class T>
    bool addEntityIfMissing(const std::string& name) {
        // The lookup comes first, so a duplicate name costs no construction and leaves the
        // existing entity untouched, even when its type is not T.
        if (getEntity(name)) return false;
        // The local ref_ptr holds a reference throughout the function, which keeps the entity
        // alive during Init() and addEntity() whether or not the list takes it.
        ref_ptr<T> entity(new T());
        entity->setName(name);
        // Name and Init() precede addEntity(), so the list is handed an entity that can already be
        // found by name and is set up.
        entity->Init("");
        addEntity(entity.get());
        return true;
    }
    template <class T>
    ref_ptr<T> getEntityAs(const std::string& name) {
        ref_ptr<AbstractEntity> e = getEntity(name);
        // The dynamic_cast gives null both when no entity has the name and when it exists but is
        // not a T, so a null result does not tell the two apart. The local e keeps the entity
        // referenced until the returned ref_ptr has taken its own reference.
        return ref_ptr<T>(dynamic_cast<T*>(e.get()));
    }

    void showProfiler(bool) {}
    void showTweaker(bool) {}
    void renderProfilerTweaker() {}

    // Calendar of the local clock.
    static int getCurrentDate(bool yearFirst, bool unused = false);
    static int getCurrentDayTime(bool unused = false);
    static int getCurrentDayOfTheWeek();
    // The same from a given time, for the parts that keep one.
    static int dateOf(int year, int month, int day, bool yearFirst);

    // ---- frame loop --------------------------------------------------------
    void initGameLoop();
    bool continueRunning() const { return running_; }
    void doGameLoopStep();
    void FetchPhysic();
    void SimulatePhysic();
    void FrameMove();
    void FrameMoveNoPhysic();
    void Render();
    void storeTiming();
    void restoreTiming() { paused_ = false; }
    void updateTime();
    void UpdateGameTimers();
    void Quit();
    bool notQuitted() const;
    void disableRendering(bool drawLoadingScreen);
    void enableRendering();
    float getPerformanceMeasure(const std::string& name);
    void setPerformanceMeasure(const std::string& name, float seconds) { performance_measures_[name] = seconds; }
    const std::map<std::string, float>& getPerformanceMeasures() const { return performance_measures_; }

    float getCurrentFrameTime() const { return clampFrameTimeMs(frame_time_); }
    // The frame the layers below read while this engine is the running one.
    FrameContext currentFrame() const override {
        // The values are matched to FrameContext by position. The first and last are both floats,
        // so swapping them would compile silently and exchange the plain and smoothed frame times.
        return FrameContext{getCurrentFrameTime(), getCurrentFrame(), getCurrentTimeHighPerf(),
                            getCurrentFrameTimeSMOOTH()};
    }
    float getCurrentFrameTimeLast() const { return clampFrameTimeMs(last_frame_time_); }
    float getCurrentFrameTimeSMOOTH() const { return clampFrameTimeMs(smoothed_frame_time_); }
    float getGameTimeMult() const { return game_time_mult_; }
    // Stored as given, with no range check; zero and negative values are accepted.
    void SetGameTimeMult(float mult) { game_time_mult_ = mult; }
    // Returns a reference to the member, so a caller that keeps the reference sees later updates.
    // Copy the double to hold on to one frame's value.
    const double& getHwFrameTime() const { return hw_frame_time_; }
    void setHwFrameTimeOverride(const double& ms) { hw_frame_time_override_ = ms; }
    // Returns the stored time, so repeated calls agree until the member is next written;
    // getCurrentTimeHighPerfNow() is the separate static call that needs no engine instance.
    double getCurrentTimeHighPerf() const { return current_time_high_perf_; }
    float getCurrentTimeSubDivision() const { return time_sub_division_; }
    int getCurrentTimeSubsteps() const { return sub_steps_; }
    uint32_t getCurrentFrame() const { return frame_counter_; }
    float getFrameTimeGlitch() const { return frame_time_glitch_; }
    void setFrameTimeGlitch(const float& glitch) { frame_time_glitch_ = glitch; }
    double getCurrentFrameTimeSum() const { return frame_time_sum_; }
    double getCurrentTimeWithoutPause() const { return time_without_pause_; }
    TimeStamp getCurrentTimeReliable() const { return reliable_time_; }
    TimeStamp getCurrentTimeReliableLastFrame() const { return reliable_time_last_frame_; }
    bool getPaused() const { return paused_; }
    bool isRenderingDisabled() const { return rendering_disabled_; }
    // Replaces the pending count and does not add to it: setting 3 and then 1 leaves 1.
    void setSkipNextFrames(int frames) { skip_frames_ = frames; }
    void usePreFrameMoveTiming(bool on) { use_pre_frame_move_timing_ = on; }
    // Returns the previous value.
    bool freezePhysics(bool freeze) {
        // Reading the old value before overwriting it lets nested callers restore it. If physics
        // was already frozen, an inner freezePhysics(true) returns true, and passing that back
        // keeps it frozen for the outer caller.
        const bool was = physics_frozen_;
        physics_frozen_ = freeze;
        return was;
    }
    bool isPhysicsFrozen() const { return physics_frozen_; }

    static double getCurrentTimeHighPerfNow();
    static int64_t getCurrentTimeTick();
    static int64_t getCurrentTimeFreq();
    void resetGameTimingLogic();

private:
    GameEngine();
    void InitEngines();
    void mapMediaFolder(const std::string& prefix, const std::string& path);

    // Only declared here, so this header can hold a pointer to it but cannot create or read one.
    struct IORecord;

    float game_time_mult_ = 1.0f;
    IORecord* io_record_;
    GraphicsEngine* graphics_ = nullptr;
    AudioEngine* audio_ = nullptr;
    InputEngine* input_ = nullptr;
    CameraEngine* camera_ = nullptr;
    PhysicEngine* physics_ = nullptr;
    ResourceEngine* resources_ = nullptr;
    MessageEngine* messages_ = nullptr;
    PerformanceSettings* performance_settings_ = nullptr;
    EntityNodeManager* node_manager_ = nullptr;
    CellObjectStreamer* cell_streamer_ = nullptr;
    MemoryManager* memory_ = nullptr;
    Environment* environment_ = nullptr;
    IODeviceControl* userdata_device_control_ = nullptr;
    ApplicationSettings settings_;
    UI3DObject* ui_ = nullptr;

    // Frame timers; times in milliseconds unless named otherwise.
    bool use_pre_frame_move_timing_ = false;
    bool paused_ = false;
    bool physics_frozen_ = false;
    int64_t last_counter_ = 0;
    int64_t paused_counter_ = 0;
    // Held unclamped; the limit is applied in getCurrentFrameTime(). Member code that reads this
    // field directly must cope with values outside the clamped range.
    float frame_time_ = 0.0f;
    float last_frame_time_ = 0.0f;
    double hw_frame_time_ = 0.0;
    double hw_frame_time_override_ = 0.0;
    double time_without_pause_ = 0.0;
    double current_time_high_perf_ = 0.0;
    TimeStamp reliable_time_;
    TimeStamp reliable_time_last_frame_;
    float frame_time_glitch_ = 0.0f;
    // A double, because a float running total in milliseconds loses whole-number precision beyond
    // 16,777,216 ms, roughly 4.7 hours, and would then round away small frame times.
    double frame_time_sum_ = 0.0;
    float smoothed_frame_time_ = 0.0f;
    float time_sub_division_ = kTimeSubDivision;
    int sub_steps_ = 0;
    // Unsigned, so it wraps to 0 after 4,294,967,295, about 828 days at 60 frames per second.
    // Subtracting two counts as uint32_t still gives the right distance across the wrap.
    uint32_t frame_counter_ = 0;
    int skip_frames_ = 0;
    bool pause_rebase_pending_ = false;
    bool rendering_disabled_ = false;
    bool loading_screen_while_disabled_ = true;
    std::map<std::string, float> performance_measures_;

    GameStateManager* states_ = nullptr;
    // Starts false, so continueRunning() refuses the loop until this has been set.
    bool running_ = false;
    bool not_quit_ = false;
    bool developer_mode_ = false;
    bool forced_pause_ = false;
    bool focus_state_warned_ = false;

    static GameEngine* instance_;
};

// Returns a reference, which leaves callers nothing to test for null, unlike the pointer accessors
// below. Code that may run without an engine can test GameEngine::getGameEngine() first.
GameEngine& engineAccess();
GraphicsEngine* gfxAccess();
CameraEngine* cameraAccess();
InputEngine* inputAccess();
PhysicEngine* physicAccess();
AudioEngine* audioAccess();
ResourceEngine* resAccess();
GameStateManager* gameStateAccess();
UI3DObject* uiAccess();
PerformanceSettings* settingAccess();
EntityNodeManager* nodeManagerAccess();
