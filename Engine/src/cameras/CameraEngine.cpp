/*
 * Holds one camera reference per viewport and forwards each frame move, running or paused, to the
 * slots that are filled.
 */
#include "Engine/cameras/CameraEngine.h"

#include "Core/Kernel/Log.h"

CameraEngine::CameraEngine(int viewportSlots) : slots_(viewportSlots > 0 ? viewportSlots : 0) {}

CameraEngine::~CameraEngine() = default;

bool CameraEngine::Initialize() { return true; }

ref_ptr<AbstractCamera>& CameraEngine::GetViewportCamera(int viewport) {
    if (viewport < 0 || viewport >= static_cast<int>(slots_.size())) {
        LOG_ERROR(Log::NO_NAME, "no viewport camera slot " + std::to_string(viewport));
        // Emptied on each bad index, because the caller gets a writable reference and may have
        // stored a camera there earlier.
        outside_ = nullptr;
        return outside_;
    }
    return slots_[static_cast<size_t>(viewport)];
}

void CameraEngine::FrameMove() {
    for (auto& camera : slots_) {
        if (camera) camera->FrameMove();
    }
}

void CameraEngine::FrameMovePaused() {
    for (auto& camera : slots_) {
        if (camera) camera->FrameMovePaused();
    }
}
