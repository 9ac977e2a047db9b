/*
 * Turns the activation of a recording node into recorders that sample actuators, and passes
 * recorded samples back to the actuators by id. onScenePrep has to run first, because
 * startRecording makes its recorders through the manager that is found or registered there. After
 * that the node keeps one entry for each recorder it made and switches those recorders between
 * idle, recording and playing, while the shared manager updates them only between scene begin and
 * scene end. A recorder keeps no actuator pointer: it looks the actuator up for each sample and
 * leaves the sample's contents to it.
 */
#include "EngineCore/events/ActuatorRecording.h"

#include <string>

#include "Kernel/Log.h"
#include "Scene/AbstractTrigger.h"
#include "Scene/EventModule.h"
#include "Scene/EventNodeConnection.h"
#include "Scene/EventRecordChecks.h"
#include "Scene/FrameClock.h"
#include "Scene/TriggerActuator.h"

namespace actuator_sample {

namespace {
// The pose's rows as stored, unscaled: sideways, upward, forward, translation.
Point3D rowOf(const matrix_t& pose, int row) {
    // This numbering is the row order of a stored sample, and read hands its rows to poseOf in the
    // same order, so the two must change together.
    switch (row) {
    case 0: return pose.getSidewaysFast();
    case 1: return pose.getUpwardFast();
    case 2: return pose.getForwardFast();
    default: return pose.getTrans();
    }
}
matrix_t poseOf(const Point3D& side, const Point3D& up, const Point3D& forward, const Point3D& at) {
    matrix_t pose;
    pose.setSideways(side);
    pose.setUpward(up);
    pose.setForward(forward);
    pose.setTrans(at);
    return pose;
}
// The fraction is not clamped: from 2 to 10, t = 0.25 gives 4, and t above 1 runs past the second
// value.
Point3D along(const Point3D& a, const Point3D& b, float t) { return a + (b - a) * t; }
}  // namespace

void write(ByteWriter& writer, const matrix_t& pose, const Point3D& velocity) {
    // Four rows and the velocity, three floats each, make the fifteen floats that kBytes counts.
    for (int row = 0; row < 4; ++row) writer.writePoint3D(rowOf(pose, row));
    writer.writePoint3D(velocity);
}

bool read(ByteReader& reader, matrix_t& pose, Point3D& velocity) {
    // Everything is read into scratch rows first, so a failure at the fifth point leaves both
    // outputs untouched, although the reader has already moved on.
    Point3D rows[5];
    for (Point3D& row : rows)
        if (!reader.readPoint3D(row) || !event_records::finite(row)) return false;
    pose = poseOf(rows[0], rows[1], rows[2], rows[3]);
    velocity = rows[4];
    return true;
}

// Only the first two readers are used, and the outputs are assigned only after every sample needed
// has been read.
bool blend(ByteReader* readers, int count, float t, matrix_t& pose, Point3D& velocity) {
    if (!readers || count < 1) return false;
    matrix_t from;
    Point3D fromVelocity;
    if (!read(readers[0], from, fromVelocity)) return false;
    // With a single sample t has no effect, and the pose is passed on as stored, without being
    // squared.
    if (count < 2) {
        pose = from;
        velocity = fromVelocity;
        return true;
    }
    matrix_t to;
    Point3D toVelocity;
    if (!read(readers[1], to, toVelocity)) return false;
    // Rows blended along a line get shorter and lose their right angles: halfway between forward
    // (0,0,1) and (1,0,0) lies (0.5,0,0.5), about 0.71 long. The steps below repair that.
    Point3D forward = along(from.getForwardFast(), to.getForwardFast(), t);
    Point3D up = along(from.getUpwardFast(), to.getUpwardFast(), t);
    const Point3D side = along(from.getSidewaysFast(), to.getSidewaysFast(), t);
    forward.normalize();
    // Takes out the part of up that lies along forward, which works only because forward already
    // has unit length. With forward (0,0,1) and up (0,0.9,0.3) the dot product is 0.3, leaving
    // (0,0.9,0), which normalizes to (0,1,0).
    up = up - forward * up.dot(forward);
    up.normalize();
    // The sideways row keeps the recorded hand of the pose.
    Point3D square = up.cross(forward);
    // A cross product yields one fixed hand, so a mirrored pose would flip during playback. If it
    // gives (1,0,0) and the blended side row is near (-1,0,0), the dot product is negative and the
    // row is turned round.
    if (square.dot(side) < 0.0f) square = square * -1.0f;
    pose = poseOf(square, up, forward, along(from.getTrans(), to.getTrans(), t));
    velocity = along(fromVelocity, toVelocity, t);
    return true;
}

}  // namespace actuator_sample

