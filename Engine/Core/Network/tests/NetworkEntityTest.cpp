#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Network/NetworkEntity.h"

namespace {
class NumberMessage : public NetworkMessage {
public:
    explicit NumberMessage(int32_t value = 0) : value_(value) {}
    void write(ByteWriter& writer) const override { writer.writeInt(value_); }
    bool read(ByteReader& reader) override { return reader.readInt(value_); }
    uint32_t getTypeId() const override { return 7; }
    NetworkMessage* create() const override { return new NumberMessage(); }
    uint32_t getInstanceSize() const override { return sizeof(*this); }
    int32_t value_;
};

class WideMessage : public NumberMessage {
public:
    NetworkMessage* create() const override { return new WideMessage(); }
    uint32_t getInstanceSize() const override { return sizeof(*this); }
    char padding_[32] = {};
};

struct Listener : UserNetworkListener {
    std::vector<std::pair<uint64_t, int32_t>> got;
    std::vector<uint32_t> unknown;
    void onNetworkMessage(NetworkMessage* message) override {
        got.emplace_back(message->getSenderPeer(), static_cast<NumberMessage*>(message)->value_);
    }
    void onNetworkMessageUnkown(uint32_t typeId, uint64_t) override { unknown.push_back(typeId); }
};
}  // namespace

TEST(NetworkEntity, DeliveriesCarryTheTransportSender) {
    LoopbackTransport transport;
    NetworkEntity a(&transport, 11), b(&transport, 22), c(&transport, 33);
    EXPECT_EQ(NetworkEntity::getInstance(), &a);
    Listener atB, atC;
    b.addSystemListener(&atB);
    c.addSystemListener(&atC);
    ASSERT_TRUE(b.registerMessageType(new NumberMessage(), true));
    NumberMessage forged(5);
    forged.setSenderPeer(99);  // what a sender claims is never sent
    ASSERT_TRUE(a.sendMessage(forged, 0, false, 0, 0));
    ASSERT_TRUE(a.sendMessage(NumberMessage(6), 0, false, 33, 0));
    b.FrameMove();
    c.FrameMove();
    EXPECT_EQ(atB.got, (std::vector<std::pair<uint64_t, int32_t>>{{11, 5}}));
    EXPECT_TRUE(atC.got.empty());  // c never registered the type
    EXPECT_EQ(atC.unknown, (std::vector<uint32_t>{7, 7}));
    b.removeSystemListener(&atB);
    a.sendMessage(NumberMessage(8), 0, false, 0, 0);
    b.FrameMove();
    EXPECT_EQ(atB.got.size(), 1u);
}

TEST(NetworkEntity, RegistrationKeepsOneSizePerId) {
    LoopbackTransport transport;
    NetworkEntity a(&transport, 1);
    EXPECT_TRUE(a.registerMessageType(new NumberMessage(), true));
    EXPECT_TRUE(a.registerMessageType(new NumberMessage(), true));
    EXPECT_FALSE(a.registerMessageType(new WideMessage(), true));
    EXPECT_FALSE(a.registerMessageType(new NumberMessage(), false));
    NetworkEntity twin(&transport, 1);
    EXPECT_FALSE(twin.isConnected());
    EXPECT_FALSE(twin.sendMessage(NumberMessage(1), 0, false, 0, 0));
}

TEST(NetworkEntity, PlayerTableNamesPeers) {
    PlayerTable players;
    std::string name = "unchanged";
    EXPECT_FALSE(players.getName(4, name));
    EXPECT_EQ(name, "unchanged");
    players.setPlayer(4, "Ada");
    EXPECT_TRUE(players.getName(4, name));
    EXPECT_EQ(name, "Ada");
    players.removePlayer(4);
    EXPECT_FALSE(players.getName(4, name));
}
