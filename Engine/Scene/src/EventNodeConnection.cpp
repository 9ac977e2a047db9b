/*
 * Pulls a float from the source node's output port and pushes it into the target's input port
 * within one call, and stores the link as ids and ports. Node pointers are not part of the record,
 * so a newly made connection read from bytes carries no signal until its scene has resolved the
 * ids.
 */
#include "Scene/EventNodeConnection.h"

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Scene/AbstractEventNode.h"

void EventNodeConnection::sendSignal(SourceNodeInfo& info) {
    if (dead_ != 0) return;
    // The ends are null after invalidate, so a connection that is still listed simply falls
    // silent.
    if (!target_node_ || !source_node_ || target_node_->getDead()) return;
    const float value = source_node_->getOutput(info, source_output_);
    target_node_->setInput(info, target_input_, value, true);
}

bool EventNodeConnection::equals(const EventNodeConnection& other) const {
    return source_id_ == other.source_id_ && source_output_ == other.source_output_ && target_id_ == other.target_id_ &&
           target_input_ == other.target_input_;
}

EventNodeConnection* EventNodeConnection::clone() const {
    EventNodeConnection* copy = new EventNodeConnection(*this);
    copy->dead_ = 0;
    return copy;
}

// Deaths are counted: two setDead(true) calls need two setDead(false) calls before signals pass
// again, and the count stops at 0.
void EventNodeConnection::setDead(bool dead) {
    if (dead)
        ++dead_;
    else if (dead_ > 0)
        --dead_;
}

bool EventNodeConnection::serialize(ByteWriter& writer) const {
    writer.writeBufferValidate(kRecordName, kRecordVersion);
    writer.writeInt(source_id_);
    writer.writeInt(source_output_);
    writer.writeInt(target_id_);
    writer.writeInt(target_input_);
    return true;
}

bool EventNodeConnection::deserialize(ByteReader& reader) {
    if (reader.validateBuffer(kRecordName, kRecordVersion) != HEADER_VALID) return false;
    return reader.readInt(source_id_) && reader.readInt(source_output_) && reader.readInt(target_id_) &&
           reader.readInt(target_input_);
}
