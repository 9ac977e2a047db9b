// Fires all its outputs, or one picked at random, each time it is activated;
// optionally only by chance, without repeating an output, and starting over
// once every output has fired.
#pragma once

#include "Scene/LogicTriggers.h"

class TriggerRand : public LogicTrigger {
public:
    static constexpr const char* kTypeName = "TriggerRand";
    static constexpr const char* kRandRecordName = "TR_COUNTER_ID";
    static constexpr int32_t kRandRecordVersion = 1;
    static constexpr int32_t kRandTrigger = 1;
    static constexpr int32_t kRandConnection = 2;
    static constexpr int32_t kRepeatConnections = 4;
    static constexpr int32_t kResetCounters = 8;

    TriggerRand();

    AbstractEventNode* createInstance() override { return new TriggerRand(); }
    void onRenderDebug(AbstractPrimitives* primitives, const RGBA_float& colour, const RGBA_float&) override {
        drawCross(primitives, colour);
    }
    void onStartFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) override;
    bool onSerializeTrigger(ByteWriter& writer) override;
    bool onDeserializeTrigger(ByteReader& reader) override;
    int getDefaultFlags() override { return 1; }
    bool isFrameMoveUpdated() { return false; }

    // Fires output i, or without repeats the lowest unused one in its place.
    void triggerConnection(uint32_t i);
    const std::vector<uint32_t>& getFiredList() const { return fired_; }

    bool getRandTrigger() const { return (behaviour_ & kRandTrigger) != 0; }
    void setRandTrigger(const bool& on) { setBit(kRandTrigger, on); }
    bool getRandConnection() const { return (behaviour_ & kRandConnection) != 0; }
    void setRandConnection(const bool& on) { setBit(kRandConnection, on); }
    bool getRepeatConnections() const { return (behaviour_ & kRepeatConnections) != 0; }
    void setRepeatConnections(const bool& on) { setBit(kRepeatConnections, on); }
    bool getResetCounters() const { return (behaviour_ & kResetCounters) != 0; }
    void setResetCounters(const bool& on) { setBit(kResetCounters, on); }

private:
    void setBit(int32_t bit, bool on) { behaviour_ = on ? (behaviour_ | bit) : (behaviour_ & ~bit); }

    // A new chooser fires every time, repeats allowed: the chance bit starts clear, never undefined.
    int32_t behaviour_ = kRepeatConnections;
    std::vector<uint32_t> fired_;
};
