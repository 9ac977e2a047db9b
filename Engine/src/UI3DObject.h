// The engine's UI overlay object: the loading screen and its progress. No
// movie module exists in this build, so no loading movie can be shown; the
// modes and the progress are kept and a draw request is logged once.
#pragma once

#include <string>

class UI3DObject {
public:
    typedef int EDrawLoadingMode;

    explicit UI3DObject(const std::string& name);
    virtual ~UI3DObject();

    void Init();
    virtual void FrameMove();

    bool getUIOn() const { return ui_on_; }
    // 0 off; any other value draws the loading screen while the main thread stalls.
    void enableDrawingLoadingOnStall(EDrawLoadingMode mode);
    EDrawLoadingMode isDrawLoadingOnStallEnabled() const { return draw_loading_mode_; }
    bool isLoadingHudValid() const { return false; }
    void forceDrawLoadingScreen();
    // 0 to 100.
    void setLoadingProgress(float percent);
    float getLoadingProgress() const { return loading_progress_; }
    const std::string& getName() const { return name_; }
    unsigned int getFrames() const { return frames_; }

private:
    std::string name_;
    bool ui_on_ = true;
    EDrawLoadingMode draw_loading_mode_ = 0;
    float loading_progress_ = 0.0f;
    unsigned int frames_ = 0;
    bool warned_ = false;
};
