#include "Engine/EntityNodeManager.h"

EntityNodeManager::EntityNodeManager() = default;

EntityNodeManager::~EntityNodeManager() { clear(); }

bool EntityNodeManager::addNode(const std::string& name, const ref_ptr<EntityNodeBase>& node) {
    if (!node) return false;
    return nodes_.emplace(name, node).second;
}

ref_ptr<EntityNodeBase> EntityNodeManager::getNode(const std::string& name) const {
    auto it = nodes_.find(name);
    return it == nodes_.end() ? ref_ptr<EntityNodeBase>() : it->second;
}

bool EntityNodeManager::removeNode(const std::string& name) { return nodes_.erase(name) != 0; }
