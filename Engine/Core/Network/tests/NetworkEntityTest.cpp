/*
 * Runs NetworkEntity peers against each other inside one process, joined by a LoopbackTransport. A
 * send puts a message on the transport, and it reaches the listeners only when the receiving
 * entity's FrameMove runs, so the tests call FrameMove before they look at what a listener
 * recorded. Smaller tests cover the player table, the order and byte layout of object ids, and the
 * log that folds repeated refusals into counted lines. Tests that depend on time set a clock of
 * their own, so no test waits.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Network/NetworkEntity.h"
#include "TestSupport/LogCapture.h"

namespace {
// The smallest useful message: type 7 with one four-byte integer as its payload. The value is
// public so that listeners and tests can compare it directly.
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

// Inherits type id 7 and the payload format but is a larger object. It is therefore
// indistinguishable from NumberMessage on the wire and differs only in getInstanceSize, which is
// what the registration test needs.
class WideMessage : public NumberMessage {
public:
    NetworkMessage* create() const override { return new WideMessage(); }
    uint32_t getInstanceSize() const override { return sizeof(*this); }
    char padding_[32] = {};
};

// Records deliveries as pairs of sender and value, and unknown types by id. The static_cast holds
// only while the receiving entity registers NumberMessage or a class derived from it; another
// message type would need a check first.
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
    // The first entity constructed stays the instance; b and c, made after it, do not replace it.
    EXPECT_EQ(NetworkEntity::getInstance(), &a);
    Listener atB, atC;
    b.addSystemListener(&atB);
    c.addSystemListener(&atC);
    // Only b registers type 7. c is left without it on purpose, so the same traffic takes the
    // unknown-type path there.
    ASSERT_TRUE(b.registerMessageType(new NumberMessage(), true));
    NumberMessage forged(5);
    forged.setSenderPeer(99);  // what a sender claims is never sent
    // Receiver 0 addresses every other peer, so both b and c get the 5. The next send names peer
    // 33, so the 6 must be missing from what b records.
    ASSERT_TRUE(a.sendMessage(forged, 0, false, 0, 0));
    ASSERT_TRUE(a.sendMessage(NumberMessage(6), 0, false, 33, 0));
    LogCapture log;
    b.FrameMove();
    c.FrameMove();
    // An unregistered type is logged where it arrives, once for its sender.
    EXPECT_EQ(log.count("a network message of unregistered type 7 from peer 11 is dropped"), 1u);
    // The log line is folded to one, but the listener is still told of both messages.
    EXPECT_EQ(atC.unknown.size(), 2u);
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
    // The id is already taken by a class of another instance size, so this is refused, while the
    // exact repeat above is accepted. The next line keeps the size and changes only the flag,
    // which is refused as well.
    EXPECT_FALSE(a.registerMessageType(new WideMessage(), true));
    EXPECT_FALSE(a.registerMessageType(new NumberMessage(), false));
    // Peer id 1 is already held by a on this transport, so the second entity never gets attached
    // and its sends report failure.
    NetworkEntity twin(&transport, 1);
    EXPECT_FALSE(twin.isConnected());
    EXPECT_FALSE(twin.sendMessage(NumberMessage(1), 0, false, 0, 0));
}

TEST(NetworkEntity, PlayerTableNamesPeers) {
    PlayerTable players;
    // A value that no lookup would produce, to show that a miss leaves the output argument alone.
    std::string name = "unchanged";
    EXPECT_FALSE(players.getName(4, name));
    EXPECT_EQ(name, "unchanged");
    players.setPlayer(4, "Ada");
    EXPECT_TRUE(players.getName(4, name));
    EXPECT_EQ(name, "Ada");
    players.removePlayer(4);
    EXPECT_FALSE(players.getName(4, name));
}

TEST(NetworkObjectID, OrdersByGuidThenSerialUnsigned) {
    // The guid decides first: {1, 9} comes before {2, 0} although its serial is larger. The serial
    // counts only between equal guids, and equal ids are not less than each other, as a strict
    // ordering requires.
    const struct {
        NetworkObjectID a, b;
        bool less;
    } cases[] = {
        {{1, 9}, {2, 0}, true},
        {{2, 0}, {1, 9}, false},
        {{5, 1}, {5, 2}, true},
        {{5, 2}, {5, 2}, false},
        {{0x8000000000000000ull, 0}, {1, 0}, false},  // the top bit is not a sign
        {{7, 0x80000000u}, {7, 1}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a < c.b, c.less) << c.a.guid << "/" << c.a.serial << " vs " << c.b.guid << "/" << c.b.serial;
    }
    EXPECT_EQ(NetworkObjectID(3, 4), NetworkObjectID(3, 4));
    EXPECT_NE(NetworkObjectID(3, 4), NetworkObjectID(3, 5));
}

TEST(NetworkObjectID, TravelsAsSixteenBytesWithZeroPadding) {
    ByteWriter writer;
    NetworkObjectID(0x0102030405060708ull, 0xA0B0C0D0u).write(writer);
    ASSERT_EQ(writer.getBufferSize(), 16);
    // Both numbers go out low byte first: the guid's last byte 08 leads, then the serial starts
    // with D0. Eight and four bytes make 12, and four zeros fill up to 16.
    const uint8_t expected[16] = {8, 7, 6, 5, 4, 3, 2, 1, 0xD0, 0xC0, 0xB0, 0xA0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(writer.getBuffer(), writer.getBuffer() + 16),
              std::vector<uint8_t>(expected, expected + 16));

    ByteReader reader(writer.getBuffer(), 16, false);
    NetworkObjectID back;
    ASSERT_TRUE(back.read(reader));
    EXPECT_EQ(back, NetworkObjectID(0x0102030405060708ull, 0xA0B0C0D0u));

    // Fifteen bytes still hold the whole guid and serial; only the last padding byte is missing.
    // The read must fail all the same and must not have assigned anything by then.
    ByteReader cut(writer.getBuffer(), 15, false);
    NetworkObjectID kept(1, 2);
    EXPECT_FALSE(kept.read(cut));
    EXPECT_EQ(kept, NetworkObjectID(1, 2));
}

TEST(NetworkEntity, GeneratedIdsCarryTheLocalGuidAndCount) {
    LoopbackTransport transport;
    {
        NetworkEntity entity(&transport, 42);
        const NetworkObjectID first = entity.generateObjectID();
        const NetworkObjectID second = entity.generateObjectID();
        EXPECT_EQ(first, NetworkObjectID(42, 0));
        EXPECT_EQ(second, NetworkObjectID(42, 1));
    }
    // Without a transport the guid part is 0. The count begins at 0 again, so it is not carried
    // over from the entity destroyed above.
    NetworkEntity offline;
    EXPECT_EQ(offline.generateObjectID(), NetworkObjectID(0, 0));
    EXPECT_EQ(offline.generateObjectID(), NetworkObjectID(0, 1));
}

TEST(NetworkEntity, ActorLookupByNetworkIndex) {
    // Holds only if the entities of earlier tests gave up the instance when they were destroyed.
    EXPECT_EQ(NetworkEntity::getInstance(), nullptr);
    EXPECT_EQ(findPhysicActorByNetworkIndex(0), nullptr);  // no entity
    NetworkEntity entity;
    auto* actor = reinterpret_cast<PhysicActor*>(&entity);  // only compared, never used
    const int32_t index = entity.addPhysicActor(actor);
    EXPECT_EQ(findPhysicActorByNetworkIndex(index), actor);
    EXPECT_EQ(findPhysicActorByNetworkIndex(-1), nullptr);
    EXPECT_EQ(findPhysicActorByNetworkIndex(index + 1), nullptr);
    entity.clearPhysicActor(index);
    EXPECT_EQ(findPhysicActorByNetworkIndex(index), nullptr);
}

// The send's writer and datagram are reused from message to message: a repeat is still told from a change of
// the same size, of another size and back again.
TEST(NetworkEntity, ReusedSendStorageSkipsOnlyARepeatedPayload) {
    LoopbackTransport transport;
    NetworkEntity a(&transport, 11), b(&transport, 22);
    Listener atB;
    b.addSystemListener(&atB);
    // a sends NumberMessage while b registers the wider class; id and payload bytes agree, so b
    // can read it.
    ASSERT_TRUE(b.registerMessageType(new WideMessage(), true));
    // Each payload is compared with the last one sent, not with all earlier ones: 1 goes out, its
    // repeat is skipped, 2 goes out, and then 1 counts as new again. Three of the six sends
    // arrive.
    const struct {
        int32_t value;
        bool sent;
    } sends[] = {{1, true}, {1, false}, {2, true}, {2, false}, {1, true}, {1, false}};
    for (const auto& s : sends) EXPECT_EQ(a.sendMessage(NumberMessage(s.value), 0, true, 22, 0), s.sent) << s.value;
    b.FrameMove();
    EXPECT_EQ(atB.got, (std::vector<std::pair<uint64_t, int32_t>>{{11, 1}, {11, 2}, {11, 1}}));
}

// A listener that takes another out while a message is handed out keeps it from being called, also for
// messages handled inside a listener (each depth's copy of the list is its own).
TEST(NetworkEntity, AListenerTakenOutMidDeliveryIsNotCalledAtAnyDepth) {
    LoopbackTransport transport;
    NetworkEntity a(&transport, 11), b(&transport, 22);
    ASSERT_TRUE(b.registerMessageType(new NumberMessage(), true));
    Listener last;
    // Nests deliveries by sending and calling FrameMove from inside its own callback. Value 0
    // leads to 1, 2 and 3, and at 3 the victim is removed while the deliveries of 0, 1 and 2 have
    // yet to reach it.
    struct Remover : UserNetworkListener {
        NetworkEntity *from = nullptr, *at = nullptr;
        UserNetworkListener* victim = nullptr;
        std::vector<int32_t> got;
        void onNetworkMessage(NetworkMessage* message) override {
            const int32_t value = static_cast<NumberMessage*>(message)->value_;
            got.push_back(value);
            // Each delivery but the fourth has the next message sent and handled inside it; the fourth takes the
            // last listener out, under three deliveries still running.
            if (value < 3) {
                from->sendMessage(NumberMessage(value + 1), 0, false, 22, 0);
                at->FrameMove();
            } else {
                at->removeUserListener(victim);
            }
        }
    } remover;
    remover.from = &a;
    remover.at = &b;
    remover.victim = &last;
    // The order matters: the remover has to be called before the victim, or the victim would hear
    // message 0 before anything removed it.
    b.addUserListener(&remover);
    b.addUserListener(&last);
    ASSERT_TRUE(a.sendMessage(NumberMessage(0), 0, false, 22, 0));
    b.FrameMove();
    EXPECT_EQ(remover.got, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_TRUE(last.got.empty());
    // Taken out, it stays out; the remover still hears the next message.
    ASSERT_TRUE(a.sendMessage(NumberMessage(9), 0, false, 22, 0));
    // 9 is not below 3, so the remover asks once more for the removal of a listener that is
    // already out; this must do no harm.
    b.FrameMove();
    EXPECT_EQ(remover.got.back(), 9);
    EXPECT_TRUE(last.got.empty());
}

TEST(RefusalLog, RepeatedRefusalsOfOneKindFromOneSenderAreLoggedOnceASecondWithTheirCount) {
    int64_t now = 5000;
    RefusalLog refusals;
    refusals.setClock([&] { return now; });
    LogCapture log;
    // The first refusal is logged at once and the other 499 are only counted.
    for (int i = 0; i < 500; ++i) refusals.refuse(7, "cut", "a cut message from 7 is dropped");
    // Another kind and another sender are their own counts, each logged at once.
    refusals.refuse(7, "long", "a long message from 7 is dropped");
    refusals.refuse(8, "cut", "a cut message from 8 is dropped");
    EXPECT_EQ(log.count(), 3u);
    // At 999 ms the second is not over and nothing is written; one more millisecond releases the
    // held count. The two other senders and kinds have nothing held back, so only one line is
    // added.
    now += 999;
    refusals.flush();
    EXPECT_EQ(log.count(), 3u);
    now += 1;
    refusals.flush();
    ASSERT_EQ(log.count(), 4u);
    EXPECT_EQ(log.texts().back(), "a cut message from 7 is dropped (499 times within a second)");
    // A steady stream: a line a second, each with its count.
    for (int second = 0; second < 10; ++second)
        for (int i = 0; i < 100; ++i, now += 10) refusals.refuse(7, "cut", "a cut message from 7 is dropped");
    EXPECT_LE(log.count(), 4u + 11u);
    EXPECT_TRUE(log.has({"a cut message from 7 is dropped (100 times within a second)"}));
    // 502 is the 500 cut messages plus the two single ones; the total counts refusals, not lines.
    EXPECT_EQ(refusals.getTotal(), 502u + 1000u);
}

TEST(NetworkEntity, AFloodOfDamagedMessagesWritesALineASecondNotOneEach) {
    LoopbackTransport transport;
    NetworkEntity a(&transport, 11), b(&transport, 22);
    int64_t now = 1000;
    b.setClock([&] { return now; });
    ASSERT_TRUE(b.registerMessageType(new NumberMessage(), true));
    LogCapture log;
    // A type word and a cut payload, at the link's rate over two seconds of frames.
    const std::vector<uint8_t> cut = {7, 0, 0, 0, 1};
    // 120 frames of 16 ms cover 1920 ms, and 20 messages a frame make 2400 refusals. They are put
    // on the transport directly, as an entity would write a whole payload.
    for (int frame = 0; frame < 120; ++frame, now += 16) {
        for (int i = 0; i < 20; ++i) transport.send(11, 22, cut, false);
        b.FrameMove();
    }
    // Lets the last second run out, so that the next FrameMove writes the count still held back.
    now += 1000;
    b.FrameMove();
    const size_t lines = log.count("a malformed network message of type 7 from peer 11 is dropped");
    EXPECT_GE(lines, 2u);
    EXPECT_LE(lines, 4u);
    EXPECT_EQ(b.getRefusalLog().getTotal(), 2400u);
}
