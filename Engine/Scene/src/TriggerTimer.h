// Fires its outputs once for every registered actuator at a fixed interval
// while active, for a limited duration or, with a duration of 0 or below,
// without end.
#pragma once

#include "Scene/LogicTriggers.h"

class TriggerTimer : public LogicTrigger {
public:
    static constexpr const char* kTypeName = "TriggerTimer";
    static constexpr const char* kTimerRecordName = "TR_TIMER_ID";
    static constexpr int32_t kTimerRecordVersion = 3;

    TriggerTimer();
    TriggerTimer(const Point3D& position, float timeStep);

    AbstractEventNode* createInstance() override { return new TriggerTimer(); }
    void onRenderDebug(AbstractPrimitives* primitives, const RGBA_float& colour, const RGBA_float&) override;
    void onStartFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) override;
    void onFrameMove(SourceNodeInfo& info, float dt, const ActuatorList& actuators) override;
    void onEndFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) override;
    void onScenePrep() override { stop(); }
    void onSceneBegin() override;
    void onSceneEnd() override { stop(); }
    // The timer fires through the base's firing directly.
    void triggerConnections(TriggerActuatorHolder* holder) override { (void)holder; }
    bool onSerializeTrigger(ByteWriter& writer) override;
    // Versions 1 to 3; cut, values that are not numbers, or another version refused.
    bool onDeserializeTrigger(ByteReader& reader) override;
    int getDefaultFlags() override { return 1; }
    bool isFrameMoveUpdated() { return true; }

    float getTimeStep() const { return time_step_; }
    void setTimeStep(float ms) { time_step_ = ms; }
    float getTimerDuration() const { return duration_; }
    void setTimerDuration(float ms) { duration_ = ms; }
    bool getTriggerConnectionsInitial() const { return fire_initial_; }
    void setTriggerConnectionsInitial(bool on) { fire_initial_ = on; }
    float getRemaining() const { return remaining_; }

private:
    void stop() {
        remaining_ = -1.0f;
        elapsed_ = 0.0f;
    }
    void fireForAll(const ActuatorList& actuators);

    float time_step_ = 0.0f;
    float elapsed_ = 0.0f;
    float duration_ = -1000.0f;
    float remaining_ = -1.0f;
    bool fire_initial_ = false;
};
