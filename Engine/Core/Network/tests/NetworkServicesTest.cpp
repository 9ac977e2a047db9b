/*
 * Covers what NetworkEntity offers around plain delivery: padded payload records, throttled sends,
 * replaceable statistics and connections to other peers. The send test runs two entities on one
 * loopback transport and compares the values a listener collected with the sends that reported
 * success. The statistics tests need no transport, while the connection test attaches and destroys
 * a peer to see its connection come and go.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Network/NetworkEntity.h"

namespace {

// write puts out only the eight bytes of a and b, while kPayloadSize announces 12. The message
// wrapped around the record adds the missing four, so a record may write less than its announced
// size.
struct PairRecord {
    static constexpr uint32_t kPayloadSize = 12;  // two int32 and 4 bytes of padding
    int32_t a = 0;
    int32_t b = 0;
    void write(ByteWriter& writer) const {
        writer.writeInt(a);
        writer.writeInt(b);
    }
    // Stops at the first failure, so b is not read when a could not be.
    bool read(ByteReader& reader) { return reader.readInt(a) && reader.readInt(b); }
};
typedef NetworkMessageDataType<PairRecord, 61> PairMessage;

struct Collector : UserNetworkListener {
    std::vector<PairRecord> got;
    // Messages of other types give a null cast and are left out, so the collector may listen on an
    // entity that registers several types.
    void onNetworkMessage(NetworkMessage* message) override {
        if (auto* pair = dynamic_cast<PairMessage*>(message)) got.push_back(pair->getPayload());
    }
};

PairMessage pair(int32_t a, int32_t b) {
    PairRecord r;
    r.a = a;
    r.b = b;
    return PairMessage(r);
}

TEST(NetworkServices, PayloadsCarryTagSizeAndPaddingAndRefuseWhatDoesNotFit) {
    ByteWriter writer;
    pair(3, -4).write(writer);
    ASSERT_EQ(writer.getBufferSize(), 4 + 4 + 12);
    std::vector<uint8_t> bytes(writer.getBuffer(), writer.getBuffer() + writer.getBufferSize());
    EXPECT_EQ(bytes[0], 20);
    EXPECT_EQ(bytes[4], 12);
    // Tag, size, a and b take 4 bytes each, so the padding begins at 16 and must be zero.
    EXPECT_EQ(bytes[16] | bytes[17] | bytes[18] | bytes[19], 0);
    PairMessage read;
    ByteReader reader(bytes.data(), uint32_t(bytes.size()), false);
    ASSERT_TRUE(read.read(reader));
    EXPECT_EQ(read.getPayload().b, -4);
    // The read has to consume the padding as well, not just the two numbers.
    EXPECT_EQ(reader.getRemainingSize(), 0u);

    // A size is refused whether it is above or below 12. In the last case the tag is overwritten
    // with its own value, so only the missing byte counts.
    const struct {
        const char* what;
        size_t offset;
        uint8_t value;
        size_t keep;
    } bad[] = {{"tag", 0, 21, bytes.size()},
               {"size", 4, 13, bytes.size()},
               {"size too small", 4, 4, bytes.size()},
               {"cut", 0, 20, bytes.size() - 1}};
    for (const auto& b : bad) {
        std::vector<uint8_t> damaged(bytes.begin(), bytes.begin() + long(b.keep));
        damaged[b.offset] = b.value;
        // Starts from values other than the defaults, so a refused read that cleared the record
        // would show too.
        PairMessage kept = pair(7, 8);
        ByteReader r(damaged.data(), uint32_t(damaged.size()), false);
        EXPECT_FALSE(kept.read(r)) << b.what;
        EXPECT_EQ(kept.getPayload().a, 7) << b.what;
    }
}

TEST(NetworkServices, SendsAreThrottledPerTypeAndSlotAndEqualPayloadsSkipped) {
    LoopbackTransport transport;
    NetworkEntity a(&transport, 1);
    EXPECT_FALSE(a.isPeerConnected());
    NetworkEntity b(&transport, 2);
    EXPECT_TRUE(a.isPeerConnected());
    ASSERT_TRUE(b.registerMessageType(new PairMessage(), true));
    Collector user;
    b.addUserListener(&user);
    // A long interval: the second send of a slot within it is dropped.
    constexpr int kLong = 60 * 60 * 1000;
    // The interval applies to each slot on its own: slot 0 takes the 1 and refuses the 2, while
    // slot 1 still takes the 3. An hour is far longer than the test runs, so the real clock cannot
    // let the second send through.
    EXPECT_TRUE(a.sendMessage(pair(1, 0), kLong, false, 0, 0));
    EXPECT_FALSE(a.sendMessage(pair(2, 0), kLong, false, 0, 0));
    EXPECT_TRUE(a.sendMessage(pair(3, 0), kLong, false, 0, 1));  // another slot
    EXPECT_TRUE(a.sendMessage(pair(4, 0), 0, true, 0, 2));
    EXPECT_FALSE(a.sendMessage(pair(4, 0), 0, true, 0, 2));  // the same payload again
    // The payload is unchanged, but the flag that skips repeats is off, so it goes out. That is
    // why 4 appears twice in the expected list, while 2 and the skipped repeat are missing.
    EXPECT_TRUE(a.sendMessage(pair(4, 0), 0, false, 0, 2));
    EXPECT_TRUE(a.sendMessage(pair(5, 0), 0, true, 0, 2));
    b.FrameMove();
    std::vector<int32_t> got;
    for (const PairRecord& r : user.got) got.push_back(r.a);
    EXPECT_EQ(got, (std::vector<int32_t>{1, 3, 4, 4, 5}));
    b.removeUserListener(&user);
    a.sendMessage(pair(6, 0), 0, false, 0, 3);
    b.FrameMove();
    EXPECT_EQ(user.got.size(), 5u);
}

// Ready from the start and kept in memory only; storeStats reports success without writing
// anywhere. An unknown name reads as 0 and is not added by the lookup.
class AccountStats : public Stats {
public:
    bool isStatsReady() const override { return true; }
    int32_t getIntStat(const std::string& name) const override {
        auto it = values_.find(name);
        return it == values_.end() ? 0 : it->second;
    }
    void setIntStat(const std::string& name, int32_t value) override { values_[name] = value; }
    bool storeStats() override { return true; }

private:
    std::map<std::string, int32_t> values_;
};

TEST(NetworkServices, TheBaseStatisticsAreNeverReady) {
    NetworkEntity entity;
    EXPECT_FALSE(entity.getStats().isStatsReady());
    EXPECT_EQ(entity.getStats().getIntStat("score_xp"), 0);
    EXPECT_FALSE(entity.getStats().storeStats());
    entity.setStats(std::make_unique<AccountStats>());
    entity.getStats().setIntStat("score_xp", 12);
    EXPECT_TRUE(entity.getStats().isStatsReady());
    EXPECT_EQ(entity.getStats().getIntStat("score_xp"), 12);
    // Null puts the base statistics back, so getStats can still be called through afterwards.
    entity.setStats(nullptr);
    EXPECT_FALSE(entity.getStats().isStatsReady());
}

TEST(NetworkServices, FloatStatisticsAreReadOnlyWhereTheAccountHoldsThem) {
    Stats none;
    // A value no statistic here holds, so a failed lookup that wrote to it would be noticed.
    float value = 7.0f;
    none.setStatFloat("music_volume", 0.5f);
    EXPECT_FALSE(none.getStatFloat("music_volume", value));
    EXPECT_EQ(value, 7.0f);
    RecordedStats stats;
    stats.setStatFloat("music_volume", 0.5f);
    EXPECT_FALSE(stats.getStatFloat("sfx_volume", value));
    ASSERT_TRUE(stats.getStatFloat("music_volume", value));
    EXPECT_EQ(value, 0.5f);
    EXPECT_EQ(stats.getIntStat("music_volume"), 0) << "a float is not an integer statistic";
    stats.setReady(true);
    ASSERT_TRUE(stats.resetAllStats(false));
    // The reset removes the value altogether: the lookup fails instead of returning 0.
    EXPECT_FALSE(stats.getStatFloat("music_volume", value));
}

TEST(NetworkServices, ConnectionsAreThoseOfAttachedPeersAndLeaveWithThem) {
    LoopbackTransport transport;
    NetworkEntity a(&transport, 1);
    EXPECT_FALSE(a.getConnectionFromGUID(2)) << "nobody there yet";
    EXPECT_EQ(a.getGameTimerOffset(2).seconds, 0.0);
    // Declared outside the block to keep the connection object alive after its peer has gone.
    // While it lives its address cannot be reused, so the later comparison of pointers really
    // tells a new connection from the old one.
    ref_ptr<NetworkConnection> kept;
    {
        NetworkEntity b(&transport, 2);
        kept = a.getConnectionFromGUID(2);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->getGUID(), 2u);
        EXPECT_EQ(a.getConnectionFromGUID(2).get(), kept.get()) << "one connection a peer";
        EXPECT_FALSE(a.getConnectionFromGUID(1)) << "no connection to ourselves";
        EXPECT_FALSE(a.getConnectionFromGUID(0));
        kept->setGameTimerOffset(TimeStamp{-1.25});
        EXPECT_EQ(a.getGameTimerOffset(2).seconds, -1.25);
    }
    EXPECT_FALSE(a.getConnectionFromGUID(2)) << "the peer left";
    EXPECT_EQ(a.getGameTimerOffset(2).seconds, 0.0);
    // Takes the same id as the peer that left, yet must get a new connection without the earlier
    // offset of -1.25.
    NetworkEntity back(&transport, 2);
    ASSERT_TRUE(a.getConnectionFromGUID(2));
    EXPECT_NE(a.getConnectionFromGUID(2).get(), kept.get());
    EXPECT_EQ(a.getGameTimerOffset(2).seconds, 0.0) << "a peer coming back starts afresh";
    NetworkEntity alone;
    EXPECT_FALSE(alone.getConnectionFromGUID(2)) << "no session";
}

}  // namespace
