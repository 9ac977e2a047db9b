// A gameplay node that, when triggered, acts once on the actuator that caused
// the trigger: optionally places it at the node's pose set onto the ground,
// and pushes it towards the node and upwards.
#pragma once

#include <string>
#include <vector>

#include "Scene/AbstractEvent.h"

class BikeEvent : public AbstractEvent {
public:
    static constexpr const char* kTypeName = "BikeEvent";
    static constexpr const char* kRecordIdentifier = "EVT_ZVR_BIKE_ID";
    static constexpr int32_t kRecordVersion = 1;
    // The placed actuator stands this far above the ground.
    static constexpr float kGroundClearance = 1.0f;

    BikeEvent();
    BikeEvent& operator=(const BikeEvent& other);

    bool getDoBail() const { return do_bail_; }
    void setDoBail(bool bail) { do_bail_ = bail; }
    bool getMoveActuatorToThisPose() const { return move_actuator_to_this_pose_; }
    void setMoveActuatorToThisPose(bool move) { move_actuator_to_this_pose_ = move; }
    float getForceDirectional() const { return force_directional_; }
    void setForceDirectional(float force) { force_directional_ = force; }
    float getForceUp() const { return force_up_; }
    void setForceUp(float force) { force_up_ = force; }

    AbstractEventNode* createInstance() override { return new BikeEvent(); }
    void onRenderDebug(AbstractPrimitives* primitives, const RGBA_float& colour,
                       const RGBA_float& activeColour) override;
    void onReset() override {}
    void onStartFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) override;
    void onFrameMove(SourceNodeInfo&, float, const ActuatorList&) override {}
    void onEndFrameMove(SourceNodeInfo&, const ActuatorList&) override {}
    void getOutputNames(std::vector<std::string>& names) override { names.clear(); }
    void getInputNames(std::vector<std::string>& names) override { names.assign(1, "Trigger"); }
    bool onSerializeEvent(ByteWriter& writer) override;
    // False, with every field as it was, for another identifier, byte order or
    // version, or a record cut short.
    bool onDeserializeEvent(ByteReader& reader) override;

private:
    float force_directional_ = 0.0f;
    float force_up_ = 0.0f;
    bool move_actuator_to_this_pose_ = false;
    bool do_bail_ = false;
};
