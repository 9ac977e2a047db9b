// The engine's user-interface object: the GUI text engine in the batcher,
// the loading-screen HUD movie with its progress, the stall-detector thread
// that keeps the loading screen drawn while the main thread is blocked, the
// loading-picture carousel, and the switch for all HUD movie rendering.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "Kernel/CriticalSection.h"
#include "Kernel/ref_ptr.h"
#include "EngineCore/StallDetector.h"

class AbstractTextRenderEngine;
class EngagingLoader;
class ScaleformMovieInstance;

class LoadingScreenListener {
public:
    virtual ~LoadingScreenListener() = default;
    virtual void onStallDrawingEnabled() = 0;
    virtual void onStallDrawingDisabled() = 0;
    virtual void onLoadingScreenUpdate() = 0;
};

class UI3DObject : private StallDetector::Client {
public:
    typedef int32_t EDrawLoadingMode;

    static const int STD_X = -10;
    static const int STD_Y = 0;
    static const int H_SAFEZONE_OFFSET = 128;
    static const int V_SAFEZONE_OFFSET = 72;
    static const int H_SAFEZONE_OFFSET_OUTER = 64;
    static const int V_SAFEZONE_OFFSET_OUTER = 36;
    static const int STDSPACING_TOP = 110;
    static const int STDSPACING_BOTTOM = 35;
    static const int STDSPACING_LEFT = 124;
    static const int STDSPACING_RIGHT = 124;

    // Percentage points the shown progress climbs per drawn frame.
    static constexpr float kProgressStep = 0.4f;
    // Milliseconds between main-thread loading frames, less a margin.
    static constexpr int kLoadingFrameInterval = 33;
    static constexpr int kLoadingFrameMargin = 5;
    // A movie step longer than this many seconds counts as none.
    static constexpr double kMaxMovieStep = 1.0;
    static constexpr const char* kLoadingHudFile = "hud/loading_hud.swf";
    static constexpr const char* kProgressVariable = "root.level_load_percentage";
    static constexpr const char* kStallContextLabel = "quit_stall_thread_";

    explicit UI3DObject(const std::string& name);
    virtual ~UI3DObject();
    UI3DObject(const UI3DObject&) = delete;
    UI3DObject& operator=(const UI3DObject&) = delete;

    void Init();
    virtual void Render() {}
    virtual void FrameMove();
    // Kept empty: pictures are registered by whoever owns them.
    void Begin() {}
    void End() {}
    void registerStdEngagingPics() {}

    void setLoadingHud(ref_ptr<ScaleformMovieInstance> hud);
    ref_ptr<ScaleformMovieInstance> getLoadingHUD() const;
    ref_ptr<ScaleformMovieInstance>& getLoadingHUDAndLock();
    void unlockLoadingHUD();
    bool isLoadingHudValid() const;
    void unloadLoadingScreen();

    void setLoadingProgress(float percent);
    float getShownProgress() const { return shown_progress_; }
    float getTargetProgress() const { return target_progress_; }

    // 0 off; any other value draws the loading screen while the main thread stalls.
    void enableDrawingLoadingOnStall(EDrawLoadingMode mode);
    EDrawLoadingMode isDrawLoadingOnStallEnabled() const { return draw_mode_.load(); }
    void forceDrawLoadingScreen();
    void updateLoadingScreenMT();
    void drawLoadingScreenMT();

    void toggleUIOnOff();
    void setUIOnOff(bool on);
    bool getUIOn() const { return ui_on_; }
    void quitStallThread() { stall_.requestQuit(); }
    int getStallWait() const { return stall_.getStallWait(); }
    bool isStallThreadRunning() const { return stall_.isRunning(); }

    void addLoadingScreenListener(LoadingScreenListener* listener);
    void removeLoadingScreenListener(LoadingScreenListener* listener);

    void activateEngagingLoader(unsigned count);
    void activateEngagingLoader(unsigned count, const std::string& group);
    void deactivateEngagingLoader();
    bool isEngagingLoaderActive() const;
    float getDrawTimeOfCurrentPic() const;
    EngagingLoader* getEngagingLoader() const { return carousel_; }

    // The clock of the loading frames, seconds; the engine's high-resolution
    // clock unless a test sets one.
    void setClock(std::function<double()> clock) { clock_ = std::move(clock); }
    int getScreenWidth() const { return screen_width_; }
    int getScreenHeight() const { return screen_height_; }
    AbstractTextRenderEngine* getTextEngine() const { return text_engine_; }
    uint64_t getStallFrames() const { return stall_frames_.load(); }
    uint64_t getMainThreadFrames() const { return main_frames_; }

private:
    bool isStallDrawingOn() const override { return draw_mode_.load() != 0; }
    StallDetector::FrameResult drawStallFrame() override;
    double now() const;
    void notifyListeners(void (LoadingScreenListener::*call)());

    EngagingLoader* carousel_ = nullptr;
    bool ui_on_ = true;
    mutable CriticalSection hud_lock_;
    ref_ptr<ScaleformMovieInstance> loading_hud_;
    float shown_progress_ = 0.0f;
    float target_progress_ = 0.0f;
    int screen_width_ = 0;
    int screen_height_ = 0;
    std::vector<LoadingScreenListener*> listeners_;
    AbstractTextRenderEngine* text_engine_ = nullptr;
    std::atomic<EDrawLoadingMode> draw_mode_{0};
    double last_main_frame_ = 0.0;
    double last_update_ = -1.0;
    std::function<double()> clock_;
    std::atomic<uint64_t> stall_frames_{0};
    uint64_t main_frames_ = 0;
    // Last: it is stopped and joined first, before any member it reads goes.
    StallDetector stall_;
};

// Draws the loading screen on stalls with a mode for as long as it lives,
// then puts the previous mode back.
class LoadingDrawModeScope {
public:
    explicit LoadingDrawModeScope(UI3DObject::EDrawLoadingMode mode);
    ~LoadingDrawModeScope();
    LoadingDrawModeScope(const LoadingDrawModeScope&) = delete;
    LoadingDrawModeScope& operator=(const LoadingDrawModeScope&) = delete;

private:
    UI3DObject::EDrawLoadingMode previous_ = 0;
    bool active_ = false;
};
