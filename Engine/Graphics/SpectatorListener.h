// The engine's half of the spectator crowd: the crowd's animation clock and
// the animation textures crowd members are skinned from, which the drawing
// techniques read, and the packing of a member's animation value. The crowd
// component derives from it, so there is one set of these for both.
//
// A packed animation value is a float variable holding a bit pattern, never a
// number: the animation id in the top four bits, the frame times 1000 in the
// low 28. Record 0 of the list is the idle animation.
#pragma once

#include <cstdint>
#include <vector>

#include "Kernel/ref_ptr.h"
#include "Renderer/ManagedTexture2.h"

// One crowd animation: its bone texture (a row per fifth frame) and its length in frames.
struct TextureAnimation {
    ref_ptr<ManagedTexture2> texture;
    float length = 0.0f;
};

// The crowd clock, in animation frames.
inline double g_spectator_anim_time = 0.0;

class SpectatorListener {
public:
    // The clock moves this much per millisecond of frame time (30 frames in 999 ms).
    static constexpr double kClockRate = 0.03003003;
    static constexpr uint32_t kAnimIdShift = 28;
    static constexpr uint32_t kAnimFrameMask = (1u << kAnimIdShift) - 1u;
    static constexpr float kAnimFrameScale = 0.001f;

    static inline std::vector<TextureAnimation> effect_animation_container_;

    static std::vector<TextureAnimation>& getEffectAnimationContainer() { return effect_animation_container_; }
    static uint32_t getAnimID(float packed);
    static float getAnimFrame(float packed);
    // The packed value of an animation and frame: the frame times 1000 cut
    // toward zero, kept within its 28 bits; frames below 0 pack as 0.
    static float createAnimFrameUniform(uint32_t id, float frame);
    // The idle record (always the first); null while there are no animations.
    static const TextureAnimation* getIdleAnimation();
    // The record of an id; null when the id has no record.
    static const TextureAnimation* getAnimation(uint32_t id);

    // Advances the clock by the frame time in milliseconds.
    static void update(float frameTimeMs);
    static double getClock() { return g_spectator_anim_time; }
    static void setClock(double clock) { g_spectator_anim_time = clock; }
};
