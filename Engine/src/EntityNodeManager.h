// The engine's entity nodes by name (scene files fill it).
#pragma once

#include <map>
#include <string>

#include "Core/Kernel/ref_ptr.h"
#include "Engine/EntityNodeBase.h"

class EntityNodeManager {
public:
    EntityNodeManager();
    virtual ~EntityNodeManager();

    // False when the name is taken.
    bool addNode(const std::string& name, const ref_ptr<EntityNodeBase>& node);
    ref_ptr<EntityNodeBase> getNode(const std::string& name) const;
    bool removeNode(const std::string& name);
    // Drops every node reference.
    void clear() { nodes_.clear(); }
    size_t size() const { return nodes_.size(); }

private:
    std::map<std::string, ref_ptr<EntityNodeBase>> nodes_;
};
