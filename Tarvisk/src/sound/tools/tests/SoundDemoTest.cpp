// The headless sound demonstration: its log matches the golden file, and the WAV
// it writes, read back here, shows the music ducked to 0.4 under the announcer's
// line and back after it, and the car heard on the left before it passes the
// camera and on the right after; and sox's measure of the engine's tone follows
// the engine loop's pitch curve over the logged rpm times the Doppler factor.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport/RunProgram.h"
#include "TestSupport/TempFolder.h"

namespace {
constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979;
// "1st" is spoken by the "Race_1st" or the "post_race_1st" line, read from the spoken lines the build made.
const char* const kLines[] = {"Race_1st.wav", "post_race_1st.wav"};

std::vector<double> readMono(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return {};
    std::vector<double> samples;
    if (info.channels == 1) {
        samples.resize(static_cast<size_t>(info.frames));
        samples.resize(static_cast<size_t>(sf_readf_double(file, samples.data(), info.frames)));
    }
    sf_close(file);
    return samples;
}

std::vector<float> readStereo(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return {};
    std::vector<float> samples;
    if (info.channels == 2) {
        samples.resize(static_cast<size_t>(info.frames) * 2);
        samples.resize(static_cast<size_t>(sf_readf_float(file, samples.data(), info.frames)) * 2);
    }
    sf_close(file);
    return samples;
}

class SoundDemoRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        TempFolder folder("sounddemo");
        int status = 0;
        log_ = runProgram(std::string("\"") + SOUND_DEMO_PROGRAM + "\" \"" + (folder / "out") + "\" --golden \"" +
                              SOUND_DEMO_GOLDEN + "\" 2>&1",
                          status);
        status_ = status;
        mix_ = readStereo(folder / "out/sound_demo.wav");
    }
    // One channel of the run from `from` seconds for `seconds`.
    static std::vector<double> channel(int which, double from, double seconds) {
        std::vector<double> out;
        const size_t first = static_cast<size_t>(from * kRate);
        const size_t count = static_cast<size_t>(seconds * kRate);
        for (size_t i = first; i < first + count && 2 * i + 1 < mix_.size(); ++i) out.push_back(mix_[2 * i + which]);
        return out;
    }
    static double rms(const std::vector<double>& x) {
        double sum = 0.0;
        for (double v : x) sum += v * v;
        return x.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(x.size()));
    }
    // What is left of a stretch once a known sound in it is fitted and taken out: the sound is placed where it
    // correlates best (searched coarsely, every eighth sample, then to the sample), scaled by the projection of
    // the stretch on it and subtracted. `best` gets the correlation found.
    static std::vector<double> withoutSound(std::vector<double> x, const std::vector<double>& sound, size_t maxShift,
                                            double* best) {
        auto fit = [&](size_t shift, size_t step, double* gain) {
            double xy = 0.0, yy = 0.0, xx = 0.0;
            for (size_t i = 0; i + shift < x.size() && i < sound.size(); i += step) {
                xy += x[i + shift] * sound[i];
                yy += sound[i] * sound[i];
                xx += x[i + shift] * x[i + shift];
            }
            *gain = yy > 0.0 ? xy / yy : 0.0;
            return (xx > 0.0 && yy > 0.0) ? xy / std::sqrt(xx * yy) : 0.0;
        };
        size_t at = 0;
        double gain = 0.0, score = -2.0;
        for (size_t shift = 0; shift <= maxShift; shift += 8) {
            const double c = fit(shift, 8, &gain);
            if (c > score) score = c, at = shift;
        }
        const size_t from = at >= 8 ? at - 8 : 0;
        for (size_t shift = from; shift <= at + 8 && shift <= maxShift; ++shift) {
            const double c = fit(shift, 1, &gain);
            if (c > score || shift == from) score = c, at = shift;
        }
        fit(at, 1, &gain);
        for (size_t i = 0; i + at < x.size() && i < sound.size(); ++i) x[i + at] -= gain * sound[i];
        if (best) *best = score;
        return x;
    }
    static double decibels(double ratio) { return 20.0 * std::log10(ratio); }

    static std::string log_;
    static int status_;
    static std::vector<float> mix_;
};
std::string SoundDemoRun::log_;
int SoundDemoRun::status_ = -1;
std::vector<float> SoundDemoRun::mix_;

TEST_F(SoundDemoRun, TheLogMatchesTheGoldenFile) {
    EXPECT_EQ(status_, 0) << log_;
    EXPECT_NE(log_.find("countdown start_go found"), std::string::npos);
    EXPECT_NE(log_.find("engine sound DemoEngineBehavior"), std::string::npos);
    EXPECT_NE(log_.find("frames: 26 presented, 26 written"), std::string::npos);
}

