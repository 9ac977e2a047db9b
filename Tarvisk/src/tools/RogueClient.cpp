// A rogue computer for the online tests: it reaches a game's port over the UDP layer directly, says hello as any
// computer does, and then sends what no honest game sends, each case once: damaged, cut, lying and oversized
// datagrams and game messages. The game must refuse and log each and race on. It never joins the session, so the
// game knows it only as a stranger at its port. Each case is printed as it is sent, with this computer's GUID so
// that the test can find the game's refusals.
// Two further behaviours, each instead of the cases: --vanish says hello and then goes without a word (no
// goodbye, its socket closed), so the game must find out by itself; --flood N --within S starts N connections
// within S seconds, each from a socket of its own that is closed at once, and never answers any of them.
// Usage: RogueClient --to <address>:<port> [--vanish | --flood <count> --within <seconds>]
#include <enet/enet.h>

#include <MessageIdentifiers.h>
#include <RakPeerInterface.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Kernel/ByteWriter.h"
#include "Kernel/matrix_t.h"
#include "Tarvisk/events/KestruneNetworkMessages.h"
#include "Tarvisk/events/PlayerCrossedFinishLine.h"
#include "Tarvisk/players/PlayerMessages.h"
#include "Tarvisk/players/VehicleUpdateMessage.h"
#include "Tarvisk/vehicle/weapons/BulletHitMessage.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Case {
    std::string name;
    Bytes datagram;  // as the UDP layer carries it, framing byte first
};

// A game message as the network entity frames it: the user framing byte, the type word, the message.
Bytes frame(const NetworkMessage& message) {
    ByteWriter writer;
    writer.writeDWORD(message.getTypeId());
    message.write(writer);
    Bytes out{static_cast<uint8_t>(ID_USER_PACKET_ENUM)};
    out.insert(out.end(), writer.getBuffer(), writer.getBuffer() + writer.getBufferSize());
    return out;
}

Bytes frameWords(uint32_t type, const std::vector<uint32_t>& words) {
    ByteWriter writer;
    writer.writeDWORD(type);
    for (uint32_t w : words) writer.writeDWORD(w);
    Bytes out{static_cast<uint8_t>(ID_USER_PACKET_ENUM)};
    out.insert(out.end(), writer.getBuffer(), writer.getBuffer() + writer.getBufferSize());
    return out;
}

void putWord(Bytes& bytes, size_t at, uint32_t word) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(word >> (8 * i));
}

// Offsets in a framed datagram: framing byte, type word, then the message's own words.
constexpr size_t kFirstWord = 1 + 4;

VehicleUpdatePayload car(const PlayerID& id) {
    VehicleUpdatePayload data;
    data.pose.identity();
    data.pose.setTrans(Point3D(10.0f, 1.0f, 10.0f));
    data.health = 100.0f;
    data.frame_time_sum = 1.0e9;
    data.time_stamp = 1.0;
    data.player_id = id;
    return data;
}

ref_ptr<GamePlayerDescription> driver(const PlayerID& id) {
    ref_ptr<GamePlayerDescription> d = new GamePlayerDescription();
    d->player_id = id;
    d->player_class = GamePlayerDescription::PC_DRIVER;
    d->player_name = "Rogue";
    return d;
}

