// The end-of-event view: a low view from ahead of and beside the followed
// car looking back at it, alternating every 10 s with a tour of fixed
// viewpoints, or the view out of the followed shooter's turret.
#pragma once

#include <cstdint>
#include <vector>

#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Tarvisk/players/GamePlayerDescription.h"

class GamePlayerManager;

class EventFinishedCamera : public AbstractCamera {
public:
    enum Mode : int32_t { MODE_CAR = 0, MODE_TOUR = 1, MODE_TURRET = 2 };

    static constexpr float kSwitchTimeMs = 10000.0f;
    static constexpr float kViewpointHoldMs = 3500.0f;
    static constexpr float kLookAheadDistance = 60.0f;
    static constexpr float kLongestBlockedMs = 1000.0f;

    EventFinishedCamera();

    void OnTrigger(PhysicTrigger&) override {}
    void OnContact(PhysicContact&) override {}
    void FrameMove(const FrameContext& frame) override;
    void Render() override {}

    // The game scene's player manager the followed player is looked up in; not owned.
    void setPlayerManager(GamePlayerManager* manager) { player_manager_ = manager; }
    Mode getMode() const { return mode_; }
    float getViewTime() const { return view_time_; }
    float getViewpointTimer() const { return viewpoint_timer_; }
    float getBlockedTime() const { return blocked_time_; }
    const Point3D& getCurrentViewpoint() const { return current_viewpoint_; }

    // Written by the owner.
    matrix_t focus_pose_;
    PlayerID followed_player_;
    std::vector<Point3D> viewpoints_;

protected:
    ~EventFinishedCamera() override = default;

private:
    void updateFocusPose();
    void switchView();
    // The eye lifted to 0.1 above what a 3-unit ray from 3 above it finds.
    static void keepAboveGround(Point3D& eye);
    void pickViewpoint(const Point3D& lookAhead);

    Point3D focus_offset_{-0.6f, 0.5f, 0.0f};
    Point3D eye_offset_{2.0f, 1.0f, 5.5f};
    Mode mode_ = MODE_CAR;
    float view_time_ = 0.0f;
    float switch_time_ = kSwitchTimeMs;
    float viewpoint_timer_ = 0.0f;
    float viewpoint_hold_time_ = kViewpointHoldMs;
    float look_ahead_distance_ = kLookAheadDistance;
    float blocked_time_ = 0.0f;
    float turret_forward_ = 5.3f;
    float turret_up_ = 0.0f;
    float turret_sideways_ = 0.9f;
    Point3D current_viewpoint_{0.0f, 0.0f, 0.0f};
    GamePlayerManager* player_manager_ = nullptr;
};
