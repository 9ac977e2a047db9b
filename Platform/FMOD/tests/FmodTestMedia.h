// Sounds and projects the stand-in tests make for themselves.
#pragma once

#include <fmod_event.hpp>
#include <windows.h>

#include <cmath>
#include <string>
#include <vector>

#include "TestSupport/TempFolder.h"
#include "platform_fmod/SoundBank.h"
#include "platform_fmod/Testing.h"

namespace fmodtest {
// The phase is worked out from the sample's index in double, so rounding does not build up over a
// long tone. The length is cut to whole samples: 440 Hz for 1 s at 48000 gives 48000 samples
// holding exactly 440 periods, so a loop of it joins without a step.
inline std::vector<float> sine(float hz, float seconds, int rate, float amplitude = 0.5f) {
    const size_t n = static_cast<size_t>(seconds * static_cast<float>(rate));
    std::vector<float> s(n);
    for (size_t i = 0; i < n; ++i) {
        s[i] = amplitude * static_cast<float>(std::sin(2.0 * 3.14159265358979 * hz * static_cast<double>(i) / rate));
    }
    return s;
}

// Takes stereo frames, left at even indexes and right at odd ones, so channel must be 0 or 1. A
// steady sine of amplitude 0.5 gives about 0.354. With skipFrames past the end the loop sees no
// sample and the result is 0 rather than a division by zero.
inline float rms(const std::vector<float>& interleaved, int channel, size_t skipFrames = 0) {
    double sum = 0.0;
    size_t n = 0;
    for (size_t i = skipFrames * 2 + static_cast<size_t>(channel); i < interleaved.size(); i += 2) {
        sum += static_cast<double>(interleaved[i]) * interleaved[i];
        ++n;
    }
    return n ? static_cast<float>(std::sqrt(sum / static_cast<double>(n))) : 0.0f;
}

// Frequency from the zero crossings of one channel.
inline double frequency(const std::vector<float>& interleaved, int channel) {
    return platform::fmod::mixFrequency(interleaved, channel);
}

// A clock the tests move by hand.
class ScriptedClock {
public:
    // The source holds this object's address, so the clock must stay where it was built, and a
    // second clock would take the place of the first.
    ScriptedClock() {
        platform::setPerformanceCounterSource([this] { return now_; });
    }
    ~ScriptedClock() { platform::setPerformanceCounterSource({}); }
    // The count is in nanoseconds: 20 ms adds 20,000,000. Fractions of a nanosecond are dropped.
    void advanceMs(double ms) { now_ += static_cast<LONGLONG>(ms * 1e6); }
    void advanceNs(LONGLONG ns) { now_ += ns; }

private:
    LONGLONG now_ = 1000;
};

// Bank and sound names must match what writeMedia puts on disk. The order of the reverbs matters
// too: ReverbTest.cpp expects hall at index 0 and plain at index 1.
inline const char* kProject = R"(<soundproject name="test">
  <bank name="test"/>
  <bank name="stream" stream="true"/>
  <category name="sfx" volume="1"><category name="weapons"/></category>
  <category name="music"/>
  <reverb name="hall" preset="HANGAR"/>
  <reverb name="plain"/>
  <group name="hud">
    <event name="tone" sound="tone440" category="sfx" loop="true" max_playbacks="2" behavior="fail"/>
    <event name="beep" sound="beep" category="sfx"/>
    <group name="deep"><event name="tone3d" sound="tone440" category="sfx/weapons" mode="3d" loop="true"
        min_distance="2" max_distance="32" max_playbacks="2" behavior="steal_quietest"/></group>
  </group>
  <group name="car">
    <event name="engine" sound="tone440" category="sfx" loop="true">
      <parameter name="rpm" min="0" max="8000">
        <curve property="pitch"><point x="0" y="0"/><point x="8000" y="0.25"/></curve>
      </parameter>
      <parameter name="load" min="0" max="1">
        <curve property="volume"><point x="0" y="0.5"/><point x="1" y="1"/></curve>
      </parameter>
      <property name="engine_class" value="3"/>
    </event>
  </group>
  <group name="voice">
    <event name="line" programmer="announcer_line" category="sfx" max_playbacks="1"/>
    <event name="music" sound="music_loop" category="music" loop="true"/>
  </group>
</soundproject>)";

// Must run before a test loads the project, which ReverbTest.cpp does under the name test.fev.
inline void writeMedia(const TempFolder& folder) {
    using namespace platform::fmod;
    SoundBankBuilder bank;
    bank.add("tone440", encodeWav(sine(440.0f, 1.0f, 48000), 1, 48000, true));
    // Stored at 22050 Hz, unlike the 48000 Hz tones, so this sound also has to be resampled.
    bank.add("beep", encodeOgg(sine(1000.0f, 0.1f, 22050), 1, 22050));
    bank.write(folder / "test.soundbank");
    SoundBankBuilder stream;
    stream.add("music_loop", encodeWav(sine(220.0f, 0.5f, 48000), 1, 48000));
    stream.write(folder / "stream.soundbank");
    const std::vector<uint8_t> line = encodeWav(sine(1000.0f, 0.2f, 48000), 1, 48000);
    // Built from a pair of iterators because WAV data holds zero bytes, at which a string made
    // from a bare pointer would end.
    folder.write("line.wav", std::string(line.begin(), line.end()));
    folder.write("test.soundproject", kProject);
}

// An initialised event system over a temporary folder, released at the end.
class System {
public:
    // Capturing is one switch for the whole process and the destructor turns it off, so two of
    // these should not overlap in time.
    System() {
        platform::fmod::captureMixedSamples(true);
        FMOD_EventSystem_Create(&events_);
        events_->init(32, FMOD_INIT_NORMAL, nullptr);
    }
    ~System() {
        events_->release();
        platform::fmod::captureMixedSamples(false);
    }
    FMOD::EventSystem* operator->() const { return events_; }
    FMOD::EventSystem* get() const { return events_; }
    // Mixes ms milliseconds and returns them.
    std::vector<float> run(ScriptedClock& clock, double ms) {
        // This first update and take clear out whatever was mixed before the call, so the samples
        // returned cover just the time the clock moves next. At 48000 Hz, 20 ms comes back as 960
        // frames, or 1920 floats.
        events_->update();
        platform::fmod::takeMixedSamples();
        clock.advanceMs(ms);
        events_->update();
        return platform::fmod::takeMixedSamples();
    }

private:
    FMOD::EventSystem* events_ = nullptr;
};
}  // namespace fmodtest
