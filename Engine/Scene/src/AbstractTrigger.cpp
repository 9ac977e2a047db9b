#include "Scene/src/AbstractTrigger.h"

#include <algorithm>

#include "Core/Kernel/ByteReader.h"
#include "Core/Kernel/ByteWriter.h"
#include "Scene/src/EventNodeConnection.h"
#include "Scene/src/EventRecordChecks.h"
#include "Scene/src/TriggerActuator.h"

namespace {
constexpr int32_t kVersionWithDiscardedWord = 1;
constexpr int32_t kVersionWithChannelMask = 3;
}  // namespace

AbstractTrigger::AbstractTrigger(const std::string& typeName) : AbstractEventNode(typeName) {
    setBaseNodeType(NODE_TRIGGER);
}

bool AbstractTrigger::setInput(SourceNodeInfo& info, int input, float value, bool fromConnection) {
    (void)input;
    (void)value;
    (void)fromConnection;
    activateThroughUpdater(info);
    return true;
}

bool AbstractTrigger::addActuator(uint32_t holderIndex) {
    if (std::find(inside_.begin(), inside_.end(), holderIndex) != inside_.end()) return false;
    inside_.push_back(holderIndex);
    return true;
}

bool AbstractTrigger::removeActuator(uint32_t holderIndex) {
    const auto it = std::find(inside_.begin(), inside_.end(), holderIndex);
    if (it == inside_.end()) return false;
    inside_.erase(it);
    return true;
}

float AbstractTrigger::getDistanceFromTrigger(const Point3D& point, Point3D* closest) {
    (void)closest;
    return getMatrix().getTrans().dist(point);
}

void AbstractTrigger::onStartFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) {
    (void)info;
    (void)actuators;
    inside_.clear();
}

void AbstractTrigger::onEndFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) {
    (void)info;
    (void)actuators;
    inside_.clear();
}

void AbstractTrigger::onFrameMove(SourceNodeInfo& info, float dt, const ActuatorList& actuators) {
    (void)info;
    (void)dt;
    triggered_this_frame_ = false;
    for (size_t i = 0; i < actuators.size(); ++i) {
        TriggerActuatorHolder* holder = actuators[i];
        TriggerActuator* actuator = holder ? holder->getActuator() : nullptr;
        if (!actuator || (actuator->getActuatorChannel() & actuator_mask_) == 0) continue;
        const uint32_t index = static_cast<uint32_t>(i);
        bool fires;
        if (containsActuator(holder)) {
            fires = (run_flags_ & kFlagEveryFrameInside) ? true : (addActuator(index) && (run_flags_ & kFlagOnEnter));
        } else {
            fires =
                (run_flags_ & kFlagEveryFrameOutside) ? true : (removeActuator(index) && (run_flags_ & kFlagOnLeave));
        }
        if (!fires) continue;
        triggered_this_frame_ = true;
        triggerConnections(holder);
    }
}

void AbstractTrigger::onSceneBegin() {
    run_flags_ = trigger_flags_;
    setLifeTimeCurrent(0.0f);
    if (getInitialActive() != isActive()) setActive(getInitialActive(), SourceNodeInfo());
}

float AbstractTrigger::getOutput(SourceNodeInfo& info, int output) {
    (void)info;
    (void)output;
    return 1.0f;
}

void AbstractTrigger::triggerConnections(TriggerActuatorHolder* holder) {
    SourceNodeInfo info(this, holder, true, SourceNodeInfo::KIND_TRIGGER);
    // A signal may change the list (a target that disconnects): walk a copy.
    const std::vector<EventNodeConnection*> outputs = getOutputConnections();
    for (EventNodeConnection* c : outputs) c->sendSignal(info);
}

bool AbstractTrigger::onSerialize(ByteWriter& writer) {
    writer.writeBufferValidate(kRecordName, kRecordVersion);
    writer.writeString(getName());
    writer.writeInt(trigger_flags_);
    writer.writeInt(actuator_mask_);
    return onSerializeTrigger(writer);
}

bool AbstractTrigger::onDeserialize(ByteReader& reader) {
    int32_t version = 0;
    if (!event_records::readHeaderAnyVersion(reader, kRecordName, version)) return false;
    if (version < kVersionWithDiscardedWord || version > kVersionWithChannelMask) return false;
    std::string name;
    reader.readString(name);
    reader.readInt(trigger_flags_);
    run_flags_ = trigger_flags_;
    if (version == kVersionWithDiscardedWord) {
        int32_t discarded = 0;
        reader.readInt(discarded);
    } else if (version == kVersionWithChannelMask) {
        reader.readInt(actuator_mask_);
    }
    const bool activeOnBegin = (trigger_flags_ & kFlagActiveOnBegin) != 0;
    setInitialActive(activeOnBegin);
    setActiveFlag(activeOnBegin);
    return onDeserializeTrigger(reader);
}
