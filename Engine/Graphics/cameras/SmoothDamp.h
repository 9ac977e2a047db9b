// The critically damped follow several cameras share: one step moves a value
// toward its goal with a velocity of its own, so the approach eases in and
// out and never overshoots. k = dt * 3.75 / smoothTime; at k >= 1 the value
// lands on the goal at rest. dt and smoothTime share one unit (milliseconds
// in the game's callers).
#pragma once

#include "Kernel/Point3D.h"

void smoothDampPoint3D(Point3D& position, const Point3D& target, Point3D& velocity, float smoothTime, float dt);
void smoothDampFloat(float& position, float target, float& velocity, float smoothTime, float dt);
