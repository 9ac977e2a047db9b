// Object recordings: when samples are taken (the first stamped 0, one last on stop), how playback walks them
// and ends, the sample window, and the "OBJ_REC_ID" record in both versions with its refusal of damaged input.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "FileIO/Settings.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "EngineCore/events/ObjectDataRecorderMngr.h"
#include "EngineCore/events/ObjectRecording.h"
#include "EngineCore/tests/EventNodeFixture.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

namespace {

// Grabs a counter that grows by one each sample; remembers what playback handed back.
class CountingRecorder : public BinObjectRecorder {
public:
    // The id is written into the record and has to match on reading, so a different id makes a
    // recorder whose records this one refuses.
    explicit CountingRecorder(SampleInterpolationType type = INTERP_NONE, const char* id = "CountingRecorder")
        : BinObjectRecorder(id) {
        interpolation_ = type;
    }
    // Gives a fresh recorder with the default id and interpolation and no samples; clone does the
    // same, so neither carries anything over from the source.
    ref_ptr<objectRecordingBase> createInstance() const override { return new CountingRecorder(); }
    ref_ptr<objectRecordingBase> clone() const override { return createInstance(); }
    // Samples hold 0, 1, 2 and so on, so a test can tell from the value which sample playback
    // handed back.
    void grabSample(ByteWriter& writer) override { writer.writeInt(next_++); }
    void pushSample(ByteReader* readers, int count, float t) override {
        std::vector<int32_t> values;
        for (int i = 0; i < count; ++i) {
            // Stays at -1 if the sample has no integer to read, a value the recorder itself does
            // not produce.
            int32_t v = -1;
            readers[i].readInt(v);
            values.push_back(v);
        }
        pushed.push_back({values, t});
    }
    void onReset() override { ++resets; }
    struct Push {
        std::vector<int32_t> values;
        float t;
    };
    std::vector<Push> pushed;
    int resets = 0;

private:
    int32_t next_ = 0;
};

// The bytes a counting recorder grabs for the value.
std::string sampleOf(int32_t value) {
    // Matches what grabSample writes, so tests can add samples at chosen times without recording
    // them.
    ByteWriter writer;
    writer.writeInt(value);
    return std::string(reinterpret_cast<const char*>(writer.getBuffer()), writer.getBufferSize());
}

std::vector<float> times(const objectRecordingBase& r) {
    std::vector<float> out;
    for (const auto& sample : r.getBuffers()) out.push_back(sample.first);
    return out;
}

std::vector<uint8_t> bytesOf(const objectRecordingBase& r) {
    ByteWriter writer;
    // The result of serialize is not looked at; an empty recording writes nothing and gives an
    // empty vector.
    r.serialize(writer);
    return std::vector<uint8_t>(writer.getBuffer(), writer.getBuffer() + writer.getBufferSize());
}

bool readInto(objectRecordingBase& r, const std::vector<uint8_t>& bytes) {
    ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    return r.deserialize(reader);
}

class ObjectRecordingTest : public ::testing::Test {
protected:
    // Recordings take their time step from the installed clock, fixed at 100 ms unless a test
    // changes it. It is uninstalled in TearDown, before the member is destroyed.
    void SetUp() override { FrameClock::install(&clock_); }
    void TearDown() override { FrameClock::install(nullptr); }
    void frames(objectRecordingBase& r, int n) {
        for (int i = 0; i < n; ++i) r.update();
    }
    event_test::FixedClock clock_{100.0f};
    LogCapture log_;
};

TEST_F(ObjectRecordingTest, TheFirstSampleIsStampedZeroAndStoppingTakesALastOne) {
    CountingRecorder r;
    r.setSampleInterval(0.25f);
    r.setCurrentStatus(objectRecordingBase::REC_RECORDING);
    frames(r, 7);
    // 0, then every third frame: 0.2 + 0.1 + 0.1 - 0.25 is the first accumulated time past the interval.
    ASSERT_EQ(times(r).size(), 3u);
    EXPECT_FLOAT_EQ(times(r)[0], 0.0f);
    EXPECT_NEAR(times(r)[1], 0.4f, 1e-5f);
    EXPECT_NEAR(times(r)[2], 0.7f, 1e-5f);
    // Stopping advances the time by one more step, so after the seventh frame at 0.7 the last
    // sample is stamped 0.8.
    r.setCurrentStatus(objectRecordingBase::REC_IDLE);
    ASSERT_EQ(times(r).size(), 4u) << "one last sample at the stop";
    EXPECT_NEAR(times(r)[3], 0.8f, 1e-5f);
    EXPECT_GT(r.getCurrentBufferSize(), 0.0f);
    r.setCurrentStatus(objectRecordingBase::REC_IDLE);
    EXPECT_EQ(times(r).size(), 4u) << "the same status again does nothing";

    // Left at its default interval of 0, this recorder takes one sample in each of the four
    // frames.
    CountingRecorder every;
    every.setCurrentStatus(objectRecordingBase::REC_RECORDING);
    frames(every, 4);
    EXPECT_EQ(times(every).size(), 4u) << "an interval of 0 samples every frame";
    // The total is shared by the recordings alive at the time, so the test compares before and
    // after instead of expecting a fixed number.
    const float before = objectRecordingBase::getTotalBufferSize();
    every.clearBuffers();
    EXPECT_TRUE(every.getBuffers().empty());
    EXPECT_EQ(every.getCurrentBufferSize(), 0.0f);
    EXPECT_LT(objectRecordingBase::getTotalBufferSize(), before);
}

TEST_F(ObjectRecordingTest, PlaybackHandsTheWindowAroundTheTimeAndEndsAtTheLastSample) {
    // Steps of 0.125 s over samples 0.25 s apart give two steps per pair. The four samples form
    // three pairs, hence six pushes with t going 0, 0.5, 0, 0.5, 0, 0.5; the step that reaches
    // 0.75 ends playback without a push.
    clock_.step_ms = 125.0f;
    CountingRecorder r(objectRecordingBase::INTERP_LINEAR);
    for (int i = 0; i < 4; ++i) r.addBuffer({static_cast<float>(i) * 0.25f, sampleOf(i)});
    r.setCurrentStatus(objectRecordingBase::REC_PLAYING);
    frames(r, 1);
    ASSERT_EQ(r.pushed.size(), 1u);
    EXPECT_EQ(r.pushed[0].values.size(), 2u) << "linear playback hands two samples";
    EXPECT_FLOAT_EQ(r.pushed[0].t, 0.0f);
    frames(r, 1);
    EXPECT_NEAR(r.pushed[1].t, 0.5f, 1e-5f);
    // Far more frames than are left: once the end has been reached, the idle recording must ignore
    // the surplus.
    frames(r, 10);
    EXPECT_EQ(r.getCurrentStatus(), objectRecordingBase::REC_IDLE) << "the end resets the recording";
    EXPECT_EQ(r.getCurrentIt(), 0u);
    ASSERT_EQ(r.pushed.size(), 6u) << "two steps between each pair of samples";
    EXPECT_EQ(r.pushed[2].values, (std::vector<int32_t>{1, 2}));
    EXPECT_FLOAT_EQ(r.pushed[5].t, 0.5f);

    // A single sample has no successor to move towards, so playback ends at its first step and
    // hands nothing back.
    CountingRecorder one;
    one.addBuffer({0.0f, "abcd"});
    one.setCurrentStatus(objectRecordingBase::REC_PLAYING);
    frames(one, 1);
    EXPECT_TRUE(one.pushed.empty());
    EXPECT_EQ(one.getCurrentStatus(), objectRecordingBase::REC_IDLE) << "one sample ends at the first step";

    CountingRecorder same;
    int i = 0;
    // The samples hold 0, 1 and 2 at the times 0, 0 and 0.5. The first two share a time, so
    // playback starts from the later one and hands back 1; without interpolation it is the only
    // value passed.
    for (float t : {0.0f, 0.0f, 0.5f}) same.addBuffer({t, sampleOf(i++)});
    same.setCurrentStatus(objectRecordingBase::REC_PLAYING);
    frames(same, 1);
    ASSERT_EQ(same.pushed.size(), 1u);
    EXPECT_EQ(same.pushed[0].values, std::vector<int32_t>{1}) << "a sample of the same time as the next is skipped";
}

TEST_F(ObjectRecordingTest, TheSampleWindowClampsOrWraps) {
    struct Case {
        uint32_t current, count;
        bool wrap;
        uint32_t previous, next, after;
    };
    // Clamping keeps an index within the range, wrapping takes it modulo the count. For current 3
    // of 5, the sample after next would be 5: clamped it is 4, wrapped it is 0. For current 0 of
    // 5, the previous one is 0 clamped and 4 wrapped. With one sample the whole window is 0 in
    // both modes.
    for (const Case& c : {Case{0, 5, false, 0, 1, 2}, Case{4, 5, false, 3, 4, 4}, Case{3, 5, false, 2, 4, 4},
                          Case{0, 5, true, 4, 1, 2}, Case{4, 5, true, 3, 0, 1}, Case{3, 5, true, 2, 4, 0},
                          Case{0, 1, false, 0, 0, 0}, Case{0, 1, true, 0, 0, 0}}) {
        const SampleWindow w = getSampleWindow(c.current, c.count, c.wrap);
        EXPECT_EQ(w.previous, c.previous) << c.current << " of " << c.count << (c.wrap ? " wrapped" : "");
        EXPECT_EQ(w.current, c.current);
        EXPECT_EQ(w.next, c.next) << c.current << " of " << c.count << (c.wrap ? " wrapped" : "");
        EXPECT_EQ(w.after_next, c.after) << c.current << " of " << c.count << (c.wrap ? " wrapped" : "");
    }
}

TEST_F(ObjectRecordingTest, TheRecordComesBackAndAnEmptyOneIsNotWritten) {
    // Nothing may reach the writer when there are no samples; the false result and the size of 0
    // are checked together because a header alone would be a broken record.
    CountingRecorder empty;
    ByteWriter nothing;
    EXPECT_FALSE(empty.serialize(nothing));
    EXPECT_EQ(nothing.getBufferSize(), 0u);

    CountingRecorder r;
    r.setObjId("Rec_3_12");
    Settings description;
    description.set("kind", std::string("car"));
    r.setObjectDesc(description);
    r.setCurrentStatus(objectRecordingBase::REC_RECORDING);
    frames(r, 3);
    r.setCurrentStatus(objectRecordingBase::REC_IDLE);
    const std::vector<uint8_t> bytes = bytesOf(r);
    // Checked first with ASSERT so that taking the first ten bytes below stays within the vector.
    ASSERT_GT(bytes.size(), 15u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 10), "OBJ_REC_ID");
    CountingRecorder back;
    // Put into recording first, so that the idle status afterwards shows that reading a record
    // resets the state.
    back.setCurrentStatus(objectRecordingBase::REC_RECORDING);
    ASSERT_TRUE(readInto(back, bytes));
    EXPECT_EQ(back.getCurrentStatus(), objectRecordingBase::REC_IDLE);
    EXPECT_EQ(back.getObjId(), "Rec_3_12");
    EXPECT_EQ(back.getObjectDesc().getString("kind", ""), "car");
    EXPECT_EQ(times(back), times(r));
    // Writing the copy again must give the same bytes, which also covers fields not compared one
    // by one above.
    EXPECT_EQ(bytesOf(back), bytes);
}

