// An actuator that stands where it is put, in a box of the size it is given (a car's by default), and notes
// what the event graph asks of it. The event node tests, the trigger benchmark and the headless event-scene
// programs all drive their triggers with it.
#pragma once

#include <vector>

#include "Scene/TriggerActuator.h"

class PlacedActuator : public TriggerActuator {
public:
    // A car of 2 x 1 x 4.
    static Point3D carSize() { return Point3D(2.0f, 1.0f, 4.0f); }

    explicit PlacedActuator(const Point3D& at = Point3D(0, 0, 0),
                            ActuatorChannelFlags channel = ACTUATOR_CHANNEL_PLAYER, const Point3D& size = carSize())
        : TriggerActuator(channel), size_(size) {
        place(at);
    }
    // Stands at the point, keeping its size.
    void place(const Point3D& at) { place(at, size_); }
    void place(const Point3D& at, const Point3D& size) {
        size_ = size;
        pose_.setTrans(at);
        bounds_ = AABB(at, size.x, size.y, size.z);
    }

    AABB getActuatorBounds() override { return bounds_; }
    Point3D getActuatorPosition() override { return pose_.getTrans(); }
    void setActuatorMatrix(const matrix_t& m) override { placed_.push_back(m); }
    void setActuatorForce(Point3D f) override { forces_.push_back(f); }
    Point3D getActuatorLinVel() override { return velocity_; }
    void setActuatorLinVel(const Point3D& v) override { velocities_.push_back(v); }
    const matrix_t& getActuatorMatrix() override { return pose_; }
    void applyForceToActuator(const Point3D&) override {}
    void applyTorqueToActuator(const Point3D&) override {}
    bool isActuatorOnGround() override { return on_ground_; }

    matrix_t pose_;
    AABB bounds_;
    Point3D size_;
    Point3D velocity_{0, 0, 0};
    bool on_ground_ = true;
    // What the graph asked, in order.
    std::vector<Point3D> forces_;
    std::vector<Point3D> velocities_;
    std::vector<matrix_t> placed_;
};
