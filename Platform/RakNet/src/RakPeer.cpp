#include <enet/enet.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "RakPeerInterface.h"

namespace RakNet {

const RakNetGUID UNASSIGNED_RAKNET_GUID{};
const SystemAddress UNASSIGNED_SYSTEM_ADDRESS{};

std::string SystemAddress::ToString(bool writePort) const {
    char text[32];
    if (writePort) {
        std::snprintf(text, sizeof text, "%u.%u.%u.%u:%u", (address >> 24) & 255u, (address >> 16) & 255u,
                      (address >> 8) & 255u, address & 255u, static_cast<unsigned>(port));
    } else {
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", (address >> 24) & 255u, (address >> 16) & 255u,
                      (address >> 8) & 255u, address & 255u);
    }
    return text;
}

bool SystemAddress::FromString(const char* text) {
    in_addr parsed{};
    if (!text || inet_pton(AF_INET, text, &parsed) != 1) return false;
    address = ntohl(parsed.s_addr);
    return true;
}

SocketDescriptor::SocketDescriptor(unsigned short p, const char* host) : port(p) {
    if (host) std::snprintf(hostAddress, sizeof hostAddress, "%s", host);
}

namespace wire {

namespace {
constexpr unsigned char kMagic[4] = {'T', 'V', 'N', 'P'};
constexpr unsigned char kVersion = 1;
}  // namespace

void writeHello(uint64_t guid, unsigned char out[kHelloBytes]) {
    out[0] = ID_STANDIN_HELLO;
    std::memcpy(out + 1, kMagic, 4);
    out[5] = kVersion;
    for (int i = 0; i < 8; ++i) out[6 + i] = static_cast<unsigned char>(guid >> (8 * i));
}

uint64_t readHello(const unsigned char* data, size_t length) {
    if (!data || length != kHelloBytes || data[0] != ID_STANDIN_HELLO || std::memcmp(data + 1, kMagic, 4) != 0 ||
        data[5] != kVersion)
        return 0;
    uint64_t guid = 0;
    for (int i = 0; i < 8; ++i) guid |= static_cast<uint64_t>(data[6 + i]) << (8 * i);
    return guid;
}

Verdict classify(const unsigned char* data, size_t length) {
    if (!data || length == 0 || length > kMaximumPayloadBytes) return Verdict::Refused;
    if (data[0] == ID_STANDIN_HELLO) return readHello(data, length) != 0 ? Verdict::Hello : Verdict::Refused;
    return data[0] >= ID_USER_PACKET_ENUM ? Verdict::User : Verdict::Refused;
}

}  // namespace wire

namespace {

constexpr size_t kChannels = 2;
constexpr enet_uint8 kReliableChannel = 0;
constexpr enet_uint8 kSequencedChannel = 1;
// Delivered packets kept for reuse at most.
constexpr size_t kSparePackets = 256;

void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (enet_initialize() != 0) std::fprintf(stderr, "RakNet: the UDP layer cannot start\n");
    });
}

uint64_t drawGUID() {
    std::random_device device;
    uint64_t guid = 0;
    while (guid == 0 || guid == ~0ull) guid = (static_cast<uint64_t>(device()) << 32) ^ device();
    return guid;
}

void logRefusal(const std::string& what) { std::fprintf(stderr, "RakNet: %s\n", what.c_str()); }

// A connection with no hello after this long is closed: until then it holds one of the host's slots.
constexpr uint32_t kDefaultHelloTimeoutMs = 10000;
// Connections without a hello one source address may hold at once; a newer one closes its oldest.
constexpr unsigned kUnidentifiedPerAddress = 4;
// While the application has not asked for arrivals for this long (a level loading), the peer's own thread serves
// the UDP layer in its place, looking this often, so that the other sides' messages are acknowledged and the
// connections stay as they would with a network thread of their own.
constexpr enet_uint32 kIdleServiceMs = 200;
constexpr std::chrono::milliseconds kIdleLookEvery{50};
// Arrivals kept for the application at most while it is away (a count and their bytes, so that a peer sending
// the largest payloads cannot grow the process); past that the UDP layer keeps the rest within its own bound.
constexpr size_t kKeptWhileAway = 8192;
constexpr size_t kKeptBytesWhileAway = 16 * kMaximumPayloadBytes;
// A reliable command lost on the way is sent again after at most this long (or a quarter of the peer's
// timeout, if shorter). See boundResendTimes.
constexpr enet_uint32 kLongestResendMs = 1000;
// Repeated refusals of one kind from one address are counted and written once in this window.
constexpr uint32_t kRefusalWindowMs = 1000;
// Addresses and kinds counted at once at most.
constexpr size_t kRefusalKeys = 256;

