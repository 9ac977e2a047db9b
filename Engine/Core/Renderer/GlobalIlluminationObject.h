// The lighting of one point of the world: its position and the light terms
// the terrain estimates for it. Users read and write the members directly.
#pragma once

#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"

class GlobalIlluminationObject {
public:
    GlobalIlluminationObject()
        : position_(0.f, 0.f, 0.f),
          color_(0.f, 0.f, 0.f, 0.f),
          horizon_visibility_(1.0f),
          shadow_(1.0f),
          direct_light_(0.5f),
          keep_visibility_(false) {}

    Point3D position_;
    Point4D color_;
    float horizon_visibility_;
    float shadow_;
    // Shadow times the cosine between the terrain normal and the light.
    float direct_light_;
    Point4D data_;
    // With it set, a horizon visibility other than 1 is kept instead of sampled again.
    bool keep_visibility_;
};