TEST_F(ObjectRecordingTest, AnOldRecordTakesItsTimesFromItsSettings) {
    // Builds a version 1 record by hand: the record name, two ids, an empty description, the
    // sample count, and then a byte size and a block of settings for each sample. There is no
    // separate time field; the time is the setting T inside the block.
    ByteWriter record;
    record.enableEndianSwap(true);
    record.writeBufferValidate(objectRecordingBase::kRecordName, 1);
    record.writeString("CountingRecorder");
    record.writeString("old");
    Settings().serialize(record, Settings::SERIALIZE_KEYS | Settings::SERIALIZE_VALUES | Settings::SERIALIZE_HEADER);
    record.writeInt(3u);
    for (int i = 0; i < 3; ++i) {
        Settings sample;
        // Only samples 0 and 2 carry a T, 0.5 and 1.5. The middle one has none and takes over 0.5.
        if (i != 1) sample.set("T", 0.5f * static_cast<float>(i + 1));
        sample.set("x", i);
        ByteWriter bytes;
        // The settings header is written with the first sample alone; the later blocks consist of
        // keys and values.
        const uint32_t flags = Settings::SERIALIZE_KEYS | Settings::SERIALIZE_VALUES |
                               (i == 0 ? static_cast<uint32_t>(Settings::SERIALIZE_HEADER) : 0u);
        sample.serialize(bytes, flags);
        record.writeInt(bytes.getBufferSize());
        record.write8(bytes.getBuffer(), bytes.getBufferSize());
    }
    CountingRecorder r;
    ASSERT_TRUE(readInto(r, std::vector<uint8_t>(record.getBuffer(), record.getBuffer() + record.getBufferSize())));
    EXPECT_EQ(times(r), (std::vector<float>{0.5f, 0.5f, 1.5f})) << "a sample without T keeps the one before";
}

