// A running event module for the node tests: a fixed frame clock, actuators
// the tests place by hand, and a probe event that counts its starts and the
// holders it was started for.
#pragma once

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Scene/EventModule.h"
#include "Scene/EventNodeScene.h"
#include "Scene/FrameClock.h"
#include "Scene/TriggerActuator.h"
#include "EventNodeProbes.h"
#include "PlacedActuator.h"

class FixedFrameClock : public FrameClock {
public:
    FrameContext currentFrame() const override { return frame_; }
    FrameContext frame_;
};

// Counts the signals it receives, as they arrive, with the holder and kind of each.
class CountingEvent : public ProbeEvent {
public:
    AbstractEventNode* createInstance() override { return new CountingEvent(); }
    bool setInput(SourceNodeInfo& info, int input, float value, bool fromConnection) override {
        holders_.push_back(info.actuator_holder_);
        kinds_.push_back(info.source_kind_);
        values_.push_back(value);
        return ProbeEvent::setInput(info, input, value, fromConnection);
    }
    size_t signals() const { return holders_.size(); }
    std::vector<TriggerActuatorHolder*> holders_;
    std::vector<int32_t> kinds_;
    std::vector<float> values_;
};

class EventRig : public ::testing::Test {
protected:
    void SetUp() override {
        clock_.frame_.time_step_ms = 33.0f;
        FrameClock::install(&clock_);
        module_ = ref_ptr<EventModule>(new EventModule());
        module_->Init("");
    }
    void TearDown() override {
        actuators_.clear();
        module_ = nullptr;
        FrameClock::install(nullptr);
    }
    EventNodeScene& level() { return *module_->getScene(EventModule::SCENE_LEVEL); }
    template <class Node>
    Node* add(Node* node) {
        level().addNode(node, false);
        return node;
    }
    // A counting event fed by output 0 of the source.
    CountingEvent* listenTo(AbstractEventNode* source) {
        CountingEvent* event = add(new CountingEvent());
        level().connect(source, 0, event, 0);
        return event;
    }
    PlacedActuator* actuator(const Point3D& at, ActuatorChannelFlags channel = ACTUATOR_CHANNEL_PLAYER) {
        actuators_.push_back(std::make_unique<PlacedActuator>(at, channel));
        return actuators_.back().get();
    }
    void begin() {
        module_->prepAllScenes("Gameplay");
        module_->beginAllScenes("Gameplay");
    }
    void frame(int count = 1, float dt = 33.0f) {
        clock_.frame_.time_step_ms = dt;
        for (int i = 0; i < count; ++i) {
            module_->FrameMove(FrameClock::frame());
            module_->FrameMoveNoPhysic(FrameClock::frame());
        }
    }

    FixedFrameClock clock_;
    ref_ptr<EventModule> module_;
    std::vector<std::unique_ptr<PlacedActuator>> actuators_;
};

// A node written by the module and read back as a new one; null when it does not read.
inline AbstractEventNode* roundTrip(EventModule& module, AbstractEventNode* node) {
    ByteWriter writer;
    EventModule::serializeNode(writer, node);
    ByteReader reader(writer.getBuffer(), static_cast<uint32_t>(writer.getBufferSize()), false);
    return module.deserializeNode(reader);
}
