#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Network/NetworkEntity.h"
#include "Network/RakNetBackend.h"
#include "TwoHosts.h"

namespace {

using two_hosts::framesUntil;

class Ping : public NetworkMessage {
public:
    explicit Ping(uint32_t serial = 0, bool reliable = true) : serial_(serial), reliable_(reliable) {}
    uint32_t getTypeId() const override { return 77; }
    bool isReliable() const override { return reliable_; }
    uint32_t getInstanceSize() const override { return sizeof(Ping); }
    NetworkMessage* create() const override { return new Ping; }
    void write(ByteWriter& writer) const override { writer.writeDWORD(serial_); }
    bool read(ByteReader& reader) override { return reader.readDWORD(serial_) && reader.getRemainingSize() == 0; }
    uint32_t serial_;
    bool reliable_;
};

struct RakNetCollector : UserNetworkListener {
    std::vector<std::pair<uint64_t, uint32_t>> got;
    std::vector<uint32_t> unknown;
    std::vector<uint64_t> connected, disconnected;
    void onNetworkMessage(NetworkMessage* message) override {
        got.emplace_back(message->getSenderPeer(), static_cast<Ping*>(message)->serial_);
    }
    void onNetworkMessageUnkown(uint32_t id, uint64_t sender) override {
        (void)sender;
        unknown.push_back(id);
    }
    void onPlayerConnected(uint64_t guid) override { connected.push_back(guid); }
    void onPlayerDisconnected(uint64_t guid) override { disconnected.push_back(guid); }
};

struct Pair : two_hosts::TwoHosts {
    NetworkEntity& a = first;
    NetworkEntity& b = second;
    RakNetCollector la, lb;

    void SetUp() override {
        TwoHosts::SetUp();
        if (HasFatalFailure()) return;
        a.registerMessageType(new Ping, true);
        b.registerMessageType(new Ping, true);
        a.addUserListener(&la);
        b.addUserListener(&lb);
        b.startNetworking(0);
        connectAsPeers();
    }
};

TEST_F(Pair, TwoEntitiesMeetOverUdpAndMessagesCarryTheConnectionsGUID) {
    EXPECT_NE(a.getLocalPeer(), 0u);
    EXPECT_NE(a.getLocalPeer(), b.getLocalPeer());
    EXPECT_EQ(a.getLocalConnectionGUID(), a.getLocalPeer());
    EXPECT_TRUE(b.isPeerConnection(a.getLocalPeer()));
    EXPECT_EQ(lb.connected, std::vector<uint64_t>{a.getLocalPeer()});
    for (uint32_t i = 0; i < 20; ++i) ASSERT_TRUE(a.sendMessage(Ping(i), 0, false, 0, 0));
    ASSERT_TRUE(framesUntil({&a, &b}, [&] { return lb.got.size() == 20; }));
    for (uint32_t i = 0; i < 20; ++i) {
        EXPECT_EQ(lb.got[i].first, a.getLocalPeer());
        EXPECT_EQ(lb.got[i].second, i);
    }
    EXPECT_GT(a.getNumBytesSent(), 20u * 9u);
    EXPECT_GT(b.getNumBytesReceived(), 20u * 9u);

    // Unreliable messages come in sequence: none older than one already delivered.
    lb.got.clear();
    // The UDP layer may throttle unreliable packets under load, so none is waited for: a reliable one sent
    // after them marks the end, and whatever of them came by then is in order.
    for (uint32_t i = 100; i < 140; ++i) a.sendMessage(Ping(i, false), 0, false, b.getLocalPeer(), 1);
    ASSERT_TRUE(a.sendMessage(Ping(1000), 0, false, 0, 0));
    ASSERT_TRUE(framesUntil({&a, &b}, [&] {
        return std::any_of(lb.got.begin(), lb.got.end(), [](const auto& g) { return g.second == 1000; });
    }));
    std::vector<uint32_t> unreliable;
    for (const auto& g : lb.got)
        if (g.second != 1000) unreliable.push_back(g.second);
    for (size_t i = 1; i < unreliable.size(); ++i) EXPECT_GT(unreliable[i], unreliable[i - 1]);
}

TEST_F(Pair, ADisconnectedSystemLeavesThePeersOfTheOther) {
    a.setNetworkBackend(nullptr);
    ASSERT_TRUE(framesUntil({&b}, [&] { return !b.isPeerConnection(la.connected.empty() ? 0 : la.connected[0]); }));
    EXPECT_TRUE(framesUntil({&b}, [&] { return b.getNumPeerConnections() == 0 && !lb.disconnected.empty(); }));
    EXPECT_FALSE(b.isPeerConnected());
}

TEST_F(Pair, ShortAndUnknownDatagramsAreDroppedAndTheSessionGoesOn) {
    // Bytes straight through the back end, past the entity's writer: a cut type word, an unknown type, a cut
    // payload and a long one. Each is logged and dropped.
    RakNetBackend* backendA = static_cast<RakNetBackend*>(a.getNetworkBackend());
    const std::vector<std::vector<uint8_t>> bad = {
        {0x4d, 0x00}, {0x99, 0x03, 0x00, 0x00, 1, 2, 3}, {77, 0, 0, 0, 1, 2}, {77, 0, 0, 0, 1, 2, 3, 4, 5}};
    for (const std::vector<uint8_t>& bytes : bad) ASSERT_TRUE(backendA->send(b.getLocalPeer(), bytes, true));
    ASSERT_TRUE(a.sendMessage(Ping(5), 0, false, 0, 0));
    ASSERT_TRUE(framesUntil({&a, &b}, [&] { return lb.got.size() == 1; }));
    EXPECT_EQ(lb.got[0].second, 5u);
    EXPECT_EQ(lb.unknown, std::vector<uint32_t>{0x399});
    EXPECT_TRUE(b.isPeerConnection(a.getLocalPeer()));
    EXPECT_EQ(secondBackend->getRefusedCount(), 0u);
}

TEST(RakNetBackend, AHostThatCannotBindLeavesTheEntityWithoutASession) {
    NetworkEntity entity;
    entity.setNetworkBackend(std::make_unique<RakNetBackend>("256.1.1.1", 0));
    EXPECT_FALSE(entity.hasNetworkBackend());
    EXPECT_EQ(entity.getLocalPeer(), 0u);
    EXPECT_FALSE(entity.startNetworking(0));
    EXPECT_FALSE(entity.connectToAddress("127.0.0.1", 9));
    EXPECT_EQ(entity.getLocalAddress(), "");
}

}  // namespace

