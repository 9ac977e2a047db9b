// The colour record the avatar module attaches to every avatar chunk (void
// parameter 1 of its parameter block), and the nine face tones of a head.
// The avatar module owns the record for the avatar's lifetime; the tones are
// copied into each draw command (see AvatarToneRecord), since a head's tone
// set may be rebuilt or freed before a recorded frame is played back.
#pragma once

#include <cstdint>

#include "Kernel/Point4D.h"

class LitObject;

// The order of the tones in the block is the avatar module's, not the order
// in which the shaders declare them ("MouthTone" is third here).
struct AvatarToneSet {
    enum Tone : int32_t {
        SKIN_TONE,
        HAIR,
        MOUTH_TONE,
        IRIS_TONE,
        EYE_BROW_TONE,
        EYE_SHADOW_TONE,
        FACIAL_HAIR,
        SKIN_FEATURE_1_TONE,
        SKIN_FEATURE_2_TONE,
        NUM_TONES
    };
    Point4D tones_[NUM_TONES];
};
static_assert(sizeof(AvatarToneSet) == 36 * sizeof(float), "nine tones of four floats");

struct AvatarMaterialBlock {
    static constexpr int kNumSamplers = 7;
    // Bits of an address byte: wrap (set) or clamp (clear) per axis.
    static constexpr uint8_t kWrapU = 1;
    static constexpr uint8_t kWrapV = 2;

    Point4D transparency_;
    Point4D reflectivity_;
    Point4D reserved_;
    Point4D custom_colour_[3];
    // The avatar's lights, for forward drawing; the deferred techniques do not read it.
    LitObject* light_cache_ = nullptr;
    // One per sampler "tex0" to "tex6".
    uint8_t address_modes_[kNumSamplers] = {};
    // The head's tones, or null for a body part.
    const AvatarToneSet* tone_set_ = nullptr;
};
