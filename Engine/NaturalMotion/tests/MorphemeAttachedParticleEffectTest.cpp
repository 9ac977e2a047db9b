// Particle effects on a character's bones: binding by bone name, the event
// filter that switches them on for a while, the factors per mode and the file.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "NaturalMotion/MorphemeAttachedParticleEffect.h"
#include "ParticleModule/ParticleEffectInstance.h"
#include "TestSupport/LogCapture.h"

namespace {

using Effect = MorphemeAttachedParticleEffect;

// A pose that differs from the default only in its position, which is what the binding checks
// compare.
matrix_t at(float x, float y, float z) {
    matrix_t m;
    m.setTrans(Point3D(x, y, z));
    return m;
}

// Copies the bytes out, so they stay valid after the writer is gone.
std::vector<uint8_t> bytesOf(const ByteWriter& w) {
    return std::vector<uint8_t>(w.getBuffer(), w.getBuffer() + w.getBufferSize());
}

// Works for a single effect and for a whole container, since both offer readBinary. The reader
// runs over the caller's bytes, which must live through the call.
template <class T>
bool readInto(T& t, const std::vector<uint8_t>& bytes) {
    ByteReader r(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    return t.readBinary(r);
}

// The bone index is looked up from the name during update, not when the name is set. A rename
// therefore takes effect one update later, and a name no bone has gives -1 and leaves the instance
// where it was.
TEST(MorphemeAttachedParticleEffect, AMissingBoneLeavesTheEffectIdleAndARenameBindsItOnTheNextUpdate) {
    MorphemeCharacterInstance character;
    character.setBone("spine", at(0, 1, 0));
    character.setBone("hand_r", at(0.5f, 1.2f, 0.3f));
    MorphemeAttachedParticleEffectContainer container;
    Effect* e = container.addEffect();
    e->setBoneName("foot_l");
    e->createInstance();
    container.update(character, true, true, true, 50.0f);
    EXPECT_EQ(e->getBoneIndex(), -1);
    EXPECT_EQ(e->getInstance()->getGlobalPose().getTrans().x, 0.0f) << "not moved";
    // The callback is registered although the bone was not found: listening for events does not
    // depend on the binding.
    EXPECT_EQ(character.getOnEventCallbackCount(), 1u);
    e->setBoneName("hand_r");
    container.update(character, true, true, true, 50.0f);
    // "hand_r" was the second bone set, hence index 1.
    EXPECT_EQ(e->getBoneIndex(), 1);
    EXPECT_EQ(e->getInstance()->getGlobalPose().getTrans().y, 1.2f);
    character.setBone("hand_r", at(0.5f, 2.0f, 0.3f));
    container.update(character, true, true, true, 50.0f);
    EXPECT_EQ(e->getInstance()->getGlobalPose().getTrans().y, 2.0f) << "it follows the bone";

    // Another character takes the callbacks over.
    MorphemeCharacterInstance other;
    other.setBone("hand_r", at(9, 9, 9));
    // The same container now serves a second character. The first must be left without callbacks,
    // or its events would still reach effects that follow another body.
    container.update(other, true, true, true, 50.0f);
    EXPECT_EQ(character.getOnEventCallbackCount(), 0u);
    EXPECT_EQ(other.getOnEventCallbackCount(), 1u);
    // Clears while the second character is still alive; it is declared after the container and so
    // would be destroyed before it.
    container.clear();
    EXPECT_EQ(other.getOnEventCallbackCount(), 0u) << "a deleted effect leaves no callback behind";
}

// The first row passes every filter and each later row spoils one value, so a failure points at
// the filter at fault.
TEST(MorphemeAttachedParticleEffect, OnlyEventsOfTheTrackIdAndWeightWindowStartTheEffect) {
    struct Case {
        const char* what;
        int32_t track, id;
        float weight;
        int32_t userData;
        bool starts;
    };
    const Case cases[] = {
        {"matching", 2, 5, 0.5f, 7, true},
        {"another track", 3, 5, 0.5f, 7, false},
        {"another id", 2, 6, 0.5f, 7, false},
        {"weight at the window's edge", 2, 5, 0.2f, 7, false},
        {"weight above the window", 2, 5, 0.9f, 7, false},
        {"a value not listed", 2, 5, 0.5f, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Effect e;
        e.mode_ = 1;
        e.track_filter_ = 2;
        e.id_filter_ = 5;
        // The lower bound is exclusive: a weight of exactly 0.2 does not start the effect.
        e.min_weight_ = 0.2f;
        e.max_weight_ = 0.8f;
        e.start_events_ = {7};
        e.onEvent(c.track, c.id, c.weight, c.userData);
        // 100 is the run time an unchanged effect receives from a start event; 0 means the event
        // was ignored.
        EXPECT_EQ(e.getRunTime(), c.starts ? 100.0f : 0.0f);
    }
    Effect any;
    any.mode_ = 1;
    any.start_events_ = {7};
    // The weight of 3 passes because both bounds are left equal. The event's own last argument,
    // 500, does not become the run time, which stays at the effect's 100.
    any.onDurationEvent(40, 41, 3.0f, 7, 500);
    EXPECT_EQ(any.getRunTime(), 100.0f) << "filters of -1 and an empty weight window accept any event";
    Effect mode2;
    // In mode 2 a listed start event alone adds no time, unlike in mode 1.
    mode2.mode_ = 2;
    mode2.start_events_ = {7};
    mode2.onEvent(0, 0, 0.5f, 7);
    EXPECT_EQ(mode2.getRunTime(), 0.0f) << "mode 2 runs only on time already given";
}

// Follows the run time through whole frames: events arrive between updates, and the next update
// decides whether the effect emits.
TEST(MorphemeAttachedParticleEffect, AStartEventRunsTheEffectForItsDurationAndAStopEventWinsItsFrame) {
    MorphemeCharacterInstance character;
    character.setBone("hand_r", at(0, 1, 0));
    MorphemeAttachedParticleEffectContainer container;
    Effect* e = container.addEffect();
    e->setBoneName("hand_r");
    e->mode_ = 1;
    e->start_events_ = {7};
    e->stop_events_ = {9};
    e->createInstance();
    // Needed before any event is fired, because this update is what registers the callback with
    // the character.
    container.update(character, true, true, true, 50.0f);
    EXPECT_FALSE(e->getEmittedLastFrame()) << "nothing started it";
    character.fireEvent(0, 0, 0.5f, 7);
    std::vector<bool> emitted;
    // The first two frames use up 50 ms each of the 100 ms given, so the third finds nothing left.
    for (int frame = 0; frame < 3; ++frame) {
        container.update(character, true, true, true, 50.0f);
        emitted.push_back(e->getEmittedLastFrame());
    }
    EXPECT_EQ(emitted, (std::vector<bool>{true, true, false})) << "100 ms of 50 ms frames";

    // Both events fall before the same update. The stop holds back that one frame but does not
    // wipe the time the start gave, so the effect emits in the following one.
    character.fireEvent(0, 0, 0.5f, 7);
    character.fireEvent(0, 0, 0.5f, 9);
    container.update(character, true, true, true, 50.0f);
    EXPECT_FALSE(e->getEmittedLastFrame()) << "the stop wins this frame";
    container.update(character, true, true, true, 50.0f);
    EXPECT_TRUE(e->getEmittedLastFrame()) << "and only this frame";
}

// The effect keeps its default mode 0, which needs no start event to emit, so the factors alone
// decide here. An alpha factor of zero is enough to silence it even with the intensity at 1.
TEST(MorphemeAttachedParticleEffect, AFactorOfZeroForAModeKeepsItsEffectsFromEmitting) {
    MorphemeCharacterInstance character;
    character.setBone("head", at(0, 2, 0));
    MorphemeAttachedParticleEffectContainer container;
    EXPECT_EQ(container.getIntensityFactor(2), 1.0f);
    EXPECT_EQ(container.getIntensityFactor(3), 0.0f);
    EXPECT_EQ(container.getAlphaFactor(7), 1.0f);
    Effect* e = container.addEffect();
    e->setBoneName("head");
    e->createInstance();
    container.update(character, true, true, true, 50.0f);
    EXPECT_TRUE(e->getEmittedLastFrame());
    container.setFactors(0, 1.0f, 0.0f);
    container.update(character, true, true, true, 50.0f);
    EXPECT_FALSE(e->getEmittedLastFrame());
    container.setFactors(9, 0.0f, 0.0f);  // no such mode: nothing changes
    EXPECT_EQ(container.getIntensityFactor(0), 1.0f);
}

class MorphemeFile : public ::testing::Test {
protected:
    // Adds an effect with distinct, non-default values, so a field that is skipped or swapped in
    // the file shows up. The container owns the effect; the returned pointer is good only while
    // the container keeps it.
    static Effect* filled(MorphemeAttachedParticleEffectContainer& c) {
        Effect* e = c.addEffect();
        e->setBoneName("hand_r");
        e->velocity_scale_ = 0.5f;
        e->mode_ = 1;
        e->name_ = "sparks";
        e->note_ = "on the fist";
        e->track_filter_ = 2;
        e->id_filter_ = 3;
        e->trigger_duration_ = 250;
        e->min_weight_ = 0.1f;
        e->max_weight_ = 0.9f;
        e->start_events_ = {7, 8};
        e->stop_events_ = {9};
        e->createInstance();
        return e;
    }
};

TEST_F(MorphemeFile, AContainerWrittenAndReadBackHoldsTheSameEffects) {
    MorphemeAttachedParticleEffectContainer c;
    filled(c);
    ByteWriter w;
    w.enableEndianSwap(true);
    c.writeBinary(w);
    MorphemeAttachedParticleEffectContainer read;
    ASSERT_TRUE(readInto(read, bytesOf(w)));
    ASSERT_EQ(read.getEffectCount(), 1u);
    const Effect& e = *read.getEffect(0);
    EXPECT_EQ(e.getBoneName(), "hand_r");
    EXPECT_EQ(e.name_, "sparks");
    EXPECT_EQ(e.note_, "on the fist");
    EXPECT_EQ(e.track_filter_, 2);
    EXPECT_EQ(e.trigger_duration_, 250);
    EXPECT_EQ(e.start_events_, (std::vector<int32_t>{7, 8}));
    EXPECT_EQ(e.stop_events_, (std::vector<int32_t>{9}));
    EXPECT_NE(e.getInstance(), nullptr);
}

// The record is written by hand, field by field, so the order of these calls is the version 1
// layout and must not be rearranged.
TEST_F(MorphemeFile, AVersionOneRecordGivesExactlyOneStartEventAndNoStopEvent) {
    ByteWriter w;
    w.writeBufferValidate(Effect::kRecordName, 1);
    w.writeString("hand_r");
    w.writeString("");
    w.writeFloat(0.0f);
    ParticleEffectType().writeBinary(w);
    w.writeInt(1);
    w.writeString("old");
    w.writeString("");
    // Of these six numbers the leading -1 pair is overruled by 4 and 5, and the last, 42, becomes
    // the single start event.
    for (int32_t v : {-1, -1, 100, 4, 5, 42}) w.writeInt(v);
    w.writeFloat(0.0f);
    w.writeFloat(0.0f);
    Effect e;
    // Filled beforehand to show that reading replaces the list: version 1 stores no stop events,
    // and an old entry must not survive.
    e.stop_events_ = {1};
    ASSERT_TRUE(readInto(e, bytesOf(w)));
    EXPECT_EQ(e.start_events_, (std::vector<int32_t>{42}));
    EXPECT_TRUE(e.stop_events_.empty());
    EXPECT_EQ(e.track_filter_, 4) << "the second filter values win";
    EXPECT_EQ(e.id_filter_, 5);
}

// A refusal must also discard what was read before the bad spot, so a caller never sees half a
// container.
TEST_F(MorphemeFile, BadRecordsAreRefusedAndTheContainerIsLeftEmpty) {
    // Writes two effects and spoils the second, so the reader has already accepted a good one when
    // it meets the fault.
    auto containerOf = [](const std::function<void(Effect&)>& spoil) {
        MorphemeAttachedParticleEffectContainer c;
        filled(c);
        spoil(*filled(c));
        ByteWriter w;
        c.writeBinary(w);
        return bytesOf(w);
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The six bytes cut off are the last stop event and half of the count before it, so the record
    // ends inside a word.
    std::vector<uint8_t> cut = containerOf([](Effect&) {});
    cut.resize(cut.size() - 6);
    // With the stop list cleared, the record ends in a count of zero. Changing one byte of that
    // word makes it 768 or more in either byte order, with no bytes left to hold the entries.
    std::vector<uint8_t> lyingEvents = containerOf([](Effect& e) { e.stop_events_.clear(); });
    // The second effect's stop count is the record's last word: make it claim a thousand.
    lyingEvents[lyingEvents.size() - 2] = 0x03;
    // A valid header and a count of 100000 with no effect behind it.
    ByteWriter lyingCount;
    lyingCount.writeBufferValidate(MorphemeAttachedParticleEffectContainer::kRecordName, 1);
    lyingCount.writeInt(100000);
    const Case cases[] = {
        {"mode 8", containerOf([](Effect& e) { e.mode_ = 8; })},
        {"an effect file leaving the media folder", containerOf([](Effect& e) { e.effect_file_ = "../../x"; })},
        {"an effect file with a drive", containerOf([](Effect& e) { e.effect_file_ = "c:x"; })},
        {"a cut record", cut},
        {"an event count past the bytes", lyingEvents},
        {"an effect count past the bytes", bytesOf(lyingCount)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        MorphemeAttachedParticleEffectContainer read;
        // Present before the read, so the count of zero below shows that a refusal drops the old
        // contents too.
        read.addEffect();
        EXPECT_FALSE(readInto(read, c.bytes));
        EXPECT_EQ(read.getEffectCount(), 0u);
        EXPECT_TRUE(log.has({"refused"}));
    }
}

// The table in the file starts with its own length. A longer table is accepted, but entries past
// the seventh do not reach the container.
TEST_F(MorphemeFile, TheIntensityTableStoresSevenEntriesAndReadsAtMostSeven) {
    MorphemeAttachedParticleEffectContainer c;
    c.setFactors(6, 0.25f, 1.0f);
    ByteWriter w;
    c.writeIntensityFactors(w);
    // One length word and seven floats: 32 bytes.
    EXPECT_EQ(w.getBufferSize(), 4 + 7 * 4);
    ByteWriter nine;
    nine.writeInt(9);
    // Entry k holds k + 0.5, so entry 6 reads back as 6.5, while a 7.5 at entry 7 would betray
    // that the limit was missed.
    for (int k = 0; k < 9; ++k) nine.writeFloat(0.5f + static_cast<float>(k));
    MorphemeAttachedParticleEffectContainer read;
    const std::vector<uint8_t> bytes = bytesOf(nine);
    ByteReader r(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    ASSERT_TRUE(read.readIntensityFactors(r));
    EXPECT_EQ(read.getIntensityFactor(6), 6.5f);
    EXPECT_EQ(read.getIntensityFactor(7), 0.0f) << "entry 7 is never read";
}

}  // namespace

namespace {

// Keeps the fuzzer's sample file in step with the format: if the layout changes and the file does
// not, this fails. A file that cannot be opened leaves the bytes empty and fails the test as well.
TEST_F(MorphemeFile, TheFuzzersSeedIsAFileTheReaderTakes) {
    std::ifstream in(
        std::string(TARVISK_TEST_SOURCE_DIR) + "/fuzz/corpus/morph_particle_effect_fuzzer/fist_sparks.morph",
        std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string file = text.str();
    const std::vector<uint8_t> bytes(file.begin(), file.end());
    MorphemeAttachedParticleEffectContainer c;
    ASSERT_TRUE(readInto(c, bytes));
    ASSERT_EQ(c.getEffectCount(), 1u);
    EXPECT_EQ(c.getEffect(0)->name_, "fist_sparks");
    EXPECT_EQ(c.getEffect(0)->stop_events_, (std::vector<int32_t>{9}));
}

}  // namespace
