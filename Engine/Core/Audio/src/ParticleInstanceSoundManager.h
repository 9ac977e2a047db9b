// Sounds of particle instances. No particle system registers sounds in this build,
// so the per-frame update has none to place.
#pragma once

namespace sound {
class ParticleInstanceSoundManager {
public:
    void update() {}
};
}  // namespace sound
