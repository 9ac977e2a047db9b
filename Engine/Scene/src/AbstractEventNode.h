// The common base of every node of the event node graph: its connections,
// active and dead state, lifetime, scene and updater, pending commands, id,
// name and placement, and its stored base record. Triggers and events derive
// from it; a scene owns its nodes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/AABB.h"
#include "Kernel/Point3D.h"
#include "Renderer/RGBA_float.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Scene/SourceNodeInfo.h"

class AbstractPrimitives;
class ByteReader;
class ByteWriter;
class EventNodeConnection;
class EventNodeScene;
class NodeSceneUpdater;
class abstractNodeCmd;

class AbstractEventNode {
public:
    enum AbstractNodeBaseType : int32_t { NODE_PLAIN = 0, NODE_TRIGGER = 1, NODE_EVENT = 2 };
    typedef std::vector<TriggerActuatorHolder*> ActuatorList;

    static constexpr const char* kRecordName = "ABSTR_EVT_NODE_ID";
    static constexpr int32_t kRecordVersion = 1;
    static constexpr const char* kDefaultName = "NoName";

    explicit AbstractEventNode(const std::string& typeName);
    AbstractEventNode(const AbstractEventNode& other) = default;
    AbstractEventNode& operator=(const AbstractEventNode& other) = default;
    virtual ~AbstractEventNode();

    virtual bool setInput(SourceNodeInfo& info, int input, float value, bool fromConnection) = 0;
    virtual float getOutput(SourceNodeInfo& info, int output) = 0;
    virtual bool onSerialize(ByteWriter& writer) = 0;
    virtual bool onDeserialize(ByteReader& reader) = 0;
    // A new, default-constructed node of the same type.
    virtual AbstractEventNode* createInstance() = 0;
    virtual Point3D getScale() = 0;
    virtual void setScale(const Point3D& scale) = 0;
    // By value: several types build it on each call, and a reference would be overwritten by the next call.
    virtual matrix_t getMatrix() = 0;
    virtual void setMatrix(const matrix_t& matrix) = 0;
    virtual void onRenderDebug(AbstractPrimitives* primitives, const RGBA_float& colour,
                               const RGBA_float& activeColour) = 0;
    virtual void onReset() = 0;
    virtual void onStartFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) = 0;
    virtual void onFrameMove(SourceNodeInfo& info, float dt, const ActuatorList& actuators) = 0;
    virtual void onEndFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) = 0;
    virtual void getOutputNames(std::vector<std::string>& names) = 0;
    virtual void getInputNames(std::vector<std::string>& names) = 0;
    // Whether a node without a lifetime limit is stopped at its first update.
    virtual bool isRemovedOnZeroLifetime() = 0;
    virtual void onScenePrep() {}
    virtual void onSceneBegin() {}
    virtual void onSceneEnd() {}
    // True: run by the physic updater, else by the non-physic one.
    virtual bool needsPhysicFrameMove() { return true; }

    // Both refuse a connection that is listed already.
    bool connectInput(EventNodeConnection* connection);
    bool connectOutput(EventNodeConnection* connection);
    bool disconnectInput(EventNodeConnection* connection);
    bool disconnectOutput(EventNodeConnection* connection);
    const std::vector<EventNodeConnection*>& getInputConnections() const { return inputs_; }
    const std::vector<EventNodeConnection*>& getOutputConnections() const { return outputs_; }
    EventNodeConnection* getInputConnection(unsigned index) const;
    EventNodeConnection* getOutputConnection(unsigned index) const;
    int getNumInputs();
    int getNumOutputs();

    // Queues the start through the updater when there is one; false when the flag is as asked already.
    bool setActive(bool active, SourceNodeInfo info);
    bool isActive() const { return active_; }
    void setDead(bool dead);
    bool getDead() const { return dead_ > 0; }

    Point3D getPosition();
    void setPosition(const Point3D& position);
    // Centred at the position, the scale its full sizes.
    AABB getBound();
    void setBound(const AABB& bound);

    // A node of the same type read back from this node's records: no connections, no scene, id -1.
    AbstractEventNode* clone();
    bool serialize(ByteWriter& writer);
    bool deserialize(ByteReader& reader);

    void scenePrep();
    void sceneBegin() { onSceneBegin(); }
    void sceneEnd();
    void processNodeFrameMove(AbstractEventNode* unused, SourceNodeInfo& info, const float& dt,
                              const ActuatorList& actuators);

    void addPendingComand(const ref_ptr<abstractNodeCmd>& command);
    void executeAllPendingComands(NodeSceneUpdater* updater, const ActuatorList& actuators);
    void clearAllPendingComands();

    // Appends every node below this one along output connections that bears the name, once per path.
    void getChildEventNodesByName(const std::string& name, std::vector<AbstractEventNode*>& result);
    void renderDebug(AbstractPrimitives* primitives, const RGBA_float& colour, const RGBA_float& activeColour);

    const std::string& getTypeName() const { return type_name_; }
    const std::string& getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    int32_t getID() const { return id_; }
    AbstractNodeBaseType getBaseNodeType() const { return base_type_; }
    EventNodeScene* getScene() const { return scene_; }
    void setScene(EventNodeScene* scene) { scene_ = scene; }
    NodeSceneUpdater* getSceneUpdater() const { return updater_; }
    void setSceneUpdater(NodeSceneUpdater* updater) { updater_ = updater; }
    float getLifetimeMax() const { return lifetime_max_; }
    void setLifetimeMax(float msecs) { lifetime_max_ = msecs; }
    float getLifetimeCurrent() const { return lifetime_current_; }
    void setLifeTimeCurrent(float msecs) { lifetime_current_ = msecs; }
    void setTimeMsecs(float msecs) { lifetime_current_ = msecs; }
    void* getUserData() const { return user_data_; }
    void setUserData(void* data) { user_data_ = data; }
    bool getDifferedFrameMove() const { return differed_frame_move_; }
    bool hasDifferedFrameMove() const { return differed_frame_move_; }
    void setDifferedFrameMove(bool differed) { differed_frame_move_ = differed; }
    bool getIsInCmdQueue() const { return in_cmd_queue_; }
    void setIsInCmdQueue(bool queued) { in_cmd_queue_ = queued; }
    bool getIsInUpdateList() const { return in_update_list_; }
    void setIsInUpdateList(bool listed) { in_update_list_ = listed; }
    size_t getPendingCommandCount() const { return pending_.size(); }
    bool getHightlightNode() const { return highlight_; }
    void setHightlightNode(bool highlight) { highlight_ = highlight; }
    bool getInitialActive() const { return initial_active_; }
    void setInitialActive(bool active) { initial_active_ = active; }

