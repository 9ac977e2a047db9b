// A car on the yard's loop, anticlockwise seen from above, starting on the south straight heading east: the car
// the yard's sound runs drive, which also records itself as its pose and velocity and, played back, goes where a
// recording's samples put it.
#pragma once

#include <cmath>

#include "Kernel/matrix_t.h"
#include "EngineCore/events/ActuatorRecording.h"
#include "Scene/TriggerActuator.h"

namespace yard_sound {

class LoopCar : public TriggerActuator {
public:
    static constexpr float kSpeed = 8.0f;
    static float lapLength() { return 4.0f * (kSide + kCorner); }
    // Where the car is a distance along the loop from its start.
    void drive(float distance) {
        float d = std::fmod(distance, lapLength());
        const Point3D centres[4] = {Point3D(11, 0, -11), Point3D(11, 0, 11), Point3D(-11, 0, 11), Point3D(-11, 0, -11)};
        const Point3D starts[4] = {Point3D(-11, 0, -15), Point3D(15, 0, -11), Point3D(11, 0, 15), Point3D(-15, 0, 11)};
        const Point3D headings[4] = {Point3D(1, 0, 0), Point3D(0, 0, 1), Point3D(-1, 0, 0), Point3D(0, 0, -1)};
        for (int s = 0; s < 4; ++s) {
            if (d <= kSide) {
                place(starts[s] + headings[s] * d, headings[s]);
                return;
            }
            d -= kSide;
            if (d <= kCorner) {
                const float a = d / 4.0f;
                const Point3D from = (starts[s] + headings[s] * kSide) - centres[s];
                const Point3D next = headings[(s + 1) % 4];
                place(centres[s] + from * std::cos(a) + headings[s] * (4.0f * std::sin(a)),
                      headings[s] * std::cos(a) + next * std::sin(a));
                return;
            }
            d -= kCorner;
        }
    }
    // Upright, looking along its heading, moving along it at the car's speed.
    void place(const Point3D& at, const Point3D& heading) {
        const Point3D up(0, 1, 0);
        pose_.setForward(heading);
        pose_.setUpward(up);
        pose_.setSideways(up.cross(heading));
        pose_.setTrans(at + Point3D(0, 0.5f, 0));
        velocity_ = heading * kSpeed;
    }
    Point3D heading() const { return pose_.getForward(); }
    AABB getActuatorBounds() override { return AABB(pose_.getTrans(), 2.0f, 1.0f, 2.0f); }
    Point3D getActuatorPosition() override { return pose_.getTrans(); }
    void setActuatorMatrix(const matrix_t&) override {}
    void setActuatorForce(Point3D) override {}
    Point3D getActuatorLinVel() override { return velocity_; }
    void setActuatorLinVel(const Point3D&) override {}
    const matrix_t& getActuatorMatrix() override { return pose_; }
    void applyForceToActuator(const Point3D&) override {}
    void applyTorqueToActuator(const Point3D&) override {}
    bool isActuatorOnGround() override { return true; }
    bool grabActuatorSample(ByteWriter& writer, const float&, Settings&) override {
        actuator_sample::write(writer, pose_, velocity_);
        return true;
    }
    bool pushActuatorSample(ByteReader* readers, const int& count, const float& t, const float&, Settings&) override {
        return actuator_sample::blend(readers, count, t, pose_, velocity_);
    }

private:
    static constexpr float kSide = 22.0f;
    static constexpr float kCorner = 6.2831853f;  // a quarter of a circle of radius 4
    matrix_t pose_;
    Point3D velocity_{kSpeed, 0, 0};
};

}  // namespace yard_sound
