/*
 * Checks the byte image of the turret message and the behaviour of the loopback link that carries
 * messages between peers. The message tests serialise a known state, compare it at fixed offsets,
 * and read it back whole and damaged. The link tests set delay, jitter, reordering or loss on the
 * transport, send packets numbered in send order, and move a hand-driven clock to see which ones
 * come out and when. The last test joins both halves by sending a turret message between two
 * entities over a delayed link.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Network/KestruneNetwork.h"
#include "Network/NetworkEntity.h"
#include "Network/TurretUpdateMsgData.h"

namespace {

// Gives just what the message's write produces. The type id is not part of it: the bytes begin
// with the payload's tag and size words.
std::vector<uint8_t> bytesOf(const NetworkMessage& message) {
    ByteWriter writer;
    message.write(writer);
    const uint8_t* data = static_cast<const uint8_t*>(writer.getBuffer());
    return std::vector<uint8_t>(data, data + writer.getBufferSize());
}

// Copies the value out instead of casting the pointer, since an offset need not be aligned for T.
// There is no bounds check, so the caller must keep offset plus sizeof(T) within the bytes.
template <class T>
T at(const std::vector<uint8_t>& bytes, size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// The numeric fields hold distinct values, so two swapped ones show up in the offset checks. The
// floats are exact in binary, which lets the tests compare them with plain equality.
TurretUpdateMsgData sampleTurretState() {
    TurretUpdateMsgData state;
    state.turret_id_ = -7;
    for (int i = 0; i < 16; ++i) state.matrix_.m[i] = float(i) * 0.5f;
    state.smoothed_move_ = 0.25f;
    state.head_turn_ = -1.5f;
    state.gun_up_down_ = 0.125f;
    state.shooting_ = true;
    state.weapon_index_ = 3;
    state.weapon_ammo_id_ = 2;
    state.lock_on_count_ = 4.0f;
    state.hover_distance_ = 12.5f;
    state.hover_active_ = true;
    return state;
}

// One packet carrying its send order, read back as the first byte.
std::vector<uint8_t> numbered(uint8_t n) { return std::vector<uint8_t>{n}; }

// Reduces received packets to their numbers, in the order they came out. An empty packet would
// throw at at(0).
std::vector<uint8_t> order(const std::vector<LoopbackTransport::Packet>& packets) {
    std::vector<uint8_t> out;
    for (const auto& packet : packets) out.push_back(packet.bytes.at(0));
    return out;
}

}  // namespace

TEST(TurretUpdateMsgData, WritesTheHundredAndFourByteImageAtItsOffsets) {
    const std::vector<uint8_t> bytes = bytesOf(TurretUpdateMessage(sampleTurretState()));
    ASSERT_EQ(bytes.size(), 8u + 104u);
    EXPECT_EQ(at<uint32_t>(bytes, 0), 20u);
    EXPECT_EQ(at<uint32_t>(bytes, 4), 104u);
    // The body follows the two four-byte words for tag and size; the offsets below are relative to
    // it.
    const size_t body = 8;
    EXPECT_EQ(at<int16_t>(bytes, body + 0), -7);
    // Two zero bytes after the 16-bit id bring the matrix to offset 4.
    EXPECT_EQ(at<uint16_t>(bytes, body + 2), 0u);
    // Matrix element 13 was set to 13 * 0.5 = 6.5 and lies at 4 + 52 = 56. The 16 elements end at
    // 68, where the next field starts.
    EXPECT_EQ(at<float>(bytes, body + 4 + 13 * 4), 6.5f);
    EXPECT_EQ(at<float>(bytes, body + 68), 0.25f);
    EXPECT_EQ(at<float>(bytes, body + 72), -1.5f);
    EXPECT_EQ(at<float>(bytes, body + 76), 0.125f);
    EXPECT_EQ(at<uint32_t>(bytes, body + 80), 1u);  // flag then three zero bytes
    EXPECT_EQ(at<uint32_t>(bytes, body + 84), 3u);
    EXPECT_EQ(at<uint32_t>(bytes, body + 88), 2u);
    EXPECT_EQ(at<float>(bytes, body + 92), 4.0f);
    EXPECT_EQ(at<float>(bytes, body + 96), 12.5f);
    EXPECT_EQ(at<uint32_t>(bytes, body + 100), 1u);
    EXPECT_EQ(TurretUpdateMessage().getTypeId(), 36u);
}

TEST(TurretUpdateMsgData, ReadsBackWhatWasWrittenAndADefaultHoldsTheIdentity) {
    const std::vector<uint8_t> bytes = bytesOf(TurretUpdateMessage(sampleTurretState()));
    TurretUpdateMessage back;
    EXPECT_EQ(back.getPayload().matrix_.m[0], 1.0f);
    EXPECT_EQ(back.getPayload().matrix_.m[5], 1.0f);
    EXPECT_EQ(back.getPayload().matrix_.m[1], 0.0f);
    ByteReader reader(bytes.data(), uint32_t(bytes.size()), false);
    ASSERT_TRUE(back.read(reader));
    // Writing the message again compares all the fields at once, without needing an equality
    // operator on the state.
    EXPECT_EQ(bytesOf(back), bytes);
}

TEST(TurretUpdateMsgData, AShortOrMislabelledPayloadLeavesTheMessageAsItWas) {
    std::vector<uint8_t> bytes = bytesOf(TurretUpdateMessage(sampleTurretState()));
    const std::vector<uint8_t> fresh = bytesOf(TurretUpdateMessage());
    // Each case keeps the first bytes and overwrites one of them. The cut case writes 20 over the
    // tag, which is already 20, so the missing last byte is its only damage.
    struct Case {
        const char* what;
        size_t keep;
        size_t patchAt;
        uint8_t patch;
    } cases[] = {{"cut in the body", bytes.size() - 1, 0, 20},
                 {"size word one short", bytes.size(), 4, 103},
                 {"wrong tag", bytes.size(), 0, 21}};
    for (const Case& c : cases) {
        std::vector<uint8_t> damaged(bytes.begin(), bytes.begin() + long(c.keep));
        damaged[c.patchAt] = c.patch;
        TurretUpdateMessage message;
        ByteReader reader(damaged.data(), uint32_t(damaged.size()), false);
        EXPECT_FALSE(message.read(reader)) << c.what;
        // The message began as a default one, so any field assigned before the read failed would
        // make its bytes differ from the fresh image.
        EXPECT_EQ(bytesOf(message), fresh) << c.what;
    }
}

TEST(KestruneNetwork, ASystemIsConnectedWhileItTakesPartInTheSession) {
    EXPECT_FALSE(KestruneNetwork::isSystemConnected(22));  // no session at all
    LoopbackTransport transport;
    // Constructed first and so the session's own entity; its id 11 therefore does not count as a
    // connected system below.
    NetworkEntity local(&transport, 11);
    {
        NetworkEntity remote(&transport, 22);
        EXPECT_TRUE(KestruneNetwork::isSystemConnected(22));
        EXPECT_FALSE(KestruneNetwork::isSystemConnected(11));  // ourselves
        EXPECT_FALSE(KestruneNetwork::isSystemConnected(0));
        EXPECT_FALSE(KestruneNetwork::isSystemConnected(33));
    }
    EXPECT_FALSE(KestruneNetwork::isSystemConnected(22));  // it left
}

// Two bare peers, 1 and 2, on a transport whose clock reads now_. Time moves only when a test
// changes now_, so due times can be checked to the millisecond.
class LoopbackLink : public ::testing::Test {
protected:
    void SetUp() override {
        transport_.setClock([this] { return now_; });
        ASSERT_TRUE(transport_.attach(1));
        ASSERT_TRUE(transport_.attach(2));
    }
    // The packets all leave at the same clock time, numbered from 0. The number is a single byte,
    // so more than 256 packets would repeat.
    void sendNumbered(int count, bool reliable) {
        for (int i = 0; i < count; ++i) transport_.send(1, 2, numbered(uint8_t(i)), reliable);
    }
    LoopbackTransport transport_;
    int64_t now_ = 1000;
};

TEST_F(LoopbackLink, AFixedDelayHoldsEveryPacketUntilItIsDue) {
    LoopbackTransport::LinkConditions link;
    link.delay_ms = 100;
    transport_.setLinkConditions(link);
    sendNumbered(3, true);
    // Sent at 1000 with a delay of 100, the packets are due at 1100: still held at 1099, handed
    // out at exactly 1100. Receiving also removes them, so a second call finds nothing.
    now_ += 99;
    EXPECT_TRUE(transport_.receive(2).empty());
    now_ += 1;
    EXPECT_EQ(order(transport_.receive(2)), (std::vector<uint8_t>{0, 1, 2}));
    EXPECT_TRUE(transport_.receive(2).empty());
}

TEST_F(LoopbackLink, JitterStaysInItsWindowAndRepeatsForTheSameSeed) {
    LoopbackTransport::LinkConditions link;
    link.delay_ms = 50;
    link.jitter_ms = 30;
    link.seed = 7;
    std::vector<int64_t> arrivals[2];
    for (auto& run : arrivals) {
        // Setting the conditions again with the same seed restarts the random sequence, which is
        // why the second run must give the same arrival times.
        transport_.setLinkConditions(link);
        const int64_t start = now_;
        for (int i = 0; i < 40; ++i) {
            transport_.send(1, 2, numbered(uint8_t(i)), true);
            // Steps through the window one millisecond at a time, so t is the packet's exact
            // travel time: the delay of 50 plus a jitter of 0 to 30. A packet later than 80 adds
            // no entry here and would show in the checks below.
            for (int64_t t = 0; t <= 80; ++t) {
                now_ = start + t;
                if (!transport_.receive(2).empty()) {
                    run.push_back(t);
                    break;
                }
            }
            // The clock goes back, so that every packet of a run is sent at the same moment.
            now_ = start;
        }
        now_ = start + 1000;
    }
    ASSERT_EQ(arrivals[0].size(), 40u);
    EXPECT_EQ(arrivals[0], arrivals[1]);
    // Without this a jitter that is constant would pass the range checks too.
    bool spread = false;
    for (int64_t t : arrivals[0]) {
        EXPECT_GE(t, 50);
        EXPECT_LE(t, 80);
        spread = spread || t != arrivals[0][0];
    }
    EXPECT_TRUE(spread);
}

TEST_F(LoopbackLink, ReorderedPacketsAreOvertakenAndNoneIsLost) {
    LoopbackTransport::LinkConditions link;
    link.delay_ms = 10;
    link.reorder = 0.3;
    link.seed = 3;
    transport_.setLinkConditions(link);
    sendNumbered(50, true);
    now_ += 1000;
    const std::vector<uint8_t> got = order(transport_.receive(2));
    ASSERT_EQ(got.size(), 50u);
    // One packet out of place is enough here. Sorted, the numbers must be exactly 0 to 49, which
    // rules out both losses and duplicates.
    EXPECT_FALSE(std::is_sorted(got.begin(), got.end()));
    std::vector<uint8_t> sorted = got;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size(); ++i) EXPECT_EQ(sorted[i], i);
}

TEST_F(LoopbackLink, LossDropsUnreliablePacketsAndResendsReliableOnesLater) {
    LoopbackTransport::LinkConditions link;
    link.delay_ms = 20;
    link.loss = 0.5;
    link.seed = 11;
    transport_.setLinkConditions(link);
    sendNumbered(100, false);
    now_ += 1000;
    const size_t unreliable = transport_.receive(2).size();
    // Half of 100 packets are expected to get through; the wide bounds test that loss takes
    // effect, not its exact rate.
    EXPECT_GT(unreliable, 20u);
    EXPECT_LT(unreliable, 80u);

    sendNumbered(100, true);
    // A reliable packet that is not lost arrives after one delay, at 20 ms. A lost one arrives
    // after two, at 40 ms, and the sum of 100 shows that none takes longer.
    now_ += 20;
    const size_t onTime = transport_.receive(2).size();
    now_ += 20;
    const size_t resent = transport_.receive(2).size();
    EXPECT_EQ(onTime + resent, 100u);
    EXPECT_GT(resent, 20u);
}

TEST_F(LoopbackLink, ConditionsOutOfRangeAreBroughtIntoIt) {
    LoopbackTransport::LinkConditions link;
    link.delay_ms = -5;
    link.jitter_ms = -1;
    link.loss = 7.0;  // every packet lost
    transport_.setLinkConditions(link);
    sendNumbered(5, false);
    // Far beyond any delay, so an empty result means lost packets and not late ones.
    now_ += 1000;
    EXPECT_TRUE(transport_.receive(2).empty());
    link.loss = -1.0;
    transport_.setLinkConditions(link);
    sendNumbered(5, false);
    EXPECT_EQ(transport_.receive(2).size(), 5u);  // no delay: due at once
}

TEST_F(LoopbackLink, EntitiesDeliverOnlyWhatTheLinkHasLetThrough) {
    // Entities need ids of their own, as the fixture has already attached 1 and 2.
    NetworkEntity a(&transport_, 3), b(&transport_, 4);
    ASSERT_TRUE(b.registerMessageType(new TurretUpdateMessage(), true));
    struct Got : UserNetworkListener {
        std::vector<int16_t> ids;
        void onNetworkMessage(NetworkMessage* message) override {
            ids.push_back(static_cast<TurretUpdateMessage*>(message)->getPayload().turret_id_);
        }
    } got;
    b.addUserListener(&got);
    LoopbackTransport::LinkConditions link;
    link.delay_ms = 100;
    transport_.setLinkConditions(link);
    ASSERT_TRUE(a.sendMessage(TurretUpdateMessage(sampleTurretState()), 0, false, 4, 0));
    // FrameMove hands out only what the transport reports as due, so this one finds nothing until
    // the clock has moved by the full 100 ms.
    b.FrameMove();
    EXPECT_TRUE(got.ids.empty());
    now_ += 100;
    b.FrameMove();
    EXPECT_EQ(got.ids, (std::vector<int16_t>{-7}));
}
