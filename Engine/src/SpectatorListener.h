// The crowd's animation clock and the animation textures crowd members are
// skinned from. A crowd member's packed animation value holds the animation
// in the top four bits of its float's bit pattern and the frame times 1000 in
// the low 28 bits; record 0 is the idle animation.
#pragma once

#include <cstdint>
#include <vector>

#include "Core/Kernel/ref_ptr.h"
#include "Core/Renderer/ManagedTexture2.h"

// One crowd animation: its bone texture (a row per frame) and its length in frames.
struct TextureAnimation {
    ref_ptr<ManagedTexture2> texture;
    float length = 0.0f;
};

class SpectatorListener {
public:
    // The clock moves this much per millisecond of frame time (30 frames a second).
    static constexpr double kClockRate = 0.03003;
    static constexpr uint32_t kAnimIdShift = 28;
    static constexpr uint32_t kAnimFrameMask = (1u << kAnimIdShift) - 1u;
    static constexpr float kAnimFrameScale = 0.001f;

    static inline std::vector<TextureAnimation> effect_animation_container_;

    static uint32_t getAnimID(float packed);
    static float getAnimFrame(float packed);
    // The packed value of an animation and frame, as the crowd writes it.
    static float packAnimation(uint32_t id, float frame);
    // The idle record (always the first); null while there are no animations.
    static const TextureAnimation* getIdleAnimation();
    // The record of an id; null when the id has no record.
    static const TextureAnimation* getAnimation(uint32_t id);

    // Advances the clock by the frame time in milliseconds.
    static void update(float frameTimeMs);
    static double getClock() { return clock_; }
    static void setClock(double clock) { clock_ = clock; }

private:
    static inline double clock_ = 0.0;
};