ActuatorRecorder::ActuatorRecorder() : BinObjectRecorder(kInterfaceId) {
    setSampleInterval(kSampleInterval);
    interpolation_ = INTERP_LINEAR;
}

// The object id must be set before this call, because "Name" is copied from it here and does not
// follow later changes.
void ActuatorRecorder::setActuator(int32_t actuatorId) {
    actuator_id_ = actuatorId;
    Settings description = getObjectDesc();
    description.set("Name", getObjId());
    description.set("ID", static_cast<int>(actuatorId));
    setObjectDesc(description);
}

TriggerActuatorHolder* ActuatorRecorder::getActuatorHolder() const {
    EventModule* module = EventModule::getInstance();
    // The id is an index into the list: with three holders, 0 to 2 name a slot and 3 gives null.
    // It stays -1 until setActuator is called.
    if (!module || actuator_id_ < 0) return nullptr;
    const auto& holders = module->getAllRegisteredActuators();
    return static_cast<size_t>(actuator_id_) < holders.size() ? holders[static_cast<size_t>(actuator_id_)] : nullptr;
}

// Null covers a missing slot, an empty slot and a holder without an actuator, so callers need one
// check.
TriggerActuator* ActuatorRecorder::actuator() const {
    TriggerActuatorHolder* holder = getActuatorHolder();
    return holder ? holder->getActuator() : nullptr;
}

void ActuatorRecorder::grabSample(ByteWriter& writer) {
    TriggerActuator* target = actuator();
    if (!target) return;
    Settings description = getObjectDesc();
    target->grabActuatorSample(writer, getElapsedTime(), description);
    // The actuator works on a local copy of the description, so it is stored back to keep what the
    // actuator put there.
    setObjectDesc(description);
}

void ActuatorRecorder::pushSample(ByteReader* readers, int count, float t) {
    TriggerActuator* target = actuator();
    if (!target) return;
    Settings description = getObjectDesc();
    target->pushActuatorSample(readers, count, t, getElapsedTime(), description);
}

RecActuatorNodeManager::RecActuatorNodeManager()
    : AbstractNodeManager(kTypeName), ObjectDataRecorderMngr(kRecorderManagerName) {
    // This is the recorder that startRecording asks for by its interface id; without it no
    // recording could be made.
    registerInterface(ref_ptr<objectRecordingBase>(new ActuatorRecorder()));
}

void RecActuatorNodeManager::updateManager(const float&, const std::vector<TriggerActuatorHolder*>&) {
    if (scene_active_) update();
}

void RecActuatorNodeManager::onSceneBegin(const std::string&) {
    // The node pointers are not owned, so clearing the list only forgets them. The nodes' entries
    // hold their own references to the recorders.
    nodes_.clear();
    unregisterAllObjInterface(false);
    scene_active_ = true;
}

void RecActuatorNodeManager::onSceneEnd(const std::string&) {
    nodes_.clear();
    scene_active_ = false;
    unregisterAllObjInterface(false);
}

RecActuatorNode::RecActuatorNode() : AbstractEvent(kTypeName) {}

