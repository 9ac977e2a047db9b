/*
 * Expands particles into quads on the CPU, walking the ranks in the given order and copying each
 * valid particle's data into four consecutive vertices. All four share the particle's position;
 * only the texture coordinate and the angle tell the corners apart.
 */
#include "Korvane/components/FluidBillboards.h"

#include <PxParticles.h>

namespace {

constexpr float kHalfPi = 1.57079633f;
constexpr float kPi = 3.14159265f;

struct Corner {
    float u, v, angle;
};
// In vertex order: the corner's texture coordinate and its turn from the particle's angle.
constexpr Corner kCorners[4] = {
    {0.0f, 0.0f, kHalfPi}, {0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 3.0f * kHalfPi}, {1.0f, 0.0f, kPi}};

}  // namespace

uint32_t writeBillboardQuads(const Point3D* positions, const uint16_t* flags, const FluidParticleInfo* info,
                             const uint32_t* ranks, uint32_t count, float size, FluidParticleVertex* out) {
    uint32_t written = 0;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t p = ranks[k];
        if ((flags[p] & physx::PxParticleFlag::eVALID) == 0) continue;
        const Point3D& at = positions[p];
        const FluidParticleInfo& particle = info[p];
        for (const Corner& c : kCorners) {
            // The output advances only for valid particles, so the quads are packed: ranks 2, 0, 1
            // with particle 0 invalid fill vertices 0 to 7 and return 2.
            FluidParticleVertex& v = *out++;
            v.position[0] = at.x;
            v.position[1] = at.y;
            v.position[2] = at.z;
            v.texcoord[0] = c.u;
            v.texcoord[1] = c.v;
            v.texcoord[2] = particle.angle + c.angle;
            v.texcoord[3] = size;
            v.colour = particle.colour;
        }
        ++written;
    }
    return written;
}