protected:
    friend class EventNodeScene;
    friend class NodeSceneUpdater;
    // Keeps the ids stored in the connections in step.
    void setID(int32_t id);
    void setBaseNodeType(AbstractNodeBaseType type) { base_type_ = type; }
    void setActiveFlag(bool active) { active_ = active; }
    // Events and triggers switch on through their scene's updater, which hands the node the registered actuators;
    // an active node, or one outside a scene, stays as it is.
    void activateThroughUpdater(SourceNodeInfo& info);
    matrix_t matrix_;

private:
    void collectChildrenByName(const std::string& name, std::vector<AbstractEventNode*>& result,
                               std::vector<AbstractEventNode*>& branch);

    std::vector<EventNodeConnection*> inputs_;
    std::vector<EventNodeConnection*> outputs_;
    int32_t dead_ = 0;
    bool active_ = false;
    EventNodeScene* scene_ = nullptr;
    float lifetime_max_ = 0.0f;
    float lifetime_current_ = 0.0f;
    void* user_data_ = nullptr;
    bool differed_frame_move_ = false;
    NodeSceneUpdater* updater_ = nullptr;
    AbstractNodeBaseType base_type_ = NODE_PLAIN;
    bool in_cmd_queue_ = false;
    bool in_update_list_ = false;
    std::vector<ref_ptr<abstractNodeCmd>> pending_;
    std::string type_name_;
    int32_t id_ = -1;
    bool highlight_ = false;
    std::string name_ = kDefaultName;
    bool initial_active_ = false;
};
