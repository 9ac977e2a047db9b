// One record of the particle engine's ring. The engine hands records out
// zero-filled with their updater set; the updater fills the rest, and the
// engine ages them and ends them once their age reaches their lifetime.
#pragma once

#include <cstdint>

#include "Kernel/Point3D.h"

class AbstractParticleUpdaterOld;

struct Particle {
    float color[4];  // red, green, blue, alpha
    Point3D start;   // free per updater: start position, sizes or an offset
    Point3D position;
    Point3D velocity;   // units per second
    Point3D direction;  // axis of the stretched and velocity-plane quads
    float rotation;     // degrees
    float size;         // half size (half length when stretched)
    float width;        // half width when stretched
    float lifetime;     // milliseconds
    float age;          // milliseconds
    float value;
    int32_t frame;  // texture atlas cell
    int32_t kind;
    void* user_data;                      // not owned
    AbstractParticleUpdaterOld* updater;  // null while the record is free
};

// What one particle becomes in the vertex buffer: four of these, 44 bytes each.
struct ParticleVertex {
    float position[3];
    float corner[2];
    float uv[2];
    float color[4];
};
static_assert(sizeof(ParticleVertex) == 44, "a particle vertex is eleven floats");
