// 64 playing 3-D events, each with a pitch and a place of its own, mixed for 10 s of audio
// at 48 kHz through EventSystem::update on a scripted clock, against a plain mixing loop of
// ours over the same PCM (linear resampling, gain and a constant-power pan). Items are
// seconds of audio; the ratio of the two rates and the time per second of audio are the
// figures of interest.
#include <benchmark/benchmark.h>
#include <fmod_event.hpp>
#include <stdlib.h>
#include <windows.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform_fmod/SoundBank.h"
#include "platform_fmod/Testing.h"

namespace {
constexpr int kVoices = 64;
constexpr int kRate = platform::fmod::kMixRate;
constexpr double kAudioSeconds = 10.0;
constexpr double kFrameMs = 20.0;
constexpr float kMinDistance = 2.0f;
constexpr float kMaxDistance = 200.0f;
constexpr double kPi = 3.14159265358979;

// One second of a tone with a few harmonics: whole cycles, so the loop joins cleanly.
std::vector<float> loopPcm() {
    std::vector<float> s(kRate);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        s[i] = static_cast<float>(0.3 * std::sin(2 * kPi * 220 * t) + 0.1 * std::sin(2 * kPi * 660 * t));
    }
    return s;
}

float voicePitch(int i) { return -0.1f + 0.2f * static_cast<float>(i) / kVoices; }  // raw pitch, 2^(4p)

FMOD_VECTOR voicePlace(int i) {
    const double angle = 2 * kPi * i / kVoices;
    const float distance = kMinDistance * (1.0f + static_cast<float>(i % 8));
    return FMOD_VECTOR{static_cast<float>(distance * std::sin(angle)), 0.0f,
                       static_cast<float>(distance * std::cos(angle))};
}

class MixMedia {
public:
    MixMedia() : pcm_(loopPcm()) {
        char pattern[] = "/tmp/audio_mix_bench_XXXXXX";
        root_ = mkdtemp(pattern);
        platform::fmod::SoundBankBuilder bank;
        bank.add("loop", platform::fmod::encodeWav(pcm_, 1, kRate, true));
        bank.write(root_ + "/mix.soundbank");
        FILE* f = std::fopen((root_ + "/mix.soundproject").c_str(), "w");
        std::fputs(
            "<soundproject name=\"mix\"><bank name=\"mix\"/><category name=\"sfx\"/><group name=\"g\">"
            "<event name=\"voice\" sound=\"loop\" category=\"sfx\" mode=\"3d\" loop=\"true\" max_playbacks=\"64\" "
            "min_distance=\"2\" max_distance=\"200\"/></group></soundproject>",
            f);
        std::fclose(f);
    }
    ~MixMedia() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    const std::string& root() const { return root_; }
    const std::vector<float>& pcm() const { return pcm_; }

private:
    std::string root_;
    std::vector<float> pcm_;
};

MixMedia& mixMedia() {
    static MixMedia m;
    return m;
}

void BM_EventSystemMixes64Voices(benchmark::State& state) {
    LONGLONG now = 1000;
    platform::setPerformanceCounterSource([&now] { return now; });
    FMOD::EventSystem* events = nullptr;
    FMOD_EventSystem_Create(&events);
    events->init(kVoices, FMOD_INIT_NORMAL, nullptr);
    FMOD::EventProject* project = nullptr;
    if (events->load((mixMedia().root() + "/mix.fev").c_str(), nullptr, &project) != FMOD_OK) {
        state.SkipWithError("the project does not load");
    }
    const FMOD_VECTOR origin{0, 0, 0}, forward{0, 0, 1}, up{0, 1, 0};
    events->set3DListenerAttributes(0, &origin, nullptr, &forward, &up);
    for (int i = 0; i < kVoices && project; ++i) {
        FMOD::Event* voice = nullptr;
        if (events->getEvent("mix/g/voice", FMOD_EVENT_DEFAULT, &voice) != FMOD_OK) {
            state.SkipWithError("no instance");
            break;
        }
        const FMOD_VECTOR place = voicePlace(i);
        voice->setPitch(voicePitch(i));
        voice->set3DAttributes(&place, nullptr, nullptr);
        voice->start();
    }
    events->update();
    const int updates = static_cast<int>(kAudioSeconds * 1000.0 / kFrameMs);
    for (auto _ : state) {
        for (int u = 0; u < updates; ++u) {
            now += static_cast<LONGLONG>(kFrameMs * 1e6);
            events->update();
        }
    }
    events->release();
    platform::setPerformanceCounterSource({});
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kAudioSeconds));
}
BENCHMARK(BM_EventSystemMixes64Voices)->Unit(benchmark::kMillisecond);

// The same voices mixed by hand: position, step, gain and pan per voice, in blocks of one frame.
void BM_PlainLoopMixes64Voices(benchmark::State& state) {
    const std::vector<float>& pcm = mixMedia().pcm();
    struct Voice {
        double cursor = 0.0, step = 1.0;
        float left = 0.0f, right = 0.0f;
    };
    std::vector<Voice> voices(kVoices);
    for (int i = 0; i < kVoices; ++i) {
        const FMOD_VECTOR p = voicePlace(i);
        const float distance = std::sqrt(p.x * p.x + p.z * p.z);
        const float gain = std::min(1.0f, kMinDistance / std::min(distance, kMaxDistance));
        const float theta = (p.x / distance + 1.0f) * static_cast<float>(kPi) / 4.0f;
        voices[static_cast<size_t>(i)].step = std::pow(2.0, 4.0 * voicePitch(i));
        voices[static_cast<size_t>(i)].left = gain * std::cos(theta);
        voices[static_cast<size_t>(i)].right = gain * std::sin(theta);
    }
    const size_t blockFrames = static_cast<size_t>(kRate * kFrameMs / 1000.0);
    const int blocks = static_cast<int>(kAudioSeconds * 1000.0 / kFrameMs);
    std::vector<float> out(blockFrames * 2);
    const double length = static_cast<double>(pcm.size());
    for (auto _ : state) {
        for (int b = 0; b < blocks; ++b) {
            std::fill(out.begin(), out.end(), 0.0f);
            for (Voice& v : voices) {
                for (size_t f = 0; f < blockFrames; ++f) {
                    const size_t a = static_cast<size_t>(v.cursor);
                    const size_t next = a + 1 < pcm.size() ? a + 1 : 0;
                    const float frac = static_cast<float>(v.cursor - static_cast<double>(a));
                    const float x = pcm[a] + (pcm[next] - pcm[a]) * frac;
                    out[2 * f] += v.left * x;
                    out[2 * f + 1] += v.right * x;
                    v.cursor += v.step;
                    if (v.cursor >= length) v.cursor -= length;
                }
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kAudioSeconds));
}
BENCHMARK(BM_PlainLoopMixes64Voices)->Unit(benchmark::kMillisecond);
}  // namespace
