// An event node that posts an engine message with its text, the trigger that
// fired it and the actuator that caused the firing: once per activation, or
// every frame of its lifetime when it has one.
#pragma once

#include <string>

#include "Kernel/ref_ptr.h"
#include "Scene/AbstractEvent.h"
#include "Scene/GSMessage.h"
#include "Scene/TriggerActuator.h"

class AbstractTrigger;

class GamePlayMessage : public GSMessage {
public:
    explicit GamePlayMessage(const std::string& message) : message_(message) {}

    std::string message_;
    // Not owned; null when the sender was not fired by a trigger.
    AbstractTrigger* trigger_ = nullptr;
    ref_ptr<TriggerActuatorHolder> actuator_holder_;
    void* user_data_ = nullptr;
};

class EventGameplayMessage : public AbstractEvent {
public:
    static constexpr const char* kTypeName = "EventGameplayMessage";
    static constexpr const char* kMessageRecordName = "EVT_GAMEPLAY_MSG_ID";
    static constexpr int32_t kMessageRecordVersion = 2;
    static constexpr uint32_t kMaxMessageBytes = 4096;

    EventGameplayMessage() : AbstractEvent(kTypeName) {}
    explicit EventGameplayMessage(const std::string& message) : AbstractEvent(kTypeName), message_(message) {}

    AbstractEventNode* createInstance() override { return new EventGameplayMessage(); }
    void onReset() override {}
    void onStartFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) override;
    void onFrameMove(SourceNodeInfo& info, float dt, const ActuatorList& actuators) override;
    void onEndFrameMove(SourceNodeInfo&, const ActuatorList&) override {}
    void getOutputNames(std::vector<std::string>&) override {}
    void getInputNames(std::vector<std::string>& names) override { names.push_back("Trigger"); }
    bool onSerializeEvent(ByteWriter& writer) override;
    // Versions 1 (message) and 2 (message, position); another identifier, byte order or version, a cut or
    // overlong message or a position that is not a number are refused.
    bool onDeserializeEvent(ByteReader& reader) override;

    const std::string& getMessage() const { return message_; }
    void setMessage(const std::string& message) { message_ = message; }

private:
    void send(const SourceNodeInfo& info);

    std::string message_ = "NONE";
    // The source of the activation, kept for the messages of the following frames.
    SourceNodeInfo source_;
};
