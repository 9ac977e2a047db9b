#include "Output.h"

#include <SDL.h>
#include <sndfile.h>

#include <algorithm>
#include <cstring>

#include "FmodInternal.h"
#include "platform_fmod/Testing.h"
#include "platform_settings.h"

namespace platform::fmod {
namespace {
std::mutex g_capture_lock;
bool g_capture = false;
std::vector<float> g_captured;
constexpr size_t kMaxCapturedSamples = size_t(kMixRate) * kMixChannels * 600;
// What the device asks for at a time: 21 ms.
constexpr int kDeviceFrames = 1024;
constexpr Uint64 kDrainSlackMs = 250;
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

void DeviceRing::add(const float* interleaved, size_t frames) {
    std::lock_guard<std::mutex> guard(lock_);
    if (frames > kCapacityFrames) {
        interleaved += (frames - kCapacityFrames) * kMixChannels;
        frames = kCapacityFrames;
    }
    if (held_ + frames > kCapacityFrames) {
        // The device fell this far behind: its oldest samples would never be heard in time.
        const size_t drop = held_ + frames - kCapacityFrames;
        read_ = (read_ + drop) % kCapacityFrames;
        held_ -= drop;
    }
    size_t write = (read_ + held_) % kCapacityFrames;
    for (size_t left = frames; left > 0;) {
        const size_t run = std::min(left, kCapacityFrames - write);
        std::memcpy(&samples_[write * kMixChannels], interleaved, run * kMixChannels * sizeof(float));
        interleaved += run * kMixChannels;
        write = (write + run) % kCapacityFrames;
        left -= run;
    }
    held_ += frames;
}

void DeviceRing::take(float* interleaved, size_t frames) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!playing_ && (held_ >= cushion_ || (finishing_ && held_ > 0))) playing_ = true;
    size_t given = 0;
    if (playing_) {
        given = std::min(frames, held_);
        for (size_t done = 0; done < given;) {
            const size_t run = std::min(given - done, kCapacityFrames - read_);
            std::memcpy(interleaved + done * kMixChannels, &samples_[read_ * kMixChannels],
                        run * kMixChannels * sizeof(float));
            read_ = (read_ + run) % kCapacityFrames;
            done += run;
        }
        held_ -= given;
        started_ = true;
        if (given < frames && !finishing_) {
            // Dry: the game's frame ran longer than the cushion. Wait for a larger one rather than play each
            // frame's samples as they come, which stutters.
            playing_ = false;
            cushion_ = std::min(kMaxCushionFrames, cushion_ * 2);
            dry_runs_.fetch_add(1);
        }
    }
    if (given < frames) {
        std::memset(interleaved + given * kMixChannels, 0, (frames - given) * kMixChannels * sizeof(float));
        if (started_ && !finishing_) silent_frames_.fetch_add(frames - given);
    }
}

void DeviceRing::finish() {
    std::lock_guard<std::mutex> guard(lock_);
    finishing_ = true;
}

size_t DeviceRing::heldFrames() const {
    std::lock_guard<std::mutex> guard(lock_);
    return held_;
}

size_t DeviceRing::cushionFrames() const {
    std::lock_guard<std::mutex> guard(lock_);
    return cushion_;
}

void Output::pull(void* self, unsigned char* stream, int bytes) {
    auto* output = static_cast<Output*>(self);
    const size_t frames = static_cast<size_t>(bytes) / (kMixChannels * sizeof(float));
    output->ring_->take(reinterpret_cast<float*>(stream), frames);
}

Output::Output() {
    const std::string wavPath = platform::setting("FMOD_WAV_FILE");
    if (!wavPath.empty()) {
        SF_INFO info{};
        info.channels = kMixChannels;
        info.samplerate = kMixRate;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        wav_ = sf_open(wavPath.c_str(), SFM_WRITE, &info);
        if (!wav_) {
            logError("cannot write the WAV file " + wavPath + ": " + sf_strerror(nullptr));
        } else {
            // The header follows every block written, so a process cut short (killed, or ended by its last
            // guard before the sound shut) still leaves a file whose length is what it holds.
            sf_command(static_cast<SNDFILE*>(wav_), SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
        }
    }
    if (platform::setting("FMOD_OUTPUT") == "sdl") {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            logError(std::string("no SDL audio: ") + SDL_GetError());
            return;
        }
        // The device asks for samples on its own thread as it plays them; the mixer only fills the ring.
        ring_ = std::make_unique<DeviceRing>();
        SDL_AudioSpec want{};
        want.freq = kMixRate;
        want.format = AUDIO_F32SYS;
        want.channels = kMixChannels;
        want.samples = kDeviceFrames;
        want.callback = &Output::pull;
        want.userdata = this;
        SDL_AudioSpec have{};
        sdl_device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (sdl_device_ == 0) {
            logError(std::string("no SDL audio device opens, the mix stays silent: ") + SDL_GetError());
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            ring_.reset();
            return;
        }
        SDL_PauseAudioDevice(sdl_device_, 0);
    }
}

Output::~Output() {
    if (wav_) sf_close(static_cast<SNDFILE*>(wav_));
    if (sdl_device_) {
        // What the ring holds still plays out, so the end of a run is heard; a device that stopped taking
        // samples is not waited for past their length, nor past the longest cushion, so an ending game is
        // never held up long.
        ring_->finish();
        const size_t waited = std::min(ring_->heldFrames(), DeviceRing::kMaxCushionFrames);
        const Uint64 deadline = SDL_GetTicks64() + kDrainSlackMs + Uint64(waited) * 1000 / kMixRate;
        while (ring_->heldFrames() > 0 && SDL_GetTicks64() < deadline) SDL_Delay(kDrainPollMs);
        SDL_CloseAudioDevice(sdl_device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        if (ring_->dryRuns() > 0) {
            logError("the audio device ran dry " + std::to_string(ring_->dryRuns()) + " times (" +
                     std::to_string(ring_->silentFrames() * 1000 / kMixRate) +
                     " ms of silence), its cushion grown to " +
                     std::to_string(ring_->cushionFrames() * 1000 / kMixRate) + " ms");
        }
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
    if (sdl_device_) ring_->add(interleaved.data(), interleaved.size() / kMixChannels);
}
}  // namespace platform::fmod
