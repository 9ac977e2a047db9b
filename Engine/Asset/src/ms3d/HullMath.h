#pragma once

// The small float-triple arithmetic of the convex hull builder. The builder is self-contained on purpose: it runs
// on raw point arrays during collision cooking and needs none of the engine's maths types.

#include <cmath>
#include <cstdio>

struct HullVec {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

inline HullVec operator+(const HullVec& a, const HullVec& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline HullVec operator-(const HullVec& a, const HullVec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline HullVec operator-(const HullVec& a) { return {-a.x, -a.y, -a.z}; }
inline HullVec operator*(const HullVec& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float dot(const HullVec& a, const HullVec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline HullVec cross(const HullVec& a, const HullVec& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float magnitude(const HullVec& a) { return std::sqrt(dot(a, a)); }
inline bool isZero(const HullVec& a) { return a.x == 0.0f && a.y == 0.0f && a.z == 0.0f; }

// A zero vector cannot be made unit; the builder says so on the console and goes on with a stand-in length, so
// the result stays the zero vector.
inline HullVec normalizeHullVec(const HullVec& a) {
    constexpr float kZeroVectorLength = 0.1f;
    float d = magnitude(a);
    if (d == 0.0f) {
        std::fputs("Cant normalize ZERO vector\n", stdout);
        d = kZeroVectorLength;
    }
    return a * (1.0f / d);
}

// Unit normal of the triangle a, b, c by the right-hand rule; a triangle without area gets +x.
inline HullVec hullTriangleNormal(const HullVec& a, const HullVec& b, const HullVec& c) {
    HullVec cp = cross(b - a, c - b);
    float m = magnitude(cp);
    if (m == 0.0f) {
        return {1.0f, 0.0f, 0.0f};
    }
    return cp * (1.0f / m);
}

// A point x lies on the plane when dot(normal, x) + offset = 0; normals point out of the solid.
struct HullPlane {
    HullVec normal;
    float offset = 0.0f;

    float distance(const HullVec& p) const { return dot(normal, p) + offset; }
    bool operator==(const HullPlane& o) const {
        return normal.x == o.normal.x && normal.y == o.normal.y && normal.z == o.normal.z && offset == o.offset;
    }
};

// Two directions closer than this are treated as one when planes are merged and compared.
constexpr float kHullMinAdjacentAngleDegrees = 3.0f;
constexpr float kHullDegreesToRadians = 3.14159265358979f / 180.0f;

inline float hullNearlyParallelCosine() { return std::cos(kHullMinAdjacentAngleDegrees * kHullDegreesToRadians); }
