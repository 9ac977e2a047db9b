// Runs the nodes of the event node graph: queued start commands first, then
// one frame move of every running node, stopping those whose time is up, that
// are dead or were deactivated. The event module owns two: one run before the
// physics step, one after.
#pragma once

#include <string>
#include <vector>

#include "Kernel/Referenced.h"
#include "Scene/AbstractEventNode.h"

// A deferred operation on a node, run by the node's updater.
class abstractNodeCmd : public Referenced {
public:
    explicit abstractNodeCmd(AbstractEventNode* node) : node_(node) {}
    virtual bool execute(NodeSceneUpdater* updater, const AbstractEventNode::ActuatorList& actuators) = 0;
    AbstractEventNode* getNode() const { return node_; }

protected:
    AbstractEventNode* node_;
};

// The start of a node: its onStartFrameMove, then a place in the active list.
class ActivateNodeCmd : public abstractNodeCmd {
public:
    ActivateNodeCmd(AbstractEventNode* node, const SourceNodeInfo& info) : abstractNodeCmd(node), info_(info) {}
    bool execute(NodeSceneUpdater* updater, const AbstractEventNode::ActuatorList& actuators) override;

private:
    SourceNodeInfo info_;
};

class NodeSceneUpdater {
public:
    explicit NodeSceneUpdater(const std::string& name) { (void)name; }

    void updateManager(const float& dt, const AbstractEventNode::ActuatorList& actuators);
    void processPendingComands(const AbstractEventNode::ActuatorList& actuators);
    // False while the node is still in the active list; otherwise sets it active and queues its start.
    bool cmdActivateNode(AbstractEventNode* node, SourceNodeInfo& info,
                         const AbstractEventNode::ActuatorList& actuators);
    bool addNodeToUpdateList(AbstractEventNode* node);
    bool removeNodeFromUpdateList(AbstractEventNode* node);
    bool addNodeToPendingCmdList(AbstractEventNode* node);
    bool removeNodeFromPendingCmdList(AbstractEventNode* node);
    const std::vector<AbstractEventNode*>& getNodesActive() const { return active_; }
    const std::vector<AbstractEventNode*>& getNodesPending() const { return pending_; }
    bool containsProcessingEvents() const { return !active_.empty(); }
    // Empties both lists; no node hears of it and no flag changes.
    void clear() {
        active_.clear();
        pending_.clear();
    }

private:
    std::vector<AbstractEventNode*> active_;
    std::vector<AbstractEventNode*> pending_;
};