TEST_F(ObjectRecordingTest, DamagedRecordsAreRefusedAndLeaveTheRecording) {
    CountingRecorder source;
    source.setObjId("Rec_1_1");
    source.setCurrentStatus(objectRecordingBase::REC_RECORDING);
    // Four frames at interval 0 give four samples, and the stop adds a fifth.
    frames(source, 4);
    source.setCurrentStatus(objectRecordingBase::REC_IDLE);
    const std::vector<uint8_t> good = bytesOf(source);
    // Its record is intact but carries another recorder id, which alone must be enough for a
    // refusal.
    CountingRecorder other(objectRecordingBase::INTERP_NONE, "ActuatorRecorder");
    other.setCurrentStatus(objectRecordingBase::REC_RECORDING);
    frames(other, 2);
    other.setCurrentStatus(objectRecordingBase::REC_IDLE);
    // The sample count follows the header, the two ids and the empty description.
    const size_t countAt = good.size() - 5 * 12 - 4;
    // Works on a copy, so each case damages the good record in one place only.
    auto patched = [&](size_t at, std::vector<uint8_t> word) {
        std::vector<uint8_t> b = good;
        std::copy(word.begin(), word.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    std::vector<uint8_t> v3 = good;
    // Overwrites the version in the header, giving a record that is whole in all other respects.
    v3[18] = 3;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {"another recorder's", bytesOf(other)},
        {"version 3", v3},
        {"a lying sample count", patched(countAt, {0x00, 0xff, 0xff, 0xff})},
        {"an oversized sample", patched(countAt + 8, {0x7f, 0xff, 0xff, 0xff})},
        {"another record", std::vector<uint8_t>{'E', 'V', 'T', 0, 1, 1, 1, 1, 0, 0, 0, 2}},
    };
    // The recorder starts with a sample and an id of its own, so a reader that changed the object
    // before finding the damage would be caught, not just one that returned true.
    auto check = [&](const std::vector<uint8_t>& bytes, const std::string& what) {
        CountingRecorder r;
        r.addBuffer({7.0f, "kept"});
        r.setObjId("mine");
        EXPECT_FALSE(readInto(r, bytes)) << what;
        EXPECT_EQ(r.getObjId(), "mine") << what;
        ASSERT_EQ(r.getBuffers().size(), 1u) << what;
        EXPECT_EQ(r.getBuffers()[0].second, "kept") << what;
    };
    for (const Case& c : cases) check(c.bytes, c.what);
    // Tries each shorter length, from no bytes to one missing, so the record is cut inside and
    // between all of its fields.
    for (size_t n = 0; n < good.size(); ++n)
        check(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)),
              "cut to " + std::to_string(n));
    // A lower bound, because a refusal may log more than one line; with fewer, some refusal would
    // have been silent.
    EXPECT_GE(log_.count("ObjectRecording refused"), cases.size() + good.size());
}

