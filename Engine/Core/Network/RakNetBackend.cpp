/*
 * Carries the entity's messages over one peer object: startup opens its socket, send puts one id
 * byte before the bytes, and receive drains the library's packet queue, turning packets into calls
 * on the receiver. The peer object lives from constructor to destructor, while startup and
 * shutdown only switch its host on and off, so queries such as getLocalGUID and isConnected test
 * IsActive first. Systems are named by 64-bit GUID; 0 stands for none, except in send, where it
 * means everyone.
 */
#include "Network/RakNetBackend.h"

#include <MessageIdentifiers.h>
#include <RakPeerInterface.h>

#include "Kernel/Log.h"
#include "Network/NetworkEntity.h"

namespace {

// The one message id the back end sends; the entity's own type word follows it.
constexpr unsigned char kEntityDatagram = ID_USER_PACKET_ENUM;

// Fills the text from the last digit backwards, four bits a turn, so leading zeros stay: 0x2f
// gives fourteen zeros and then "2f".
std::string hex(uint64_t guid) {
    static const char digits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, guid >>= 4) out[static_cast<size_t>(i)] = digits[guid & 15];
    return out;
}

}  // namespace

RakNetBackend::RakNetBackend() : RakNetBackend(std::string(), 0) {}

// Takes the peer object but opens no socket; a bad address or a port in use shows only when
// startup runs.
RakNetBackend::RakNetBackend(const std::string& address, uint16_t port, uint32_t maxConnections)
    : peer_(RakNet::RakPeerInterface::GetInstance()),
      address_(address),
      port_(port),
      max_connections_(maxConnections) {}

// An object from GetInstance has to go back through DestroyInstance; a plain delete would bypass
// the library.
RakNetBackend::~RakNetBackend() { RakNet::RakPeerInterface::DestroyInstance(peer_); }

bool RakNetBackend::startup() {
    // A repeated call keeps the running host and its connections and still reports success.
    if (peer_->IsActive()) return true;
    RakNet::SocketDescriptor descriptor(port_, address_.c_str());
    const RakNet::StartupResult result = peer_->Startup(max_connections_, &descriptor, 1);
    if (result != RakNet::RAKNET_STARTED) {
        LOG_ERROR(Log::NO_NAME, "the peer host cannot start on " +
                                    (address_.empty() ? std::string("the set address") : address_) + " (result " +
                                    std::to_string(static_cast<int>(result)) + ")");
        return false;
    }
    // A system that stops answering is gone after this long, and its car with it. A peer loading a level
    // answers nothing for a while, and a slow machine loads for longer than a few seconds; one that closes
    // its connection is gone at once all the same.
    peer_->SetTimeoutTime(30000, RakNet::UNASSIGNED_SYSTEM_ADDRESS);
    return true;
}

// Waits up to 100 ms so that goodbyes can still go out. The peer object survives, so startup may
// be called again.
void RakNetBackend::shutdown() { peer_->Shutdown(100); }

bool RakNetBackend::isStarted() const { return peer_->IsActive(); }

uint64_t RakNetBackend::getLocalGUID() const { return peer_->IsActive() ? peer_->GetMyGUID().g : 0; }

// True means only that an attempt is under way or the connection already exists. The outcome of a
// new attempt arrives later through receive, as an accepted or a failed connection. Counting the
// two "already" results as success lets a caller repeat the request without a warning.
bool RakNetBackend::connectToAddress(const std::string& host, uint16_t port) {
    const RakNet::ConnectionAttemptResult result = peer_->Connect(host.c_str(), port, nullptr, 0);
    if (result == RakNet::CONNECTION_ATTEMPT_STARTED || result == RakNet::ALREADY_CONNECTED_TO_ENDPOINT ||
        result == RakNet::CONNECTION_ATTEMPT_ALREADY_IN_PROGRESS)
        return true;
    LOG_WARNING(Log::NO_NAME, "no connection to " + host + ":" + std::to_string(port) + " can be started");
    return false;
}

bool RakNetBackend::closeConnection(uint64_t guid) {
    if (!isConnected(guid)) return false;
    // The true flag tells the other side that it is being dropped, so it need not wait for its
    // timeout.
    peer_->CloseConnection(RakNet::RakNetGUID(guid), true);
    return true;
}

bool RakNetBackend::isConnected(uint64_t guid) const {
    return guid != 0 && peer_->IsActive() && peer_->IsConnected(RakNet::RakNetGUID(guid));
}

bool RakNetBackend::hasConnectedPeer() const { return peer_->IsActive() && peer_->NumberOfConnections() > 0; }

