/*
 * Starts, stops and queries the event nodes attached to an asset instance, choosing them by how
 * they are wired. Nodes with outputs but no inputs are the heads of chains, and nodes with neither
 * stand alone; each group has its own start method, and both go through startNode. Null entries in
 * the list are skipped throughout.
 */
#include "Asset/AttachedEventNode.h"

#include "Asset/ms3d/M3DInstance.h"
#include "Scene/AbstractTrigger.h"

int32_t AttachedEventNode::spawnKindFromName(const std::string& spawnType) {
    if (spawnType == "on_contact") return SPAWN_ON_CONTACT;
    if (spawnType == "on_trigger") return SPAWN_ON_TRIGGER;
    return SPAWN_ON_CREATE;
}

void AttachedEventNode::startNode(AbstractEventNode* node) {
    if (node->getBaseNodeType() == AbstractEventNode::NODE_TRIGGER)
        static_cast<AbstractTrigger*>(node)->triggerConnections(nullptr);
    node->setActive(true, SourceNodeInfo());
}

// For a chain A to B to C this starts A alone; B and C have inputs and are left to their
// connections. deactivateTriggeredNodes later stops all three.
void AttachedEventNode::triggerNodes() {
    // The node list must not change while startNode runs, because adding or clearing nodes would
    // invalidate this loop.
    for (AbstractEventNode* node : nodes_) {
        if (node && !node->getOutputConnections().empty() && node->getInputConnections().empty()) startNode(node);
    }
}

void AttachedEventNode::triggerStandaloneNodes() {
    for (AbstractEventNode* node : nodes_) {
        if (node && node->getOutputConnections().empty() && node->getInputConnections().empty()) startNode(node);
    }
}

void AttachedEventNode::deactivateTriggeredNodes() {
    for (AbstractEventNode* node : nodes_) {
        if (node && (!node->getOutputConnections().empty() || !node->getInputConnections().empty()))
            node->setActive(false, SourceNodeInfo());
    }
}

void AttachedEventNode::deactivateAllNodes() {
    for (AbstractEventNode* node : nodes_) {
        if (node) node->setActive(false, SourceNodeInfo());
    }
}

void AttachedEventNode::activateAllNodes() {
    for (AbstractEventNode* node : nodes_) {
        if (node) node->setActive(true, SourceNodeInfo());
    }
}

bool AttachedEventNode::hasNodeOfType(const std::string& typeName) const {
    for (AbstractEventNode* node : nodes_) {
        if (node && node->getTypeName() == typeName) return true;
    }
    return false;
}

bool AttachedEventNode::anyNodeActive() const {
    for (AbstractEventNode* node : nodes_) {
        if (node && node->isActive()) return true;
    }
    return false;
}
