#include <enet/enet.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "RakPeerInterface.h"

using namespace RakNet;

namespace {

struct Received {
    uint64_t guid;
    std::vector<unsigned char> bytes;
};

// One peer object with what it has received so far.
struct Node {
    RakPeerInterface* peer = RakPeerInterface::GetInstance();
    std::vector<Received> got;

    Node() {
        SocketDescriptor descriptor(0, "127.0.0.1");
        EXPECT_EQ(peer->Startup(8, &descriptor, 1), RAKNET_STARTED);
    }
    ~Node() { RakPeerInterface::DestroyInstance(peer); }
    void drain() {
        while (Packet* p = peer->Receive()) {
            got.push_back({p->guid.g, std::vector<unsigned char>(p->data, p->data + p->length)});
            peer->DeallocatePacket(p);
        }
    }
    size_t count(unsigned char id) const {
        size_t n = 0;
        for (const Received& r : got) n += !r.bytes.empty() && r.bytes[0] == id;
        return n;
    }
    uint16_t port() const { return peer->GetMyBoundAddress().GetPort(); }
};

// Moves traffic until the condition holds or the limit (five seconds unless given) has gone.
bool pumpUntil(std::vector<Node*> nodes, const std::function<bool()>& done, const std::function<void()>& extra = {},
               std::chrono::seconds limit = std::chrono::seconds(5)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        for (Node* n : nodes) n->drain();
        if (extra) extra();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// The joiner connects to the host, straight or through the port given (a relay's, moved on by `extra`).
bool connectPair(Node& host, Node& joiner, uint16_t through = 0, const std::function<void()>& extra = {}) {
    if (joiner.peer->Connect("127.0.0.1", through ? through : host.port(), nullptr, 0) != CONNECTION_ATTEMPT_STARTED)
        return false;
    return pumpUntil(
        {&host, &joiner},
        [&] {
            return host.count(ID_NEW_INCOMING_CONNECTION) == 1 && joiner.count(ID_CONNECTION_REQUEST_ACCEPTED) == 1;
        },
        extra);
}

std::vector<unsigned char> userPacket(unsigned char id, uint32_t serial, size_t size) {
    std::vector<unsigned char> bytes(size, 0x5a);
    bytes[0] = id;
    for (size_t i = 0; i < 4 && 1 + i < size; ++i) bytes[1 + i] = static_cast<unsigned char>(serial >> (8 * i));
    return bytes;
}

uint32_t serialOf(const Received& r) {
    uint32_t s = 0;
    for (size_t i = 0; i < 4; ++i) s |= static_cast<uint32_t>(r.bytes[1 + i]) << (8 * i);
    return s;
}

TEST(RakPeer, ConnectingExchangesGUIDsAndEveryPacketCarriesItsConnectionsGUID) {
    Node host, joiner;
    EXPECT_NE(host.peer->GetMyGUID(), joiner.peer->GetMyGUID());
    EXPECT_NE(host.port(), 0);
    ASSERT_TRUE(connectPair(host, joiner));
    EXPECT_EQ(host.got[0].guid, joiner.peer->GetMyGUID().g);
    EXPECT_EQ(joiner.got[0].guid, host.peer->GetMyGUID().g);
    EXPECT_TRUE(host.peer->IsConnected(joiner.peer->GetMyGUID()));
    EXPECT_EQ(host.peer->NumberOfConnections(), 1);
    EXPECT_EQ(host.peer->GetSystemAddressFromGuid(joiner.peer->GetMyGUID()).GetPort(), joiner.port());
    EXPECT_EQ(joiner.peer->Connect("127.0.0.1", host.port(), nullptr, 0), ALREADY_CONNECTED_TO_ENDPOINT);

    // Reliable packets arrive all and in order; the sender is the connection's GUID.
    host.got.clear();
    for (uint32_t i = 0; i < 200; ++i) {
        std::vector<unsigned char> bytes = userPacket(ID_USER_PACKET_ENUM, i, 40 + i % 900);
        ASSERT_NE(joiner.peer->Send(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()),
                                    HIGH_PRIORITY, RELIABLE_ORDERED, 0, host.peer->GetMyGUID(), false),
                  0u);
    }
    ASSERT_TRUE(pumpUntil({&host, &joiner}, [&] { return host.got.size() == 200; }));
    for (uint32_t i = 0; i < 200; ++i) {
        EXPECT_EQ(serialOf(host.got[i]), i);
        EXPECT_EQ(host.got[i].guid, joiner.peer->GetMyGUID().g);
        EXPECT_EQ(host.got[i].bytes.size(), 40 + i % 900);
    }

    // Unreliable sequenced packets never arrive older than one already delivered.
    host.got.clear();
    for (uint32_t i = 0; i < 50; ++i) {
        std::vector<unsigned char> bytes = userPacket(ID_USER_PACKET_ENUM + 1, i, 64);
        joiner.peer->Send(reinterpret_cast<const char*>(bytes.data()), 64, HIGH_PRIORITY, UNRELIABLE_SEQUENCED, 0,
                          UNASSIGNED_SYSTEM_ADDRESS, true);
    }
    // Unreliable packets may be lost on the way (though the sender throws none away), so the wait ends at the last
    // one or after half a second with nothing new.
    size_t seen = 0;
    auto lastArrival = std::chrono::steady_clock::now();
    pumpUntil({&host, &joiner}, [&] {
        const auto now = std::chrono::steady_clock::now();
        if (host.got.size() != seen) {
            seen = host.got.size();
            lastArrival = now;
        }
        if (!host.got.empty() && serialOf(host.got.back()) == 49) return true;
        return !host.got.empty() && now - lastArrival > std::chrono::milliseconds(500);
    });
    ASSERT_FALSE(host.got.empty());
    for (size_t i = 1; i < host.got.size(); ++i) EXPECT_GT(serialOf(host.got[i]), serialOf(host.got[i - 1]));

    RakNetStatistics sent, received;
    joiner.peer->GetStatistics(UNASSIGNED_SYSTEM_ADDRESS, &sent);
    host.peer->GetStatistics(UNASSIGNED_SYSTEM_ADDRESS, &received);
    EXPECT_GE(sent.runningTotal[USER_MESSAGE_BYTES_PUSHED], 200u * 40u);
    EXPECT_GT(sent.runningTotal[ACTUAL_BYTES_SENT], sent.runningTotal[USER_MESSAGE_BYTES_PUSHED]);
    EXPECT_GT(received.runningTotal[ACTUAL_BYTES_RECEIVED], 200u * 40u);
    EXPECT_EQ(received.runningTotal[USER_MESSAGE_BYTES_RECEIVED_PROCESSED],
              sent.runningTotal[USER_MESSAGE_BYTES_PUSHED] - 64u * (50u - host.got.size()));
}

TEST(RakPeer, ClosingAConnectionTellsTheOtherSide) {
    Node host, joiner;
    ASSERT_TRUE(connectPair(host, joiner));
    joiner.peer->CloseConnection(host.peer->GetMyGUID(), true);
    EXPECT_FALSE(joiner.peer->IsConnected(host.peer->GetMyGUID()));
    ASSERT_TRUE(pumpUntil({&host, &joiner}, [&] { return host.count(ID_DISCONNECTION_NOTIFICATION) == 1; }));
    EXPECT_EQ(host.got.back().guid, joiner.peer->GetMyGUID().g);
    EXPECT_EQ(host.peer->NumberOfConnections(), 0);
}

TEST(RakPeer, ShuttingDownTellsEveryConnectedSideWhileTheyAnswer) {
    Node host, first, second;
    ASSERT_TRUE(connectPair(host, first));
    ASSERT_EQ(second.peer->Connect("127.0.0.1", host.port(), nullptr, 0), CONNECTION_ATTEMPT_STARTED);
    ASSERT_TRUE(pumpUntil({&host, &first, &second}, [&] {
        return host.count(ID_NEW_INCOMING_CONNECTION) == 2 && second.count(ID_CONNECTION_REQUEST_ACCEPTED) == 1;
    }));
    // The joiners answer from another thread while the host waits in its shutdown for their confirmations.
    std::atomic<bool> stop{false};
    std::thread answering([&] {
        while (!stop) {
            first.drain();
            second.drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    host.peer->Shutdown(2000);
    stop = true;
    answering.join();
    EXPECT_FALSE(host.peer->IsActive());
    EXPECT_TRUE(pumpUntil({&first, &second}, [&] {
        return first.count(ID_DISCONNECTION_NOTIFICATION) == 1 && second.count(ID_DISCONNECTION_NOTIFICATION) == 1;
    }));
    EXPECT_EQ(first.peer->NumberOfConnections(), 0);
    EXPECT_EQ(second.peer->NumberOfConnections(), 0);
    // A peer shut down with nothing connected starts again on a new port.
    SocketDescriptor descriptor(0, "127.0.0.1");
    EXPECT_EQ(host.peer->Startup(8, &descriptor, 1), RAKNET_STARTED);
    host.peer->Shutdown(2000);
    EXPECT_FALSE(host.peer->IsActive());
}

TEST(RakPeer, SendRefusesWhatTheWireWouldNotCarry) {
    Node host, joiner;
    ASSERT_TRUE(connectPair(host, joiner));
    const RakNetGUID to = host.peer->GetMyGUID();
    struct Case {
        std::vector<unsigned char> bytes;
        const char* what;
    } cases[] = {
        {{ID_NEW_INCOMING_CONNECTION, 1, 2}, "a connection event forged by the application"},
        {{ID_STANDIN_HELLO, 0, 0}, "a hello"},
        {userPacket(ID_USER_PACKET_ENUM, 0, kMaximumPayloadBytes + 1), "a payload above 64 KiB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(joiner.peer->Send(reinterpret_cast<const char*>(c.bytes.data()), static_cast<int>(c.bytes.size()),
                                    HIGH_PRIORITY, RELIABLE_ORDERED, 0, to, false),
                  0u)
            << c.what;
    }
    const char one = static_cast<char>(ID_USER_PACKET_ENUM);
    EXPECT_EQ(joiner.peer->Send(&one, 0, HIGH_PRIORITY, RELIABLE_ORDERED, 0, to, false), 0u);
    EXPECT_EQ(joiner.peer->Send(&one, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, RakNetGUID(12345), false), 0u);
    std::vector<unsigned char> largest = userPacket(ID_USER_PACKET_ENUM, 7, kMaximumPayloadBytes);
    EXPECT_NE(joiner.peer->Send(reinterpret_cast<const char*>(largest.data()), static_cast<int>(largest.size()),
                                HIGH_PRIORITY, RELIABLE_ORDERED, 0, to, false),
              0u);
    host.got.clear();
    ASSERT_TRUE(pumpUntil({&host, &joiner}, [&] { return host.got.size() == 1; }));
    EXPECT_EQ(host.got[0].bytes, largest);
}

TEST(RakPeer, TheWireFramingIsCheckedByteForByte) {
    unsigned char hello[wire::kHelloBytes];
    wire::writeHello(0x1122334455667788ull, hello);
    EXPECT_EQ(wire::readHello(hello, sizeof hello), 0x1122334455667788ull);
    EXPECT_EQ(wire::classify(hello, sizeof hello), wire::Verdict::Hello);
    EXPECT_EQ(wire::readHello(hello, sizeof hello - 1), 0u);
    unsigned char badMagic[wire::kHelloBytes];
    std::memcpy(badMagic, hello, sizeof hello);
    badMagic[2] ^= 1;
    EXPECT_EQ(wire::classify(badMagic, sizeof badMagic), wire::Verdict::Refused);
    unsigned char zeroGuid[wire::kHelloBytes];
    wire::writeHello(0, zeroGuid);
    EXPECT_EQ(wire::classify(zeroGuid, sizeof zeroGuid), wire::Verdict::Refused);
    const unsigned char user[] = {ID_USER_PACKET_ENUM, 1};
    const unsigned char system[] = {ID_CONNECTION_LOST};
    EXPECT_EQ(wire::classify(user, sizeof user), wire::Verdict::User);
    EXPECT_EQ(wire::classify(system, sizeof system), wire::Verdict::Refused);
    EXPECT_EQ(wire::classify(user, 0), wire::Verdict::Refused);
    EXPECT_EQ(wire::classify(nullptr, 3), wire::Verdict::Refused);
    std::vector<unsigned char> big(kMaximumPayloadBytes + 1, ID_USER_PACKET_ENUM);
    EXPECT_EQ(wire::classify(big.data(), big.size()), wire::Verdict::Refused);
    EXPECT_EQ(wire::classify(big.data(), kMaximumPayloadBytes), wire::Verdict::User);
}

// A hand-made client on the bare UDP layer, to send what no well-behaved peer would.
struct RawClient {
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    bool connected = false;
    bool disconnected = false;

    explicit RawClient(uint16_t port) {
        enet_initialize();
        host = enet_host_create(nullptr, 1, 2, 0, 0);
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = port;
        peer = enet_host_connect(host, &address, 2, 0);
    }
    ~RawClient() { enet_host_destroy(host); }
    void service() {
        ENetEvent event;
        while (enet_host_service(host, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT) connected = true;
            if (event.type == ENET_EVENT_TYPE_DISCONNECT) disconnected = true;
            if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
        }
    }
    void send(const std::vector<unsigned char>& bytes) {
        enet_peer_send(peer, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(host);
    }
};

TEST(RakPeer, DamagedForgedAndEarlyDatagramsAreRefusedAndTheHostGoesOn) {
    Node host, friendly;
    ASSERT_TRUE(connectPair(host, friendly));
    RawClient rogue(host.port());
    ASSERT_TRUE(pumpUntil(
        {&host, &friendly}, [&] { return rogue.connected; }, [&] { rogue.service(); }));
    const size_t before = host.got.size();

    rogue.send(userPacket(ID_USER_PACKET_ENUM, 1, 16));  // before any hello
    unsigned char forged[wire::kHelloBytes];
    wire::writeHello(friendly.peer->GetMyGUID().g, forged);  // claims to be the friendly system
    rogue.send(std::vector<unsigned char>(forged, forged + sizeof forged));
    ASSERT_TRUE(pumpUntil(
        {&host, &friendly}, [&] { return host.count(ID_ALREADY_CONNECTED) == 1; }, [&] { rogue.service(); }));
    RakNetStatistics stats;
    host.peer->GetStatistics(UNASSIGNED_SYSTEM_ADDRESS, &stats);
    EXPECT_EQ(stats.messagesRefused, 1u);
    // Nothing of the rogue's reached the application as the friendly system's, and the friend is still there.
    for (size_t i = before; i < host.got.size(); ++i) EXPECT_EQ(host.got[i].bytes[0], ID_ALREADY_CONNECTED);
    EXPECT_TRUE(host.peer->IsConnected(friendly.peer->GetMyGUID()));
    EXPECT_EQ(host.peer->NumberOfConnections(), 1);

    RawClient second(host.port());
    ASSERT_TRUE(pumpUntil(
        {&host, &friendly}, [&] { return second.connected; }, [&] { second.service(); }));
    unsigned char hello[wire::kHelloBytes];
    wire::writeHello(0xfeedull, hello);
    second.send(std::vector<unsigned char>(hello, hello + sizeof hello));
    second.send({ID_DISCONNECTION_NOTIFICATION});                          // a forged system event
    second.send(std::vector<unsigned char>(hello, hello + sizeof hello));  // a second hello
    second.send(userPacket(ID_USER_PACKET_ENUM, 9, 8));
    ASSERT_TRUE(pumpUntil(
        {&host, &friendly}, [&] { return !host.got.empty() && host.got.back().bytes.size() == 8; },
        [&] { second.service(); }));
    EXPECT_EQ(host.got.back().guid, 0xfeedull);
    EXPECT_EQ(host.count(ID_NEW_INCOMING_CONNECTION), 2u);
    EXPECT_EQ(host.count(ID_DISCONNECTION_NOTIFICATION), 0u);
    host.peer->GetStatistics(UNASSIGNED_SYSTEM_ADDRESS, &stats);
    EXPECT_EQ(stats.messagesRefused, 3u);
}

TEST(RakPeer, ConnectionsThatNeverSayHelloCannotLockAnHonestSystemOut) {
    Node host;  // eight slots
    std::vector<std::unique_ptr<RawClient>> silent;
    for (int i = 0; i < 8; ++i) silent.push_back(std::make_unique<RawClient>(host.port()));
    const auto serviceAll = [&] {
        for (auto& raw : silent) raw->service();
    };
    // Every silent connection is either through the UDP layer's hand-shake or already closed again.
    ASSERT_TRUE(pumpUntil(
        {&host},
        [&] {
            return std::all_of(silent.begin(), silent.end(),
                               [](const auto& raw) { return raw->connected || raw->disconnected; });
        },
        serviceAll));
    // One address keeps at most four of them; the rest were closed, the oldest first.
    ASSERT_TRUE(pumpUntil(
        {&host},
        [&] {
            return std::count_if(silent.begin(), silent.end(), [](const auto& raw) { return raw->disconnected; }) >= 4;
        },
        serviceAll));

    Node honest;
    ASSERT_EQ(honest.peer->Connect("127.0.0.1", host.port(), nullptr, 0), CONNECTION_ATTEMPT_STARTED);
    ASSERT_TRUE(pumpUntil(
        {&host, &honest},
        [&] {
            return host.count(ID_NEW_INCOMING_CONNECTION) == 1 && honest.count(ID_CONNECTION_REQUEST_ACCEPTED) == 1;
        },
        serviceAll));
    EXPECT_EQ(host.peer->NumberOfConnections(), 1);
}

TEST(RakPeer, AConnectionWithoutAHelloIsClosedAfterItsTimeAndAnIdentifiedOneStays) {
    Node host, friendly;
    host.peer->SetHelloTimeout(300);
    ASSERT_TRUE(connectPair(host, friendly));
    RawClient silent(host.port());
    ASSERT_TRUE(pumpUntil(
        {&host, &friendly}, [&] { return silent.connected; }, [&] { silent.service(); }));
    ASSERT_TRUE(pumpUntil(
        {&host, &friendly}, [&] { return silent.disconnected; }, [&] { silent.service(); }));
    EXPECT_TRUE(host.peer->IsConnected(friendly.peer->GetMyGUID()));
    EXPECT_EQ(host.peer->NumberOfConnections(), 1);
    EXPECT_EQ(host.count(ID_NEW_INCOMING_CONNECTION), 1u);
}

TEST(RakPeer, AConnectFloodLeavesTheHostItsHonestPeerAndItsSlots) {
    Node host, friendly;
    host.peer->SetHelloTimeout(500);
    ASSERT_TRUE(connectPair(host, friendly));
    // Two hundred connections opened in a burst, each dropped again without a word once through the UDP layer's
    // hand-shake (or left hanging in it), as a flood of strangers would.
    int through = 0;
    for (int wave = 0; wave < 20; ++wave) {
        std::vector<std::unique_ptr<RawClient>> burst;
        for (int i = 0; i < 10; ++i) burst.push_back(std::make_unique<RawClient>(host.port()));
        for (int round = 0; round < 20; ++round) {
            host.drain();
            friendly.drain();
            for (auto& raw : burst) raw->service();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (auto& raw : burst) through += raw->connected;
    }
    EXPECT_GT(through, 0);
    EXPECT_TRUE(host.peer->IsConnected(friendly.peer->GetMyGUID()));
    EXPECT_EQ(host.peer->NumberOfConnections(), 1);
    // The vanished connections' slots come back: a new system gets in, and the friend still hears the host.
    Node late;
    ASSERT_EQ(late.peer->Connect("127.0.0.1", host.port(), nullptr, 0), CONNECTION_ATTEMPT_STARTED);
    ASSERT_TRUE(pumpUntil({&host, &friendly, &late}, [&] { return late.count(ID_CONNECTION_REQUEST_ACCEPTED) == 1; }));
    const std::vector<unsigned char> bytes = userPacket(ID_USER_PACKET_ENUM, 7, 32);
    ASSERT_NE(host.peer->Send(reinterpret_cast<const char*>(bytes.data()), 32, HIGH_PRIORITY, RELIABLE_ORDERED, 0,
                              friendly.peer->GetMyGUID(), false),
              0u);
    ASSERT_TRUE(pumpUntil({&host, &friendly, &late}, [&] { return friendly.count(ID_USER_PACKET_ENUM) == 1; }));
}

// A UDP relay between one client and a server on this machine, moved by pump(); a datagram towards the client
// for which dropToClient answers true is lost on the way, and while holding, those towards the client wait for
// release() (a client that answers nothing, as the other side sees it).
struct Relay {
    int front = socket(AF_INET, SOCK_DGRAM, 0);  // the client's side
    int back = socket(AF_INET, SOCK_DGRAM, 0);   // the server's side
    sockaddr_in server{};
    sockaddr_in client{};
    bool haveClient = false;
    bool holding = false;
    std::vector<std::vector<unsigned char>> held;
    std::function<bool(const unsigned char*, size_t)> dropToClient;

    explicit Relay(uint16_t serverPort) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(front, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
        EXPECT_EQ(bind(back, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
        server = local;
        server.sin_port = htons(serverPort);
    }
    ~Relay() {
        close(front);
        close(back);
    }
    uint16_t port() const {
        sockaddr_in bound{};
        socklen_t size = sizeof bound;
        getsockname(front, reinterpret_cast<sockaddr*>(&bound), &size);
        return ntohs(bound.sin_port);
    }
    void release();
    void pump() {
        unsigned char buffer[65536];
        for (;;) {
            sockaddr_in from{};
            socklen_t size = sizeof from;
            const ssize_t got =
                recvfrom(front, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &size);
            if (got < 0) break;
            client = from;
            haveClient = true;
            sendto(back, buffer, static_cast<size_t>(got), 0, reinterpret_cast<const sockaddr*>(&server),
                   sizeof server);
        }
        for (;;) {
            const ssize_t got = recv(back, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got < 0) break;
            if (!haveClient || (dropToClient && dropToClient(buffer, static_cast<size_t>(got)))) continue;
            if (holding) {
                held.emplace_back(buffer, buffer + got);
                continue;
            }
            sendto(front, buffer, static_cast<size_t>(got), 0, reinterpret_cast<const sockaddr*>(&client),
                   sizeof client);
        }
    }
};

void Relay::release() {
    holding = false;
    for (const std::vector<unsigned char>& datagram : held)
        sendto(front, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&client), sizeof client);
    held.clear();
}

size_t lossesOf(const Node& node) { return node.count(ID_CONNECTION_LOST) + node.count(ID_DISCONNECTION_NOTIFICATION); }

// A peer that answered nothing for a while (a level loading on a busy machine) leaves the other side measuring a
// round trip of seconds; a reliable message that side sends just after, and that is lost a few times, must still
// be sent again within about a second each time and arrive, with the link kept: the timeout counts silence, not
// the resend times a stale measure gives.
TEST(RakPeer, AReliableMessageLostAfterTheOtherSideStalledIsSentAgainSoonAndTheLinkHolds) {
    Node host, joiner;
    host.peer->SetTimeoutTime(8000, UNASSIGNED_SYSTEM_ADDRESS);
    joiner.peer->SetTimeoutTime(8000, UNASSIGNED_SYSTEM_ADDRESS);
    Relay relay(host.port());
    const auto moveRelay = [&] { relay.pump(); };
    ASSERT_TRUE(connectPair(host, joiner, relay.port(), moveRelay));
    const RakNetGUID to = joiner.peer->GetMyGUID();
    const auto sendReliable = [&](const std::vector<unsigned char>& bytes) {
        return host.peer->Send(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()),
                               HIGH_PRIORITY, RELIABLE_ORDERED, 0, to, false) != 0;
    };

    // The joiner answers nothing for three seconds while the host waits for its acknowledgement: what the host
    // sends it is held on the way, then all of it arrives at once.
    relay.holding = true;
    ASSERT_TRUE(sendReliable(userPacket(ID_USER_PACKET_ENUM, 1, 32)));
    const auto stallEnd = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    pumpUntil(
        {&host, &joiner}, [&] { return std::chrono::steady_clock::now() > stallEnd; }, moveRelay);
    relay.release();
    ASSERT_TRUE(pumpUntil(
        {&host, &joiner}, [&] { return joiner.count(ID_USER_PACKET_ENUM) == 1; }, moveRelay));
    // The joiner's late acknowledgements of every copy reach the host.
    const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    pumpUntil(
        {&host, &joiner}, [&] { return std::chrono::steady_clock::now() > settled; }, moveRelay);

    // The next message is lost the first three times it is sent.
    std::vector<unsigned char> marked = userPacket(ID_USER_PACKET_ENUM, 2, 48);
    const char marker[] = "lost three times";
    std::memcpy(marked.data() + 8, marker, sizeof marker);
    int dropped = 0;
    relay.dropToClient = [&](const unsigned char* data, size_t length) {
        if (dropped == 3 || std::search(data, data + length, marker, marker + sizeof marker) == data + length)
            return false;
        ++dropped;
        return true;
    };
    ASSERT_TRUE(sendReliable(marked));
    const bool ended = pumpUntil(
        {&host, &joiner},
        [&] { return joiner.count(ID_USER_PACKET_ENUM) == 2 || lossesOf(host) > 0 || lossesOf(joiner) > 0; }, moveRelay,
        std::chrono::seconds(60));
    ASSERT_TRUE(ended);
    EXPECT_EQ(dropped, 3);
    EXPECT_EQ(lossesOf(host), 0u);
    EXPECT_EQ(lossesOf(joiner), 0u);
    ASSERT_EQ(joiner.count(ID_USER_PACKET_ENUM), 2u);
    EXPECT_EQ(joiner.got.back().bytes, marked);
    EXPECT_TRUE(host.peer->IsConnected(to));
    EXPECT_TRUE(joiner.peer->IsConnected(host.peer->GetMyGUID()));
}

// After a second in which the joiner heard nothing (its acknowledgements came back a second late), the host's
// next unreliable messages still all go out: the sender throws none away for a grown round trip.
TEST(RakPeer, UnreliableMessagesAreNotThrownAwayBecauseARoundTripGrew) {
    Node host, joiner;
    Relay relay(host.port());
    const auto moveRelay = [&] { relay.pump(); };
    ASSERT_TRUE(connectPair(host, joiner, relay.port(), moveRelay));
    const RakNetGUID to = joiner.peer->GetMyGUID();
    relay.holding = true;
    const auto start = std::chrono::steady_clock::now();
    uint32_t reliable = 0;
    pumpUntil(
        {&host, &joiner},
        [&] {
            const auto now = std::chrono::steady_clock::now();
            if (now - start < std::chrono::seconds(1) && now - start > std::chrono::milliseconds(10) * reliable) {
                const std::vector<unsigned char> bytes = userPacket(ID_USER_PACKET_ENUM, reliable++, 16);
                host.peer->Send(reinterpret_cast<const char*>(bytes.data()), 16, HIGH_PRIORITY, RELIABLE_ORDERED, 0, to,
                                false);
            }
            return now - start > std::chrono::seconds(1);
        },
        moveRelay);
    relay.release();
    // The late acknowledgements reach the host.
    const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    pumpUntil(
        {&host, &joiner}, [&] { return std::chrono::steady_clock::now() > settled; }, moveRelay);
    ASSERT_EQ(joiner.count(ID_USER_PACKET_ENUM), reliable);
    for (uint32_t i = 0; i < 20; ++i) {
        const std::vector<unsigned char> bytes = userPacket(ID_USER_PACKET_ENUM + 1, i, 64);
        ASSERT_NE(host.peer->Send(reinterpret_cast<const char*>(bytes.data()), 64, HIGH_PRIORITY, UNRELIABLE_SEQUENCED,
                                  0, to, false),
                  0u);
    }
    pumpUntil(
        {&host, &joiner}, [&] { return joiner.count(ID_USER_PACKET_ENUM + 1) == 20; }, moveRelay);
    EXPECT_EQ(joiner.count(ID_USER_PACKET_ENUM + 1), 20u);
}

// A game loading a level asks for no arrivals for longer than the link's timeout: the peer answers in its place,
// the other side keeps the connection, and every message sent meanwhile waits for the application, in order.
TEST(RakPeer, APeerWhoseApplicationAsksForNothingForLongerThanTheTimeoutKeepsItsConnection) {
    Node host, joiner;
    host.peer->SetTimeoutTime(1500, UNASSIGNED_SYSTEM_ADDRESS);
    joiner.peer->SetTimeoutTime(1500, UNASSIGNED_SYSTEM_ADDRESS);
    ASSERT_TRUE(connectPair(host, joiner));
    const RakNetGUID to = joiner.peer->GetMyGUID();
    // Four seconds in which the host sends and hears while the joiner's application is away.
    const auto start = std::chrono::steady_clock::now();
    uint32_t sent = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(4)) {
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(200) * sent) {
            const std::vector<unsigned char> bytes = userPacket(ID_USER_PACKET_ENUM, sent++, 24);
            ASSERT_NE(host.peer->Send(reinterpret_cast<const char*>(bytes.data()), 24, HIGH_PRIORITY, RELIABLE_ORDERED,
                                      0, to, false),
                      0u);
        }
        host.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(lossesOf(host), 0u);
    EXPECT_TRUE(host.peer->IsConnected(to));
    ASSERT_TRUE(pumpUntil({&host, &joiner}, [&] { return joiner.count(ID_USER_PACKET_ENUM) == sent; }));
    EXPECT_EQ(lossesOf(joiner), 0u);
    uint32_t serial = 0;
    for (const Received& r : joiner.got) {
        if (r.bytes[0] != ID_USER_PACKET_ENUM) continue;
        EXPECT_EQ(serialOf(r), serial);
        ++serial;
    }
    // Arrivals the joiner's own thread took in and its application never asked for go with its shutdown.
    for (int i = 0; i < 3; ++i) {
        const std::vector<unsigned char> bytes = userPacket(ID_USER_PACKET_ENUM, sent + i, 24);
        host.peer->Send(reinterpret_cast<const char*>(bytes.data()), 24, HIGH_PRIORITY, RELIABLE_ORDERED, 0, to, false);
    }
    const auto away = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    pumpUntil({&host}, [&] { return std::chrono::steady_clock::now() > away; });
    joiner.peer->Shutdown(0);
    EXPECT_FALSE(joiner.peer->IsActive());
}

TEST(RakPeer, StartupChecksItsArgumentsAndConnectChecksTheAddress) {
    RakPeerInterface* peer = RakPeerInterface::GetInstance();
    SocketDescriptor bad(0, "not-an-address");
    EXPECT_EQ(peer->Startup(4, &bad, 1), INVALID_SOCKET_DESCRIPTORS);
    EXPECT_EQ(peer->Startup(0, nullptr, 0), INVALID_MAX_CONNECTIONS);
    EXPECT_FALSE(peer->IsActive());
    EXPECT_EQ(peer->Connect("127.0.0.1", 1, nullptr, 0), INVALID_PARAMETER);
    SocketDescriptor good(0, "127.0.0.1");
    ASSERT_EQ(peer->Startup(4, &good, 1), RAKNET_STARTED);
    EXPECT_EQ(peer->Startup(4, &good, 1), RAKNET_ALREADY_STARTED);
    EXPECT_EQ(peer->GetMyBoundAddress().ToString(false), "127.0.0.1");
    EXPECT_EQ(peer->Connect("127.0.0.1", 0, nullptr, 0), INVALID_PARAMETER);
    EXPECT_EQ(peer->Connect("host.example", 5000, nullptr, 0), INVALID_PARAMETER);
    EXPECT_EQ(peer->Receive(), nullptr);
    peer->Shutdown(0);
    EXPECT_FALSE(peer->IsActive());
    RakPeerInterface::DestroyInstance(peer);
}

}  // namespace
