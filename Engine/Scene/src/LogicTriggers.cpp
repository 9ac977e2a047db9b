/*
 * Turns incoming signals or passing time into signals on a node's outputs. The counter and the
 * random chooser decide in onStartFrameMove and switch themselves off again, while the timer stays
 * active and fires from onFrameMove. Records carry the settings alone, not what a run has counted
 * or fired. Reading fills locals first and assigns them after the last check, so a refused record
 * leaves those settings as they were.
 */
#include "Scene/LogicTriggers.h"

#include <algorithm>
#include <cstdlib>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Renderer/AbstractPrimitives.h"
#include "Scene/EventModule.h"
#include "Scene/EventNodeConnection.h"
#include "Scene/EventRecordChecks.h"
#include "Scene/TriggerCounter.h"
#include "Scene/TriggerRand.h"
#include "Scene/TriggerTimer.h"

namespace {

void drawBox(AbstractPrimitives* primitives, const Point3D& centre, const Point3D& size, const RGBA_float& colour) {
    RGBA_float opaque = colour;
    opaque.a = 1.0f;
    const AABB box(centre, size.x, size.y, size.z);
    primitives->drawAABBSolid(box, colour, true);
    primitives->drawAABB(box, opaque, false);
}

}  // namespace

void LogicTrigger::drawCross(AbstractPrimitives* primitives, const RGBA_float& colour) {
    if (!primitives) return;
    const Point3D at = getPosition();
    drawBox(primitives, at, Point3D(0.5f, 0.5f, 2.0f), colour);
    drawBox(primitives, at, Point3D(2.0f, 0.5f, 0.5f), colour);
    drawBox(primitives, at, Point3D(0.5f, 2.0f, 0.5f), colour);
}

// An index without a connection is ignored. The firing is noted before the signal goes out, so it
// comes ahead of any firings the signal sets off.
void LogicTrigger::fireOutput(size_t i, int32_t kind) {
    EventNodeConnection* connection = getOutputConnection(static_cast<unsigned>(i));
    if (!connection) return;
    if (EventModule* module = EventModule::getInstance()) module->noteFiring(this, nullptr, connection);
    SourceNodeInfo info(this, nullptr, true, kind);
    connection->sendSignal(info);
}

// ---- counter

TriggerCounter::TriggerCounter() : LogicTrigger(kTypeName) { setAllTriggerFlag(getDefaultFlags()); }

// Output i fires when the count equals entry i of trigger_counts_. With entries {2, 5} and a reset
// count of 5, the second signal fires output 0, the fifth fires output 1 and sets the count back
// to zero, so the seventh fires output 0 again. Equal entries fire together.
void TriggerCounter::onStartFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) {
    AbstractTrigger::onStartFrameMove(info, actuators);
    ++count_;
    // A copy: a signal may change the counts through its target.
    const std::vector<int32_t> counts = trigger_counts_;
    for (size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] == count_ && i < getOutputConnections().size()) fireOutput(i, SourceNodeInfo::KIND_DIRECT);
    }
    setActiveFlag(false);
    // Comes after the comparison, so an entry equal to the reset count still fires. Zero or less
    // turns the reset off.
    if (reset_count_ > 0 && count_ >= reset_count_) count_ = 0;
}

void TriggerCounter::onFrameMove(SourceNodeInfo& info, float dt, const ActuatorList& actuators) {
    (void)info;
    (void)dt;
    (void)actuators;
    setActiveFlag(false);
}

void TriggerCounter::onEndFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) {
    AbstractTrigger::onEndFrameMove(info, actuators);
    // Only a restart clears the count here; after any other end, counting goes on from where it
    // stood.
    if (info.source_kind_ == SourceNodeInfo::KIND_RESTART) count_ = 0;
}

void TriggerCounter::onSceneBegin() {
    AbstractTrigger::onSceneBegin();
    count_ = 0;
}