std::vector<Case> cases(uint64_t self, uint64_t game) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const PlayerID own{self, 0};
    const PlayerID theirs{game, 0};
    std::vector<Case> out;
    out.push_back({"an unregistered type", frameWords(9999, {0, 0})});
    Bytes wrongVersion = frame(VehicleUpdateMessage(car(own)));
    putWord(wrongVersion, kFirstWord, 21);
    out.push_back({"a car update of another version", wrongVersion});
    Bytes wrongSize = frame(VehicleUpdateMessage(car(own)));
    putWord(wrongSize, kFirstWord + 4, 4000);
    out.push_back({"a car update with a lying size word", wrongSize});
    Bytes cut = frame(VehicleUpdateMessage(car(own)));
    cut.resize(kFirstWord + 8 + 100);
    out.push_back({"a cut car update", cut});
    Bytes counted = frame(PlayerBroadcastMessage(6, {driver(own)}));
    putWord(counted, kFirstWord + 12, 5);
    out.push_back({"player descriptions counting more than they hold", counted});
    out.push_back({"a car update naming the game's own player", frame(VehicleUpdateMessage(car(theirs)))});
    VehicleUpdatePayload wild = car(own);
    wild.pose.setTrans(Point3D(float(nan), 1.0f, 0.0f));
    wild.linear_velocity = Point3D(std::numeric_limits<float>::infinity(), 0.0f, 0.0f);
    wild.health = float(nan);
    out.push_back(
        {"a car update with a pose, speed and health that are not finite", frame(VehicleUpdateMessage(wild))});
    matrix_t pose;
    pose.identity();
    out.push_back({"a car reset naming the game's own player", frame(VehicleResetMessage(theirs, pose, false))});
    out.push_back({"a finish of the game's own player", frame(PlayerCrossedFinishLine(*driver(theirs), 12.5))});
    out.push_back({"player descriptions of another owner", frame(PlayerBroadcastMessage(6, {driver(theirs)}))});
    out.push_back({"a bullet hit of a bullet that is not the sender's", frame(BulletHitMessage())});
    // Version, one entry: actor index, the game's bullet id (GUID words, serial, zero), damage, three points.
    const uint32_t damage = 0x42c80000u;  // 100.0f
    out.push_back(
        {"area damage of a bullet that is not the sender's",
         frameWords(46, {20, 1, 0, uint32_t(game), uint32_t(game >> 32), 1, 0, damage, 0, 0, 0, 0, 0, 0, 0, 0, 0})});
    out.push_back({"a start of the game from a computer that is not the host", frame(StartGameMessage(1))});
    out.push_back({"a drop of the game's own computer from one that is not the host", frame(DropSystemMessage(game))});
    out.push_back({"a race start time an hour away", frame(RaceStartTimeMessage(TimeStamp{3600.0}))});
    out.push_back(
        {"an enter-game time that is not finite", frame(EnterGameTimeMessage(TimeAbsoluteRelative{nan, nan}))});
    out.push_back({"damage that is not finite", frame(DamagedMessage(MsgDamagedData{own, float(nan)}))});
    out.push_back({"a datagram of an unknown framing byte", Bytes{1, 2, 3, 4, 5}});
    unsigned char hello[RakNet::wire::kHelloBytes];
    RakNet::wire::writeHello(self, hello);
    out.push_back({"a second hello", Bytes(hello, hello + sizeof hello)});
    // Last: the UDP layer drops what it cannot take whole, and nothing may wait behind it.
    Bytes big(RakNet::kMaximumPayloadBytes + 1, 0);
    big[0] = static_cast<uint8_t>(ID_USER_PACKET_ENUM);
    out.push_back({"a datagram above 64 KiB", big});
    return out;
}

uint64_t drawGUID() {
    std::random_device device;
    uint64_t guid = 0;
    while (guid == 0 || guid == ~0ull) guid = (static_cast<uint64_t>(device()) << 32) ^ device();
    return guid;
}

int usage(const char* why) {
    std::fprintf(stderr,
                 "RogueClient: %s\nusage: RogueClient --to <address>:<port> [--vanish | --flood <count> --within "
                 "<seconds>]\n",
                 why);
    return 2;
}

