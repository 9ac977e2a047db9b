// Every node record of the trigger family, the actuator events, gameplay
// messages and map markers refuses damaged, cut, lying and oversized input:
// the module logs it and discards the node, and nothing crashes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Scene/ActuatorEvent.h"
#include "Scene/EventGameplayMessage.h"
#include "Scene/MapMarkerEvent.h"
#include "Scene/TriggerAABB.h"
#include "Scene/TriggerCounter.h"
#include "Scene/TriggerOrientedPoint.h"
#include "Scene/TriggerPoly.h"
#include "Scene/TriggerRand.h"
#include "Scene/TriggerSphere.h"
#include "Scene/TriggerSpline.h"
#include "Scene/TriggerTimer.h"
#include "EventTestRig.h"
#include "TestSupport/LogCapture.h"

namespace {

// One node type with the places in its record that are worth damaging. The offsets are counted by
// hand for exactly the node that make builds, so a change to that node's contents or to the
// written layout must be followed here.
struct Sample {
    // Must equal the node's getTypeName(), which the read-back test compares; it also labels
    // failures and picks out the marker's version exception.
    const char* type;
    // The type's own record identifier, whose header the patches are placed after.
    const char* record;
    // Builds a fresh node on each call; the calling test deletes it.
    std::function<AbstractEventNode*()> make;
    // Bytes after the type header of a 32-bit count that a lie can inflate; -1: none.
    int count_at;
    // Bytes after the type header of a float that must be a number; -1: none.
    int float_at;
};

std::vector<Sample> samples() {
    return {
        {"TriggerAABB", "TR_AABB_ID", [] { return new TriggerAABB(); }, -1, 0},
        {"TriggerSphere", "TR_SPHERE_ID", [] { return new TriggerSphere(Point3D(1, 2, 3), 4); }, -1, 0},
        {"TriggerPoly", "TR_POLY_ID",
         [] {
             // Three points make a record with real elements behind its count. The count fills
             // bytes 0 to 3 after the header and the first float starts at byte 4, hence the
             // offsets 0 and 4.
             return new TriggerPoly({Point3D(0, 0, 0), Point3D(4, 0, 0), Point3D(4, 0, 4)});
         },
         0, 4},
        {"TriggerSpline", "TR_SPLINE_ID",
         [] {
             auto* s = new TriggerSpline();
             s->setPoints(std::vector<TriggerSpline::TriggerSplinePoint>(3));
             return s;
         },
         0, 4},
        {"TriggerCounter", "TR_COUNTER_ID",
         [] {
             auto* c = new TriggerCounter();
             // The list must not be empty for the lie to replace a real count; that count starts
             // at byte 4, after another four bytes of the record.
             c->setConnectionTriggerCounts({1, 2, 3});
             return c;
         },
         4, -1},
        {"TriggerRand", "TR_COUNTER_ID", [] { return new TriggerRand(); }, -1, -1},
        {"TriggerTimer", "TR_TIMER_ID", [] { return new TriggerTimer(Point3D(0, 0, 0), 1000.0f); }, -1, 0},
        {"TriggerOrientedPoint", "TR_OR_POINT_ID", [] { return new TriggerOrientedPoint(); }, -1, -1},
        {"ActuatorEvent", "EVT_ACTUATOR_ID", [] { return new ActuatorEvent(); }, -1, 64},
        {"ActuatorAlignmentEvent", "EVT_ACTUATOR_ID",
         [] {
             auto* a = new ActuatorAlignmentEvent();
             a->setAlignmentPoints(std::vector<ActuatorAlignmentEvent::AlignmentPoint>(2));
             return a;
         },
         2, 18},
        {"EventGameplayMessage", "EVT_GAMEPLAY_MSG_ID", [] { return new EventGameplayMessage("hello"); }, -1, 6},
        {"MapMarkerEvent", "EVT_MAP_MARKER_ID",
         [] {
             // The label is set so that the cut test also ends records in the middle of a text.
             auto* m = new MapMarkerEvent();
             m->setMarkerLabel("ring");
             return m;
         },
         -1, -1},
    };
}

// Adds a path from node to bytes and back: recordOf gives a string that tests can cut or patch,
// and read passes it to the module as if it had been loaded.
class EventRecordRefusalTest : public EventRig {
protected:
    void SetUp() override {
        // The base SetUp creates module_, so it has to run before the registration. Without the
        // registration the module would have no MapMarkerEvent type from this fixture to build
        // from.
        EventRig::SetUp();
        module_->registerNodeType(new MapMarkerEvent());
    }
    std::string recordOf(AbstractEventNode* node) {
        ByteWriter writer;
        EventModule::serializeNode(writer, node);
        // The size is passed explicitly because a record contains NUL bytes; building from the
        // pointer alone would stop at the first one.
        return std::string(reinterpret_cast<const char*>(writer.getBuffer()), writer.getBufferSize());
    }
    // Null means the record was refused. Otherwise the caller owns the node and deletes it.
    AbstractEventNode* read(const std::string& bytes) {
        ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        return module_->deserializeNode(reader);
    }
    // Where the fields of the type's own record start: after the last header of that identifier.
    static size_t afterTypeHeader(const std::string& bytes, const char* record) {
        // The search runs from the end, since the type's own record is wanted even if the same
        // identifier occurs earlier. The NUL in the pattern keeps a longer identifier that merely
        // begins with this one from matching.
        const size_t at = bytes.rfind(std::string(record) + '\0');
        return at == std::string::npos ? std::string::npos : at + ByteReader::calculateHeaderSize(record);
    }
};

// Shows that the undamaged samples are readable, without which the refusals in the tests below
// would prove nothing.
TEST_F(EventRecordRefusalTest, EveryRecordReadsBackWhole) {
    for (const Sample& s : samples()) {
        AbstractEventNode* node = s.make();
        AbstractEventNode* copy = read(recordOf(node));
        ASSERT_NE(copy, nullptr) << s.type;
        EXPECT_EQ(copy->getTypeName(), s.type);
        // A counter's reader rewrites its flags, so the copy of the copy is what must agree.
        AbstractEventNode* again = read(recordOf(copy));
        ASSERT_NE(again, nullptr) << s.type;
        EXPECT_EQ(recordOf(again), recordOf(copy)) << s.type << ": a read record writes itself again unchanged";
        delete again;
        delete copy;
        delete node;
    }
}

// Tries each proper prefix, from no bytes at all to one byte short of the whole, so a cut falls
// inside every header, number and text. The full length is left out because it must read.
TEST_F(EventRecordRefusalTest, CutRecordsAreRefusedAtEveryLength) {
    for (const Sample& s : samples()) {
        AbstractEventNode* node = s.make();
        const std::string whole = recordOf(node);
        delete node;
        // A capture per sample, so that one type's refusals do not count for another.
        LogCapture log;
        for (size_t n = 0; n < whole.size(); ++n) {
            AbstractEventNode* copy = read(whole.substr(0, n));
            EXPECT_EQ(copy, nullptr) << s.type << " cut to " << n << " of " << whole.size();
            // Null when the record was refused as expected, and deleting null does nothing; it
            // frees the node when the expectation fails.
            delete copy;
        }
        EXPECT_GT(log.count("refused"), 0u) << s.type;
    }
}

TEST_F(EventRecordRefusalTest, DamagedIdentifiersLyingCountsAndNonNumbersAreRefused) {
    for (const Sample& s : samples()) {
        AbstractEventNode* node = s.make();
        const std::string whole = recordOf(node);
        delete node;
        const size_t fields = afterTypeHeader(whole, s.record);
        ASSERT_NE(fields, std::string::npos) << s.type;
        // Cannot miss: the same search has just succeeded inside afterTypeHeader. It yields the
        // start of the identifier, while fields is the end of its header.
        const size_t name = whole.rfind(std::string(s.record) + '\0');
        LogCapture log;
        std::string damaged = whole;
        // Flips the case of the first letter, for example 'T' (0x54) to 't' (0x74). The length
        // stays the same, so nothing but the identifier differs.
        damaged[name] ^= 0x20;
        EXPECT_EQ(read(damaged), nullptr) << s.type << ": another identifier";
        std::string version = whole;
        // The version follows the identifier's NUL and the endianness word.
        const uint32_t versionAt = static_cast<uint32_t>(fields) - 4;
        const int32_t bad = 99;
        std::memcpy(&version[versionAt], &bad, 4);
        // A marker reads every version above 1 as version 2.
        if (std::string(s.type) != "MapMarkerEvent") {
            EXPECT_EQ(read(version), nullptr) << s.type << ": another version";
        }
        if (s.count_at >= 0) {
            // 1000 is a believable number that asks for more elements than the record holds.
            // 0xFFFFFFFF is the largest unsigned value and reads as -1 when taken as signed, so it
            // also tries size arithmetic and sign checks.
            for (uint32_t lie : {1000u, 0xFFFFFFFFu}) {
                // Each patch starts from the whole record; otherwise an earlier damage could cause
                // the refusal and hide a missing check.
                std::string lying = whole;
                std::memcpy(&lying[fields + static_cast<size_t>(s.count_at)], &lie, 4);
                EXPECT_EQ(read(lying), nullptr) << s.type << ": count " << lie;
            }
        }
        if (s.float_at >= 0) {
            // NaN makes every ordered comparison false, so a range check written as "refuse if
            // below or above" lets it through. Infinity passes a check against NaN alone. Both are
            // needed.
            for (float v : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
                std::string nan = whole;
                std::memcpy(&nan[fields + static_cast<size_t>(s.float_at)], &v, 4);
                EXPECT_EQ(read(nan), nullptr) << s.type << ": a value that is not a number";
            }
        }
        EXPECT_GT(log.count("refused"), 0u) << s.type;
    }
}

TEST_F(EventRecordRefusalTest, OverlongTextsAndForeignMarkerTypesAreRefused) {
    // One byte over the limit is the shortest text that must fail. The writer still produces the
    // record, so the refusal has to come from reading it.
    EventGameplayMessage message(std::string(EventGameplayMessage::kMaxMessageBytes + 1, 'x'));
    EXPECT_EQ(read(recordOf(&message)), nullptr);
    MapMarkerEvent marker;
    marker.setMarkerLabel(std::string(MapMarkerEvent::kMaxLabelBytes + 1, 'y'));
    EXPECT_EQ(read(recordOf(&marker)), nullptr);
    // The label must stay empty for the patch below: with "ring" the type would start at fields +
    // 5, not fields + 1.
    MapMarkerEvent typed;
    std::string bytes = recordOf(&typed);
    const size_t fields = afterTypeHeader(bytes, MapMarkerEvent::kMarkerRecordName);
    const int32_t fifth = 4;
    std::memcpy(&bytes[fields + 1], &fifth, 4);  // after the empty label's NUL
    EXPECT_EQ(read(bytes), nullptr) << "a marker type outside 0 to 3";
}

// The old records are written by hand and given straight to the type's own reader, without the
// module and without the base node's fields around them. What the record lacks must therefore come
// from the node itself.
TEST_F(EventRecordRefusalTest, OlderVersionsReadWhatTheyHold) {
    // A version 1 marker record: label and type only; the links keep -1.
    ByteWriter writer;
    writer.writeBufferValidate(MapMarkerEvent::kMarkerRecordName, 1);
    writer.writeString("old");
    writer.writeInt(int32_t(2));
    ByteReader reader(writer.getBuffer(), static_cast<uint32_t>(writer.getBufferSize()), false);
    MapMarkerEvent marker;
    ASSERT_TRUE(marker.onDeserializeEvent(reader));
    EXPECT_EQ(marker.getMarkerType(), MAP_MARKER_2);
    EXPECT_EQ(marker.getLinkedEventId(), -1);
    EXPECT_EQ(marker.getLinkedEventChallengeId(), -1);
    // A version 1 message keeps the node's position.
    ByteWriter old;
    old.writeBufferValidate(EventGameplayMessage::kMessageRecordName, 1);
    old.writeString("from before");
    ByteReader oldReader(old.getBuffer(), static_cast<uint32_t>(old.getBufferSize()), false);
    EventGameplayMessage message;
    // Set before reading, so that a reader which overwrote the position despite the old version
    // would be noticed.
    message.setPosition(Point3D(1, 2, 3));
    ASSERT_TRUE(message.onDeserializeEvent(oldReader));
    EXPECT_EQ(message.getMessage(), "from before");
    EXPECT_EQ(message.getPosition().y, 2.0f);
    // A version 1 timer holds the step only.
    ByteWriter timerRecord;
    timerRecord.writeBufferValidate(TriggerTimer::kTimerRecordName, 1);
    timerRecord.writeFloat(250.0f);
    ByteReader timerReader(timerRecord.getBuffer(), static_cast<uint32_t>(timerRecord.getBufferSize()), false);
    TriggerTimer timer;
    ASSERT_TRUE(timer.onDeserializeTrigger(timerReader));
    EXPECT_EQ(timer.getTimeStep(), 250.0f);
    // The record carries no duration, so the timer must still report -1000, its value without one.
    EXPECT_EQ(timer.getTimerDuration(), -1000.0f);
}

}  // namespace
