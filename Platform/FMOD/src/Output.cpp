#include "Output.h"

#include <SDL.h>
#include <sndfile.h>

#include <mutex>

#include "FmodInternal.h"
#include "platform_fmod/Testing.h"
#include "platform_settings.h"

namespace platform::fmod {
namespace {
std::mutex g_capture_lock;
bool g_capture = false;
std::vector<float> g_captured;
constexpr size_t kMaxCapturedSamples = size_t(kMixRate) * kMixChannels * 600;
constexpr int kDeviceFrames = 1024;
constexpr Uint64 kDrainSlackMs = 1000;
constexpr Uint32 kDrainPollMs = 5;
}  // namespace

void captureMixedSamples(bool on) {
    std::lock_guard<std::mutex> guard(g_capture_lock);
    g_capture = on;
    g_captured.clear();
}

std::vector<float> takeMixedSamples() {
    std::lock_guard<std::mutex> guard(g_capture_lock);
    std::vector<float> out;
    out.swap(g_captured);
    return out;
}

Output::Output() {
    const std::string wavPath = platform::setting("FMOD_WAV_FILE");
    if (!wavPath.empty()) {
        SF_INFO info{};
        info.channels = kMixChannels;
        info.samplerate = kMixRate;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        wav_ = sf_open(wavPath.c_str(), SFM_WRITE, &info);
        if (!wav_) logError("cannot write the WAV file " + wavPath + ": " + sf_strerror(nullptr));
    }
    if (platform::setting("FMOD_OUTPUT") == "sdl") {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            logError(std::string("no SDL audio: ") + SDL_GetError());
            return;
        }
        SDL_AudioSpec want{};
        want.freq = kMixRate;
        want.format = AUDIO_F32SYS;
        want.channels = kMixChannels;
        want.samples = kDeviceFrames;
        SDL_AudioSpec have{};
        sdl_device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (sdl_device_ == 0) {
            logError(std::string("no SDL audio device opens, the mix stays silent: ") + SDL_GetError());
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return;
        }
        SDL_PauseAudioDevice(sdl_device_, 0);
    }
}

Output::~Output() {
    if (wav_) sf_close(static_cast<SNDFILE*>(wav_));
    if (sdl_device_) {
        // What is queued still plays out, so the end of a run is heard; a device
        // that stopped taking samples is not waited for past their length.
        const Uint32 bytesPerSecond = kMixRate * kMixChannels * sizeof(float);
        const Uint64 deadline =
            SDL_GetTicks64() + kDrainSlackMs + Uint64(SDL_GetQueuedAudioSize(sdl_device_)) * 1000 / bytesPerSecond;
        while (SDL_GetQueuedAudioSize(sdl_device_) > 0 && SDL_GetTicks64() < deadline) SDL_Delay(kDrainPollMs);
        SDL_CloseAudioDevice(sdl_device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void Output::write(const std::vector<float>& interleaved) {
    if (interleaved.empty()) return;
    {
        std::lock_guard<std::mutex> guard(g_capture_lock);
        if (g_capture && g_captured.size() + interleaved.size() <= kMaxCapturedSamples) {
            g_captured.insert(g_captured.end(), interleaved.begin(), interleaved.end());
        }
    }
    if (wav_) {
        sf_writef_float(static_cast<SNDFILE*>(wav_), interleaved.data(),
                        static_cast<sf_count_t>(interleaved.size() / kMixChannels));
    }
    if (sdl_device_) {
        SDL_QueueAudio(sdl_device_, interleaved.data(), static_cast<Uint32>(interleaved.size() * sizeof(float)));
    }
}
}  // namespace platform::fmod
