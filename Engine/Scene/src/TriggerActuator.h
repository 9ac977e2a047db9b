// What triggers react to and actuator events act on: an object with a place,
// a bounding box, a pose and a velocity that can be moved and pushed. The
// event module keeps one holder per actuator with copies of its data of the
// frame, handed to every node update.
#pragma once

#include "Core/Kernel/AABB.h"
#include "Core/Kernel/Point3D.h"
#include "Core/Kernel/Referenced.h"
#include "Core/Kernel/matrix_t.h"

class TriggerActuator {
public:
    virtual ~TriggerActuator() = default;
    virtual AABB getActuatorBounds() = 0;
    virtual Point3D getActuatorPosition() = 0;
    virtual void setActuatorMatrix(const matrix_t& matrix) = 0;
    virtual void setActuatorForce(Point3D force) = 0;
    virtual Point3D getActuatorLinVel() = 0;
    virtual void setActuatorLinVel(const Point3D& velocity) = 0;
    virtual const matrix_t& getActuatorMatrix() = 0;
    virtual void applyForceToActuator(const Point3D& force) = 0;
    virtual void applyTorqueToActuator(const Point3D& torque) = 0;
    virtual bool isActuatorOnGround() = 0;
};

class TriggerActuatorHolder : public Referenced {
public:
    explicit TriggerActuatorHolder(TriggerActuator* actuator) : actuator_(actuator) {}

    TriggerActuator* getActuator() const { return actuator_; }
    // The copies of the actuator's data, refreshed once a frame.
    AABB bounds_;
    matrix_t matrix_;
    Point3D position_;
    Point3D linear_velocity_;

private:
    TriggerActuator* actuator_;
};