TEST_F(ObjectRecordingTest, TheFuzzSeedsReadOrAreRefusedAsTheirNamesSay) {
    const std::filesystem::path corpus =
        std::filesystem::path(TARVISK_SOURCE_DIR) / "Tarvisk/src/fuzz/corpus/recording_fuzzer";
    size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The id has to match the one in the seed files; otherwise each of them would be refused
        // as another recorder's.
        CountingRecorder r(objectRecordingBase::INTERP_NONE, "FuzzRecorder");
        // The file name decides the expected result: seeds named after another recorder must be
        // refused and the rest must be read.
        const bool other = entry.path().filename().string().find("other_recorder") != std::string::npos;
        EXPECT_EQ(readInto(r, bytes), !other) << entry.path().filename();
        if (entry.path().filename() == "03_old_version") {
            EXPECT_EQ(times(r), (std::vector<float>{0.5f, 0.5f, 1.5f}));
        }
        ++seeds;
    }
    // The exact number catches a seed that was added or lost, and an empty folder, in which the
    // loop would check nothing.
    EXPECT_EQ(seeds, 5u);
}

class ObjectDataRecorderMngrTest : public ObjectRecordingTest {
protected:
    void SetUp() override {
        ObjectRecordingTest::SetUp();
        IOEngine::createInstance();
        // Plain file access is mapped to the media prefix, so the "media:/" paths in these tests
        // end up in the temporary folder.
        ref_ptr<IODirectInterface> plain(new DefaultIOInterface(nullptr, 3));
        std::filesystem::create_directories(folder_.root() / "media");
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc(IO_MEDIA_PREFIX, folder_.path() + "/media/", plain, 0));
    }
    void TearDown() override {
        // The manager goes before the IO engine, because it waits for file jobs that still need
        // the mapping.
        manager_.reset();
        IOEngine::deleteInstance();
        ObjectRecordingTest::TearDown();
    }
    // A recording of a few samples under that id.
    static ref_ptr<objectRecordingBase> recorded(const std::string& id, int frames) {
        ref_ptr<CountingRecorder> r = new CountingRecorder();
        r->setObjId(id);
        r->setCurrentStatus(objectRecordingBase::REC_RECORDING);
        // The stop adds a sample, so the recording holds one more than the number of frames asked
        // for.
        for (int i = 0; i < frames; ++i) r->update();
        r->setCurrentStatus(objectRecordingBase::REC_IDLE);
        // The returned pointer takes its own reference before the local one lets go, so the
        // recording survives the return.
        return r.get();
    }
    // Frame steps until the process ends, bounded in wall time.
    bool finish(const ref_ptr<IODataProcesses>& process) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Jobs reach their final state inside update, so waiting alone would not help. The
        // comparison relies on the order of the states: those below STATE_DONE are still running,
        // and a failed job ends the loop as well.
        while (process->state_ < IODataProcesses::STATE_DONE && std::chrono::steady_clock::now() < deadline) {
            manager_->update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return process->state_ >= IODataProcesses::STATE_DONE;
    }
    TempFolder folder_{"recorder_manager"};
    std::unique_ptr<ObjectDataRecorderMngr> manager_ = std::make_unique<ObjectDataRecorderMngr>();
};

