// The value that travels with every signal and per-frame call of the event
// node graph: who sent it, for which actuator, and what kind of call it is.
#pragma once

#include <cstdint>

class AbstractEventNode;
class TriggerActuatorHolder;

struct SourceNodeInfo {
    enum SourceKind : int32_t {
        // A direct activation, or a signal a node sends by its own logic.
        KIND_DIRECT = 0,
        // A per-frame call of a scene updater.
        KIND_UPDATER = 1,
        // A trigger firing all its output connections.
        KIND_TRIGGER = 2,
        // Nodes that test it restart their state.
        KIND_RESTART = 3,
    };

    SourceNodeInfo() = default;
    SourceNodeInfo(AbstractEventNode* source, TriggerActuatorHolder* holder, bool fromTrigger, int32_t kind)
        : source_node_(source), actuator_holder_(holder), from_trigger_(fromTrigger), source_kind_(kind) {}

    AbstractEventNode* source_node_ = nullptr;
    TriggerActuatorHolder* actuator_holder_ = nullptr;
    bool from_trigger_ = false;
    int32_t source_kind_ = KIND_DIRECT;
};
