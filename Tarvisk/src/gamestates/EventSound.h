// The event states' way to the split-screen sound manager: present only with a
// valid sound device.
#pragma once

#include "Audio/AudioEngine.h"
#include "Audio/SplitScreenSoundManager.h"
#include "EngineCore/GameEngine.h"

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
