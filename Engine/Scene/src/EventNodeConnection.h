// A directed connection of the event node graph: it carries a float signal
// from an output port of one node to an input port of another. The scene that
// lists it owns it; nodes only point at it.
#pragma once

#include <cstdint>

#include "Scene/SourceNodeInfo.h"

class AbstractEventNode;
class ByteReader;
class ByteWriter;

class EventNodeConnection {
public:
    static constexpr const char* kRecordName = "EVT_NODE_CONNECT_ID";
    static constexpr int32_t kRecordVersion = 1;

    EventNodeConnection() = default;
    EventNodeConnection(AbstractEventNode* source, AbstractEventNode* target)
        : source_node_(source), target_node_(target) {}

    // Synchronous: the target's input gets the source's output value, unless the connection or the target is dead.
    void sendSignal(SourceNodeInfo& info);
    // Same ids and ports; pointers and dead counters are not compared.
    bool equals(const EventNodeConnection& other) const;
    // Same ids, ports and node pointers, alive.
    EventNodeConnection* clone() const;
    void setDead(bool dead);
    bool getDead() const { return dead_ > 0; }
    int32_t getDeadCounter() const { return dead_; }
    void setDeadCounter(int32_t counter) { dead_ = counter < 0 ? 0 : counter; }
    // Both node pointers null; ids and ports stay.
    void invalidate() {
        source_node_ = nullptr;
        target_node_ = nullptr;
    }
    bool serialize(ByteWriter& writer) const;
    bool deserialize(ByteReader& reader);

    int32_t getSourceID() const { return source_id_; }
    void setSourceID(int32_t id) { source_id_ = id; }
    int32_t getSourceOutput() const { return source_output_; }
    void setSourceOutput(int32_t output) { source_output_ = output; }
    AbstractEventNode* getSourceNode() const { return source_node_; }
    void setSourceNode(AbstractEventNode* node) { source_node_ = node; }
    int32_t getTargetID() const { return target_id_; }
    void setTargetID(int32_t id) { target_id_ = id; }
    int32_t getTargetInput() const { return target_input_; }
    void setTargetInput(int32_t input) { target_input_ = input; }
    AbstractEventNode* getTargetNode() const { return target_node_; }
    void setTargetNode(AbstractEventNode* node) { target_node_ = node; }

private:
    int32_t source_id_ = 0;
    int32_t source_output_ = 0;
    AbstractEventNode* source_node_ = nullptr;
    int32_t target_id_ = 0;
    int32_t target_input_ = 0;
    AbstractEventNode* target_node_ = nullptr;
    int32_t dead_ = 0;
};