void RecActuatorNode::onScenePrep() {
    entries_.clear();
    // -1 means that no stop node is connected. If several inputs bear the stop name, the last one
    // counts.
    stop_node_id_ = -1;
    for (EventNodeConnection* connection : getInputConnections()) {
        AbstractEventNode* source = connection ? connection->getSourceNode() : nullptr;
        if (!source) continue;
        if (source->getName() == kStopNodeName) stop_node_id_ = source->getID();
        if (source->getBaseNodeType() == NODE_TRIGGER)
            if (auto* trigger = dynamic_cast<AbstractTrigger*>(source)) trigger->setAllActuatorFlag(1);
    }
    EventModule* module = EventModule::getInstance();
    manager_ = nullptr;
    if (!module) return;
    manager_ = dynamic_cast<RecActuatorNodeManager*>(module->getNodeManager(RecActuatorNodeManager::kTypeName));
    // The first node prepared registers the manager, and later nodes find it by type name. A
    // refused manager still belongs to this code, hence the delete, and a null manager_ makes
    // startRecording do nothing.
    if (!manager_) {
        manager_ = new RecActuatorNodeManager();
        if (!module->registerNodeManager(manager_)) {
            delete manager_;
            manager_ = nullptr;
            return;
        }
    }
    manager_->addRecNode(this);
}

bool RecActuatorNode::setInput(SourceNodeInfo& info, int input, float value, bool fromConnection) {
    const bool result = AbstractEvent::setInput(info, input, value, fromConnection);
    // Comes after the base call, so that a stop signal leaves the node inactive whatever the base
    // class did with it.
    if (info.source_node_ && stop_node_id_ >= 0 && info.source_node_->getID() == stop_node_id_) deactivate();
    return result;
}

bool RecActuatorNode::isRecordable(TriggerActuatorHolder* holder) {
    TriggerActuator* actuator = holder ? holder->getActuator() : nullptr;
    // A negative id names no slot in the actuator list, so a recorder could never find that
    // actuator again.
    if (!actuator || actuator->getActuatorId() < 0) return false;
    const int32_t channel = actuator->getActuatorChannel();
    return channel != ACTUATOR_CHANNEL_DUMMY && channel != ACTUATOR_CHANNEL_4;
}

void RecActuatorNode::onStartFrameMove(SourceNodeInfo& info, const ActuatorList&) {
    if (record_all_ == 0.0f) {
        // In toggle mode the activation is only a pulse: the node goes inactive at once while its
        // recordings run on.
        deactivate();
        TriggerActuatorHolder* holder = info.actuator_holder_;
        if (!isRecordable(holder)) return;
        const int32_t id = holder->getActuator()->getActuatorId();
        for (Entry& entry : entries_) {
            if (entry.actuator_id != id) continue;
            if (entry.recorder && entry.recorder->getCurrentStatus() == objectRecordingBase::REC_RECORDING)
                entry.recorder->setCurrentStatus(objectRecordingBase::REC_IDLE);
            // Returning here keeps a known actuator from getting a second entry.
            return;
        }
        startRecording(holder);
        return;
    }
    // Recorders are made only while the node has no entries; onScenePrep and clearAll empty the
    // list.
    if (entries_.empty()) {
        if (EventModule* module = EventModule::getInstance())
            for (TriggerActuatorHolder* holder : module->getAllRegisteredActuators())
                if (isRecordable(holder)) startRecording(holder);
    }
    setLifeTimeCurrent(0.0f);
}

void RecActuatorNode::onEndFrameMove(SourceNodeInfo&, const ActuatorList&) {
    // Toggle-mode recordings have to outlast the activation that started them, so only the other
    // modes stop them here.
    if (record_all_ != 0.0f) stopAll();
}

