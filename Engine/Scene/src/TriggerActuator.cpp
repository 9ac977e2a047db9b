/*
 * Ties an actuator's registration to its lifetime and copies its state into holders. Triggers read
 * those copies, so a holder must be refreshed before its data is tested.
 */
#include "Scene/TriggerActuator.h"

#include <cstring>

#include "Scene/EventModule.h"

// The derived part does not exist yet here, nor any more in the destructor, so registering must
// not call the pure virtual getters.
TriggerActuator::TriggerActuator(ActuatorChannelFlags channel) : channel_(channel) { registerActuator(); }

TriggerActuator::~TriggerActuator() { unregisterActuator(); }

bool TriggerActuator::grabActuatorSample(ByteWriter&, const float&, Settings&) { return false; }

bool TriggerActuator::pushActuatorSample(ByteReader*, const int&, const float&, const float&, Settings&) {
    return false;
}

void TriggerActuator::registerActuator() {
    if (EventModule* module = EventModule::getInstance()) module->registerTriggerActuator(this);
}

void TriggerActuator::unregisterActuator() {
    if (EventModule* module = EventModule::getInstance()) module->unregisterTriggerActuator(this);
}

void TriggerActuator::setFixedSpawnPose(const matrix_t* pose) {
    if (pose) {
        spawn_pose_ = *pose;
    } else {
        std::memset(spawn_pose_.m, 0, sizeof(spawn_pose_.m));
    }
}

TriggerActuatorHolder::TriggerActuatorHolder() {
    EventModule* module = EventModule::getInstance();
    actuator_ = module ? module->getDummyActuator() : nullptr;
}

void TriggerActuatorHolder::refresh() {
    // Without an actuator the copies keep their former values.
    if (!actuator_) return;
    bounds_ = actuator_->getActuatorBounds();
    matrix_ = actuator_->getActuatorMatrix();
    position_ = actuator_->getActuatorPosition();
    linear_velocity_ = actuator_->getActuatorLinVel();
}

AABB DummyActuator::getActuatorBounds() {
    const Point3D far = getActuatorPosition();
    // A box of no size: a trigger box whose upper corner lies below kFar fails the upper test of
    // holds().
    return AABB(far, far);
}

const matrix_t& DummyActuator::getActuatorMatrix() {
    matrix_.identity();
    matrix_.setTrans(getActuatorPosition());
    return matrix_;
}
