/*
 * Checks the record that the split screen and DSP managers keep of the requests made to them, then
 * the device flag and the audio lock. None of these tests starts the event system: a request is
 * recorded as text with its call, name and arguments, whether or not a sound or effect of that
 * name exists. Recording has to be switched on first, and lines() turns the record into strings
 * that can be compared in one step.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Audio/AudioEngine.h"
#include "Audio/FMODDSPEffectManager.h"
#include "Audio/SplitScreenSoundManager.h"
#include "Audio/fmodex/FMODSoundTools.h"

namespace {
using sound::SoundRequest;

std::vector<std::string> lines(const std::vector<SoundRequest>& requests) {
    std::vector<std::string> out;
    for (const SoundRequest& r : requests) out.push_back(r.call + " " + r.name + " [" + r.args + "]");
    return out;
}

TEST(SoundRequestRecordTest, TheSplitScreenManagerRecordsRequestsOnlyWhileSwitchedOn) {
    sound::SplitScreenSoundManager manager;
    manager.startSFX("ignored", true, false, 0.0f, false);
    EXPECT_TRUE(manager.getRequestRecord().get().empty()) << "off by default";
    manager.getRequestRecord().setRecording(true);
    manager.startSFX("hud_beep", true, false, 0.0f, false);
    manager.stopSFX("engine_loop", true);
    // The definition passed last doesn't appear in the recorded arguments, which end with the flag
    // before it.
    manager.startVoiceOver("vo_lap", 3, false, true, false, true, 0.5f, false, sound::VoicOverDefinition());
    manager.keyOffSFX("boost", "release");
    // For parameters the names are recorded, joined by a comma, and their values are left out.
    manager.setParameterAndStartSFX("nitro", true, false, {{"amount", 0.5f}, {"side", 1.0f}}, true);
    // The position takes three places in the text, after the two flags: 1.5 0 -2.
    manager.startSFX3D("hit", false, true, Point3D(1.5f, 0, -2), 7, 0.0f, false);
    const std::vector<std::string> expected = {"startSFX hud_beep [1 0 0 0]",
                                               "stopSFX engine_loop [1]",
                                               "startVoiceOver vo_lap [3 0 1 0 1 0.5 0]",
                                               "keyOffSFX boost [release]",
                                               "setParameterAndStartSFX nitro [1 0 amount,side 1]",
                                               "startSFX3D hit [0 1 1.5 0 -2 7 0 0]"};
    EXPECT_EQ(lines(manager.getRequestRecord().get()), expected);
    manager.getRequestRecord().setRecording(false);
    manager.stopSFX("after", false);
    EXPECT_EQ(manager.getRequestRecord().get().size(), expected.size()) << "switching off keeps what was recorded";
    manager.getRequestRecord().clear();
    EXPECT_TRUE(manager.getRequestRecord().get().empty());
}

TEST(SoundRequestRecordTest, RequestsFromSeveralThreadsAreAllKept) {
    sound::SplitScreenSoundManager manager;
    manager.getRequestRecord().setRecording(true);
    constexpr int kPerThread = 200;
    std::vector<std::thread> threads;
    // The number t is captured by value, because the loop changes it while earlier threads are
    // still running.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&manager, t] {
            for (int i = 0; i < kPerThread; ++i) manager.startSFX("t" + std::to_string(t), false, false, 0.0f, false);
        });
    for (std::thread& thread : threads) thread.join();
    const std::vector<SoundRequest> requests = manager.getRequestRecord().get();
    ASSERT_EQ(requests.size(), size_t(4 * kPerThread));
    std::map<std::string, int> perName;
    for (const SoundRequest& r : requests) ++perName[r.name];
    // The total of 800 could also come out if one thread lost entries and another doubled them, so
    // every name is counted.
    for (int t = 0; t < 4; ++t) EXPECT_EQ(perName["t" + std::to_string(t)], kPerThread);
    // The requests still reach the queue, each once.
    EXPECT_EQ(manager.getQueuedJobCount(), unsigned(4 * kPerThread));
}

// This manager has made no effects, so the calls find nothing to act on and still leave their
// entries in order.
TEST(SoundRequestRecordTest, TheDspManagerRecordsBypassesAndAutoResetsOfAnyName) {
    sound::FMODDSPEffectManager manager;
    manager.getRequestRecord().setRecording(true);
    manager.setDSPEffectBypass(false, "boost_lowpass");
    manager.setAutoResetTime("boost_lowpass", 0.1);
    manager.setDSPEffectBypass(true, "boost_lowpass");
    EXPECT_EQ(lines(manager.getRequestRecord().get()),
              (std::vector<std::string>{"setDSPEffectBypass boost_lowpass [0]", "setAutoResetTime boost_lowpass [0.1]",
                                        "setDSPEffectBypass boost_lowpass [1]"}));
    EXPECT_FALSE(manager.hasAutoReset("boost_lowpass")) << "an unknown effect is recorded, not made";
}

TEST(SoundRequestRecordTest, ATestMayMarkTheDeviceValidWithoutTheLibrary) {
    // The instance is shared by the whole process, so one left by an earlier test is dropped
    // first.
    sound::FMODSoundTools::deleteInstance();
    {
        AudioEngine engine;
        EXPECT_FALSE(engine.isValidDevice());
        engine.setValidDevice(true);
        EXPECT_TRUE(engine.isValidDevice());
        // The flag set through the engine is visible in the links of the shared tools, where other
        // audio code reads it.
        EXPECT_TRUE(sound::FMODSoundTools::instance().getAudioEngineLinks().valid_device);
        ASSERT_NE(engine.getSplitScreenSoundManager(), nullptr);
        ASSERT_NE(engine.getFMODDSPEffectManager(), nullptr);
        engine.setValidDevice(false);
        EXPECT_FALSE(engine.isValidDevice());
    }
    sound::FMODSoundTools::deleteInstance();
}

// The audio lock is recursive: a holder may take it again, and another thread waits until every hold ends.
TEST(SoundRequestRecordTest, TheAudioLockIsRecursiveAndExcludesOtherThreads) {
    sound::FMODSoundTools::lock();
    sound::FMODSoundTools::lock();
    EXPECT_EQ(sound::FMODSoundTools::getLockDepth(), 2);
    // Starts as true, so the false expected below can only come from the attempt itself.
    bool otherGotIt = true;
    // The attempt needs a thread of its own, since on this one a recursive lock would be granted
    // again.
    std::thread([&otherGotIt] {
        otherGotIt = sound::FMODSoundTools::tryLock();
        // A thread has to give back what it took before it ends, or the lock would stay held.
        if (otherGotIt) sound::FMODSoundTools::unlock();
    }).join();
    EXPECT_FALSE(otherGotIt);
    // Two holds need two releases; after one the depth would still be 1 and the other thread would
    // be refused again.
    sound::FMODSoundTools::unlock();
    sound::FMODSoundTools::unlock();
    std::thread([&otherGotIt] {
        otherGotIt = sound::FMODSoundTools::tryLock();
        if (otherGotIt) sound::FMODSoundTools::unlock();
    }).join();
    EXPECT_TRUE(otherGotIt);
}

}  // namespace
