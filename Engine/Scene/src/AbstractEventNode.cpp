/*
 * Keeps a node's links, start and stop, pending commands and stored record. Connecting writes this
 * node and its id into the connection, so both sides agree. scenePrep picks the updater, and later
 * starts go to it with the registered actuators, so preparation must come before a start that
 * needs an updater. Commands wait in the node's own list until they are cleared, at the latest by
 * sceneEnd. Storing writes a base record and then the type's own, and clone is a write and a read
 * of the two.
 */
#include "Scene/AbstractEventNode.h"

#include <algorithm>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Renderer/AbstractPrimitives.h"
#include "Scene/EventModule.h"
#include "Scene/EventNodeConnection.h"
#include "Scene/NodeSceneUpdater.h"

namespace {

const AbstractEventNode::ActuatorList& registeredActuators() {
    // Static, so the reference handed back when no event module exists stays valid after the
    // return.
    static const AbstractEventNode::ActuatorList none;
    EventModule* module = EventModule::getInstance();
    return module ? module->getAllRegisteredActuators() : none;
}

bool removeFirst(std::vector<EventNodeConnection*>& list, EventNodeConnection* connection) {
    const auto it = std::find(list.begin(), list.end(), connection);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

}  // namespace

AbstractEventNode::AbstractEventNode(const std::string& typeName) : type_name_(typeName) {}

AbstractEventNode::~AbstractEventNode() {
    updater_ = nullptr;
    pending_.clear();
}

// The connection must not be null. A repeat is refused before its stored node and id are touched.
bool AbstractEventNode::connectInput(EventNodeConnection* connection) {
    if (std::find(inputs_.begin(), inputs_.end(), connection) != inputs_.end()) return false;
    connection->setTargetNode(this);
    connection->setTargetID(id_);
    inputs_.push_back(connection);
    return true;
}

bool AbstractEventNode::connectOutput(EventNodeConnection* connection) {
    if (std::find(outputs_.begin(), outputs_.end(), connection) != outputs_.end()) return false;
    connection->setSourceNode(this);
    connection->setSourceID(id_);
    outputs_.push_back(connection);
    return true;
}

bool AbstractEventNode::disconnectInput(EventNodeConnection* connection) { return removeFirst(inputs_, connection); }
bool AbstractEventNode::disconnectOutput(EventNodeConnection* connection) { return removeFirst(outputs_, connection); }

EventNodeConnection* AbstractEventNode::getInputConnection(unsigned index) const {
    return index < inputs_.size() ? inputs_[index] : nullptr;
}
EventNodeConnection* AbstractEventNode::getOutputConnection(unsigned index) const {
    return index < outputs_.size() ? outputs_[index] : nullptr;
}

int AbstractEventNode::getNumInputs() {
    std::vector<std::string> names;
    getInputNames(names);
    return static_cast<int>(names.size());
}

int AbstractEventNode::getNumOutputs() {
    std::vector<std::string> names;
    getOutputNames(names);
    return static_cast<int>(names.size());
}

void AbstractEventNode::setID(int32_t id) {
    id_ = id;
    for (EventNodeConnection* c : inputs_) c->setTargetID(id);
    for (EventNodeConnection* c : outputs_) c->setSourceID(id);
}

bool AbstractEventNode::setActive(bool active, SourceNodeInfo info) {
    if (active_ == active) return false;
    // A start with an updater leaves the flag alone here and still returns true; stopping, or
    // starting without an updater, sets it at once.
    if (!active_ && updater_) {
        updater_->cmdActivateNode(this, info, registeredActuators());
        return true;
    }
    active_ = active;
    return true;
}

void AbstractEventNode::setDead(bool dead) {
    // The mark is counted: after two calls with true, one with false still leaves the node dead.
    // The count stops at 0.
    if (dead)
        ++dead_;
    else if (dead_ > 0)
        --dead_;
    for (EventNodeConnection* c : inputs_) c->setDead(dead);
    for (EventNodeConnection* c : outputs_) c->setDead(dead);
}

Point3D AbstractEventNode::getPosition() { return getMatrix().getTrans(); }

void AbstractEventNode::setPosition(const Point3D& position) {
    matrix_t copy = getMatrix();
    copy.setTrans(position);
    setMatrix(copy);
}

AABB AbstractEventNode::getBound() {
    const Point3D scale = getScale();
    return AABB(getPosition(), scale.x, scale.y, scale.z);
}

void AbstractEventNode::setBound(const AABB& bound) {
    setScale(Point3D(bound.GetExtentX(), bound.GetExtentY(), bound.GetExtentZ()));
}

bool AbstractEventNode::serialize(ByteWriter& writer) {
    // Writing puts this node's own active flag back to the initial state, so clone does that to
    // its source as well. The fields go out in the order deserialize reads them.
    active_ = initial_active_;
    writer.writeBufferValidate(kRecordName, kRecordVersion);
    writer.writeString(name_);
    writer.writeBool(initial_active_);
    writer.writeMatrix(getMatrix());
    return onSerialize(writer);
}

bool AbstractEventNode::deserialize(ByteReader& reader) {
    if (reader.validateBuffer(kRecordName, kRecordVersion) != HEADER_VALID) return false;
    // The base fields are taken as read: the type record decides the result.
    std::string name = name_;
    bool initial = initial_active_;
    matrix_t matrix = getMatrix();
    if (reader.readString(name)) name_ = name;
    if (reader.readBool(initial)) initial_active_ = initial;
    if (reader.readMatrix(matrix)) setMatrix(matrix);
    return onDeserialize(reader);
}

AbstractEventNode* AbstractEventNode::clone() {
    AbstractEventNode* copy = createInstance();
    ByteWriter writer;
    if (!serialize(writer)) return copy;
    ByteReader reader(writer.getBuffer(), static_cast<uint32_t>(writer.getBufferSize()), false);
    copy->deserialize(reader);
    return copy;
}

void AbstractEventNode::scenePrep() {
    EventModule* module = EventModule::getInstance();
    // The updater is chosen before anything is started. A node whose active flag is already set is
    // queued directly, since setActive(true) would see no change and return. The type's hook runs
    // last and can use the updater.
    if (module) updater_ = needsPhysicFrameMove() ? module->getPhysicUpdater() : module->getNonPhysicUpdater();
    if (active_ && updater_) {
        SourceNodeInfo info;
        updater_->cmdActivateNode(this, info, registeredActuators());
    }
    onScenePrep();
}

void AbstractEventNode::sceneEnd() {
    clearAllPendingComands();
    // Left set, this would keep addPendingComand from registering the node with an updater in the
    // next scene.
    in_cmd_queue_ = false;
    in_update_list_ = false;
    onSceneEnd();
}

void AbstractEventNode::processNodeFrameMove(AbstractEventNode* unused, SourceNodeInfo& info, const float& dt,
                                             const ActuatorList& actuators) {
    (void)unused;
    // The type sees the lifetime before this frame is added: with frames of 33 it gets 0, then 33.
    onFrameMove(info, dt, actuators);
    lifetime_current_ += dt;
}

void AbstractEventNode::addPendingComand(const ref_ptr<abstractNodeCmd>& command) {
    // Registering is skipped while the node is in the queue already; the command itself is stored
    // even without an updater.
    if (!in_cmd_queue_ && updater_) updater_->addNodeToPendingCmdList(this);
    pending_.push_back(command);
}

void AbstractEventNode::executeAllPendingComands(NodeSceneUpdater* updater, const ActuatorList& actuators) {
    // Commands queued while this runs are run too.
    for (size_t i = 0; i < pending_.size(); ++i) {
        // The local reference keeps the command alive if its execution grows or clears the list.
        // Nothing is removed here; clearAllPendingComands does that.
        ref_ptr<abstractNodeCmd> command = pending_[i];
        command->execute(updater, actuators);
    }
}

void AbstractEventNode::clearAllPendingComands() { pending_.clear(); }

void AbstractEventNode::getChildEventNodesByName(const std::string& name, std::vector<AbstractEventNode*>& result) {
    std::vector<AbstractEventNode*> branch{this};
    collectChildrenByName(name, result, branch);
}

void AbstractEventNode::collectChildrenByName(const std::string& name, std::vector<AbstractEventNode*>& result,
                                              std::vector<AbstractEventNode*>& branch) {
    // Direct targets are added before deeper ones. With A to B to D and A to C to D, D is added
    // twice, once for each path. In a cycle, a node on the path can still be added but is not
    // entered again.
    for (EventNodeConnection* c : outputs_) {
        AbstractEventNode* target = c->getTargetNode();
        if (target && target->getName() == name) result.push_back(target);
    }
    // The nodes of the current path guard against cycles; a graph without one gives the same result.
    for (EventNodeConnection* c : outputs_) {
        AbstractEventNode* target = c->getTargetNode();
        if (!target || std::find(branch.begin(), branch.end(), target) != branch.end()) continue;
        branch.push_back(target);
        target->collectChildrenByName(name, result, branch);
        branch.pop_back();
    }
}

void AbstractEventNode::renderDebug(AbstractPrimitives* primitives, const RGBA_float& colour,
                                    const RGBA_float& activeColour) {
    if (primitives) {
        RGBA_float opaque = colour;
        opaque.a = 1.0f;
        for (EventNodeConnection* c : outputs_) {
            AbstractEventNode* target = c->getTargetNode();
            if (!target || c->getDeadCounter() >= 1) continue;
            const Point3D from = getPosition();
            primitives->drawVector(from, target->getPosition() - from, opaque, 1.0f);
        }
    }
    // Called even without primitives, so a type must make its own null test.
    onRenderDebug(primitives, colour, activeColour);
}

void AbstractEventNode::activateThroughUpdater(SourceNodeInfo& info) {
    if (isActive()) return;
    NodeSceneUpdater* updater = getSceneUpdater();
    if (!updater) return;
    setLifeTimeCurrent(0.0f);
    static const ActuatorList none;
    EventModule* module = EventModule::getInstance();
    updater->cmdActivateNode(this, info, module ? module->getAllRegisteredActuators() : none);
    // Set here and not left to the queued start, so a further signal stops at the first test.
    setActiveFlag(true);
}
