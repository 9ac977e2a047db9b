// What the event node tests build the same way: a frame clock of a fixed step, an actuator standing where it
// is put, and holders for a set of such actuators as a trigger's actuator list.
#pragma once

#include <memory>
#include <vector>

#include "Kernel/ref_ptr.h"
#include "Scene/FrameClock.h"
#include "Scene/TriggerActuator.h"
#include "Scene/tests/PlacedActuator.h"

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

// An actuator of no size standing at the point.
class StandingActuator : public PlacedActuator {
public:
    explicit StandingActuator(const Point3D& at = Point3D(0, 0, 0),
                              ActuatorChannelFlags channel = ACTUATOR_CHANNEL_PLAYER)
        : PlacedActuator(at, channel, Point3D(0, 0, 0)) {}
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
