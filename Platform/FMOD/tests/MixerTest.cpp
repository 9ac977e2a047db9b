// The mix of many voices at once against a plain mix of the same voices written out here: 2-D stereo voices
// at the output rate with gains of their own and their category's, 3-D mono voices with a pitch and a place,
// and between two blocks a gain and a place that change, so the next block glides to them. The mixer's
// faster forms must leave the mix where the plain loop puts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "FmodTestMedia.h"

namespace {
using fmodtest::ScriptedClock;

struct LimiterOff {
    LimiterOff() { platform::fmod::setMasterLimiter(false); }
    ~LimiterOff() { platform::fmod::setMasterLimiter(true); }
};

constexpr float kAgreement = 1e-4f;  // of full scale
constexpr int kMixerRate = platform::fmod::kMixRate;
constexpr size_t kBlockFrames = 960;  // 20 ms
constexpr int kBlocks = 30;
constexpr int kChangeAfter = 12;  // blocks mixed before the gain and the place move
constexpr size_t kRampFrames = 128;
constexpr int kPads = 8;
constexpr int kPlaced = 8;
constexpr float kCategoryVolume = 0.8f;
constexpr float kMinDistance = 2.0f;
constexpr double kPi = 3.14159265358979;

// 100 ms, so most blocks copy it whole and every fifth crosses its loop's end.
std::vector<float> stereoPcm() {
    constexpr size_t kFrames = 4800;
    std::vector<float> s(2 * kFrames);
    for (size_t i = 0; i < kFrames; ++i) {
        s[2 * i] = 0.4f * static_cast<float>(std::sin(2 * kPi * 30 * static_cast<double>(i) / kFrames));
        s[2 * i + 1] = 0.3f * static_cast<float>(std::cos(2 * kPi * 70 * static_cast<double>(i) / kFrames));
    }
    return s;
}

std::vector<float> monoPcm() { return fmodtest::sine(480.0f, 0.25f, kMixerRate, 0.3f); }

float padGain(int i) { return 0.1f + 0.1f * static_cast<float>(i); }
float placedPitch(int i) { return -0.08f + 0.02f * static_cast<float>(i); }  // the fifth at the output rate
FMOD_VECTOR placeOf(int i, float turn) {
    const double angle = 2 * kPi * (i + turn) / kPlaced;
    const float distance = kMinDistance * (1.0f + static_cast<float>(i % 4));
    return {static_cast<float>(distance * std::sin(angle)), 0.0f, static_cast<float>(distance * std::cos(angle))};
}

// The voices mixed by hand, block by block: linear resampling over the whole looping sound, a gain per ear,
// and after a change a line from the last block's gains to the new ones over the first 128 frames.
class PlainMix {
public:
    struct Voice {
        const std::vector<float>* pcm = nullptr;
        int channels = 1;
        double cursor = 0.0, step = 1.0;
        float left = 0.0f, right = 0.0f, fromLeft = 0.0f, fromRight = 0.0f;
    };
    std::vector<Voice> voices;

    std::vector<float> block() {
        std::vector<float> out(2 * kBlockFrames, 0.0f);
        for (Voice& v : voices) {
            const size_t frames = v.pcm->size() / static_cast<size_t>(v.channels);
            for (size_t k = 0; k < kBlockFrames; ++k) {
                const size_t a = static_cast<size_t>(v.cursor), b = (a + 1) % frames;
                const float f = static_cast<float>(v.cursor - static_cast<double>(a));
                const float t = k < kRampFrames ? static_cast<float>(k + 1) / kRampFrames : 1.0f;
                const float gl = v.fromLeft + (v.left - v.fromLeft) * t;
                const float gr = v.fromRight + (v.right - v.fromRight) * t;
                const std::vector<float>& s = *v.pcm;
                if (v.channels == 1) {
                    const float x = s[a] + (s[b] - s[a]) * f;
                    out[2 * k] += x * gl;
                    out[2 * k + 1] += x * gr;
                } else {
                    out[2 * k] += (s[2 * a] + (s[2 * b] - s[2 * a]) * f) * gl;
                    out[2 * k + 1] += (s[2 * a + 1] + (s[2 * b + 1] - s[2 * a + 1]) * f) * gr;
                }
                v.cursor = std::fmod(v.cursor + v.step, static_cast<double>(frames));
            }
            v.fromLeft = v.left;
            v.fromRight = v.right;
        }
        return out;
    }
};

// A 3-D voice's ears at a place about a listener at the origin facing +z.
void placeVoice(PlainMix::Voice& v, const FMOD_VECTOR& p) {
    const float d = std::sqrt(p.x * p.x + p.z * p.z);
    const float gain = d > kMinDistance ? kMinDistance / d : 1.0f;
    const float angle = (p.x / d + 1.0f) * static_cast<float>(kPi) / 4.0f;
    v.left = gain * std::cos(angle);
    v.right = gain * std::sin(angle);
}

// A mistake a faster mixer could make, put into the plain mix on purpose: the comparison must see it.
enum class Mistake { None, GainOffByATenthOfAPercent, AVoiceOneFrameLate, NoRampAfterTheChange, EarsSwapped };

struct MixCase {
    const char* name;
    Mistake mistake;
};

class MixerAgreement : public TempFolderTest, public ::testing::WithParamInterface<MixCase> {
protected:
    void SetUp() override {
        platform::fmod::SoundBankBuilder bank;
        bank.add("pad", platform::fmod::encodeWav(stereo_, 2, kMixerRate, true));
        bank.add("tone", platform::fmod::encodeWav(mono_, 1, kMixerRate, true));
        bank.write(folder_ / "mix.soundbank");
        folder_.write("mix.soundproject",
                      "<soundproject name=\"mix\"><bank name=\"mix\"/><category name=\"pads\" volume=\"0.8\"/>"
                      "<category name=\"sfx\"/><group name=\"g\">"
                      "<event name=\"pad\" sound=\"pad\" category=\"pads\" loop=\"true\" max_playbacks=\"8\"/>"
                      "<event name=\"voice\" sound=\"tone\" category=\"sfx\" mode=\"3d\" loop=\"true\" "
                      "max_playbacks=\"8\" min_distance=\"2\" max_distance=\"200\"/></group></soundproject>");
        ASSERT_EQ(system_->load((folder_ / "mix.fev").c_str(), nullptr, nullptr), FMOD_OK);
        const FMOD_VECTOR origin{0, 0, 0}, forward{0, 0, 1}, up{0, 1, 0};
        ASSERT_EQ(system_->set3DListenerAttributes(0, &origin, nullptr, &forward, &up), FMOD_OK);
    }