// The holder must have passed isRecordable, as its actuator is used here without a check.
void RecActuatorNode::startRecording(TriggerActuatorHolder* holder) {
    if (!manager_) return;
    const int32_t id = holder->getActuator()->getActuatorId();
    // Node name, node id and actuator id together keep apart the recordings that two nodes make of
    // one actuator.
    const std::string objectId =
        ObjectDataRecorderMngr::objectIdOf({getName(), std::to_string(getID()), std::to_string(id)});
    objectRecordingBase* made = manager_->createObjObserverFromInterfaceId(ActuatorRecorder::kInterfaceId);
    auto* recorder = dynamic_cast<ActuatorRecorder*>(made);
    if (!recorder) return;
    recorder->setObjId(objectId);
    recorder->setActuator(id);
    Settings description = recorder->getObjectDesc();
    description.set(getName(), true);
    recorder->setObjectDesc(description);
    // Recording starts only once the id and description are in place, since grabSample depends on
    // both.
    recorder->setCurrentStatus(objectRecordingBase::REC_RECORDING);
    Entry entry;
    entry.actuator_id = id;
    entry.object_id = objectId;
    entry.start_time = FrameClock::frame().clock;
    entry.recorder = ref_ptr<objectRecordingBase>(recorder);
    entries_.push_back(entry);
}

void RecActuatorNode::recordAll() {
    for (Entry& entry : entries_) {
        // A recorder that is already recording is left alone, so its samples and start time stand.
        if (!entry.recorder || entry.recorder->getCurrentStatus() == objectRecordingBase::REC_RECORDING) continue;
        entry.recorder->reset();
        entry.recorder->setCurrentStatus(objectRecordingBase::REC_RECORDING);
        entry.start_time = FrameClock::frame().clock;
    }
}

void RecActuatorNode::playAll() {
    for (Entry& entry : entries_) {
        // A recorder still recording is switched to playing too; only those already playing are
        // skipped.
        if (!entry.recorder || entry.recorder->getCurrentStatus() == objectRecordingBase::REC_PLAYING) continue;
        entry.recorder->reset();
        entry.recorder->setCurrentStatus(objectRecordingBase::REC_PLAYING);
    }
}

void RecActuatorNode::stopAll() {
    // Leaving recording takes the last sample.
    for (Entry& entry : entries_)
        if (entry.recorder && entry.recorder->getCurrentStatus() != objectRecordingBase::REC_IDLE)
            entry.recorder->setCurrentStatus(objectRecordingBase::REC_IDLE);
}

void RecActuatorNode::clearAllBuffers() {
    // The entries stay, so the same recorders can be used again, unlike after clearAll.
    for (Entry& entry : entries_)
        if (entry.recorder) entry.recorder->clearBuffers();
}

void RecActuatorNode::clearAll() {
    for (Entry& entry : entries_) {
        if (!entry.recorder) continue;
        entry.recorder->clearBuffers();
        entry.recorder->reset();
    }
    entries_.clear();
}

bool RecActuatorNode::isIdle() const {
    // An entry without a recorder counts as idle, and so does a node without entries.
    for (const Entry& entry : entries_)
        if (entry.recorder && entry.recorder->getCurrentStatus() != objectRecordingBase::REC_IDLE) return false;
    return true;
}

bool RecActuatorNode::onSerializeEvent(ByteWriter& writer) {
    writer.writeBufferValidate(kRecordName, kRecordVersion);
    writer.writeFloat(getLifetimeMax());
    return true;
}

bool RecActuatorNode::onDeserializeEvent(ByteReader& reader) {
    int32_t version = 0;
    if (!event_records::readHeaderAnyVersion(reader, kRecordName, version))
        return event_records::refuse(kTypeName, "not its record, or another byte order");
    // A version 0 record has no body, so the node keeps the duration it already has.
    if (version == 0) return true;
    if (version != kRecordVersion)
        return event_records::refuse(kTypeName, "version " + std::to_string(version) + " is not one of its records");
    float duration = 0.0f;
    if (!reader.readFloat(duration)) return event_records::refuse(kTypeName, "cut short");
    if (!event_records::finite(duration)) return event_records::refuse(kTypeName, "a duration not a number");
    setLifetimeMax(duration);
    return true;
}
