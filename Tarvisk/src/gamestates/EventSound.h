// The event states' way to the split-screen sound manager: present only with a
// valid sound device.
#pragma once

#include "Core/Audio/src/AudioEngine.h"
#include "Core/Audio/src/SplitScreenSoundManager.h"
#include "Engine/GameEngine.h"

namespace event_sound {

inline AudioEngine* validAudio() {
    GameEngine* engine = GameEngine::getGameEngine();
    AudioEngine* audio = engine ? engine->getAudioEngine() : nullptr;
    return audio && audio->isValidDevice() ? audio : nullptr;
}

inline sound::SplitScreenSoundManager* splitScreen() {
    AudioEngine* audio = validAudio();
    return audio ? audio->getSplitScreenSoundManager() : nullptr;
}

}  // namespace event_sound
