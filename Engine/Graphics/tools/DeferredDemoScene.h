// The scene of the headless deferred demonstration, shared by the program
// and by the check that renders its floor from the light formulas.
#pragma once

#include "Kernel/Point3D.h"

namespace deferred_demo {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// Vertical field of view in degrees.
constexpr float kFieldOfView = 60.0f;
constexpr float kNear = 1.0f;
constexpr float kFar = 200.0f;
// Texels per side of one sun cascade.
constexpr int kShadowMapResolution = 1024;

struct Box {
    Point3D min, max, albedo;
};
// The floor's top face is the plane y = 0; its albedo is the first box's.
// The sun cascades end 16, 80 and 256 units along the view: the small box
// and the car-sized one near the camera throw their shadows into the first,
// the two middle boxes into the second and the far wall into the third.
inline const Box kBoxes[] = {
    {Point3D(-120, -1, -120), Point3D(120, 0, 120), Point3D(0.8f, 0.8f, 0.8f)},
    {Point3D(-7, 0, -3), Point3D(-3, 4, 1), Point3D(0.9f, 0.35f, 0.2f)},
    {Point3D(3, 0, -2), Point3D(6, 3, 1), Point3D(0.2f, 0.5f, 0.9f)},
    {Point3D(-26, 0, -86), Point3D(-6, 14, -82), Point3D(0.3f, 0.7f, 0.3f)},
    {Point3D(-9, 0, 6), Point3D(-7, 2, 8), Point3D(0.85f, 0.75f, 0.3f)},
    {Point3D(-1, 0, 4.5f), Point3D(3, 1.5f, 6.5f), Point3D(0.6f, 0.25f, 0.55f)},
};
constexpr int kNumBoxes = 6;
// The car-sized box: its shadow falls on the floor in front of it, towards the camera.
constexpr int kCarBox = 5;

struct Point {
    Point3D position;
    float radius;
    Point3D colour;
};
inline const Point kPointLights[] = {
    {Point3D(-2.0f, 2.5f, 4.0f), 9.0f, Point3D(1.0f, 0.75f, 0.4f)},
    {Point3D(5.5f, 2.0f, 4.5f), 7.0f, Point3D(0.3f, 0.6f, 1.0f)},
};

inline const Point3D kEye(0.0f, 11.0f, 16.0f);
inline const Point3D kLookAt(0.0f, 0.0f, -6.0f);
// The way the sunlight travels (not yet normalised) and its colour; the
// sun's shadow follows the same direction.
inline const Point3D kSunTravel(0.3f, -0.8f, 0.2f);
inline const Point3D kSunColour(0.3f, 0.3f, 0.28f);
inline const Point3D kFogColour(0.55f, 0.6f, 0.7f);
constexpr float kFogDensity = 0.02f;
// View depth where the fog begins, and the most it covers.
constexpr float kFogStart = 10.0f;
constexpr float kFogMax = 0.6f;

}  // namespace deferred_demo
