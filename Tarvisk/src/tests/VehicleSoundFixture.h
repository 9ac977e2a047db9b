// The car sound tests' ground: a media folder of their own mapped into the IO
// engine, the sound tools over the stand-in on a scripted clock, and a small
// project holding one event per car sound.
#pragma once

#include <fmod_event.hpp>
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "Audio/SoundXMLResourceManager.h"
#include "Audio/fmodex/FMODSoundTools.h"
#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "TestSupport/TempFolder.h"
#include "Tarvisk/sound/SoundLogic.h"
#include "platform_fmod/SoundBank.h"
#include "platform_fmod/Testing.h"

namespace vehicle_sound_test {
// Builds a small sound world on disk and starts the real tools on it. SetUp writes a generated
// tone as the bank and this text as the project, then brings up the IO engine, the sound tools and
// the project "veh", in an order where each step finds what it reads. Tests then step time with
// mix and look at events through playing and value. The events share the one sound "tone", so the
// bank, sound and project names here must match those SetUp writes.
inline const char* kProject = R"(<soundproject name="veh">
  <bank name="veh"/>
  <category name="sfx"/>
  <group name="car">
    <event name="engine_loop" sound="tone" category="sfx" mode="3d" loop="true" max_playbacks="8"
           behavior="steal_quietest">
      <parameter name="rpm" min="0" max="8000"/>
      <parameter name="load" min="0" max="1"/>
      <parameter name="boost" min="0" max="1"/>
      <parameter name="pitch" min="0" max="1"/>
    </event>
    <event name="boost" sound="tone" category="sfx" mode="3d" loop="true" max_playbacks="4"
           behavior="steal_quietest">
      <parameter name="speed" min="0" max="400"/>
      <parameter name="boost" min="0" max="1"/>
    </event>
    <event name="hop" sound="tone" category="sfx" mode="3d" max_playbacks="4" behavior="steal_quietest"/>
    <event name="ram" sound="tone" category="sfx" mode="3d" max_playbacks="4" behavior="steal_quietest"/>
    <event name="damper" sound="tone" category="sfx" mode="3d" loop="true" max_playbacks="4"
           behavior="steal_quietest">
      <parameter name="speed" min="0" max="2"/>
      <parameter name="cycle" min="0" max="1"/>
    </event>
    <event name="shield" sound="tone" category="sfx" mode="3d" loop="true" max_playbacks="4"
           behavior="steal_quietest"><parameter name="cycle" min="0" max="1"/></event>
    <event name="healing" sound="tone" category="sfx" mode="3d" loop="true" max_playbacks="4"
           behavior="steal_quietest"><parameter name="cycle" min="0" max="1"/></event>
    <event name="landing" sound="tone" category="sfx" mode="3d" max_playbacks="4" behavior="steal_quietest">
      <parameter name="intensity" min="0" max="1"/>
    </event>
    <event name="lock" sound="tone" category="sfx" mode="3d" loop="true" max_playbacks="4"
           behavior="steal_quietest"/>
    <event name="homing" sound="tone" category="sfx" mode="3d" loop="true" max_playbacks="4"
           behavior="steal_quietest"/>
  </group>
  <group name="gear_shift">
    <event name="gear_shift_1" sound="tone" category="sfx" max_playbacks="4"/>
  </group>
</soundproject>)";

// Makes a mono sine at 48000 samples a second with a peak of 0.4. The call in SetUp, 220 Hz for
// 0.5 seconds, gives 24000 samples holding exactly 110 periods, so the looped events join end to
// start without a jump.
inline std::vector<float> tone(float hz, float seconds) {
    std::vector<float> s(static_cast<size_t>(seconds * 48000.0f));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = 0.4f * static_cast<float>(std::sin(6.283185307179586 * hz * static_cast<double>(i) / 48000.0));
    return s;
}

class SoundFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(folder_ / "media/sound/pc_fsb");
        std::filesystem::create_directories(folder_ / "media/sound/engine");
        IOEngine::createInstance();
        ref_ptr<IODirectInterface> plain(new DefaultIOInterface(nullptr, 3));
        // Paths with the media prefix now resolve inside the temporary folder. This has to be in
        // place before the tools load the project below.
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc(IO_MEDIA_PREFIX, folder_ / "media/", plain, 0));
        platform::fmod::SoundBankBuilder bank;
        bank.add("tone", platform::fmod::encodeWav(tone(220.0f, 0.5f), 1, 48000, true));
        bank.write(folder_ / "media/sound/pc_fsb/veh.soundbank");
        folder_.write("media/sound/pc_fsb/veh.soundproject", kProject);
        sound::FMODSoundTools::createInstance();
        sound::FMODSoundTools::setIsEditor(false);
        tools().getAudioEngineLinks().xml_manager = &xml_;
        // The clock is replaced before init, so the tools see scripted time from their start. The
        // lambda captures this fixture, so TearDown must remove it before now_ goes.
        platform::setPerformanceCounterSource([this] { return now_; });
        platform::fmod::captureMixedSamples(true);
        ASSERT_TRUE(tools().init(false));
        std::string path = "sound/pc_fsb", name = "veh";
        ASSERT_EQ(tools().loadFMODEventProject(path, name, true), FMOD_OK);
        tools().setFrameClock(25.0f, 1000.0);
    }
    // Takes things down from the users to what they use: prototypes and counted sound resources
    // while the tools still exist, then the tools, then the clock source, and last the IO engine
    // they read through.
    void TearDown() override {
        tools().getTriggerSoundBehaviorFactory().clearPrototypes();
        sound::VehicleSoundResources::clear();
        sound::FMODSoundTools::deleteInstance();
        platform::fmod::captureMixedSamples(false);
        platform::setPerformanceCounterSource({});
        IOEngine::deleteInstance();
    }

    sound::FMODSoundTools& tools() { return sound::FMODSoundTools::instance(); }
    // The event system moves on by so many milliseconds.
    void mix(double ms) {
        // Time moves in whole steps of 50 ms, so a length is rounded up: mix(120) makes three
        // steps and advances 150 ms, while mix(0) does nothing. One step adds 50000000 to the
        // counter, a million per millisecond.
        for (double done = 0.0; done < ms; done += 50.0) {
            now_ += static_cast<LONGLONG>(50.0 * 1e6);
            tools().updateEventSystem();
            // Capturing is on for the whole test, so the samples are taken and dropped at each
            // step rather than left to pile up.
            platform::fmod::takeMixedSamples();
        }
    }
    // A null event or a failed state query counts as not playing. The state is a set of flags, so
    // the playing bit is tested by itself and others may be set beside it.
    static bool playing(FMOD::Event* event) {
        FMOD_EVENT_STATE state = 0;
        return event && event->getState(&state) == FMOD_OK && (state & FMOD_EVENT_STATE_PLAYING);
    }
    // Returns -1 when the event is null or has no such parameter. The parameters in the project
    // above start at 0, so -1 cannot be mistaken for one of their values.
    static float value(FMOD::Event* event, const char* name) {
        FMOD::EventParameter* p = nullptr;
        float v = -1.0f;
        if (event && event->getParameter(name, &p) == FMOD_OK && p) p->getValue(&v);
        return v;
    }

    TempFolder folder_{"vehiclesound"};
    sound::SoundXMLResourceManager xml_;
    LONGLONG now_ = 1000;
};
}  // namespace vehicle_sound_test
