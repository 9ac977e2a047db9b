// Media folders mapped into the IO engine, the sound tools over the stand-in,
// a scripted clock and a small project of our own.
#pragma once

#include <fmod_event.hpp>
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <filesystem>

#include "Audio/SoundXMLResourceManager.h"
#include "Audio/fmodex/FMODSoundTools.h"
#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"
#include "platform_fmod/SoundBank.h"
#include "platform_fmod/Testing.h"

namespace audiotest {
// Gives one channel of samples, seconds * rate of them with the fraction cut off: 1 second at
// 48000 gives 48000. The phase is computed in double, which keeps it exact enough for large i.
inline std::vector<float> sine(float hz, float seconds, int rate, float amplitude = 0.5f) {
    std::vector<float> s(static_cast<size_t>(seconds * static_cast<float>(rate)));
    for (size_t i = 0; i < s.size(); ++i) {
        s[i] = amplitude * static_cast<float>(std::sin(2.0 * 3.14159265358979 * hz * static_cast<double>(i) / rate));
    }
    return s;
}

// Steps by 2 because left and right samples alternate; channel is 0 or 1. An empty mix gives 0
// instead of a division by zero.
inline double rms(const std::vector<float>& interleaved, int channel) {
    double sum = 0.0;
    size_t n = 0;
    for (size_t i = static_cast<size_t>(channel); i < interleaved.size(); i += 2, ++n) {
        sum += static_cast<double>(interleaved[i]) * interleaved[i];
    }
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

// Frequency from the zero crossings of one channel of a 48 kHz stereo mix.
inline double frequency(const std::vector<float>& interleaved, int channel) {
    return platform::fmod::mixFrequency(interleaved, channel);
}

// Tests depend on this layout: the order of groups and events decides contact ids and name lists,
// and weapons has no events of its own, just the group guns.
inline const char* kSfxProject = R"(<soundproject name="sfx">
  <bank name="sfx"/>
  <category name="donotpause"/>
  <category name="sfx"><category name="weapons"/></category>
  <category name="music"/>
  <group name="hud">
    <event name="tone" sound="tone" category="sfx" loop="true" max_playbacks="4"/>
    <event name="limited" sound="tone" category="sfx" behavior="fail"/>
  </group>
  <group name="weapons">
    <group name="guns"><event name="shot" sound="tone" category="sfx/weapons"/></group>
  </group>
  <group name="music"><event name="track" sound="tone" category="music" loop="true"/></group>
</soundproject>)";

// Gives a test fresh folders, IO mappings and sound tools, but doesn't start the event system; a
// test calls start() for that. Files that init() should read have to be written before it.
class SoundToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        media_ = folder_ / "media/";
        std::filesystem::create_directories(folder_ / "media/sound");
        std::filesystem::create_directories(folder_ / "userdata/sound");
        // The mappings must exist before anything is loaded, since settings and projects are
        // opened by prefixed names.
        IOEngine::createInstance();
        ref_ptr<IODirectInterface> plain(new DefaultIOInterface(nullptr, 3));
        IOEngine::getInstance()->addInterfaceMapping(IOInterfaceMappingDesc(IO_MEDIA_PREFIX, media_, plain, 0));
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc(IO_USERDATA_PREFIX, folder_ / "userdata/", plain, 0));
        writeProject("level1/audio", "sfx", kSfxProject);
        sound::FMODSoundTools::createInstance();
        sound::FMODSoundTools::setIsEditor(false);
        tools().getAudioEngineLinks().xml_manager = &xml_;
        platform::fmod::captureMixedSamples(true);
        platform::clearShownMessageBoxes();
        FMOD_Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        sound::FMODSoundTools::deleteInstance();
        sound::FMODSoundTools::setIsEditor(false);
        platform::fmod::captureMixedSamples(false);
        // The clock source set by mix() captures this fixture, so it has to be removed before the
        // fixture goes away.
        platform::setPerformanceCounterSource({});
        // Null arguments give FMOD its own allocator back. FMOD takes this call only while no
        // system exists, hence after deleteInstance().
        FMOD_Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr);
        IOEngine::deleteInstance();
    }

    sound::FMODSoundTools& tools() { return sound::FMODSoundTools::instance(); }

    // Writes a bank and a project file with the same base name. The bank holds one sound, tone,
    // which is the sound the events in the project refer to.
    void writeProject(const std::string& folder, const std::string& name, const std::string& xml) {
        platform::fmod::SoundBankBuilder bank;
        bank.add("tone", platform::fmod::encodeWav(sine(440.0f, 1.0f, 48000), 1, 48000, true));
        std::filesystem::create_directories(folder_ / ("media/" + folder));
        bank.write(folder_ / ("media/" + folder + "/" + name + ".soundbank"));
        folder_.write("media/" + folder + "/" + name + ".soundproject", xml);
    }

    // Starts the tools and loads the test project.
    void start() {
        // A failed ASSERT leaves start() but not the test that called it.
        ASSERT_TRUE(tools().init(false));
        std::string path = "level1/audio", name = "sfx";
        ASSERT_EQ(tools().loadFMODEventProject(path, name, true), FMOD_OK);
    }

    // Returns what is mixed while the scripted clock moves on by ms. The first update and take
    // throw away samples from before; then the clock advances, 10 ms being 10000000 ticks, and the
    // second update mixes that span.
    std::vector<float> mix(double ms) {
        platform::setPerformanceCounterSource([this] { return now_; });
        tools().updateEventSystem();
        platform::fmod::takeMixedSamples();
        now_ += static_cast<LONGLONG>(ms * 1e6);
        tools().updateEventSystem();
        return platform::fmod::takeMixedSamples();
    }

    float categoryVolume(const std::string& name) {
        // No real volume is negative, so -1 tells the caller that the category wasn't found or
        // gave no volume.
        float volume = -1.0f;
        if (FMOD::EventCategory* c = tools().getFMODEventCategory(name)) c->getVolume(&volume);
        return volume;
    }

    // Declared first and so destroyed last, after the other members.
    TempFolder folder_;
    std::string media_;
    LogCapture log_;
    sound::SoundXMLResourceManager xml_;
    LONGLONG now_ = 1000;
};
}  // namespace audiotest