// Refusals written without flooding standard error: the first of a kind from an address at once, the later
// ones counted and written with their count once a window.
class RefusalCounter {
public:
    void refuse(uint32_t address, const char* kind, const std::string& line, uint32_t now) {
        auto key = std::make_pair(address, std::string(kind));
        auto it = counts_.find(key);
        if (it != counts_.end()) {
            ++it->second.times;
            it->second.line = line;
            if (now - it->second.start < kRefusalWindowMs) return;
            write(it->second);
            it->second.start = now;
            it->second.times = 0;
            return;
        }
        if (counts_.size() >= kRefusalKeys) flush(now, true);
        Count& fresh = counts_[std::move(key)];
        fresh.start = now;
        fresh.line = line;
        logRefusal(line);
    }
    // Writes the counts whose window is over (all, when asked).
    void flush(uint32_t now, bool all) {
        for (auto it = counts_.begin(); it != counts_.end();) {
            if (!all && now - it->second.start < kRefusalWindowMs) {
                ++it;
                continue;
            }
            if (it->second.times > 0) write(it->second);
            it = counts_.erase(it);
        }
    }

private:
    struct Count {
        uint32_t start = 0;
        uint64_t times = 0;
        std::string line;
    };
    static void write(const Count& count) {
        logRefusal(count.times == 1 ? count.line
                                    : count.line + " (" + std::to_string(count.times) + " times within a second)");
    }
    std::map<std::pair<uint32_t, std::string>, Count> counts_;
};

// What the host knows of one ENet peer: nothing counts as connected until its hello named its GUID.
struct PeerRecord {
    uint64_t guid = 0;
    bool outgoing = false;
    bool closing = false;
};

// Whether a slot is taken by a connection that has not said its hello (in the UDP layer's hand-shake or after).
bool isUnidentified(ENetPeer* peer) {
    if (peer->state == ENET_PEER_STATE_DISCONNECTED || peer->state == ENET_PEER_STATE_ZOMBIE) return false;
    const PeerRecord* rec = static_cast<const PeerRecord*>(peer->data);
    return !rec || rec->guid == 0;
}

// The UDP layer gives each reliable command a resend time of the round trip it measured when the command was
// first sent (plus four times its spread), and doubles it at each loss. A peer that answered nothing for a while
// (a level loading, a loaded machine) leaves that measure at seconds, so a command lost just after is sent again
// only many seconds later, every later reliable message of the connection waits behind it, and once its
// doubled time passes the peer's timeout the layer gives the peer up at the command's first overdue check,
// though the peer's acknowledgements keep coming. Bounding the times in the queues keeps a lost command
// repeated about once a second while a peer answers, and leaves the timeout to count only real silence.
void boundResendTimes(ENetPeer* peer) {
    if (peer->state == ENET_PEER_STATE_DISCONNECTED || peer->state == ENET_PEER_STATE_ZOMBIE) return;
    const enet_uint32 longest = std::max<enet_uint32>(1, std::min(kLongestResendMs, peer->timeoutMaximum / 4));
    const auto bound = [longest](ENetList& list, bool sent, enet_uint32& due, bool& any) {
        for (ENetListIterator it = enet_list_begin(&list); it != enet_list_end(&list); it = enet_list_next(it)) {
            auto* command = reinterpret_cast<ENetOutgoingCommand*>(it);
            // A command not yet sent has no time (0): the layer gives it one when it goes.
            if (!(command->command.header.command & ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE) ||
                command->roundTripTimeout == 0)
                continue;
            if (command->roundTripTimeout > longest) command->roundTripTimeout = longest;
            if (!sent) continue;
            const enet_uint32 at = command->sentTime + command->roundTripTimeout;
            if (!any || static_cast<int32_t>(at - due) < 0) due = at;
            any = true;
        }
    };
    enet_uint32 due = 0;
    bool any = false;
    bound(peer->outgoingCommands, false, due, any);
    bound(peer->sentReliableCommands, true, due, any);
    // The layer looks at its sent commands only from this time on: no later than the first of them falls due.
    if (any && static_cast<int32_t>(due - peer->nextTimeout) < 0) peer->nextTimeout = due;
}