    FMOD::Event* start(const char* path) {
        FMOD::Event* e = nullptr;
        EXPECT_EQ(system_->getEvent(path, FMOD_EVENT_DEFAULT, &e), FMOD_OK) << path;
        return e;
    }

    // The largest difference between the event system's mix and the plain one with the case's mistake.
    float largestDifference(Mistake mistake) {
        PlainMix plain;
        std::vector<FMOD::Event*> pads, placed;
        for (int i = 0; i < kPads; ++i) {
            FMOD::Event* e = start("mix/g/pad");
            if (!e) return -1.0f;
            e->setVolume(padGain(i));
            e->start();
            pads.push_back(e);
            PlainMix::Voice v;
            v.pcm = &stereo_;
            v.channels = 2;
            v.left = v.right = padGain(i) * kCategoryVolume;
            plain.voices.push_back(v);
        }
        for (int i = 0; i < kPlaced; ++i) {
            FMOD::Event* e = start("mix/g/voice");
            if (!e) return -1.0f;
            const FMOD_VECTOR p = placeOf(i, 0.0f);
            e->setPitch(placedPitch(i));
            e->set3DAttributes(&p, nullptr, nullptr);
            e->start();
            placed.push_back(e);
            PlainMix::Voice v;
            v.pcm = &mono_;
            v.step = std::pow(2.0, 4.0 * placedPitch(i));
            placeVoice(v, p);
            plain.voices.push_back(v);
        }
        if (mistake == Mistake::GainOffByATenthOfAPercent) plain.voices[kPads - 1].left *= 1.001f;
        if (mistake == Mistake::AVoiceOneFrameLate) plain.voices[kPads + 2].cursor = mono_.size() - 1.0;
        if (mistake == Mistake::EarsSwapped) std::swap(plain.voices[kPads + 1].left, plain.voices[kPads + 1].right);
        for (PlainMix::Voice& v : plain.voices) v.fromLeft = v.left, v.fromRight = v.right;

        float largest = 0.0f;
        for (int b = 0; b < kBlocks; ++b) {
            if (b == kChangeAfter) {
                // Between two updates: one pad drops to a third of its gain, one voice moves round the listener.
                pads[5]->setVolume(padGain(5) / 3.0f);
                plain.voices[5].left = plain.voices[5].right = padGain(5) / 3.0f * kCategoryVolume;
                const FMOD_VECTOR p = placeOf(6, 2.5f);
                placed[6]->set3DAttributes(&p, nullptr, nullptr);
                placeVoice(plain.voices[kPads + 6], p);
                if (mistake == Mistake::NoRampAfterTheChange) {
                    for (PlainMix::Voice& v : plain.voices) v.fromLeft = v.left, v.fromRight = v.right;
                }
            }
            const std::vector<float> mixed = system_.run(clock_, 20.0);
            const std::vector<float> expected = plain.block();
            if (mixed.size() != expected.size()) return -1.0f;
            for (size_t i = 0; i < mixed.size(); ++i) largest = std::max(largest, std::fabs(mixed[i] - expected[i]));
        }
        return largest;
    }

    const std::vector<float> stereo_ = stereoPcm();
    const std::vector<float> mono_ = monoPcm();
    ScriptedClock clock_;
    fmodtest::System system_;
    // The voices' sum itself, which passes full scale; the master bus's limiter after it has tests of its own.
    LimiterOff limiter_;
};

TEST_P(MixerAgreement, TheMixOfManyVoicesIsThePlainLoopsWithin1e4AndAMistakeShows) {
    const float d = largestDifference(GetParam().mistake);
    ASSERT_GE(d, 0.0f) << "the event system did not mix 20 ms a block";
    RecordProperty("largest_difference", std::to_string(d));
    if (GetParam().mistake == Mistake::None) {
        EXPECT_LE(d, kAgreement);
    } else {
        EXPECT_GT(d, kAgreement) << "a plain mix with this mistake must not pass for the mixer's";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MixerAgreement,
                         ::testing::Values(MixCase{"AsMixed", Mistake::None},
                                           MixCase{"GainOffByATenthOfAPercent", Mistake::GainOffByATenthOfAPercent},
                                           MixCase{"AVoiceOneFrameLate", Mistake::AVoiceOneFrameLate},
                                           MixCase{"NoRampAfterTheChange", Mistake::NoRampAfterTheChange},
                                           MixCase{"EarsSwapped", Mistake::EarsSwapped}),
                         [](const ::testing::TestParamInfo<MixCase>& info) { return std::string(info.param.name); });
}  // namespace
