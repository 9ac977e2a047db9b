/*
 * Stores the loading mode and progress for callers to read back, counts frames, and turns a draw
 * request into a log line.
 */
#include "Engine/UI3DObject.h"

#include <algorithm>

#include "Core/Kernel/Log.h"

UI3DObject::UI3DObject(const std::string& name) : name_(name) {}

UI3DObject::~UI3DObject() = default;

void UI3DObject::Init() {}

void UI3DObject::FrameMove() { ++frames_; }

void UI3DObject::enableDrawingLoadingOnStall(EDrawLoadingMode mode) { draw_loading_mode_ = mode; }

void UI3DObject::forceDrawLoadingScreen() {
    if (!warned_) {
        warned_ = true;
        LOG_WARNING(Log::NO_NAME, "no loading movie can be shown in this build");
    }
}

// 130 is kept as 100 and -5 as 0.
void UI3DObject::setLoadingProgress(float percent) { loading_progress_ = std::clamp(percent, 0.0f, 100.0f); }
