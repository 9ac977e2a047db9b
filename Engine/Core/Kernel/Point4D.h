// Four floats: a homogeneous point, a quaternion (x, y, z vector part, w scalar)
// or a plane equation (unit normal and distance term).
#pragma once

#include <iosfwd>

struct Point4D {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    Point4D() = default;
    Point4D(float px, float py, float pz, float pw) : x(px), y(py), z(pz), w(pw) {}

    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
    float* ptr() { return &x; }
    const float* ptr() const { return &x; }
};
static_assert(sizeof(Point4D) == 16);

// Debug form of a quaternion: " [ x | y | z | w ] ".
std::ostream& operator<<(std::ostream& os, const Point4D& q);
