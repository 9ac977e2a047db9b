// The vertices of the fluid's camera-facing quads: four per live particle,
// farthest first, each carrying the particle's position, its corner's
// texture coordinate and angle, the quad size and the particle's colour.
#pragma once

#include <cstdint>

#include "Kernel/Point3D.h"

struct FluidParticleVertex {
    float position[3];
    // u, v, corner angle, size.
    float texcoord[4];
    uint32_t colour;
};
static_assert(sizeof(FluidParticleVertex) == 32, "the fluid's vertex layout is 32 bytes");

// What the emitters give each particle index: its colour and its turn.
struct FluidParticleInfo {
    uint32_t colour = 0;
    float angle = 0.0f;
};

// Writes the quads of the particles in the order of the ranks, leaving out
// those whose flags lack the valid bit. The output holds room for four
// vertices a rank. Returns the number of quads written.
uint32_t writeBillboardQuads(const Point3D* positions, const uint16_t* flags, const FluidParticleInfo* info,
                             const uint32_t* ranks, uint32_t count, float size, FluidParticleVertex* out);