namespace {

TEST_F(Pair, ASystemThatOnlySaidHelloHearsNothingOfTheSession) {
    // A third computer reaches b's port and trades hellos, but never asks to become a peer.
    NetworkEntity stranger;
    stranger.setNetworkBackend(std::make_unique<RakNetBackend>("127.0.0.1", 0));
    RakNetCollector ls;
    stranger.registerMessageType(new Ping, true);
    stranger.addUserListener(&ls);
    ASSERT_TRUE(stranger.connectToAddress("127.0.0.1", two_hosts::portOf(b.getLocalAddress())));
    ASSERT_TRUE(framesUntil({&a, &b, &stranger}, [&] { return b.isSystemConnected(stranger.getLocalPeer()); }));
    EXPECT_FALSE(b.isPeerConnection(stranger.getLocalPeer()));

    // Broadcasts, reliable and not, reach the peer only; a send aimed at the stranger goes nowhere.
    for (uint32_t i = 0; i < 10; ++i) ASSERT_TRUE(b.sendMessage(Ping(i, i % 2 == 0), 0, false, 0, i));
    EXPECT_FALSE(b.sendMessage(Ping(50), 0, false, stranger.getLocalPeer(), 20));
    ASSERT_TRUE(b.sendMessage(Ping(99), 0, false, 0, 21));
    ASSERT_TRUE(framesUntil({&a, &b, &stranger}, [&] {
        return std::any_of(la.got.begin(), la.got.end(), [](const auto& g) { return g.second == 99; });
    }));
    // A marker straight through b's back end, on the reliable channel behind the broadcasts: once it is in,
    // whatever reliable broadcast had reached the stranger would be in too.
    ByteWriter marker;
    marker.writeDWORD(77);
    marker.writeDWORD(123);
    ASSERT_TRUE(secondBackend->send(
        stranger.getLocalPeer(), std::vector<uint8_t>(marker.getBuffer(), marker.getBuffer() + marker.getBufferSize()),
        true));
    ASSERT_TRUE(framesUntil({&a, &b, &stranger}, [&] { return !ls.got.empty(); }));
    EXPECT_EQ(ls.got, (std::vector<std::pair<uint64_t, uint32_t>>{{b.getLocalPeer(), 123}}));
}

}  // namespace
