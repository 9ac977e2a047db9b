/*
 * Lets a trigger watch actuators and pass signals on. Activation goes through the scene updater;
 * while the trigger runs, onFrameMove hands its volume test to the shared frame loop, which calls
 * triggerConnections for each holder that fires. The inside list carries the enter and leave state
 * between frames and is emptied at both ends of a run. The run flags start from the stored flags,
 * at loading and at each scene begin.
 */
#include "Scene/AbstractTrigger.h"

#include <algorithm>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Scene/EventModule.h"
#include "Scene/EventNodeConnection.h"
#include "Scene/EventRecordChecks.h"
#include "Scene/TriggerActuator.h"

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
    frameMoveOver(actuators, [this](TriggerActuatorHolder* holder) { return containsActuator(holder); });
}

void AbstractTrigger::onSceneBegin() {
    // This comes first, so rewrites an event made to the run flags in the last run are gone before
    // the trigger starts again.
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
    if (EventModule* module = EventModule::getInstance()) module->noteFiring(this, holder, nullptr);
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

// Version 1 has one integer after the flags that is read and dropped, version 2 has none and
// version 3 has the actuator mask. For 1 and 2 the mask keeps its present value.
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
    // Flags of 5 contain bit 1, so the trigger loads as active. The flag is set without the
    // updater; scenePrep finds it set and queues the start then.
    setActiveFlag(activeOnBegin);
    return onDeserializeTrigger(reader);
}
