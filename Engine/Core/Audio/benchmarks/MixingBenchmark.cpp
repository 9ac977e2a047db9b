// 32 and 128 playing 3-D events, each with a pitch and a place of its own, mixed for 10 s of
// audio at 48 kHz through EventSystem::update on a scripted clock, against a plain mixing loop
// of ours over the same PCM (linear resampling, gain and a constant-power pan). Items are
// seconds of audio; the ratio of the two rates and the time per second of audio are the
// figures of interest. Before timing, both mix one second and must agree within 1e-4 of full
// scale, or the benchmark fails. The same voices are mixed once more with a cave's reverb zone about the
// listener and a lowpass at 1 kHz on their category, the cost of the wet and muffled mix against the dry one.
// And 32 and 128 2-D stereo voices at the output rate, which are copied with their gains, against a plain
// gain-and-add loop over the same frames.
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
constexpr int kMaxVoices = 128;
constexpr float kAgreement = 1e-4f;
constexpr int kMixingRate = platform::fmod::kMixRate;
constexpr double kAudioSeconds = 10.0;
constexpr double kFrameMs = 20.0;
constexpr float kMinDistance = 2.0f;
constexpr float kMaxDistance = 200.0f;
constexpr double kPi = 3.14159265358979;

// One second of a tone with a few harmonics: whole cycles, so the loop joins cleanly.
std::vector<float> loopPcm() {
    std::vector<float> s(kMixingRate);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kMixingRate;
        s[i] = static_cast<float>(0.3 * std::sin(2 * kPi * 220 * t) + 0.1 * std::sin(2 * kPi * 660 * t));
    }
    return s;
}

// One second of two tones, one an ear, interleaved; whole cycles again.
std::vector<float> stereoPcm() {
    std::vector<float> s(2 * static_cast<size_t>(kMixingRate));
    for (size_t i = 0; i < s.size() / 2; ++i) {
        const double t = static_cast<double>(i) / kMixingRate;
        s[2 * i] = static_cast<float>(0.2 * std::sin(2 * kPi * 330 * t));
        s[2 * i + 1] = static_cast<float>(0.2 * std::sin(2 * kPi * 550 * t));
    }
    return s;
}

float voicePitch(int i, int voices) { return -0.1f + 0.2f * static_cast<float>(i) / voices; }  // raw, 2^(4p)

FMOD_VECTOR voicePlace(int i, int voices) {
    const double angle = 2 * kPi * i / voices;
    const float distance = kMinDistance * (1.0f + static_cast<float>(i % 8));
    return FMOD_VECTOR{static_cast<float>(distance * std::sin(angle)), 0.0f,
                       static_cast<float>(distance * std::cos(angle))};
}

class MixMedia {
public:
    MixMedia() : pcm_(loopPcm()), stereo_(stereoPcm()) {
        char pattern[] = "/tmp/audio_mix_bench_XXXXXX";
        root_ = mkdtemp(pattern);
        platform::fmod::SoundBankBuilder bank;
        bank.add("loop", platform::fmod::encodeWav(pcm_, 1, kMixingRate, true));
        bank.add("pad", platform::fmod::encodeWav(stereo_, 2, kMixingRate, true));
        bank.write(root_ + "/mix.soundbank");
        FILE* f = std::fopen((root_ + "/mix.soundproject").c_str(), "w");
        std::fputs(
            "<soundproject name=\"mix\"><bank name=\"mix\"/><category name=\"sfx\"/><group name=\"g\">"
            "<event name=\"voice\" sound=\"loop\" category=\"sfx\" mode=\"3d\" loop=\"true\" max_playbacks=\"128\" "
            "min_distance=\"2\" max_distance=\"200\"/><event name=\"pad\" sound=\"pad\" category=\"sfx\" "
            "loop=\"true\" max_playbacks=\"128\"/></group></soundproject>",
            f);
        std::fclose(f);
    }
    ~MixMedia() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    const std::string& root() const { return root_; }
    const std::vector<float>& pcm() const { return pcm_; }
    const std::vector<float>& stereo() const { return stereo_; }

private:
    std::string root_;
    std::vector<float> pcm_, stereo_;
};

