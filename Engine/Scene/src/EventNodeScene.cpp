/*
 * Keeps a flat list of nodes and one of connections, and deletes what is listed when it is cleared
 * or destroyed. Ids tie the two lists together: a new node counts on from the last one,
 * reorderScene closes the gaps, and connection records refer to nodes by these numbers. Writing
 * therefore renumbers first or maps ids to positions, and reading adds all nodes before the first
 * connection. Merging and splitting move pointers between scenes and then renumber.
 */
#include "Scene/EventNodeScene.h"

#include <algorithm>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Scene/EventModule.h"
#include "Scene/EventNodeConnection.h"
#include "Scene/NodeSceneUpdater.h"

EventNodeScene::~EventNodeScene() { clear(); }

bool EventNodeScene::addNode(AbstractEventNode* node, bool checkDuplicate) {
    if (!node) return false;
    if (checkDuplicate && std::find(nodes_.begin(), nodes_.end(), node) != nodes_.end()) return false;
    // Counting on from the last node makes ids follow file order: in a scene just cleared, the
    // nodes read get 0, 1, 2 and so on, whatever ids their records held, and the connection
    // records rely on that.
    node->setID(nodes_.empty() ? 0 : nodes_.back()->getID() + 1);
    node->setScene(this);
    nodes_.push_back(node);
    return true;
}

bool EventNodeScene::removeNode(AbstractEventNode* node, bool invalidateConnections) {
    if (!node) return false;
    bool wasActive = false;
    // The updater lets go first, even of a node this scene does not list; such a node still counts
    // as removed if it was in the update list.
    if (NodeSceneUpdater* updater = node->getSceneUpdater()) {
        wasActive = updater->removeNodeFromUpdateList(node);
        updater->removeNodeFromPendingCmdList(node);
    }
    const auto it = std::find(nodes_.begin(), nodes_.end(), node);
    if (it == nodes_.end()) {
        if (wasActive) node->setScene(nullptr);
        return wasActive;
    }
    // Invalidated connections stay listed here with null ends. extractScene passes false, since
    // its connections leave together with the nodes and still need their pointers.
    if (invalidateConnections) {
        for (EventNodeConnection* c : node->getInputConnections()) c->invalidate();
        for (EventNodeConnection* c : node->getOutputConnections()) c->invalidate();
    }
    nodes_.erase(it);
    node->setScene(nullptr);
    return true;
}

AbstractEventNode* EventNodeScene::findNodeById(int32_t id) const {
    AbstractEventNode* found = nullptr;
    // The last match counts, as ids may repeat after merges.
    for (AbstractEventNode* n : nodes_) {
        if (n->getID() == id) found = n;
    }
    return found;
}

// On false the connection is neither linked nor listed and still belongs to the caller, which is
// why deserialize deletes it then.
bool EventNodeScene::addConnection(EventNodeConnection* connection, bool checkDuplicate) {
    if (!connection) return false;
    if (checkDuplicate) {
        for (EventNodeConnection* c : connections_) {
            if (c->equals(*connection)) return false;
        }
    }
    AbstractEventNode* source = findNodeById(connection->getSourceID());
    AbstractEventNode* target = findNodeById(connection->getTargetID());
    if (!source || !target) return false;
    source->connectOutput(connection);
    target->connectInput(connection);
    connections_.push_back(connection);
    return true;
}

// The connection is unlisted but not deleted, so the caller owns it afterwards. Without disconnect
// the end nodes are not told.
bool EventNodeScene::removeConnection(EventNodeConnection* connection, bool disconnect) {
    const auto it = std::find(connections_.begin(), connections_.end(), connection);
    if (it == connections_.end()) return false;
    if (disconnect) {
        if (connection->getTargetNode()) connection->getTargetNode()->disconnectInput(connection);
        if (connection->getSourceNode()) connection->getSourceNode()->disconnectOutput(connection);
    }
    connections_.erase(it);
    return true;
}

