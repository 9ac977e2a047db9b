// The base of the trigger node types: its flags, actuator channel mask and
// stored base record, and the firing of its output connections. The volume,
// counter and timer types with their per-frame tests derive from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Scene/src/AbstractEventNode.h"

class AbstractTrigger : public AbstractEventNode {
public:
    static constexpr const char* kRecordName = "TR_ABSTRACT_ID";
    static constexpr int32_t kRecordVersion = 3;
    // Active when its scene begins; on loading it sets the initial-active and active state.
    static constexpr int32_t kFlagActiveOnBegin = 1;

    explicit AbstractTrigger(const std::string& typeName);

    // The input activates the trigger; always true.
    bool setInput(SourceNodeInfo& info, int input, float value, bool fromConnection) override;
    // Every signal a trigger sends carries 1.
    float getOutput(SourceNodeInfo& info, int output) override;
    bool onSerialize(ByteWriter& writer) override;
    bool onDeserialize(ByteReader& reader) override;
    void onReset() override {}
    // Every run starts with no actuator recorded inside.
    void onStartFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) override;
    void onEndFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) override;
    // Restores the initial-active state.
    void onSceneBegin() override;
    bool isRemovedOnZeroLifetime() override { return false; }
    bool needsPhysicFrameMove() override { return false; }

    // Each type's volume test.
    virtual bool containsActuator(TriggerActuatorHolder* holder) = 0;
    // Distance from the node position, by the shared fast square root; the closest point is not written.
    virtual float getDistanceFromTrigger(const Point3D& point, Point3D* closest);
    virtual bool onSerializeTrigger(ByteWriter& writer) = 0;
    virtual bool onDeserializeTrigger(ByteReader& reader) = 0;
    virtual int getDefaultFlags() = 0;
    virtual bool isTriggeredOnBegin() { return false; }
    // One signal on every output connection, for the holder's actuator or for none.
    virtual void triggerConnections(TriggerActuatorHolder* holder);

    // Appends a holder index to the inside list; false when it is listed already.
    bool addActuator(uint32_t holderIndex);
    // Takes a holder index out, keeping the order of the rest; false when it was not listed.
    bool removeActuator(uint32_t holderIndex);
    const std::vector<uint32_t>& getInsideActuators() const { return inside_; }

    int32_t getTriggerFlags() const { return trigger_flags_; }
    void setTriggerFlag(const int& bits, bool on) {
        trigger_flags_ = on ? (trigger_flags_ | bits) : (trigger_flags_ & ~bits);
    }
    void raiseTriggerFlag(const int& bits) { trigger_flags_ |= bits; }
    void clearTriggerFlag(const int& bits) { trigger_flags_ &= ~bits; }
    void setAllTriggerFlag(const int& value) { trigger_flags_ = value; }
    bool readTriggerFlag(const int& bits) const { return (trigger_flags_ & bits) != 0; }
    int32_t getActuatorFlags() const { return actuator_mask_; }
    void setActuatorFlag(const int& bits, bool on) {
        actuator_mask_ = on ? (actuator_mask_ | bits) : (actuator_mask_ & ~bits);
    }
    void raiseActuatorFlag(const int& bits) { actuator_mask_ |= bits; }
    void clearActuatorFlag(const int& bits) { actuator_mask_ &= ~bits; }
    void setAllActuatorFlag(const int& value) { actuator_mask_ = value; }
    bool readActuatorFlag(const int& bits) const { return (actuator_mask_ & bits) != 0; }
    bool isTriggeredThisFrame() const { return triggered_this_frame_; }

protected:
    void setTriggeredThisFrame(bool triggered) { triggered_this_frame_ = triggered; }

private:
    int32_t trigger_flags_ = 0;
    int32_t actuator_mask_ = 1;
    std::vector<uint32_t> inside_;
    bool triggered_this_frame_ = false;
};
