/*
 * Posts a message when the event is activated and stores the event's text and position as a
 * versioned record. Without a lifetime the event sends on its start frame and switches itself off;
 * with one it sends from each frame move, using the source remembered at the start.
 */
#include "Scene/EventGameplayMessage.h"

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Scene/AbstractTrigger.h"
#include "Scene/EventRecordChecks.h"
#include "Scene/MessageEngine.h"

void EventGameplayMessage::send(const SourceNodeInfo& info) {
    // Without a message engine nothing is allocated and the activation passes silently.
    MessageEngine* messages = msgAccess();
    if (!messages) return;
    auto* message = new GamePlayMessage(message_);
    message->user_data_ = getUserData();
    message->actuator_holder_ = ref_ptr<TriggerActuatorHolder>(info.actuator_holder_);
    // The cast gives null when the source node is not a trigger, so receivers have to test the
    // pointer.
    message->trigger_ = dynamic_cast<AbstractTrigger*>(info.source_node_);
    messages->sendMessage(message, true);
}

void EventGameplayMessage::onStartFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) {
    (void)actuators;
    source_ = info;
    // With a lifetime the first message is left to onFrameMove, so the start does not send an
    // extra one.
    if (getLifetimeMax() > 0.0f) return;
    send(info);
    setActiveFlag(false);
}

void EventGameplayMessage::onFrameMove(SourceNodeInfo& info, float dt, const ActuatorList& actuators) {
    (void)info;
    (void)dt;
    (void)actuators;
    if (getLifetimeMax() > 0.0f) send(source_);
}

bool EventGameplayMessage::onSerializeEvent(ByteWriter& writer) {
    writer.writeBufferValidate(kMessageRecordName, kMessageRecordVersion);
    writer.writeString(message_);
    writer.writePoint3D(getPosition());
    return true;
}

bool EventGameplayMessage::onDeserializeEvent(ByteReader& reader) {
    int32_t version = 0;
    if (!event_records::readHeaderAnyVersion(reader, kMessageRecordName, version))
        return event_records::refuse(kTypeName, "not a gameplay message record");
    if (version < 1 || version > kMessageRecordVersion)
        return event_records::refuse(kTypeName, "a gameplay message record of another version");
    std::string message;
    if (!event_records::readBoundedString(reader, kMaxMessageBytes, message))
        return event_records::refuse(kTypeName, "its message is cut or too long");
    Point3D position;
    // A version 1 record ends after the text, so the node keeps the position it has.
    if (version >= 2) {
        if (!reader.readPoint3D(position)) return event_records::refuse(kTypeName, "cut short");
        if (!event_records::finite(position)) return event_records::refuse(kTypeName, "its position is not a number");
        setPosition(position);
    }
    // Members change only after the last check, so a refused record leaves text and position as
    // they were.
    message_ = message;
    return true;
}
