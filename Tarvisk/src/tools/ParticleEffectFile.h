// Writing a generated particle effect record, for the programs of ours that
// make the game's effects. A failure is reported on stderr under the
// program's name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ParticleModule/ParticleEffectType.h"

namespace particle_effect_file {

using Points = std::vector<FixedCurve::ControlPoint>;

// Sets one of a system's curves: its range, its random share and its control points.
inline void setCurve(ParticleSystemType& s, int32_t curve, float min, float max, const Points& points = {},
                     float random = 0.0f) {
    FixedCurve& c = s.curve(curve);
    c.setRange(min, max);
    c.setRandom(random);
    c.set(points);
}

inline ref_ptr<ParticleEffectType> effectOf(int32_t life, bool loop,
                                            const std::vector<ref_ptr<ParticleSystemType>>& systems) {
    ref_ptr<ParticleEffectType> effect(new ParticleEffectType());
    effect->setLife(life);
    effect->setLoop(loop);
    for (const ref_ptr<ParticleSystemType>& s : systems) effect->addParticleSystemType(s);
    return effect;
}

inline bool save(const char* program, const ParticleEffectType& effect, const std::string& path) {
    if (!effect.writeFile(path)) {
        std::fprintf(stderr, "%s: cannot write %s\n", program, path.c_str());
        return false;
    }
    return true;
}

}  // namespace particle_effect_file