bool TriggerCounter::onSerializeTrigger(ByteWriter& writer) {
    writer.writeBufferValidate(kCounterRecordName, kCounterRecordVersion);
    writer.writeInt(reset_count_);
    writer.writeInt(static_cast<uint32_t>(trigger_counts_.size()));
    for (int32_t c : trigger_counts_) writer.writeInt(c);
    return true;
}

bool TriggerCounter::onDeserializeTrigger(ByteReader& reader) {
    if (reader.validateBuffer(kCounterRecordName, kCounterRecordVersion) != HEADER_VALID)
        return event_records::refuse(kTypeName, "not a counter record of version 1");
    int32_t reset = 0;
    uint32_t count = 0;
    if (!reader.readInt(reset)) return event_records::refuse(kTypeName, "cut short");
    // The count is checked before it sizes the vector, so a damaged record cannot demand a huge
    // allocation; an entry takes 4 bytes.
    if (!event_records::readCount(reader, 4, kMaxEntries, count))
        return event_records::refuse(kTypeName, "the entry count is cut, too large or more than the record holds");
    std::vector<int32_t> counts(count);
    for (int32_t& c : counts) {
        if (!reader.readInt(c)) return event_records::refuse(kTypeName, "cut short");
    }
    reset_count_ = reset;
    trigger_counts_ = counts;
    // A counter waits for its signals, whatever the base record said.
    setActiveFlag(false);
    setInitialActive(false);
    setAllTriggerFlag(kFlagOnEnter);
    return true;
}

// ---- random

TriggerRand::TriggerRand() : LogicTrigger(kTypeName) { setAllTriggerFlag(getDefaultFlags()); }

// The size of fired_ measures the round: once it equals the number of outputs, the node stays
// silent unless the reset below has emptied it. With three outputs, random choice and no skipped
// signals, the fourth signal does nothing without the reset and opens a new round with it.
void TriggerRand::onStartFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) {
    AbstractTrigger::onStartFrameMove(info, actuators);
    setActiveFlag(false);
    const size_t outputs = getOutputConnections().size();
    if (fired_.size() == outputs) return;
    // The remainder runs from 0 to 3 and only 3 passes, so about one signal in four is dropped.
    if (getRandTrigger() && std::rand() % 4 > 2) return;
    if (getRandConnection()) {
        triggerConnection(static_cast<uint32_t>(static_cast<size_t>(std::rand()) % outputs));
    } else {
        AbstractTrigger::triggerConnections(nullptr);
        // Only the size counts here: the zeros fill up the round and do not name output 0.
        fired_.resize(outputs, 0);
    }
    if (getResetCounters() && fired_.size() == getOutputConnections().size()) fired_.clear();
}

// Fires output i or, when repeats are barred and i has fired, the lowest output not yet fired.
// With three outputs and fired_ {2, 0}, asking for 2 fires 1. The index recorded is the one fired;
// allowed repeats are recorded again and so use up the round too.
void TriggerRand::triggerConnection(uint32_t i) {
    const size_t outputs = getOutputConnections().size();
    if (i >= outputs) return;
    if (!getRepeatConnections() && std::find(fired_.begin(), fired_.end(), i) != fired_.end()) {
        uint32_t lowest = 0;
        for (uint32_t k = 0; k < outputs; ++k) {
            if (std::find(fired_.begin(), fired_.end(), k) == fired_.end()) {
                lowest = k;
                break;
            }
        }
        i = lowest;
    }
    fireOutput(i, SourceNodeInfo::KIND_DIRECT);
    fired_.push_back(i);
}

bool TriggerRand::onSerializeTrigger(ByteWriter& writer) {
    writer.writeBufferValidate(kRandRecordName, kRandRecordVersion);
    writer.writeInt(behaviour_);
    return true;
}

bool TriggerRand::onDeserializeTrigger(ByteReader& reader) {
    if (reader.validateBuffer(kRandRecordName, kRandRecordVersion) != HEADER_VALID)
        return event_records::refuse(kTypeName, "not a random record of version 1");
    int32_t behaviour = 0;
    if (!reader.readInt(behaviour)) return event_records::refuse(kTypeName, "cut short");
    behaviour_ = behaviour;
    return true;
}