class RakPeer final : public RakPeerInterface {
public:
    RakPeer() : guid_(drawGUID()) { initialiseOnce(); }
    ~RakPeer() override { Shutdown(0); }

    StartupResult Startup(unsigned maxConnections, SocketDescriptor* descriptors, unsigned count) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (host_) return RAKNET_ALREADY_STARTED;
        if (maxConnections == 0 || maxConnections > 4095) return INVALID_MAX_CONNECTIONS;
        if (count > 1 || (count == 1 && !descriptors)) return INVALID_SOCKET_DESCRIPTORS;
        std::string hostText = count == 1 ? std::string(descriptors->hostAddress) : std::string();
        unsigned port = count == 1 ? descriptors->port : 0;
        if (hostText.empty()) {
            const char* setting = std::getenv("PLATFORM_NET_ADDRESS");
            hostText = setting && *setting ? setting : "127.0.0.1";
        }
        if (port == 0) {
            if (const char* setting = std::getenv("PLATFORM_NET_PORT"); setting && *setting) {
                unsigned value = 0;
                const char* end = setting + std::strlen(setting);
                auto [ptr, ec] = std::from_chars(setting, end, value);
                if (ec != std::errc() || ptr != end || value > 65535) {
                    logRefusal("PLATFORM_NET_PORT is not a port; a free one is taken");
                } else {
                    port = value;
                }
            }
        }
        SystemAddress bind;
        if (!bind.FromString(hostText.c_str())) {
            logRefusal("the host address " + hostText + " is not an IPv4 address");
            return INVALID_SOCKET_DESCRIPTORS;
        }
        ENetAddress address{};
        address.host = htonl(bind.address);
        address.port = static_cast<enet_uint16>(port);
        host_ = enet_host_create(&address, maxConnections, kChannels, 0, 0);
        if (!host_) return SOCKET_FAILED_TO_BIND;
        // Reassembly beyond the largest payload (and its framing byte) is refused by the UDP layer itself.
        host_->maximumPacketSize = kMaximumPayloadBytes + 64;
        host_->maximumWaitingData = 4 * kMaximumPayloadBytes;
        unidentified_since_.assign(host_->peerCount, 0);
        bound_ = SystemAddress(ntohl(host_->address.host), host_->address.port);
        if (bound_.address == 0) bound_.address = bind.address;
        stats_ = RakNetStatistics{};
        // The port the system picked is how a second process finds this one.
        std::fprintf(stderr, "RakNet: the host listens on %s\n", bound_.ToString(true).c_str());
        last_asked_ms_ = enet_time_get();
        stopping_ = false;
        server_ = std::thread([this] { serveWhileAway(); });
        return RAKNET_STARTED;
    }

    void Shutdown(unsigned blockMs) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (server_.joinable()) server_.join();
        std::lock_guard<std::mutex> lock(mutex_);
        if (!host_) return;
        for (size_t i = 0; i < host_->peerCount; ++i) {
            ENetPeer* peer = &host_->peers[i];
            if (peer->state != ENET_PEER_STATE_DISCONNECTED) enet_peer_disconnect(peer, 0);
        }
        enet_host_flush(host_);
        // The wait is for the other sides to confirm the disconnection: it ends when none is left to confirm,
        // so a peer without connections goes at once.
        const enet_uint32 end = enet_time_get() + blockMs;
        ENetEvent event;
        while (blockMs > 0 && anyPeerConnected() && static_cast<int32_t>(end - enet_time_get()) > 0) {
            const int served = enet_host_service(host_, &event, end - enet_time_get());
            if (served < 0) break;
            if (served > 0 && event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
        }
        for (size_t i = 0; i < host_->peerCount; ++i) delete record(&host_->peers[i]);
        enet_host_destroy(host_);
        host_ = nullptr;
        for (Packet* packet : ready_) release(packet);
        ready_.clear();
        ready_bytes_ = 0;
        for (Packet* packet : spare_) delete packet;
        spare_.clear();
        by_guid_.clear();
        refusals_.flush(enet_time_get(), true);
    }

    bool IsActive() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        return host_ != nullptr;
    }

    bool anyPeerConnected() const {
        for (size_t i = 0; i < host_->peerCount; ++i) {
            if (host_->peers[i].state != ENET_PEER_STATE_DISCONNECTED) return true;
        }
        return false;
    }

    ConnectionAttemptResult Connect(const char* hostText, unsigned short port, const char* password,
                                    int passwordLength) override {
        (void)password;
        (void)passwordLength;
        std::lock_guard<std::mutex> lock(mutex_);
        SystemAddress target;
        if (!host_ || port == 0 || !target.FromString(hostText)) return INVALID_PARAMETER;
        target.port = port;
        for (size_t i = 0; i < host_->peerCount; ++i) {
            ENetPeer* peer = &host_->peers[i];
            if (peer->state == ENET_PEER_STATE_DISCONNECTED) continue;
            if (addressOf(peer) != target) continue;
            return record(peer) && record(peer)->guid ? ALREADY_CONNECTED_TO_ENDPOINT
                                                      : CONNECTION_ATTEMPT_ALREADY_IN_PROGRESS;
        }
        ENetAddress address{};
        address.host = htonl(target.address);
        address.port = port;
        ENetPeer* peer = enet_host_connect(host_, &address, kChannels, 0);
        if (!peer) return INVALID_PARAMETER;
        auto* rec = new PeerRecord;
        rec->outgoing = true;
        peer->data = rec;
        return CONNECTION_ATTEMPT_STARTED;
    }

    uint32_t Send(const char* data, int length, PacketPriority priority, PacketReliability reliability,
                  char orderingChannel, const AddressOrGUID& target, bool broadcast) override {
        (void)priority;
        (void)orderingChannel;
        std::lock_guard<std::mutex> lock(mutex_);
        if (!host_ || !data || length <= 0 || static_cast<unsigned>(length) > kMaximumPayloadBytes) return 0;
        if (static_cast<unsigned char>(data[0]) < ID_USER_PACKET_ENUM) return 0;
        const bool reliable =
            reliability == RELIABLE || reliability == RELIABLE_ORDERED || reliability == RELIABLE_SEQUENCED;
        ENetPeer* only = broadcast ? nullptr : find(target);
        if (!broadcast && !only) return 0;
        ENetPacket* packet =
            enet_packet_create(data, static_cast<size_t>(length), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
        if (!packet) return 0;
        unsigned sent = 0;
        const enet_uint8 channel = reliable ? kReliableChannel : kSequencedChannel;
        if (only) {
            // One peer: no walk over the host's every slot.
            if (isReady(only) && enet_peer_send(only, channel, packet) == 0) ++sent;
        } else {
            ENetPeer* leftOut = find(target);
            for (size_t i = 0; i < host_->peerCount; ++i) {
                ENetPeer* peer = &host_->peers[i];
                if (peer == leftOut || !isReady(peer)) continue;
                if (enet_peer_send(peer, channel, packet) == 0) ++sent;
            }
        }
        if (packet->referenceCount == 0) enet_packet_destroy(packet);
        if (sent == 0) return 0;
        stats_.runningTotal[USER_MESSAGE_BYTES_PUSHED] += static_cast<uint64_t>(length) * sent;
        return ++send_number_ == 0 ? ++send_number_ : send_number_;
    }

    Packet* Receive() override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!host_) return nullptr;
        last_asked_ms_ = enet_time_get();
        if (ready_.empty()) pump(false);
        if (ready_.empty()) return nullptr;
        Packet* packet = ready_.front();
        ready_.pop_front();
        ready_bytes_ -= packet->length;
        return packet;
    }

    void DeallocatePacket(Packet* packet) override {
        if (!packet) return;
        std::lock_guard<std::mutex> lock(mutex_);
        release(packet);
    }

    void CloseConnection(const AddressOrGUID& target, bool sendDisconnectionNotification) override {
        std::lock_guard<std::mutex> lock(mutex_);
        ENetPeer* peer = find(target);
        if (!peer) return;
        PeerRecord* rec = record(peer);
        if (rec && rec->guid) by_guid_.erase(rec->guid);
        delete rec;
        peer->data = nullptr;
        if (sendDisconnectionNotification) {
            enet_peer_disconnect_later(peer, 0);
            enet_host_flush(host_);
        } else {
            enet_peer_reset(peer);
        }
    }

    RakNetGUID GetMyGUID() const override { return RakNetGUID(guid_); }
    SystemAddress GetMyBoundAddress() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        return host_ ? bound_ : UNASSIGNED_SYSTEM_ADDRESS;
    }

    SystemAddress GetSystemAddressFromGuid(const RakNetGUID& guid) const override {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = by_guid_.find(guid.g);
        return it == by_guid_.end() ? UNASSIGNED_SYSTEM_ADDRESS : addressOf(it->second);
    }

    bool IsConnected(const RakNetGUID& guid) const override {
        std::lock_guard<std::mutex> lock(mutex_);
        return by_guid_.count(guid.g) != 0;
    }
    unsigned short NumberOfConnections() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<unsigned short>(by_guid_.size());
    }

    void GetSystemList(std::vector<SystemAddress>& addresses, std::vector<RakNetGUID>& guids) const override {
        std::lock_guard<std::mutex> lock(mutex_);
        addresses.clear();
        guids.clear();
        for (const auto& [guid, peer] : by_guid_) {
            addresses.push_back(addressOf(peer));
            guids.emplace_back(guid);
        }
    }

    RakNetStatistics* GetStatistics(const SystemAddress& target, RakNetStatistics* out) override {
        (void)target;
        if (!out) return nullptr;
        std::lock_guard<std::mutex> lock(mutex_);
        collectTotals();
        *out = stats_;
        return out;
    }

    void SetHelloTimeout(uint32_t timeMs) override {
        std::lock_guard<std::mutex> lock(mutex_);
        hello_timeout_ms_ = timeMs;
    }

    void SetTimeoutTime(uint32_t timeMs, const SystemAddress& target) override {
        (void)target;
        std::lock_guard<std::mutex> lock(mutex_);
        timeout_ms_ = timeMs;
        if (!host_) return;
        for (size_t i = 0; i < host_->peerCount; ++i) enet_peer_timeout(&host_->peers[i], 0, timeMs / 2, timeMs);
    }