MixMedia& mixMedia() {
    static MixMedia m;
    return m;
}

// The event system with its voices started, on a scripted clock of its own.
class EventMix {
public:
    // With effects, a reverb zone of the cave preset holds the listener and a lowpass works on the voices'
    // category. Stereo voices are the 2-D pad, each at full gain.
    explicit EventMix(int voices, bool effects = false, bool stereo = false) {
        platform::setPerformanceCounterSource([this] { return now_; });
        FMOD_EventSystem_Create(&events_);
        events_->init(voices, FMOD_INIT_NORMAL, nullptr);
        FMOD::EventProject* project = nullptr;
        if (events_->load((mixMedia().root() + "/mix.fev").c_str(), nullptr, &project) != FMOD_OK) {
            error_ = "the project does not load";
            return;
        }
        const FMOD_VECTOR origin{0, 0, 0}, forward{0, 0, 1}, up{0, 1, 0};
        events_->set3DListenerAttributes(0, &origin, nullptr, &forward, &up);
        if (effects && !addEffects()) return;
        for (int i = 0; i < voices; ++i) {
            FMOD::Event* voice = nullptr;
            if (events_->getEvent(stereo ? "mix/g/pad" : "mix/g/voice", FMOD_EVENT_DEFAULT, &voice) != FMOD_OK) {
                error_ = "no instance";
                return;
            }
            if (stereo) {
                voice->start();
                continue;
            }
            const FMOD_VECTOR place = voicePlace(i, voices);
            voice->setPitch(voicePitch(i, voices));
            voice->set3DAttributes(&place, nullptr, nullptr);
            voice->start();
        }
        events_->update();
    }
    ~EventMix() {
        events_->release();
        platform::setPerformanceCounterSource({});
    }
    const char* error() const { return error_; }
    void run(double ms) {
        for (double done = 0.0; done < ms; done += kFrameMs) {
            now_ += static_cast<LONGLONG>(kFrameMs * 1e6);
            events_->update();
        }
    }

private:
    bool addEffects() {
        FMOD_REVERB_PROPERTIES cave = FMOD_PRESET_OFF;
        const FMOD_VECTOR origin{0, 0, 0};
        FMOD::EventReverb* zone = nullptr;
        FMOD::System* system = nullptr;
        FMOD::EventCategory* sfx = nullptr;
        FMOD::ChannelGroup* group = nullptr;
        FMOD::DSP* lowpass = nullptr;
        if (events_->getReverbPreset("CAVE", &cave) != FMOD_OK || events_->createReverb(&zone) != FMOD_OK ||
            zone->setProperties(&cave) != FMOD_OK || zone->set3DAttributes(&origin, 50.0f, 100.0f) != FMOD_OK ||
            zone->setActive(true) != FMOD_OK || events_->getSystemObject(&system) != FMOD_OK ||
            events_->getCategory("sfx", &sfx) != FMOD_OK || sfx->getChannelGroup(&group) != FMOD_OK ||
            system->createDSPByType(FMOD_DSP_TYPE_LOWPASS, &lowpass) != FMOD_OK ||
            lowpass->setParameter(FMOD_DSP_LOWPASS_CUTOFF, 1000.0f) != FMOD_OK ||
            group->addDSP(lowpass, nullptr) != FMOD_OK) {
            error_ = "the reverb zone or the lowpass cannot be set up";
            return false;
        }
        return true;
    }

    LONGLONG now_ = 1000;
    FMOD::EventSystem* events_ = nullptr;
    const char* error_ = nullptr;
};

