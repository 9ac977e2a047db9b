// Flies the camera along a sequence of camera flights: eye and look-at target
// move straight or on a Catmull-Rom curve between nodes at the node speeds,
// rolling and zooming; each flight may show an overlay movie and call a
// function in it. Progress is reported through engine messages.
#pragma once

#include <string>
#include <vector>

#include "Korvane/GameHost.h"
#include "Kernel/AABB.h"
#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Tarvisk/cameras/CamSplineFollowData.h"

class ScaleformMovieBase;
class ScaleformMovieInstance;

class CamSplineFollow : public AbstractCamera {
public:
    // Chords summed per segment when its length is measured.
    static constexpr int kLengthSteps = 1000;
    // Below this step the curve walk treats the segment as finished.
    static constexpr float kSmallestStep = 0.000001f;
    static constexpr float kShakeSmoothTime = 300.0f;

    // The flight's messages, clock and time scale are `host`'s (which outlives the camera).
    explicit CamSplineFollow(const GameHost& host = GameHost::running());

    void OnTrigger(PhysicTrigger&) override {}
    void OnContact(PhysicContact&) override {}
    void FrameMove(const FrameContext& frame) override;
    void Render() override {}
    Point3D getFocalPoint() const override { return focal_point_; }
    // The point the last frame looked at.
    Point3D getTarget() const override { return look_at_; }

    // Actuator operations: event nodes move the camera like any moved object.
    AABB getActuatorBounds() const { return AABB(getPosition(), 2.0f, 2.0f, 2.0f); }
    Point3D getActuatorPosition() const { return getPosition(); }
    void setActuatorMatrix(const matrix_t& m) { SetCameraMatrix(m); }
    void setActuatorForce(Point3D) {}
    const matrix_t& getActuatorMatrix() const { return camera_matrix_; }
    void applyForceToActuator(const Point3D&) {}
    void applyTorqueToActuator(const Point3D&) {}
    Point3D getActuatorLinVel() const { return Point3D(0.0f, 0.0f, 0.0f); }
    void setActuatorLinVel(const Point3D&) {}
    bool isActuatorOnGround() const { return false; }

    // False, camera untouched, when the file cannot be read or yields no flight.
    bool loadCamFlightFromFile(const std::string& path);
    void setCamData(const std::vector<ref_ptr<CamSplineFollowData>>& data);
    const std::vector<ref_ptr<CamSplineFollowData>>& getCamData() const { return cam_data_; }
    void start(unsigned startNode, unsigned flightIndex);
    void stop();
    void pause() { active_ = false; }
    void resume() { active_ = true; }
    bool isActive() const { return active_; }
    void showCamOverlayHud(bool show);
    const ref_ptr<ScaleformMovieInstance>& getCamOverlayHud() const { return cam_overlay_hud_; }
    const int& getCurrentIndex() const { return current_index_; }
    const float& getPercentagePos() const { return percentage_pos_; }
    unsigned getCurrentFlight() const { return current_flight_; }
    int getLastIndex() const;
    void setCameraSpeed(float speed) { camera_speed_ = speed; }
    float getCameraSpeed() const { return camera_speed_; }
    void setLooping(bool on) { looping_ = on; }
    void setShakeEnabled(bool on) { shake_enabled_ = on; }
    void setShakeEnabledSpeedMod(bool on) { shake_speed_mod_ = on; }
    void setShakeMulti(float m) { shake_multi_ = m; }
    void setHudMessagingEnabled(bool on) { hud_messaging_enabled_ = on; }
    const Point3D& getShakeOffset() const { return shake_offset_; }

    float getVelocityFromPercentage(float t, int segment) const;
    float getRollFromPercentage(float t, int segment) const;
    float getFoVFromPercentage(float t, int segment) const;
    void getSourrounding4Points(bool positions, int segment, Point3D& p0, Point3D& p1, Point3D& p2, Point3D& p3) const;
    float getDistance(int segment) const;
    float findPercentageBySplineLength(float t, float distance) const;
    // True when the flight's end is reached.
    bool updateProgressValues(float& t, int& segment, float distance);

    // The Catmull-Rom value at t of the segment between p1 and p2.
    static Point3D curve(const Point3D& p0, const Point3D& p1, const Point3D& p2, const Point3D& p3, float t);
    static float curve(float p0, float p1, float p2, float p3, float t);

protected:
    ~CamSplineFollow() override;

private:
    const GameHost* host_;
    bool isLastIndex() const;
    void processLastIndex();
    // One segment's rule: false while the distance ends inside the segment;
    // true when the node was passed, with the distance reduced by the way left.
    bool updateProgressValuesLinear(float& t, int& segment, float& distance);
    bool updateProgressValuesSpline(float& t, int& segment, float& distance);
    void passNode(float& t, int& segment);
    float scalarCurve(const std::vector<float>& values, float t, int segment, float fallback) const;
    bool segmentCurved(const std::vector<bool>& flags, int segment) const;
    void showFlightHud(const CamSplineFollowData& flight);
    void removeOverlay();

    std::vector<ref_ptr<CamSplineFollowData>> cam_data_;
    ref_ptr<CamSplineFollowData> current_data_;
    unsigned current_flight_ = 0;
    bool shake_enabled_ = false;
    bool shake_speed_mod_ = false;
    float shake_multi_ = 0.1f;
    float camera_speed_ = 3.0f;
    int current_index_ = 0;
    float percentage_pos_ = 0.0f;
    bool looping_ = false;
    bool active_ = false;
    Point3D focal_point_{0.0f, 0.0f, 0.0f};
    Point3D shake_offset_{0.0f, 0.0f, 0.0f};
    Point3D shake_velocity_{0.0f, 0.0f, 0.0f};
    ref_ptr<ScaleformMovieInstance> cam_overlay_hud_;
    bool hud_messaging_enabled_ = true;
    ref_ptr<ScaleformMovieBase> overlay_movie_;
    // A frame starts at most one pass of the flights: a sequence of flights
    // shorter than a frame's distance cannot hold the frame for ever.
    int frame_depth_ = 0;
    size_t flights_this_frame_ = 0;
    Point3D look_at_{0.0f, 0.0f, 0.0f};
};
