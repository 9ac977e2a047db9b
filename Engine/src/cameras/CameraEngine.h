// The cameras of the viewports. This build holds the viewport slots; the
// game's cameras (car, turret, free ...) fill them once they exist.
#pragma once

#include <vector>

#include "Engine/cameras/AbstractCamera.h"

class CameraEngine {
public:
    explicit CameraEngine(int viewportSlots);
    virtual ~CameraEngine();

    bool Initialize();
    // Out-of-range indices answer an empty slot of their own.
    ref_ptr<AbstractCamera>& GetViewportCamera(int viewport);
    int getViewportCount() const { return static_cast<int>(slots_.size()); }
    void FrameMove();
    void FrameMovePaused();

private:
    std::vector<ref_ptr<AbstractCamera>> slots_;
    ref_ptr<AbstractCamera> outside_;
};
