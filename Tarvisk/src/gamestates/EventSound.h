// The event states' way to the split-screen sound manager: present only with a
// valid sound device.
#pragma once

#include "Audio/AudioEngine.h"
#include "Audio/SplitScreenSoundManager.h"
#include "Korvane/GameHost.h"

namespace event_sound {

inline AudioEngine* validAudio(const SoundHost& host) {
    AudioEngine* audio = host.audio();
    return audio && audio->isValidDevice() ? audio : nullptr;
}

inline sound::SplitScreenSoundManager* splitScreen(const SoundHost& host) {
    AudioEngine* audio = validAudio(host);
    return audio ? audio->getSplitScreenSoundManager() : nullptr;
}

}  // namespace event_sound
