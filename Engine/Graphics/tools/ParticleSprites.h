// Particle sprites as the particle techniques read them, for the tests and
// demonstrations that draw particles without the particle engine: each
// sprite a quad of four vertices of the particle vertex layout.
#pragma once

#include <algorithm>
#include <vector>

#include "Kernel/Point3D.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/VertexBuffer.h"
#include "Graphics/gfx/techniques/particles/ParticleTechniques.h"

namespace particle_sprites {

// One particle: its centre, the half size of its quad in view space, its colour.
struct Sprite {
    Point3D centre;
    float half;
    float rgba[4];
};

// A vertex buffer of the sprites' quads: per vertex the centre, the corner's offset, the atlas coordinates and
// the colour. Null when the buffer cannot be made, filled or locked.
inline ref_ptr<VertexBuffer> spriteBuffer(AbstractRenderer& renderer, const std::vector<Sprite>& list,
                                          const char* name) {
    ref_ptr<VertexBuffer> vb(renderer.createVertexBuffer(VertexBuffer::USAGE_DYNAMIC, name, false, 2));
    if (!vb) return vb;
    vb->setVertexDescription(&particleVertexDescription());
    vb->SetPrimitive(VertexBuffer::PRIMITIVE_QUADS);
    if (!vb->Allocate(static_cast<unsigned>(4 * list.size()))) return {};
    auto* out = static_cast<float*>(vb->LockVertices(name));
    if (!out) return {};
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const Sprite& s : list) {
        for (const auto& c : corners) {
            const float v[11] = {s.centre.x,    s.centre.y,         s.centre.z,         c[0] * s.half,
                                 c[1] * s.half, c[0] * 0.5f + 0.5f, c[1] * 0.5f + 0.5f, s.rgba[0],
                                 s.rgba[1],     s.rgba[2],          s.rgba[3]};
            std::copy(v, v + 11, out);
            out += 11;
        }
    }
    vb->UnlockVertices();
    vb->Upload(false);
    return vb;
}

}  // namespace particle_sprites
