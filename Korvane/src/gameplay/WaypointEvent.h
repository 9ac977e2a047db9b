// An event node that moves one asset along a smooth curve through its
// waypoints, at speeds and with turns given per waypoint: to the end of the
// path (the asset is then hidden), round a closed loop, or, in step mode, one
// waypoint further for each signal.
#pragma once

#include <string>
#include <vector>

#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"
#include "Scene/AbstractEvent.h"

class AssetInstance;
class AssetInstanceScene;

class WaypointObj : public Referenced {
public:
    float path_distance_ = 0.0f;
    ref_ptr<AssetInstance> asset_;
    float speed_ = 1.0f;
};

class WaypointEvent : public AbstractEvent {
public:
    static constexpr const char* kTypeName = "WaypointEvent";
    static constexpr const char* kWaypointRecordName = "EVT_WAYEVT_ID";
    static constexpr int32_t kWaypointRecordVersion = 3;
    static constexpr uint32_t kMaxWaypoints = 4096;
    static constexpr uint32_t kMaxPathBytes = 1024;
    // Segments shorter than this have length 0 and are never divided by.
    static constexpr float kShortestSegment = 1e-4f;
    static constexpr int kMaxSteps = 10000;

    struct WaypointData {
        Point3D position_{0.0f, 0.0f, 0.0f};
        float segment_length_ = 0.0f;
        float rotation_x_ = 0.0f;
        float rotation_z_ = 0.0f;
        float rotation_y_ = 0.0f;
        float speed_ = 1.0f;
        Point3D pivot_{0.0f, 0.0f, 0.0f};
    };

    WaypointEvent() : AbstractEvent(kTypeName) {}
    ~WaypointEvent() override;
    WaypointEvent(const WaypointEvent&) = delete;
    WaypointEvent& operator=(const WaypointEvent&) = delete;

    AbstractEventNode* createInstance() override { return new WaypointEvent(); }
    // Counts the step signals.
    bool setInput(SourceNodeInfo& info, int input, float value, bool fromConnection) override;
    void onReset() override {}
    void onScenePrep() override;
    void onSceneBegin() override;
    void onSceneEnd() override;
    void onStartFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) override;
    void onFrameMove(SourceNodeInfo& info, float dt, const ActuatorList& actuators) override;
    void onEndFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) override;
    void getOutputNames(std::vector<std::string>& names) override { names.push_back("WaypointEvent"); }
    void getInputNames(std::vector<std::string>& names) override {
        names.insert(names.end(), {"Trigger", "WaypointEvent"});
    }
    bool isRemovedOnZeroLifetime() override { return false; }
    void onRenderDebug(AbstractPrimitives* primitives, const RGBA_float& colour,
                       const RGBA_float& activeColour) override;
    bool onSerializeEvent(ByteWriter& writer) override;
    // Versions 1 to 3; refused: another identifier, byte order or version, cut, lying or oversized counts, overlong
    // paths, values that are not numbers. The bounds are recomputed after every attempt.
    bool onDeserializeEvent(ByteReader& reader) override;

    const std::vector<WaypointData>& getWaypoints() const { return waypoints_; }
    void setWaypoints(const std::vector<WaypointData>& waypoints);
    const bool& getLoopedWaypoints() const { return looped_; }
    void setLoopedWaypoints(const bool& looped) { looped_ = looped; }
    const bool& getStepWaypoints() const { return step_; }
    void setStepWaypoints(const bool& step) { step_ = step; }
    const std::string& getAssetTypeName() const { return asset_type_name_; }
    void setAssetTypeName(const std::string& name) { asset_type_name_ = name; }
    const std::string& getAssetDefinitionPath() const { return asset_definition_path_; }
    void setAssetDefinitionPath(const std::string& path) { asset_definition_path_ = path; }
    const AABB& getTotalBounds() const { return bounds_; }
    void getTotalBounds(const AABB& bounds) { bounds_ = bounds; }
    void calcBounds();
    // The segment lengths along the curve; false with fewer than two waypoints.
    bool initWapoints();
    float getTotalPathLength() const { return total_length_; }
    int32_t getStepCounter() const { return step_counter_; }
    int32_t getCurrentWaypoint() const { return current_waypoint_; }
    const std::vector<ref_ptr<WaypointObj>>& getObjects() const { return objects_; }
    // The curve's point of segment i at t; the pivot is that of the segment's end.
    WaypointData interpolate(int32_t i, float t) const;
    // The segment holding the distance and the fraction along it; -1 when none does.
    int32_t getIndexAndPercFromTime(float distance, float& fraction) const;

private:
    bool initAsset();
    void resetAssetTimings();
    void getInterpPoseFromPerc(int32_t i, float f, matrix_t& pose, float& speed) const;
    void releaseAssets(bool placeAtStart);
    int32_t wrap(int32_t i) const;

    bool lengths_valid_ = false;
    AABB bounds_;
    bool looped_ = true;
    bool step_ = false;
    std::vector<WaypointData> waypoints_;
    float total_length_ = 0.0f;
    std::string asset_type_name_;
    std::string asset_definition_path_;
    std::vector<ref_ptr<WaypointObj>> objects_;
    // The scene the asset was made in, where it is deleted again.
    AssetInstanceScene* asset_scene_ = nullptr;
    int32_t step_counter_ = 0;
    int32_t current_waypoint_ = -1;
};
