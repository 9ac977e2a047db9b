// The event nodes one event-node file of an asset definition attached to an
// instance: the nodes in file order with their pivots, the file's path, and
// how the nodes are started (on creation, on contact, on trigger). The nodes
// live in the event module's asset scene; the instance deletes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Asset/AssetComponent.h"
#include "Kernel/ref_ptr.h"

class AbstractEventNode;
class M3DInstance;

class AttachedEventNode : public AssetComponent {
public:
    enum SpawnKind : int32_t {
        SPAWN_ON_CREATE = 0,
        SPAWN_ON_CONTACT = 1,
        SPAWN_ON_TRIGGER = 2,
        // A scene whose last node has an input: its chain is started by its own triggers.
        SPAWN_CONNECTED_SCENE = 3,
    };
    enum FileKind : int32_t { KIND_SCENE_FILE = 0, KIND_NODE_FILE = 1 };

    struct Pivot {
        int32_t mesh_index_ = -1;
        ref_ptr<M3DInstance> model_;
    };

    AttachedEventNode(int32_t orientationAxis, int32_t spawnKind, const std::string& path, int32_t kind)
        : orientation_axis_(orientationAxis), path_(path), kind_(kind), spawn_kind_(spawnKind) {}
    AttachedEventNode(const AttachedEventNode& other) = default;

    static ComponentType getComponentTypeStatic() { return COMPONENT_ATTACHED_EVENT_NODE; }
    ComponentType getComponentType() override { return getComponentTypeStatic(); }

    // "on_create" 0, "on_contact" 1, "on_trigger" 2, exactly; any other text 0.
    static int32_t spawnKindFromName(const std::string& spawnType);
    // A trigger fires its outputs first; then the node is set active.
    static void startNode(AbstractEventNode* node);

    // Every node with an output connection and no input connection.
    void triggerNodes();
    // Every node with neither input nor output connections.
    void triggerStandaloneNodes();
    // Every node with an input or output connection.
    void deactivateTriggeredNodes();
    void deactivateAllNodes();
    void activateAllNodes();
    bool hasNodeOfType(const std::string& typeName) const;
    bool anyNodeActive() const;

    void addNode(AbstractEventNode* node, const Pivot& pivot) {
        nodes_.push_back(node);
        pivots_.push_back(pivot);
    }
    std::vector<AbstractEventNode*>& getNodes() { return nodes_; }
    const std::vector<Pivot>& getPivots() const { return pivots_; }
    void clearNodes() {
        nodes_.clear();
        pivots_.clear();
    }
    int32_t getOrientationAxis() const { return orientation_axis_; }
    const std::string& getPath() const { return path_; }
    int32_t getKind() const { return kind_; }
    int32_t getSpawnKind() const { return spawn_kind_; }
    void setSpawnKind(int32_t kind) { spawn_kind_ = kind; }

private:
    std::vector<AbstractEventNode*> nodes_;
    std::vector<Pivot> pivots_;
    int32_t orientation_axis_;
    std::string path_;
    int32_t kind_;
    int32_t spawn_kind_;
};
