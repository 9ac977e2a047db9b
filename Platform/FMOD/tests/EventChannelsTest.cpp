// Virtual voices, programmer sounds, sounds opened on the loader thread, and what
// event instances cost the memory pool.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "FmodTestMedia.h"
#include "TestSupport/Eventually.h"

namespace {
using fmodtest::ScriptedClock;

// With two channels, a third playing voice is enough to force one of them to become virtual.
constexpr int kFewChannels = 2;

// A failed fetch is recorded as a non-fatal failure with its path, and whatever getEvent left in e
// is returned. The test body then goes on, so a caller that depends on the handle checks it
// itself.
FMOD::Event* fetch(FMOD::EventSystem* system, const char* path, FMOD_EVENT_MODE mode = FMOD_EVENT_DEFAULT) {
    FMOD::Event* e = nullptr;
    EXPECT_EQ(system->getEvent(path, mode, &e), FMOD_OK) << path;
    return e;
}

// Follows the event to its channel group and asks the group's first channel. The event must be
// playing, because the group of an idle event holds no channel to ask.
bool channelIsVirtual(FMOD::Event* event) {
    FMOD::ChannelGroup* group = nullptr;
    FMOD::Channel* channel = nullptr;
    bool result = false;
    EXPECT_EQ(event->getChannelGroup(&group), FMOD_OK);
    EXPECT_EQ(group->getChannel(0, &channel), FMOD_OK);
    EXPECT_EQ(channel->isVirtual(&result), FMOD_OK);
    return result;
}

// An event system with few channels over the test media.
class FewChannels : public TempFolderTest {
protected:
    // Capture is switched on and the media written before the system exists, since load() reads
    // test.fev from that folder. A failed ASSERT here keeps the test body from running, but
    // TearDown still runs, possibly with no system.
    void SetUp() override {
        platform::fmod::captureMixedSamples(true);
        fmodtest::writeMedia(folder_);
        // Taken before the system is created, so a test that releases the system can check that
        // the pool is back to exactly this figure.
        FMOD_Memory_GetStats(&baseline_, nullptr);
        ASSERT_EQ(FMOD_EventSystem_Create(&system_), FMOD_OK);
        ASSERT_EQ(system_->init(kFewChannels, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
        ASSERT_EQ(system_->load((folder_ / "test.fev").c_str(), nullptr, nullptr), FMOD_OK);
    }
    void TearDown() override {
        // system_ is null when creation failed, or when a test has released the system itself and
        // cleared the pointer.
        if (system_) system_->release();
        platform::fmod::captureMixedSamples(false);
    }
    // The first update brings the mix up to the present clock and its samples are thrown away, so
    // the result holds just the next ms milliseconds. Samples are interleaved stereo: at 48 kHz,
    // 100 ms gives 4,800 frames, or 9,600 floats.
    std::vector<float> run(double ms) {
        system_->update();
        platform::fmod::takeMixedSamples();
        clock_.advanceMs(ms);
        system_->update();
        return platform::fmod::takeMixedSamples();
    }

    ScriptedClock clock_;
    FMOD::EventSystem* system_ = nullptr;
    int baseline_ = 0;
};

// Three voices compete for two channels at volumes 1.0, 0.5 and 0.1. The mix of the two loud ones
// is measured first without and then with the third playing, so that anything the virtual voice
// added would show as a difference.
TEST_F(FewChannels, VoicesBeyondTheChannelCountAreVirtualAndSilentButKeepTime) {
    FMOD::Event* loud = fetch(system_, "test/hud/tone");
    FMOD::Event* middle = fetch(system_, "test/hud/tone");
    FMOD::Event* quiet = fetch(system_, "test/car/engine");
    loud->setVolume(1.0f);
    middle->setVolume(0.5f);
    quiet->setVolume(0.1f);
    FMOD::EventParameter* load = nullptr;
    quiet->getParameter("load", &load);
    load->setValue(1.0f);

    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(quiet->getChannelGroup(&group), FMOD_OK);
    int channels = -1;
    group->getNumChannels(&channels);
    EXPECT_EQ(channels, 0) << "an event that is not playing has no channel";

    loud->start();
    middle->start();
    // The reference mix, taken before the quiet voice starts.
    const std::vector<float> twoVoices = run(100);
    quiet->start();
    group->getNumChannels(&channels);
    EXPECT_EQ(channels, 1);
    // No update has run since quiet->start(), so the choice of which voices get the channels must
    // already hold when it is asked for.
    EXPECT_FALSE(channelIsVirtual(loud));
    EXPECT_FALSE(channelIsVirtual(middle));
    EXPECT_TRUE(channelIsVirtual(quiet));

    // The quiet voice adds nothing while the two louder ones fill the channels.
    loud->stop();
    // The tone's pool holds two instances, so both are stopped before two more are fetched.
    // Starting both anew also puts them at the beginning of their sound, which makes the next 100
    // ms comparable with the first 100 ms.
    middle->stop();
    loud = fetch(system_, "test/hud/tone");
    middle = fetch(system_, "test/hud/tone");
    loud->setVolume(1.0f);
    middle->setVolume(0.5f);
    loud->start();
    middle->start();
    const std::vector<float> withVirtual = run(100);
    ASSERT_EQ(withVirtual.size(), twoVoices.size());
    EXPECT_NEAR(fmodtest::rms(withVirtual, 0), fmodtest::rms(twoVoices, 0), 1e-6);

    // Once a channel is free it is heard again, from where its time has gone on to.
    loud->stop();
    // Asked straight after the stop, with no update between: the freed channel passes to the quiet
    // voice at once.
    EXPECT_FALSE(channelIsVirtual(quiet));
    FMOD_EVENT_INFO info{};
    quiet->getInfo(nullptr, nullptr, &info);
    // The quiet voice started after the first run, so just the second run's 100 ms have passed for
    // it. A virtual voice whose cursor stood still would report 0 here.
    EXPECT_NEAR(info.positionms, 100, 1);
    const std::vector<float> after = run(100);
    EXPECT_GT(fmodtest::rms(after, 0), fmodtest::rms(withVirtual, 0) * 0.5f * 0.5f);
}

// Here one voice plays on two channels, so a lack of channels cannot make it virtual. The
// threshold alone decides: 0.15 lies under 0.2 and 0.3 lies above it.
TEST_F(FewChannels, VoicesNoLouderThanTheVirtualVolumeAreVirtual) {
    FMOD::System* low = nullptr;
    system_->getSystemObject(&low);
    FMOD_ADVANCEDSETTINGS settings{};
    // FMOD checks cbsize to know which layout of the structure it is given, so it is set before
    // the first call. The current settings are then read so that just the one field changes.
    settings.cbsize = sizeof(settings);
    low->getAdvancedSettings(&settings);
    settings.vol0virtualvol = 0.2f;
    ASSERT_EQ(low->setAdvancedSettings(&settings), FMOD_OK);
    FMOD::Event* soft = fetch(system_, "test/hud/tone");
    soft->setVolume(0.15f);
    soft->start();
    EXPECT_TRUE(channelIsVirtual(soft));
    EXPECT_EQ(fmodtest::rms(run(50), 0), 0.0f);
    soft->setVolume(0.3f);
    // The volume change counts at once, without an update, and the same playing instance becomes
    // audible again.
    EXPECT_FALSE(channelIsVirtual(soft));
    EXPECT_GT(fmodtest::rms(run(50), 0), 0.0f);
}

TEST_F(FewChannels, AStolenOrFreedEventHasNoChannelGroup) {
    FMOD::Event* e = fetch(system_, "test/hud/beep");
    FMOD::EventGroup* group = nullptr;
    e->getParentGroup(&group);
    group->freeEventData(e);
    FMOD::ChannelGroup* channels = nullptr;
    // A freed instance is a stale handle, while an info-only handle is a live one that cannot have
    // channels. The two cases give different error codes, and in the first the out pointer stays
    // null.
    EXPECT_EQ(e->getChannelGroup(&channels), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(channels, nullptr);
    FMOD::Event* info = fetch(system_, "test/hud/beep", FMOD_EVENT_INFOONLY);
    EXPECT_EQ(info->getChannelGroup(&channels), FMOD_ERR_EVENT_INFOONLY);
}

// What a game's programmer-sound callback saw.
struct ProgrammerLog {
    // Must be set before the event starts, because the callback creates its sound through it.
    FMOD::System* system = nullptr;
    std::string file;  // empty: hand nothing over
    std::vector<std::string> calls;
    FMOD::Sound* given = nullptr;
    // Kept for comparing with given. The callback has already released the sound by then, so the
    // pointer must not be used to reach it.
    FMOD::Sound* handed_back = nullptr;
};

// The meaning of param2 depends on the type: on create it points to the Sound pointer to be filled
// in, on release it is the Sound itself. In both cases param1 is the sound definition's name. The
// calls are logged in order so tests can compare the whole sequence.
FMOD_RESULT F_CALLBACK programmerCallback(FMOD::Event*, FMOD_EVENT_CALLBACKTYPE type, void* param1, void* param2,
                                          void* userdata) {
    auto& log = *static_cast<ProgrammerLog*>(userdata);
    if (type == FMOD_EVENT_CALLBACKTYPE_SOUNDDEF_CREATE) {
        log.calls.push_back(std::string("create ") + static_cast<const char*>(param1));
        // When the file name is empty or the sound cannot be created, param2 is left untouched,
        // which tells the event that it has no sound to play.
        if (!log.file.empty() &&
            log.system->createSound(log.file.c_str(), FMOD_DEFAULT, nullptr, &log.given) == FMOD_OK) {
            *static_cast<FMOD::Sound**>(param2) = log.given;
        }
    } else if (type == FMOD_EVENT_CALLBACKTYPE_SOUNDDEF_RELEASE) {
        log.calls.push_back(std::string("release ") + static_cast<const char*>(param1));
        log.handed_back = static_cast<FMOD::Sound*>(param2);
        // The callback created the sound, so it also owns its release. The event system hands it
        // back rather than freeing it.
        log.handed_back->release();
    } else if (type == FMOD_EVENT_CALLBACKTYPE_EVENTFINISHED) {
        log.calls.push_back("finished");
    }
    return FMOD_OK;
}

class ProgrammerSounds : public FewChannels {
protected:
    void SetUp() override {
        // The base set-up comes first, since it makes the system that getSystemObject asks and
        // writes the folder that holds line.wav.
        FewChannels::SetUp();
        system_->getSystemObject(&log_.system);
        log_.file = folder_ / "line.wav";
    }
    ProgrammerLog log_;
};

TEST_F(ProgrammerSounds, TheCallbackSuppliesTheSoundAndGetsItBackAtTheEnd) {
    FMOD::Event* line = fetch(system_, "test/voice/line");
    ASSERT_EQ(line->setCallback(programmerCallback, &log_), FMOD_OK);
    ASSERT_EQ(line->start(), FMOD_OK);
    // The create callback has run inside start(), before any update, so the sound is already
    // there.
    ASSERT_NE(log_.given, nullptr);
    const std::vector<float> heard = run(100);
    EXPECT_NEAR(fmodtest::frequency(heard, 0), 1000.0, 1000.0 * 0.005);
    FMOD_EVENT_STATE state = 0;
    line->getState(&state);
    EXPECT_TRUE(state & FMOD_EVENT_STATE_PLAYING);
    // Brings the total to 250 ms. The line still played at 100 ms, and its sound ends somewhere
    // between the two.
    run(150);
    line->getState(&state);
    EXPECT_FALSE(state & FMOD_EVENT_STATE_PLAYING) << "the event ends with its programmer sound";
    EXPECT_EQ(log_.handed_back, log_.given);
    // The order matters: the sound is handed back before the event reports that it has finished.
    const std::vector<std::string> expected{"create announcer_line", "release announcer_line", "finished"};
    EXPECT_EQ(log_.calls, expected);
}

TEST_F(ProgrammerSounds, AStolenOrStoppedInstanceHandsItsSoundBack) {
    FMOD::Event* line = fetch(system_, "test/voice/line");
    line->setCallback(programmerCallback, &log_);
    line->start();
    run(20);
    line->stop();
    // The release comes from within stop(), and the count of two also shows that a stopped event
    // does not log "finished".
    ASSERT_EQ(log_.calls.size(), 2u);
    EXPECT_EQ(log_.calls[1], "release announcer_line");
    EXPECT_EQ(log_.handed_back, log_.given);

    // The pool holds one: a second fetch steals the first, which hands its sound back.
    line = fetch(system_, "test/voice/line");
    line->setCallback(programmerCallback, &log_);
    line->start();
    // Clears the create call logged by start(), so what remains afterwards was caused by the steal
    // alone.
    log_.calls.clear();
    FMOD::Event* stealer = fetch(system_, "test/voice/line");
    ASSERT_NE(stealer, nullptr);
    EXPECT_EQ(log_.calls, std::vector<std::string>{"release announcer_line"});
}

TEST_F(ProgrammerSounds, WithoutASoundTheEventIsSilentAndEnds) {
    log_.file.clear();
    FMOD::Event* line = fetch(system_, "test/voice/line");
    line->setCallback(programmerCallback, &log_);
    line->start();
    EXPECT_EQ(fmodtest::rms(run(50), 0), 0.0f);
    FMOD_EVENT_STATE state = 0;
    line->getState(&state);
    EXPECT_FALSE(state & FMOD_EVENT_STATE_PLAYING);
    // No sound was handed over, so no release follows, and no "finished" call is logged either.
    EXPECT_EQ(log_.calls, std::vector<std::string>{"create announcer_line"});
}

TEST_F(FewChannels, EventsOfAStreamingBankReportAStreamedWaveBank) {
    struct Case {
        const char* path;
        int type;
    };
    for (const Case& c : {Case{"test/voice/music", 0}, Case{"test/hud/tone", 2}}) {
        FMOD::Event* info = fetch(system_, c.path, FMOD_EVENT_INFOONLY);
        FMOD_EVENT_WAVEBANKINFO bank{};
        // Preset to a value that neither case expects, so a getInfo that left the entry unfilled
        // would fail both cases.
        bank.type = 1;
        FMOD_EVENT_INFO details{};
        // The caller supplies the array and states its capacity; here there is room for one bank.
        details.maxwavebanks = 1;
        details.wavebankinfo = &bank;
        ASSERT_EQ(info->getInfo(nullptr, nullptr, &details), FMOD_OK);
        EXPECT_EQ(bank.type, c.type) << c.path;
    }
}

// File callbacks that hold every open until the test lets it go, so the loader thread can be caught at work.
struct Gate {
    // Guards open. The waiting count is atomic instead, because the loader raises it before taking
    // the lock and the test polls it without one.
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::atomic<int> waiting{0};
};
// The file callbacks find the gate through this global. It must be set before they are installed
// and stay set until the system that may call them is released.
Gate* g_gate = nullptr;

FMOD_RESULT F_CALLBACK gatedOpen(const char* name, int, unsigned int* filesize, void** handle, void**) {
    // Counted before blocking, so a test that sees 1 knows that the loader thread has reached the
    // open and has not yet got past it, provided the gate is still closed.
    ++g_gate->waiting;
    {
        std::unique_lock<std::mutex> lock(g_gate->mutex);
        // The predicate lets an open pass straight through once the gate is open and ignores
        // spurious wake-ups. The time bound keeps a failing test from hanging: after it the open
        // simply goes ahead.
        g_gate->opened.wait_for(lock, kEventuallyBound, [] { return g_gate->open; });
    }
    FILE* file = std::fopen(name, "rb");
    if (!file) return FMOD_ERR_FILE_NOTFOUND;
    std::fseek(file, 0, SEEK_END);
    *filesize = static_cast<unsigned int>(std::ftell(file));
    // Measuring the size left the position at the end, so without this the first read would get
    // nothing.
    std::fseek(file, 0, SEEK_SET);
    *handle = file;
    return FMOD_OK;
}
FMOD_RESULT F_CALLBACK gatedClose(void* handle, void*) {
    std::fclose(static_cast<FILE*>(handle));
    return FMOD_OK;
}
FMOD_RESULT F_CALLBACK gatedRead(void* handle, void* buffer, unsigned int size, unsigned int* read, void*) {
    *read = static_cast<unsigned int>(std::fread(buffer, 1, size, static_cast<FILE*>(handle)));
    // A short read is reported as end of file, but the count is already set, so the bytes that did
    // arrive can still be used.
    return *read < size ? FMOD_ERR_FILE_EOF : FMOD_OK;
}
FMOD_RESULT F_CALLBACK gatedSeek(void* handle, unsigned int pos, void*) {
    return std::fseek(static_cast<FILE*>(handle), static_cast<long>(pos), SEEK_SET) == 0 ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

class LoaderThread : public FewChannels {
protected:
    void SetUp() override {
        // The base set-up loads test.fev through the ordinary file access. Installing the gate
        // before that would make the load wait at the closed gate. g_gate is set before
        // setFileSystem because gatedOpen dereferences it.
        FewChannels::SetUp();
        g_gate = &gate_;
        system_->getSystemObject(&low_);
        ASSERT_EQ(low_->setFileSystem(gatedOpen, gatedClose, gatedRead, gatedSeek, nullptr, nullptr, -1), FMOD_OK);
    }
    void TearDown() override {
        // The order is needed: releasing the system joins the loader, which could be waiting at
        // the gate, so the gate opens first. g_gate is cleared last, when no callback can run any
        // more.
        letGo();
        FewChannels::TearDown();
        g_gate = nullptr;
    }
    // The flag changes under the mutex so that a waiter cannot check it and then go to sleep past
    // the notification. The gate never closes again, so calling this twice does no harm.
    void letGo() {
        {
            std::lock_guard<std::mutex> lock(gate_.mutex);
            gate_.open = true;
        }
        gate_.opened.notify_all();
    }
    FMOD_OPENSTATE state(FMOD::Sound* sound) {
        // Starts as the error state, so if getOpenState fills nothing in, a loop waiting for the
        // end of loading stops and the state check after it fails.
        FMOD_OPENSTATE s = FMOD_OPENSTATE_ERROR;
        sound->getOpenState(&s, nullptr, nullptr);
        return s;
    }

    Gate gate_;
    FMOD::System* low_ = nullptr;
};

TEST_F(LoaderThread, ANonBlockingBankOpensOnTheLoaderThread) {
    int before = 0;
    FMOD_Memory_GetStats(&before, nullptr);
    FMOD::Sound* bank = nullptr;
    // The call returns while the open is still held at the gate, so the handle exists before there
    // is anything behind it.
    ASSERT_EQ(low_->createSound((folder_ / "test.fsb").c_str(), FMOD_NONBLOCKING, nullptr, &bank), FMOD_OK);
    ASSERT_NE(bank, nullptr);
    ASSERT_TRUE(eventually([&] { return gate_.waiting.load() == 1; }));
    EXPECT_EQ(state(bank), FMOD_OPENSTATE_LOADING);
    FMOD::Sound* sub = nullptr;
    int count = -1;
    EXPECT_EQ(bank->getNumSubSounds(&count), FMOD_ERR_NOTREADY);
    EXPECT_EQ(bank->getSubSound(0, &sub), FMOD_ERR_NOTREADY);
    EXPECT_EQ(low_->playSound(FMOD_CHANNEL_FREE, bank, false, nullptr), FMOD_ERR_NOTREADY);
    int during = 0;
    FMOD_Memory_GetStats(&during, nullptr);
    EXPECT_EQ(during, before) << "nothing is counted before the load is taken over";

    letGo();
    ASSERT_TRUE(eventually([&] { return state(bank) != FMOD_OPENSTATE_LOADING; }));
    EXPECT_EQ(state(bank), FMOD_OPENSTATE_READY);
    ASSERT_EQ(bank->getNumSubSounds(&count), FMOD_OK);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(bank->getSubSound(0, &sub), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(low_->playSound(FMOD_CHANNEL_FREE, sub, false, &channel), FMOD_OK);
    EXPECT_NEAR(fmodtest::frequency(run(100), 0), 440.0, 440.0 * 0.005);
    int after = 0;
    FMOD_Memory_GetStats(&after, nullptr);
    // The decoded tone alone is one second of 48 kHz mono floats: 48,000 samples of 4 bytes, or
    // 192,000 bytes.
    EXPECT_GE(after - before, 48000 * 4);
    // Released while the channel is still within the one-second tone. The bank's release also
    // covers its sub-sound, since the count returns to its starting figure.
    bank->release();
    FMOD_Memory_GetStats(&after, nullptr);
    EXPECT_EQ(after, before);
}

TEST_F(LoaderThread, AnUndecodableStreamEndsInTheErrorStateCountingNothing) {
    folder_.write("noise.wav", "RIFF this is not a wave file");
    int before = 0, after = 0;
    FMOD_Memory_GetStats(&before, nullptr);
    FMOD::Sound* stream = nullptr;
    // Creation succeeds although the data cannot be decoded. With a non-blocking open the failure
    // shows up later, in the open state.
    ASSERT_EQ(low_->createStream((folder_ / "noise.wav").c_str(), FMOD_NONBLOCKING, nullptr, &stream), FMOD_OK);
    letGo();
    ASSERT_TRUE(eventually([&] { return state(stream) != FMOD_OPENSTATE_LOADING; }));
    EXPECT_EQ(state(stream), FMOD_OPENSTATE_ERROR);
    EXPECT_NE(low_->playSound(FMOD_CHANNEL_FREE, stream, false, nullptr), FMOD_OK);
    FMOD_Memory_GetStats(&after, nullptr);
    EXPECT_EQ(after, before);
    // A sound that failed to load still has a handle, which its creator releases.
    stream->release();
}

TEST_F(LoaderThread, ASoundReleasedWhileLoadingLeavesNothingBehind) {
    int after = 0;
    FMOD::Sound* stream = nullptr;
    ASSERT_EQ(low_->createStream((folder_ / "line.wav").c_str(), FMOD_NONBLOCKING, nullptr, &stream), FMOD_OK);
    ASSERT_TRUE(eventually([&] { return gate_.waiting.load() == 1; }));
    // The loader is inside the open at this moment. The release is accepted at once and does not
    // wait for the gate.
    EXPECT_EQ(stream->release(), FMOD_OK);
    letGo();
    system_->release();  // joins the loader once its read is done
    // Keeps TearDown from releasing the system a second time.
    system_ = nullptr;
    FMOD_Memory_GetStats(&after, nullptr);
    EXPECT_EQ(after, baseline_);
}

TEST(EventInstanceMemory, InstancesCountAgainstThePoolFromTheirFirstUse) {
    TempFolder folder;
    fmodtest::writeMedia(folder);
    ScriptedClock clock;
    fmodtest::System system;
    FMOD::EventProject* project = nullptr;
    ASSERT_EQ(system->load((folder / "test.fev").c_str(), nullptr, &project), FMOD_OK);
    int loaded = 0, now = 0;
    FMOD_Memory_GetStats(&loaded, nullptr);
    FMOD::Event* info = fetch(system.get(), "test/hud/beep", FMOD_EVENT_INFOONLY);
    FMOD_Memory_GetStats(&now, nullptr);
    EXPECT_EQ(now, loaded) << "an info-only handle costs nothing";
    FMOD::Event* beep = fetch(system.get(), "test/hud/beep");
    FMOD_Memory_GetStats(&now, nullptr);
    const int perInstance = now - loaded;
    EXPECT_GT(perInstance, 0);
    // Releasing gives the slot back but not its memory, so the next fetch takes the same slot
    // without raising the count.
    beep->release();
    fetch(system.get(), "test/hud/beep");
    FMOD_Memory_GetStats(&now, nullptr);
    EXPECT_EQ(now - loaded, perInstance) << "a slot used again costs nothing more";
    FMOD::EventGroup* group = nullptr;
    info->getParentGroup(&group);
    // Without an argument this frees the group's instances together, and their pool bytes go back
    // as well.
    group->freeEventData();
    FMOD_Memory_GetStats(&now, nullptr);
    EXPECT_EQ(now, loaded);

    // A pool with no room for one more instance refuses the fetch.
    std::vector<char> pool(static_cast<size_t>(loaded) + static_cast<size_t>(perInstance) / 2);
    // Bytes already in use count against the new pool. If an instance costs 512 bytes, the pool
    // has 256 to spare after what is loaded, so the next instance does not fit.
    FMOD_Memory_Initialize(pool.data(), static_cast<int>(pool.size()), nullptr, nullptr, nullptr);
    FMOD::Event* refused = nullptr;
    EXPECT_EQ(system->getEvent("test/hud/beep", FMOD_EVENT_DEFAULT, &refused), FMOD_ERR_MEMORY);
    EXPECT_EQ(refused, nullptr);
    // The vector is declared after the system and is destroyed first, so the library must stop
    // using it before the test ends.
    FMOD_Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr);
}
}  // namespace

namespace {
// Sets the left level of one instance to 0.25 and leaves the right at its default of 1, so the
// left ear should carry a quarter of the right one's level. The last argument picks the instance;
// writing the event's own definition is unsupported.
TEST_F(FewChannels, SpeakerLevelsOfATwoDimensionalEventScaleItsEars) {
    FMOD::Event* tone = fetch(system_, "test/hud/tone");
    float left = 0.25f, centre = 0.0f;
    ASSERT_EQ(tone->setPropertyByIndex(FMOD_EVENTPROPERTY_SPEAKER_L, &left, true), FMOD_OK);
    ASSERT_EQ(tone->setPropertyByIndex(FMOD_EVENTPROPERTY_SPEAKER_C, &centre, true), FMOD_OK);
    EXPECT_EQ(tone->setPropertyByIndex(FMOD_EVENTPROPERTY_SPEAKER_L, &left, false), FMOD_ERR_UNSUPPORTED);
    float read = -1.0f;
    tone->getPropertyByIndex(FMOD_EVENTPROPERTY_SPEAKER_L, &read, true);
    EXPECT_EQ(read, 0.25f);
    tone->getPropertyByIndex(FMOD_EVENTPROPERTY_SPEAKER_R, &read, true);
    EXPECT_EQ(read, 1.0f);
    tone->start();
    const std::vector<float> mixed = run(100);
    // The margin of 0.0116 is 0.1 dB expressed as a ratio.
    EXPECT_NEAR(fmodtest::rms(mixed, 0) / fmodtest::rms(mixed, 1), 0.25, 0.25 * 0.0116);
}
}  // namespace
