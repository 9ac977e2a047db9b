// Counts the signals that reach it; output i fires when the count equals
// entry i of the connection trigger counts. A positive reset count starts the
// count over once it is reached.
#pragma once

#include "Scene/LogicTriggers.h"

class TriggerCounter : public LogicTrigger {
public:
    static constexpr const char* kTypeName = "TriggerCounter";
    static constexpr const char* kCounterRecordName = "TR_COUNTER_ID";
    static constexpr int32_t kCounterRecordVersion = 1;
    static constexpr uint32_t kMaxEntries = 4096;

    TriggerCounter();

    AbstractEventNode* createInstance() override { return new TriggerCounter(); }
    void onRenderDebug(AbstractPrimitives* primitives, const RGBA_float& colour, const RGBA_float&) override {
        drawCross(primitives, colour);
    }
    void onStartFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) override;
    void onFrameMove(SourceNodeInfo& info, float dt, const ActuatorList& actuators) override;
    // A restart (kind 3) sets the count back to 0.
    void onEndFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) override;
    void onScenePrep() override { count_ = 0; }
    void onSceneBegin() override;
    void onSceneEnd() override { count_ = 0; }
    // The outputs fire only by count.
    void triggerConnections(TriggerActuatorHolder* holder) override { (void)holder; }
    bool onSerializeTrigger(ByteWriter& writer) override;
    // Cut, lying or oversized entry counts, or another version refused. A read counter is inactive with flags 4.
    bool onDeserializeTrigger(ByteReader& reader) override;
    int getDefaultFlags() override { return 1; }
    bool isFrameMoveUpdated() { return true; }

    int32_t getCount() const { return count_; }
    const int32_t& getResetCount() const { return reset_count_; }
    void setResetCount(const int32_t& count) { reset_count_ = count; }
    const std::vector<int32_t>& getConnectionTriggerCounts() const { return trigger_counts_; }
    void setConnectionTriggerCounts(const std::vector<int32_t>& counts) { trigger_counts_ = counts; }

private:
    int32_t count_ = 0;
    int32_t reset_count_ = 0;
    std::vector<int32_t> trigger_counts_;
};
