// The base of the trigger node types: its flags, actuator channel mask and
// stored base record, and the firing of its output connections. The volume,
// counter and timer types with their per-frame tests derive from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Scene/AbstractEventNode.h"
#include "Scene/TriggerActuator.h"

class AbstractTrigger : public AbstractEventNode {
public:
    static constexpr const char* kRecordName = "TR_ABSTRACT_ID";
    static constexpr int32_t kRecordVersion = 3;
    // Active when its scene begins; on loading it sets the initial-active and active state.
    static constexpr int32_t kFlagActiveOnBegin = 1;
    static constexpr int32_t kFlagCarried = 2;
    static constexpr int32_t kFlagOnEnter = 4;
    static constexpr int32_t kFlagEveryFrameInside = 8;
    static constexpr int32_t kFlagOnLeave = 16;
    static constexpr int32_t kFlagEveryFrameOutside = 32;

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
    // Every frame while active: the enter, inside, leave and outside cases for every holder of the mask's channels.
    void onFrameMove(SourceNodeInfo& info, float dt, const ActuatorList& actuators) override;
    // Restores the initial-active state and the stored flags.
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
    bool addActuator(uint32_t holderIndex) {
        for (uint32_t listed : inside_) {
            if (listed == holderIndex) return false;
        }
        inside_.push_back(holderIndex);
        return true;
    }
    // Takes a holder index out, keeping the order of the rest; false when it was not listed.
    bool removeActuator(uint32_t holderIndex) {
        for (size_t i = 0; i < inside_.size(); ++i) {
            if (inside_[i] != holderIndex) continue;
            inside_.erase(inside_.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
        return false;
    }
    const std::vector<uint32_t>& getInsideActuators() const { return inside_; }

    // The flags the frame logic uses; the accessors set the stored flags and these together.
    int32_t getTriggerFlags() const { return run_flags_; }
    // The flags of the record, untouched by run-time rewrites.
    int32_t getStoredTriggerFlags() const { return trigger_flags_; }
    void setTriggerFlag(const int& bits, bool on) {
        setAllTriggerFlag(on ? (trigger_flags_ | bits) : (trigger_flags_ & ~bits));
    }
    void raiseTriggerFlag(const int& bits) { setAllTriggerFlag(trigger_flags_ | bits); }
    void clearTriggerFlag(const int& bits) { setAllTriggerFlag(trigger_flags_ & ~bits); }
    void setAllTriggerFlag(const int& value) { trigger_flags_ = run_flags_ = value; }
    bool readTriggerFlag(const int& bits) const { return (run_flags_ & bits) != 0; }
    // An event's rewrite for the rest of the run: each bit of from that is set is replaced by to. The stored flags
    // stay, and the next scene begin restores them, so a restarted race behaves like the first.
    void rewriteRunFlag(int32_t from, int32_t to) {
        if (run_flags_ & from) run_flags_ = (run_flags_ & ~from) | to;
    }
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
    // The frame's enter, inside, leave and outside cases for every holder of the mask's channels, with the
    // volume test given; a type with a known test passes its own, so the test is inlined and not looked up
    // for every holder.
    template <class Inside>
    void frameMoveOver(const ActuatorList& actuators, Inside inside) {
        triggered_this_frame_ = false;
        // The flags and the mask are read afresh for each holder: a firing may rewrite them.
        const size_t count = actuators.size();
        for (size_t i = 0; i < count; ++i) {
            TriggerActuatorHolder* holder = actuators[i];
            TriggerActuator* actuator = holder ? holder->getActuator() : nullptr;
            if (!actuator || (actuator->getActuatorChannel() & actuator_mask_) == 0) continue;
            const uint32_t index = static_cast<uint32_t>(i);
            bool fires;
            if (inside(holder)) {
                fires =
                    (run_flags_ & kFlagEveryFrameInside) ? true : (addActuator(index) && (run_flags_ & kFlagOnEnter));
            } else {
                fires = (run_flags_ & kFlagEveryFrameOutside) ? true
                                                              : (removeActuator(index) && (run_flags_ & kFlagOnLeave));
            }
            if (!fires) continue;
            triggered_this_frame_ = true;
            triggerConnections(holder);
        }
    }

private:
    // Each concrete type's constructor sets its default flags; 0 until then, never undefined.
    int32_t trigger_flags_ = 0;
    int32_t run_flags_ = 0;
    int32_t actuator_mask_ = 1;
    std::vector<uint32_t> inside_;
    bool triggered_this_frame_ = false;
};
