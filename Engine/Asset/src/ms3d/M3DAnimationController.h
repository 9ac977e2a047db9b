// Plays an animation on an instance: turns a clock time into a key frame of
// a frame range, looping or clamped, forwards or backwards.
#pragma once

#include "Kernel/Referenced.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"

#include "Asset/ms3d/M3DAnimation.h"

// Holds the state of one playback: update takes the clock time, and hasPose and getCurrentFrame
// report from the frame kept in current_frame_. The setters for loop, time scale and factor only
// store their value, so the current frame does not move when they are called.
class M3DAnimationController : public Referenced {
public:
    M3DAnimationController(M3DAnimation* animation, double startTime, int startFrame, int endFrame,
                           bool keepWhenFinished);

    bool update(double clockTime);
    void setLoop(bool loop) { loop_ = loop; }
    bool getLoop() const { return loop_; }
    // Frame 0 and anything below it count as no pose, so 1 is the lowest frame that gives one.
    bool hasPose() const { return current_frame_ > 0; }
    bool isFinished() const;
    int getCurrentFrame() const { return current_frame_; }
    int getStartFrame() const { return start_frame_; }
    int getEndFrame() const { return end_frame_; }
    void clampAnimationFrame(int frame);
    void getTrackMatrix(int track, bool interpolate, matrix_t& out) const;
    int getTrackMatrices(bool interpolate, matrix_t* out) const;
    float getPlayLength() const;
    void restart(double startTime);
    double getLocalTime() const { return local_time_; }
    void setTimeScale(float scale) { time_scale_ = scale; }
    void setFactor(float factor) { factor_ = factor; }
    float getFactor() const { return factor_; }
    bool getKeepWhenFinished() const { return keep_when_finished_; }
    M3DAnimation* getAnimation() const { return animation_.get(); }
    // Only the animation and the frame range count: two controllers on frames 1 to 30 of one
    // animation are equal even if their start times, loop settings or factors differ.
    bool operator==(const M3DAnimationController& o) const {
        return animation_ == o.animation_ && start_frame_ == o.start_frame_ && end_frame_ == o.end_frame_;
    }

private:
    ref_ptr<M3DAnimation> animation_;
    double local_time_ = 0.0;
    float time_scale_ = 1.0f;
    float factor_ = 1.0f;
    bool loop_ = true;
    // This member, the frame range, the start time and the current frame have no default here, so
    // the constructor has to set them.
    bool keep_when_finished_;
    int start_frame_;
    int end_frame_;
    double start_time_;
    int forced_frame_ = -1;
    int current_frame_;
};
