// The engine entity that owns the event node graph of a running game: the
// registry of node types (one prototype per type name, cloned to make
// nodes), the node managers driven with the scenes, the three node scenes
// and the two scene updaters. The game framework creates it at start-up and
// registers its node types; everyone reaches it through getInstance.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Scene/AbstractEntity.h"
#include "Kernel/ref_ptr.h"
#include "Scene/AbstractEventNode.h"
#include "Scene/TriggerActuator.h"

class AbstractNodeManager;
class AbstractPrimitives;
class AbstractTrigger;
class ByteReader;
class DummyActuator;
class TriggerActuator;
class TriggerActuatorHolder;
class ByteWriter;
class EventNodeConnection;
class EventNodeScene;
class NodeSceneUpdater;

// The ground under a point, for nodes that place actuators on it; the library that owns the terrain installs one.
class EventGroundQuery {
public:
    virtual ~EventGroundQuery() = default;
    // y holds the start height and receives the ground's; false when nothing is known there.
    virtual bool getGroundHeight(float x, float z, float& y) = 0;
};

class EventModule : public AbstractEntity {
public:
    enum TriggerSceneState : int32_t {
        // The level's trigger file.
        SCENE_LEVEL = 0,
        // The entrance scenes of node containers.
        SCENE_GAMEPLAY = 1,
        // The nodes attached to asset instances.
        SCENE_ASSETS = 2,
    };
    static constexpr int32_t kSceneCount = 3;
    static constexpr const char* kEntityName = "EventModule";

    EventModule();
    ENTITY_TYPE_OPERATIONS(EventModule)

    static EventModule* getInstance() { return instance_; }

    // The node types of this build are registered by the framework that installs the module.
    void Init(const char* argument) override;
    // Events (the physic updater), then the managers that run with them.
    void FrameMove(const FrameContext& frame) override;
    // Triggers (the non-physic updater), then the other managers.
    void FrameMoveNoPhysic(const FrameContext& frame) override;
    void Render() override {}

    // False when a prototype of that type name is registered already; the caller keeps its prototype then.
    bool registerNodeType(AbstractEventNode* prototype);
    void unregisterNodeType(std::string typeName);
    // A clone of the prototype, or null for a type name not registered.
    AbstractEventNode* createNode(const std::string& typeName);
    void clearNodeTypes();
    size_t getNodeTypeCount() const { return node_types_.size(); }

    // The type name, then the node's records.
    static bool serializeNode(ByteWriter& writer, AbstractEventNode* node);
    // A new node read from the bytes, or null.
    AbstractEventNode* deserializeNode(ByteReader& reader);
    bool addNode(AbstractEventNode* node, TriggerSceneState state);
    EventNodeConnection* connect(AbstractEventNode* source, int output, AbstractEventNode* target, int input);

    // Null for a state outside 0 to 2.
    EventNodeScene* getScene(TriggerSceneState state) const;
    bool serializeScene(const std::string& path, TriggerSceneState state);
    bool deserializeScene(const std::string& path, const std::string& sceneName, TriggerSceneState state,
                          bool clearFirst);
    void prepAllScenes(const std::string& label);
    void beginAllScenes(const std::string& label);
    void endAllScenes(const std::string& label);
    // Ends the active scenes, deletes all three with their nodes and makes three new ones.
    void clearScenes();

    // The module owns a registered manager until it is deregistered.
    bool registerNodeManager(AbstractNodeManager* manager);
    bool deregisterNodeManager(AbstractNodeManager* manager);
    AbstractNodeManager* getNodeManager(const std::string& name) const;

    const AbstractEventNode::ActuatorList& getAllRegisteredActuators() const { return actuators_; }
    // False when the actuator holds a slot already; else it takes the last slot the dummy holds, or a new one.
    bool registerTriggerActuator(TriggerActuator* actuator);
    // The slot goes back to the dummy and the actuator's id to -1; false when it holds no slot.
    bool unregisterTriggerActuator(TriggerActuator* actuator);
    // Releases every holder; the actuators that held slots get id -1 and no trigger keeps their slots inside.
    void clearAllTriggerActuators();
    TriggerActuatorHolder* getActuatorHolderFromActuator(TriggerActuator* actuator) const;
    DummyActuator* getDummyActuator() const { return dummy_; }
    // Copies every actuator's data of the frame into its holder.
    void refreshActuatorHolders();
    // Every trigger of the three scenes forgets the slot: whoever takes it next starts outside every volume.
    void forgetActuatorSlot(uint32_t slot);
    // Not owned; null: no ground known.
    void setGroundQuery(EventGroundQuery* query) { ground_ = query; }
    EventGroundQuery* getGroundQuery() const { return ground_; }
    // Not owned; null while debug drawing is off, and nodes draw nothing from their frame steps then.
    void setDebugPrimitives(AbstractPrimitives* primitives) { debug_primitives_ = primitives; }
    AbstractPrimitives* getDebugPrimitives() const { return debug_primitives_; }
    // Told of every firing of a trigger before its targets act on it: the trigger, the holder it fires for
    // (null for none) and the one connection it fires (null for all its outputs); for logs and checks. An empty
    // function stops it.
    using FiringListener =
        std::function<void(AbstractEventNode* trigger, TriggerActuatorHolder* holder, EventNodeConnection* only)>;
    void setFiringListener(FiringListener listener) { firing_listener_ = std::move(listener); }
    void noteFiring(AbstractEventNode* trigger, TriggerActuatorHolder* holder, EventNodeConnection* only) {
        if (firing_listener_) firing_listener_(trigger, holder, only);
    }
    NodeSceneUpdater* getPhysicUpdater() const { return physic_updater_; }
    NodeSceneUpdater* getNonPhysicUpdater() const { return non_physic_updater_; }
    bool logResourcesEnabled() const { return log_resources_; }
    void logResourcesEnabled(bool enabled) { log_resources_ = enabled; }

protected:
    ~EventModule() override;

private:
    FiringListener firing_listener_;
    static EventModule* instance_;

    // One holder per slot; the raw list is what every node update receives, the references own the holders.
    AbstractEventNode::ActuatorList actuators_;
    std::vector<ref_ptr<TriggerActuatorHolder>> holders_;
    DummyActuator* dummy_ = nullptr;
    EventGroundQuery* ground_ = nullptr;
    AbstractPrimitives* debug_primitives_ = nullptr;
    std::map<std::string, AbstractEventNode*> node_types_;
    std::vector<AbstractNodeManager*> managers_;
    std::vector<EventNodeScene*> scenes_;
    NodeSceneUpdater* non_physic_updater_ = nullptr;
    NodeSceneUpdater* physic_updater_ = nullptr;
    bool log_resources_ = false;
};