// The same voices mixed by hand: position, step, gain and pan per voice, in blocks of one frame.
class PlainMix {
public:
    explicit PlainMix(int voices) : voices_(static_cast<size_t>(voices)) {
        for (int i = 0; i < voices; ++i) {
            const FMOD_VECTOR p = voicePlace(i, voices);
            const float distance = std::sqrt(p.x * p.x + p.z * p.z);
            const float gain = std::min(1.0f, kMinDistance / std::min(distance, kMaxDistance));
            const float theta = (p.x / distance + 1.0f) * static_cast<float>(kPi) / 4.0f;
            Voice& v = voices_[static_cast<size_t>(i)];
            v.step = std::pow(2.0, 4.0 * voicePitch(i, voices));
            v.left = gain * std::cos(theta);
            v.right = gain * std::sin(theta);
        }
        out_.resize(kBlockFrames * 2);
    }
    // One block into out(); the mix of every voice.
    const std::vector<float>& block() {
        const std::vector<float>& pcm = mixMedia().pcm();
        const double length = static_cast<double>(pcm.size());
        std::fill(out_.begin(), out_.end(), 0.0f);
        for (Voice& v : voices_) {
            for (size_t f = 0; f < kBlockFrames; ++f) {
                const size_t a = static_cast<size_t>(v.cursor);
                const size_t next = a + 1 < pcm.size() ? a + 1 : 0;
                const float frac = static_cast<float>(v.cursor - static_cast<double>(a));
                const float x = pcm[a] + (pcm[next] - pcm[a]) * frac;
                out_[2 * f] += v.left * x;
                out_[2 * f + 1] += v.right * x;
                v.cursor += v.step;
                if (v.cursor >= length) v.cursor -= length;
            }
        }
        return out_;
    }
    static constexpr size_t kBlockFrames = static_cast<size_t>(kMixingRate * kFrameMs / 1000.0);

private:
    struct Voice {
        double cursor = 0.0, step = 1.0;
        float left = 0.0f, right = 0.0f;
    };
    std::vector<Voice> voices_;
    std::vector<float> out_;
};

// The stereo voices mixed by hand: each frame's two channels times the voice's gain, added.
class PlainStereoMix {
public:
    explicit PlainStereoMix(int voices) : gains_(static_cast<size_t>(voices), 1.0f) { out_.resize(kBlockFrames * 2); }
    const std::vector<float>& block() {
        const std::vector<float>& pcm = mixMedia().stereo();
        std::fill(out_.begin(), out_.end(), 0.0f);
        const float* in = pcm.data() + 2 * cursor_;
        for (float gain : gains_) {
            for (size_t i = 0; i < 2 * kBlockFrames; ++i) out_[i] += in[i] * gain;
        }
        cursor_ = (cursor_ + kBlockFrames) % (pcm.size() / 2);
        return out_;
    }
    static constexpr size_t kBlockFrames = PlainMix::kBlockFrames;

private:
    std::vector<float> gains_;
    std::vector<float> out_;
    size_t cursor_ = 0;
};

// One second of both mixes, sample by sample; the largest difference, or a negative value when the event
// system did not mix.
template <typename Plain = PlainMix>
float largestDifference(int voices, bool stereo = false) {
    // The plain loop has no master limiter: the sums are compared before it.
    platform::fmod::setMasterLimiter(false);
    struct LimiterBack {
        ~LimiterBack() { platform::fmod::setMasterLimiter(true); }
    } limiterBack;
    platform::fmod::captureMixedSamples(true);
    platform::fmod::takeMixedSamples();
    std::vector<float> mixed;
    {
        EventMix events(voices, false, stereo);
        if (events.error()) return -1.0f;
        platform::fmod::takeMixedSamples();
        events.run(1000.0);
        mixed = platform::fmod::takeMixedSamples();
    }
    platform::fmod::captureMixedSamples(false);
    Plain plain(voices);
    std::vector<float> expected;
    while (expected.size() < mixed.size()) {
        const std::vector<float>& b = plain.block();
        expected.insert(expected.end(), b.begin(), b.end());
    }
    if (mixed.empty()) return -1.0f;
    float largest = 0.0f;
    for (size_t i = 0; i < mixed.size(); ++i) largest = std::max(largest, std::fabs(mixed[i] - expected[i]));
    return largest;
}

// The start-up check, once per voice count and kind of voice.
bool mixesAgree(benchmark::State& state, int voices, bool stereo = false) {
    static float checked[2][kMaxVoices + 1] = {};
    static bool done[2][kMaxVoices + 1] = {};
    if (!done[stereo][voices]) {
        checked[stereo][voices] =
            stereo ? largestDifference<PlainStereoMix>(voices, true) : largestDifference<PlainMix>(voices);
        done[stereo][voices] = true;
    }
    const float d = checked[stereo][voices];
    if (d < 0.0f || d > kAgreement) {
        state.SkipWithError(d < 0.0f ? "the event system did not mix" : "the two mixes differ by more than 1e-4");
        return false;
    }
    state.counters["largest_difference"] = d;
    return true;
}

