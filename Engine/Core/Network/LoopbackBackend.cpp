/*
 * Passes packets between peers of one process through a shared transport, addressed by GUID. The
 * peer is attached from startup to shutdown; outside that span it sends, receives and sees
 * nothing.
 */
#include "Network/LoopbackBackend.h"

bool LoopbackBackend::startup() {
    // A repeated startup does not attach twice, and a failed one can be tried again.
    if (!started_) started_ = transport_.attach(guid_);
    return started_;
}

void LoopbackBackend::shutdown() {
    // The destructor calls shutdown too, so a second call must not detach again.
    if (started_) transport_.detach(guid_);
    started_ = false;
}

bool LoopbackBackend::connectToAddress(const std::string& host, uint16_t port) {
    (void)host;
    (void)port;
    return false;
}

// Every attached peer is reachable: there is no connection to close.
bool LoopbackBackend::closeConnection(uint64_t guid) { return isConnected(guid); }

bool LoopbackBackend::isConnected(uint64_t guid) const {
    // 0 and the peer's own GUID never count as connected.
    return started_ && guid != 0 && guid != guid_ && transport_.isAttached(guid);
}

bool LoopbackBackend::hasConnectedPeer() const { return started_ && transport_.hasOtherPeer(guid_); }

bool LoopbackBackend::send(uint64_t target, const std::vector<uint8_t>& bytes, bool reliable) {
    if (!started_ || !transport_.send(guid_, target, bytes, reliable)) return false;
    // Only packets the transport accepted are counted.
    bytes_sent_ += bytes.size();
    return true;
}

void LoopbackBackend::receive(NetworkDataReceiver& receiver) {
    if (!started_) return;
    for (LoopbackTransport::Packet& packet : transport_.receive(guid_)) {
        bytes_received_ += packet.bytes.size();
        receiver.onReceiveData(packet.sender, packet.bytes.data(), static_cast<uint32_t>(packet.bytes.size()));
    }
}

std::vector<uint64_t> LoopbackBackend::getConnectedSystems() const {
    std::vector<uint64_t> out;
    if (!started_) return out;
    for (uint64_t peer : transport_.getAttachedPeers())
        if (peer != guid_) out.push_back(peer);
    return out;
}