EventNodeConnection* EventNodeScene::connect(AbstractEventNode* source, int output, AbstractEventNode* target,
                                             int input) {
    if (!source || !target || source->getScene() != target->getScene() || !source->getScene()) return nullptr;
    for (EventNodeConnection* c : source->getOutputConnections()) {
        if (c->getTargetNode() == target && c->getSourceOutput() == output && c->getTargetInput() == input) {
            // A dead connection between the same ports is reused instead of doubled, and its
            // counter drops straight to 0 however often it was marked dead.
            if (!c->getDead()) return nullptr;
            c->setDeadCounter(0);
            return c;
        }
    }
    if (output < 0 || input < 0 || output >= source->getNumOutputs() || input >= target->getNumInputs()) return nullptr;
    EventNodeConnection* c = new EventNodeConnection(source, target);
    c->setSourceID(source->getID());
    c->setSourceOutput(output);
    c->setTargetID(target->getID());
    c->setTargetInput(input);
    source->connectOutput(c);
    target->connectInput(c);
    connections_.push_back(c);
    return c;
}

AbstractEventNode* EventNodeScene::getNodeByName(const std::string& name) const {
    for (AbstractEventNode* n : nodes_) {
        if (n->getName() == name) return n;
    }
    return nullptr;
}

void EventNodeScene::setAllNodesActive(bool active) {
    for (AbstractEventNode* n : nodes_) n->setActive(active, SourceNodeInfo());
}

bool EventNodeScene::addScene(EventNodeScene* other, bool takeOver) {
    for (AbstractEventNode* n : other->nodes_) {
        nodes_.push_back(n);
        n->setScene(this);
    }
    connections_.insert(connections_.end(), other->connections_.begin(), other->connections_.end());
    // The other scene's destructor deletes whatever it still lists, so its lists must be emptied
    // once this scene owns the contents.
    if (takeOver) {
        other->nodes_.clear();
        other->connections_.clear();
    }
    int a = 0, b = 0, c = 0, d = 0;
    // The ids of the two scenes may overlap, so the merged list is numbered afresh; the counts are
    // not needed here.
    reorderScene(a, b, c, d);
    return true;
}

// The other scene must already list the nodes and connections that are to leave; they are only
// unlisted here, and both scenes are renumbered afterwards.
bool EventNodeScene::extractScene(EventNodeScene* other) {
    for (AbstractEventNode* n : other->nodes_) {
        removeNode(n, false);
        // This has to follow removeNode, which sets the node's scene to null.
        n->setScene(other);
    }
    for (EventNodeConnection* c : other->connections_) {
        const auto it = std::find(connections_.begin(), connections_.end(), c);
        if (it != connections_.end()) connections_.erase(it);
    }
    int a = 0, b = 0, c = 0, d = 0;
    reorderScene(a, b, c, d);
    other->reorderScene(a, b, c, d);
    return true;
}

void EventNodeScene::reorderScene(int& liveNodes, int& deadNodes, int& liveConnections, int& deadConnections) {
    int live = 0;
    int dead = 0;
    const int count = static_cast<int>(nodes_.size());
    for (AbstractEventNode* n : nodes_) {
        if (n->getDead()) {
            // Dead nodes count down from the top so that live ids stay gapless. With five nodes of
            // which the second and fourth are dead, the live ones get 0, 1, 2 and the dead ones 4
            // and 3.
            n->setID(count - 1 - dead);
            ++dead;
        } else {
            n->setID(live);
            ++live;
        }
    }
    liveNodes = live;
    deadNodes = dead;
    liveConnections = 0;
    deadConnections = 0;
    for (EventNodeConnection* c : connections_) {
        if (c->getDeadCounter() == 0)
            ++liveConnections;
        else
            ++deadConnections;
    }
}

void EventNodeScene::prepScene(const std::string& label) {
    (void)label;
    for (AbstractEventNode* n : nodes_) n->scenePrep();
}

void EventNodeScene::beginScene(const std::string& label) {
    (void)label;
    // The flag is set before the first sceneBegin and, in endScene, cleared after the last
    // sceneEnd, so nodes see an active scene during both.
    active_ = true;
    for (AbstractEventNode* n : nodes_) n->sceneBegin();
}

void EventNodeScene::endScene(const std::string& label) {
    (void)label;
    for (AbstractEventNode* n : nodes_) {
        n->setSceneUpdater(nullptr);
        n->sceneEnd();
    }
    active_ = false;
}

