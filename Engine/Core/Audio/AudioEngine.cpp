/*
 * Draws random values, caps the frame time and reports that no device exists.
 */
#include "Core/Audio/AudioEngine.h"

#include <algorithm>

#include "Core/Kernel/Log.h"
#include "win32/win32_crt.h"

AudioEngine::AudioEngine() = default;

AudioEngine::~AudioEngine() = default;

bool AudioEngine::init() {
    LOG_WARNING(Log::NO_NAME, "no sound device exists in this build: the game runs silent");
    return false;
}

namespace {
constexpr float kRandMaxReciprocal = 1.0f / 32767.0f;
}

float AudioEngine::randomRange(float min, float max) {
    // The negated test also catches NaN bounds, which return 0 like an empty range.
    if (!(min < max)) return 0.0f;
    return static_cast<float>(crt_rand()) * kRandMaxReciprocal * (max - min) + min;
}

void AudioEngine::FrameMove(const AbstractCamera*, float frameTimeMs) {
    // A stall of 500 ms is kept as 128.
    last_frame_ms_ = std::min(frameTimeMs, 128.0f);
}
