// What the audio module draws for people: the volume display, the list of switched-off
// managers and the particle sound circles. The renderer sits above this library, so the
// engine that owns both installs an implementation; without one nothing is drawn.
#pragma once

#include <string>

#include "Kernel/Point3D.h"

namespace sound {
struct DrawColour {
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
};

class AudioDebugDraw {
public:
    virtual ~AudioDebugDraw() = default;
    // The configured resolution of the game's screen, in pixels.
    virtual void getScreenSize(int& width, int& height) const = 0;
    // Screen text at (x, y) in pixels; an empty font name takes the renderer's default.
    virtual void drawText2D(int x, int y, const std::string& text, int size, const DrawColour& colour,
                            const std::string& font) = 0;
    // A circle in the world, in the plane of sideways and forward, around centre.
    virtual void drawCircle(const Point3D& centre, float radius, int segments, const Point3D& up,
                            const Point3D& forward, const Point3D& sideways, const DrawColour& colour) = 0;
};
}  // namespace sound
