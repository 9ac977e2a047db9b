#include "Core/Network/LoopbackTransport.h"

bool LoopbackTransport::attach(uint64_t peer) {
    std::lock_guard<std::mutex> guard(lock_);
    if (peer == 0 || inboxes_.count(peer)) return false;
    inboxes_[peer];
    return true;
}

void LoopbackTransport::detach(uint64_t peer) {
    std::lock_guard<std::mutex> guard(lock_);
    inboxes_.erase(peer);
}

bool LoopbackTransport::send(uint64_t sender, uint64_t target, const std::vector<uint8_t>& bytes, bool reliable) {
    std::lock_guard<std::mutex> guard(lock_);
    bool delivered = false;
    for (auto& [peer, inbox] : inboxes_) {
        if (peer == sender || (target != 0 && peer != target)) continue;
        inbox.push_back(Packet{sender, bytes, reliable});
        delivered = true;
    }
    return delivered;
}

std::vector<LoopbackTransport::Packet> LoopbackTransport::receive(uint64_t peer) {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<Packet> out;
    auto it = inboxes_.find(peer);
    if (it == inboxes_.end()) return out;
    out.assign(it->second.begin(), it->second.end());
    it->second.clear();
    return out;
}

bool LoopbackTransport::hasOtherPeer(uint64_t peer) {
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& entry : inboxes_)
        if (entry.first != peer) return true;
    return false;
}

bool LoopbackTransport::isAttached(uint64_t peer) {
    std::lock_guard<std::mutex> guard(lock_);
    return inboxes_.count(peer) != 0;
}
