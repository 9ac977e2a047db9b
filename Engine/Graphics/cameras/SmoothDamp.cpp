#include "Graphics/cameras/SmoothDamp.h"

namespace {
constexpr float kStiffness = 3.75f;

// One component; both updates read the old position and velocity.
void step(float& position, float target, float& velocity, float k) {
    const float p = position, v = velocity;
    position = p + v * k;
    velocity = v + (target - p - 2.0f * v) * k;
}
}  // namespace

void smoothDampFloat(float& position, float target, float& velocity, float smoothTime, float dt) {
    const float k = dt * kStiffness / smoothTime;
    // A zero smooth time gives an infinite or undefined k: the goal is taken.
    if (!(k < 1.0f)) {
        position = target;
        velocity = 0.0f;
        return;
    }
    step(position, target, velocity, k);
}

void smoothDampPoint3D(Point3D& position, const Point3D& target, Point3D& velocity, float smoothTime, float dt) {
    const float k = dt * kStiffness / smoothTime;
    if (!(k < 1.0f)) {
        position = target;
        velocity = Point3D(0.0f, 0.0f, 0.0f);
        return;
    }
    step(position.x, target.x, velocity.x, k);
    step(position.y, target.y, velocity.y, k);
    step(position.z, target.z, velocity.z, k);
}
