// A colour of four floats, red, green, blue and alpha, each 0 to 1.
#pragma once

struct RGBA_float {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    RGBA_float() = default;
    RGBA_float(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}
    bool operator==(const RGBA_float& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};
static_assert(sizeof(RGBA_float) == 16);
