// Test hooks of the sound stand-in.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace platform::fmod {
// Keeps a copy of everything the mixer produces (interleaved stereo at 48 kHz)
// until takeMixedSamples; off by default, and cleared when switched.
void captureMixedSamples(bool on);
std::vector<float> takeMixedSamples();
inline constexpr int kMixRate = 48000;
inline constexpr int kMixChannels = 2;
// The frequency of one channel of such a mix from its rising zero crossings; 0 below two of them.
inline double mixFrequency(const std::vector<float>& interleaved, int channel) {
    int crossings = 0;
    size_t first = 0, last = 0;
    for (size_t i = static_cast<size_t>(channel) + kMixChannels; i < interleaved.size(); i += kMixChannels) {
        if (interleaved[i - kMixChannels] <= 0.0f && interleaved[i] > 0.0f) {
            if (crossings == 0) first = i / kMixChannels;
            last = i / kMixChannels;
            ++crossings;
        }
    }
    if (crossings < 2) return 0.0;
    return (crossings - 1) * static_cast<double>(kMixRate) / static_cast<double>(last - first);
}
// The simple low-pass unit's documented response: y += a (x - y) per sample with
// a = 1 - e^(-2 pi cutoff / 48000), whose gain at hz is |a / (1 - (1 - a) e^(-j 2 pi hz / 48000))|.
double simpleLowpassCoefficient(float cutoff);
double simpleLowpassGain(float cutoff, double hz);
// The master bus's limiter, on by default; a test of what the voices and units make before it switches it off
// (a mix past its ceiling is turned down there, and after it the gain comes back over its release).
void setMasterLimiter(bool on);
// How many EventSystem objects exist now (leak checks of start-up failures).
int liveEventSystems();
// How many event handles of every event system answer now: an instance's from its fetch until it is released,
// freed or stolen or its slot is fetched again, and each loaded event's information handle.
size_t liveEventHandles();
// The next n FMOD_EventSystem_Create / EventSystem::init calls fail.
void failNextEventSystemCreate(int n);
void failNextEventSystemInit(int n);
// While on, every sound still opening without blocking stays in the loading state.
void stallSoundOpens(bool on);
// Told the name of each call of the effect and reverb interfaces (the units' parameters, bypass and release, the
// event system's reverb presets and zones, the zones' own calls) as it is made, on the caller's thread; an empty
// function stops it. Tests check from it that callers hold their own lock.
void setCallWitness(std::function<void(const char* call)> witness);
}  // namespace platform::fmod
