/*
 * Plays a frame range of one animation against a clock passed in by the caller. update turns that
 * clock into local_time_ and current_frame_, and the matrix and finish queries read these, so they
 * answer for the last update. A forced frame of 0 or more overrides the clock.
 */
#include "Asset/ms3d/M3DAnimationController.h"

#include <algorithm>

// A negative end becomes the last frame, or -1 when there is no animation or it has no frames.
// current_frame_ begins on the start frame, so a first update that lands there returns false.
M3DAnimationController::M3DAnimationController(M3DAnimation* animation, double startTime, int startFrame, int endFrame,
                                               bool keepWhenFinished)
    : animation_(animation),
      keep_when_finished_(keepWhenFinished),
      start_frame_(startFrame < 1 ? 0 : startFrame),
      end_frame_(endFrame < 0 ? (animation ? animation->getNumFrames() - 1 : -1) : endFrame),
      start_time_(startTime),
      current_frame_(start_frame_) {}

bool M3DAnimationController::update(double clockTime) {
    if (!animation_) return false;
    if (forced_frame_ >= 0) {
        current_frame_ = forced_frame_;
        local_time_ = animation_->getTimeOfFrame(static_cast<float>(forced_frame_));
        return true;
    }
    local_time_ = (clockTime - start_time_) * static_cast<double>(time_scale_);
    const int frame = animation_->getFrameAtTime(local_time_, loop_, start_frame_, end_frame_);
    // Between keys this returns false although local_time_ has moved, so interpolated matrices can
    // change without a true result.
    if (frame == current_frame_) return false;
    current_frame_ = frame;
    return true;
}

bool M3DAnimationController::isFinished() const {
    if (loop_) return false;
    if (end_frame_ == -1) return current_frame_ >= (animation_ ? animation_->getNumFrames() : 0) - 1;
    if (start_frame_ <= end_frame_) return current_frame_ >= end_frame_;
    return current_frame_ <= end_frame_;
}

void M3DAnimationController::clampAnimationFrame(int frame) {
    // The ends are sorted because a backwards range such as 20..10 would hand std::clamp a low
    // bound above its high one.
    forced_frame_ = std::clamp(frame, std::min(start_frame_, end_frame_), std::max(start_frame_, end_frame_));
}

void M3DAnimationController::getTrackMatrix(int track, bool interpolate, matrix_t& out) const {
    // out keeps its old contents here.
    if (current_frame_ < 0 || !animation_) return;
    if (interpolate) {
        out = animation_->sampleTrack(track, local_time_, loop_, start_frame_, end_frame_);
    } else {
        out = animation_->getKeyMatrix(track, current_frame_);
    }
}

// out must have room for one matrix per track.
int M3DAnimationController::getTrackMatrices(bool interpolate, matrix_t* out) const {
    const int tracks = animation_ ? animation_->getNumTracks() : 0;
    for (int i = 0; i < tracks; ++i) getTrackMatrix(i, interpolate, out[i]);
    return tracks;
}

float M3DAnimationController::getPlayLength() const {
    const int n = animation_ ? animation_->getNumFrames() : 0;
    if (n <= 0) return 0.0f;
    float f = 1.0f;
    // With 100 frames and the range 10..40, f is 0.3 and the length comes to 1 second.
    if (end_frame_ > 0 || start_frame_ > 0) f = static_cast<float>(end_frame_ - start_frame_) / static_cast<float>(n);
    return static_cast<float>(n) * kM3DFrameTime * f;
}

void M3DAnimationController::restart(double startTime) {
    start_time_ = startTime;
    local_time_ = 0.0;
}