// Connection attempts that are never followed up: each from a fresh socket, sent and closed at once, spread
// evenly over the time given. The number that went out is printed.
int flood(const ENetAddress& address, unsigned count, double seconds) {
    const auto start = std::chrono::steady_clock::now();
    unsigned sent = 0;
    for (unsigned i = 0; i < count; ++i) {
        const auto due = start + std::chrono::duration<double>(seconds * i / count);
        while (std::chrono::steady_clock::now() < due) {
        }
        ENetHost* host = enet_host_create(nullptr, 1, 2, 0, 0);
        if (!host) continue;
        if (enet_host_connect(host, &address, 2, 0)) {
            enet_host_flush(host);
            ++sent;
        }
        enet_host_destroy(host);
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("RogueClient: flooded %u connection attempts in %.2f s\n", sent, took);
    return sent == count ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || std::string(argv[1]) != "--to") return usage("--to <address>:<port> is needed");
    const std::string to = argv[2];
    bool vanish = false;
    unsigned floodCount = 0;
    double floodSeconds = 0.0;
    if (argc == 4 && std::string(argv[3]) == "--vanish") {
        vanish = true;
    } else if (argc == 7 && std::string(argv[3]) == "--flood" && std::string(argv[5]) == "--within") {
        const std::string n = argv[4], t = argv[6];
        const auto a = std::from_chars(n.c_str(), n.c_str() + n.size(), floodCount);
        const auto b = std::from_chars(t.c_str(), t.c_str() + t.size(), floodSeconds);
        if (a.ec != std::errc() || a.ptr != n.c_str() + n.size() || floodCount == 0 || floodCount > 100000 ||
            b.ec != std::errc() || b.ptr != t.c_str() + t.size() || !(floodSeconds >= 0.0 && floodSeconds <= 3600.0))
            return usage("--flood needs a count of 1 to 100000 and --within seconds of 0 to 3600");
    } else if (argc != 3) {
        return usage("the options after --to are --vanish or --flood <count> --within <seconds>");
    }
    const size_t colon = to.rfind(':');
    unsigned port = 0;
    if (colon == std::string::npos) return usage("--to needs <address>:<port>");
    const auto parsed = std::from_chars(to.c_str() + colon + 1, to.c_str() + to.size(), port);
    if (parsed.ec != std::errc() || parsed.ptr != to.c_str() + to.size() || port == 0 || port > 65535)
        return usage("the port is not a port");
    if (enet_initialize() != 0) return usage("the UDP layer cannot start");
    ENetAddress address{};
    if (enet_address_set_host_ip(&address, to.substr(0, colon).c_str()) != 0) return usage("not an address");
    address.port = static_cast<enet_uint16>(port);
    if (floodCount > 0) {
        const int code = flood(address, floodCount, floodSeconds);
        enet_deinitialize();
        return code;
    }
    ENetHost* host = enet_host_create(nullptr, 1, 2, 0, 0);
    if (!host) return usage("no UDP host");
    ENetPeer* peer = enet_host_connect(host, &address, 2, 0);
    if (!peer) return usage("no connection can be started");
    const uint64_t self = drawGUID();
    std::printf("RogueClient: my GUID is %llu\n", static_cast<unsigned long long>(self));
    std::fflush(stdout);

    // Connect and trade hellos; a loaded machine may take long.
    uint64_t game = 0;
    const auto start = std::chrono::steady_clock::now();
    ENetEvent event;
    while (game == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(120)) {
        if (enet_host_service(host, &event, 100) <= 0) continue;
        if (event.type == ENET_EVENT_TYPE_CONNECT) {
            unsigned char hello[RakNet::wire::kHelloBytes];
            RakNet::wire::writeHello(self, hello);
            enet_peer_send(peer, 0, enet_packet_create(hello, sizeof hello, ENET_PACKET_FLAG_RELIABLE));
        } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            game = RakNet::wire::readHello(event.packet->data, event.packet->dataLength);
            enet_packet_destroy(event.packet);
        } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            std::printf("RogueClient: the game closed the connection before its hello\n");
            return 1;
        }
    }
    if (game == 0) {
        std::printf("RogueClient: no hello from the game\n");
        return 1;
    }
    std::printf("RogueClient: the game's GUID is %llu\n", static_cast<unsigned long long>(game));
    if (vanish) {
        // Gone without a goodbye: the socket closes, nothing more is sent or answered.
        enet_host_destroy(host);
        enet_deinitialize();
        std::printf("RogueClient: vanished without a word\n");
        return 0;
    }
    const std::vector<Case> all = cases(self, game);
    for (const Case& c : all) {
        enet_peer_send(peer, 0, enet_packet_create(c.datagram.data(), c.datagram.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(host);
        std::printf("RogueClient: sent %s (%zu bytes)\n", c.name.c_str(), c.datagram.size());
        // A little apart, so that the game takes them over several frames.
        const auto sent = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - sent < std::chrono::milliseconds(100)) {
            if (enet_host_service(host, &event, 10) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
        }
    }
    // Long enough for the reliable ones to arrive and be taken on a busy machine, then goodbye.
    const auto sent = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - sent < std::chrono::seconds(5)) {
        if (enet_host_service(host, &event, 50) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(event.packet);
    }
    enet_peer_disconnect(peer, 0);
    const auto closing = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - closing < std::chrono::seconds(3)) {
        if (enet_host_service(host, &event, 50) <= 0) continue;
        if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
        if (event.type == ENET_EVENT_TYPE_DISCONNECT) break;
    }
    enet_host_destroy(host);
    enet_deinitialize();
    std::printf("RogueClient: sent %zu cases\n", all.size());
    return 0;
}