private:
    static PeerRecord* record(ENetPeer* peer) { return static_cast<PeerRecord*>(peer->data); }
    static SystemAddress addressOf(const ENetPeer* peer) {
        return SystemAddress(ntohl(peer->address.host), peer->address.port);
    }
    static bool isReady(ENetPeer* peer) {
        return peer->state == ENET_PEER_STATE_CONNECTED && record(peer) && record(peer)->guid != 0;
    }

    ENetPeer* find(const AddressOrGUID& target) const {
        if (target.rakNetGuid != UNASSIGNED_RAKNET_GUID) {
            auto it = by_guid_.find(target.rakNetGuid.g);
            return it == by_guid_.end() ? nullptr : it->second;
        }
        if (target.systemAddress == UNASSIGNED_SYSTEM_ADDRESS || !host_) return nullptr;
        for (size_t i = 0; i < host_->peerCount; ++i) {
            ENetPeer* peer = &host_->peers[i];
            if (peer->state != ENET_PEER_STATE_DISCONNECTED && addressOf(peer) == target.systemAddress) return peer;
        }
        return nullptr;
    }

    void collectTotals() {
        if (!host_) return;
        stats_.runningTotal[ACTUAL_BYTES_SENT] += host_->totalSentData;
        stats_.runningTotal[ACTUAL_BYTES_RECEIVED] += host_->totalReceivedData;
        host_->totalSentData = 0;
        host_->totalReceivedData = 0;
    }

    // Gives a packet's bytes back and keeps the packet for the next arrival, up to a bound: a packet then costs
    // no allocation of its own. Called under the lock.
    void release(Packet* packet) {
        if (packet->owner)
            enet_packet_destroy(static_cast<ENetPacket*>(packet->owner));
        else
            delete[] packet->data;
        if (spare_.size() < kSparePackets) {
            *packet = Packet{};
            spare_.push_back(packet);
        } else {
            delete packet;
        }
    }

    Packet* takePacket() {
        if (spare_.empty()) return new Packet;
        Packet* packet = spare_.back();
        spare_.pop_back();
        return packet;
    }

    void queueEvent(unsigned char id, ENetPeer* peer, uint64_t guid) {
        Packet* packet = takePacket();
        packet->systemAddress = addressOf(peer);
        packet->guid = RakNetGUID(guid);
        packet->length = 1;
        packet->bitSize = 8;
        packet->data = new unsigned char[1]{id};
        packet->wasGeneratedLocally = true;
        ready_.push_back(packet);
        ready_bytes_ += packet->length;
    }

    void refuse(ENetPeer* peer, const char* kind, const std::string& why) {
        ++stats_.messagesRefused;
        refusals_.refuse(addressOf(peer).address, kind,
                         "a datagram from " + addressOf(peer).ToString() + " is refused: " + why, enet_time_get());
    }

    // Closes a connection that has not said its hello, telling the other side.
    void closeUnidentified(ENetPeer* peer, const char* kind, const std::string& why) {
        PeerRecord* rec = record(peer);
        if (rec && rec->outgoing) queueEvent(ID_CONNECTION_ATTEMPT_FAILED, peer, 0);
        delete rec;
        peer->data = nullptr;
        unidentified_since_[static_cast<size_t>(peer - host_->peers)] = 0;
        refusals_.refuse(addressOf(peer).address, kind,
                         "the connection from " + addressOf(peer).ToString() + " is closed: " + why, enet_time_get());
        enet_peer_disconnect_now(peer, 0);
    }

    // Stamps the slots taken without a hello and closes those that have waited too long, so that connections
    // which never say hello cannot hold the host's slots. An outgoing connection still in the UDP layer's
    // hand-shake is left to that layer's own time-out.
    void sweepUnidentified() {
        const enet_uint32 now = enet_time_get() | 1u;
        for (size_t i = 0; i < host_->peerCount; ++i) {
            ENetPeer* peer = &host_->peers[i];
            enet_uint32& since = unidentified_since_[i];
            if (!isUnidentified(peer)) {
                since = 0;
                continue;
            }
            const PeerRecord* rec = record(peer);
            if (rec && rec->outgoing && peer->state != ENET_PEER_STATE_CONNECTED) continue;
            if (since == 0) {
                since = now;
            } else if (now - since > hello_timeout_ms_) {
                closeUnidentified(peer, "no hello", "no hello within " + std::to_string(hello_timeout_ms_) + " ms");
            }
        }
    }

    // A new incoming connection: its source address keeps at most a few connections without a hello, the
    // oldest of them closed first, so that one address cannot take the slots the honest systems need.
    void limitUnidentified(ENetPeer* arrived) {
        for (;;) {
            unsigned count = 0;
            ENetPeer* oldest = nullptr;
            for (size_t i = 0; i < host_->peerCount; ++i) {
                ENetPeer* peer = &host_->peers[i];
                if (!isUnidentified(peer) || peer->state >= ENET_PEER_STATE_DISCONNECT_LATER ||
                    peer->address.host != arrived->address.host)
                    continue;
                if (record(peer) && record(peer)->outgoing) continue;
                ++count;
                if (peer == arrived) continue;
                if (!oldest ||
                    static_cast<int32_t>(unidentified_since_[i] -
                                         unidentified_since_[static_cast<size_t>(oldest - host_->peers)]) < 0)
                    oldest = peer;
            }
            if (count <= kUnidentifiedPerAddress || !oldest) return;
            closeUnidentified(oldest, "too many without hello",
                              "its address holds " + std::to_string(count) + " connections without a hello");
        }
    }

    void onHello(ENetPeer* peer, PeerRecord& rec, uint64_t guid) {
        if (rec.guid != 0) {
            refuse(peer, "second hello", "a second hello");
            return;
        }
        if (guid == guid_ || by_guid_.count(guid)) {
            // A second connection of a known system, or our own GUID coming back, is not let in.
            refusals_.refuse(addressOf(peer).address, "known GUID",
                             "a system with a GUID already connected is turned away", enet_time_get());
            queueEvent(ID_ALREADY_CONNECTED, peer, guid);
            delete &rec;
            peer->data = nullptr;
            enet_peer_disconnect_later(peer, 0);
            return;
        }
        rec.guid = guid;
        by_guid_[guid] = peer;
        if (timeout_ms_) enet_peer_timeout(peer, 0, timeout_ms_ / 2, timeout_ms_);
        queueEvent(rec.outgoing ? ID_CONNECTION_REQUEST_ACCEPTED : ID_NEW_INCOMING_CONNECTION, peer, guid);
    }

    // The peer's own thread: while the application asks for nothing (a level loading, a long frame), it serves
    // the UDP layer and keeps what arrives for the application, so that the connections are answered.
    void serveWhileAway() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stopping_) {
            wake_.wait_for(lock, kIdleLookEvery);
            if (stopping_ || !host_) continue;
            if (enet_time_get() - last_asked_ms_ >= kIdleServiceMs) pump(true);
        }
    }

    // Services the UDP layer until one packet or event is ready (or nothing is left), not until every
    // arrival has been taken in: what the game sends in answer to the first goes out with the next service,
    // while the rest are still arriving, as a plain loop over the UDP layer's events would have it. Serving
    // in the application's place (away), it takes in everything there is, up to a bound.
    void pump(bool away) {
        for (size_t i = 0; i < host_->peerCount; ++i) boundResendTimes(&host_->peers[i]);
        ENetEvent event;
        while ((away ? ready_.size() < kKeptWhileAway && ready_bytes_ < kKeptBytesWhileAway : ready_.empty()) &&
               enet_host_service(host_, &event, 0) > 0) {
            ENetPeer* peer = event.peer;
            switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT: {
                if (!record(peer)) {
                    peer->data = new PeerRecord;
                    unidentified_since_[static_cast<size_t>(peer - host_->peers)] = enet_time_get() | 1u;
                    limitUnidentified(peer);
                }
                // The UDP layer would throw away a share of the unreliable messages whenever a round trip
                // comes back longer than the last (a loaded machine, a jittery link): the game's few kilobytes
                // a second of car updates are far below any bandwidth limit, and each lost one leaves a car
                // further behind, so none is thrown away by the sender.
                enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                             ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
                unsigned char hello[wire::kHelloBytes];
                wire::writeHello(guid_, hello);
                enet_peer_send(peer, kReliableChannel,
                               enet_packet_create(hello, sizeof hello, ENET_PACKET_FLAG_RELIABLE));
                break;
            }
            case ENET_EVENT_TYPE_RECEIVE: {
                PeerRecord* rec = record(peer);
                const unsigned char* data = event.packet->data;
                const size_t length = event.packet->dataLength;
                const wire::Verdict verdict = wire::classify(data, length);
                if (!rec) {
                    refuse(peer, "closing", "the connection is closing");
                } else if (verdict == wire::Verdict::Refused) {
                    refuse(peer, "framing", "bad framing or size (" + std::to_string(length) + " bytes)");
                } else if (verdict == wire::Verdict::Hello) {
                    onHello(peer, *rec, wire::readHello(data, length));
                } else if (rec->guid == 0) {
                    refuse(peer, "early data", "data before the hello");
                } else {
                    // The bytes stay in the UDP layer's packet, handed on with it.
                    Packet* packet = takePacket();
                    packet->systemAddress = addressOf(peer);
                    packet->guid = RakNetGUID(rec->guid);
                    packet->length = static_cast<unsigned>(length);
                    packet->bitSize = packet->length * 8;
                    packet->data = event.packet->data;
                    packet->owner = event.packet;
                    stats_.runningTotal[USER_MESSAGE_BYTES_RECEIVED_PROCESSED] += length;
                    ready_.push_back(packet);
                    ready_bytes_ += packet->length;
                    break;
                }
                enet_packet_destroy(event.packet);
                break;
            }
            case ENET_EVENT_TYPE_DISCONNECT: {
                PeerRecord* rec = record(peer);
                if (rec) {
                    if (rec->guid) {
                        by_guid_.erase(rec->guid);
                        queueEvent(event.data == 0 ? ID_DISCONNECTION_NOTIFICATION : ID_CONNECTION_LOST, peer,
                                   rec->guid);
                    } else if (rec->outgoing) {
                        queueEvent(ID_CONNECTION_ATTEMPT_FAILED, peer, 0);
                    }
                    delete rec;
                    peer->data = nullptr;
                }
                break;
            }
            case ENET_EVENT_TYPE_NONE: break;
            }
        }
        const enet_uint32 now = enet_time_get();
        if (now - last_sweep_ms_ >= kSweepIntervalMs) {
            last_sweep_ms_ = now;
            sweepUnidentified();
            refusals_.flush(now, false);
        }
        collectTotals();
    }

    // The slots and the refusal counts are looked at this often.
    static constexpr enet_uint32 kSweepIntervalMs = 50;

    uint64_t guid_;
    // Everything below is the application's and the peer's own thread's both: taken under this lock.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::thread server_;
    bool stopping_ = false;
    // When the application last asked for arrivals.
    enet_uint32 last_asked_ms_ = 0;
    ENetHost* host_ = nullptr;
    SystemAddress bound_;
    std::map<uint64_t, ENetPeer*> by_guid_;
    std::deque<Packet*> ready_;
    size_t ready_bytes_ = 0;  // the bytes of the packets in ready_
    std::vector<Packet*> spare_;
    RakNetStatistics stats_;
    uint32_t send_number_ = 0;
    uint32_t timeout_ms_ = 0;
    uint32_t hello_timeout_ms_ = kDefaultHelloTimeoutMs;
    // When each slot was first seen taken without a hello (0: it is not).
    std::vector<enet_uint32> unidentified_since_;
    enet_uint32 last_sweep_ms_ = 0;
    RefusalCounter refusals_;
};

}  // namespace