TEST_F(ObjectDataRecorderMngrTest, IdsAreJoinedByUnderscoresAndNeverCollideOrLeaveTheFolder) {
    EXPECT_EQ(ObjectDataRecorderMngr::objectIdOf({"Rec", "3", "12"}), "Rec_3_12");
    // Without a separator both lists would join to "Rec312", and two different objects would share
    // a file.
    EXPECT_NE(ObjectDataRecorderMngr::objectIdOf({"Rec", "31", "2"}),
              ObjectDataRecorderMngr::objectIdOf({"Rec", "3", "12"}));
    // Plain joining would give "a__b" for both lists, so underscores inside a part have to be told
    // apart from the ones between parts.
    EXPECT_NE(ObjectDataRecorderMngr::objectIdOf({"a_", "b"}), ObjectDataRecorderMngr::objectIdOf({"a", "_b"}));
    EXPECT_EQ(ObjectDataRecorderMngr::fileNameOf("Rec_3_12"), "Rec_3_12.recData");
    EXPECT_EQ(ObjectDataRecorderMngr::fileNameOf(""), "recording.recData");
    // Parent folders, separators, an absolute path, a drive, an embedded zero and an overlong run
    // of dots. The explicit length of 8 keeps the zero byte and what follows it; a plain literal
    // would end after "nul".
    for (const std::string& id : std::vector<std::string>{"../up", "a/b", "/abs", "c:\\x", std::string("nul\0byte", 8),
                                                          std::string(300, '.')}) {
        const std::string name = ObjectDataRecorderMngr::fileNameOf(id);
        EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-."),
                  std::string::npos)
            << name;
        EXPECT_EQ(name.find(".."), std::string::npos) << name;
        // The 8 is the length of ".recData", so the 300 dots must have been shortened.
        EXPECT_LE(name.size(), ObjectDataRecorderMngr::kMaxObjectIdBytes + 3 + 8);
    }
    // 2F is the hexadecimal code of '/', so an id that contains that text literally must not land
    // on the file name of an id with a real slash.
    EXPECT_NE(ObjectDataRecorderMngr::fileNameOf("a-2F"), ObjectDataRecorderMngr::fileNameOf("a/"));
}

