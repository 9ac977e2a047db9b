/*
 * Checks reverb by ear level: a 0.1 s beep is played through the event system and the loudness of
 * chosen time windows after its start shows whether a tail follows it and how fast it falls. The
 * fixture loads the shared test project, and its helpers move a scripted clock to mix exact
 * stretches of sound. Tests measure a case without reverb or at full strength first, then compare
 * later measurements with it. Since tails outlast a measurement, they flush the mix between
 * changes so that one beep does not leak into the next.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "FmodTestMedia.h"

namespace {
using fmodtest::ScriptedClock;

// For ratios of amplitudes, hence 20 and not 10: a ratio of 10 is 20 dB and a half is about -6 dB.
// A ratio of zero gives minus infinity.
double reverbDb(double ratio) { return 20.0 * std::log10(ratio); }

class ReverbTest : public TempFolderTest {
protected:
    // The media must be on disk before the load. A failed assertion here keeps the test body from
    // running.
    void SetUp() override {
        fmodtest::writeMedia(folder_);
        ASSERT_EQ(system_->load((folder_ / "test.fev").c_str(), nullptr, nullptr), FMOD_OK);
    }

    // The level (RMS of the left ear) of the windows [from, to) in milliseconds after a 0.1 s beep starts.
    std::vector<double> beepLevels(const std::vector<std::pair<double, double>>& windows) {
        FMOD::Event* beep = nullptr;
        EXPECT_EQ(system_->getEvent("test/hud/beep", FMOD_EVENT_DEFAULT, &beep), FMOD_OK);
        // An update with no time passing, so the beep starts on a system that has already seen the
        // changes made before this call.
        system_.run(clock_, 0);
        beep->start();
        // Mixes up to the end of the last window, so the list must not be empty and its last entry
        // must end latest.
        const std::vector<float> mixed = system_.run(clock_, windows.back().second);
        std::vector<double> levels;
        for (const auto& [from, to] : windows) {
            // 48 frames a millisecond, two samples a frame: the window from 20 to 80 ms covers
            // samples 1920 to 7680. Doubling after the cast keeps the start on a left sample.
            const size_t a = static_cast<size_t>(from * 48.0) * 2, b = static_cast<size_t>(to * 48.0) * 2;
            std::vector<float> part(mixed.begin() + static_cast<std::ptrdiff_t>(a),
                                    mixed.begin() + static_cast<std::ptrdiff_t>(std::min(b, mixed.size())));
            levels.push_back(fmodtest::rms(part, 0));
        }
        return levels;
    }

    // Mixes seconds of whatever plays (an update mixes at most 2 s).
    void flush(int seconds) {
        // Counts in steps of two seconds, so an odd number rounds up: 3 mixes 4 s.
        for (int i = 0; i < seconds; i += 2) system_.run(clock_, 2000);
    }

    // Declared before the system so that it is built first and outlives it; the system's release
    // still finds the scripted time source in place.
    ScriptedClock clock_;
    fmodtest::System system_;
};

TEST_F(ReverbTest, PresetsComeFromTheProjectThenTheBuiltInSet) {
    FMOD_REVERB_PROPERTIES props{};
    // A value none of the lookups below expects, so an index left unwritten would show.
    int index = -2;
    ASSERT_EQ(system_->getReverbPreset("hall", &props, &index), FMOD_OK);
    EXPECT_EQ(index, 0);
    EXPECT_FLOAT_EQ(props.DecayTime, 10.05f) << "the hangar's settings";
    ASSERT_EQ(system_->getReverbPreset("plain", &props, &index), FMOD_OK);
    EXPECT_EQ(index, 1);
    EXPECT_FLOAT_EQ(props.DecayTime, 1.49f) << "an entry without a preset is generic";
    ASSERT_EQ(system_->getReverbPreset("OFF", &props, &index), FMOD_OK);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(props.Room, -10000);
    EXPECT_EQ(system_->getReverbPreset("nowhere", &props, &index), FMOD_ERR_EVENT_NOTFOUND);
    EXPECT_EQ(system_->getReverbPreset(nullptr, &props), FMOD_ERR_INVALID_PARAM);
    ASSERT_EQ(system_->getReverbAmbientProperties(&props), FMOD_OK);
    EXPECT_EQ(props.Room, -10000) << "the ambient reverb starts off";
}

TEST_F(ReverbTest, AProjectNamingAnUnknownPresetDoesNotLoad) {
    folder_.write("bad.soundproject", R"(<soundproject name="bad"><reverb name="x" preset="NOPE"/></soundproject>)");
    EXPECT_EQ(system_->load((folder_ / "bad.fev").c_str(), nullptr, nullptr), FMOD_ERR_FILE_BAD);
}

TEST_F(ReverbTest, AnAmbientReverbLengthensTheDecayByItsTime) {
    // One window inside the beep, one after it has ended, and one exactly a second later to
    // measure the fall.
    const std::vector<std::pair<double, double>> windows{{20, 80}, {300, 500}, {1300, 1500}};
    const std::vector<double> dry = beepLevels(windows);
    EXPECT_GT(dry[0], 0.1);
    EXPECT_EQ(dry[1], 0.0) << "nothing after the beep without a reverb";

    FMOD_REVERB_PROPERTIES hangar = FMOD_PRESET_HANGAR;
    ASSERT_EQ(system_->setReverbAmbientProperties(&hangar), FMOD_OK);
    const std::vector<double> wet = beepLevels(windows);
    ASSERT_GT(wet[1], 0.0);
    EXPECT_GT(reverbDb(wet[1] / wet[0]), -40.0) << "a tail after the beep";
    // A 10.05 s decay falls 60 reverbDb in 10.05 s: about 6 reverbDb over the second between the windows.
    EXPECT_NEAR(reverbDb(wet[1] / wet[2]), 60.0 / 10.05, 1.5);

    // Switched off, the tail rings out and then nothing is added.
    FMOD_REVERB_PROPERTIES off = FMOD_PRESET_OFF;
    system_->setReverbAmbientProperties(&off);
    // Longer than the 10.05 s decay, so the old tail has dropped by more than 60 dB before the
    // next beep.
    flush(12);
    const std::vector<double> after = beepLevels(windows);
    EXPECT_NEAR(after[0], dry[0], 0.02);
    EXPECT_LT(after[1], wet[1] * 0.05);
}

TEST_F(ReverbTest, AZoneWeighsByTheListenersDistanceAndOnlyWhileActive) {
    FMOD::EventReverb* zone = nullptr;
    ASSERT_EQ(system_->createReverb(&zone), FMOD_OK);
    FMOD_REVERB_PROPERTIES props{};
    system_->getReverbPreset("hall", &props);
    // A short tail, so each measurement has rung out before the next.
    props.DecayTime = 1.0f;
    ASSERT_EQ(zone->setProperties(&props), FMOD_OK);
    const FMOD_VECTOR at{0, 0, 50};
    ASSERT_EQ(zone->set3DAttributes(&at, 10.0f, 30.0f), FMOD_OK);
    // A maximum below the minimum is refused, and the shares measured further down still fit the
    // 10 and 30 set before it.
    EXPECT_EQ(zone->set3DAttributes(&at, 10.0f, 5.0f), FMOD_ERR_INVALID_PARAM);
    const std::vector<std::pair<double, double>> windows{{20, 80}, {300, 500}};
    EXPECT_EQ(beepLevels(windows)[1], 0.0) << "an inactive zone";
    ASSERT_EQ(zone->setActive(true), FMOD_OK);
    bool active = false;
    zone->getActive(&active);
    EXPECT_TRUE(active);
    EXPECT_EQ(beepLevels(windows)[1], 0.0) << "the listener 50 units away, past the maximum";

    struct Place {
        float z;
        double share;  // of the full tail
    };
    // 5 units from the zone's centre, within the minimum of 10, so this gives the full tail the
    // other places are compared with.
    const FMOD_VECTOR inside{0, 0, 45};
    system_->set3DListenerAttributes(0, &inside, nullptr, nullptr, nullptr);
    flush(4);
    const double full = beepLevels(windows)[1];
    ASSERT_GT(full, 0.0);
    // The share falls linearly between the two distances: at z 30 the listener is 20 away, (30 -
    // 20) / (30 - 10) = 0.5, and at z 25 it is 25 away, 5 / 20 = 0.25.
    for (const Place& p : {Place{30.0f, 0.5}, Place{25.0f, 0.25}}) {
        const FMOD_VECTOR where{0, 0, p.z};
        system_->set3DListenerAttributes(0, &where, nullptr, nullptr, nullptr);
        // With a 1 s decay, 4 s takes the previous tail down by about 240 dB.
        flush(4);
        EXPECT_NEAR(beepLevels(windows)[1] / full, p.share, 0.02) << "listener at z " << p.z;
    }
    // The listener is still at z 25, where the zone gave a quarter of the full tail, so the
    // silence below comes from the release and not from distance.
    ASSERT_EQ(zone->release(), FMOD_OK);
    flush(4);
    EXPECT_LT(beepLevels(windows)[1], full * 1e-3) << "a released zone is gone";
}
}  // namespace
