// A colour of four floats, red, green, blue and alpha, each 0 to 1; lines of text, chat messages and 2-D and 3-D
// drawing carry it. Default constructed it is (0, 0, 0, 0).
#pragma once

struct RGBA_float {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    RGBA_float() = default;
    RGBA_float(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}
    bool operator==(const RGBA_float&) const = default;
};
static_assert(sizeof(RGBA_float) == 16);