// ---- timer

TriggerTimer::TriggerTimer() : LogicTrigger(kTypeName) { setAllTriggerFlag(getDefaultFlags()); }

TriggerTimer::TriggerTimer(const Point3D& position, float timeStep) : TriggerTimer() {
    matrix_.setTrans(position);
    time_step_ = timeStep;
}

void TriggerTimer::fireForAll(const ActuatorList& actuators) {
    // A copy: a signal may register or drop actuators.
    const ActuatorList holders = actuators;
    for (TriggerActuatorHolder* holder : holders) AbstractTrigger::triggerConnections(holder);
}

void TriggerTimer::onStartFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) {
    AbstractTrigger::onStartFrameMove(info, actuators);
    // Zero or more means a run is under way, so another start neither prolongs it nor fires again.
    // A duration of 0 sets remaining_ to 0, which onFrameMove treats as a run without a time
    // limit.
    if (remaining_ >= 0.0f) return;
    remaining_ = duration_;
    if (fire_initial_) fireForAll(actuators);
}

void TriggerTimer::onFrameMove(SourceNodeInfo& info, float dt, const ActuatorList& actuators) {
    (void)info;
    setTriggeredThisFrame(false);
    if (remaining_ > 0.0f) remaining_ -= dt;
    elapsed_ += dt;
    // Fires at most once a call and drops the surplus: with a step of 1.0 and a dt of 0.4, the
    // third call fires at 1.2 and counting restarts from 0.
    if (elapsed_ >= time_step_) {
        setTriggeredThisFrame(!actuators.empty());
        fireForAll(actuators);
        elapsed_ = 0.0f;
    }
    // Follows the step check, so the call that ends a run can still fire in it.
    if (remaining_ <= 0.0f && duration_ > 0.0f) {
        remaining_ = -1.0f;
        setActiveFlag(false);
    }
}

void TriggerTimer::onEndFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) {
    AbstractTrigger::onEndFrameMove(info, actuators);
    stop();
}

void TriggerTimer::onSceneBegin() {
    AbstractTrigger::onSceneBegin();
    stop();
}

bool TriggerTimer::onSerializeTrigger(ByteWriter& writer) {
    writer.writeBufferValidate(kTimerRecordName, kTimerRecordVersion);
    writer.writeFloat(time_step_);
    writer.writeFloat(duration_);
    writer.writeBool(fire_initial_);
    return true;
}

bool TriggerTimer::onDeserializeTrigger(ByteReader& reader) {
    int32_t version = 0;
    if (!event_records::readHeaderAnyVersion(reader, kTimerRecordName, version))
        return event_records::refuse(kTypeName, "not a timer record");
    if (version < 1 || version > kTimerRecordVersion)
        return event_records::refuse(kTypeName, "a timer record of another version");
    // Version 1 holds the step, 2 adds the duration and 3 the initial flag; what an older record
    // lacks keeps its present value.
    float step = time_step_;
    float duration = duration_;
    bool initial = fire_initial_;
    if (!reader.readFloat(step)) return event_records::refuse(kTypeName, "cut short");
    if (version >= 2 && !reader.readFloat(duration)) return event_records::refuse(kTypeName, "cut short");
    if (version >= 3 && !reader.readBool(initial)) return event_records::refuse(kTypeName, "cut short");
    if (!event_records::finite(step) || !event_records::finite(duration))
        return event_records::refuse(kTypeName, "a time is not a number");
    time_step_ = step;
    duration_ = duration;
    fire_initial_ = initial;
    return true;
}

void TriggerTimer::onRenderDebug(AbstractPrimitives* primitives, const RGBA_float& colour, const RGBA_float&) {
    if (!primitives) return;
    const Point3D at = getPosition();
    drawBox(primitives, at, Point3D(0.5f, 2.0f, 0.5f), colour);
    drawBox(primitives, at + Point3D(0.0f, 0.75f, 0.0f), Point3D(0.5f, 0.5f, 2.0f), colour);
}