bool RakNetBackend::send(uint64_t target, const std::vector<uint8_t>& bytes, bool reliable) {
    // The id byte counts towards the limit, so the longest message the entity can send is
    // kMaximumPayloadBytes - 1.
    if (!peer_->IsActive() || bytes.size() + 1 > RakNet::kMaximumPayloadBytes) return false;
    // The framing byte before the bytes, in storage kept from send to send.
    datagram_.resize(bytes.size() + 1);
    datagram_[0] = static_cast<char>(kEntityDatagram);
    std::copy(bytes.begin(), bytes.end(), datagram_.begin() + 1);
    // Reliable messages arrive complete and in order. Unreliable ones may be lost, and one
    // overtaken by a newer one is dropped, so they suit states that the next message replaces.
    // Both use ordering channel 0.
    const PacketReliability reliability = reliable ? RELIABLE_ORDERED : UNRELIABLE_SEQUENCED;
    const int length = static_cast<int>(datagram_.size());
    // With the broadcast flag set, the address names a system to leave out; the unassigned address
    // leaves out nobody.
    if (target == 0)
        return peer_->Send(datagram_.data(), length, HIGH_PRIORITY, reliability, 0, RakNet::UNASSIGNED_SYSTEM_ADDRESS,
                           true) != 0;
    // A nonzero result means the library took the message for sending, not that it was delivered.
    return peer_->Send(datagram_.data(), length, HIGH_PRIORITY, reliability, 0, RakNet::RakNetGUID(target), false) != 0;
}

void RakNetBackend::receive(NetworkDataReceiver& receiver) {
    if (!peer_->IsActive()) return;
    // One call handles whatever has queued up since the last one, until Receive returns null.
    while (RakNet::Packet* packet = peer_->Receive()) {
        const uint64_t sender = packet->guid.g;
        // An empty packet gets id 0 instead of a read past its end. The entity case therefore has
        // at least the id byte, and its length - 1 cannot wrap.
        const unsigned char id = packet->length > 0 ? packet->data[0] : 0;
        switch (id) {
        // Connections made by the other side and those started here pass the same question; when
        // the receiver says no, the link is closed again at once.
        case ID_NEW_INCOMING_CONNECTION:
        case ID_CONNECTION_REQUEST_ACCEPTED:
            LOG_INFO(Log::NO_NAME, "system " + hex(sender) + " at " + packet->systemAddress.ToString() + " connected");
            if (!receiver.onPlayerJoin(sender)) peer_->CloseConnection(packet->guid, true);
            break;
        // A goodbye and a timeout look the same to the receiver.
        case ID_DISCONNECTION_NOTIFICATION:
        case ID_CONNECTION_LOST:
            LOG_INFO(Log::NO_NAME, "system " + hex(sender) + " left");
            receiver.onPlayerDisconnected(sender);
            break;
        case ID_CONNECTION_ATTEMPT_FAILED:
            LOG_WARNING(Log::NO_NAME, "no connection to " + packet->systemAddress.ToString() + " could be made");
            break;
        case ID_ALREADY_CONNECTED:
            LOG_WARNING(Log::NO_NAME, "a second connection of system " + hex(sender) + " was turned away");
            break;
        // The receiver gets a pointer into the packet, which is freed below, so it must copy
        // whatever it keeps past the call.
        case kEntityDatagram: receiver.onReceiveData(sender, packet->data + 1, packet->length - 1); break;
        default:
            ++refused_;
            NetworkEntity::refuse(
                sender, "datagram kind " + std::to_string(id),
                "a datagram of unknown kind " + std::to_string(id) + " from system " + hex(sender) + " is refused");
        }
        // The cases leave by break, not return, so that each packet is given back to the library
        // here.
        peer_->DeallocatePacket(packet);
    }
}

// The unassigned address asks for the sum over all connections instead of the figures of one.
uint64_t RakNetBackend::getNumBytesSent() const {
    RakNet::RakNetStatistics stats;
    peer_->GetStatistics(RakNet::UNASSIGNED_SYSTEM_ADDRESS, &stats);
    return stats.runningTotal[RakNet::ACTUAL_BYTES_SENT];
}

uint64_t RakNetBackend::getNumBytesReceived() const {
    RakNet::RakNetStatistics stats;
    peer_->GetStatistics(RakNet::UNASSIGNED_SYSTEM_ADDRESS, &stats);
    return stats.runningTotal[RakNet::ACTUAL_BYTES_RECEIVED];
}

std::vector<uint64_t> RakNetBackend::getConnectedSystems() const {
    std::vector<RakNet::SystemAddress> addresses;
    std::vector<RakNet::RakNetGUID> guids;
    peer_->GetSystemList(addresses, guids);
    std::vector<uint64_t> out;
    for (const RakNet::RakNetGUID& guid : guids) out.push_back(guid.g);
    return out;
}

std::string RakNetBackend::getLocalAddress() const {
    return peer_->IsActive() ? peer_->GetMyBoundAddress().ToString(true) : std::string();
}

uint32_t RakNetBackend::getRefusedCount() const {
    RakNet::RakNetStatistics stats;
    peer_->GetStatistics(RakNet::UNASSIGNED_SYSTEM_ADDRESS, &stats);
    return refused_ + stats.messagesRefused;
}

// The text includes the port. RemoteLobbyBackend compares such a text with its own "address:port",
// so a change of format would keep it from finding its host.
std::string RakNetBackend::getSystemAddress(uint64_t guid) const {
    if (!isConnected(guid)) return std::string();
    return peer_->GetSystemAddressFromGuid(RakNet::RakNetGUID(guid)).ToString(true);
}
