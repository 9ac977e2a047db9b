/*
 * Computes a smoothed top-down view of a followed car. initFromRaceTrack sets the starting frame
 * and builds the path; each FrameMove then reads the pose and velocity the owner wrote, picks a
 * goal near the path and blends the frame toward it. Eye and target are offsets in that one frame,
 * so both are smoothed together.
 */
#include "Tarvisk/cameras/SatelliteCamera.h"

#include <algorithm>
#include <cmath>

#include "Scene/Path.h"
#include "Tarvisk/cameras/GameCameraSupport.h"
#include "Tarvisk/events/RaceTrack.h"

namespace {
constexpr float kFixedFov = 40.0f;
constexpr float kBlendPeriodMs = 30.0f;

// A zeroed frame gives w = 0; the point is then returned undivided.
Point3D inFrame(const matrix_t& frame, const Point3D& offset) {
    const Point4D p = frame.transform4D(offset);
    return p.w != 0.0f ? Point3D(p.x / p.w, p.y / p.w, p.z / p.w) : Point3D(p.x, p.y, p.z);
}
}  // namespace

SatelliteCamera::SatelliteCamera() : AbstractCamera("SatelliteCamera") { fov_ = settings_.fov; }

SatelliteCamera::~SatelliteCamera() = default;

void SatelliteCamera::initFromRaceTrack(const matrix_t* startPose, const RaceTrack* track) {
    if (startPose != nullptr) {
        smoothed_frame_ = *startPose;
    } else {
        for (float& v : smoothed_frame_.m) v = 0.0f;
    }
    path_ = ref_ptr<Path>();
    if (track == nullptr || track->getAllRaceGates().empty()) return;
    path_ = new Path();
    float time = 0.0f;
    for (const RaceGate& gate : track->getAllRaceGates()) {
        path_->addControlPoint(gate.getCenter(), time, "");
        time += 1.0f;
    }
    path_->bake(Path::PATH_TYPE_SPLINE);
}

void SatelliteCamera::FrameMove(const FrameContext& frame) {
    const float dt = frame.time_step_ms;
    setFOV(settings_.fov);
    const Point3D ahead = followed_pose_.getTrans() + followed_velocity_ * settings_.look_ahead_time;
    Point3D closest = ahead;
    Point3D direction(0.0f, 0.0f, 0.0f);
    if (path_) closest = path_->getClosestPointOnSpline(ahead, 0.0f, direction);
    direction.y = 0.0f;
    direction.normalize();
    // With path_pull 0.6, a path point at x = 0 and ahead at x = 10 give x = 6. Without a path,
    // closest equals ahead and only the lift is added.
    const Point3D goal = closest + (ahead - closest) * settings_.path_pull +
                         Point3D(0.0f, settings_.height_per_speed * followed_velocity_.mag(), 0.0f);
    const Point3D goalSideways(-direction.z, 0.0f, direction.x);

    // Exponential blend toward the goal frame; the rows are left as blended.
    const float h = std::pow(kFrameKeptPer30Ms, std::min(dt, GameCamera::kLongestBlendFrameMs) / kBlendPeriodMs);
    smoothed_frame_.setUpward(Point3D(0.0f, 1.0f, 0.0f));
    // h is the share of the old frame kept: 0.93 for a 30 ms step, and 1 for a step of zero, which
    // moves neither the position nor these axes.
    smoothed_frame_.setForward(smoothed_frame_.getForwardFast() * h + direction * (1.0f - h));
    smoothed_frame_.setSideways(smoothed_frame_.getSidewaysFast() * h + goalSideways * (1.0f - h));
    smoothed_frame_.setTrans(smoothed_frame_.getTrans() * h + goal * (1.0f - h));

    setFOV(kFixedFov);
    target_ = inFrame(smoothed_frame_, settings_.target_offset);
    LookAt(inFrame(smoothed_frame_, settings_.eye_offset), target_);
}
