// A named set of event nodes and of the connections between them: it owns
// both, numbers the nodes, links connections by those numbers, prepares,
// begins and ends its nodes, merges other scenes in and splits them off, and
// reads and writes itself as one record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Scene/AbstractEventNode.h"

class ByteReader;
class ByteWriter;
class EventNodeConnection;

class EventNodeScene {
public:
    static constexpr const char* kRecordName = "EVENT_NODE_SCENE_ID";
    static constexpr int32_t kRecordVersion = 1;
    static constexpr const char* kDefaultName = "NewNodeScene";

    EventNodeScene() = default;
    ~EventNodeScene();
    EventNodeScene(const EventNodeScene&) = delete;
    EventNodeScene& operator=(const EventNodeScene&) = delete;

    // The node's id becomes the last listed node's id plus 1.
    bool addNode(AbstractEventNode* node, bool checkDuplicate);
    // Takes the node out of its updater and the scene; the node is not deleted.
    bool removeNode(AbstractEventNode* node, bool invalidateConnections);
    // Resolves both ends by id; false, and not listed, when one is unresolved.
    bool addConnection(EventNodeConnection* connection, bool checkDuplicate);
    bool removeConnection(EventNodeConnection* connection, bool disconnect);
    // A new connection, a revived dead one, or null for a live duplicate or bad ports.
    EventNodeConnection* connect(AbstractEventNode* source, int output, AbstractEventNode* target, int input);
    AbstractEventNode* getNodeByName(const std::string& name) const;
    void setAllNodesActive(bool active);
    // With takeOver the other scene gives up its nodes and connections to this one.
    bool addScene(EventNodeScene* other, bool takeOver);
    bool extractScene(EventNodeScene* other);
    // Live nodes 0, 1, ... in list order, dead ones the highest numbers.
    void reorderScene(int& liveNodes, int& deadNodes, int& liveConnections, int& deadConnections);
    void prepScene(const std::string& label);
    void beginScene(const std::string& label);
    void endScene(const std::string& label);
    void frameMove(float dt, const AbstractEventNode::ActuatorList& actuators) {
        (void)dt;
        (void)actuators;
    }
    // Deletes every node and connection; the updaters are not looked at.
    void clear();
    void checkNodeParity() {}

    bool serialize(ByteWriter& writer);
    bool serialize(ByteWriter& writer, const std::vector<AbstractEventNode*>& nodes);
    // Version 1 only. A failing node entry leaves the scene empty; a failing connection keeps what was read.
    bool deserialize(ByteReader& reader);

    const std::string& getSceneName() const { return name_; }
    void setSceneName(const std::string& name) { name_ = name; }
    bool getSceneActive() const { return active_; }
    void setSceneActive(bool active) { active_ = active; }
    const std::vector<AbstractEventNode*>& getNodesAll() const { return nodes_; }
    const std::vector<EventNodeConnection*>& getAllConnections() const { return connections_; }

private:
    AbstractEventNode* findNodeById(int32_t id) const;

    std::string name_ = kDefaultName;
    bool active_ = false;
    std::vector<AbstractEventNode*> nodes_;
    std::vector<EventNodeConnection*> connections_;
};
