/*
 * Checks the vehicle update message both as bytes and as traffic. A sample payload with
 * recognisable values is written, examined at fixed offsets, read back, and refused once its tag
 * or size is altered. Another test sends messages between two entities on one loopback transport
 * under a hand-moved clock, while a listener on the peer records which indexes arrive. The last
 * one runs stored fuzzer seeds through the same read calls, so a change of layout has to reach
 * those files too.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Network/NetworkEntity.h"
#include "Tarvisk/players/GamePlayerDescription.h"
#include "Tarvisk/players/VehicleUpdateMessage.h"

namespace {

// The index is the one value callers choose, so it tells messages apart. Fields left alone keep
// their defaults, and the wire test relies on that: pose.m[0] is expected as 1 although just m[12]
// is set here.
VehicleUpdatePayload vehicleUpdateMessageSample(uint32_t index) {
    VehicleUpdatePayload p;
    p.pose.m[12] = 5.0f;
    p.linear_velocity = Point3D(1, 2, 3);
    p.steer = -0.5f;
    p.health = 80.0f;
    p.boost = true;
    p.frame_time_sum = 1234.5;
    p.time_stamp = 9.25;
    p.wheel_speeds[3] = 7.0f;
    p.drive_state[0] = 0xAA;
    p.drive_state[95] = 0xBB;
    p.shield = 1.0f;
    p.player_id.guid_ = 0x0102030405060708ull;
    p.player_id.index_ = index;
    p.race_progress = 2.5f;
    p.race_segment = -3;
    p.wheel_flags = 0x9;
    return p;
}

// Copying with memcpy avoids a misaligned access: the double at payload offset 112 lies at byte
// 124, which is no multiple of 8. The offset is not checked against the size, so the caller must
// have done that.
template <typename T>
T vehicleUpdateMessageAt(const std::vector<uint8_t>& bytes, size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

TEST(VehicleUpdateMessageTest, TheWireHoldsTypeTagSizeAndTheFieldsAtTheirOffsets) {
    VehicleUpdateMessage message(vehicleUpdateMessageSample(2));
    EXPECT_FALSE(message.isReliable());
    ByteWriter writer;
    writer.writeDWORD(message.getTypeId());
    message.write(writer);
    // Fatal on purpose: the reads below use fixed offsets up to byte 307 of these 308.
    ASSERT_EQ(writer.getBufferSize(), 4 + 4 + 4 + 296);
    const std::vector<uint8_t> bytes(writer.getBuffer(), writer.getBuffer() + writer.getBufferSize());
    constexpr size_t p = 12;  // the payload's start
    EXPECT_EQ(vehicleUpdateMessageAt<uint32_t>(bytes, 0), 35u);
    EXPECT_EQ(vehicleUpdateMessageAt<uint32_t>(bytes, 4), 20u);
    EXPECT_EQ(vehicleUpdateMessageAt<uint32_t>(bytes, 8), 296u);
    EXPECT_EQ(vehicleUpdateMessageAt<float>(bytes, p + 0), 1.0f);  // identity pose
    EXPECT_EQ(vehicleUpdateMessageAt<float>(bytes, p + 48), 5.0f);
    EXPECT_EQ(vehicleUpdateMessageAt<float>(bytes, p + 68), 2.0f);
    EXPECT_EQ(vehicleUpdateMessageAt<float>(bytes, p + 88), -0.5f);
    EXPECT_EQ(vehicleUpdateMessageAt<float>(bytes, p + 104), 80.0f);
    EXPECT_EQ(bytes[p + 108], 1);
    // The OR is 0 only when all three bytes are 0, so the gap between the one-byte boost at 108
    // and the double at 112 must be written as zeros.
    EXPECT_EQ(bytes[p + 109] | bytes[p + 110] | bytes[p + 111], 0);
    EXPECT_EQ(vehicleUpdateMessageAt<double>(bytes, p + 112), 1234.5);
    EXPECT_EQ(vehicleUpdateMessageAt<double>(bytes, p + 120), 9.25);
    EXPECT_EQ(vehicleUpdateMessageAt<float>(bytes, p + 156), 7.0f);
    EXPECT_EQ(bytes[p + 160], 0xAA);
    EXPECT_EQ(bytes[p + 255], 0xBB);
    EXPECT_EQ(vehicleUpdateMessageAt<float>(bytes, p + 260), 1.0f);
    EXPECT_EQ(vehicleUpdateMessageAt<uint64_t>(bytes, p + 264), 0x0102030405060708ull);
    EXPECT_EQ(vehicleUpdateMessageAt<uint32_t>(bytes, p + 272), 2u);
    EXPECT_EQ(vehicleUpdateMessageAt<uint32_t>(bytes, p + 276), 0u);
    EXPECT_EQ(vehicleUpdateMessageAt<float>(bytes, p + 280), 2.5f);
    EXPECT_EQ(vehicleUpdateMessageAt<int32_t>(bytes, p + 284), -3);
    EXPECT_EQ(bytes[p + 288], 0x9);
    for (size_t i = 289; i < 296; ++i) EXPECT_EQ(bytes[p + i], 0) << i;

    VehicleUpdateMessage read;
    // read() starts at the tag, so the 4 bytes of type id written ahead of message.write() are
    // skipped.
    ByteReader reader(bytes.data() + 4, uint32_t(bytes.size() - 4), false);
    ASSERT_TRUE(read.read(reader));
    EXPECT_EQ(read.getPayload().race_segment, -3);
    EXPECT_EQ(read.getPayload().drive_state[95], 0xBB);
    EXPECT_TRUE(read.getPayload().boost);

    // Flipping the lowest bit turns the tag 20 into 21, then the size 296 into 297. The target
    // holds index 9 while the wire holds 2, so a payload stored before the refusal would show.
    for (size_t offset : {size_t(4), size_t(8)}) {
        std::vector<uint8_t> bad = bytes;
        bad[offset] ^= 1;
        VehicleUpdateMessage untouched(vehicleUpdateMessageSample(9));
        ByteReader r(bad.data() + 4, uint32_t(bad.size() - 4), false);
        EXPECT_FALSE(untouched.read(r)) << offset;
        EXPECT_EQ(untouched.getPayload().player_id.index_, 9u) << offset;
    }
}

struct Counter : UserNetworkListener {
    std::vector<uint32_t> indexes;
    void onNetworkMessage(NetworkMessage* message) override {
        if (auto* update = dynamic_cast<VehicleUpdateMessage*>(message))
            indexes.push_back(update->getPayload().player_id.index_);
    }
};

// At 1000 ms the send without a peer fails and does not use up slot 0, since the same index goes
// out right after the peer appears. Index 1 passes at the same instant because its slot is
// separate. At 1065 index 0 is refused, at 1066 it is sent, which gives 0, 1, 0.
TEST(VehicleUpdateMessageTest, EachDriverIsThrottledInItsOwnSlotAndNothingGoesWithoutAPeer) {
    LoopbackTransport transport;
    NetworkEntity local(&transport, 1);
    int64_t nowMs = 1000;
    local.setClock([&nowMs] { return nowMs; });
    EXPECT_FALSE(VehicleUpdateMessage(vehicleUpdateMessageSample(0)).send());
    NetworkEntity peer(&transport, 2);
    ASSERT_TRUE(peer.registerMessageType(new VehicleUpdateMessage(), true));
    Counter counter;
    peer.addUserListener(&counter);
    EXPECT_TRUE(VehicleUpdateMessage(vehicleUpdateMessageSample(0)).send());
    EXPECT_TRUE(VehicleUpdateMessage(vehicleUpdateMessageSample(1)).send());
    // Within 66 ms of the first: dropped; once they have passed, sent.
    nowMs += 65;
    EXPECT_FALSE(VehicleUpdateMessage(vehicleUpdateMessageSample(0)).send());
    nowMs += 1;
    EXPECT_TRUE(VehicleUpdateMessage(vehicleUpdateMessageSample(0)).send());
    peer.FrameMove();
    EXPECT_EQ(counter.indexes, (std::vector<uint32_t>{0, 1, 0}));
    // The counter is destroyed before the peer, so it is taken out while both still exist.
    peer.removeUserListener(&counter);
}

// The check is non-fatal because gtest's ASSERT macros cannot be used in a function that returns a
// value.
std::vector<uint8_t> vehicleSeed(const std::string& name) {
    std::ifstream in(std::string(TARVISK_TEST_SOURCE_DIR) + "/fuzz/corpus/received_messages_fuzzer/" + name,
                     std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}

// The received-message fuzzer's seeds, after their kind byte, are what peers send.
TEST(VehicleUpdateMessageTest, TheCommittedSeedsReadAsReceivedMessages) {
    const std::vector<uint8_t> description = vehicleSeed("description");
    GamePlayerDescription d;
    ASSERT_TRUE(d.readImage(description.data() + 1, description.size() - 1));
    EXPECT_EQ(d.player_name, "Ada");
    const std::vector<uint8_t> cut = vehicleSeed("description_cut");
    EXPECT_FALSE(GamePlayerDescription().readImage(cut.data() + 1, cut.size() - 1));

    const std::vector<uint8_t> update = vehicleSeed("vehicle_update");
    ByteReader reader(update.data() + 1, uint32_t(update.size() - 1), false);
    VehicleUpdateMessage message;
    ASSERT_TRUE(message.read(reader));
    EXPECT_FLOAT_EQ(message.getPayload().pose.m[14], -15.0f);
    EXPECT_TRUE(message.getPayload().boost);
    EXPECT_EQ(message.getPayload().player_id.index_, 1);
    EXPECT_EQ(message.getPayload().wheel_flags, 2);
    const std::vector<uint8_t> badTag = vehicleSeed("vehicle_update_bad_tag");
    ByteReader badReader(badTag.data() + 1, uint32_t(badTag.size() - 1), false);
    // Reusing the message that was just read makes its -15 the witness that a refusal writes
    // nothing.
    EXPECT_FALSE(message.read(badReader));
    EXPECT_FLOAT_EQ(message.getPayload().pose.m[14], -15.0f) << "a refused message keeps its payload";
}

}  // namespace
