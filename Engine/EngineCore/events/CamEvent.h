// An event node that takes a viewport away from the player's camera for a
// while: it switches the viewport to a registered camera (the blind camera by
// default), moves it along a path looking at the actuator that set it off, or
// at another, drives its field of view from a curve, and gives the viewport
// back when it ends. Events on one viewport nest: each hands back the camera
// it found, in the order they started.
#pragma once

#include <memory>
#include <string>

#include "Kernel/ref_ptr.h"
#include "Graphics/cameras/AbstractCamera.h"
#include "Kernel/FixedCurve.h"
#include "Scene/AbstractEvent.h"
#include "Scene/Path3D.h"

class CameraEngine;

class CamEvent : public AbstractEvent {
public:
    static constexpr const char* kTypeName = "CamEvent";
    static constexpr const char* kCamRecordName = "EVT_PLAYER_CAM_ID";
    static constexpr int32_t kCamRecordVersion = 1;
    static constexpr float kDefaultDurationMs = 5000.0f;
    // A stored duration at or below this lasts this long instead.
    static constexpr float kShortestStoredMs = 0.001f;
    static constexpr float kStoredZeroDurationMs = 4000.0f;

    CamEvent();
    ~CamEvent() override;
    CamEvent(const CamEvent&) = delete;
    CamEvent& operator=(const CamEvent&) = delete;

    AbstractEventNode* createInstance() override { return new CamEvent(); }
    void onReset() override {}
    void onStartFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) override;
    void onFrameMove(SourceNodeInfo& info, float dt, const ActuatorList& actuators) override;
    void onEndFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) override;
    // A scene ending while the event runs gives the viewport back as its end would.
    void onSceneEnd() override;
    void getOutputNames(std::vector<std::string>&) override {}
    void getInputNames(std::vector<std::string>& names) override { names.push_back("ToggleActive"); }
    void onRenderDebug(AbstractPrimitives* primitives, const RGBA_float& colour,
                       const RGBA_float& activeColour) override;
    bool onSerializeEvent(ByteWriter& writer) override;
    // Refused, the event unchanged: another identifier, byte order or version, a path, duration or curve that does
    // not read, a duration that is not a number.
    bool onDeserializeEvent(ByteReader& reader) override;

    float getDurationSecs() const { return getLifetimeMax() * 0.001f; }
    void setDurationSecs(float seconds) { setLifetimeMax(seconds * 1000.0f); }
    Path3D& getCamPath() { return *path_; }
    FixedCurve& getFovCurve() { return *fov_curve_; }
    const std::string& getEventName() const { return getName(); }
    void setEventName(const std::string& name) { setName(name); }
    bool getExitOnAreaLeft() const { return exit_on_area_left_; }
    void setExitOnAreaLeft(bool exit) { exit_on_area_left_ = exit; }
    void setActuatorFocus(int32_t focus) { actuator_focus_ = focus; }
    int32_t getActuatorFocus() const { return actuator_focus_; }
    const std::string& getCameraName() const { return camera_name_; }
    void setCameraName(const std::string& name) { camera_name_ = name; }
    int32_t getViewportIndex() const { return viewport_; }
    void setViewportIndex(int32_t index) { viewport_ = index; }
    bool isRunning() const { return running_; }

    // The camera engine the events use: the engine's own unless a test installs another (null puts it back).
    static void setCameraEngine(CameraEngine* cameras);
    static CameraEngine* cameraEngine();

private:
    // Gives the viewport back, or, when a later event on it still runs, hands that one what this one found.
    void handBack();

    int32_t viewport_ = 0;
    ref_ptr<AbstractCamera> event_camera_;
    ref_ptr<AbstractCamera> previous_camera_;
    float saved_fov_ = 0.0f;
    bool had_previous_ = false;
    bool running_ = false;
    std::unique_ptr<Path3D> path_;
    bool exit_on_area_left_ = true;
    std::unique_ptr<FixedCurve> fov_curve_;
    std::string camera_name_ = "CamBlind";
    int32_t actuator_focus_ = -1;
};