void BM_EventSystemMixes(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    if (!mixesAgree(state, voices)) return;
    EventMix events(voices);
    if (events.error()) {
        state.SkipWithError(events.error());
        return;
    }
    for (auto _ : state) events.run(kAudioSeconds * 1000.0);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kAudioSeconds));
}
BENCHMARK(BM_EventSystemMixes)->Arg(32)->Arg(kMaxVoices)->Unit(benchmark::kMillisecond);

// One second of the voices mixed dry and through the effects: the largest difference, or a negative value when
// either did not mix. The effects must change the mix for their cost to mean anything.
float effectsDifference(int voices) {
    std::vector<float> mixes[2];
    platform::fmod::captureMixedSamples(true);
    for (int wet = 0; wet < 2; ++wet) {
        platform::fmod::takeMixedSamples();
        EventMix events(voices, wet == 1);
        if (events.error()) return -1.0f;
        platform::fmod::takeMixedSamples();
        events.run(1000.0);
        mixes[wet] = platform::fmod::takeMixedSamples();
    }
    platform::fmod::captureMixedSamples(false);
    if (mixes[0].empty() || mixes[0].size() != mixes[1].size()) return -1.0f;
    float largest = 0.0f;
    for (size_t i = 0; i < mixes[0].size(); ++i) largest = std::max(largest, std::fabs(mixes[0][i] - mixes[1][i]));
    return largest;
}

// The same voices heard in a reverb zone and through a lowpass on their category.
void BM_EventSystemMixesThroughReverbAndLowpass(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    if (!mixesAgree(state, voices)) return;
    const float changed = effectsDifference(voices);
    if (changed < 0.01f) {
        state.SkipWithError("the reverb zone and the lowpass leave the mix as it was");
        return;
    }
    state.counters["effects_change"] = changed;
    EventMix events(voices, true);
    if (events.error()) {
        state.SkipWithError(events.error());
        return;
    }
    for (auto _ : state) events.run(kAudioSeconds * 1000.0);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kAudioSeconds));
}
BENCHMARK(BM_EventSystemMixesThroughReverbAndLowpass)->Arg(32)->Arg(kMaxVoices)->Unit(benchmark::kMillisecond);

void BM_PlainLoopMixes(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    if (!mixesAgree(state, voices)) return;
    PlainMix plain(voices);
    const int blocks = static_cast<int>(kAudioSeconds * 1000.0 / kFrameMs);
    for (auto _ : state) {
        for (int b = 0; b < blocks; ++b) benchmark::DoNotOptimize(plain.block().data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kAudioSeconds));
}
BENCHMARK(BM_PlainLoopMixes)->Arg(32)->Arg(kMaxVoices)->Unit(benchmark::kMillisecond);

void BM_EventSystemMixesStereo2D(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    if (!mixesAgree(state, voices, true)) return;
    EventMix events(voices, false, true);
    if (events.error()) {
        state.SkipWithError(events.error());
        return;
    }
    for (auto _ : state) events.run(kAudioSeconds * 1000.0);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kAudioSeconds));
}
BENCHMARK(BM_EventSystemMixesStereo2D)->Arg(32)->Arg(kMaxVoices)->Unit(benchmark::kMillisecond);

void BM_PlainLoopMixesStereo2D(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    if (!mixesAgree(state, voices, true)) return;
    PlainStereoMix plain(voices);
    const int blocks = static_cast<int>(kAudioSeconds * 1000.0 / kFrameMs);
    for (auto _ : state) {
        for (int b = 0; b < blocks; ++b) benchmark::DoNotOptimize(plain.block().data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kAudioSeconds));
}
BENCHMARK(BM_PlainLoopMixesStereo2D)->Arg(32)->Arg(kMaxVoices)->Unit(benchmark::kMillisecond);
}  // namespace
