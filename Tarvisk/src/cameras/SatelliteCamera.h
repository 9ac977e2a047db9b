// A high top-down chase view of one car: the view rides on a smoothed frame
// that follows the car along a path through the centres of the race track's
// gates, its origin between the path and the car, rising with the car's speed.
#pragma once

#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Graphics/cameras/AbstractCamera.h"

class Path;
class RaceTrack;

// Offsets are in the smoothed frame's axes (sideways, up, forward).
struct SatelliteSettings {
    float fov = 40.0f;
    float spare = 1.5f;
    float look_ahead_time = 0.3f;
    float path_pull = 0.6f;
    float height_per_speed = 1.0f;
    Point3D target_offset{0.0f, 0.5f, 8.0f};
    Point3D eye_offset{0.0f, 34.0f, -5.5f};
};

class SatelliteCamera : public AbstractCamera {
public:
    // Share of the old frame kept per 30 ms.
    static constexpr float kFrameKeptPer30Ms = 0.93f;

    SatelliteCamera();

    void OnTrigger(PhysicTrigger&) override {}
    void OnContact(PhysicContact&) override {}
    void FrameMove(const FrameContext& frame) override;
    void Render() override {}
    // The point the last frame looked at.
    Point3D getTarget() const override { return target_; }

    // The smoothed frame starts at the pose (zero without one); a path through
    // the gate centres is built when the track has gates.
    void initFromRaceTrack(const matrix_t* startPose, const RaceTrack* track);
    const ref_ptr<Path>& getPath() const { return path_; }
    const matrix_t& getSmoothedFrame() const { return smoothed_frame_; }
    const SatelliteSettings& getSettings() const { return settings_; }

    // Written by the owner before each frame.
    matrix_t followed_pose_;
    Point3D followed_velocity_{0.0f, 0.0f, 0.0f};

protected:
    ~SatelliteCamera() override;

private:
    ref_ptr<Path> path_;
    SatelliteSettings settings_;
    matrix_t smoothed_frame_;
    Point3D target_{0.0f, 0.0f, 0.0f};
};