void EventNodeScene::clear() {
    for (AbstractEventNode* n : nodes_) delete n;
    for (EventNodeConnection* c : connections_) delete c;
    nodes_.clear();
    connections_.clear();
}

bool EventNodeScene::serialize(ByteWriter& writer) {
    int live = 0, dead = 0, liveConnections = 0, deadConnections = 0;
    // Renumbering comes first: live ids then equal the positions at which the nodes are written,
    // and both counts are known before their entries.
    reorderScene(live, dead, liveConnections, deadConnections);
    writer.writeBufferValidate(kRecordName, kRecordVersion);
    writer.writeString(name_);
    writer.writeInt(static_cast<int32_t>(live));
    for (AbstractEventNode* n : nodes_) {
        if (!n->getDead()) EventModule::serializeNode(writer, n);
    }
    writer.writeInt(static_cast<int32_t>(liveConnections));
    for (EventNodeConnection* c : connections_) {
        if (c->getDeadCounter() == 0) c->serialize(writer);
    }
    return true;
}

bool EventNodeScene::serialize(ByteWriter& writer, const std::vector<AbstractEventNode*>& nodes) {
    writer.writeBufferValidate(kRecordName, kRecordVersion);
    writer.writeString(name_);
    std::vector<AbstractEventNode*> selected;
    for (AbstractEventNode* n : nodes_) {
        if (!n->getDead() && std::find(nodes.begin(), nodes.end(), n) != nodes.end()) selected.push_back(n);
    }
    // Maps a scene id to its place among the selected nodes, or -1. With ids 2 and 5 selected, a
    // connection from 5 to 2 is written as 1 to 0, and one from 5 to 3 is left out.
    const auto position = [&selected](int32_t id) -> int32_t {
        for (size_t i = 0; i < selected.size(); ++i) {
            if (selected[i]->getID() == id) return static_cast<int32_t>(i);
        }
        return -1;
    };
    std::vector<EventNodeConnection*> inner;
    for (EventNodeConnection* c : connections_) {
        if (c->getDeadCounter() == 0 && position(c->getSourceID()) >= 0 && position(c->getTargetID()) >= 0)
            inner.push_back(c);
    }
    writer.writeInt(static_cast<int32_t>(selected.size()));
    for (size_t i = 0; i < selected.size(); ++i) {
        AbstractEventNode* n = selected[i];
        // The position is written as the id for the time of the write, without touching the connections.
        const int32_t id = n->getID();
        n->id_ = static_cast<int32_t>(i);
        EventModule::serializeNode(writer, n);
        n->id_ = id;
    }
    writer.writeInt(static_cast<int32_t>(inner.size()));
    for (EventNodeConnection* c : inner) {
        // The ids are changed on a copy, so the scene's own connection keeps its numbers.
        EventNodeConnection copy(*c);
        copy.setSourceID(position(c->getSourceID()));
        copy.setTargetID(position(c->getTargetID()));
        copy.serialize(writer);
    }
    return true;
}

bool EventNodeScene::deserialize(ByteReader& reader) {
    int32_t version = 0;
    if (reader.validateBufferAnyVersion(kRecordName, version) != HEADER_VALID) return false;
    // A wrong header leaves the scene as it was, but from here on the old contents are gone, even
    // when the version is then refused.
    clear();
    if (version != kRecordVersion) return false;
    std::string name;
    if (!reader.readString(name)) return false;
    name_ = name;
    int32_t count = 0;
    if (!reader.readInt(count)) return false;
    EventModule* module = EventModule::getInstance();
    for (int32_t i = 0; i < count; ++i) {
        // Without an EventModule no node can be made, so any count above 0 fails and empties the
        // scene.
        AbstractEventNode* node = module ? module->deserializeNode(reader) : nullptr;
        if (!node) {
            clear();
            return false;
        }
        addNode(node, false);
    }
    int32_t connections = 0;
    // The nodes are kept when the connection count is cut off, although the result is false.
    if (!reader.readInt(connections)) return false;
    for (int32_t i = 0; i < connections; ++i) {
        EventNodeConnection* c = new EventNodeConnection();
        if (!c->deserialize(reader)) {
            delete c;
            return false;
        }
        // A connection naming no node of the scene is dropped; the rest goes on.
        if (!addConnection(c, false)) delete c;
    }
    return true;
}
