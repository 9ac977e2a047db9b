// The end of the mix: the master bus's limiter, and the ring the audio device takes its samples from at its own
// pace while the game's frames come at theirs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "FmodTestMedia.h"
#include "platform_fmod/DeviceRing.h"

namespace {
using fmodtest::ScriptedClock;
using platform::fmod::DeviceRing;

constexpr float kCeiling = 0.891f;  // 1 dB under full scale
constexpr int kRate = platform::fmod::kMixRate;

float peak(const std::vector<float>& interleaved) {
    float p = 0.0f;
    for (float s : interleaved) p = std::max(p, std::fabs(s));
    return p;
}

class MasterLimiterTest : public TempFolderTest {
protected:
    void SetUp() override {
        fmodtest::writeMedia(folder_);
        folder_.write("loud.soundproject", R"(<soundproject name="loud"><bank name="test"/>
            <category name="sfx"/>
            <group name="g"><event name="tone" sound="tone440" category="sfx" loop="true" max_playbacks="8"/></group>
            </soundproject>)");
        ASSERT_EQ(system_->load((folder_ / "loud.fev").c_str(), nullptr, nullptr), FMOD_OK);
    }
    FMOD::Event* start(float volume) {
        FMOD::Event* e = nullptr;
        EXPECT_EQ(system_->getEvent("loud/g/tone", FMOD_EVENT_DEFAULT, &e), FMOD_OK);
        if (!e) return nullptr;
        e->setVolume(volume);
        e->start();
        return e;
    }
    ScriptedClock clock_;
    fmodtest::System system_;
};

TEST_F(MasterLimiterTest, VoicesThatSumPastFullScaleStayUnderTheCeiling) {
    // Four tones in phase at 0.5 each: 2.0 at their crests, as four cars starting one sound in one frame.
    std::vector<FMOD::Event*> loud;
    for (int i = 0; i < 4; ++i) loud.push_back(start(1.0f));
    const std::vector<float> mixed = system_.run(clock_, 500);
    ASSERT_FALSE(mixed.empty());
    EXPECT_LE(peak(mixed), kCeiling + 1e-6f);
    // Still loud: limited, not silenced.
    EXPECT_GT(peak(mixed), 0.8f * kCeiling);
    EXPECT_EQ(std::count_if(mixed.begin(), mixed.end(), [](float s) { return std::fabs(s) >= 1.0f; }), 0);
}

TEST_F(MasterLimiterTest, AMixUnderTheCeilingPassesUnchangedAndTheGainComesBackAfterAPeak) {
    // Under the ceiling from the first sample: exactly the voice.
    FMOD::Event* quiet = start(0.5f);
    const float expected = 0.25f / std::sqrt(2.0f);
    EXPECT_NEAR(fmodtest::rms(system_.run(clock_, 200), 0), expected, 1e-6f);
    // A burst over it, then the quiet voice alone again: within half a second the limiter has let go.
    std::vector<FMOD::Event*> loud;
    for (int i = 0; i < 4; ++i) loud.push_back(start(1.0f));
    EXPECT_LE(peak(system_.run(clock_, 100)), kCeiling + 1e-6f);
    for (FMOD::Event* e : loud) e->stop(true);
    system_.run(clock_, 500);
    const std::vector<float> after = system_.run(clock_, 200);
    EXPECT_NEAR(fmodtest::rms(after, 0), expected, expected * 0.0116f);
    ASSERT_NE(quiet, nullptr);
}

// The ring holding frame numbers, so what the device plays tells where it came from.
std::vector<float> numbered(size_t first, size_t frames) {
    std::vector<float> s(frames * 2);
    for (size_t i = 0; i < frames; ++i) s[2 * i] = s[2 * i + 1] = static_cast<float>(first + i + 1);
    return s;
}

struct Played {
    size_t gaps = 0;          // runs of silence after playing began
    size_t out_of_order = 0;  // frames that do not follow the one before
    size_t frames = 0;
};

// A game whose frames take frameMs each (every longEvery-th takes longMs) writing its frame's samples at its end,
// and a device taking 1024 frames every 21.3 ms, both in simulated time over seconds.
Played play(DeviceRing& ring, double frameMs, double longMs, int longEvery, double seconds) {
    constexpr size_t kTake = 1024;
    const double takeMs = 1000.0 * kTake / kRate;
    double gameMs = 0.0, deviceMs = 0.0;
    size_t written = 0;
    int frame = 0;
    Played result;
    float last = 0.0f;
    bool inGap = false;
    std::vector<float> buffer(kTake * 2);
    while (gameMs < seconds * 1000.0) {
        const double length = (longEvery > 0 && ++frame % longEvery == 0) ? longMs : frameMs;
        const double end = gameMs + length;
        // The device plays on while the frame is under way.
        while (deviceMs + takeMs <= end) {
            ring.take(buffer.data(), kTake);
            deviceMs += takeMs;
            for (size_t i = 0; i < kTake; ++i) {
                const float v = buffer[2 * i];
                if (v == 0.0f) {
                    if (last != 0.0f && !inGap) ++result.gaps;
                    inGap = true;
                    continue;
                }
                inGap = false;
                if (last != 0.0f && v != last + 1.0f) ++result.out_of_order;
                last = v;
                ++result.frames;
            }
        }
        gameMs = end;
        const size_t due = static_cast<size_t>(gameMs * kRate / 1000.0) - written;
        const std::vector<float> s = numbered(written, due);
        ring.add(s.data(), due);
        written += due;
    }
    return result;
}

TEST(DeviceRing, SteadyFramesPlayEverySampleInOrderWithoutAGap) {
    for (double frameMs : {16.7, 33.3, 50.0, 100.0}) {
        SCOPED_TRACE(frameMs);
        DeviceRing ring;
        const Played p = play(ring, frameMs, 0.0, 0, 10.0);
        EXPECT_EQ(p.gaps, 0u);
        EXPECT_EQ(p.out_of_order, 0u);
        EXPECT_GT(p.frames, static_cast<size_t>(9 * kRate));
        EXPECT_EQ(ring.dryRuns(), 0u);
    }
}

TEST(DeviceRing, AFrameLongerThanTheCushionGapsOnceAndTheCushionThenCoversIt) {
    DeviceRing ring;
    // Every 30th frame of a 33 ms game takes 250 ms: more than the first cushion holds.
    const Played p = play(ring, 33.3, 250.0, 30, 20.0);
    EXPECT_LE(ring.dryRuns(), 2u);
    EXPECT_EQ(p.gaps, ring.dryRuns());
    EXPECT_EQ(p.out_of_order, 0u);
    EXPECT_GE(ring.cushionFrames(), static_cast<size_t>(0.25 * kRate));
    EXPECT_LE(ring.cushionFrames(), DeviceRing::kMaxCushionFrames);
}

TEST(DeviceRing, AFrameWithinTheCushionIsNotHeard) {
    DeviceRing ring;
    const Played p = play(ring, 33.3, 110.0, 10, 10.0);
    EXPECT_EQ(p.gaps, 0u);
    EXPECT_EQ(ring.dryRuns(), 0u);
}

TEST(DeviceRing, FinishingPlaysOutLessThanACushion) {
    DeviceRing ring;
    const std::vector<float> s = numbered(0, 100);
    ring.add(s.data(), 100);
    std::vector<float> out(2 * 256, -1.0f);
    ring.take(out.data(), 256);
    EXPECT_EQ(out[0], 0.0f);  // waits for its cushion
    ring.finish();
    ring.take(out.data(), 256);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[2 * 99], 100.0f);
    EXPECT_EQ(out[2 * 100], 0.0f);
    EXPECT_EQ(ring.heldFrames(), 0u);
    EXPECT_EQ(ring.silentFrames(), 0u);
}
}  // namespace

