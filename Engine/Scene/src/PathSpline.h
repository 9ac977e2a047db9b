// The spline both path kinds follow between their points, in the arithmetic
// their stored ways and times were measured with.
#pragma once

namespace path_spline {

// Cubic Hermite form of the uniform Catmull-Rom curve from p1 (t = 0) to p2 (t = 1).
inline float catmullRom(float p0, float p1, float p2, float p3, float t) {
    const float m1 = (p2 - p0) * 0.5f;
    const float m2 = (p3 - p1) * 0.5f;
    const float d = p1 - p2;
    const float a = d + (d + m1) + m2;
    return p1 + ((a * t - (a + (d + m1))) * t + m1) * t;
}

}  // namespace path_spline
