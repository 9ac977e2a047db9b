#include "Core/Audio/AudioEngine.h"

#include <algorithm>

#include "Core/Kernel/Log.h"

AudioEngine::AudioEngine() = default;

AudioEngine::~AudioEngine() = default;

bool AudioEngine::init() {
    LOG_WARNING(Log::NO_NAME, "no sound device exists in this build: the game runs silent");
    return false;
}

void AudioEngine::FrameMove(const AbstractCamera*, float frameTimeMs) {
    last_frame_ms_ = std::min(frameTimeMs, 128.0f);
}
