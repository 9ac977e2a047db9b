// The uniform Catmull-Rom formula the event nodes share: p1 at t = 0, p2 at
// t = 1, tangents half the difference of the neighbours.
#pragma once

template <class T>
T catmullRom(const T& p0, const T& p1, const T& p2, const T& p3, float t) {
    const T m1 = (p2 - p0) * 0.5f;
    const T m2 = (p3 - p1) * 0.5f;
    const float t2 = t * t;
    const float t3 = t2 * t;
    return p1 + m1 * t + ((p2 - p1) * 3.0f - m1 * 2.0f - m2) * t2 + ((p1 - p2) * 2.0f + m1 + m2) * t3;
}
