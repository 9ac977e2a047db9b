// Two floats, for texture coordinates, screen positions and 2D settings values.
#pragma once

struct Point2D {
    float x = 0.0f;
    float y = 0.0f;

    Point2D() = default;
    Point2D(float px, float py) : x(px), y(py) {}
};
static_assert(sizeof(Point2D) == 8);
