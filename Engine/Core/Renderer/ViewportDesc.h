#pragma once

// A viewport as fractions of the back buffer, with its depth range.
struct ViewportDesc {
    float x;
    float y;
    float width;
    float height;
    float min_depth;
    float max_depth;
};