TEST_F(SoundDemoRun, TheMusicIsAtFourTenthsUnderTheLineAndBackAfterIt) {
    ASSERT_FALSE(mix_.empty());
    // Before the countdown only the music plays; the line starts at about 9 s, and the music comes back over
    // 1.5 s after it. The spoken line, placed where it is found in the mix and taken out, leaves the music.
    const double before = rms(channel(0, 0.2, 0.8));
    ASSERT_GT(before, 0.0);
    const std::vector<double> stretch = channel(0, 8.9, 1.2);
    std::vector<double> under;
    double found = -2.0;
    for (const char* name : kLines) {
        const std::vector<double> line = readMono(std::string(SOUND_DEMO_VOICES) + "/" + name);
        if (line.empty()) continue;
        double score = 0.0;
        std::vector<double> rest = withoutSound(stretch, line, static_cast<size_t>(0.4 * kRate), &score);
        if (score > found) found = score, under = std::move(rest);
    }
    ASSERT_GT(found, 0.5) << "the spoken line is not found in the mix under it";
    // 9.1 s to 9.9 s of the run, inside the line and the music's dip.
    under = std::vector<double>(under.begin() + static_cast<long>(0.2 * kRate),
                                under.begin() + static_cast<long>(1.0 * kRate));
    EXPECT_NEAR(decibels(rms(under) / before), -7.96, 0.3) << "0.4 of the music under the line";
    const double after = rms(channel(0, 12.1, 0.8));
    EXPECT_NEAR(decibels(after / before), 0.0, 0.3) << "the music is back";
}

TEST_F(SoundDemoRun, TheCarIsHeardOnTheLeftBeforeThePassAndOnTheRightAfter) {
    ASSERT_FALSE(mix_.empty());
    const double leftBefore = rms(channel(0, 6.2, 0.6)), rightBefore = rms(channel(1, 6.2, 0.6));
    const double leftAfter = rms(channel(0, 7.6, 0.6)), rightAfter = rms(channel(1, 7.6, 0.6));
    EXPECT_GT(decibels(leftBefore / rightBefore), 6.0);
    EXPECT_GT(decibels(rightAfter / leftAfter), 6.0);
}
TEST_F(SoundDemoRun, TheEnginesToneFollowsTheRpmCurveTimesTheDopplerFactor) {
    // Each step logs the pitch it should sound at ("expect", from the rpm and the chassis' motion towards
    // the camera) and, in sox's lines, the tone measured in the WAV.
    std::map<std::string, double> expected, measured;
    // Steps with the announcer's line speaking or the ducking under way: the voice's own pitch lies in the
    // engine's band there.
    std::map<std::string, bool> spoken;
    std::istringstream lines(log_);
    std::string line;
    while (std::getline(lines, line)) {
        char t[16] = {};
        double hz = 0.0;
        const size_t at = line.find(" expect ");
        if (line.rfind("t ", 0) == 0 && at != std::string::npos && std::sscanf(line.c_str(), "t %15s", t) == 1 &&
            std::sscanf(line.c_str() + at, " expect %lf Hz", &hz) == 1) {
            expected[t] = hz;
            double music = 1.0;
            int lineOn = 0;
            const size_t m = line.find(" music ");
            if (m != std::string::npos) std::sscanf(line.c_str() + m, " music %lf", &music);
            const size_t l = line.find(" line ");
            if (l != std::string::npos) std::sscanf(line.c_str() + l, " line %d", &lineOn);
            spoken[t] = lineOn != 0 || music < 0.995;
        } else if (std::sscanf(line.c_str(), "sox t %15s engine %lf Hz", t, &hz) == 2) {
            measured[t] = hz;
        }
    }
    // The engine plays from the throttle at 2.5 s to the end at 13 s: 21 steps, through four gears, the
    // pass and the coast away.
    ASSERT_EQ(measured.size(), 21u) << log_;
    int judged = 0;
    for (const auto& [t, hz] : measured) {
        ASSERT_TRUE(expected.count(t)) << t;
        if (spoken[t]) continue;
        ++judged;
        EXPECT_NEAR(hz / expected[t], 1.0, 0.02) << "at " << t << " s: " << hz << " Hz against " << expected[t];
    }
    EXPECT_GE(judged, 16) << "the line and its ducking cover too many steps:\n" << log_;
}
}  // namespace