TEST_F(ObjectDataRecorderMngrTest, ADumpIsWrittenOnceUnderItsIdAndItsSamplesCleared) {
    // The registered recorder serves as the prototype for reading: readData needs one whose id
    // matches the record in order to create a recording from it.
    ASSERT_TRUE(manager_->registerInterface(new CountingRecorder()));
    EXPECT_FALSE(manager_->registerInterface(new CountingRecorder())) << "one prototype per interface id";
    ref_ptr<objectRecordingBase> r = recorded("Rec_3_12", 3);
    const size_t samples = r->getBuffers().size();
    ASSERT_TRUE(manager_->registerObjInterface(r));
    EXPECT_FALSE(manager_->registerObjInterface(r));
    r->setCurrentStatus(objectRecordingBase::REC_DUMP);
    // A single step writes the file, clears the samples and returns the recording to idle, which
    // is why no waiting is needed before the checks.
    manager_->update();
    EXPECT_TRUE(r->getBuffers().empty()) << "cleared in the same step";
    EXPECT_EQ(r->getCurrentStatus(), objectRecordingBase::REC_IDLE);
    ASSERT_TRUE(folder_.exists("media/DATA_DUMP/Rec_3_12.recData"));
    EXPECT_EQ(folder_.names("media/DATA_DUMP").size(), 1u);

    objectRecordingBase* back = manager_->readData("media:/DATA_DUMP/Rec_3_12.recData");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getBuffers().size(), samples);
    EXPECT_EQ(back->getObjId(), "Rec_3_12");
    EXPECT_EQ(back->getCurrentStatus(), objectRecordingBase::REC_IDLE);
    ASSERT_EQ(manager_->getAllRegisteredInterfaces().size(), 1u);
    EXPECT_TRUE(manager_->getAllRegisteredInterfaces()[0]->getBuffers().empty()) << "an empty prototype again";
    // readData also registers what it read, so two live recordings now share this id. The lookup
    // gives the one registered first, and after its removal the one read from the file.
    EXPECT_EQ(manager_->getObserverFromObjId("Rec_3_12"), r.get()) << "the first live one of that id";
    EXPECT_TRUE(manager_->unregisterObjInterface(r.get()));
    EXPECT_EQ(manager_->getObserverFromObjId("Rec_3_12"), back);
    EXPECT_EQ(manager_->readData("media:/DATA_DUMP/missing.recData"), nullptr);
    EXPECT_EQ(manager_->createObserverFromBuffer("not a recording"), nullptr);
}

