// What the event node tests build the same way: a frame clock of a fixed step, an actuator standing where it
// is put, and holders for a set of such actuators as a trigger's actuator list.
#pragma once

#include <memory>
#include <vector>

#include "Core/Kernel/ref_ptr.h"
#include "Scene/src/FrameClock.h"
#include "Scene/src/TriggerActuator.h"

namespace event_test {

class FixedClock : public FrameClock {
public:
    explicit FixedClock(float stepMs = 100.0f) : step_ms(stepMs) {}
    FrameContext currentFrame() const override {
        FrameContext f;
        f.time_step_ms = step_ms;
        return f;
    }
    float step_ms;
};

class StandingActuator : public TriggerActuator {
public:
    explicit StandingActuator(const Point3D& at, ActuatorChannelFlags channel = ACTUATOR_CHANNEL_PLAYER)
        : TriggerActuator(channel) {
        pose_.setTrans(at);
    }
    AABB getActuatorBounds() override { return AABB(pose_.getTrans(), pose_.getTrans()); }
    Point3D getActuatorPosition() override { return pose_.getTrans(); }
    void setActuatorMatrix(const matrix_t&) override {}
    void setActuatorForce(Point3D) override {}
    Point3D getActuatorLinVel() override { return Point3D(0, 0, 0); }
    void setActuatorLinVel(const Point3D&) override {}
    const matrix_t& getActuatorMatrix() override { return pose_; }
    void applyForceToActuator(const Point3D&) override {}
    void applyTorqueToActuator(const Point3D&) override {}
    bool isActuatorOnGround() override { return true; }
    matrix_t pose_;
};

// Actuators standing at places, each in a holder refreshed to where it stands; list() is what a node is given.
class StandingActuators {
public:
    void add(const Point3D& at) {
        actuators_.push_back(std::make_unique<StandingActuator>(at));
        holders_.push_back(ref_ptr<TriggerActuatorHolder>(new TriggerActuatorHolder(actuators_.back().get())));
        holders_.back()->refresh();
        list_.push_back(holders_.back().get());
    }
    const std::vector<TriggerActuatorHolder*>& list() const { return list_; }

private:
    std::vector<std::unique_ptr<StandingActuator>> actuators_;
    std::vector<ref_ptr<TriggerActuatorHolder>> holders_;
    std::vector<TriggerActuatorHolder*> list_;
};

}  // namespace event_test
