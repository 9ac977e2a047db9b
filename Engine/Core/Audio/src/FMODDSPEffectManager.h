// Named DSP effects of the audio module. No effect is defined in this build, so
// there is nothing to set up or to step each frame; the module keeps the object so
// that its switch ("use_fmod_dsp_effect_manager") and its pointer behave as callers expect.
#pragma once

namespace sound {
class FMODDSPEffectManager {
public:
    void init() {}
    void update() {}
};
}  // namespace sound