bool GetLobbyHostSetting(SystemAddress& out) {
    const char* setting = std::getenv("PLATFORM_NET_LOBBY");
    if (!setting || !*setting) return false;
    const std::string text = setting;
    const size_t colon = text.rfind(':');
    unsigned port = 0;
    SystemAddress parsed;
    if (colon != std::string::npos) {
        const char* begin = text.c_str() + colon + 1;
        const char* end = text.c_str() + text.size();
        auto [ptr, ec] = std::from_chars(begin, end, port);
        if (ec == std::errc() && ptr == end && port > 0 && port <= 65535 &&
            parsed.FromString(text.substr(0, colon).c_str())) {
            parsed.port = static_cast<uint16_t>(port);
            out = parsed;
            return true;
        }
    }
    logRefusal("PLATFORM_NET_LOBBY is not of the form address:port");
    return false;
}

bool IsHostAddressSetting() {
    const char* address = std::getenv("PLATFORM_NET_ADDRESS");
    const char* port = std::getenv("PLATFORM_NET_PORT");
    return (address && *address) || (port && *port);
}

RakPeerInterface* RakPeerInterface::GetInstance() { return new RakPeer; }
void RakPeerInterface::DestroyInstance(RakPeerInterface* peer) { delete peer; }

}  // namespace RakNet
