#include "Graphics/SpectatorListener.h"

#include <cstring>

uint32_t SpectatorListener::getAnimID(float packed) {
    uint32_t bits = 0;
    std::memcpy(&bits, &packed, sizeof bits);
    return bits >> kAnimIdShift;
}

float SpectatorListener::getAnimFrame(float packed) {
    uint32_t bits = 0;
    std::memcpy(&bits, &packed, sizeof bits);
    return static_cast<float>(bits & kAnimFrameMask) * kAnimFrameScale;
}

float SpectatorListener::createAnimFrameUniform(uint32_t id, float frame) {
    const float scaled = frame * 1000.0f;
    // A frame past the 28 bits would spill into the id: it is held at the largest.
    uint32_t frameBits = 0;
    if (scaled >= static_cast<float>(kAnimFrameMask)) {
        frameBits = kAnimFrameMask;
    } else if (scaled > 0.0f) {
        frameBits = static_cast<uint32_t>(scaled);
    }
    const uint32_t bits = (id << kAnimIdShift) | frameBits;
    float packed = 0.0f;
    std::memcpy(&packed, &bits, sizeof packed);
    return packed;
}

const TextureAnimation* SpectatorListener::getIdleAnimation() {
    return effect_animation_container_.empty() ? nullptr : &effect_animation_container_.front();
}

const TextureAnimation* SpectatorListener::getAnimation(uint32_t id) {
    return id < effect_animation_container_.size() ? &effect_animation_container_[id] : nullptr;
}

void SpectatorListener::update(float frameTimeMs) {
    g_spectator_anim_time += kClockRate * static_cast<double>(frameTimeMs);
}
