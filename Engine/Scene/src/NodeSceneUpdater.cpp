/*
 * Moves nodes from a queue of pending commands into a list of running nodes and steps that list
 * once per update. Running a start command calls the node's onStartFrameMove and then lists the
 * node. updateManager drains the queue both before and after the frame moves, so nodes queued
 * during the moves are still served in the same update. The add methods read a flag on the node
 * instead of searching the lists, so the remove methods clear that flag along with the entry.
 */
#include "Scene/NodeSceneUpdater.h"

#include <algorithm>

bool ActivateNodeCmd::execute(NodeSceneUpdater* updater, const AbstractEventNode::ActuatorList& actuators) {
    node_->onStartFrameMove(info_, actuators);
    updater->addNodeToUpdateList(node_);
    return true;
}

bool NodeSceneUpdater::cmdActivateNode(AbstractEventNode* node, SourceNodeInfo& info,
                                       const AbstractEventNode::ActuatorList& actuators) {
    (void)actuators;
    if (node->getIsInUpdateList()) return false;
    node->setActiveFlag(true);
    node->addPendingComand(ref_ptr<abstractNodeCmd>(new ActivateNodeCmd(node, info)));
    return true;
}

bool NodeSceneUpdater::addNodeToUpdateList(AbstractEventNode* node) {
    if (node->getIsInUpdateList()) return false;
    node->setIsInUpdateList(true);
    active_.push_back(node);
    return true;
}

// Takes the node out without calling onEndFrameMove and leaves its active flag alone.
bool NodeSceneUpdater::removeNodeFromUpdateList(AbstractEventNode* node) {
    const auto it = std::find(active_.begin(), active_.end(), node);
    if (it == active_.end()) return false;
    active_.erase(it);
    node->setIsInUpdateList(false);
    return true;
}

bool NodeSceneUpdater::addNodeToPendingCmdList(AbstractEventNode* node) {
    if (node->getIsInCmdQueue()) return false;
    pending_.push_back(node);
    node->setIsInCmdQueue(true);
    return true;
}

bool NodeSceneUpdater::removeNodeFromPendingCmdList(AbstractEventNode* node) {
    const auto it = std::find(pending_.begin(), pending_.end(), node);
    if (it == pending_.end()) return false;
    pending_.erase(it);
    node->setIsInCmdQueue(false);
    return true;
}

void NodeSceneUpdater::processPendingComands(const AbstractEventNode::ActuatorList& actuators) {
    // Commands may queue further nodes; those are served in the same pass.
    for (size_t i = 0; i < pending_.size(); ++i) {
        AbstractEventNode* node = pending_[i];
        node->executeAllPendingComands(this, actuators);
        node->clearAllPendingComands();
        node->setIsInCmdQueue(false);
    }
    pending_.clear();
}

void NodeSceneUpdater::updateManager(const float& dt, const AbstractEventNode::ActuatorList& actuators) {
    processPendingComands(actuators);
    SourceNodeInfo info(nullptr, nullptr, false, SourceNodeInfo::KIND_UPDATER);
    for (size_t i = 0; i < active_.size();) {
        AbstractEventNode* node = active_[i];
        const float max = node->getLifetimeMax();
        // A positive lifetime has to be exceeded, not just reached: with a maximum of 2.0 a node
        // at 2.0 still moves and one at 2.1 is stopped. Without a positive maximum, a node that
        // answers true to isRemovedOnZeroLifetime ends the first time the loop meets it, before
        // any frame move.
        const bool stopped = (max > 0.0f && node->getLifetimeCurrent() > max) ||
                             (max <= 0.0f && node->isRemovedOnZeroLifetime()) || node->getDead() || !node->isActive();
        if (stopped) {
            node->onEndFrameMove(info, actuators);
            // Cleared only after the end callback, so cmdActivateNode refuses a restart asked for
            // from inside it.
            node->setIsInUpdateList(false);
            node->setActiveFlag(false);
            // The end may have changed the list; take out this node, wherever it now stands.
            const auto it = std::find(active_.begin(), active_.end(), node);
            if (it != active_.end()) active_.erase(it);
            // No step forward here: the next node has moved into index i.
            continue;
        }
        if (!node->hasDifferedFrameMove()) node->processNodeFrameMove(node, info, dt, actuators);
        ++i;
    }
    processPendingComands(actuators);
}