TEST_F(ObjectDataRecorderMngrTest, FileJobsEndOnePerStepInOrderAndHoldTheirRecordings) {
    ASSERT_TRUE(manager_->registerInterface(new CountingRecorder()));
    ref_ptr<objectRecordingBase> first = recorded("first", 2), second = recorded("second", 3);
    manager_->registerObjInterface(first);
    manager_->registerObjInterface(second);
    EXPECT_EQ(manager_->writeDataNonBlocking("media:/a.recData", new CountingRecorder()), nullptr)
        << "nothing to write";
    // Both jobs are started before any update, so they are pending together for the checks that
    // follow.
    ref_ptr<IODataProcesses> a = manager_->writeDataNonBlocking("media:/a.recData", first);
    ref_ptr<IODataProcesses> b = manager_->writeDataNonBlocking("media:/b.recData", second);
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(manager_->unregisterObjInterface(first.get())) << "held by its job";
    // Even the request to unregister everything leaves both recordings in place, since running
    // jobs still refer to them.
    manager_->unregisterAllObjInterface(true);
    EXPECT_EQ(manager_->getNumRegisteredObjInterfaces(), 2u) << "kept while jobs run";
    ASSERT_TRUE(finish(a));
    EXPECT_EQ(a->state_, IODataProcesses::STATE_DONE);
    // Whether the second file is already on disk does not matter: a job ends in an update step,
    // and the step that ended the first one must not end the second too.
    EXPECT_LT(b->state_, IODataProcesses::STATE_DONE) << "one job ends per step, in order";
    ASSERT_TRUE(finish(b));
    EXPECT_EQ(b->state_, IODataProcesses::STATE_DONE);
    EXPECT_TRUE(manager_->unregisterObjInterface(first.get()));

    ref_ptr<IODataProcesses> read = manager_->readDataNonBlocking("media:/b.recData");
    // Starting a read of a missing file still gives a job; the failure shows in its final state,
    // not as a null result here.
    ref_ptr<IODataProcesses> missing = manager_->readDataNonBlocking("media:/nowhere.recData");
    ASSERT_TRUE(finish(read));
    ASSERT_EQ(read->state_, IODataProcesses::STATE_DONE);
    ASSERT_TRUE(read->recording_);
    EXPECT_EQ(read->recording_->getObjId(), "second");
    ASSERT_TRUE(finish(missing));
    EXPECT_EQ(missing->state_, IODataProcesses::STATE_FAILED);
}

TEST_F(ObjectDataRecorderMngrTest, TheManagerWaitsForItsRunningJobsBeforeItGoes) {
    ref_ptr<IODataProcesses> pending;
    // Only the last job is kept. The loop makes no update call, so none of the eight can have been
    // finished by a frame step.
    for (int i = 0; i < 8; ++i)
        pending = manager_->writeDataNonBlocking("media:/w" + std::to_string(i) + ".recData", recorded("w", 50));
    manager_.reset();
    // The state is still the writing one because only an update would have moved it on, although
    // the file itself is complete.
    EXPECT_EQ(pending->state_, IODataProcesses::STATE_WRITING) << "its owner saw no result";
    EXPECT_TRUE(folder_.exists("media/w7.recData")) << "the last job ran to its end before the manager went";
}

}  // namespace