namespace {
// An event's fade-out time: a stop that need not be immediate takes it to silence over that time.
class FadeOutTest : public TempFolderTest {
protected:
    void SetUp() override {
        fmodtest::writeMedia(folder_);
        folder_.write("fade.soundproject", R"(<soundproject name="fade"><bank name="test"/>
            <category name="sfx"/>
            <group name="g"><event name="slow" sound="tone440" category="sfx" loop="true" fadeout="100"/>
            <event name="cut" sound="tone440" category="sfx" loop="true"/></group>
            </soundproject>)");
        ASSERT_EQ(system_->load((folder_ / "fade.fev").c_str(), nullptr, nullptr), FMOD_OK);
    }
    FMOD::Event* start(const char* name) {
        FMOD::Event* e = nullptr;
        EXPECT_EQ(system_->getEvent((std::string("fade/g/") + name).c_str(), FMOD_EVENT_DEFAULT, &e), FMOD_OK);
        if (e) e->start();
        return e;
    }
    static bool playing(FMOD::Event* e) {
        FMOD_EVENT_STATE state = 0;
        return e->getState(&state) == FMOD_OK && (state & FMOD_EVENT_STATE_PLAYING);
    }
    // The largest step between two frames of the left ear, against the largest a 440 Hz tone at 0.5 makes.
    static float largestJump(const std::vector<float>& s) {
        float jump = 0.0f;
        for (size_t i = 2; i < s.size(); i += 2) jump = std::max(jump, std::fabs(s[i] - s[i - 2]));
        return jump;
    }
    ScriptedClock clock_;
    fmodtest::System system_;
};

TEST_F(FadeOutTest, AStopThatNeedNotBeImmediateFadesOverTheEventsTimeAndThenEnds) {
    FMOD::Event* slow = start("slow");
    const float full = fmodtest::rms(system_.run(clock_, 100), 0);
    ASSERT_GT(full, 0.3f);
    slow->stop(false);
    EXPECT_TRUE(playing(slow)) << "still sounding while it fades";
    const std::vector<float> first = system_.run(clock_, 50);
    const std::vector<float> second = system_.run(clock_, 50);
    const float firstLevel = fmodtest::rms(first, 0), secondLevel = fmodtest::rms(second, 0);
    // A linear fall over 100 ms: three quarters of full on average over the first half, a quarter over the second.
    EXPECT_NEAR(firstLevel / full, 0.76f, 0.05f);
    EXPECT_NEAR(secondLevel / full, 0.29f, 0.05f);
    EXPECT_LT(largestJump(second), 2.0f * 0.5f * 2.0f * 3.1416f * 440.0f / kRate) << "no step in the fade";
    EXPECT_FALSE(playing(slow)) << "ended at the end of its fade";
    EXPECT_EQ(fmodtest::rms(system_.run(clock_, 50), 0), 0.0f);
}

TEST_F(FadeOutTest, AnImmediateStopOrAnEventWithoutAFadeTimeEndsAtOnceAndAStartBringsAFadeBack) {
    FMOD::Event* cut = start("cut");
    system_.run(clock_, 50);
    cut->stop(false);
    EXPECT_FALSE(playing(cut));
    FMOD::Event* slow = start("slow");
    system_.run(clock_, 50);
    slow->stop(true);
    EXPECT_FALSE(playing(slow));
    slow = start("slow");
    const float full = fmodtest::rms(system_.run(clock_, 100), 0);
    slow->stop(false);
    system_.run(clock_, 40);
    slow->start();
    system_.run(clock_, 20);
    EXPECT_TRUE(playing(slow));
    EXPECT_NEAR(fmodtest::rms(system_.run(clock_, 100), 0), full, full * 0.01f) << "back at full";
}
}  // namespace
