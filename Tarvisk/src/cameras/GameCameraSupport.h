// What the game's cameras share: the damped shake springs, the one random
// generator of the camera shakes, the terrain point below a camera and the
// frame time.
#pragma once

#include <cmath>
#include <cstdint>

#include "Kernel/Point3D.h"

namespace GameCamera {
// base^exponent, worked out again only when either changes: frames mostly
// repeat the frame time, so the per-frame blends need no power each frame.
class CachedPow {
public:
    // In the header: the chase view asks every frame, and a call into another unit costs more than the test.
    float operator()(float base, float exponent) {
        if (base != base_ || exponent != exponent_) {
            base_ = base;
            exponent_ = exponent;
            value_ = std::pow(base, exponent);
        }
        return value_;
    }

private:
    float base_ = 0.0f;
    float exponent_ = 0.0f;
    float value_ = 1.0f;
};

// cos and sin of an angle (radians), worked out again only when it changes:
// the chase view's yaw and turn step mostly repeat from frame to frame.
class CachedTurn {
public:
    void set(float angle) {
        if (angle == angle_) return;
        angle_ = angle;
        cos_ = std::cos(angle);
        sin_ = std::sin(angle);
    }
    float cos() const { return cos_; }
    float sin() const { return sin_; }

private:
    float angle_ = 0.0f;
    float cos_ = 1.0f;
    float sin_ = 0.0f;
};

// A shake that swings back: offset += velocity * dt; the velocity is pulled
// back by stiffness and halves every 1/30 s.
struct ShakeSpring {
    Point3D offset{0.0f, 0.0f, 0.0f};
    Point3D velocity{0.0f, 0.0f, 0.0f};
    float stiffness = 600.0f;

    // One step of dt seconds; the new offset.
    const Point3D& step(float dt);
    // The same with the damping 0.5^(30 dt) already worked out.
    const Point3D& step(float dt, float damping);
    // The velocity is replaced by the direction (normalised, zero stays zero) times the impulse.
    void kick(const Point3D& direction, float impulse);
    // No offset and no velocity: a step would leave both at zero and return zero.
    bool atRest() const { return offset.isZero() && velocity.isZero(); }
};

constexpr float kEyeShakeStiffness = 600.0f;
constexpr float kTargetShakeStiffness = 670.0f;
constexpr float kShakeDampingBase = 0.5f;
// Frames longer than this count as this long in the exponential blends (ms).
constexpr float kLongestBlendFrameMs = 320.0f;

// The program-wide shake generator: state *= 16807 (32-bit wrap), the low
// 31 bits over 2^31 mapped into [min, max).
float random(float min, float max);
// Puts the generator back to its start value, for tests.
void resetRandom();
uint32_t randomState();

// The point with its height replaced by the current terrain's height under
// it; unchanged without a terrain.
Point3D groundBelow(const Point3D& point);
// The current terrain's height at (x, z); false without a terrain.
bool terrainHeight(float x, float z, float& height);
// The engine's frame time in milliseconds; 0 without an engine.
float frameTimeMs();
// The closest shape hit of the physics straight along the direction; false
// without physics or a hit.
bool closestShape(const Point3D& origin, const Point3D& direction, float length, Point3D& hit);

// How far back along its sight line the ground ray of an eye set on a sight ray's hit starts.
constexpr float kFaceGap = 0.01f;
// The start of the ground ray the height above an eye. An eye a sight ray set on a face lies on it only up to
// rounding: a ray straight down from above it would start inside a wall as often as not and answer where it
// starts, lifting the eye the ray's whole height. Such an eye's ray starts a hair back toward the target.
inline Point3D groundRayStart(const Point3D& eye, float height, bool onFace, const Point3D& sightUnit) {
    const Point3D from = onFace ? eye - sightUnit * kFaceGap : eye;
    return Point3D(from.x, from.y + height, from.z);
}

// How near an eye may come to another car or the scenery: the cameras' near distance, so that what stands
// before the eye is drawn from outside.
constexpr float kEyeClearance = 0.3f;
// A sphere cast from the target to the eye: the eye comes toward the target until a sphere of the radius round
// it touches no shape but those the sphere touches at the target already (the followed car, its turret and
// pieces). A target inside the scenery, or no physics, leaves the eye where it is. True when the eye moved.
bool keepEyeClear(const Point3D& target, Point3D& eye, float radius = kEyeClearance);
}  // namespace GameCamera
